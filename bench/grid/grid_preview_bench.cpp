// Play-all in the main window's grid: 16, 36 and 81 windows of CIF live preview (client decode
// through the player library) from three simulated devices of 27 channels. The devices run in
// the mvdevsim program, a process of its own, so the CPU time measured (user + system of this
// process) is the client's alone. Reports the CPU time per window-second and the share of one
// core for the whole grid (goal: the 81-window grid within one core, a share below 1).
// MV_BENCH_GRID_SECONDS sets the measured time (default 4 s).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlg_output.h>
#include <mirovar_dlg.h>
#include <shell/client_helpers.h>

#include <MVNetSDK.h>
#include <Movira.h>
#include <mvnet/proto.h>

#include <atomic>

#include "../client/client_bench_support.h"

namespace {

using client_bench::cpuSeconds;
using client_bench::freePort;

constexpr int kDevices = 3;
constexpr int kChannels = 27;
using Clock = std::chrono::steady_clock;

int measuredSeconds() {
  const char* s = std::getenv("MV_BENCH_GRID_SECONDS");
  return std::clamp(s ? std::atoi(s) : 4, 1, 60);
}

// Pictures shown while measuring, over all windows (the player's display thread).
std::atomic<long> gShown{0};
void CALLBACK countShown(LONG, char*, LONG, LONG, LONG, LONG, LONG, LONG) { ++gShown; }

void BM_GridPlayAll(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  mfc::ensureApplication();
  client_bench::SimProcess sim(kDevices, kChannels, "g");
  if (!sim.start()) return state.SkipWithError("mvdevsim did not start");
  MVNET_Init();
  for (auto _ : state) {
    client_bench::fillDeviceTable(sim.ports(), "g");
    double cpu = 0, wall = 0;
    int previewing = 0;
    long shown = 0;
    mfc::ScriptedPrompts prompts;
    prompts.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
      auto& dlg = static_cast<CMirovarDlg&>(d);
      // The start-up preview of device 0 would restart windows the benchmark has set up.
      dlg.KillTimer(TIMER_STARTUP_PREVIEW);
      for (int i = 0; i < kDevices; ++i) dlg.LoginDeviceSync(i, dlg.FindDeviceItem(i));
      dlg.m_iWndCount = windows;
      dlg.ArrangeOutputs(windows);
      dlg.StartPlayAll();
      for (const CDlgOutput& o : g_OutputWindows) previewing += o.m_lPlayHandle >= 0;
      mfc::processEvents(1000);  // the streams settle
      // Count what is shown, to tell a grid that keeps up from one the streams starve.
      for (const CDlgOutput& o : g_OutputWindows)
        if (o.m_lPort >= 0) Movik_SetDisplayCallBack(o.m_lPort, countShown);
      gShown = 0;
      const double cpu0 = cpuSeconds();
      const auto t0 = Clock::now();
      // The client's own loop sleeps while nothing is queued; so does this one.
      client_bench::runEventLoopFor(1000 * measuredSeconds());
      cpu = cpuSeconds() - cpu0;
      wall = std::chrono::duration<double>(Clock::now() - t0).count();
      shown = gShown.load();
      dlg.StopAllPreviews();
      dlg.ExitClient();
    };
    std::string cmd = "127.0.0.1 bench " + Base64Encode("12345") + " " + std::to_string(freePort());
    CMirovarDlg dlg(cmd.c_str());
    dlg.DoModal();
    state.SetIterationTime(wall);
    const double perWindowSecond = cpu / (windows * std::max(wall, 1e-9));
    state.counters["previewing"] = previewing;
    state.counters["cpu_ms_per_window_s"] = perWindowSecond * 1000;
    state.counters["core_share"] = cpu / std::max(wall, 1e-9);
    const double pictures = shown / (windows * std::max(wall, 1e-9));
    state.counters["pictures_per_window_s"] = pictures;
    std::printf("%d windows (%d previewing, %.1f pictures a second each of 25): %.2f ms CPU per "
                "window-second, %.2f of one core%s\n",
                windows, previewing, pictures, perWindowSecond * 1000, cpu / std::max(wall, 1e-9),
                windows == 81 ? " (goal: below 1)" : "");
  }
  MVNET_Cleanup();
}

BENCHMARK(BM_GridPlayAll)->Arg(16)->Arg(36)->Arg(81)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 4096) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
