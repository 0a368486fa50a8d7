// Play-all in the main window's grid: 16, 36 and 81 windows of CIF live preview (client decode
// through the player library) from three simulated devices of 27 channels, against the anchor of
// a plain video player: ffplay showing one MPEG-4 stream the size of the whole grid (784 x 624,
// made here with FFmpeg's libraries), run side by side over the same seconds. The devices run in
// the mvdevsim program, a process of its own, so the client's CPU time (user + system of this
// process) is the client's alone; ffplay's is read from /proc. CPU time, not wall time: the
// machine may be shared.
// Prints, per grid: pictures shown per window-second (painted by the windows; dropped ones are
// counted apart), the client's cores, the anchor's cores and their ratio.
// Goals: 16 and 36 windows every picture shown at a ratio of at most 1.0; 81 windows at least 99%
// of the 25 pictures a second shown, within 0.5 core.
// MV_BENCH_GRID_SECONDS sets the measured time (default 5 s).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlg_output.h>
#include <mirovar_dlg.h>
#include <shell/client_helpers.h>

#include <MVNetSDK.h>
#include <Movira.h>
#include <gdi/window.h>
#include <mvnet/proto.h>

#include "../client/client_bench_support.h"
#include "ffplay_anchor.h"

namespace {

using client_bench::cpuSeconds;
using client_bench::freePort;

constexpr int kDevices = 3;
constexpr int kChannels = 27;
constexpr int kRate = 25;
constexpr int kAnchorWidth = 784, kAnchorHeight = 624;
using Clock = std::chrono::steady_clock;

int measuredSeconds() {
  const char* s = std::getenv("MV_BENCH_GRID_SECONDS");
  return std::clamp(s ? std::atoi(s) : 5, 1, 60);
}

// The anchor's stream, made once: four seconds, looped by ffplay.
const std::string& anchorStream() {
  static const std::string path = [] {
    std::string p = "/tmp/grid_anchor_" + std::to_string(getpid()) + ".avi";
    return grid_bench::writeAnchorStream(p, kAnchorWidth, kAnchorHeight, 4 * kRate) ? p : std::string();
  }();
  return path;
}

gdi::PictureCounts gridCounts(int windows) {
  gdi::PictureCounts all;
  for (int i = 0; i < windows; ++i) {
    gdi::PictureCounts c;
    if (!gdi::windowPictureCounts(g_OutputWindows[i].m_hPlayWnd, &c)) continue;
    all.presented += c.presented;
    all.shown += c.shown;
    all.dropped += c.dropped;
  }
  return all;
}

void BM_GridPlayAll(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  mfc::ensureApplication();
  if (anchorStream().empty()) return state.SkipWithError("the anchor stream could not be written");
  client_bench::SimProcess sim(kDevices, kChannels, "g");
  if (!sim.start()) return state.SkipWithError("mvdevsim did not start");
  MVNET_Init();
  for (auto _ : state) {
    client_bench::fillDeviceTable(sim.ports(), "g");
    double cpu = 0, wall = 0, anchorCpu = -1;
    int previewing = 0;
    long decoded = 0;
    gdi::PictureCounts counts;
    mfc::ScriptedPrompts prompts;
    prompts.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
      auto& dlg = static_cast<CMirovarDlg&>(d);
      // The start-up preview of device 0 would restart windows the benchmark has set up.
      dlg.KillTimer(TIMER_STARTUP_PREVIEW);
      for (int i = 0; i < kDevices; ++i) dlg.LoginDeviceSync(i, dlg.FindDeviceItem(i));
      dlg.SetWindowCount(windows);
      dlg.ArrangeOutputs(windows);
      dlg.StartPlayAll();
      for (const CDlgOutput& o : g_OutputWindows) previewing += o.m_lPlayHandle >= 0;
      grid_bench::FfplayAnchor anchor(anchorStream());
      client_bench::runEventLoopFor(1500);  // the streams and the anchor settle
      const gdi::PictureCounts before = gridCounts(windows);
      const double anchor0 = anchor.cpuSeconds();
      const double cpu0 = cpuSeconds();
      const auto t0 = Clock::now();
      // The client's own loop sleeps while nothing is queued; so does this one.
      client_bench::runEventLoopFor(1000 * measuredSeconds());
      cpu = cpuSeconds() - cpu0;
      const double anchor1 = anchor.cpuSeconds();
      wall = std::chrono::duration<double>(Clock::now() - t0).count();
      if (anchor0 >= 0 && anchor1 >= 0 && anchor.running()) anchorCpu = anchor1 - anchor0;
      const gdi::PictureCounts after = gridCounts(windows);
      counts.presented = after.presented - before.presented;
      counts.shown = after.shown - before.shown;
      counts.dropped = after.dropped - before.dropped;
      // Every decoded live picture is handed to its window: counted there, so that the benchmark
      // registers no callback of its own on the ports (one would make every picture be packed).
      decoded = counts.presented;
      dlg.StopAllPreviews();
      dlg.ExitClient();
    };
    std::string cmd = "127.0.0.1 bench " + Base64Encode("12345") + " " + std::to_string(freePort());
    CMirovarDlg dlg(cmd.c_str());
    dlg.DoModal();
    state.SetIterationTime(wall);
    const double windowSeconds = windows * std::max(wall, 1e-9);
    const double cores = cpu / std::max(wall, 1e-9);
    const double anchorCores = anchorCpu / std::max(wall, 1e-9);
    const double shown = counts.shown / windowSeconds;
    const double ratio = anchorCpu > 0 ? cpu / anchorCpu : 0;
    state.counters["previewing"] = previewing;
    state.counters["pictures_shown_per_window_s"] = shown;
    state.counters["pictures_decoded_per_window_s"] = decoded / windowSeconds;
    state.counters["dropped_per_window_s"] = counts.dropped / windowSeconds;
    state.counters["client_cores"] = cores;
    state.counters["ffplay_cores"] = anchorCores;
    state.counters["ratio"] = ratio;
    std::printf("%d windows (%d previewing): %.2f pictures shown per window-second of %d (%.1f%%; "
                "%.2f decoded, %.2f dropped), client %.3f cores, ffplay anchor %.3f cores, ratio %.2f\n",
                windows, previewing, shown, kRate, 100 * shown / kRate, decoded / windowSeconds,
                counts.dropped / windowSeconds, cores, anchorCpu > 0 ? anchorCores : -1.0, ratio);
    if (windows == 81) {
      const bool met = shown >= 0.99 * kRate && cores <= 0.5;
      std::printf("  goal, 81 windows: >= 99%% shown within 0.5 core: %s\n", met ? "met" : "not met");
    } else {
      const bool met = shown >= 0.99 * kRate && anchorCpu > 0 && ratio <= 1.0;
      std::printf("  goal, %d windows: every picture shown at a ratio of at most 1.0: %s\n", windows,
                  met ? "met" : "not met");
    }
  }
  MVNET_Cleanup();
}

BENCHMARK(BM_GridPlayAll)->Arg(16)->Arg(36)->Arg(81)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = bench_process::runBenchmarks(argc, argv);
  if (!anchorStream().empty()) std::remove(anchorStream().c_str());
  return rc;
}
