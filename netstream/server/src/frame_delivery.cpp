// The frame path: QX_ServerWriteData copies each frame once into a shared packet and queues a
// reference in the ring of every viewer of its channel; the sender workers empty the rings onto
// the network with one send per TCP packet (header and frame in one buffer) or paced datagrams.
// Nothing here waits on a viewer: a full socket parks its connection until it is writable.
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <streamproto/datagram.h>

#include "server.h"

namespace qxserver {

using namespace mv::streamproto;

namespace {
constexpr uint32_t kOverflowLimit = 10;
// A packet the viewer has begun to take must be finished within this time, or the connection is
// closed: a half-sent packet would leave its stream out of step.
constexpr uint64_t kPartialSendLimitMs = 5000;
// UDP datagrams of one packet leave this far apart; a would-block is retried after the same pause.
constexpr uint64_t kDatagramGapUs = 1000;
// After a counted send failure the same packet (or datagram) is tried again this much later.
constexpr uint64_t kFailureRetryUs = 20000;
// Packets one connection may send before the worker turns to the next connection.
constexpr int kPacketsPerTurn = 4;

bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS; }
}  // namespace

void Server::writeData(int channel, const uint8_t* data, int length, int kind) {
  if (channel < 0 || channel >= kConnections || !data || length < kMinFrame) return;
  const bool video = kind == kKeyVideoFrame || kind == kVideoFrame;
  const bool audio = kind == kAudioFrame;
  if (!video && !audio) return;
  std::shared_lock dl(deliveryLock_);
  if (!sendersRunning_ || ringSize_ == 0) return;
  const uint32_t ring = static_cast<uint32_t>(ringSize_);
  const bool notifying = notificationSet();
  const bool fits = length <= (video ? kMaxVideoFrame : kMaxAudioFrame);

  SharedPacket* packet = nullptr;  // filled when the first viewer takes the frame
  auto sharedPacket = [&]() -> SharedPacket* {
    if (!packet) {
      packet = (video ? videoPool_ : audioPool_).acquire();
      if (!packet) return nullptr;
      encodeHeader(makeHeader(video ? PT_VIDEO : PT_AUDIO, 0, static_cast<uint8_t>(kind), length), packet->data());
      std::memcpy(packet->data() + kHeaderSize, data, static_cast<size_t>(length));
      packet->size = static_cast<uint32_t>(length) + kHeaderSize;
    }
    return packet;
  };

  Connection* queued[kConnections];
  int queuedCount = 0;
  uint64_t now = 0;
  for (auto& c : conns_) {
    if (c.effective.load(std::memory_order_relaxed) != channel) continue;
    bool overflowed = false;
    {
      std::lock_guard lk(c.lock);
      if (c.effective.load() != channel || c.ringSize == 0) continue;
      // A UDP viewer whose join may still come gets no frames yet: they would be stale once it
      // has joined, and its stream starts with the next key frame instead.
      if (!c.hasUdpDest && c.linkMode == static_cast<uint8_t>(LinkMode::Udp) && c.udpWaitUntilMs) {
        if (now == 0) now = nowMs();
        if (now < c.udpWaitUntilMs) continue;
      }
      if (video) {
        if (!fits) {
          c.needKey = true;
          continue;
        }
        uint32_t used = c.videoCount + (c.overflow ? kOverflowLimit : 0);
        if (used >= ring) {
          ++c.dropped;
          if (notifying && ++c.overflow >= kOverflowLimit) {
            c.overflow = 0;
            c.needKey = true;
            overflowed = true;
          }
        } else if (!c.needKey || kind == kKeyVideoFrame) {
          SharedPacket* p = sharedPacket();
          if (!p) continue;
          p->addRef();
          c.videoRing[(c.videoRead + c.videoCount) % ring] = p;
          c.needKey = false;
          c.overflow = 0;
          ++c.videoCount;
          queued[queuedCount++] = &c;
        } else {
          continue;
        }
      } else {
        if (!fits) continue;
        if (c.audioCount >= ring) {
          ++c.dropped;
          continue;
        }
        SharedPacket* p = sharedPacket();
        if (!p) continue;
        p->addRef();
        c.audioRing[(c.audioRead + c.audioCount) % ring] = p;
        ++c.audioCount;
        queued[queuedCount++] = &c;
      }
    }
    if (overflowed) notify(QX_NOTIFY_OVERFLOW, channel);
  }
  if (packet) packet->release();  // the rings hold theirs
  // One wake-up per worker at most, after every ring has its reference.
  for (int i = 0; i < queuedCount; ++i) kick(*queued[i]);
}

void Connection::clearSession() {
  req = RequestState{};
  req.index = index;
  reader.reset();
  reader.wipe();
  peerAddr = 0;
  effective = -1;
  hasUdpDest = false;
  udpWaitUntilMs = 0;
  needKey = true;
  overflow = 0;
  dropQueued();
  control.clear();
  sendFailures = 0;
  closeRequested = closeNotice = false;
  closeDeadlineMs = 0;
}

void Server::dropOutgoing(Connection& c) {
  Outgoing& o = c.out;
  if (o.frame) o.frame->release();
  o.frame = nullptr;
  o.control.clear();
  o.active = false;
  o.data = nullptr;
  o.size = o.done = 0;
}

void Server::finishClose(Connection& c) {
  dropOutgoing(c);
  c.out = Outgoing{};
  {
    std::lock_guard pl(pendingLock_);
    joins_.remove(c.index);
  }
  std::lock_guard sl(c.stateLock);
  std::lock_guard lk(c.lock);
  const int fd = c.fd.load();
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    c.fd = -1;
  }
  c.clearSession();
  c.life = Life::Free;
}

void Server::failUdpSends(int after, int count, int error) {
  udpFaultError_ = error;
  udpFaultAfter_ = after;
  udpFaultCount_ = count;
}

ssize_t Server::udpSend(const uint8_t* data, size_t size, const sockaddr_in& dest) {
  if (udpFaultCount_.load(std::memory_order_relaxed) > 0) {
    if (udpFaultAfter_.fetch_sub(1) <= 0 && udpFaultCount_.fetch_sub(1) > 0) {
      errno = udpFaultError_.load();
      return -1;
    }
  }
  ssize_t n;
  do {
    n = ::sendto(udpFd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Takes the next packet for the connection: control packets first, then one video and one audio
// packet in turn, so audio never starves behind a backlog of video. False: nothing to send now
// (turn says why).
bool Server::pickPacket(Connection& c, uint64_t nowUs, Turn& turn) {
  Outgoing& o = c.out;
  std::unique_lock lk(c.lock);
  if (!c.control.empty()) {
    o.control = std::move(c.control.front());
    c.control.pop_front();
    o.isControl = true;
    o.udp = false;
    o.data = o.control.data();
    o.size = o.control.size();
  } else if (c.closeRequested) {
    if (c.closeNotice && !o.noticeSent && c.fd.load() >= 0) {
      o.noticeSent = true;
      o.control.assign(kHeaderSize, 0);
      encodeHeader(makeHeader(PT_CLOSING, 0, 0, 0), o.control.data());
      o.isControl = true;
      o.udp = false;
      o.data = o.control.data();
      o.size = o.control.size();
    } else {
      lk.unlock();
      finishClose(c);
      turn = Turn::Idle;
      return false;
    }
  } else {
    const bool haveVideo = c.videoCount > 0, haveAudio = c.audioCount > 0;
    if (!haveVideo && !haveAudio) {
      turn = Turn::Idle;
      return false;
    }
    const bool udp = c.linkMode == static_cast<uint8_t>(LinkMode::Udp);
    if (udp && !c.hasUdpDest) {
      // Not joined yet: the frames wait while the join may still come, then sends count as failed.
      if (nowUs / 1000 < c.udpWaitUntilMs) {
        c.out.wakeAtUs = c.udpWaitUntilMs * 1000;
        turn = Turn::Timed;
        return false;
      }
      lk.unlock();
      turn = countFailure(c, nowUs);
      return false;
    }
    if (!udp && c.linkMode != static_cast<uint8_t>(LinkMode::Tcp)) {
      lk.unlock();
      turn = countFailure(c, nowUs);  // no transport for this link mode
      return false;
    }
    o.video = haveVideo && (!haveAudio || !o.preferAudio);
    SharedPacket* p = o.video ? c.videoRing[c.videoRead] : c.audioRing[c.audioRead];
    p->addRef();  // stays counted in the ring while it is sent
    o.frame = p;
    o.isControl = false;
    o.udp = udp;
    o.dest = c.udpDest;
    o.data = p->data();
    o.size = p->size;
  }
  o.active = true;
  o.done = 0;
  o.startedMs = nowUs / 1000;
  o.notBeforeUs = 0;
  return true;
}

Server::Turn Server::countFailure(Connection& c, uint64_t nowUs) {
  if (c.sendFailures.load() > maxSendFailures.load()) {
    dropOutgoing(c);
    std::lock_guard sl(c.stateLock);
    requestClose(c, false);
    return Turn::Again;  // the close itself is done on the next turn
  }
  ++c.sendFailures;
  c.out.wakeAtUs = nowUs + kFailureRetryUs;
  return Turn::Timed;
}

void Server::finishPacket(Connection& c) {
  Outgoing& o = c.out;
  if (!o.isControl) {
    std::lock_guard lk(c.lock);
    if (!c.closeRequested && c.ringSize > 0) {  // a close has emptied the rings already
      if (o.video) {
        c.videoRing[c.videoRead]->release();
        c.videoRead = static_cast<uint8_t>((c.videoRead + 1) % c.ringSize);
        --c.videoCount;
      } else {
        c.audioRing[c.audioRead]->release();
        c.audioRead = static_cast<uint8_t>((c.audioRead + 1) % c.ringSize);
        --c.audioCount;
      }
    }
    o.preferAudio = o.video;
  }
  dropOutgoing(c);
}

Server::Turn Server::sendTcp(Connection& c, uint64_t nowUs) {
  Outgoing& o = c.out;
  const int fd = c.fd.load();
  while (o.done < o.size) {
    ssize_t n = fd < 0 ? -1 : ::send(fd, o.data + o.done, o.size - o.done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      o.done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && wouldBlock(errno)) {
      o.blocked = true;
      // Only a packet already begun has a time limit; a close has its own.
      uint64_t limitMs = 0;
      if (o.done > 0) limitMs = o.startedMs + kPartialSendLimitMs;
      {
        std::lock_guard lk(c.lock);
        if (c.closeRequested) limitMs = limitMs ? std::min(limitMs, c.closeDeadlineMs) : c.closeDeadlineMs;
      }
      o.wakeAtUs = limitMs * 1000;
      return Turn::Blocked;
    }
    if (o.done == 0 && !o.isControl) {
      dropOutgoing(c);
      return countFailure(c, nowUs);
    }
    // Some of a packet went out and the rest cannot follow (or a control packet failed).
    dropOutgoing(c);
    std::lock_guard sl(c.stateLock);
    requestClose(c, false);
    return Turn::Again;
  }
  finishPacket(c);
  return Turn::Again;
}

Server::Turn Server::sendUdp(Connection& c, uint64_t nowUs) {
  Outgoing& o = c.out;
  const std::span<const uint8_t> packet(o.data, o.size);
  const size_t count = datagramCount(o.size);
  while (o.done < count) {
    if (nowUs < o.notBeforeUs) {
      o.wakeAtUs = o.notBeforeUs;
      return Turn::Timed;
    }
    auto d = datagramAt(packet, o.done);
    ssize_t n = udpFd_ >= 0 ? udpSend(d.data(), d.size(), o.dest) : -1;
    if (n == static_cast<ssize_t>(d.size())) {
      ++o.done;
      o.notBeforeUs = nowUs + kDatagramGapUs;
      continue;
    }
    if (n < 0 && wouldBlock(errno)) {
      // The shared socket is full: wait it out and go on from this datagram, not counted.
      o.notBeforeUs = nowUs + kDatagramGapUs;
      o.wakeAtUs = o.notBeforeUs;
      return Turn::Timed;
    }
    // Counted; the packet goes on from this datagram (resending the earlier ones would make the
    // viewer gather them twice).
    if (c.sendFailures.load() > maxSendFailures.load()) {
      dropOutgoing(c);
      std::lock_guard sl(c.stateLock);
      requestClose(c, false);
      return Turn::Again;
    }
    ++c.sendFailures;
    o.notBeforeUs = nowUs + kFailureRetryUs;
    o.wakeAtUs = o.notBeforeUs;
    return Turn::Timed;
  }
  finishPacket(c);
  return Turn::Again;
}

// One turn of a connection: up to a few packets, then the worker goes on to the next one.
Server::Turn Server::serveSender(Connection& c, uint64_t nowUs) {
  Outgoing& o = c.out;
  o.wakeAtUs = 0;
  if (c.life.load() == Life::Free) {
    dropOutgoing(c);
    return Turn::Idle;
  }
  bool closing, late;
  {
    std::lock_guard lk(c.lock);
    closing = c.closeRequested;
    late = closing && nowUs / 1000 >= c.closeDeadlineMs;
  }
  if (late) {  // the packet in flight or the notice could not leave in time
    finishClose(c);
    return Turn::Idle;
  }
  if (closing && o.active && !o.isControl && (o.udp || o.done == 0)) dropOutgoing(c);  // not begun: dropped
  if (o.blocked && !closing) {
    // Still waiting for room: the socket's event or the time limit of a packet begun ends it.
    if (o.done > 0 && nowUs / 1000 >= o.startedMs + kPartialSendLimitMs) {
      o.blocked = false;
      dropOutgoing(c);
      std::lock_guard sl(c.stateLock);
      requestClose(c, false);
      return Turn::Again;
    }
    if (o.done > 0) o.wakeAtUs = (o.startedMs + kPartialSendLimitMs) * 1000;
    return Turn::Blocked;
  }
  o.blocked = false;
  for (int k = 0; k < kPacketsPerTurn; ++k) {
    if (!o.active) {
      Turn t = Turn::Idle;
      if (!pickPacket(c, nowUs, t)) return t;
    }
    Turn t = o.udp ? sendUdp(c, nowUs) : sendTcp(c, nowUs);
    if (t != Turn::Again) return t;
  }
  return Turn::Again;
}

void Server::workerLoop(SenderWorker& w, int first) {
  pthread_setname_np(pthread_self(), "qxserver-send");
  const int stride = static_cast<int>(workers_.size());
  std::vector<Connection*> owned;
  for (int i = first; i < kConnections; i += stride) owned.push_back(&conns_[i]);
  std::vector<bool> active(kConnections, false);
  epoll_event events[64];

  while (sendersRunning_) {
    for (int word = 0; word < 2; ++word) {
      uint64_t bits = w.pending[word].exchange(0);
      while (bits) {
        int bit = __builtin_ctzll(bits);
        bits &= bits - 1;
        active[word * 64 + bit] = true;
      }
    }
    const uint64_t now = nowUs();
    bool again = false;
    uint64_t nextWake = 0;
    for (Connection* c : owned) {
      Outgoing& o = c->out;
      const bool due = o.wakeAtUs != 0 && o.wakeAtUs <= now;
      if (!active[c->index] && !due) {
        if (o.wakeAtUs && (nextWake == 0 || o.wakeAtUs < nextWake)) nextWake = o.wakeAtUs;
        continue;
      }
      active[c->index] = false;
      const Turn t = serveSender(*c, now);
      if (t == Turn::Again) {
        active[c->index] = true;
        again = true;
      } else if (o.wakeAtUs && (nextWake == 0 || o.wakeAtUs < nextWake)) {
        nextWake = o.wakeAtUs;
      }
    }
    if (!sendersRunning_) break;

    // Sleep until a kick, a writable socket or the next timer; not at all while work remains.
    timespec timeout{0, 0};
    if (!again) {
      uint64_t waitUs = 1000000;
      const uint64_t t = nowUs();
      if (nextWake) waitUs = nextWake > t ? std::min<uint64_t>(nextWake - t, waitUs) : 0;
      timeout.tv_sec = static_cast<time_t>(waitUs / 1000000);
      timeout.tv_nsec = static_cast<long>(waitUs % 1000000) * 1000;
      w.asleep.store(true);
      if (w.pending[0].load() || w.pending[1].load() || !sendersRunning_) {
        w.asleep.store(false);
        timeout = {0, 0};
      }
    }
    int n = ::epoll_pwait2(w.epollFd, events, 64, &timeout, nullptr);
    w.asleep.store(false);
    for (int i = 0; i < n; ++i) {
      const uint32_t tag = events[i].data.u32;
      if (tag == kWakeTag) {
        uint64_t v;
        [[maybe_unused]] ssize_t r = ::read(w.wakeFd, &v, sizeof v);
        continue;
      }
      if (tag >= static_cast<uint32_t>(kConnections)) continue;
      Connection& c = conns_[tag];
      if (c.out.blocked) {
        c.out.blocked = false;
        active[tag] = true;
      }
    }
  }
}

}  // namespace qxserver
