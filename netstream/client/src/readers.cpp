// The packet readers of a handle: the TCP reader for every link mode, and the UDP or multicast
// reader by link mode. Each is the only writer of its handle's queues in its link mode.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <streamproto/datagram.h>

#include "client.h"

namespace qxclient {

using namespace mv::streamproto;

namespace {
// Bounds each wait, so a reader looks at its running flag about ten times a second even without a
// wake-up.
constexpr int kPollMs = 100;
constexpr int kLostPauseMs = 200;
constexpr int kReceiveErrorPauseMs = 5;
// A StreamFrame's type byte and time stamp.
constexpr size_t kFrameTypeAt = 7;
constexpr size_t kFrameStampAt = 12;
// The stamp takes bytes 12 to 15, so a frame must have all 16 bytes before frameStamp may be
// called on it.
constexpr size_t kFrameHeaderBytes = 16;

uint32_t frameStamp(const uint8_t* frame) { return readU32(frame + kFrameStampAt); }

// Waits until fd is readable or the handle's wake descriptor fires; true when fd is readable.
bool waitReadable(int fd, int wakeFd, int timeoutMs) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int n = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  // Errors and hang-ups count as readable, so the caller's receive call runs and reports them.
  return n > 0 && (p[0].revents & (POLLIN | POLLERR | POLLHUP));
}

void pause(const ClientConnection& c, int ms) {
  // The wake descriptor cuts the pause short when the handle is being stopped; without one, poll
  // on zero entries is a plain sleep.
  pollfd p{c.wakeFd, POLLIN, 0};
  ::poll(&p, c.wakeFd >= 0 ? 1 : 0, ms);
}
}  // namespace

// ---- queue rules ----------------------------------------------------------------------------------

bool Client::queueVideo(ClientConnection& c, const uint8_t* frame, size_t size, bool key) {
  if (size < kFrameHeaderBytes || size > static_cast<size_t>(kMaxVideoFrame)) return false;
  if (c.video.full()) {
    c.needKey = true;  // playback resumes on a key frame
    return false;
  }
  // If the queue is full when frame 10 arrives, 10 is dropped, and so are 11 and 12 even if room
  // has opened, until a key frame comes. Frames in between build on the lost one and would not
  // decode properly.
  if (c.needKey.load()) {
    if (!key) return false;
    c.needKey = false;
  }
  return c.video.push(frame, size);
}

bool Client::queueAudio(ClientConnection& c, const uint8_t* frame, size_t size) {
  // Frames refused while sound is off still reach the capture file, because the callers write it
  // separately.
  if (!c.audioEnabled.load() || size < kFrameHeaderBytes || size > static_cast<size_t>(kMaxAudioFrame)) return false;
  return c.audio.push(frame, size);
}

// ---- TCP --------------------------------------------------------------------------------------------

void Client::handleTcpPacket(ClientConnection& c, const PacketHeader& h, std::span<const uint8_t> payload) {
  switch (h.type) {
    case PT_STATUS:
      // The header's channel field holds the server's channel count here, which
      // QX_ClientGetServerChanNum reuses instead of probing.
      c.serverChannelCount = h.channel;
      serverStatus = static_cast<uint32_t>(h.length);
      break;
    case PT_MESSAGE:
      if (notificationSet() && !payload.empty() && payload.size() <= static_cast<size_t>(kMaxText)) {
        messages.append(c.serverText, payload.data(), payload.size());
        notifyText(c.serverAddr);
      }
      break;
    case PT_VIDEO: {
      if (payload.size() < kFrameHeaderBytes) break;
      // The stamp is passed on in every link mode; queueing, callback and recording below are for
      // TCP mode only.
      stampArrived(c.playerPort.load(), frameStamp(payload.data()), true);
      if (c.linkMode != QX_LINK_TCP) break;
      // The data callback gets the frame even if the queue refused it, unlike in
      // handleDatagramPacket. Here the key mark comes from the packet header, there from the
      // frame's own type byte.
      queueVideo(c, payload.data(), payload.size(), h.sub == kKeyVideoFrame);
      if (c.dataCallback)
        c.dataCallback(c.channel, reinterpret_cast<const char*>(payload.data()), static_cast<DWORD>(payload.size()));
      c.appendToCaptureFile(payload.data(), payload.size());
      break;
    }
    case PT_AUDIO:
      if (c.linkMode != QX_LINK_TCP) break;
      queueAudio(c, payload.data(), payload.size());
      c.appendToCaptureFile(payload.data(), payload.size());
      break;
    case PT_NO_DATA:
      if (c.dataCallback) c.dataCallback(c.channel, reinterpret_cast<const char*>(payload.data()), 0);
      break;
    case PT_CLOSING:
      // The server ends this viewer: the readers and the feed end; the state stays.
      c.video.clear();
      c.audio.clear();
      c.feedRunning = false;
      c.started = false;
      c.tcpRunning = false;
      c.udpRunning = false;
      tick.wakeAll();
      c.wakeReaders();
      {
        const int port = c.playerPort.load();
        std::lock_guard lk(portLock_);
        // A released port is negative and fails the range test, so no slot is touched for it.
        if (port >= kFirstPort && port < kFirstPort + kSlots) ports_[port - kFirstPort].fresh = true;
      }
      break;
    case PT_CHANNEL_STATUS: {
      std::lock_guard lk(c.statusLock);
      // A longer reply is cut to the block size; a shorter one replaces only the front and leaves
      // the older bytes behind it.
      std::memcpy(c.channelStatus, payload.data(), std::min(payload.size(), kChannelStatusBlockSize));
      ++c.statusCounter;
      c.statusArrived.notify_all();
      break;
    }
    default:
      break;  // the UDP control types and anything else
  }
}

// Ends in two steps after a loss: the failed read closes the socket and sets the lost state, and
// the next pass finds no descriptor, empties the queues and stops the feed and the other reader.
void Client::tcpReaderLoop(std::shared_ptr<ClientConnection> cp) {
  ClientConnection& c = *cp;
  PacketReader& r = c.tcpReader;
  while (c.tcpRunning.load()) {
    int fd;
    {
      std::lock_guard lk(c.tcpLock);
      fd = c.tcpFd;
    }
    if (fd < 0) {
      c.video.clear();
      c.audio.clear();
      c.feedRunning = false;
      c.started = false;
      c.tcpRunning = false;
      c.udpRunning = false;
      tick.wakeAll();
      c.wakeReaders();
      break;
    }
    if (!waitReadable(fd, c.wakeFd, kPollMs)) continue;
    if (!c.tcpRunning.load()) break;
    auto dst = r.missing();
    // Reads no more than the packet reader asks for; after a partial read the loop comes back for
    // the rest.
    ssize_t n = ::recv(fd, dst.data(), dst.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) {
      // A read error, or the server closed its end without a closing notice: the connection is lost.
      r.reset();
      c.closeTcp();
      c.needKey = true;
      pause(c, kLostPauseMs);
      c.state = QX_CLIENT_LOST;
      continue;
    }
    if (r.commit(static_cast<size_t>(n)) == PacketReader::Step::Complete) {
      handleTcpPacket(c, r.header(), r.payload());
      r.reset();
    }
  }
}

// ---- UDP ----------------------------------------------------------------------------------------------

std::span<const uint8_t> UdpGatherer::push(std::span<const uint8_t> d) {
  // Joins datagrams into one packet: one that opens with the sync word starts it, and the others
  // are appended until header plus announced length is reached. An empty result means nothing is
  // complete yet.
  const bool begins = d.size() >= kHeaderSize && readU32(d.data()) == PACKET_SYNC;
  if (begins) {
    // A new packet: whatever was gathered is spoiled.
    const auto length = static_cast<int32_t>(readU32(d.data() + 8));
    fill_ = 0;
    // With fill_ at 0, refusing the length here also discards the datagrams that follow, up to the
    // next packet start.
    if (length < 0 || length > kMaxVideoFrame) return {};
    expected_ = static_cast<size_t>(length) + kHeaderSize;
  } else if (fill_ == 0) {
    return {};  // the rest of a packet whose first datagram was lost
  }
  // The subtraction cannot wrap: fill_ goes back to 0 whenever a packet completes, so it is below
  // expected_ here.
  if (d.size() > expected_ - fill_) {
    fill_ = 0;  // more than the header announced
    return {};
  }
  std::memcpy(buffer_.get() + fill_, d.data(), d.size());
  fill_ += d.size();
  if (fill_ < expected_) return {};
  // Only the count is reset. The returned span points into the buffer and holds until the next
  // push.
  fill_ = 0;
  return {buffer_.get(), expected_};
}

void Client::handleDatagramPacket(ClientConnection& c, std::span<const uint8_t> packet, bool multicast) {
  if (packet.size() < kHeaderSize || readU32(packet.data()) != PACKET_SYNC) return;
  const PacketHeader h = decodeHeader(packet.data());
  auto payload = packet.subspan(kHeaderSize);
  if (payload.size() >= kFrameHeaderBytes && !multicast)
    stampArrived(c.playerPort.load(), frameStamp(payload.data()), false);
  if (h.length == -1 || c.linkMode != (multicast ? QX_LINK_MULTICAST : QX_LINK_UDP)) return;
  if (h.type == PT_VIDEO) {
    if (payload.size() < kFrameHeaderBytes) return;
    const bool queued = queueVideo(c, payload.data(), payload.size(), payload[kFrameTypeAt] == kKeyVideoFrame);
    if (queued && c.dataCallback)
      c.dataCallback(c.channel, reinterpret_cast<const char*>(payload.data()), static_cast<DWORD>(payload.size()));
    c.appendToCaptureFile(payload.data(), payload.size());
  } else if (h.type == PT_AUDIO) {
    queueAudio(c, payload.data(), payload.size());
    c.appendToCaptureFile(payload.data(), payload.size());
  }
}

void Client::udpReaderLoop(std::shared_ptr<ClientConnection> cp) {
  ClientConnection& c = *cp;
  while (c.udpRunning.load()) {
    if (!waitReadable(c.udpFd, c.wakeFd, kPollMs)) continue;
    if (!c.udpRunning.load()) break;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // MSG_TRUNC makes the call return the datagram's full length even when the buffer was too
    // small, which is how a cut one is noticed below.
    ssize_t n = ::recvfrom(c.udpFd, c.datagram.get(), kReceiveBytes, MSG_DONTWAIT | MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) pause(c, kReceiveErrorPauseMs);
      continue;
    }
    if (len < sizeof from || ntohl(from.sin_addr.s_addr) != c.serverAddr) continue;  // only the server's address
    // A datagram larger than the buffer was cut: it spoils the packet like a lost one.
    std::span<const uint8_t> d(c.datagram.get(), std::min(static_cast<size_t>(n), kReceiveBytes));
    if (static_cast<size_t>(n) > kReceiveBytes) d = {};
    auto packet = c.udpGather.push(d);
    if (!packet.empty()) handleDatagramPacket(c, packet, false);
  }
}

// ---- multicast ----------------------------------------------------------------------------------------

void Client::handleMulticastDatagram(ClientConnection& c, std::span<const uint8_t> d) {
  // The stamp counts before the datagram is checked.
  if (d.size() >= kHeaderSize + kFrameHeaderBytes)
    stampArrived(c.playerPort.load(), frameStamp(d.data() + kHeaderSize), false);
  // Multicast packets are not gathered: each must fit in one datagram, so a lost datagram costs
  // only its own packet.
  if (!isWholePacketDatagram(d)) return;
  handleDatagramPacket(c, d, true);
}

void Client::mcastReaderLoop(std::shared_ptr<ClientConnection> cp) {
  ClientConnection& c = *cp;
  while (c.mcastRunning.load()) {
    if (!waitReadable(c.mcastFd, c.wakeFd, kPollMs)) continue;
    if (!c.mcastRunning.load()) break;
    ssize_t n = ::recv(c.mcastFd, c.datagram.get(), kReceiveBytes, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) pause(c, kReceiveErrorPauseMs);
      continue;
    }
    // A cut datagram cannot hold its whole packet, so it is dropped before its stamp is read.
    if (static_cast<size_t>(n) > kReceiveBytes) continue;
    handleMulticastDatagram(c, {c.datagram.get(), static_cast<size_t>(n)});
  }
}

}  // namespace qxclient
