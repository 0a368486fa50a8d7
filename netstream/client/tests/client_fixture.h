// A raw server peer written from the protocol's tables with plain sockets, and a fixture that
// binds the stand-in player and drives the feed tick with the settable clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <QXClient.h>
#include <client_testing.h>
#include <win/clock.h>
#include <win/messages.h>

#include "../../server/tests/raw_peer.h"
#include "fake_player/fake_player.h"

namespace rawsrv {

using peer::Bytes;
using peer::Packet;

// A listening socket on a loopback port (0: one the kernel picks) and the one viewer connection
// it accepted.
class ServerPeer {
 public:
  explicit ServerPeer(uint16_t port = 0) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 4);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ServerPeer() {
    if (conn_ >= 0) ::close(conn_);
    ::close(listen_);
  }
  uint16_t port() const { return port_; }
  int fd() const { return conn_; }

  bool accept(int timeoutMs = 5000) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    if (conn_ >= 0) ::close(conn_);
    conn_ = ::accept(listen_, nullptr, nullptr);
    return conn_ >= 0;
  }
  bool send(const Bytes& b) { return ::send(conn_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size()); }
  void closeConnection() {
    if (conn_ >= 0) ::close(conn_);
    conn_ = -1;
  }

  bool readExact(uint8_t* out, size_t n, int timeoutMs) {
    size_t got = 0;
    while (got < n) {
      pollfd p{conn_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) != 1) return false;
      ssize_t r = ::recv(conn_, out + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  // The next request of the viewer: header and `length` payload bytes.
  std::optional<Packet> read(int timeoutMs = 5000) {
    uint8_t h[12];
    if (!readExact(h, 12, timeoutMs)) return std::nullopt;
    if (peer::u32(h) != 0x55AAAA55) return std::nullopt;
    Packet p;
    p.type = h[4];
    p.channel = h[5];
    p.sub = h[6];
    p.length = static_cast<int32_t>(peer::u32(h + 8));
    if (p.length < 0 || p.length > 4096) return std::nullopt;
    p.payload.resize(static_cast<size_t>(p.length));
    if (p.length > 0 && !readExact(p.payload.data(), p.payload.size(), timeoutMs)) return std::nullopt;
    return p;
  }
  // Skips requests until one of the type (keep-alives and others may come between).
  std::optional<Packet> readType(uint8_t type, int timeoutMs = 5000) {
    for (int i = 0; i < 200; ++i) {
      auto p = read(timeoutMs);
      if (!p) return std::nullopt;
      if (p->type == type) return p;
    }
    return std::nullopt;
  }
  // True when the viewer closed its end within the time.
  bool closedWithin(int ms) {
    uint8_t buf[256];
    for (;;) {
      pollfd p{conn_, POLLIN, 0};
      if (::poll(&p, 1, ms) != 1) return false;
      if (::recv(conn_, buf, sizeof buf, 0) <= 0) return true;
    }
  }

 private:
  int listen_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

// A server packet.
inline Bytes serverPacket(uint8_t type, uint8_t sub, const Bytes& payload) { return peer::packet(type, 0, sub, payload); }
// A StreamFrame with the time stamp set (bytes 12..15).
inline Bytes stampedFrame(uint8_t type, uint32_t number, size_t total, uint32_t stamp) {
  Bytes f = peer::frame(type, number, total);
  for (int i = 0; i < 4; ++i) f[12 + i] = static_cast<uint8_t>(stamp >> (8 * i));
  return f;
}

}  // namespace rawsrv

class ClientTest : public ::testing::Test {
 protected:
  static constexpr UINT kMsg = 0x0400 + 91;

  static void SetUpTestSuite() {
    win::clock::useManual(1'000'000, 0);
    ASSERT_TRUE(qxclient::testing::bindPlayer(FAKE_PLAYER_LIBRARY));
  }
  void SetUp() override {
    FakePlayer_State()->reset();
    target_ = win::createQueueTarget();
    QX_ClientSetNetPort(1, 0);
    QX_ClientSetConnectTimeout(10);
  }
  void TearDown() override {
    for (int h = 32; h < 64; ++h) QX_ClientStop(h);
    QX_ClientStartup(0, nullptr);
    win::destroyTarget(target_);
  }
  fakeplayer::State& fake() { return *FakePlayer_State(); }

  // Starts a handle against the raw server and reads its hello and login.
  int startAgainst(rawsrv::ServerPeer& s, uint8_t link = QX_LINK_TCP, uint8_t channel = 1,
                   const char* ident = nullptr, ClientDataCallback cb = nullptr) {
    ClientStartParams p{};
    p.channel = channel;
    p.linkMode = link;
    p.serverAddress = "127.0.0.1";
    p.serverPort = s.port();
    p.identification = ident;
    p.window = target_;
    int h = QX_ClientStart(&p, cb);
    if (h < 0) return h;
    EXPECT_TRUE(s.accept());
    EXPECT_TRUE(s.readType(peer::kHello));
    EXPECT_TRUE(s.readType(peer::kLogin));
    return h;
  }

  // Waits until the handle's queues hold `video` frames (the readers run on their own threads).
  static bool waitQueued(int handle, int video, int timeoutMs = 5000) {
    auto c = qxclient::testing::client().find(handle);
    for (int i = 0; c && i < timeoutMs; ++i) {
      if (c->video.count() == video) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  HWND target_ = nullptr;
};
