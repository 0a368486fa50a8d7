// What playing costs the player, per second of media played. A CIF recording through Movira into
// a window, on the settable clock moved as fast as pictures are shown, against the same pictures
// through the player library's decoder alone. A D1 MPEG-4 .mp4 with AAC sound through the filter
// graph into a window, in real time, against ffplay playing the same file to its end the way a
// user would compare: SDL's offscreen video driver and dummy sound driver (as the graph's sound
// goes to SDL's dummy driver here too), CPU time of its process. FFmpeg decoding the .mp4's video
// alone is printed beside it. Counters: cpu_ms_per_played_s, anchor_ms_per_s and ratio
// (player / anchor); each row prints its ratio with its goal.
// MV_BENCH_PLAYER_SECONDS sets the media length (default 6 s).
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
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <Movira.h>
#include <ddraw/ddraw.h>
#include <dshow/dshow.h>
#include <mvnet/stream_header.h>
#include <streamfmt/frame_writer.h>
#include <videodec/video_decoder.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>
#include <win/clock.h>
#include <win/messages.h>

#include "test_media.h"

extern char** environ;

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;
constexpr int kFps = 25;
// Movira showing a recording against its decoder alone (it converts and shows besides decoding).
constexpr double kMoviraGoal = 0.5;
// The graph against ffplay playing the same file.
constexpr double kGraphGoal = 1.0;

int seconds() {
  const char* s = std::getenv("MV_BENCH_PLAYER_SECONDS");
  return std::clamp(s ? std::atoi(s) : 6, 2, 60);
}

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

fs::path workDir() {
  static const fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("bench_player_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

struct RecordingFile {
  std::string path;
  std::vector<std::vector<uint8_t>> payloads;  // the coded pictures, for the anchor
  int frames = 0;
};

// The CIF moving scene recorded as the client records it: the stream header, then the frames.
const RecordingFile& recording() {
  static const RecordingFile r = [] {
    RecordingFile out;
    out.path = (workDir() / "cif.mp4").string();
    std::ofstream f(out.path, std::ios::binary);
    mvnet::StreamHeader h{};
    std::memcpy(h.magic, mvnet::kStreamMagic, 4);
    h.version = mvnet::kStreamHeaderVersion;
    h.size = mvnet::kStreamHeaderSize;
    h.channel = 1;
    h.width = 352;
    h.height = 288;
    h.framesPerSecond = kFps;
    f.write(reinterpret_cast<const char*>(&h), sizeof h);
    streamfmt::FrameWriter writer;
    mv::videoenc::VideoEncoder encoder(352, 288);
    out.frames = kFps * seconds();
    for (int i = 0; i < out.frames; ++i) {
      auto coded = encoder.encode(mv::videoenc::makeTestPicture(352, 288, i), i % kFps == 0);
      streamfmt::DspVideoFrame in;
      in.keyByte = coded.key ? 1 : 0;
      in.typeByte = coded.key ? 1 : 3;
      in.timeStamp = static_cast<uint32_t>(1000 + i * 1000 / kFps);
      in.payload = coded.payload;
      in.payloadLength = static_cast<uint32_t>(coded.payload.size());
      const auto bytes = writer.video(in)->bytes();
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      out.payloads.push_back(std::move(coded.payload));
    }
    return out;
  }();
  return r;
}

const std::string& d1File() {
  static const std::string p = [] {
    std::string path = (workDir() / "d1.mp4").string();
    testmedia::make({.path = path, .width = 704, .height = 576, .frames = kFps * seconds(), .gop = kFps});
    return path;
  }();
  return p;
}

HWND window(int n) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x6e0000 + n)); }

void report(benchmark::State& state, const char* what, double cpu, double anchor, double playedSeconds,
            double goal) {
  const double ratio = anchor > 0 ? cpu / anchor : 0;
  state.counters["cpu_ms_per_played_s"] = 1000.0 * cpu / playedSeconds;
  state.counters["anchor_ms_per_s"] = 1000.0 * anchor / playedSeconds;
  state.counters["ratio"] = ratio;
  std::printf("%s: %.1f ms CPU per played second against %.1f: ratio %.2f (goal <= %.2f): %s\n", what,
              1000.0 * cpu / playedSeconds, 1000.0 * anchor / playedSeconds, ratio, goal,
              ratio > 0 && ratio <= goal ? "met" : "missed");
}

void BM_RecordingThroughMovira(benchmark::State& state) {
  const RecordingFile& r = recording();
  const HWND w = window(1);
  auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
  ddraw::registerWindowSink(w, sink);
  LONG port = -1;
  Movik_GetPort(&port);
  for (auto _ : state) {
    // The anchor: the same pictures through the player library's decoder alone.
    VideoDecoderEntries dec{};
    VideoDecoderGetEntries(&dec);
    std::vector<uint8_t> out(352 * 288 * 3 / 2);
    const double a0 = cpuSeconds();
    VideoDecoder* d = dec.create(352, 288, nullptr);
    for (const auto& p : r.payloads) dec.decode(d, p.data(), p.size(), out.data(), 0);
    dec.destroy(d);
    const double anchor = cpuSeconds() - a0;

    win::clock::useManual(1000, 0);
    HWND target = win::createQueueTarget();
    std::string path = r.path;
    Movik_SetFileEndMsg(port, target, 0x422);
    if (!Movik_OpenFile(port, path.data())) {
      state.SkipWithError("Movira refused the recording");
      break;
    }
    const double c0 = cpuSeconds();
    Movik_Play(port, w);
    MSG m;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    DWORD last = 0;
    while (!win::takeMessage(target, &m, 0) && std::chrono::steady_clock::now() < until) {
      const DWORD now = Movik_GetCurrentFrameNum(port);
      if (now != last) {
        last = now;
        win::clock::advance(40);
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        win::clock::advance(1);
      }
    }
    const double cpu = cpuSeconds() - c0;
    Movik_Stop(port);
    Movik_CloseFile(port);
    win::destroyTarget(target);
    win::clock::useReal();
    report(state, "recording through Movira / decoding alone", cpu, anchor,
           static_cast<double>(r.frames) / kFps, kMoviraGoal);
  }
  Movik_FreePort(port);
  ddraw::unregisterWindowSink(w);
}

// FFmpeg decoding the .mp4's video alone.
double ffmpegDecodeSeconds(const std::string& path) {
  const double t0 = cpuSeconds();
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(fmt, nullptr);
  const int s = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* c = avcodec_find_decoder(fmt->streams[s]->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(c);
  avcodec_parameters_to_context(ctx, fmt->streams[s]->codecpar);
  avcodec_open2(ctx, c, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == s && avcodec_send_packet(ctx, pkt) >= 0)
      while (avcodec_receive_frame(ctx, f) == 0) av_frame_unref(f);
    av_packet_unref(pkt);
  }
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return cpuSeconds() - t0;
}

// ffplay playing `path` to its end (sound included) as bench/grid runs it: SDL's offscreen video
// driver and dummy sound driver. The CPU time of its process, or -1 when it did not run to the end.
double ffplaySeconds(const std::string& path, double* wall) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0)
      env.emplace_back(*e);
  env.emplace_back("SDL_VIDEODRIVER=offscreen");
  env.emplace_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {"ffplay", "-hide_banner", "-loglevel", "quiet", "-nostats", "-autoexit", path.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const auto t0 = std::chrono::steady_clock::now();
  const bool spawned = posix_spawnp(&pid, "ffplay", &fa, nullptr, const_cast<char**>(argv), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&fa);
  if (!spawned) return -1;
  const auto until = t0 + std::chrono::seconds(seconds() + 30);
  int status = 0;
  rusage u{};
  while (::wait4(pid, &status, WNOHANG, &u) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &u);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_Mp4ThroughTheGraph(benchmark::State& state) {
  const std::string& file = d1File();
  const HWND w = window(2);
  auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 704, 576});
  ddraw::registerWindowSink(w, sink);
  for (auto _ : state) {
    const double decodeOnly = ffmpegDecodeSeconds(file);
    double ffplayWall = 0;
    const double anchor = ffplaySeconds(file, &ffplayWall);
    if (anchor <= 0) {
      state.SkipWithError("ffplay did not play the .mp4 to its end");
      break;
    }
    IGraphBuilder* g = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void**>(&g));
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    IVideoWindow* video = nullptr;
    g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    g->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    g->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&video));
    if (g->RenderFile(dshow::widen(file).c_str(), nullptr) != S_OK) {
      state.SkipWithError("the graph refused the .mp4");
      break;
    }
    HWND target = win::createQueueTarget();
    constexpr LONG kGraphNotify = 0x8100;
    events->SetNotifyWindow(reinterpret_cast<OAHWND>(target), kGraphNotify, 0);
    video->put_Owner(reinterpret_cast<OAHWND>(w));
    video->SetWindowPosition(0, 0, 704, 576);
    const uint64_t picturesBefore = static_cast<uint64_t>(sink->frameCount());
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    control->Run();
    // Played in real time, as ffplay plays it: this thread sleeps until the graph says it ended.
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    bool ended = false;
    MSG m;
    const auto until = t0 + std::chrono::seconds(seconds() + 30);
    while (!ended && std::chrono::steady_clock::now() < until) {
      win::takeMessage(target, &m, 500);
      while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) ended |= code == EC_COMPLETE || code == EC_ERRORABORT;
    }
    const double cpu = cpuSeconds() - c0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t pictures = static_cast<uint64_t>(sink->frameCount()) - picturesBefore;
    control->Stop();
    for (IUnknown* i : std::initializer_list<IUnknown*>{video, events, control, g}) i->Release();
    win::destroyTarget(target);
    if (code != EC_COMPLETE) {
      state.SkipWithError("the graph did not play the .mp4 to its end");
      break;
    }
    state.counters["pictures_shown"] = static_cast<double>(pictures);
    state.counters["decode_only_ms_per_s"] = 1000.0 * decodeOnly / seconds();
    // Both sides play in real time and drop pictures that come too late (a busy machine).
    std::printf("%d s of D1 .mp4 with sound: graph %.2f s wall, %llu of %d pictures shown; ffplay %.2f s "
                "wall; FFmpeg decoding its video alone %.1f ms CPU per second\n",
                seconds(), wall, static_cast<unsigned long long>(pictures), kFps * seconds(), ffplayWall,
                1000.0 * decodeOnly / seconds());
    report(state, "the .mp4 through the graph / ffplay", cpu, anchor, seconds(), kGraphGoal);
  }
  ddraw::unregisterWindowSink(w);
}

BENCHMARK(BM_RecordingThroughMovira)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mp4ThroughTheGraph)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The graph's sound goes where ffplay's goes: SDL's dummy driver.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
