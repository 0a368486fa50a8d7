// N CIF live streams decoded and shown through Movira at once, as the client's preview grid plays
// them: each port opened as a live stream, playing into a window of its grid cell (or, with the
// second argument 0, decoding without a window, to tell decoding from showing), fed its frames
// at 25 a second by one feeding thread (as the network library would). Reports the process's CPU
// time per stream-second (user + system) and the CPU share of one core for the whole grid.
// MV_BENCH_MOVIRA_SECONDS sets the stream length (default 4 s).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <Movira.h>
#include <ddraw/ddraw.h>
#include <mvnet/stream_header.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

namespace {

constexpr int kW = 352, kH = 288, kFps = 25;

int streamSeconds() {
  const char* s = std::getenv("MV_BENCH_MOVIRA_SECONDS");
  const int v = s ? std::atoi(s) : 4;
  return std::clamp(v, 1, 60);
}

// The coded moving test scene for the stream length, a key frame every second.
const std::vector<std::vector<uint8_t>>& codedStream() {
  static const std::vector<std::vector<uint8_t>> frames = [] {
    std::vector<std::vector<uint8_t>> out;
    streamfmt::FrameWriter writer;
    mv::videoenc::VideoEncoder encoder(kW, kH);
    for (int i = 0; i < kFps * streamSeconds(); ++i) {
      auto coded = encoder.encode(mv::videoenc::makeTestPicture(kW, kH, i), i % kFps == 0);
      streamfmt::DspVideoFrame in;
      in.keyByte = coded.key ? 1 : 0;
      in.typeByte = coded.key ? 1 : 3;
      in.timeStamp = static_cast<uint32_t>(i * 1000 / kFps);
      in.payload = coded.payload;
      in.payloadLength = static_cast<uint32_t>(coded.payload.size());
      out.push_back(writer.video(in)->bytes());
    }
    return out;
  }();
  return frames;
}

std::vector<uint8_t> streamHeader() {
  mvnet::StreamHeader h{};
  std::memcpy(h.magic, mvnet::kStreamMagic, 4);
  h.version = mvnet::kStreamHeaderVersion;
  h.size = mvnet::kStreamHeaderSize;
  h.width = kW;
  h.height = kH;
  h.framesPerSecond = kFps;
  std::vector<uint8_t> b(sizeof h);
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::atomic<int> gShown[kMovikPortCount];
void CALLBACK countShown(LONG port, char*, LONG, LONG, LONG, LONG, LONG, LONG) {
  if (port >= 0 && port < kMovikPortCount) ++gShown[port];
}

void BM_MoviraLiveStreams(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool shown = state.range(1) != 0;
  const int side = static_cast<int>(std::lround(std::sqrt(n)));
  const auto& frames = codedStream();
  const auto head = streamHeader();
  ddraw::Hardware hw;
  hw.screenWidth = 1280;
  hw.screenHeight = 1024;
  ddraw::setHardware(hw);
  const int cellW = 1280 / side, cellH = 1024 / side;
  for (auto _ : state) {
    std::vector<LONG> ports;
    std::vector<HWND> windows;
    for (int i = 0; i < n; ++i) {
      LONG p = -1;
      if (!Movik_GetPort(&p)) {
        state.SkipWithError("no port");
        return;
      }
      ports.push_back(p);
      gShown[p] = 0;
      HWND w = reinterpret_cast<HWND>(0x6e0000 + static_cast<uintptr_t>(i));
      const int x = i % side * cellW, y = i / side * cellH;
      ddraw::registerWindowSink(w, std::make_shared<ddraw::MemoryWindowSink>(RECT{x, y, x + cellW, y + cellH}));
      windows.push_back(w);
      Movik_SetStreamOpenMode(p, 0);
      Movik_OpenStream(p, const_cast<BYTE*>(head.data()), static_cast<DWORD>(head.size()), 1048576);
      Movik_SetDisplayCallBack(p, countShown);
      Movik_Play(p, shown ? w : nullptr);
      Movik_SetDisplayBuf(p, 15);
      Movik_SetOverlayMode(p, 0, 0);
    }
    const double cpu0 = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // One feeding thread, 25 frames a second to every port.
    for (size_t f = 0; f < frames.size(); ++f) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(f * 1000 / kFps));
      for (LONG p : ports) Movik_InputData(p, const_cast<BYTE*>(frames[f].data()), static_cast<DWORD>(frames[f].size()));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto allShown = [&] {
      for (LONG p : ports)
        if (gShown[p].load() < static_cast<int>(frames.size())) return false;
      return true;
    };
    while (!allShown() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int pictures = 0;
    for (LONG p : ports) pictures += gShown[p].load();
    for (size_t i = 0; i < ports.size(); ++i) {
      Movik_Stop(ports[i]);
      Movik_CloseStream(ports[i]);
      Movik_FreePort(ports[i]);
      ddraw::unregisterWindowSink(windows[i]);
    }
    const double streamSecondsPlayed = static_cast<double>(n) * static_cast<double>(frames.size()) / kFps;
    state.counters["cpu_ms_per_stream_s"] = 1000.0 * cpu / streamSecondsPlayed;
    state.counters["grid_cores"] = cpu / wall;
    state.counters["shown_share"] = static_cast<double>(pictures) / (static_cast<double>(n) * frames.size());
    state.SetIterationTime(wall);
  }
}

}  // namespace

BENCHMARK(BM_MoviraLiveStreams)
    ->ArgNames({"streams", "shown"})
    ->ArgsProduct({{16, 36, 81}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
