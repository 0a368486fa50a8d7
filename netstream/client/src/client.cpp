/*
 * Runs up to 32 streaming connections in a fixed table, each with a TCP socket, an optional UDP or
 * multicast socket, two frame queues and a player port. Client::start builds a connection in a
 * fixed order: TCP connect, table slot, TCP reader, hello, datagram path, login, player port, feed
 * thread. Once the slot is taken, a failure is undone through Client::stop. Connections are shared
 * references, so a thread or caller that holds one can finish after its slot is emptied. Two
 * periodic timers only raise counters; the waiting threads do the slow work.
 */
#include "client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include <streamfmt/stream_frame.h>
#include <win/messages.h>

#include <streamproto/datagram.h>

#include "player_binding.h"

namespace qxclient {

using namespace mv::streamproto;

namespace {
// Repeats after the first post, so a message gets at most four attempts.
constexpr int kNotifyRetries = 3;
constexpr int kNotifyRetryPauseMs = 20;
constexpr int kKeepAlivePauseMs = 5;
// With the closing NUL this fills the 80 bytes of ClientConnection::userName.
constexpr size_t kLoginNameChars = 79;
}  // namespace

// Scans the format table once, on the first call, and keeps the result. Each entry counts four
// bytes per pixel, so 1920 by 1080 would give 8294400. The width is widened before the
// multiplication so the product is formed in size_t.
size_t maxPictureBytes() {
  static const size_t bytes = [] {
    size_t most = 0;
    for (const auto& e : streamfmt::PictureFormatTable)
      most = std::max<size_t>(most, static_cast<size_t>(e.width) * e.height * 4);
    return most;
  }();
  return bytes;
}

// ---- FrameQueue -----------------------------------------------------------------------------------

bool FrameQueue::allocate() {
  // A second call keeps the existing block. The nothrow new turns lack of memory into false
  // instead of an exception, which start relies on while it holds the table lock.
  std::lock_guard lk(lock_);
  if (slots_) return true;
  slots_.reset(new (std::nothrow) uint8_t[slotBytes_ * kQueueSlots]);
  return slots_ != nullptr;
}

// The answer can be out of date once the lock is released; push tests the limit again under its
// own lock.
bool FrameQueue::full() {
  std::lock_guard lk(lock_);
  return count_ >= kQueueSlots;
}

int FrameQueue::count() {
  std::lock_guard lk(lock_);
  return count_;
}

bool FrameQueue::push(const uint8_t* data, size_t size) {
  std::lock_guard lk(lock_);
  if (!slots_ || count_ >= kQueueSlots || size > slotBytes_) return false;
  // The write position follows from the read position and the count, so no separate index has to
  // be kept in step. With read_ 23 and count_ 4 the frame goes to slot 27 % 25 = 2.
  const int at = (read_ + count_) % kQueueSlots;
  std::memcpy(slots_.get() + static_cast<size_t>(at) * slotBytes_, data, size);
  lengths_[at] = static_cast<uint32_t>(size);
  ++count_;
  return true;
}

size_t FrameQueue::pop(uint8_t* out) {
  std::lock_guard lk(lock_);
  if (!slots_ || count_ == 0) return 0;
  const size_t n = lengths_[read_];
  std::memcpy(out, slots_.get() + static_cast<size_t>(read_) * slotBytes_, n);
  read_ = (read_ + 1) % kQueueSlots;
  --count_;
  return n;
}

void FrameQueue::clear() {
  std::lock_guard lk(lock_);
  // read_ may stay where it is: with a count of zero the next push writes to slot read_, and the
  // next pop reads it from there.
  count_ = 0;
}

// ---- ClientConnection -----------------------------------------------------------------------------

ClientConnection::~ClientConnection() {
  for (std::thread* t : {&tcpThread, &udpThread, &mcastThread, &feedThread})
    if (t->joinable()) t->detach();  // only a thread that ended the handle from inside itself
  closeTcp();
  if (udpFd >= 0) ::close(udpFd);
  if (mcastFd >= 0) ::close(mcastFd);
  if (wakeFd >= 0) ::close(wakeFd);
  if (captureFile) std::fclose(captureFile);
}

bool ClientConnection::sendPacket(uint8_t type, uint8_t sub, std::span<const uint8_t> payload) {
  uint8_t buf[kHeaderSize + kLoginPayload];
  // The stack buffer is sized for the login payload, so a longer payload is refused before
  // anything is copied.
  if (payload.size() > sizeof buf - kHeaderSize) return false;
  encodeHeader(makeHeader(type, static_cast<uint8_t>(channel), sub, static_cast<int32_t>(payload.size())), buf);
  if (!payload.empty()) std::memcpy(buf + kHeaderSize, payload.data(), payload.size());
  // The descriptor is tested and used under the same lock that closeTcp takes, so a send cannot
  // hit a descriptor that was closed, or reused, in between. The lock also keeps packets from
  // different threads from interleaving on the stream.
  std::lock_guard lk(tcpLock);
  if (tcpFd < 0) return false;
  bool ok = sendAll(tcpFd, buf, kHeaderSize + payload.size(), 3000);
  std::memset(buf, 0, sizeof buf);  // a login's password does not stay on the stack
  return ok;
}

void ClientConnection::closeTcp() {
  std::lock_guard lk(tcpLock);
  if (tcpFd >= 0) ::close(tcpFd);
  // The -1 makes a repeated close harmless and lets later sendPacket calls return false.
  tcpFd = -1;
}

void ClientConnection::wakeReaders() {
  if (wakeFd < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t r = ::write(wakeFd, &one, sizeof one);
}

void ClientConnection::appendToCaptureFile(const uint8_t* data, size_t size) {
  // The first test spares the lock when capture is off. The second, under the lock, is needed
  // because stop may have closed the file in the meantime.
  if (!captureFileOn.load()) return;
  std::lock_guard lk(fileLock);
  if (captureFileOn.load() && captureFile) std::fwrite(data, 1, size, captureFile);
}

// ---- FeedTick -------------------------------------------------------------------------------------

void FeedTick::onTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* self = reinterpret_cast<FeedTick*>(user);
  {
    // The count changes under the lock so that a waiter cannot test the old value and then miss
    // the notification.
    std::lock_guard lk(self->lock_);
    ++self->generation_;
  }
  self->changed_.notify_all();
}

void FeedTick::start() {
  // A nonzero timer_ means the tick already runs, so a second start adds no second timer.
  if (timer_ == 0)
    timer_ = timeSetEvent(kFeedTickMs, 5, &FeedTick::onTimer, reinterpret_cast<DWORD_PTR>(this),
                          TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
}

void FeedTick::stop() {
  if (timer_ != 0) timeKillEvent(timer_);
  timer_ = 0;
  wakeAll();
}

uint64_t FeedTick::generation() {
  std::lock_guard lk(lock_);
  return generation_;
}

// Returns the current generation, not seen + 1: a thread that saw 5 and wakes at 8 gets 8. It also
// returns when running turns false, possibly with nothing new, so the caller has to test running
// itself.
uint64_t FeedTick::waitAfter(uint64_t seen, const std::atomic<bool>& running) {
  std::unique_lock lk(lock_);
  changed_.wait(lk, [&] { return generation_ > seen || !running.load(); });
  return generation_;
}

// The running flags are changed without lock_. Taking and releasing it first ensures that a waiter
// which has just read the old flag is already asleep when the notification comes; otherwise it
// could sleep until the next tick.
void FeedTick::wakeAll() {
  { std::lock_guard lk(lock_); }
  changed_.notify_all();
}

void FeedTick::reportDone() {
  { std::lock_guard lk(lock_); }
  done_.notify_all();
}

// The condition is evaluated with lock_ held, so it must not call generation() or any other method
// here that takes that lock. Only reportDone signals done_; a timer tick alone does not cause a
// new test.
bool FeedTick::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  std::unique_lock lk(lock_);
  return done_.wait_for(lk, std::chrono::milliseconds(timeoutMs), done);
}

// ---- Client ---------------------------------------------------------------------------------------

Client& Client::instance() {
  static Client client;
  return client;
}

Client::Client()
    : commands_([this](const std::string& address, const std::string& text) {
        // The server text port and the timeout are read when a job runs, so a change also affects
        // jobs already queued. An address that does not resolve drops the job silently.
        uint32_t a = 0;
        if (!resolveIpv4(address.c_str(), &a)) return;
        deliverText(a, serverTextPort_, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                    connectTimeoutS.load() * 1000);
      }) {
  tick.start();
  keepAliveTimer_ = timeSetEvent(
      kKeepAliveMs, 5,
      [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* self = reinterpret_cast<Client*>(user);
        {
          // The timer callback only counts; the sends happen on the keep-alive thread, so a slow
          // socket does not hold up the timer.
          std::lock_guard lk(self->keepAliveLock_);
          ++self->keepAliveTicks_;
        }
        self->keepAliveWake_.notify_all();
      },
      reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  keepAlive_ = std::jthread([this](std::stop_token st) { keepAliveLoop(st); });
}

Client::~Client() {
  // The sources of new work end first, then the connections with their threads. The feed tick
  // stops last because stopAll still uses it to wake feed threads.
  stopSideChannel();
  commands_.stop();
  stopAll();
  if (keepAliveTimer_) timeKillEvent(keepAliveTimer_);
  keepAlive_.request_stop();
  keepAliveWake_.notify_all();
  if (keepAlive_.joinable()) keepAlive_.join();
  tick.stop();
}

void Client::stopAll() {
  for (int k = 0; k < kSlots; ++k) stop(k + kFirstHandle);
}

void Client::keepAliveLoop(std::stop_token st) {
  uint64_t seen = 0;
  while (!st.stop_requested()) {
    {
      std::unique_lock lk(keepAliveLock_);
      keepAliveWake_.wait(lk, st, [&] { return keepAliveTicks_ > seen; });
      if (st.stop_requested()) return;
      // Taking the current count merges ticks that passed during a slow round: going from 4 to 7
      // gives one round of keep-alives, not three.
      seen = keepAliveTicks_;
    }
    // The visit works on copied references, so sends and pauses run without the table lock. The
    // pause after each successful send spreads the packets out; 32 connections add about 160 ms.
    forEachConnection([&](ClientConnection& c) {
      if (!c.tcpRunning.load() || st.stop_requested()) return;
      if (c.sendPacket(PT_KEEPALIVE, 0)) std::this_thread::sleep_for(std::chrono::milliseconds(kKeepAlivePauseMs));
    });
  }
}

std::shared_ptr<ClientConnection> Client::find(int handle) {
  // Handles run from 32 to 63, so handle 40 is slot 8.
  if (handle < kFirstHandle || handle >= kFirstHandle + kSlots) return nullptr;
  std::lock_guard lk(tableLock_);
  return slots_[handle - kFirstHandle];
}

int Client::handlesInUse() {
  std::lock_guard lk(tableLock_);
  int n = 0;
  for (auto& s : slots_) n += s != nullptr;
  return n;
}

void Client::setNotification(UINT message, HWND window) {
  // Both values change under one lock, so notifyText cannot pair a new message with an old window.
  std::lock_guard lk(notifyLock_);
  notifyMessage_ = message;
  notifyWindow_ = window;
}

bool Client::notificationSet() {
  std::lock_guard lk(notifyLock_);
  return notifyMessage_ != 0 && notifyWindow_ != nullptr;
}

bool Client::notifyText(uint32_t senderHostOrder) {
  UINT message;
  HWND window;
  {
    // The pair is copied out so that the post itself runs without the lock.
    std::lock_guard lk(notifyLock_);
    message = notifyMessage_;
    window = notifyWindow_;
  }
  if (message == 0 || !window) return false;
  return PostMessage(window, message, QX_CLIENT_NOTIFY_TEXT, static_cast<LPARAM>(htonl(senderHostOrder))) != FALSE;
}

// ---- player ports ---------------------------------------------------------------------------------

int Client::acquirePort(uint8_t linkMode) {
  // Opens the first free player port, numbered 32 to 63. The entry is marked in use only after
  // both player calls succeed, so a refusal leaves it free; the search does not go on to the next
  // port then.
  if (!playerBound()) return -1;
  const PlayerApi& p = player();
  std::lock_guard lk(portLock_);
  for (int i = 0; i < kSlots; ++i) {
    if (ports_[i].inUse) continue;
    const LONG port = kFirstPort + i;
    const bool udp = linkMode == QX_LINK_UDP;
    if (!p.SetStreamOpenMode(port, udp ? 1 : 0)) return -1;
    if (!p.OpenStream(port, nullptr, 0, udp ? kUdpStreamBytes : kStreamFrames)) return -1;
    // Resetting the entry sets fresh, so the first stamp of the new stream starts its delay
    // measurement.
    ports_[i] = PortEntry{};
    ports_[i].inUse = true;
    return port;
  }
  return -1;
}

void Client::releasePort(ClientConnection& c, bool stopPlayer) {
  // The exchange hands the port to exactly one caller; a later or concurrent release gets -1 and
  // returns at the range check.
  const int port = c.playerPort.exchange(-1);
  c.playerPlaying = false;
  if (port < kFirstPort || port >= kFirstPort + kSlots) return;
  if (playerBound()) {
    if (stopPlayer) player().Stop(port);
    player().CloseStream(port);
  }
  // The entry is freed only after the player has closed the stream, so acquirePort cannot reopen a
  // port that is still closing.
  std::lock_guard lk(portLock_);
  ports_[port - kFirstPort].inUse = false;
  ports_[port - kFirstPort].fresh = true;
}

void Client::stampArrived(int port, uint32_t stamp, bool tcpRule) {
  if (port < kFirstPort || port >= kFirstPort + kSlots) return;
  std::lock_guard lk(portLock_);
  PortEntry& e = ports_[port - kFirstPort];
  // The first stamp after opening sets both ends of the measured span. Under the TCP rule it then
  // falls through to the step below: a first stamp of 1000 gives first 1000 and newest 1040, and a
  // second stamp of 1040 is not newer, so newest becomes 1080.
  if (e.fresh) {
    e.first = e.newest = stamp;
    e.fresh = false;
    if (!tcpRule) return;
  } else if (!tcpRule) {
    e.newest = stamp;
    return;
  }
  // Frames that carry no newer stamp still move the newest on by one frame time.
  if (stamp > e.newest)
    e.newest = stamp;
  else
    e.newest += kFeedTickMs;
}

bool Client::delayReached(int port, uint32_t delayMs) {
  if (port < kFirstPort || port >= kFirstPort + kSlots) return false;
  std::lock_guard lk(portLock_);
  const PortEntry& e = ports_[port - kFirstPort];
  // With first 1000 and newest 1200 the span is 200, which satisfies a delay of 200. Before any
  // stamp both are zero, so only a delay of zero is reached.
  return e.newest - e.first >= delayMs;
}

PortEntry Client::portEntry(int port) {
  if (port < kFirstPort || port >= kFirstPort + kSlots) return {};
  std::lock_guard lk(portLock_);
  return ports_[port - kFirstPort];
}

// ---- side channel ---------------------------------------------------------------------------------

bool Client::startSideChannel(uint16_t port, uint32_t bindHostOrder) {
  std::lock_guard lk(listenerLock_);
  return listener_.start(port, bindHostOrder, [this](const char* sender, uint32_t from, const uint8_t* text, size_t n) {
    // A text the list does not accept produces no notification.
    if (!messages.append(sender, text, n)) return;
    // The loop also ends as soon as the notification is cleared. If each post fails it holds the
    // listener's callback for four pauses, 80 ms.
    for (int attempt = 0; attempt <= kNotifyRetries && notificationSet(); ++attempt) {
      if (notifyText(from)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(kNotifyRetryPauseMs));
    }
  });
}

void Client::stopSideChannel() {
  std::lock_guard lk(listenerLock_);
  listener_.stop();
}

bool Client::postText(const char* address, const char* text, int length) {
  // A negative length is refused before the cast, which would turn it into a huge size. Text over
  // the limit is cut, not refused.
  if (!address || !text || length < 0) return false;
  const size_t n = std::min<size_t>(static_cast<size_t>(length), kSideTextLimit);
  return commands_.post(address, text, n);
}

// ---- start and stop -------------------------------------------------------------------------------

namespace {
// Zeroes the whole field and copies at most width - 1 characters, so the result is NUL-terminated
// and has no stale bytes after the text. A null text leaves the field empty; width must be at
// least 1.
void copyField(char* out, size_t width, const char* text, size_t maxChars) {
  std::memset(out, 0, width);
  if (text) std::memcpy(out, text, strnlen(text, std::min(maxChars, width - 1)));
}
}  // namespace

int Client::start(const ClientStartParams* params, ClientDataCallback callback) {
  if (!params || !playerBound()) return -1;
  std::lock_guard startGuard(startLock_);

  auto c = std::make_shared<ClientConnection>();
  if (!resolveIpv4(params->serverAddress, &c->serverAddr)) return -1;
  addressText(c->serverAddr, c->serverText);
  // A port outside 1 to 65534 selects the default. The upper bound leaves room for the datagram
  // port, which is this port plus one.
  c->serverPort = (params->serverPort >= 1 && params->serverPort <= 65534) ? params->serverPort : defaultPort.load();
  c->linkMode = params->linkMode;
  c->window = params->window;
  // The sum is cut to 16 bits: base 65535 with counter 1 gives 0, and a zero value skips the bind
  // below. A start that fails later has still used up its number.
  c->udpPortValue = static_cast<uint16_t>(udpPortBase.load() + startCounter.fetch_add(1));
  c->channel = params->channel;
  if (c->linkMode > QX_LINK_MULTICAST) return -1;
  // Until the slot is taken, a plain return is enough: the record's destructor closes whatever
  // descriptors it holds.
  c->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (c->wakeFd < 0) return -1;

  // Connect.
  const int fd = connectWithTimeout(c->serverAddr, c->serverPort, connectTimeoutS.load() * 1000);
  if (fd < 0) return -1;
  int rcv = kTcpReceiveBuffer;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
  // No lock is needed yet, as no other thread can reach the record before it enters the table.
  c->tcpFd = fd;
  c->dataCallback = callback;
  c->state = QX_CLIENT_CONNECTED;

  // A slot and the queues.
  {
    std::lock_guard lk(tableLock_);
    int k = 0;
    while (k < kSlots && slots_[k]) ++k;
    if (k == kSlots) return -1;
    // The queues are allocated before the record is published, so nobody can find a connection
    // without them.
    if (!c->video.allocate() || !c->audio.allocate()) return -1;
    c->slot = k;
    c->handle = k + kFirstHandle;
    slots_[k] = c;
  }
  const int handle = c->handle;
  // From here on other threads may hold the record, so a failure goes through stop, which empties
  // the slot, ends the threads started so far and releases the port.
  auto fail = [&] {
    stop(handle);
    return -1;
  };

  // Set before the thread exists; otherwise the new reader could find the flag still false. The
  // other threads below follow the same order.
  c->tcpRunning = true;
  try {
    // The lambda holds its own reference, so the record outlives a stop called from this very
    // thread.
    c->tcpThread = std::thread([this, c] { tcpReaderLoop(c); });
  } catch (const std::system_error&) {
    c->tcpRunning = false;
    return fail();
  }

  // Hello: the UDP port value, then the identification text with its NUL.
  {
    uint8_t hello[2 + 256] = {};
    writeU16(hello, c->udpPortValue);
    size_t n = 2;
    if (params->identification) {
      // Leaves room for the two port bytes and a NUL, so at most 255 characters are sent. The NUL
      // comes from the zeroed buffer: "cam1" gives 2 + 4 + 1 = 7 bytes, and no identification
      // gives 2.
      size_t len = strnlen(params->identification, sizeof hello - 3);
      std::memcpy(hello + 2, params->identification, len);
      n += len + 1;
      c->identified = true;
    }
    if (!c->sendPacket(PT_HELLO, c->linkMode, {hello, n})) return fail();
  }

  if (c->linkMode == QX_LINK_UDP) {
    c->udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (c->udpFd < 0) return fail();
    // Room for several whole frames of datagrams, so a reader that falls behind briefly loses none.
    int udpRcv = kUdpReceiveBuffer;
    ::setsockopt(c->udpFd, SOL_SOCKET, SO_RCVBUF, &udpRcv, sizeof udpRcv);
    // The join leaves from the port the hello announced, so the server matches it to this
    // connection exactly; when that port is taken the socket stays on an ephemeral one and the
    // server pairs the join by address.
    if (c->udpPortValue != 0) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(INADDR_ANY);
      local.sin_port = htons(c->udpPortValue);
      [[maybe_unused]] int bound = ::bind(c->udpFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    uint8_t join[kHeaderSize];
    makeControlDatagram(PT_UDP_JOIN, join);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(c->serverAddr);
    to.sin_port = htons(static_cast<uint16_t>(c->serverPort + 1));
    if (::sendto(c->udpFd, join, sizeof join, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != sizeof join)
      return fail();
    c->udpRunning = true;
    try {
      c->udpThread = std::thread([this, c] { udpReaderLoop(c); });
    } catch (const std::system_error&) {
      c->udpRunning = false;
      return fail();
    }
  } else if (c->linkMode == QX_LINK_MULTICAST) {
    if (!joinMulticast(*c)) return fail();
    c->mcastRunning = true;
    try {
      c->mcastThread = std::thread([this, c] { mcastReaderLoop(c); });
    } catch (const std::system_error&) {
      c->mcastRunning = false;
      return fail();
    }
  }

  // Login, always; empty texts without credentials.
  {
    uint8_t login[kLoginPayload] = {};
    c->loginFlag = params->loginFlag != 0;
    if (c->loginFlag) {
      // The name is first cut to the size of the record's field and then to that of the packet's.
      // The password goes only into the packet, not into the record.
      copyField(c->userName, sizeof c->userName, params->userName, kLoginNameChars);
      copyField(reinterpret_cast<char*>(login), kLoginUserField, c->userName, kLoginUserField - 1);
      copyField(reinterpret_cast<char*>(login + kLoginUserField), kLoginPasswordField, params->password,
                kLoginPasswordField - 1);
    }
    bool sent = c->sendPacket(PT_LOGIN, 0, {login, sizeof login});
    std::memset(login, 0, sizeof login);
    if (!sent) return fail();
  }

  // The port is taken before the feed thread starts, so that thread finds it already open.
  c->playerPort = acquirePort(c->linkMode);
  if (c->playerPort.load() < 0) return fail();

  c->feedRunning = true;
  try {
    // The generation is read here, before the thread runs, so ticks that pass while it starts up
    // still count as new to it.
    c->feedThread = std::thread([this, c, from = tick.generation()] { feedLoop(c, from); });
  } catch (const std::system_error&) {
    c->feedRunning = false;
    return fail();
  }
  return handle;
}

bool Client::joinMulticast(ClientConnection& c) {
  // The channel is the index into the group table, so it must be below 32 here.
  if (c.channel < 0 || c.channel >= kSlots) return false;
  GroupEntry g;
  {
    std::lock_guard lk(groupsLock);
    // The entry is copied so that the lock is not held during the socket calls. A zero address
    // marks a group that is not set.
    g = groups[c.channel];
  }
  if (g.address == 0) return false;
  c.mcastFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (c.mcastFd < 0) return false;
  int rcv = kUdpReceiveBuffer;
  ::setsockopt(c.mcastFd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
  int one = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(g.port);
  unsigned char ttl = g.ttl, loop = 1;
  // The group is kept in the record because stop needs the same values to leave it.
  c.mcastGroup.imr_multiaddr.s_addr = htonl(g.address);
  c.mcastGroup.imr_interface.s_addr = htonl(INADDR_ANY);
  // Address reuse has to be set before the bind to have any effect on it. The chain stops at the
  // first failure, and the socket then stays in the record for its destructor to close.
  return ::setsockopt(c.mcastFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
         ::bind(c.mcastFd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
         ::setsockopt(c.mcastFd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 &&
         ::setsockopt(c.mcastFd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0 &&
         ::setsockopt(c.mcastFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &c.mcastGroup, sizeof c.mcastGroup) == 0;
}

void Client::stopFeed(ClientConnection& c) {
  // The flag is cleared before the wake-up, because waitAfter goes back to sleep while it is still
  // true. A feed thread that calls this on itself is not joined, since a thread cannot join
  // itself.
  c.feedRunning = false;
  tick.wakeAll();
  if (c.feedThread.joinable() && c.feedThread.get_id() != std::this_thread::get_id()) c.feedThread.join();
}

bool Client::stop(int handle) {
  std::shared_ptr<ClientConnection> c;
  {
    std::lock_guard lk(tableLock_);
    if (handle < kFirstHandle || handle >= kFirstHandle + kSlots) return false;
    // The swap empties the slot under the lock, so of two simultaneous calls for one handle only
    // one gets the connection; the other returns false.
    c.swap(slots_[handle - kFirstHandle]);
  }
  if (!c) return false;
  const auto self = std::this_thread::get_id();
  auto join = [&](std::thread& t) {
    if (!t.joinable()) return;
    if (t.get_id() == self)
      t.detach();  // ended from inside this thread's own callback: it finishes on its own
    else
      t.join();
  };

  // The port goes first, here, while the feed thread still runs: called from the player's own
  // callback, a release on the feed thread would wait for this thread (its release is a no-op).
  releasePort(*c, true);
  c->video.clear();
  c->audio.clear();
  c->framesFed = 0;
  c->started = false;
  // All flags drop before the wake-ups below, so a thread that wakes finds its reason to end.
  c->feedRunning = false;
  c->tcpRunning = false;
  c->udpRunning = false;
  c->mcastRunning = false;
  c->needKey = true;
  c->delaySatisfied = true;
  c->wakeReaders();
  tick.wakeAll();
  join(c->feedThread);
  join(c->tcpThread);

  // The goodbye goes out after the waits for the feed and TCP threads, but before the close, as
  // sendPacket fails once the socket is gone. Its result does not matter here.
  c->sendPacket(PT_BYE, 0);
  c->closeTcp();
  if (c->linkMode == QX_LINK_UDP && c->udpFd >= 0) {
    // The UDP reader is waited for before the leave datagram is sent. The general join further
    // down then finds the thread no longer joinable and does nothing.
    join(c->udpThread);
    uint8_t leave[kHeaderSize];
    makeControlDatagram(PT_UDP_LEAVE, leave);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(c->serverAddr);
    to.sin_port = htons(static_cast<uint16_t>(c->serverPort + 1));
    ::sendto(c->udpFd, leave, sizeof leave, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  join(c->udpThread);
  join(c->mcastThread);
  if (c->mcastFd >= 0) ::setsockopt(c->mcastFd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &c->mcastGroup, sizeof c->mcastGroup);
  {
    // The lock lets a write in progress finish before the file is closed. Clearing the pointer
    // keeps the destructor from closing it a second time.
    std::lock_guard lk(c->fileLock);
    c->captureFileOn = false;
    if (c->captureFile) std::fclose(c->captureFile);
    c->captureFile = nullptr;
  }
  return true;  // sockets and buffers go with the last reference
}

}  // namespace qxclient
