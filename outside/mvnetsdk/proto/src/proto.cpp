/*
 * Moves framed messages over IPv4 TCP sockets and makes the nonce and proof of a login. Sending
 * joins header and payload in one buffer and pushes it out until a deadline; receiving goes
 * through FrameReader, whose readAvailable() keeps a half-read frame between calls, while read()
 * adds the waiting and recvFrame() a one-shot use. The frame calls never block in the socket
 * itself but wait in poll(), so they work alike on blocking and non-blocking descriptors.
 * connectTcpFrom() and listenTcp() return a descriptor the caller owns, or -1.
 */
#include <mvnet/proto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace mvnet::proto {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, because poll() takes a negative time as "wait for ever". A deadline already
  // passed gives 0, which still lets poll() report a socket that is ready now.
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits until fd is ready for `events` or the deadline passes.
IoResult waitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, remainingMs(deadline));
    if (n > 0) {
      if (p.revents & (POLLERR | POLLNVAL)) return IoResult::Error;
      return IoResult::Ok;  // readable, writable or hung up: the read/write tells which
    }
    if (n == 0) return IoResult::Timeout;
    // A signal only restarts the wait; the time left is worked out anew from the fixed deadline,
    // so signals do not lengthen it.
    if (errno != EINTR) return IoResult::Error;
  }
}

IoResult writeAll(int fd, const uint8_t* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, reported as Closed below, instead of
    // a SIGPIPE that could end the process.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The deadline counts only while the socket takes nothing. On Timeout part of the data may
      // already be sent, so the peer can be left in the middle of a frame.
      IoResult r = waitReady(fd, POLLOUT, deadline);
      if (r != IoResult::Ok) return r;
      continue;
    }
    return (n < 0 && (errno == EPIPE || errno == ECONNRESET)) ? IoResult::Closed : IoResult::Error;
  }
  return IoResult::Ok;
}

bool resolve(const std::string& host, uint16_t port, sockaddr_in* out) {
  std::memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  // An empty host means every local interface, which suits listenTcp(); connectTcpFrom() turns an
  // empty host away before it gets here.
  if (host.empty()) {
    out->sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  if (::inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  out->sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  ::freeaddrinfo(res);
  return true;
}

}  // namespace

IoResult sendFrame(int fd, MsgType type, uint32_t seq, std::span<const uint8_t> payload,
                   int timeoutMs) {
  if (payload.size() > kMaxPayload) return IoResult::Error;
  FrameHeader h{kMagic, kVersion, static_cast<uint16_t>(type), seq,
                static_cast<uint32_t>(payload.size())};
  // One buffer so that a frame leaves in one piece.
  std::vector<uint8_t> buf(sizeof(h) + payload.size());
  std::memcpy(buf.data(), &h, sizeof(h));
  if (!payload.empty()) std::memcpy(buf.data() + sizeof(h), payload.data(), payload.size());
  return writeAll(fd, buf.data(), buf.size(), Clock::now() + std::chrono::milliseconds(timeoutMs));
}

IoResult recvFrame(int fd, Frame* out, int timeoutMs) {
  FrameReader reader(timeoutMs);
  IoResult r = reader.read(fd, out, timeoutMs);
  // The reader and the bytes it took end with this call. A time-out in mid-frame therefore leaves
  // the stream off a frame boundary, and Stalled tells the caller so, while Timeout means that
  // nothing was consumed.
  return r == IoResult::Timeout && reader.midFrame() ? IoResult::Stalled : r;
}

void FrameReader::reset() {
  got_ = 0;
  payload_.clear();
}

IoResult FrameReader::readAvailable(int fd, Frame* out) {
  for (;;) {
    uint8_t* at;
    size_t want;
    // Each receive asks at most for the rest of the header or of this payload, so bytes of the
    // next frame stay in the socket.
    if (got_ < sizeof(head_)) {
      at = reinterpret_cast<uint8_t*>(&head_) + got_;
      want = sizeof(head_) - got_;
    } else {
      // The payload grows with what comes, so a length alone takes no memory.
      const size_t have = got_ - sizeof(head_);
      // Room at least doubles each time it is full: a length of 100000 grows through 16384, 32768
      // and 65536 to 100000. It is never 0 here, as a finished frame has already been returned, so
      // a receive of 0 bytes can only mean that the peer closed.
      if (have == payload_.size())
        payload_.resize(std::min<size_t>(head_.length, have + std::max<size_t>(have, 16384)));
      at = payload_.data() + have;
      want = payload_.size() - have;
    }
    ssize_t n = ::recv(fd, at, want, MSG_DONTWAIT);
    if (n == 0) {
      reset();
      return IoResult::Closed;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // The deadline is looked at only when the socket has run dry, so bytes that have already
        // arrived are still used.
        if (midFrame() && Clock::now() >= frameDeadline()) {
          reset();
          return IoResult::Stalled;
        }
        return IoResult::Timeout;
      }
      reset();
      return errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
    }
    // Taken at the first byte of a frame and not moved by later ones, so a peer that trickles
    // bytes cannot put off the deadline.
    if (got_ == 0) began_ = Clock::now();
    const bool headerWas = got_ >= sizeof(head_);
    got_ += static_cast<size_t>(n);
    if (!headerWas && got_ == sizeof(head_)) {
      if (head_.magic != kMagic) {
        reset();
        return IoResult::BadFrame;
      }
      // Set before the version is judged, so the caller knows the number of the frame it refuses
      // with BadVersion.
      out->seq = head_.seq;
      if (head_.version != kVersion) {
        reset();
        return IoResult::BadVersion;
      }
      if (head_.length > kMaxPayload) {
        reset();
        return IoResult::BadFrame;
      }
      payload_.clear();
    }
    // A frame with length 0 is complete here as soon as its header is, without a further receive.
    if (got_ == sizeof(head_) + head_.length && got_ >= sizeof(head_)) {
      out->type = static_cast<MsgType>(head_.type);
      out->seq = head_.seq;
      out->payload = std::move(payload_);
      reset();
      return IoResult::Ok;
    }
  }
}

IoResult FrameReader::read(int fd, Frame* out, int waitMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    IoResult r = readAvailable(fd, out);
    if (r != IoResult::Timeout) return r;
    // In mid-frame the wait ends at the earlier of the two times, so that readAvailable() gets to
    // report Stalled.
    auto end = midFrame() ? std::min(until, frameDeadline()) : until;
    if (Clock::now() >= until) return IoResult::Timeout;
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, remainingMs(end));
    if (n < 0 && errno != EINTR) return IoResult::Error;
    if (n > 0 && (p.revents & POLLNVAL)) return IoResult::Error;
    // Readable, hung up, an error or the time up: the next read tells which.
  }
}

bool decodeAlarm(const Frame& frame, AlarmMsg* head, std::vector<char>* data) {
  if (frame.type != MsgType::Alarm || frame.payload.size() < sizeof(AlarmMsg)) return false;
  std::memcpy(head, frame.payload.data(), sizeof(*head));
  size_t dataSize = frame.payload.size() - sizeof(*head);
  // The length must match the bytes that follow exactly; a frame with too few or too many is
  // refused. By then head has been overwritten, so it means nothing after false.
  if (head->length != dataSize) return false;
  // The sender may have filled these fields to the last byte; the forced zero lets later code read
  // them as C strings.
  head->alarmer.serialNumber[sizeof(head->alarmer.serialNumber) - 1] = 0;
  head->alarmer.deviceName[sizeof(head->alarmer.deviceName) - 1] = 0;
  head->alarmer.deviceIP[sizeof(head->alarmer.deviceIP) - 1] = 0;
  data->assign(frame.payload.begin() + sizeof(*head), frame.payload.end());
  return true;
}

std::array<uint8_t, kProofSize> loginProof(std::string_view password,
                                          std::span<const uint8_t, kNonceSize> nonce,
                                          std::string_view userName) {
  // HMAC-SHA256 keyed with the password over the nonce followed by the user name. The nonce has a
  // fixed size, so the place where the name starts is never in doubt.
  std::vector<uint8_t> msg(nonce.begin(), nonce.end());
  msg.insert(msg.end(), userName.begin(), userName.end());
  std::array<uint8_t, kProofSize> mac{};
  unsigned int len = 0;
  // An empty key is valid for HMAC; OpenSSL wants a non-null pointer for it.
  static const char kEmpty = 0;
  const void* key = password.empty() ? &kEmpty : password.data();
  HMAC(EVP_sha256(), key, static_cast<int>(password.size()), msg.data(), msg.size(), mac.data(),
       &len);
  return mac;
}

bool proofsEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // Sizes are compared first because CRYPTO_memcmp() takes a single length; its running time does
  // not show where the bytes differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void randomNonce(std::span<uint8_t, kNonceSize> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    // Without a random source a challenge could repeat; stop rather than weaken every login.
    std::abort();
  }
}

int connectTcp(const std::string& host, uint16_t port, int timeoutMs) {
  return connectTcpFrom({}, host, port, timeoutMs);
}

int connectTcpFrom(const std::string& local, const std::string& host, uint16_t port,
                   int timeoutMs) {
  sockaddr_in sa{}, from{};
  if (host.empty() || !resolve(host, port, &sa)) return -1;
  // Port 0 leaves the choice of the local port to the system; only the address is fixed.
  if (!local.empty() && !resolve(local, 0, &from)) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (!local.empty() && ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  if (rc < 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  if (rc < 0) {
    // timeoutMs covers this wait, not the name lookup in resolve().
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (waitReady(fd, POLLOUT, deadline) != IoResult::Ok) {
      ::close(fd);
      return -1;
    }
    int err = 0;
    socklen_t len = sizeof(err);
    // A socket also becomes writable when its connection attempt has failed, so only SO_ERROR
    // tells success from failure.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

int listenTcp(const std::string& address, uint16_t port, uint16_t* boundPort) {
  sockaddr_in sa{};
  if (!resolve(address, port, &sa)) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Lets the port be bound again while old connections on it are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  // With port 0 the system picks the port, and this is how the caller learns which.
  if (boundPort) {
    sockaddr_in got{};
    socklen_t len = sizeof(got);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &len);
    *boundPort = ntohs(got.sin_port);
  }
  return fd;
}

void closeSocket(int fd) {
  if (fd >= 0) ::close(fd);
}

void copyText(char* field, size_t width, std::string_view text) {
  // A width of 0 would make width - 1 wrap round to a huge size. Otherwise the last byte stays
  // zero: "abcdef" in a field of 4 becomes "abc" and its terminator.
  if (width == 0) return;
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

std::string fieldText(const char* field, size_t width) {
  // Stops at the width, so a field without a terminator is not read past its end.
  return std::string(field, ::strnlen(field, width));
}

}  // namespace mvnet::proto
