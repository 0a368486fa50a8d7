// Live preview of a grid of 16, 36 and 81 preview windows, CIF main streams from the device
// simulator running as its own process (so that its encoders are not counted), client decode into
// the offscreen main window, whose event loop sleeps between events as the client's does. Reports
// the client's CPU time per window-second, the share of the 25 frames a second that reached the
// windows and the pictures shown per window-second. Goal: the 81-window grid within half a core,
// judged at full pace when the simulator keeps 25 frames a window-second, else on the cost per
// picture scaled to 25 (printed as the goal line).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dlg_output.h>
#include <mirovar_dlg.h>
#include <shell/client_helpers.h>

#include <Movira.h>
#include <MVNetSDK.h>
#include <mfc/mfc.h>
#include <mvnet/proto.h>

#include "client_bench_support.h"

namespace {

using client_bench::cpuSeconds;
using client_bench::freePort;

using Clock = std::chrono::steady_clock;
constexpr int kChannelsPerDevice = 16;
constexpr int kGoalWindows = 81;

std::atomic<long> gShown{0};
std::atomic<long> gReceived{0};
// The player's display callback, counting each picture it hands to showing, then the client's own
// callback. (A draw callback would count too, but it costs every picture a drawing context.)
void countShown(LONG port, char* picture, LONG size, LONG width, LONG height, LONG stamp, LONG type,
                LONG reserved) {
  gShown.fetch_add(1, std::memory_order_relaxed);
  PreviewDisplayCallback(port, picture, size, width, height, stamp, type, reserved);
}
// Frames that reached each window; a window's first one comes after its player port was set up.
std::atomic<long> gReceivedBy[kGoalWindows];
// The library's second data callback sees the same frames (after the client's): counts the
// pictures that arrive. user is the window's index.
void countReceived(LONG, DWORD type, BYTE*, DWORD, DWORD user) {
  if (type != MVNET_STREAMDATA) return;
  gReceived.fetch_add(1, std::memory_order_relaxed);
  if (user < static_cast<DWORD>(kGoalWindows)) gReceivedBy[user].fetch_add(1, std::memory_order_relaxed);
}

void BM_PreviewGrid(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  const int devices = (windows + kChannelsPerDevice - 1) / kChannelsPerDevice;
  mfc::ensureApplication();
  client_bench::SimProcess sim(devices, kChannelsPerDevice, "dev", 3);
  if (!sim.start()) {
    state.SkipWithError("mvdevsim did not start");
    return;
  }
  client_bench::fillDeviceTable(sim.ports(), "dev");
  MVNET_Init();
  mfc::ScriptedPrompts prompts;
  double cpu = 0, wall = 0;
  long shown = 0;
  long received = 0;
  bool started = true;
  prompts.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
    auto& dlg = static_cast<CMirovarDlg&>(d);
    // The start-up preview of device 0 would restart windows the benchmark has set up.
    dlg.KillTimer(TIMER_STARTUP_PREVIEW);
    for (int i = 0; i < devices; ++i) {
      // The simulator process may still be binding its ports.
      for (int tries = 0; tries < 100 && g_DeviceTable[i].loginId < 0; ++tries) {
        dlg.LoginDeviceSync(i, dlg.FindDeviceItem(i));
        if (g_DeviceTable[i].loginId < 0) mfc::processEvents(50);
      }
    }
    dlg.SetWindowCount(windows);
    dlg.ArrangeOutputWindows(windows);
    for (int w = 0; w < windows && started; ++w) {
      CHANNEL_RECORD* c = &g_DeviceTable[w / kChannelsPerDevice].channels[w % kChannelsPerDevice];
      const LONG h = g_OutputWindows[w].StartPreview(c, nullptr);
      started = h >= 0;
      if (started) MVNET_SetStandardDataCallBack(h, countReceived, static_cast<DWORD>(w));
    }
    if (started) {
      // Once a window has had a frame after its header, the client has set up its player port
      // (callbacks included), so the counting callback replaces the client's for good.
      for (auto& n : gReceivedBy) n = 0;
      mfc::pumpUntil([&] {
        for (int w = 0; w < windows; ++w)
          if (g_OutputWindows[w].m_lPort < 0 || gReceivedBy[w] == 0) return false;
        return true;
      });
      for (int w = 0; w < windows; ++w) Movik_SetDisplayCallBack(g_OutputWindows[w].m_lPort, countShown);
      client_bench::runEventLoopFor(2000);  // the streams settle
      for (auto _ : state) {
        gShown = 0;
        gReceived = 0;
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        client_bench::runEventLoopFor(5000);
        wall = std::chrono::duration<double>(Clock::now() - t0).count();
        cpu = cpuSeconds() - c0;
        shown = gShown.load();
        received = gReceived.load();
      }
    }
    for (CDlgOutput& o : g_OutputWindows) o.StopPreview();
    dlg.ExitClient();
  };
  std::string cmd = "127.0.0.1 main " + Base64Encode("12345") + " " + std::to_string(freePort()) + " 1";
  {
    CMirovarDlg dlg(cmd.c_str());
    dlg.DoModal();
  }
  MVNET_Cleanup();
  if (!started || wall <= 0) {
    state.SkipWithError("a preview did not start");
    return;
  }
  const double windowSeconds = windows * wall;
  state.counters["cpu_ms_per_window_s"] = 1000.0 * cpu / windowSeconds;
  state.counters["pictures_per_window_s"] = shown / windowSeconds;
  state.counters["frames_per_window_s"] = received / windowSeconds;
  state.counters["cores"] = cpu / wall;
  // When the simulator cannot send 25 pictures a second (a loaded machine), the cost per picture
  // scaled to 25 a second estimates the full grid; idle costs make it an upper bound.
  const double perPicture = received > 0 ? cpu / received : 0;
  state.counters["cpu_ms_per_picture"] = 1000.0 * perPicture;
  state.counters["cores_at_25fps"] = perPicture * 25 * windows;
  state.counters["delivered_share"] = received / (25.0 * windowSeconds);
  std::printf("%d windows: %.2f ms CPU per window-second, %.1f frames received (delivered %.1f%% of "
              "25 a second) and %.1f pictures shown per window-second, %.2f cores\n",
              windows, 1000.0 * cpu / windowSeconds, received / windowSeconds,
              100.0 * received / (25.0 * windowSeconds), shown / windowSeconds, cpu / wall);
  std::printf("  %.2f ms CPU per picture, %.2f cores at 25 pictures per window-second\n",
              1000.0 * perPicture, perPicture * 25 * windows);
  if (windows == kGoalWindows) {
    // Below 25 frames a window-second the simulator, not the client, set the pace: the goal is
    // judged on the cost per picture scaled to 25 a second.
    const bool fullPace = received >= 24.5 * windowSeconds;
    const double judged = fullPace ? cpu / wall : perPicture * 25 * windows;
    std::printf("  goal, %d windows within half a core: %s (%.2f cores%s)\n", kGoalWindows,
                judged <= 0.5 ? "met" : "not met", judged,
                fullPace ? " measured at full pace"
                         : ", scaled to 25 pictures per window-second from the cost per picture");
  }
}

BENCHMARK(BM_PreviewGrid)->Arg(16)->Arg(36)->Arg(81)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
