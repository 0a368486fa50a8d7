// The frame path: QX_ServerWriteData copies each frame into the slots of every viewer of its
// channel; each connection's sender thread empties its slots onto the network. The sender never
// holds the slot lock while it sends, so the capture application never waits on a viewer.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "server.h"
#include "socket_send.h"

namespace qxserver {

using namespace mv::streamproto;

namespace {
constexpr uint32_t kOverflowLimit = 10;
// A packet the viewer has begun to take must be finished within this time, or the connection is
// closed: a half-sent packet would leave its stream out of step.
constexpr int kPartialSendLimitMs = 5000;
constexpr int kControlWaitMs = 2000;
constexpr int kClosingWaitMs = 200;
constexpr int kFullBufferWaitMs = 10;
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

  for (auto& c : conns_) {
    if (c.effective.load(std::memory_order_relaxed) != channel) continue;
    bool overflowed = false;
    {
      std::lock_guard lk(c.lock);
      if (c.effective.load() != channel) continue;
      if (video) {
        if (length > kMaxVideoFrame) {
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
          uint32_t slot = (c.videoRead + c.videoCount) % ring;
          uint8_t* p = c.videoSlots.get() + slot * kVideoSlotBytes;
          encodeHeader(makeHeader(PT_VIDEO, 0, static_cast<uint8_t>(kind), length), p);
          std::memcpy(p + kHeaderSize, data, static_cast<size_t>(length));
          c.videoLen[slot] = static_cast<uint16_t>(length + kHeaderSize);
          c.needKey = false;
          c.overflow = 0;
          ++c.videoCount;
          c.signaled = true;
        } else {
          continue;
        }
      } else {
        if (length > kMaxAudioFrame) continue;
        if (c.audioCount >= ring) {
          ++c.dropped;
          continue;
        }
        uint32_t slot = (c.audioRead + c.audioCount) % ring;
        uint8_t* p = c.audioSlots.get() + slot * kAudioSlotBytes;
        encodeHeader(makeHeader(PT_AUDIO, 0, kAudioFrame, length), p);
        std::memcpy(p + kHeaderSize, data, static_cast<size_t>(length));
        c.audioLen[slot] = static_cast<uint16_t>(length + kHeaderSize);
        ++c.audioCount;
        c.signaled = true;
      }
    }
    if (overflowed)
      notify(QX_NOTIFY_OVERFLOW, channel);
    else
      c.wake.notify_one();
  }
}

void Server::finishClose(Connection& c) {
  bool notice;
  {
    std::lock_guard lk(c.lock);
    notice = c.closeNotice;
    c.control.clear();
  }
  // Only this thread closes the socket, so it stays valid while the notice goes out.
  int fd = c.fd.load();
  if (notice && fd >= 0) {
    uint8_t b[kHeaderSize];
    encodeHeader(makeHeader(PT_CLOSING, 0, 0, 0), b);
    sendTcpPacket(fd, b, sizeof b, kClosingWaitMs, kClosingWaitMs, sendersRunning_);
  }
  std::lock_guard sl(c.stateLock);
  std::lock_guard lk(c.lock);
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    c.fd = -1;
  }
  c.clearSession();
  c.life = Life::Free;
}

void Connection::clearSession() {
  req = RequestState{};
  req.index = index;
  reader.reset();
  reader.wipe();
  peerAddr = 0;
  effective = -1;
  hasUdpDest = false;
  needKey = true;
  overflow = 0;
  videoRead = videoCount = audioRead = audioCount = 0;
  control.clear();
  sendFailures = 0;
  closeRequested = closeNotice = false;
}

void Server::senderLoop(Connection& c) {
  const uint32_t ring = static_cast<uint32_t>(ringSize_);
  std::unique_lock lk(c.lock);
  while (sendersRunning_) {
    if (!c.signaled) c.wake.wait_for(lk, std::chrono::milliseconds(1000), [&] { return c.signaled || !sendersRunning_; });
    c.signaled = false;
    if (!sendersRunning_) break;

    if (!c.control.empty()) {
      std::vector<uint8_t> packet = std::move(c.control.front());
      c.control.pop_front();
      c.signaled = true;  // come back for the rest
      int fd = c.fd.load();
      lk.unlock();
      if (fd >= 0) {
        auto r = sendTcpPacket(fd, packet.data(), packet.size(), kControlWaitMs, kPartialSendLimitMs, sendersRunning_);
        if (r == SendResult::Broken) {
          std::lock_guard sl(c.stateLock);
          requestClose(c, false);
        }
      }
      lk.lock();
      continue;
    }
    if (c.closeRequested) {
      lk.unlock();
      finishClose(c);
      lk.lock();
      continue;
    }
    if (c.videoCount == 0 && c.audioCount == 0) continue;

    const bool video = c.videoCount > 0;
    const uint8_t slot = video ? c.videoRead : c.audioRead;
    const uint8_t* p = video ? c.videoSlots.get() + slot * kVideoSlotBytes : c.audioSlots.get() + slot * kAudioSlotBytes;
    const size_t size = video ? c.videoLen[slot] : c.audioLen[slot];
    const uint8_t mode = c.linkMode;
    const bool hasDest = c.hasUdpDest;
    const sockaddr_in dest = c.udpDest;
    const int fd = c.fd.load();
    lk.unlock();
    // The slot stays counted while it is sent, so the writer never reuses it meanwhile.
    SendResult r = SendResult::Failed;
    if (mode == static_cast<uint8_t>(LinkMode::Tcp) && fd >= 0)
      r = sendTcpPacket(fd, p, size, 0, kPartialSendLimitMs, sendersRunning_);
    else if (mode == static_cast<uint8_t>(LinkMode::Udp) && hasDest && udpFd_ >= 0)
      r = sendUdpPacket(udpFd_, dest, p, size, sendersRunning_);
    if (r == SendResult::WouldBlock) waitWritable(fd, kFullBufferWaitMs);
    lk.lock();
    if (c.closeRequested) {  // the slots were emptied meanwhile
      c.signaled = true;
      continue;
    }
    switch (r) {
      case SendResult::Sent:
        if (video) {
          --c.videoCount;
          c.videoRead = static_cast<uint8_t>((c.videoRead + 1) % ring);
        } else {
          --c.audioCount;
          c.audioRead = static_cast<uint8_t>((c.audioRead + 1) % ring);
        }
        c.signaled = c.videoCount > 0 || c.audioCount > 0 || !c.control.empty();
        break;
      case SendResult::WouldBlock:
        c.signaled = true;
        break;
      case SendResult::Failed:
        if (c.sendFailures.load() > maxSendFailures.load()) {
          lk.unlock();
          {
            std::lock_guard sl(c.stateLock);
            requestClose(c, false);
          }
          lk.lock();
        } else {
          ++c.sendFailures;
        }
        break;
      case SendResult::Broken:
        lk.unlock();
        {
          std::lock_guard sl(c.stateLock);
          requestClose(c, false);
        }
        lk.lock();
        break;
    }
  }
}

}  // namespace qxserver
