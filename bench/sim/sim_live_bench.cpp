// The device simulator's live streams: 81 CIF main streams (the 81-window grid's load) and 512
// channels at once, served by the mvdevsim program in a process of its own and received here
// through the network library without showing. Prints, from the CPU time of the simulator's
// process (user + system, read from /proc: the machine is shared, so wall time says little),
// the cores it used, and the share of its 25 pictures a second that each stream delivered.
// Goals: 81 streams at the full rate within one core; 512 without falling behind (>= 99%).
// MV_BENCH_SIM_SECONDS sets the measured time (default 5 s).
#include <benchmark/benchmark.h>

#include <MVNetSDK.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "../support/bench_process.h"

namespace {

constexpr int kChannelsPerDevice = 16;
constexpr int kRate = 25;
using Clock = std::chrono::steady_clock;

int measuredSeconds() {
  const char* s = std::getenv("MV_BENCH_SIM_SECONDS");
  return std::clamp(s ? std::atoi(s) : 5, 1, 60);
}

// Pictures received per stream (user is the stream's index).
std::unique_ptr<std::atomic<long>[]> gReceived;
void countPicture(LONG, DWORD type, BYTE*, DWORD, void* user) {
  if (type == MVNET_STREAMDATA) gReceived[reinterpret_cast<uintptr_t>(user)].fetch_add(1, std::memory_order_relaxed);
}

void BM_SimLiveStreams(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  const int devices = (streams + kChannelsPerDevice - 1) / kChannelsPerDevice;
  bench_process::SimProcess sim(devices, kChannelsPerDevice, "live");
  if (!sim.start()) return state.SkipWithError("mvdevsim did not start");
  MVNET_Init();
  gReceived = std::make_unique<std::atomic<long>[]>(static_cast<size_t>(streams));
  std::vector<LONG> logins(static_cast<size_t>(devices), -1), handles;
  for (int d = 0; d < devices; ++d) {
    MVNET_DEVICEINFO_V30 info{};
    // The simulator may still be binding its ports.
    for (int tries = 0; tries < 100 && logins[d] < 0; ++tries) {
      logins[d] = MVNET_Login_V30("127.0.0.1", sim.ports()[d], "admin", "12345", &info);
      if (logins[d] < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (logins[d] < 0) return state.SkipWithError("login failed");
  }
  for (int s = 0; s < streams; ++s) {
    MVNET_CLIENTINFO ci{s % kChannelsPerDevice + 1, 0, nullptr, nullptr};
    const LONG h = MVNET_RealPlay_V30(logins[s / kChannelsPerDevice], &ci, countPicture,
                                      reinterpret_cast<void*>(static_cast<uintptr_t>(s)), TRUE);
    if (h < 0) return state.SkipWithError("a stream did not start");
    handles.push_back(h);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // every stream under way
  double cores = 0, share = 0, worst = 0;
  for (auto _ : state) {
    std::vector<long> before(static_cast<size_t>(streams));
    for (int s = 0; s < streams; ++s) before[s] = gReceived[s].load();
    const double cpu0 = bench_process::processCpuSeconds(sim.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(measuredSeconds()));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = bench_process::processCpuSeconds(sim.pid()) - cpu0;
    long total = 0;
    worst = 1e9;
    for (int s = 0; s < streams; ++s) {
      const long got = gReceived[s].load() - before[s];
      total += got;
      worst = std::min(worst, got / (kRate * wall));
    }
    state.SetIterationTime(wall);
    cores = cpu / wall;
    share = total / (static_cast<double>(streams) * kRate * wall);
  }
  for (LONG h : handles) MVNET_StopRealPlay(h);
  for (LONG l : logins) MVNET_Logout_V30(l);
  MVNET_Cleanup();
  state.counters["delivered_share"] = share;
  state.counters["worst_stream_share"] = worst;
  state.counters["sim_cores"] = cores;
  const bool met = streams <= 81 ? share >= 0.99 && cores <= 1.0 : share >= 0.99;
  std::printf("%d live streams: delivered %.1f%% of 25 pictures a second (worst stream %.1f%%), "
              "simulator %.2f cores of CPU time (goal: %s): %s\n",
              streams, 100 * share, 100 * worst, cores,
              streams <= 81 ? ">= 99% within one core" : ">= 99%", met ? "met" : "not met");
}

BENCHMARK(BM_SimLiveStreams)->Arg(81)->Arg(512)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench_process::runBenchmarks(argc, argv); }
