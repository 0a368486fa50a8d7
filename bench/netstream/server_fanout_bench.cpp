// 96 TCP viewers on loopback, 4 channels of 25 frames/s (about 2 Mbit/s each). The stream server
// is measured against a plain fan-out in the same run: one thread writing the same packets to 96
// loopback sockets with blocking sends. Reported: delivered bytes per second and the CPU time of
// the sending side (everything but the receiving thread). Two runs: paced at 25 frames/s, and as
// fast as the frames can be handed in.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <QXServer.h>
#include <server_testing.h>
#include <testsupport/free_port.h>
#include <win/messages.h>

#include "raw_peer.h"

namespace {

constexpr int kViewers = 96;
constexpr int kChannels = 4;
constexpr int kFps = 25;
constexpr int kPacedSeconds = 3;
constexpr int kBurstFrames = 150;  // per channel

using Clock = std::chrono::steady_clock;

// A recorded-looking stream: one key frame per second, 2 Mbit/s on average.
std::vector<peer::Bytes> makeChannelFrames(int count, int channel) {
  std::vector<peer::Bytes> frames;
  for (int i = 0; i < count; ++i) {
    bool key = i % kFps == 0;
    size_t size = key ? 30000 : 9166;
    frames.push_back(peer::frame(key ? 1 : 3, static_cast<uint32_t>(i + 1 + channel * 100000), size + channel));
  }
  return frames;
}

double cpuSeconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Reads every socket until `expected` bytes arrived or the time is up; returns bytes and the time
// of the last byte.
struct Received {
  uint64_t bytes = 0;
  Clock::time_point last;
  double cpu = 0;  // this thread's CPU seconds
};

Received receiveAll(const std::vector<int>& fds, uint64_t expected, Clock::time_point deadline) {
  Received r;
  double cpu0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  int ep = epoll_create1(EPOLL_CLOEXEC);
  for (int fd : fds) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  }
  std::vector<uint8_t> buf(1 << 16);
  epoll_event events[128];
  while (r.bytes < expected && Clock::now() < deadline) {
    int n = epoll_wait(ep, events, 128, 50);
    for (int i = 0; i < n; ++i) {
      for (;;) {
        ssize_t got = ::recv(events[i].data.fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (got <= 0) break;
        r.bytes += static_cast<uint64_t>(got);
        r.last = Clock::now();
      }
    }
  }
  ::close(ep);
  r.cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  return r;
}

struct RunResult {
  double bytesPerSecond = 0;
  double senderCpuSeconds = 0;
  double deliveredShare = 0;
};

// Feeds the frames (paced or not) through `send(channel, frame)` while a receiver drains `fds`.
template <class Send>
RunResult runFeed(const std::vector<int>& fds, const std::vector<std::vector<peer::Bytes>>& frames, bool paced,
                  Send&& send) {
  uint64_t expected = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    for (auto& f : frames[ch]) expected += (f.size() + 12) * (kViewers / kChannels);
  const size_t count = frames[0].size();
  const auto t0 = Clock::now();
  const double proc0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  Received rec;
  std::thread receiver([&] { rec = receiveAll(fds, expected, t0 + std::chrono::seconds(count / kFps + 10)); });
  for (size_t i = 0; i < count; ++i) {
    if (paced) std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * i));
    for (int ch = 0; ch < kChannels; ++ch) send(ch, frames[ch][i]);
  }
  receiver.join();
  const double proc = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - proc0;
  RunResult r;
  double secs = std::chrono::duration<double>(rec.last - t0).count();
  r.bytesPerSecond = secs > 0 ? rec.bytes / secs : 0;
  r.senderCpuSeconds = proc - rec.cpu;
  r.deliveredShare = static_cast<double>(rec.bytes) / static_cast<double>(expected);
  return r;
}

std::vector<std::vector<peer::Bytes>> framesFor(bool paced) {
  std::vector<std::vector<peer::Bytes>> frames;
  for (int ch = 0; ch < kChannels; ++ch) frames.push_back(makeChannelFrames(paced ? kPacedSeconds * kFps : kBurstFrames, ch));
  return frames;
}

RunResult gServer[2], gPlain[2];

using testsupport::freePort;

void BM_StreamServer(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  auto frames = framesFor(paced);
  qxserver::testing::setListenAddress(INADDR_LOOPBACK);
  HWND target = win::createQueueTarget();
  QX_ServerSetMessage(target, 0x0400 + 1);
  ServerStartParams p{};
  for (int i = 0; i < kChannels; ++i) p.channelEnable[i] = 1;
  p.channelCount = kChannels;
  uint16_t port = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    port = freePort();
    QX_ServerSetNetPort(port, 0);
    if (QX_ServerStart(&p)) break;
    port = 0;
  }
  if (!port) {
    state.SkipWithError("server did not start");
    return;
  }
  std::vector<std::unique_ptr<peer::TcpPeer>> viewers;
  std::vector<int> fds;
  for (int i = 0; i < kViewers; ++i) {
    auto v = std::make_unique<peer::TcpPeer>();
    bool ok = v->connect(port) && v->readType(peer::kStatus) && v->send(peer::hello(peer::kLinkTcp)) &&
              v->readType(peer::kStatus) && v->send(peer::login("", "")) &&
              v->send(peer::start(static_cast<uint8_t>(i % kChannels), peer::kLinkTcp)) &&
              v->send(peer::header(peer::kStatusQuery, 0, 0, 0)) && v->readType(peer::kStatus);
    if (!ok) {
      state.SkipWithError("viewer setup failed");
      QX_ServerStop();
      return;
    }
    fds.push_back(v->fd());
    viewers.push_back(std::move(v));
  }
  // Warm-up: every frame slot of every viewer is written once, as in a server that has been
  // running a while (the first touch of the slot memory is not part of the steady state).
  auto warm = framesFor(false);
  for (auto& ch : warm) ch.resize(40);
  runFeed(fds, warm, false, [](int ch, const peer::Bytes& f) {
    QX_ServerWriteData(ch, f.data(), static_cast<int>(f.size()), f[7], 0);
  });
  for (auto _ : state) {
    gServer[paced] = runFeed(fds, frames, paced, [](int ch, const peer::Bytes& f) {
      QX_ServerWriteData(ch, f.data(), static_cast<int>(f.size()), f[7], 0);
    });
  }
  state.counters["delivered_MBps"] = gServer[paced].bytesPerSecond / 1e6;
  state.counters["sender_cpu_s"] = gServer[paced].senderCpuSeconds;
  state.counters["delivered_share"] = gServer[paced].deliveredShare;
  viewers.clear();
  QX_ServerStop();
  win::destroyTarget(target);
}

void BM_PlainFanout(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  auto frames = framesFor(paced);
  // 96 loopback connection pairs; the writer side blocks when a reader falls behind.
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(lfd, 128);
  socklen_t len = sizeof a;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> readers, writers;
  for (int i = 0; i < kViewers; ++i) {
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    readers.push_back(c);
    writers.push_back(::accept(lfd, nullptr, nullptr));
  }
  ::close(lfd);
  auto warm = framesFor(false);
  for (auto& ch : warm) ch.resize(40);
  auto fanOut = [&](int ch, const peer::Bytes& f) {
    peer::Bytes packet = peer::header(peer::kVideo, 0, f[7], static_cast<uint32_t>(f.size()));
    packet.insert(packet.end(), f.begin(), f.end());
    for (int v = ch; v < kViewers; v += kChannels) {
      size_t off = 0;
      while (off < packet.size()) {
        ssize_t n = ::send(writers[v], packet.data() + off, packet.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
    }
  };
  runFeed(readers, warm, false, fanOut);
  for (auto _ : state) {
    gPlain[paced] = runFeed(readers, frames, paced, fanOut);
  }
  state.counters["delivered_MBps"] = gPlain[paced].bytesPerSecond / 1e6;
  state.counters["sender_cpu_s"] = gPlain[paced].senderCpuSeconds;
  state.counters["delivered_share"] = gPlain[paced].deliveredShare;
  for (int fd : readers) ::close(fd);
  for (int fd : writers) ::close(fd);
}

BENCHMARK(BM_PlainFanout)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamServer)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int paced : {1, 0}) {
    // The goal applies to the paced run (the load a capture card produces); the unpaced run shows
    // the headroom.
    const char* name = paced ? "paced 25 frames/s" : "as fast as handed in (headroom)";
    if (gPlain[paced].bytesPerSecond <= 0) continue;
    std::printf("%s: server %.2f MB/s (%.0f%% delivered, sender CPU %.3f s), plain fan-out %.2f MB/s "
                "(sender CPU %.3f s): throughput ratio %.2f%s\n",
                name, gServer[paced].bytesPerSecond / 1e6, 100 * gServer[paced].deliveredShare,
                gServer[paced].senderCpuSeconds, gPlain[paced].bytesPerSecond / 1e6, gPlain[paced].senderCpuSeconds,
                gServer[paced].bytesPerSecond / gPlain[paced].bytesPerSecond, paced ? " (goal >= 0.8)" : "");
  }
  return 0;
}
