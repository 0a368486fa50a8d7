#include <mvnet/buffered_frame_reader.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mvnet::proto {
namespace {

// What one receive asks for at least: several pictures of a live stream.
constexpr size_t kReceiveBytes = size_t{64} << 10;

int msUntil(BufferedFrameReader::Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - BufferedFrameReader::Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 1 << 30));
}

}  // namespace

BufferedFrameReader::BufferedFrameReader(int frameDeadlineMs, Wait wait) : deadlineMs_(frameDeadlineMs), wait_(wait) {}

bool waitInReceive(int fd, int waitMs) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  timeval t{waitMs / 1000, (waitMs % 1000) * 1000};
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t) == 0;
}

IoResult BufferedFrameReader::take(Frame* out) {
  const size_t have = end_ - begin_;
  if (have < sizeof(FrameHeader)) return IoResult::Timeout;
  FrameHeader h;
  std::memcpy(&h, buffer_.data() + begin_, sizeof h);
  // The header is judged as soon as it is in, as FrameReader does: a bad one ends the link.
  if (h.magic != kMagic || (h.version == kVersion && h.length > kMaxPayload)) {
    begin_ = end_ = 0;
    return IoResult::BadFrame;
  }
  if (h.version != kVersion) {
    out->seq = h.seq;
    begin_ = end_ = 0;
    return IoResult::BadVersion;
  }
  if (have < sizeof h + h.length) return IoResult::Timeout;
  const uint8_t* payload = buffer_.data() + begin_ + sizeof h;
  out->type = static_cast<MsgType>(h.type);
  out->seq = h.seq;
  out->payload.assign(payload, payload + h.length);
  begin_ += sizeof h + h.length;
  if (begin_ == end_) begin_ = end_ = 0;
  else began_ = Clock::now();  // the next frame has begun
  return IoResult::Ok;
}

void BufferedFrameReader::makeRoom() {
  size_t need = sizeof(FrameHeader);
  if (end_ - begin_ >= sizeof(FrameHeader)) {
    FrameHeader h;
    std::memcpy(&h, buffer_.data() + begin_, sizeof h);
    need += h.length;  // checked by take(): at most kMaxPayload
  }
  need = std::max(need, kReceiveBytes);
  if (begin_ > 0 && buffer_.size() - end_ < need) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < need) buffer_.resize(end_ + need);
}

IoResult BufferedFrameReader::read(int fd, Frame* out, int waitMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    if (IoResult r = take(out); r != IoResult::Timeout) return r;
    const bool waiting = drained_;
    if (waiting) {
      // Nothing more was there a moment ago: wait for the socket rather than ask it again.
      const auto end = midFrame() ? std::min(until, began_ + std::chrono::milliseconds(deadlineMs_)) : until;
      if (midFrame() && Clock::now() >= began_ + std::chrono::milliseconds(deadlineMs_)) {
        begin_ = end_ = 0;
        return IoResult::Stalled;
      }
      if (Clock::now() >= until) return IoResult::Timeout;
      if (wait_ == Wait::Poll) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, msUntil(end));
        if (n < 0 && errno != EINTR) return IoResult::Error;
        if (n > 0 && (p.revents & POLLNVAL)) return IoResult::Error;
      }
      drained_ = false;  // readable, hung up, an error or the time up: the receive tells which
    }
    makeRoom();
    const size_t room = buffer_.size() - end_;
    // Waiting in the receive: its time-out is the socket's, so a frame's deadline and the
    // caller's wait may be passed by up to one such time-out.
    const int flags = waiting && wait_ == Wait::InReceive ? 0 : MSG_DONTWAIT;
    const ssize_t n = ::recv(fd, buffer_.data() + end_, room, flags);
    if (n == 0) {
      begin_ = end_ = 0;
      return IoResult::Closed;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        drained_ = true;
        continue;
      }
      begin_ = end_ = 0;
      return errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
    }
    if (end_ == begin_) began_ = Clock::now();
    end_ += static_cast<size_t>(n);
    drained_ = static_cast<size_t>(n) < room;
  }
}

}  // namespace mvnet::proto
