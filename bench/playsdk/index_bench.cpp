// Index build of a large generated recording (about 1 GiB; MV_BENCH_PLAYSDK_MB sets the size)
// side by side with a plain sequential read of the same file, in the same run. The file is
// generated once into a temporary folder and deleted at the end. Judged on CPU time (the whole
// process: the index is built on its own thread): the median of five runs of each side taken in
// random turns, so that one lucky run does not carry the figure; the best runs and wall times are
// printed beside. The run keeps to the CPU it started on, and the
// index thread inherits that, so both sides run on one core.
#include <benchmark/benchmark.h>
#include <bench/repeated_runs.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include <QXPlaySDK.h>

#include "recording.h"

namespace {

std::string gPath;
std::vector<double> gIndexWall, gReadWall;  // seconds, one per run
std::vector<double> gIndexCpu, gReadCpu;    // process CPU seconds, one per run
std::mutex gGuard;
std::condition_variable gCv;
bool gDone = false;

void CALLBACK indexDone(LONG, DWORD_PTR) {
  std::lock_guard lock(gGuard);
  gDone = true;
  gCv.notify_all();
}

void makeLargeFile(uint64_t bytes) {
  qxplay::testing::RecordingOptions o;
  o.frames = 250;
  o.keyInterval = 25;
  o.audio = true;
  o.format = streamfmt::PictureFormat::PalCif;
  auto r = qxplay::testing::makeRecording(o);
  FILE* f = std::fopen(gPath.c_str(), "wb");
  uint64_t written = 0;
  uint32_t round = 0;
  std::vector<uint8_t> copy = r.bytes;
  while (written < bytes) {
    // Each round continues the stamps and frame numbers so the index sees one long recording.
    for (size_t at = 0; at + 16 <= copy.size();) {
      streamfmt::FrameHeader h;
      std::memcpy(&h, r.bytes.data() + at, 16);
      h.frameNumber += round * 250;
      h.timeStamp += round * 10000;
      std::memcpy(copy.data() + at, &h, 16);
      at += 16 + h.payloadLength;
    }
    std::fwrite(copy.data(), 1, copy.size(), f);
    written += copy.size();
    ++round;
  }
  std::fclose(f);
}

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_SequentialRead(benchmark::State& state) {
  std::vector<uint8_t> buf(1 << 20);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const double cpu = processCpu();
    int fd = ::open(gPath.c_str(), O_RDONLY);
    uint64_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) total += static_cast<uint64_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
    gReadCpu.push_back(processCpu() - cpu);
    gReadWall.push_back(seconds(t));
  }
}

void BM_IndexBuild(benchmark::State& state) {
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const double cpu = processCpu();
    {
      std::lock_guard lock(gGuard);
      gDone = false;
    }
    QXPlay_SetFileRefCallBack(1, indexDone, 0);
    if (QXPlay_OpenFile(1, gPath.data()) != 1) {
      state.SkipWithError("open failed");
      return;
    }
    std::unique_lock lock(gGuard);
    gCv.wait(lock, [] { return gDone; });
    lock.unlock();
    gIndexCpu.push_back(processCpu() - cpu);
    gIndexWall.push_back(seconds(t));
    state.counters["frames"] = QXPlay_GetFileTotalFrames(1);
    QXPlay_CloseFile(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  mv::bench::keepToThisCpu();
  uint64_t mb = 1024;
  if (const char* s = std::getenv("MV_BENCH_PLAYSDK_MB")) mb = std::strtoull(s, nullptr, 10);
  auto dir = std::filesystem::temp_directory_path() / ("bench_playsdk_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  gPath = (dir / "large.mp4").string();
  makeLargeFile(mb << 20);
  std::vector<char*> args = mv::bench::withRepeatedRuns(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RegisterBenchmark("SequentialRead", BM_SequentialRead)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("IndexBuild", BM_IndexBuild)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  constexpr double kGoal = 1.05;  // index build / plain read, CPU time, median of the runs
  const double readCpu = median(gReadCpu), indexCpu = median(gIndexCpu);
  std::printf("file: %llu MiB; %zu runs a side; sequential read %.3f s CPU (%.3f s wall), index build %.3f s "
              "CPU (%.3f s wall), medians; best %.3f and %.3f s CPU\n",
              static_cast<unsigned long long>(mb), gReadCpu.size(), readCpu, median(gReadWall), indexCpu,
              median(gIndexWall), best(gReadCpu), best(gIndexCpu));
  const double ratio = readCpu > 0 ? indexCpu / readCpu : 0;
  std::printf("ratio index / read: %.2f CPU, median of %zu runs (goal <= %.2f): %s; best runs %.2f; wall %.2f\n",
              ratio, gIndexCpu.size(), kGoal, ratio > 0 && ratio <= kGoal ? "met" : "missed",
              best(gReadCpu) > 0 ? best(gIndexCpu) / best(gReadCpu) : 0,
              median(gReadWall) > 0 ? median(gIndexWall) / median(gReadWall) : 0);
  return 0;
}
