// 96 TCP viewers on loopback, 4 channels of 25 frames/s (about 2 Mbit/s each). The stream server
// is measured against a plain fan-out in the same run: one thread writing the same packets to 96
// loopback sockets with blocking sends. Reported: delivered bytes per second and the CPU time of
// the sending side (everything but the receiving thread). Two runs: paced at 25 frames/s, and the
// capacity run, where each frame is handed in as soon as the viewers have taken all but the last
// few (so neither side loses frames to full buffers and the rate is what the sender sustains).
// A third run serves 96 UDP viewers (raw sockets, each joined from the port it announced) at 25
// frames/s and checks that every viewer gets its own channel's frames and none is closed.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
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
constexpr int kBurstFrames = 750;  // per channel
// Capacity run: frames handed in ahead of what every viewer has taken (below the 25 slots).
constexpr int kWindowFrames = 8;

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

Received receiveAll(const std::vector<int>& fds, uint64_t expected, Clock::time_point deadline,
                    std::atomic<uint64_t>& progress) {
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
    progress.store(r.bytes);
    progress.notify_all();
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
  const size_t count = frames[0].size();
  std::vector<uint64_t> through(count);  // bytes every viewer together has once frame i arrived
  uint64_t expected = 0;
  for (size_t i = 0; i < count; ++i) {
    for (int ch = 0; ch < kChannels; ++ch) expected += (frames[ch][i].size() + 12) * (kViewers / kChannels);
    through[i] = expected;
  }
  const auto t0 = Clock::now();
  const double proc0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  Received rec;
  std::atomic<uint64_t> progress{0};
  std::thread receiver([&] {
    rec = receiveAll(fds, expected, t0 + std::chrono::seconds(count / kFps + 10), progress);
    progress.store(UINT64_MAX);
    progress.notify_all();
  });
  for (size_t i = 0; i < count; ++i) {
    if (paced) {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * i));
    } else if (i >= kWindowFrames) {
      const uint64_t need = through[i - kWindowFrames];
      for (uint64_t seen = progress.load(); seen < need; seen = progress.load()) progress.wait(seen);
    }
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

// Starts the server on a free loopback port pair (UDP on port + 1) with `target` for its
// notifications; the port, or 0.
uint16_t startServer(HWND target) {
  qxserver::testing::setListenAddress(INADDR_LOOPBACK);
  QX_ServerSetMessage(target, 0x0400 + 1);
  ServerStartParams p{};
  for (int i = 0; i < kChannels; ++i) p.channelEnable[i] = 1;
  p.channelCount = kChannels;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const uint16_t port = testsupport::freePorts(2);
    QX_ServerSetNetPort(port, 0);
    if (QX_ServerStart(&p) && qxserver::testing::udpReady()) return port;
    QX_ServerStop();
  }
  return 0;
}

void BM_StreamServer(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  auto frames = framesFor(paced);
  HWND target = win::createQueueTarget();
  const uint16_t port = startServer(target);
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
    // The same socket settings as the server's viewer sockets, so that only the server's own
    // work differs.
    const int w = ::accept(lfd, nullptr, nullptr);
    int one = 1, sndbuf = 86040;
    ::setsockopt(w, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(w, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    writers.push_back(w);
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

struct UdpResult {
  int viewers = 0;
  double deliveredShare = 0;
  int wrongChannel = 0;
  int closed = 0;
} gUdp;

// 96 UDP viewers: each TCP connection announces the port of its own UDP socket and joins from it.
void BM_StreamServerUdp(benchmark::State& state) {
  auto frames = framesFor(true);
  HWND target = win::createQueueTarget();
  const uint16_t port = startServer(target);
  if (!port) {
    state.SkipWithError("server did not start");
    return;
  }
  std::vector<std::unique_ptr<peer::TcpPeer>> links;
  std::vector<std::unique_ptr<peer::UdpPeer>> sockets;
  for (int i = 0; i < kViewers; ++i) {
    auto v = std::make_unique<peer::TcpPeer>();
    auto u = std::make_unique<peer::UdpPeer>();
    const uint8_t ch = static_cast<uint8_t>(i % kChannels);
    bool ok = u->open("127.0.0.1") && v->connect(port) && v->readType(peer::kStatus) &&
              v->send(peer::hello(peer::kLinkUdp, nullptr, u->port())) && v->readType(peer::kStatus) &&
              v->send(peer::login("", "")) && v->send(peer::start(ch, peer::kLinkUdp)) &&
              u->sendTo(static_cast<uint16_t>(port + 1), peer::header(peer::kUdpJoin, 0, 0, 12)) &&
              v->send(peer::header(peer::kStatusQuery, 0, 0, 0)) && v->readType(peer::kStatus);
    if (!ok) {
      state.SkipWithError("viewer setup failed");
      QX_ServerStop();
      return;
    }
    links.push_back(std::move(v));
    sockets.push_back(std::move(u));
  }
  uint64_t expected = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    for (auto& f : frames[ch]) expected += (f.size() + 12) * (kViewers / kChannels);

  for (auto _ : state) {
    // Gathers each viewer's datagrams into packets; a packet counts when its frame is whole and of
    // the viewer's channel.
    std::atomic<bool> feeding{true};
    uint64_t good = 0;
    std::vector<int> wrong(kViewers, 0);
    std::thread receiver([&] {
      int ep = epoll_create1(EPOLL_CLOEXEC);
      for (int i = 0; i < kViewers; ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, sockets[i]->fd(), &ev);
      }
      std::vector<peer::Bytes> partial(kViewers);
      std::vector<uint8_t> buf(65536);
      epoll_event events[128];
      auto lastData = Clock::now();
      while (feeding || Clock::now() - lastData < std::chrono::milliseconds(500)) {
        int n = epoll_wait(ep, events, 128, 50);
        for (int k = 0; k < n; ++k) {
          const int i = static_cast<int>(events[k].data.u32);
          for (;;) {
            ssize_t got = ::recv(sockets[i]->fd(), buf.data(), buf.size(), MSG_DONTWAIT);
            if (got <= 0) break;
            lastData = Clock::now();
            peer::Bytes& pk = partial[i];
            if (got >= 12 && peer::u32(buf.data()) == 0x55AAAA55) pk.clear();  // a packet starts
            pk.insert(pk.end(), buf.begin(), buf.begin() + got);
            if (pk.size() < 12 + 16 || pk.size() != 12 + peer::u32(pk.data() + 8)) continue;
            const uint32_t number = peer::u32(pk.data() + 12 + 8);
            if (static_cast<int>((number - 1) / 100000) == i % kChannels)
              good += pk.size();
            else
              ++wrong[i];
            pk.clear();
          }
        }
      }
      ::close(ep);
    });
    const auto t0 = Clock::now();
    for (size_t i = 0; i < frames[0].size(); ++i) {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * i));
      for (int ch = 0; ch < kChannels; ++ch)
        QX_ServerWriteData(ch, frames[ch][i].data(), static_cast<int>(frames[ch][i].size()), frames[ch][i][7], 0);
    }
    feeding = false;
    receiver.join();
    gUdp.viewers = kViewers;
    gUdp.deliveredShare = static_cast<double>(good) / static_cast<double>(expected);
    gUdp.wrongChannel = static_cast<int>(std::count_if(wrong.begin(), wrong.end(), [](int w) { return w > 0; }));
  }
  // A viewer still connected has its TCP link open: nothing closed it, no PT_CLOSING came.
  for (auto& v : links) {
    bool closed = false;
    while (auto pk = v->read(1)) closed = closed || pk->type == peer::kClosing;
    uint8_t b;
    closed = closed || ::recv(v->fd(), &b, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    gUdp.closed += closed;
  }
  state.counters["delivered_share"] = gUdp.deliveredShare;
  links.clear();
  sockets.clear();
  QX_ServerStop();
  win::destroyTarget(target);
}

BENCHMARK(BM_PlainFanout)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamServer)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamServerUdp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int paced : {1, 0}) {
    const char* name = paced ? "paced 25 frames/s" : "capacity (frames as fast as taken)";
    if (gPlain[paced].bytesPerSecond <= 0 || gServer[paced].bytesPerSecond <= 0) continue;
    const double throughput = gServer[paced].bytesPerSecond / gPlain[paced].bytesPerSecond;
    const double cpu = gServer[paced].senderCpuSeconds / gPlain[paced].senderCpuSeconds;
    std::printf("%s: server %.2f MB/s (%.0f%% delivered, sender CPU %.3f s), plain fan-out %.2f MB/s "
                "(sender CPU %.3f s)\n",
                name, gServer[paced].bytesPerSecond / 1e6, 100 * gServer[paced].deliveredShare,
                gServer[paced].senderCpuSeconds, gPlain[paced].bytesPerSecond / 1e6, gPlain[paced].senderCpuSeconds);
    std::printf("  throughput ratio %.2f (goal >= %s), sender CPU ratio %.2f (goal <= 2.0)\n", throughput,
                paced ? "0.9" : "0.9; at least 0.8", cpu);
  }
  if (gUdp.viewers > 0)
    std::printf("UDP, %d viewers at %d channels, paced 25 frames/s: %.1f%% delivered, %d viewers with "
                "another channel's frames (goal 0), %d closed (goal 0)\n",
                gUdp.viewers, kChannels, 100 * gUdp.deliveredShare, gUdp.wrongChannel, gUdp.closed);
  return 0;
}
