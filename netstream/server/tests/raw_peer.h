// A viewer written straight from the protocol's tables with plain sockets: its own header
// encoding, its own framing, so a mistake shared with the server's code cannot hide.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace peer {

using Bytes = std::vector<uint8_t>;

// Packet types and the header, as the protocol lists them.
enum : uint8_t {
  kStart = 1, kStop = 2, kLogin = 6, kText = 7, kKeepAlive = 8, kHello = 9, kBye = 10,
  kStatusQuery = 11, kSetChannelStatus = 12, kGetChannelStatus = 13,
  kStatus = 0x64, kMessage = 0x65, kVideo = 0x66, kAudio = 0x67, kNoData = 0x68, kUdpJoin = 0x69,
  kUdpLeave = 0x6A, kClosing = 0x6C, kChannelStatus = 0x6D,
};
enum : uint8_t { kLinkUdp = 0, kLinkTcp = 1 };

inline Bytes header(uint8_t type, uint8_t channel, uint8_t sub, uint32_t length, uint32_t sync = 0x55AAAA55) {
  Bytes b(12, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(sync >> (8 * i));
  b[4] = type;
  b[5] = channel;
  b[6] = sub;
  for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(length >> (8 * i));
  return b;
}

inline Bytes packet(uint8_t type, uint8_t channel, uint8_t sub, const Bytes& payload) {
  Bytes b = header(type, channel, sub, static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

inline Bytes hello(uint8_t link, const char* ident = nullptr, uint16_t udpPort = 0) {
  Bytes p = {static_cast<uint8_t>(udpPort), static_cast<uint8_t>(udpPort >> 8)};
  if (ident) p.insert(p.end(), ident, ident + std::strlen(ident) + 1);
  return packet(kHello, 0, link, p);
}

inline Bytes login(const std::string& user, const std::string& password, uint8_t channel = 0) {
  Bytes p(120, 0);
  std::memcpy(p.data(), user.data(), std::min<size_t>(user.size(), 79));
  std::memcpy(p.data() + 80, password.data(), std::min<size_t>(password.size(), 39));
  return packet(kLogin, channel, 0, p);
}

inline Bytes start(uint8_t channel, uint8_t link) { return packet(kStart, channel, link, Bytes{0, 0}); }

// A StreamFrame: 16-byte frame header (sync 00 00 01 89, payload length, flags, type, number,
// stamp) and a payload whose bytes follow from the number.
inline Bytes frame(uint8_t type, uint32_t number, size_t total) {
  Bytes f(total, 0);
  const uint32_t sync = 0x89010000;
  for (int i = 0; i < 4; ++i) f[i] = static_cast<uint8_t>(sync >> (8 * i));
  uint16_t payload = static_cast<uint16_t>(total - 16);
  f[4] = static_cast<uint8_t>(payload);
  f[5] = static_cast<uint8_t>(payload >> 8);
  f[6] = type == 4 ? 2 : (type == 1 ? 9 : 1);
  f[7] = type;
  for (int i = 0; i < 4; ++i) f[8 + i] = static_cast<uint8_t>(number >> (8 * i));
  for (size_t i = 16; i < total; ++i) f[i] = static_cast<uint8_t>(number * 7 + i);
  return f;
}

struct Packet {
  uint8_t type = 0, channel = 0, sub = 0;
  int32_t length = 0;
  Bytes payload;
};

class TcpPeer {
 public:
  // Connects from the given loopback address (e.g. "127.0.0.2"); rcvbuf > 0 sets a small receive
  // buffer before connecting.
  bool connect(uint16_t port, const char* from = "127.0.0.1", int rcvbuf = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (rcvbuf > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    int one = 1;  // requests go out as they are written
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~TcpPeer() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

  bool send(const Bytes& b) {
    size_t off = 0;
    while (off < b.size()) {
      ssize_t n = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads exactly n bytes within the time limit.
  bool readExact(uint8_t* out, size_t n, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < n) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, left) != 1) return false;
      ssize_t r = ::recv(fd_, out + got, n - got, 0);
      if (r <= 0) {
        closed_ = true;
        return false;
      }
      got += static_cast<size_t>(r);
    }
    return true;
  }

  // The next packet from the server: a PT_STATUS is the header alone.
  std::optional<Packet> read(int timeoutMs = 5000) {
    uint8_t h[12];
    if (!readExact(h, 12, timeoutMs)) return std::nullopt;
    Packet p;
    if (u32(h) != 0x55AAAA55) return std::nullopt;
    p.type = h[4];
    p.channel = h[5];
    p.sub = h[6];
    p.length = static_cast<int32_t>(u32(h + 8));
    if (p.type == kStatus) return p;
    if (p.length < 0 || p.length > 43008) return std::nullopt;
    p.payload.resize(static_cast<size_t>(p.length));
    if (p.length > 0 && !readExact(p.payload.data(), p.payload.size(), timeoutMs)) return std::nullopt;
    return p;
  }

  // Skips packets until one of the type arrives.
  std::optional<Packet> readType(uint8_t type, int timeoutMs = 5000) {
    for (int i = 0; i < 1000; ++i) {
      auto p = read(timeoutMs);
      if (!p) return std::nullopt;
      if (p->type == type) return p;
    }
    return std::nullopt;
  }

  // True when nothing arrives within the time (used only to show something did not happen).
  bool quietFor(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
  }
  // True when the server closed the connection within the time (remaining bytes are skipped).
  bool closedWithin(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    uint8_t buf[4096];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
      if (r <= 0) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
  bool closed_ = false;
};

class UdpPeer {
 public:
  bool open(const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    socklen_t len = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
    port_ = ntohs(local.sin_port);
    return true;
  }
  // The local port the socket got.
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  ~UdpPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool sendTo(uint16_t port, const Bytes& b) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    return ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(b.size());
  }
  std::optional<Bytes> receive(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
    Bytes b(65536);
    ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
    if (n < 0) return std::nullopt;
    b.resize(static_cast<size_t>(n));
    return b;
  }
  // One whole packet gathered from consecutive datagrams (the first carries the header).
  std::optional<Bytes> receivePacket(int timeoutMs) {
    auto first = receive(timeoutMs);
    if (!first || first->size() < 12 || u32(first->data()) != 0x55AAAA55) return std::nullopt;
    Bytes packet = *first;
    const size_t want = 12 + u32(first->data() + 8);
    while (packet.size() < want) {
      auto d = receive(timeoutMs);
      if (!d) return std::nullopt;
      packet.insert(packet.end(), d->begin(), d->end());
    }
    if (packet.size() != want) return std::nullopt;
    return packet;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace peer
