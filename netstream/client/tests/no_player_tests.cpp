// Without the player library nothing can be played: starts fail cleanly and leave nothing behind.
#include "client_fixture.h"

TEST(WithoutPlayer, StartFailsCleanly) {
  ASSERT_FALSE(qxclient::testing::bindPlayer("/nonexistent/QXPlaySDK.dll"));
  rawsrv::ServerPeer s;
  ClientStartParams p{};
  p.serverAddress = "127.0.0.1";
  p.serverPort = s.port();
  p.linkMode = QX_LINK_TCP;
  EXPECT_EQ(QX_ClientStart(&p, nullptr), -1);
  EXPECT_EQ(QX_ClientGetConnectStatus(nullptr), 0);
  EXPECT_EQ(QX_ClientAudioVolume(100), FALSE);
  EXPECT_EQ(QX_ClientStartup(0, nullptr), 0);
  // A module that lacks one of the ordinals is not bound either: the base layer has none.
  EXPECT_FALSE(qxclient::testing::bindPlayer(ORDINAL_LESS_LIBRARY));
}
