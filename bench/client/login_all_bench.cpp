// Login-all from the device tree's root: 512 devices in the simulator, one login thread per
// device started 2 ms apart, until every device is logged in and its entry published. The starts
// alone take 511 x 2 ms; the goal is the last login published within 150 ms of the last start
// (login-all within 1.2 s), in every run. The anchor: the same logins made one after another on
// one thread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <mirovar_dlg.h>
#include <shell/client_helpers.h>
#include <shell/device_login.h>

#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>

#include "client_bench_support.h"

namespace {

using client_bench::freePort;

constexpr int kDevices = 512;
constexpr double kStartSpacing = 0.002;                                // between thread starts
constexpr double kLastStart = (kDevices - 1) * kStartSpacing;          // 1.022 s
constexpr double kAfterLastStartGoal = 0.150;
constexpr double kLoginAllGoal = 1.2;
using Clock = std::chrono::steady_clock;

std::unique_ptr<mvdevsim::Simulator> startSim() {
  mvdevsim::SimConfig cfg;
  for (int i = 0; i < kDevices; ++i) {
    mvdevsim::DeviceConfig d;
    d.address = "127.0.0.1";
    d.port = 0;
    d.name = "d" + std::to_string(i);
    d.serial = "SN" + std::to_string(i);
    d.analogChannels = 4;
    d.ipChannels = 4;
    d.users = {{"admin", "12345"}};
    cfg.devices.push_back(d);
  }
  auto sim = std::make_unique<mvdevsim::Simulator>(cfg);
  if (!sim->start()) return nullptr;
  return sim;
}

void fillTable(mvdevsim::Simulator& sim) {
  std::vector<uint16_t> ports;
  for (int i = 0; i < kDevices; ++i) ports.push_back(sim.port(static_cast<size_t>(i)));
  client_bench::fillDeviceTable(ports, "d");
}

void logoutAll() {
  for (DEVICE_RECORD& r : g_DeviceTable)
    if (r.loginId >= 0) {
      MVNET_Logout_V30(r.loginId);
      r.loginId = -1;
    }
}

// Anchor: the same logins into private copies, one after another.
void BM_SequentialLogins(benchmark::State& state) {
  auto sim = startSim();
  if (!sim) return state.SkipWithError("simulator did not start");
  MVNET_Init();
  MVNET_SetLogToFile(0, nullptr, FALSE);
  client::LogWriter log;
  for (auto _ : state) {
    fillTable(*sim);
    auto t0 = Clock::now();
    for (int i = 0; i < kDevices; ++i) {
      auto out = std::make_unique<DEVICE_RECORD>();
      if (client::LoginIntoCopy(g_DeviceTable[i], i, *out, log, nullptr) >= 0) g_DeviceTable[i] = *out;
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    std::printf("%d logins one after another on one thread: %.3f s\n", kDevices, s);
    logoutAll();
  }
  MVNET_Cleanup();
}

void BM_LoginAll(benchmark::State& state) {
  mfc::ensureApplication();
  auto sim = startSim();
  if (!sim) return state.SkipWithError("simulator did not start");
  MVNET_Init();
  int runs = 0, met = 0;
  for (auto _ : state) {
    fillTable(*sim);
    double seconds = 0;
    int loggedIn = 0;
    mfc::ScriptedPrompts prompts;
    prompts.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
      auto& dlg = static_cast<CMirovarDlg&>(d);
      auto t0 = Clock::now();
      dlg.LoginAll();
      mfc::pumpUntil(
          [&] {
            loggedIn = 0;
            for (const DEVICE_RECORD& r : g_DeviceTable) loggedIn += r.loginId >= 0;
            return loggedIn == kDevices;
          },
          30000);
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      dlg.ExitClient();
    };
    std::string cmd = "127.0.0.1 bench " + Base64Encode("12345") + " " + std::to_string(freePort());
    CMirovarDlg dlg(cmd.c_str());
    dlg.DoModal();
    state.SetIterationTime(seconds);
    state.counters["logged_in"] = loggedIn;
    const double afterLastStart = seconds - kLastStart;
    const bool ok = loggedIn == kDevices && afterLastStart <= kAfterLastStartGoal;
    ++runs;
    met += ok ? 1 : 0;
    state.counters["after_last_start_ms"] = 1000.0 * afterLastStart;
    std::printf("login-all of %d devices: %.3f s (goal <= %.1f s), %d logged in; last one %.0f ms after "
                "the last start at %.3f s (goal <= %.0f ms): %s\n",
                kDevices, seconds, kLoginAllGoal, loggedIn, 1000.0 * afterLastStart, kLastStart,
                1000.0 * kAfterLastStartGoal, ok ? "met" : "missed");
    logoutAll();
  }
  std::printf("login-all goal met in %d of %d runs (goal: every run)\n", met, runs);
  MVNET_Cleanup();
}

BENCHMARK(BM_SequentialLogins)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginAll)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // 512 devices, their links and ours need more descriptors than the usual soft limit.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 8192) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
