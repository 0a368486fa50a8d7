/*
 * Runs the server from start to stop: opens the sockets and sender workers, accepts viewers, reads
 * their requests and pairs UDP viewers with the endpoints their joins came from. The accept thread
 * reads requests and hands them to dispatchRequest, whose effects come back through
 * ConnectionEffects; the UDP thread handles joins, leaves and status queries. Both only queue
 * packets or mark a connection for closing, then kick the sender worker that owns it, and that
 * worker sends and closes. Locks nest in one order: pendingLock_, a connection's stateLock, then
 * its lock; deliveryLock_ is likewise taken before a connection's lock.
 */
#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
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


namespace qxserver {

using namespace mv::streamproto;

namespace {
constexpr int kListenBacklog = 10;
constexpr int kSendBufferBytes = 86040;
constexpr int kReadsPerPass = 32;
// Dead peers of admitted viewers (which are never closed for silence) are found by keepalive probes.
constexpr int kKeepIdleSeconds = 20;
constexpr int kKeepIntervalSeconds = 5;
// An idle connection whose peer has vanished is given up after about 20 + 4 * 5 = 40 seconds.
constexpr int kKeepProbes = 4;
// Room for a few datagrams of every viewer at once on the shared UDP socket.
constexpr int kUdpSendBufferBytes = kConnections * 8 * 1500;
// A UDP viewer that has not joined keeps its frames queued this long after its hello (the join may
// wait out the address-only grace) before sends to it count as failed.
constexpr uint64_t kJoinWaitMs = UdpJoinMatcher::kGraceMs + 2000;
// A close with a notice gives the packet in flight and the notice this long.
constexpr uint64_t kCloseGraceMs = 500;
// Sender workers: each wake-up serves every viewer of a frame that the worker owns, so two keep
// the wake-ups per frame low while the sends of a busy server spread over two cores.
constexpr int kSenderWorkers = 2;

// Four numbers of up to three digits, three dots and the NUL make 16 bytes at most, so the text
// always fits.
void formatAddress(uint32_t hostOrder, char out[16]) {
  std::snprintf(out, 16, "%u.%u.%u.%u", (hostOrder >> 24) & 255, (hostOrder >> 16) & 255,
                (hostOrder >> 8) & 255, hostOrder & 255);
}
}  // namespace

// Steady time, so a change of the wall clock moves no deadline. nowUs reads the same clock, which
// lets the workers compare nowUs / 1000 with deadlines set from here.
uint64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t nowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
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
  // Only noted here: waitForJoin takes pendingLock_, which must come before the stateLock held
  // during the dispatch, so serveConnection calls it after letting go.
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
    // The request state carries its own copy of the index, so whoever replaces req with a fresh
    // RequestState has to set it again.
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

// Posts from a copy of the settings, so notifyLock_ is not held during the post. The message is
// queued for the receiver rather than handled here, which matters because requests notify while
// holding a stateLock. False means that no notification is set or the post failed.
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

// A snapshot taken for each request: a callback or mask changed by the application counts from the
// next request on, and one request sees the same values throughout.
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
  // Connections still closing count as used, since their slot is not free until the worker has
  // finished them.
  for (auto& c : conns_) n += c.life.load() != Life::Free;
  return n;
}

// Counts since the slot was last accepted; the number stays readable after the viewer has gone,
// until the next one takes the slot.
uint64_t Server::droppedFrames(int index) {
  if (index < 0 || index >= kConnections) return 0;
  std::lock_guard lk(conns_[index].lock);
  return conns_[index].dropped;
}

// Builds header and payload as one buffer before taking the lock, then leaves the sending to the
// worker. False means the packet was discarded, because the connection is closing or its control
// queue is full.
bool Server::queueControl(Connection& c, const PacketHeader& h, std::span<const uint8_t> payload) {
  std::vector<uint8_t> packet(kHeaderSize + payload.size());
  encodeHeader(h, packet.data());
  if (!payload.empty()) std::memcpy(packet.data() + kHeaderSize, payload.data(), payload.size());
  {
    std::lock_guard lk(c.lock);
    if (c.closeRequested || c.control.size() >= kMaxControlQueued) return false;
    c.control.push_back(std::move(packet));
  }
  kick(c);
  return true;
}

void Server::kick(Connection& c) {
  if (workers_.empty()) return;
  SenderWorker& w = *workers_[static_cast<size_t>(c.index) % workers_.size()];
  // The bit must be set before asleep is tested. The worker does the reverse, setting asleep and
  // then looking at pending, so one of the two always notices and no kick is lost. Connection 70,
  // for example, is bit 6 of word 1.
  w.pending[c.index / 64].fetch_or(uint64_t{1} << (c.index % 64));
  // The exchange lets only the first kick of a sleeping worker pay for a write; later ones just
  // add their bits.
  if (w.asleep.exchange(false)) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(w.wakeFd, &one, sizeof one);
  }
}

// Gives back the rings' references; the caller holds the connection's lock. Live entries run from
// the read position and wrap: with ringSize 4, videoRead 3 and videoCount 2, slots 3 and 0 are
// released. Slots are not nulled, the counts alone say which are live.
void Connection::dropQueued() {
  if (ringSize > 0) {
    for (uint32_t k = 0; k < videoCount; ++k) videoRing[(videoRead + k) % ringSize]->release();
    for (uint32_t k = 0; k < audioCount; ++k) audioRing[(audioRead + k) % ringSize]->release();
  }
  videoRead = videoCount = audioRead = audioCount = 0;
}

// Marks the connection for closing; the socket itself is closed by its worker in finishClose, so
// the descriptor cannot be reused while that worker may still be sending on it. Callers such as
// closeUnadmitted already hold this stateLock, so it has to be a lock the same thread can take
// again. Repeated calls are allowed.
void Server::requestClose(Connection& c, bool sendClosing) {
  std::lock_guard sl(c.stateLock);
  if (c.life.load() == Life::Free) return;
  c.life = Life::Closing;
  {
    std::lock_guard lk(c.lock);
    c.closeRequested = true;
    c.closeNotice = c.closeNotice || sendClosing;
    // Under the lock, so writeData, which checks effective again under the same lock, cannot queue
    // a frame after the rings are emptied.
    c.effective = -1;
    // The packet being sent has a reference of its own, and finishPacket leaves the rings alone
    // once closeRequested is set, so nothing is released twice.
    c.dropQueued();  // queued frames are dropped; a send in flight finishes
    if (!c.closeNotice) c.control.clear();
    // The first request fixes the deadline; further ones do not push it back.
    if (c.closeDeadlineMs == 0) c.closeDeadlineMs = nowMs() + kCloseGraceMs;
  }
  // Without a closing notice nothing more is sent: abort a send in flight at once.
  if (!sendClosing && c.fd.load() >= 0) ::shutdown(c.fd.load(), SHUT_RDWR);
  kick(c);
}

// Copies what dispatchRequest changed in req, guarded by stateLock, into the fields that frame
// delivery and the workers read under the connection's lock. A closing connection stays without a
// channel whatever the request said.
void Server::updateRouting(Connection& c) {
  std::lock_guard lk(c.lock);
  c.linkMode = c.req.linkMode;
  c.effective = c.closeRequested ? -1 : c.req.effectiveChannel();
}

// Builds everything in order of dependence: rings, sockets, workers, and threads last. A failure
// before the threads undoes the rest through releaseResources. Starting a running server returns
// true and ignores the new parameters.
bool Server::start(const ServerStartParams* params) {
  std::unique_lock life(lifecycle_);
  if (started_) return true;
  if (!params) return false;

  channelCount = params->channelCount;
  // A value outside 2 to 749 is ignored and the limit already in place stays.
  if (params->maxSendFailures >= 2 && params->maxSendFailures <= 749) maxSendFailures = params->maxSendFailures;
  // Bit n set means channel n is disabled: with only channels 0 and 3 off, the mask is 1 + 8 = 9.
  uint32_t mask = 0;
  for (int n = 0; n < 32; ++n)
    if (params->channelEnable[n] == 0) mask |= 1u << n;
  disableMask = mask;

  // Frame slots for every connection.
  {
    std::unique_lock dl(deliveryLock_);
    // Read once per start: ring positions are taken modulo this size, so a later change of bufNum
    // must wait for the next start.
    ringSize_ = bufNum.load();
    try {
      for (auto& c : conns_) {
        // References to shared packets: the frame bytes live once, in the pools.
        c.videoRing.reset(new SharedPacket*[ringSize_]());
        c.audioRing.reset(new SharedPacket*[ringSize_]());
        c.ringSize = ringSize_;
      }
    } catch (const std::bad_alloc&) {
      // releaseResources takes deliveryLock_ itself and would deadlock if it were still held here.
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
  // Both sockets use the same local address; only the port differs.
  uaddr.sin_port = htons(static_cast<uint16_t>(port.load() + 1));
  if (udpFd_ >= 0 && ::bind(udpFd_, reinterpret_cast<sockaddr*>(&uaddr), sizeof uaddr) != 0) {
    ::close(udpFd_);
    udpFd_ = -1;
  }
  if (udpFd_ >= 0) {
    // Forced where the process may pass the system's cap, else as large as the cap allows.
    int bytes = kUdpSendBufferBytes;
    if (::setsockopt(udpFd_, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes) != 0)
      ::setsockopt(udpFd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  }

  // Sender workers: their wake-ups and the sockets they wait on exist before any connection.
  const int workerCount = std::min(kSenderWorkers, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
  // One worker when the machine reports a single core or cannot tell (0 becomes 1), otherwise two.
  for (int i = 0; i < workerCount; ++i) {
    auto w = std::make_unique<SenderWorker>();
    w->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    w->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = kWakeTag;
    // This worker is not in workers_ yet, so releaseResources would miss its descriptors; they are
    // closed here.
    if (w->epollFd < 0 || w->wakeFd < 0 || ::epoll_ctl(w->epollFd, EPOLL_CTL_ADD, w->wakeFd, &ev) != 0) {
      if (w->epollFd >= 0) ::close(w->epollFd);
      if (w->wakeFd >= 0) ::close(w->wakeFd);
      releaseResources();
      return false;
    }
    workers_.push_back(std::move(w));
  }

  // Set before the threads exist, as each loop tests its flag first and would otherwise end at
  // once.
  running_ = true;
  sendersRunning_ = true;
  try {
    acceptThread_ = std::thread([this] { acceptLoop(); });
    if (udpFd_ >= 0) udpThread_ = std::thread([this] { udpLoop(); });
    // All workers are in the vector by now: each loop derives its share of the connections from
    // workers_.size(), so the vector must not change while they run.
    for (size_t i = 0; i < workers_.size(); ++i)
      workers_[i]->thread = std::thread([this, i] { workerLoop(*workers_[i], static_cast<int>(i)); });
  } catch (const std::system_error&) {
    // Without this, stop() would return early and leave the started threads running. The lock is
    // released first because stop() takes it; threads that did not start are skipped by its
    // joinable() checks.
    started_ = true;  // let stop() take down what runs
    life.unlock();
    stop();
    return false;
  }

  started_ = true;
  // Out of the lock: a callback may stop the server (then the rest are not told).
  life.unlock();
  if (auto cb = startCallback.load())
    for (int ch = 0; ch < channelCount.load() && started_; ++ch) cb(ch);
  return true;
}

void Server::wakeThreads() {
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
  }
}

// The order matters: the accept and UDP threads end first, so no new connection or endpoint
// appears, then the workers, and only then are connections and sockets taken apart. A second call
// finds started_ false and does nothing.
void Server::stop() {
  std::lock_guard life(lifecycle_);
  if (!started_) return;
  running_ = false;
  wakeThreads();
  if (acceptThread_.joinable()) acceptThread_.join();
  if (udpThread_.joinable()) udpThread_.join();

  // Senders: flag, then wake every worker; none ever waits on a socket.
  sendersRunning_ = false;
  // Written directly rather than through kick, which wakes a worker only if it is marked asleep;
  // the count stays in the eventfd, so a worker about to sleep returns at once.
  for (auto& w : workers_) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(w->wakeFd, &one, sizeof one);
  }
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();

  // Every thread has ended: close what is open (no closing notice) and free the slots.
  for (auto& c : conns_) {
    // The outgoing packet belongs to the worker and has no lock, so it may be touched here only
    // because the workers have been joined.
    dropOutgoing(c);
    c.out = Outgoing{};
    std::lock_guard sl(c.stateLock);
    std::lock_guard lk(c.lock);
    if (c.fd.load() >= 0) ::close(c.fd.exchange(-1));
    c.life = Life::Free;
    c.clearSession();
  }
  {
    std::lock_guard lk(pendingLock_);
    joins_ = UdpJoinMatcher{};
  }
  releaseResources();
  started_ = false;
  if (auto cb = stopCallback.load())
    for (int ch = 0; ch < channelCount.load(); ++ch) cb(ch);
}

// Also used by a start that failed halfway, so each piece may be absent. The worker threads must
// have ended: destroying a std::thread that is still joinable terminates the process.
void Server::releaseResources() {
  {
    // Taking this exclusively waits for any writeData still running, its kicks included, before
    // the rings and then the workers go. Later calls see a ring size of 0 and return.
    std::unique_lock dl(deliveryLock_);
    for (auto& c : conns_) {
      std::lock_guard lk(c.lock);
      // Must come before the rings are freed and ringSize is zeroed, or the queued packets would
      // not return to their pools.
      c.dropQueued();
      c.videoRing.reset();
      c.audioRing.reset();
      c.ringSize = 0;
    }
    ringSize_ = 0;
  }
  for (auto& w : workers_) {
    if (w->epollFd >= 0) ::close(w->epollFd);
    if (w->wakeFd >= 0) ::close(w->wakeFd);
  }
  workers_.clear();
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
  // Rebuilt on every pass: entries 0 and 1 are the wake-up and the listening socket, and entry k
  // from 2 on belongs to connection owner[k - 2].
  std::vector<pollfd> fds;
  std::vector<int> owner;
  while (running_) {
    fds.clear();
    owner.clear();
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (auto& c : conns_) {
      // Closing connections are left out; their worker finishes them without reading further
      // requests.
      if (c.life.load() != Life::Open) continue;
      int fd = c.fd.load();
      if (fd < 0) continue;
      fds.push_back({fd, POLLIN, 0});
      owner.push_back(c.index);
    }
    int n = ::poll(fds.data(), fds.size(), closeUnadmitted());
    // Tested before the eventfd is read: the UDP thread polls the same descriptor, and reading it
    // during a stop could take away its wake-up.
    if (!running_) break;
    if (n <= 0) continue;
    if (fds[0].revents) {
      uint64_t v;
      [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
    }
    if (fds[1].revents & POLLIN) acceptNew();
    // The list may be out of date by now, so serveConnection looks at life and fd again. If the
    // slot was reused just above, it reads the new socket, which at worst has nothing to give yet.
    for (size_t k = 2; k < fds.size(); ++k)
      if (fds[k].revents & (POLLIN | POLLERR | POLLHUP)) serveConnection(conns_[owner[k - 2]]);
  }
}

int Server::closeUnadmitted() {
  // A connection that neither passed the address check nor logged in within the limit is closed,
  // so silent connections cannot hold the viewer slots. Admitted viewers are never closed for
  // silence: a client's keepalives can pause for a whole connect time-out of another handle.
  const uint64_t now = nowMs();
  const uint64_t limit = admissionLimitMs.load();
  uint64_t next = 1000;
  for (auto& c : conns_) {
    if (c.life.load() != Life::Open) continue;
    std::lock_guard sl(c.stateLock);
    // Admission needs both the address check and the login, so a connection that has passed only
    // one is still on the clock.
    if (c.life.load() != Life::Open || c.req.admitted()) continue;
    // Accept times are set on this same thread, so they cannot lie after now and the subtraction
    // does not wrap.
    const uint64_t age = now - c.acceptedAtMs;
    if (age >= limit)
      requestClose(c, false);
    else
      next = std::min(next, limit - age);
  }
  // The poll time-out in milliseconds, 1000 at most: with a limit of 5000 and a connection aged
  // 4700, the next pass comes after 300.
  return static_cast<int>(next);
}

void Server::acceptNew() {
  // Takes every waiting connection; the listening socket is non-blocking, so an empty queue ends
  // the loop.
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    // Lingering is off, so close() returns at once and does not hold up a worker.
    linger noLinger{0, 0};
    int sndbuf = kSendBufferBytes;
    int idle = kKeepIdleSeconds, interval = kKeepIntervalSeconds, probes = kKeepProbes;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);

    Connection* slot = nullptr;
    for (auto& c : conns_) {
      if (c.life.load() != Life::Free) continue;
      std::lock_guard sl(c.stateLock);
      // Checked again under the lock: finishClose sets Free while holding it, so getting here
      // means its clean-up is complete.
      if (c.life.load() != Life::Free) continue;
      c.peerAddr = ntohl(peer.sin_addr.s_addr);
      // A fresh number for each viewer, so a join match made for the slot's previous viewer is
      // recognised and dropped in applyMatches.
      c.session = ++sessions_;
      c.acceptedAtMs = nowMs();
      c.req = RequestState{};
      c.req.index = c.index;
      formatAddress(c.peerAddr, c.req.peerText);
      c.reader.reset();
      {
        std::lock_guard lk(c.lock);
        c.effective = -1;
        c.linkMode = 0;
        c.hasUdpDest = false;
        c.udpWaitUntilMs = 0;
        c.needKey = true;
        c.overflow = 0;
        c.dropped = 0;
        c.dropQueued();
        c.control.clear();
        c.closeRequested = c.closeNotice = false;
        c.closeDeadlineMs = 0;
        c.sendFailures = 0;
      }
      c.fd = fd;
      // Last, after every other field is set: Open is what makes the other threads treat the slot
      // as a live connection.
      c.life = Life::Open;
      slot = &c;
      break;
    }
    if (!slot) {
      ::close(fd);
      // All slots are taken: the viewer is turned away without a packet, and the loop goes on
      // emptying the queue.
      continue;
    }
    // The worker hears when a full socket can take more (edge-triggered: only after it was full).
    epoll_event ev{};
    ev.events = EPOLLOUT | EPOLLET;
    // The worker finds the connection by this index when the event arrives. Closing the socket
    // also ends the registration, so it is not removed by hand.
    ev.data.u32 = static_cast<uint32_t>(slot->index);
    ::epoll_ctl(workers_[static_cast<size_t>(slot->index) % workers_.size()]->epollFd, EPOLL_CTL_ADD, fd, &ev);
    std::lock_guard sl(slot->stateLock);
    queueControl(*slot, makeHeader(PT_STATUS, channelCount.load(), 0, static_cast<int32_t>(disableMask.load())), {});
  }
}

// Reads whatever has arrived and runs each completed request under the connection's stateLock.
// Whatever is left after the last read is reported again by the next poll.
void Server::serveConnection(Connection& c) {
  bool wantsUdp = false;
  {
    std::lock_guard sl(c.stateLock);
    if (c.life.load() != Life::Open) return;
    const int fd = c.fd.load();
    // A bounded number of reads per pass, so one busy viewer cannot hold the others up.
    for (int reads = 0; reads < kReadsPerPass && c.life.load() == Life::Open; ++reads) {
      // Asks only for the bytes the current packet still lacks, so a read does not run into the
      // following request.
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
        // A copy, because the reader is reset before the type is looked at again below.
        const PacketHeader h = c.reader.header();
        dispatchRequest(c.req, requestSettings(), h, c.reader.payload(), fx);
        wantsUdp = wantsUdp || fx.wantedUdp();
        c.reader.reset();
        // A login's payload holds the password; the buffer is cleared so that it does not stay in
        // memory.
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
  if (wantsUdp) waitForJoin(c);
}

// ---- UDP control thread -------------------------------------------------------------------------

void Server::udpLoop() {
  while (running_) {
    // At most a second, as the accept thread can add a waiting viewer during the poll without
    // waking this thread. A deadline 250 ms away gives 250, one already past gives 1.
    int timeout = 1000;
    {
      std::lock_guard pl(pendingLock_);
      const uint64_t now = nowMs();
      applyMatches(joins_.due(now));
      if (uint64_t next = joins_.nextDeadline(now))
        timeout = next <= now ? 1 : static_cast<int>(std::min<uint64_t>(next - now, 1000));
    }
    pollfd fds[2] = {{udpFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout);
    if (!running_) break;
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    for (;;) {
      uint8_t buf[64];
      sockaddr_in src{};
      socklen_t len = sizeof src;
      // MSG_TRUNC returns the full length even when the buffer was too small. A 100-byte datagram
      // is thus recognised and passed on as empty instead of being parsed by its first 64 bytes.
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
UdpEndpoint endpointOf(const sockaddr_in& a) { return {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)}; }
bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
}  // namespace

// The caller holds pendingLock_, which guards joins_. Each match is checked against the live
// connection, as the viewer may have gone since it was registered.
void Server::applyMatches(const std::vector<JoinMatch>& matches) {
  for (const JoinMatch& m : matches) {
    Connection& c = conns_[m.index];
    std::lock_guard sl(c.stateLock);
    if (c.life.load() != Life::Open || c.session != m.session) {
      joins_.remove(m.index);  // closed meanwhile: its endpoint is free again
      continue;
    }
    {
      std::lock_guard lk(c.lock);
      c.hasUdpDest = true;
      c.udpDest = sockaddr_in{};
      c.udpDest.sin_family = AF_INET;
      c.udpDest.sin_addr.s_addr = htonl(m.source.addr);
      c.udpDest.sin_port = htons(m.source.port);
    }
    // The worker may be waiting for the join's time limit; this makes it look at the new
    // destination now.
    kick(c);
  }
}

void Server::handleJoin(const sockaddr_in& src) {
  std::lock_guard pl(pendingLock_);
  applyMatches(joins_.join(endpointOf(src), nowMs()));
}

void Server::waitForJoin(Connection& c) {
  // Held across the life check and the registration. A connection turns Closing before finishClose
  // removes its entry under this lock, so no entry can be added after that removal.
  std::lock_guard pl(pendingLock_);
  std::optional<JoinMatch> m;
  {
    std::lock_guard sl(c.stateLock);
    if (c.life.load() != Life::Open) return;
    {
      std::lock_guard lk(c.lock);
      if (c.hasUdpDest) return;  // a repeated hello keeps the endpoint it has
      c.udpWaitUntilMs = nowMs() + kJoinWaitMs;
    }
    // Returns a match at once if a fitting join came before the hello; otherwise the viewer waits
    // for one in handleJoin or udpLoop.
    m = joins_.addWaiting(c.index, c.session, c.peerAddr, c.req.helloPort, nowMs());
  }
  if (m) applyMatches({*m});
}

void Server::handleLeave(const sockaddr_in& src) {
  std::lock_guard pl(pendingLock_);
  auto index = joins_.leave(endpointOf(src));
  if (!index) return;
  Connection& c = conns_[*index];
  std::lock_guard sl(c.stateLock);
  if (c.life.load() != Life::Open) return;
  bool match;
  {
    std::lock_guard lk(c.lock);
    // The connection is closed only if frames really go to the endpoint the leave came from.
    match = c.hasUdpDest && sameEndpoint(c.udpDest, src);
  }
  // The notice still reaches the viewer, as control packets go over TCP.
  if (match) requestClose(c, true);
}

void Server::answerStatusDatagram(const sockaddr_in& src) {
  uint8_t b[kHeaderSize];
  encodeHeader(makeHeader(PT_STATUS, channelCount.load(), 0, static_cast<int32_t>(disableMask.load())), b);
  // Gives up after five tries, which hold the UDP thread for about 25 ms at most.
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
    // Taken from the request state, not from effective, so viewers not yet admitted are closed
    // too. An identified viewer counts under its virtual channel: index 5 with 16 channels is 21.
    int eff = c.req.identified ? c.req.virtualChannel : c.req.channelByte;
    if (eff == channel) requestClose(c, true);
  }
}

// Copies the last message without consuming it; the next one overwrites it, and it is gone once
// the connection closes. The caller's buffers need room for 16 bytes of sender and up to kSlotData
// bytes of data, and no NUL is added. Null outputs are skipped, and a bad index leaves all of them
// unchanged.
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
