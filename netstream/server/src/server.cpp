#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include <win/messages.h>

#include <streamproto/datagram.h>

#include "socket_send.h"

namespace qxserver {

using namespace mv::streamproto;

namespace {
constexpr int kListenBacklog = 10;
constexpr int kSendBufferBytes = 86040;
constexpr uint64_t kPendingJoinMs = 5000;
constexpr size_t kMaxPendingJoins = kConnections;
constexpr int kReadsPerPass = 32;

void formatAddress(uint32_t hostOrder, char out[16]) {
  std::snprintf(out, 16, "%u.%u.%u.%u", (hostOrder >> 24) & 255, (hostOrder >> 16) & 255,
                (hostOrder >> 8) & 255, hostOrder & 255);
}
}  // namespace

uint64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The request side's view of one connection while the accept thread holds its stateLock.
class ConnectionEffects final : public RequestEffects {
 public:
  ConnectionEffects(Server& s, Connection& c) : s_(s), c_(c) {}
  void send(const PacketHeader& h, std::span<const uint8_t> payload) override { s_.queueControl(c_, h, payload); }
  void close(bool sendClosing) override { s_.requestClose(c_, sendClosing); }
  void notify(WPARAM code, LPARAM lParam) override { s_.notify(code, lParam); }
  void resetSendFailures() override { c_.sendFailures = 0; }
  void routingChanged() override { s_.updateRouting(c_); }
  void wantsUdp() override { wantsUdp_ = true; }
  bool wantedUdp() const { return wantsUdp_; }

 private:
  Server& s_;
  Connection& c_;
  bool wantsUdp_ = false;
};

Server& Server::instance() {
  static Server server;
  return server;
}

Server::Server() {
  for (int i = 0; i < kConnections; ++i) {
    conns_[i].index = i;
    conns_[i].req.index = i;
  }
}

Server::~Server() { stop(); }

void Server::setNotification(const Notification& n) {
  std::lock_guard lk(notifyLock_);
  notification_ = n;
}

bool Server::notificationSet() {
  std::lock_guard lk(notifyLock_);
  return notification_.message != 0;
}

bool Server::notify(WPARAM code, LPARAM lParam) {
  Notification n;
  {
    std::lock_guard lk(notifyLock_);
    n = notification_;
  }
  if (n.message == 0) return false;
  if (n.byThread) return PostThreadMessage(n.threadId, n.message, code, lParam) != FALSE;
  return PostMessage(n.window, n.message, code, lParam) != FALSE;
}

RequestSettings Server::requestSettings() {
  RequestSettings s;
  s.channelCount = channelCount.load();
  s.disableMask = disableMask.load();
  s.notifySet = notificationSet();
  s.checkIp = checkIp.load();
  s.checkPassword = checkPassword.load();
  s.checkPasswordEx = checkPasswordEx.load();
  return s;
}

int Server::connectionsInUse() {
  int n = 0;
  for (auto& c : conns_) n += c.life.load() != Life::Free;
  return n;
}

uint64_t Server::droppedFrames(int index) {
  if (index < 0 || index >= kConnections) return 0;
  std::lock_guard lk(conns_[index].lock);
  return conns_[index].dropped;
}

bool Server::queueControl(Connection& c, const PacketHeader& h, std::span<const uint8_t> payload) {
  std::vector<uint8_t> packet(kHeaderSize + payload.size());
  encodeHeader(h, packet.data());
  if (!payload.empty()) std::memcpy(packet.data() + kHeaderSize, payload.data(), payload.size());
  {
    std::lock_guard lk(c.lock);
    if (c.closeRequested || c.control.size() >= kMaxControlQueued) return false;
    c.control.push_back(std::move(packet));
    c.signaled = true;
  }
  c.wake.notify_one();
  return true;
}

void Server::requestClose(Connection& c, bool sendClosing) {
  std::lock_guard sl(c.stateLock);
  if (c.life.load() == Life::Free) return;
  c.life = Life::Closing;
  {
    std::lock_guard lk(c.lock);
    c.closeRequested = true;
    c.closeNotice = c.closeNotice || sendClosing;
    c.effective = -1;
    c.videoCount = c.audioCount = 0;  // queued frames are dropped; a send in flight finishes
    if (!c.closeNotice) c.control.clear();
    c.signaled = true;
  }
  // Without a closing notice nothing more is sent: abort a send in flight at once.
  if (!sendClosing && c.fd.load() >= 0) ::shutdown(c.fd.load(), SHUT_RDWR);
  c.wake.notify_one();
}

void Server::updateRouting(Connection& c) {
  std::lock_guard lk(c.lock);
  c.linkMode = c.req.linkMode;
  c.effective = c.closeRequested ? -1 : c.req.effectiveChannel();
}

bool Server::start(const ServerStartParams* params) {
  std::lock_guard life(lifecycle_);
  if (started_) return true;
  if (!params) return false;

  channelCount = params->channelCount;
  if (params->maxSendFailures >= 2 && params->maxSendFailures <= 749) maxSendFailures = params->maxSendFailures;
  uint32_t mask = 0;
  for (int n = 0; n < 32; ++n)
    if (params->channelEnable[n] == 0) mask |= 1u << n;
  disableMask = mask;

  // Frame slots for every connection.
  {
    std::unique_lock dl(deliveryLock_);
    ringSize_ = bufNum.load();
    try {
      for (auto& c : conns_) {
        // Left uninitialised: only the bytes of queued frames are ever touched.
        c.videoSlots.reset(new uint8_t[kVideoSlotBytes * ringSize_]);
        c.audioSlots.reset(new uint8_t[kAudioSlotBytes * ringSize_]);
        c.videoLen.reset(new uint16_t[ringSize_]());
        c.audioLen.reset(new uint16_t[ringSize_]());
      }
    } catch (const std::bad_alloc&) {
      dl.unlock();
      releaseResources();
      return false;
    }
  }

  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(listenAddress_);
  addr.sin_port = htons(port.load());
  int one = 1;
  if (wakeFd_ < 0 || listenFd_ < 0 ||
      ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, kListenBacklog) != 0) {
    releaseResources();
    return false;
  }

  // UDP control socket on port + 1; without it the server runs with TCP viewers only.
  udpFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in uaddr = addr;
  uaddr.sin_port = htons(static_cast<uint16_t>(port.load() + 1));
  if (udpFd_ >= 0 && ::bind(udpFd_, reinterpret_cast<sockaddr*>(&uaddr), sizeof uaddr) != 0) {
    ::close(udpFd_);
    udpFd_ = -1;
  }

  running_ = true;
  sendersRunning_ = true;
  try {
    acceptThread_ = std::thread([this] { acceptLoop(); });
    if (udpFd_ >= 0) udpThread_ = std::thread([this] { udpLoop(); });
    for (auto& c : conns_) c.sender = std::thread([this, &c] { senderLoop(c); });
  } catch (const std::system_error&) {
    started_ = true;  // let stop() take down what runs
    stop();
    return false;
  }

  started_ = true;
  if (auto cb = startCallback.load())
    for (int ch = 0; ch < channelCount.load(); ++ch) cb(ch);
  return true;
}

void Server::wakeThreads() {
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
  }
}

void Server::stop() {
  std::lock_guard life(lifecycle_);
  if (!started_) return;
  running_ = false;
  wakeThreads();
  if (acceptThread_.joinable()) acceptThread_.join();
  if (udpThread_.joinable()) udpThread_.join();

  // Senders: flag, then shut every socket down so a send in flight returns at once.
  sendersRunning_ = false;
  for (auto& c : conns_) {
    {
      std::lock_guard sl(c.stateLock);
      if (c.fd.load() >= 0) ::shutdown(c.fd.load(), SHUT_RDWR);
    }
    {
      std::lock_guard lk(c.lock);
      c.signaled = true;
    }
    c.wake.notify_all();
  }
  for (auto& c : conns_)
    if (c.sender.joinable()) c.sender.join();

  // Every thread has ended: close what is open (no closing notice) and free the slots.
  for (auto& c : conns_) {
    std::lock_guard sl(c.stateLock);
    std::lock_guard lk(c.lock);
    if (c.fd.load() >= 0) ::close(c.fd.exchange(-1));
    c.life = Life::Free;
    c.req = RequestState{};
    c.req.index = c.index;
    c.reader.reset();
    c.reader.wipe();
    c.peerAddr = 0;
    c.effective = -1;
    c.hasUdpDest = false;
    c.needKey = true;
    c.overflow = 0;
    c.videoRead = c.videoCount = c.audioRead = c.audioCount = 0;
    c.control.clear();
    c.closeRequested = c.closeNotice = false;
    c.sendFailures = 0;
    c.signaled = false;
  }
  {
    std::lock_guard lk(pendingLock_);
    pending_.clear();
  }
  releaseResources();
  started_ = false;
  if (auto cb = stopCallback.load())
    for (int ch = 0; ch < channelCount.load(); ++ch) cb(ch);
}

void Server::releaseResources() {
  {
    std::unique_lock dl(deliveryLock_);
    for (auto& c : conns_) {
      c.videoSlots.reset();
      c.audioSlots.reset();
      c.videoLen.reset();
      c.audioLen.reset();
    }
    ringSize_ = 0;
  }
  if (listenFd_ >= 0) {
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
  }
  if (udpFd_ >= 0) ::close(udpFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  listenFd_ = udpFd_ = wakeFd_ = -1;
}

// ---- accept thread ----------------------------------------------------------------------------

void Server::acceptLoop() {
  std::vector<pollfd> fds;
  std::vector<int> owner;
  while (running_) {
    fds.clear();
    owner.clear();
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (auto& c : conns_) {
      if (c.life.load() != Life::Open) continue;
      int fd = c.fd.load();
      if (fd < 0) continue;
      fds.push_back({fd, POLLIN, 0});
      owner.push_back(c.index);
    }
    int n = ::poll(fds.data(), fds.size(), 1000);
    if (!running_) break;
    if (n <= 0) continue;
    if (fds[0].revents) {
      uint64_t v;
      [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
    }
    if (fds[1].revents & POLLIN) acceptNew();
    for (size_t k = 2; k < fds.size(); ++k)
      if (fds[k].revents & (POLLIN | POLLERR | POLLHUP)) serveConnection(conns_[owner[k - 2]]);
  }
}

void Server::acceptNew() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    linger noLinger{0, 0};
    int sndbuf = kSendBufferBytes;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);

    Connection* slot = nullptr;
    for (auto& c : conns_) {
      if (c.life.load() != Life::Free) continue;
      std::lock_guard sl(c.stateLock);
      if (c.life.load() != Life::Free) continue;
      c.peerAddr = ntohl(peer.sin_addr.s_addr);
      c.req = RequestState{};
      c.req.index = c.index;
      formatAddress(c.peerAddr, c.req.peerText);
      c.reader.reset();
      {
        std::lock_guard lk(c.lock);
        c.effective = -1;
        c.linkMode = 0;
        c.hasUdpDest = false;
        c.needKey = true;
        c.overflow = 0;
        c.dropped = 0;
        c.videoRead = c.videoCount = c.audioRead = c.audioCount = 0;
        c.control.clear();
        c.closeRequested = c.closeNotice = false;
        c.sendFailures = 0;
      }
      c.fd = fd;
      c.life = Life::Open;
      slot = &c;
      break;
    }
    if (!slot) {
      ::close(fd);
      continue;
    }
    std::lock_guard sl(slot->stateLock);
    queueControl(*slot, makeHeader(PT_STATUS, channelCount.load(), 0, static_cast<int32_t>(disableMask.load())), {});
  }
}

void Server::serveConnection(Connection& c) {
  bool wantsUdp = false;
  {
    std::lock_guard sl(c.stateLock);
    if (c.life.load() != Life::Open) return;
    const int fd = c.fd.load();
    // A bounded number of reads per pass, so one busy viewer cannot hold the others up.
    for (int reads = 0; reads < kReadsPerPass && c.life.load() == Life::Open; ++reads) {
      auto dst = c.reader.missing();
      ssize_t n = ::recv(fd, dst.data(), dst.size(), MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) requestClose(c, false);
        break;
      }
      if (n == 0) {  // the viewer closed its end
        requestClose(c, false);
        break;
      }
      auto step = c.reader.commit(static_cast<size_t>(n));
      if (step == PacketReader::Step::Complete) {
        ConnectionEffects fx(*this, c);
        const PacketHeader h = c.reader.header();
        dispatchRequest(c.req, requestSettings(), h, c.reader.payload(), fx);
        wantsUdp = wantsUdp || fx.wantedUdp();
        c.reader.reset();
        if (h.type == PT_LOGIN) c.reader.wipe();
        continue;
      }
      if (step == PacketReader::Step::Discarded) continue;
      if (c.reader.inHeader()) {  // a header still incomplete
        queueControl(c, makeHeader(PT_NO_DATA, 0, 0, 0), {});
        break;
      }
    }
  }
  if (wantsUdp) attachPendingJoin(c);
}

// ---- UDP control thread -------------------------------------------------------------------------

void Server::udpLoop() {
  while (running_) {
    pollfd fds[2] = {{udpFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int n = ::poll(fds, 2, 1000);
    if (!running_) break;
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    for (;;) {
      uint8_t buf[64];
      sockaddr_in src{};
      socklen_t len = sizeof src;
      ssize_t got = ::recvfrom(udpFd_, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&src), &len);
      if (got < 0) break;
      if (len < sizeof src || src.sin_family != AF_INET) continue;
      auto h = parseControlDatagram({buf, static_cast<size_t>(got) <= sizeof buf ? static_cast<size_t>(got) : 0});
      if (!h) continue;
      if (h->type == PT_UDP_JOIN)
        handleJoin(src);
      else if (h->type == PT_UDP_LEAVE)
        handleLeave(src);
      else if (h->type == PT_STATUS_QUERY)
        answerStatusDatagram(src);
    }
  }
}

namespace {
bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Attaches the join to the connection when it may take it (its stateLock held).
bool tryAttach(Connection& c, const sockaddr_in& src) {
  if (c.life.load() != Life::Open || !c.req.helloUdp) return false;
  if (c.peerAddr != ntohl(src.sin_addr.s_addr)) return false;
  std::lock_guard lk(c.lock);
  if (c.hasUdpDest) return false;
  c.hasUdpDest = true;
  c.udpDest = src;
  return true;
}
}  // namespace

void Server::handleJoin(const sockaddr_in& src) {
  std::lock_guard pl(pendingLock_);
  for (auto& c : conns_) {
    std::lock_guard sl(c.stateLock);
    if (tryAttach(c, src)) return;
  }
  // The join may overtake the viewer's PT_HELLO on the TCP connection: keep it a while.
  uint64_t now = nowMs();
  std::erase_if(pending_, [&](const PendingJoin& p) { return now - p.atMs > kPendingJoinMs || sameEndpoint(p.src, src); });
  if (pending_.size() < kMaxPendingJoins) pending_.push_back({src, now});
}

void Server::attachPendingJoin(Connection& c) {
  std::lock_guard pl(pendingLock_);
  uint64_t now = nowMs();
  std::erase_if(pending_, [&](const PendingJoin& p) { return now - p.atMs > kPendingJoinMs; });
  std::lock_guard sl(c.stateLock);
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (tryAttach(c, it->src)) {
      pending_.erase(it);
      return;
    }
  }
}

void Server::handleLeave(const sockaddr_in& src) {
  {
    std::lock_guard pl(pendingLock_);
    std::erase_if(pending_, [&](const PendingJoin& p) { return sameEndpoint(p.src, src); });
  }
  for (auto& c : conns_) {
    std::lock_guard sl(c.stateLock);
    if (c.life.load() != Life::Open || c.peerAddr != ntohl(src.sin_addr.s_addr)) continue;
    bool match;
    {
      std::lock_guard lk(c.lock);
      match = c.hasUdpDest && sameEndpoint(c.udpDest, src);
    }
    if (match) requestClose(c, true);
  }
}

void Server::answerStatusDatagram(const sockaddr_in& src) {
  uint8_t b[kHeaderSize];
  encodeHeader(makeHeader(PT_STATUS, channelCount.load(), 0, static_cast<int32_t>(disableMask.load())), b);
  for (int attempt = 0; attempt < 5 && running_; ++attempt) {
    ssize_t n = ::sendto(udpFd_, b, sizeof b, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&src), sizeof src);
    if (n == static_cast<ssize_t>(sizeof b)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// ---- exports' helpers ---------------------------------------------------------------------------

void Server::resetChannel(int channel) {
  for (auto& c : conns_) {
    std::lock_guard sl(c.stateLock);
    if (c.life.load() != Life::Open) continue;
    int eff = c.req.identified ? c.req.virtualChannel : c.req.channelByte;
    if (eff == channel) requestClose(c, true);
  }
}

void Server::readSlot(int index, char* sender, char* data, WORD* length) {
  if (index < 0 || index >= kConnections) return;
  Connection& c = conns_[index];
  std::lock_guard sl(c.stateLock);
  const MessageEntry& e = c.req.slot;
  if (sender) std::memcpy(sender, e.sender, sizeof e.sender);
  if (data) std::memcpy(data, e.data, std::min<size_t>(e.length, kSlotData));
  if (length) *length = e.length;
}

}  // namespace qxserver
