// Multicast handles: whole-packet datagrams from the group reach the player once capture is
// started. The program moves into a network namespace of its own before anything else runs, gives
// its loopback a multicast route, and so sends nothing beyond the machine.
#include <sched.h>

#include <cstdlib>

#include "client_fixture.h"

using namespace peer;
using rawsrv::ServerPeer;
using rawsrv::serverPacket;
using rawsrv::stampedFrame;

namespace {
std::string namespaceProblem;

bool enterOwnNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) {
    namespaceProblem = std::string("no network namespace of our own: ") + std::strerror(errno);
    return false;
  }
  if (std::system("ip link set lo up && ip link set lo multicast on && "
                  "ip route add 224.0.0.0/4 dev lo src 127.0.0.1") != 0) {
    namespaceProblem = "the loopback of the namespace takes no multicast route";
    return false;
  }
  return true;
}
// Before main, so that every thread and socket of the program lives in the new namespace.
const bool kInOwnNetwork = enterOwnNetwork();

constexpr const char* kGroup = "239.77.1.1";
constexpr uint16_t kGroupPort = 41234;

// Sends whole packets to the group over the loopback.
class GroupSender {
 public:
  GroupSender() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{htonl(INADDR_LOOPBACK)};
    ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    unsigned char loop = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  }
  ~GroupSender() { ::close(fd_); }
  bool send(const Bytes& d) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kGroupPort);
    ::inet_pton(AF_INET, kGroup, &to.sin_addr);
    return ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(d.size());
  }

 private:
  int fd_;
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
