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

extern char** environ;

namespace {

constexpr int kDevices = 3;
constexpr int kChannels = 27;
using Clock = std::chrono::steady_clock;

int measuredSeconds() {
  const char* s = std::getenv("MV_BENCH_GRID_SECONDS");
  return std::clamp(s ? std::atoi(s) : 4, 1, 60);
}

uint16_t freePort() {
  uint16_t port = 0;
  int fd = mvnet::proto::listenTcp("127.0.0.1", 0, &port);
  mvnet::proto::closeSocket(fd);
  return port;
}

// Pictures shown while measuring, over all windows (the player's display thread).
std::atomic<long> gShown{0};
void CALLBACK countShown(LONG, char*, LONG, LONG, LONG, LONG, LONG, LONG) { ++gShown; }

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The simulator program with a configuration of its own, up until "mvdevsim ready".
struct SimProcess {
  pid_t pid = -1;
  uint16_t ports[kDevices] = {};
  std::string config;

  bool start() {
    char path[] = "/tmp/grid_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    config = path;
    std::string text;
    for (int i = 0; i < kDevices; ++i) {
      ports[i] = freePort();
      text += "[device" + std::to_string(i) + "]\naddress = 127.0.0.1\nport = " +
              std::to_string(ports[i]) + "\nname = g" + std::to_string(i) +
              "\nserial = SNG" + std::to_string(i) + "\nchannels = " + std::to_string(kChannels) +
              "\nuser = admin:12345\n";
    }
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    close(fd);
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const char* argv[] = {MVDEVSIM_PATH, "--config", config.c_str(), nullptr};
    int rc = posix_spawn(&pid, MVDEVSIM_PATH, &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      pid = -1;
      return false;
    }
    FILE* f = fdopen(out[0], "r");
    char line[256];
    bool ready = false;
    while (f && std::fgets(line, sizeof line, f))
      if (std::strstr(line, "mvdevsim ready")) {
        ready = true;
        break;
      }
    // The pipe stays open (the program keeps writing nothing more of note) until the end.
    return ready;
  }
  ~SimProcess() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!config.empty()) std::remove(config.c_str());
  }
};

void BM_GridPlayAll(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  mfc::ensureApplication();
  SimProcess sim;
  if (!sim.start()) return state.SkipWithError("mvdevsim did not start");
  MVNET_Init();
  for (auto _ : state) {
    ResetClientRecords();
    LOCAL_SETTINGS.logToFile = 0;
    LOCAL_SETTINGS.sdkLogLevel = 0;
    LOCAL_SETTINGS.showSuccessLog = 0;
    LOCAL_SETTINGS.showFailureLog = 0;
    LOCAL_SETTINGS.alarmListenPort = freePort();
    for (int i = 0; i < kDevices; ++i) {
      DEVICE_RECORD& r = g_DeviceTable[i];
      r.deviceIndex = i;
      r.channelCount = 1;
      std::snprintf(r.name, sizeof(r.name), "g%d", i);
      std::strcpy(r.address, "127.0.0.1");
      std::strcpy(r.userName, "admin");
      std::strcpy(r.password, "12345");
      r.port = sim.ports[i];
    }
    double cpu = 0, wall = 0;
    int previewing = 0;
    long shown = 0;
    mfc::ScriptedPrompts prompts;
    prompts.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
      auto& dlg = static_cast<CMirovarDlg&>(d);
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
      const auto end = t0 + std::chrono::seconds(measuredSeconds());
      while (Clock::now() < end) mfc::processEvents(20);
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
