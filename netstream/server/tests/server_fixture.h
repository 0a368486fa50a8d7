// Starts the process's server on a free loopback port with a queue target for its notifications.
#pragma once

#include <gtest/gtest.h>
#include <testsupport/free_port.h>

#include <memory>
#include <optional>

#include <QXServer.h>
#include <server_testing.h>
#include <win/messages.h>

#include "raw_peer.h"

class ServerTest : public ::testing::Test {
 protected:
  static constexpr UINT kMsg = 0x0400 + 77;

  void SetUp() override {
    qxserver::testing::setListenAddress(INADDR_LOOPBACK);
    target_ = win::createQueueTarget();
    QX_ServerSetMessage(target_, kMsg);
    QX_ServerCheckIP(nullptr);
    QX_ServerCheckPassword(nullptr);
    QX_ServerCheckPasswordEx(nullptr);
    QX_ServerSetStart(nullptr);
    QX_ServerSetStop(nullptr);
    QX_ServerSetBufNum(0, 25);
    qxserver::testing::setAdmissionLimitMs(10000);
  }
  void TearDown() override {
    QX_ServerStop();
    QX_ServerSetMessage(nullptr, 0);
    win::destroyTarget(target_);
  }

  // Channels 0..enabled-1 enabled, `count` channels.
  void startServer(int enabled = 4, uint8_t count = 4) {
    ServerStartParams p{};
    for (int i = 0; i < enabled; ++i) p.channelEnable[i] = 1;
    p.channelCount = count;
    p.maxSendFailures = 5;
    for (int attempt = 0; attempt < 50; ++attempt) {
      port_ = testsupport::freePorts(2);  // the server also serves port + 1
      QX_ServerSetNetPort(port_, 0);
      if (QX_ServerStart(&p) && qxserver::testing::udpReady()) return;
      QX_ServerStop();
    }
    FAIL() << "no free port pair";
  }

  // Next notification with the given code (others are skipped).
  std::optional<MSG> waitNotify(WPARAM code, int timeoutMs = 5000) {
    MSG m;
    while (win::takeMessage(target_, &m, timeoutMs))
      if (m.message == kMsg && m.wParam == code) return m;
    return std::nullopt;
  }
  bool notifyPending(WPARAM code) {
    MSG m;
    while (win::takeMessage(target_, &m, 0))
      if (m.message == kMsg && m.wParam == code) return true;
    return false;
  }

  // Sends a status query and reads up to its answer: every request sent before has been handled
  // (no other status answer may be outstanding).
  static void sync(peer::TcpPeer& v) {
    ASSERT_TRUE(v.send(peer::header(peer::kStatusQuery, 0, 0, 0)));
    ASSERT_TRUE(v.readType(peer::kStatus));
  }

  // A viewer that connected, said hello, logged in and started `channel` over TCP.
  std::unique_ptr<peer::TcpPeer> viewer(uint8_t channel, const char* from = "127.0.0.1", int rcvbuf = 0) {
    auto v = std::make_unique<peer::TcpPeer>();
    EXPECT_TRUE(v->connect(port_, from, rcvbuf));
    EXPECT_TRUE(v->readType(peer::kStatus));
    EXPECT_TRUE(v->send(peer::hello(peer::kLinkTcp)));
    EXPECT_TRUE(v->readType(peer::kStatus));
    EXPECT_TRUE(v->send(peer::login("", "")));
    EXPECT_TRUE(v->send(peer::start(channel, peer::kLinkTcp)));
    sync(*v);
    return v;
  }

  HWND target_ = nullptr;
  uint16_t port_ = 0;
};
