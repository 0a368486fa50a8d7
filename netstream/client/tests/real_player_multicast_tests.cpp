// A multicast viewer with the player library as built: whole packets sent to the group decode to
// their source pictures. The program moves into a network namespace of its own before anything
// else runs and gives its loopback a multicast route, so nothing leaves the machine.
#include <string>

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
