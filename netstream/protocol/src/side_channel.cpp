/*
 * Carries short texts between hosts over TCP, one text to a connection, with the end of the text
 * marked by the sender closing its side. Coming in, TextListener accepts peers on its own thread,
 * gathers the bytes and hands them to a callback; MessageList is a bounded store that gives texts
 * back oldest first. Going out, deliverText connects, sends and closes, while TextJobQueue passes
 * address and text to a delivery function on a worker thread, so the poster does not wait for the
 * network. Addresses and ports travel in host byte order and are converted at the socket calls.
 */
#include <streamproto/side_channel.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <streamproto/packet.h>

namespace mv::streamproto {

namespace {
constexpr int kListenBacklog = 5;
constexpr int kRetryPauseMs = 5;

// The steady clock keeps the deadlines below right when the wall clock is set forward or back.
int64_t monoMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Takes host byte order: 0x7F000001 gives 127.0.0.1. The longest result is 15 characters, so 16
// bytes hold it with its NUL.
void formatIpv4(uint32_t a, char out[16]) {
  std::snprintf(out, 16, "%u.%u.%u.%u", (a >> 24) & 255, (a >> 16) & 255, (a >> 8) & 255, a & 255);
}

// Numeric text is converted directly; only names go to the resolver, which can block the caller.
// *hostOrder is written on success alone.
bool resolveIpv4(const char* text, uint32_t* hostOrder) {
  if (!text || !*text) return false;
  in_addr a{};
  if (::inet_pton(AF_INET, text, &a) == 1) {
    *hostOrder = ntohl(a.s_addr);
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(text, nullptr, &hints, &res) != 0 || !res) return false;
  bool ok = false;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family != AF_INET || p->ai_addrlen < sizeof(sockaddr_in)) continue;
    *hostOrder = ntohl(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
    ok = true;
    break;
  }
  ::freeaddrinfo(res);
  return ok;
}

// ---- MessageList ----------------------------------------------------------------------------------

bool MessageList::append(const char* sender, const uint8_t* text, size_t length) {
  if (!text || length < 1 || length > static_cast<size_t>(kMaxText)) return false;
  Entry e{};
  if (sender) std::strncpy(e.sender, sender, sizeof e.sender - 1);
  e.text.assign(reinterpret_cast<const char*>(text), length);
  std::lock_guard lk(lock_);
  // With a capacity of 0 the loop below would go on popping from an empty list.
  if (capacity_ == 0) return false;
  while (entries_.size() >= capacity_) entries_.pop_front();
  entries_.push_back(std::move(e));
  return true;
}

// Adds no NUL: text needs room for kMaxText bytes and the caller goes by *length. With an empty
// list, sender and text stay untouched.
void MessageList::takeOldest(char* sender, char* text, uint16_t* length) {
  Entry e;
  {
    std::lock_guard lk(lock_);
    if (entries_.empty()) {
      if (length) *length = 0;
      return;
    }
    e = std::move(entries_.front());
    entries_.pop_front();
  }
  if (sender) std::memcpy(sender, e.sender, sizeof e.sender);
  if (text) std::memcpy(text, e.text.data(), e.text.size());
  if (length) *length = static_cast<uint16_t>(e.text.size());
}

size_t MessageList::size() {
  std::lock_guard lk(lock_);
  return entries_.size();
}

void MessageList::clear() {
  std::lock_guard lk(lock_);
  entries_.clear();
}

// ---- TextListener ---------------------------------------------------------------------------------

bool TextListener::start(uint16_t port, uint32_t bindHostOrder, OnText onText) {
  // A start while the thread exists keeps the old port and callback and still reports success.
  if (thread_.joinable()) return true;
  onText_ = std::move(onText);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(bindHostOrder);
  addr.sin_port = htons(port);
  int one = 1;
  // The descriptors are tested first, so the calls after them run only on valid ones. SO_REUSEADDR
  // has to be set before bind to have an effect on it.
  if (listenFd_ < 0 || wakeFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, kListenBacklog) != 0) {
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
    return false;
  }
  // Set before the thread exists, or run() could read false and end at once.
  running_ = true;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    running_ = false;
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
    return false;
  }
  return true;
}

void TextListener::stop() {
  if (!thread_.joinable()) return;
  // Cleared before the wake-up, so the woken thread sees it. The eventfd is never read and thus
  // stays readable, which ends a poll in run() or serve() alike.
  running_ = false;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
  // The descriptors are closed only after the join, since the thread polls them until it ends. For
  // the same reason onText_, which runs on that thread, must not call stop().
  thread_.join();
  ::shutdown(listenFd_, SHUT_RDWR);
  ::close(listenFd_);
  ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
}

void TextListener::run() {
  while (running_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int n = ::poll(fds, 2, 1000);
    if (!running_) break;
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The listening socket is non-blocking because a peer can vanish between poll and accept,
    // which would otherwise leave this thread stuck here.
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd, peer);
    ::close(fd);  // in every case
  }
}

// Reads until the sender shuts its end, the limit is reached or the time is up, so a text that
// the network split into pieces still arrives whole.
void TextListener::serve(int fd, const sockaddr_in& peer) {
  uint8_t buf[kSideTextLimit];
  size_t got = 0;
  const int64_t end = monoMs() + kSideReceiveLimitMs;
  while (got < sizeof buf && running_) {
    int left = static_cast<int>(end - monoMs());
    if (left <= 0) break;
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // Hang-up and error also go on to recv, which tells a clean end (0) from a failure (-1). A
    // wake-up alone leaves p[0].revents at 0 and ends the loop.
    if (::poll(p, 2, left) <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) break;
    ssize_t r = ::recv(fd, buf + got, sizeof buf - got, 0);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  // A full buffer is dropped, as more bytes might have followed; the longest text passed on has
  // kSideTextLimit - 1 bytes.
  if (got < 1 || got >= kSideTextLimit || !onText_) return;
  char sender[16];
  const uint32_t from = ntohl(peer.sin_addr.s_addr);
  formatIpv4(from, sender);
  // sender and buf live on this stack frame, so the callback must copy what it wants to keep.
  onText_(sender, from, buf, got);
}

// ---- sending --------------------------------------------------------------------------------------

int connectWithTimeout(uint32_t hostOrder, uint16_t port, int timeoutMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(hostOrder);
  to.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect makes the socket writable too, so SO_ERROR decides. A negative timeout
    // becomes 0, because poll would take it as no limit.
    ok = ::poll(&p, 1, std::max(timeoutMs, 0)) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
         err == 0;
  }
  if (!ok) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // The caller owns the descriptor, which is in blocking mode again.
  return fd;
}

bool sendAll(int fd, const uint8_t* data, size_t size, int limitMs) {
  const int64_t end = monoMs() + limitMs;
  size_t off = 0;
  while (off < size) {
    // MSG_DONTWAIT keeps a full socket from blocking past the limit, as the descriptor itself may
    // be blocking. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    ssize_t n = ::send(fd, data + off, size - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Short of buffers, the rest is sent as two halves, 7 bytes as 3 and 4. A single byte is not
    // split again, which ends the recursion.
    if (n < 0 && errno == ENOBUFS && size - off > 1) {
      size_t half = (size - off) / 2;
      return sendAll(fd, data + off, half, limitMs) && sendAll(fd, data + off + half, size - off - half, limitMs);
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && monoMs() < end) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, kRetryPauseMs);
      continue;
    }
    return false;
  }
  return true;
}

bool deliverText(uint32_t hostOrder, uint16_t port, const uint8_t* text, size_t size, int connectTimeoutMs) {
  int fd = connectWithTimeout(hostOrder, port, connectTimeoutMs);
  if (fd < 0) return false;
  // Sending gets at least a second: a connect timeout of 300 gives 1000 here, 3000 stays 3000.
  // True means that the local socket took the bytes, not that the peer read them.
  bool ok = sendAll(fd, text, size, std::max(connectTimeoutMs, 1000));
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  return ok;
}

// ---- TextJobQueue ---------------------------------------------------------------------------------

bool TextJobQueue::post(const char* address, const char* text, size_t length) {
  if (!address || (!text && length > 0)) return false;
  std::lock_guard lk(lock_);
  if (stopping_ || jobs_.size() >= kMaxJobs) return false;
  // The worker starts with the first job. It needs lock_, held here, so it cannot look at the
  // queue before the job is in it.
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  try {
    // Both strings are copied, so the caller's buffers may go after the call; the address is cut
    // at kMaxAddress.
    jobs_.push_back({std::string(address, strnlen(address, kMaxAddress)), std::string(text ? text : "", length)});
  } catch (const std::bad_alloc&) {
    return false;
  }
  wake_.notify_one();
  return true;
}

void TextJobQueue::stop() {
  {
    std::lock_guard lk(lock_);
    // Set under the lock, or run() could test its condition, miss the notification and sleep on.
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without the lock, which run() needs to leave its wait. A delivery under way is
  // finished; jobs still queued are dropped.
  if (thread_.joinable()) thread_.join();
}

void TextJobQueue::run() {
  std::unique_lock lk(lock_);
  while (!stopping_) {
    wake_.wait(lk, [&] { return stopping_ || !jobs_.empty(); });
    if (stopping_) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Delivery runs unlocked, so post() is not held up by a slow peer.
    lk.unlock();
    if (deliver_) deliver_(job.address, job.text);
    lk.lock();
  }
}

}  // namespace mv::streamproto
