// A multicast viewer with the player library as built: whole packets sent to the group decode to
// their source pictures. The program moves into a network namespace of its own before anything
// else runs and gives its loopback a multicast route, so nothing leaves the machine.
#include <cstdio>
#include <string>
#include <vector>

#include "own_network.h"
#include "real_player_fixture.h"

namespace {
constexpr const char* kGroup = "239.77.1.2";
constexpr uint16_t kGroupPort = 41236;

// What a capture application multicasting its channel sends: one whole packet per datagram.
class GroupSender {
 public:
  bool sendFrame(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> d(12 + frame.size(), 0);
    const uint32_t sync = 0x55AAAA55, length = static_cast<uint32_t>(frame.size());
    std::memcpy(&d[0], &sync, 4);
    d[4] = 0x66;       // video
    d[6] = frame[7];   // the frame's kind
    std::memcpy(&d[8], &length, 4);
    std::memcpy(&d[12], frame.data(), frame.size());
    return socket_.send(d);
  }

 private:
  GroupSocket socket_{kGroup, kGroupPort};
};

class RealPlayerMulticastTest : public realplayer::RealPlayerTest {
 protected:
  void SetUp() override {
    if (!kInOwnNetwork) GTEST_SKIP() << namespaceProblem;
    RealPlayerTest::SetUp();
  }
};

}  // namespace

// The viewer keeps its control connection to the stream server and reads the group; the frames
// wait in its queue until capture starts, then play in order.
TEST_F(RealPlayerMulticastTest, GroupViewerDecodesTheSourcePictures) {
  const auto src = realplayer::encodeSource(12);
  ASSERT_EQ(src.frames.size(), 12u);
  ASSERT_TRUE(QX_ClientCastGroup(1, kGroup, kGroupPort));
  ASSERT_TRUE(QX_ClientSetTTL(1));
  const int h = startViewer(QX_LINK_MULTICAST);
  ASSERT_GE(h, 32);
  GroupSender g;
  for (auto& f : src.frames) ASSERT_TRUE(g.sendFrame(f));
  for (int i = 0; i < 5000 && queuedVideo() < static_cast<int>(src.frames.size()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(queuedVideo(), static_cast<int>(src.frames.size()));
  ASSERT_TRUE(QX_ClientStartCapture(h));
  ASSERT_TRUE(feedUntilDecoded(src.stamps.back()));
  realplayer::expectSourcePictures(realplayer::decoded(), src, false);
}

// Recording first, then capture: the group still carries the frames, so the server is never asked
// to send (it has no way to send to a group viewer and would close it), and capture still starts
// the player. The recording holds the group's frames as they came.
TEST_F(RealPlayerMulticastTest, RecordingBeforeCaptureStillPlaysTheGroupAndKeepsTheConnection) {
  const auto src = realplayer::encodeSource(12);
  ASSERT_EQ(src.frames.size(), 12u);
  ASSERT_TRUE(QX_ClientCastGroup(1, kGroup, kGroupPort));
  ASSERT_TRUE(QX_ClientSetTTL(1));
  const int h = startViewer(QX_LINK_MULTICAST, "group viewer");
  ASSERT_GE(h, 32);
  ASSERT_TRUE(serverNotified(QX_NOTIFY_IDENTIFIED));
  const std::string path = ::testing::TempDir() + "qxclient_group_recording.bin";
  ASSERT_TRUE(QX_ClientStartCaptureFile(h, path.c_str()));
  ASSERT_TRUE(QX_ClientStartCapture(h));

  // The server handles one viewer's requests in order: whatever the two starts sent is seen before
  // the status request that follows them.
  ASSERT_TRUE(QX_ClientSetChannelStatus(h, 1, 1));
  bool askedToSend = false, statusSeen = false;
  for (MSG m; !statusSeen && win::takeMessage(serverTarget_, &m, 5000);) {
    if (m.message != kServerMsg) continue;
    askedToSend = askedToSend || m.wParam == QX_NOTIFY_START;
    statusSeen = m.wParam == QX_NOTIFY_SET_STATUS;
  }
  ASSERT_TRUE(statusSeen);
  EXPECT_FALSE(askedToSend);

  // The capture application serves its channel as well as multicasting it.
  GroupSender g;
  std::vector<uint8_t> sent;
  for (auto& f : src.frames) {
    write(f);
    ASSERT_TRUE(g.sendFrame(f));
    sent.insert(sent.end(), f.begin(), f.end());
  }
  for (int i = 0; i < 5000 && queuedVideo() < static_cast<int>(src.frames.size()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(queuedVideo(), static_cast<int>(src.frames.size()));
  ASSERT_TRUE(feedUntilDecoded(src.stamps.back()));
  realplayer::expectSourcePictures(realplayer::decoded(), src, false);

  EXPECT_EQ(QX_ClientGetState(h), QX_CLIENT_CONNECTED);
  WORD inUse = 0;
  QX_ServerGetState(&inUse);
  EXPECT_EQ(inUse, 1);
  ASSERT_TRUE(QX_ClientStopCaptureFile(h));
  std::vector<uint8_t> recorded;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int ch; (ch = std::fgetc(f)) != EOF;) recorded.push_back(static_cast<uint8_t>(ch));
    std::fclose(f);
  }
  EXPECT_EQ(recorded, sent);
  std::remove(path.c_str());
}
