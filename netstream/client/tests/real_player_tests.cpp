// The player library as built: the client binds all 13 of its functions by ordinal, and encoded
// pictures sent through the stream server play in it.
#include "real_player_fixture.h"

#include <atomic>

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

namespace {
struct CapturedPicture {
  DWORD size, width, height;
};
std::mutex gCapturedLock;
std::vector<CapturedPicture> gCaptured;
void recordCaptured(int, const BYTE*, DWORD size, DWORD width, DWORD height, DWORD, DWORD, DWORD) {
  std::lock_guard g(gCapturedLock);
  gCaptured.push_back({size, width, height});
}
}  // namespace

// A stream above CIF (704 x 288, which the card does not make but another server may send): the
// picture callback gets the whole picture, since the handle's buffer holds it.
TEST_F(RealPlayerTest, PictureCallbackGetsPicturesLargerThanCif) {
  const auto src = realplayer::encodeSource(2, 1000, 2);
  ASSERT_EQ(src.frames.size(), 2u);
  const int h = startViewer(QX_LINK_TCP);
  ASSERT_GE(h, 32);
  ASSERT_TRUE(QX_ClientSetCapPicCallBack(h, recordCaptured));
  ASSERT_TRUE(QX_ClientStartCapture(h));
  ASSERT_TRUE(serverNotified(QX_NOTIFY_START));
  for (auto& f : src.frames) write(f);
  const auto captured = [] {
    std::lock_guard g(gCapturedLock);
    return gCaptured;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (captured().size() < src.frames.size() && std::chrono::steady_clock::now() < end) {
    EXPECT_TRUE(qxclient::testing::stepFeed());
    win::clock::advance(40);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // frames still on the way
  }
  QX_ClientSetCapPicCallBack(h, nullptr);
  const auto got = captured();
  ASSERT_EQ(got.size(), src.frames.size());
  for (const auto& p : got) {
    EXPECT_EQ(p.width, 704u);
    EXPECT_EQ(p.height, 288u);
    EXPECT_EQ(p.size, 704u * 288 * 4);
  }
}

namespace {
// The viewer stopped from its own player port's picture callback, on the player's thread.
std::atomic<int> gStopHandle{-1};
std::atomic<bool> gStopCapture{false};
std::atomic<bool> gStopReturned{false};
std::atomic<BOOL> gStopResult{FALSE};
void CALLBACK stopOnFirstPicture(LONG port, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG total, LONG played) {
  realplayer::recordDecoded(port, buffer, size, info, total, played);
  if (!info || info->type != QXPLAY_T_YV12) return;
  const int h = gStopHandle.exchange(-1);
  if (h < 0) return;
  gStopResult = gStopCapture ? QX_ClientStopCapture(h) : QX_ClientStop(h);
  gStopReturned = true;
}
}  // namespace

TEST_F(RealPlayerTest, StopFromThePlayerPictureCallbackReturns) {
  const auto src = realplayer::encodeSource(12);
  ASSERT_EQ(src.frames.size(), 12u);
  for (bool capture : {true, false}) {
    SCOPED_TRACE(capture ? "QX_ClientStopCapture" : "QX_ClientStop");
    {
      std::lock_guard g(realplayer::gDecodedLock);
      realplayer::gDecoded.clear();
    }
    const int h = startViewer(QX_LINK_UDP);
    ASSERT_GE(h, 32);
    ASSERT_EQ(setDecCallBack_(static_cast<LONG>(QX_ClientGetPlayChannel(h)), stopOnFirstPicture), TRUE);
    gStopReturned = false;
    gStopCapture = capture;
    gStopHandle = h;
    ASSERT_TRUE(QX_ClientStartCapture(h));
    ASSERT_TRUE(serverNotified(QX_NOTIFY_START));
    for (int tries = 0; tries < 250 && queuedVideo() == 0; ++tries) {
      write(src.frames[0]);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(queuedVideo(), 0) << "the join never reached the server";
    for (size_t i = 1; i < src.frames.size(); ++i) write(src.frames[i]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gStopReturned && std::chrono::steady_clock::now() < end) {
      qxclient::testing::stepFeed();
      win::clock::advance(40);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(gStopReturned) << "the stop never returned";
    EXPECT_EQ(gStopResult.load(), TRUE);
    QX_ClientStop(h);
    handle_ = -1;
  }
}
