// The player library as built: the client binds all 13 of its functions by ordinal, and encoded
// pictures sent through the stream server play in it.
#include "real_player_fixture.h"

TEST(RealPlayer, AllThirteenOrdinalsBind) {
  ASSERT_TRUE(qxclient::testing::bindPlayer(QXPLAYSDK_LIBRARY));
  const qxclient::PlayerApi& p = qxclient::player();
  for (auto f : {reinterpret_cast<void*>(p.InitDDraw), reinterpret_cast<void*>(p.RealeseDDraw),
                 reinterpret_cast<void*>(p.Play), reinterpret_cast<void*>(p.Stop),
                 reinterpret_cast<void*>(p.SetVolume), reinterpret_cast<void*>(p.StopSound),
                 reinterpret_cast<void*>(p.PlaySound), reinterpret_cast<void*>(p.OpenStream),
                 reinterpret_cast<void*>(p.InputData), reinterpret_cast<void*>(p.CloseStream),
                 reinterpret_cast<void*>(p.SetStreamOpenMode), reinterpret_cast<void*>(p.SetPicQuality),
                 reinterpret_cast<void*>(p.CaptureImageEx)})
    EXPECT_NE(f, nullptr);
  // A port outside the player's range is refused: the calls reach the real functions.
  EXPECT_EQ(p.Stop(200), FALSE);
  EXPECT_EQ(p.CloseStream(-1), FALSE);
}

using realplayer::RealPlayerTest;

// Encoded camera pictures through the stream server and a TCP viewer into the player: the
// decoded pictures are the source pictures, in order, with their stamps.
TEST_F(RealPlayerTest, TcpViewerDecodesTheSourcePictures) {
  const auto src = realplayer::encodeSource(12);
  ASSERT_EQ(src.frames.size(), 12u);
  const int h = startViewer(QX_LINK_TCP);
  ASSERT_GE(h, 32);
  ASSERT_TRUE(QX_ClientStartCapture(h));
  ASSERT_TRUE(serverNotified(QX_NOTIFY_START));
  for (auto& f : src.frames) write(f);
  ASSERT_TRUE(feedUntilDecoded(src.stamps.back()));
  realplayer::expectSourcePictures(realplayer::decoded(), src, false);
}

// The same over UDP: each frame travels in 1400-byte datagrams that the viewer gathers, and the
// player takes them into its network ring (stream mode 1), where they play on their stamps.
// Until the viewer's join has reached the server nothing arrives, so the key frame is sent again
// until one copy is queued.
TEST_F(RealPlayerTest, UdpViewerDecodesTheSourcePictures) {
  const auto src = realplayer::encodeSource(12);
  ASSERT_EQ(src.frames.size(), 12u);
  const int h = startViewer(QX_LINK_UDP);
  ASSERT_GE(h, 32);
  ASSERT_TRUE(QX_ClientStartCapture(h));
  ASSERT_TRUE(serverNotified(QX_NOTIFY_START));
  for (int tries = 0; tries < 250 && queuedVideo() == 0; ++tries) {
    write(src.frames[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(queuedVideo(), 0) << "the join never reached the server";
  for (size_t i = 1; i < src.frames.size(); ++i) write(src.frames[i]);
  ASSERT_TRUE(feedUntilDecoded(src.stamps.back()));
  realplayer::expectSourcePictures(realplayer::decoded(), src, true);
}
