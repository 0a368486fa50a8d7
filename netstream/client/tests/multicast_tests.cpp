// Multicast handles: whole-packet datagrams from the group reach the player once capture is
// started. The program moves into a network namespace of its own before anything else runs, gives
// its loopback a multicast route, and so sends nothing beyond the machine.
#include "client_fixture.h"
#include "own_network.h"

using namespace peer;
using rawsrv::ServerPeer;
using rawsrv::serverPacket;
using rawsrv::stampedFrame;

namespace {
constexpr const char* kGroup = "239.77.1.1";
constexpr uint16_t kGroupPort = 41234;

// Sends whole packets to the group over the loopback.
class GroupSender : public GroupSocket {
 public:
  GroupSender() : GroupSocket(kGroup, kGroupPort) {}
};
}  // namespace

class MulticastTest : public ClientTest {
 protected:
  void SetUp() override {
    if (!kInOwnNetwork) GTEST_SKIP() << namespaceProblem;
    ClientTest::SetUp();
  }
};

TEST_F(MulticastTest, GroupFramesPlayOnlyWhileCaptureIsOn) {
  ASSERT_TRUE(QX_ClientCastGroup(2, kGroup, kGroupPort));
  ASSERT_TRUE(QX_ClientSetTTL(1));
  ServerPeer s;
  const int h = startAgainst(s, QX_LINK_MULTICAST, 2);
  ASSERT_GE(h, 32);
  auto c = qxclient::testing::client().find(h);
  GroupSender g;
  std::vector<Bytes> want;
  for (uint32_t i = 0; i < 4; ++i) want.push_back(stampedFrame(i == 0 ? 1 : 3, i + 1, 1200 + i, 40 * i));
  Bytes bad = serverPacket(kVideo, 1, stampedFrame(1, 99, 300, 0));
  bad[8] ^= 1;  // the length field does not match the datagram
  ASSERT_TRUE(g.send(bad));
  for (auto& f : want) ASSERT_TRUE(g.send(serverPacket(kVideo, f[7], f)));
  ASSERT_TRUE(waitQueued(h, 4));

  ASSERT_TRUE(qxclient::testing::stepFeed());
  EXPECT_TRUE(fake().callsOf(18, 32).empty()) << "capture is not on yet";
  ASSERT_TRUE(QX_ClientStartCapture(h));
  EXPECT_EQ(fake().callsOf(5, 32).size(), 1u) << "the player is started for the group";
  for (int tick = 0; tick < 2; ++tick) ASSERT_TRUE(qxclient::testing::stepFeed());
  ASSERT_TRUE(QX_ClientStopCapture(h));
  ASSERT_TRUE(qxclient::testing::stepFeed());
  auto fed = fake().callsOf(18, 32);
  ASSERT_EQ(fed.size(), 2u) << "nothing after capture stopped";
  EXPECT_EQ(fed[0].data, want[0]);
  EXPECT_EQ(fed[1].data, want[1]);
  ASSERT_TRUE(QX_ClientStartCapture(h));
  for (int tick = 0; tick < 2; ++tick) ASSERT_TRUE(qxclient::testing::stepFeed());
  fed = fake().callsOf(18, 32);
  ASSERT_EQ(fed.size(), 4u);
  EXPECT_EQ(fed[3].data, want[3]);
  EXPECT_EQ(c->video.count(), 0);
}

// A player that will not start makes capture fail, and the frames stay queued; the next start
// that succeeds plays them.
TEST_F(MulticastTest, CaptureFailsWhileThePlayerWillNotStart) {
  ASSERT_TRUE(QX_ClientCastGroup(2, kGroup, kGroupPort));
  ASSERT_TRUE(QX_ClientSetTTL(1));
  ServerPeer s;
  const int h = startAgainst(s, QX_LINK_MULTICAST, 2);
  ASSERT_GE(h, 32);
  GroupSender g;
  const Bytes key = stampedFrame(1, 1, 1200, 0);
  ASSERT_TRUE(g.send(serverPacket(kVideo, key[7], key)));
  ASSERT_TRUE(waitQueued(h, 1));

  fake().failPlay = true;
  EXPECT_FALSE(QX_ClientStartCapture(h));
  ASSERT_TRUE(qxclient::testing::stepFeed());
  EXPECT_TRUE(fake().callsOf(18, 32).empty());
  fake().failPlay = false;
  ASSERT_TRUE(QX_ClientStartCapture(h));
  EXPECT_EQ(fake().callsOf(5, 32).size(), 2u);
  ASSERT_TRUE(qxclient::testing::stepFeed());
  auto fed = fake().callsOf(18, 32);
  ASSERT_EQ(fed.size(), 1u);
  EXPECT_EQ(fed[0].data, key);
}
