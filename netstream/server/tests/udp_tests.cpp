// Frames over UDP: the join and leave rules and the cutting of a packet into datagrams.
#include "server_fixture.h"

using namespace peer;

namespace {
Bytes control(uint8_t type, uint32_t length = 12) { return header(type, 0, 0, length); }
}  // namespace

class UdpServerTest : public ServerTest {
 protected:
  // Sends a status query datagram and waits for its answer: every datagram sent before from this
  // peer has been handled.
  void syncUdp(UdpPeer& u) {
    ASSERT_TRUE(u.sendTo(port_ + 1, control(kStatusQuery)));
    for (int i = 0; i < 100; ++i) {
      auto d = u.receive(5000);
      ASSERT_TRUE(d);
      if (d->size() == 12 && (*d)[4] == kStatus) return;
    }
    FAIL() << "no status answer";
  }
  // A TCP viewer asking for UDP frames on `channel`, admitted and started.
  std::unique_ptr<TcpPeer> udpViewer(uint8_t channel, const char* from = "127.0.0.1") {
    auto v = std::make_unique<TcpPeer>();
    EXPECT_TRUE(v->connect(port_, from));
    EXPECT_TRUE(v->readType(kStatus));
    EXPECT_TRUE(v->send(hello(kLinkUdp)));
    EXPECT_TRUE(v->readType(kStatus));
    EXPECT_TRUE(v->send(login("", "")));
    EXPECT_TRUE(v->send(start(channel, kLinkUdp)));
    sync(*v);
    return v;
  }
};

TEST_F(UdpServerTest, LargestFrameTravelsAs31Datagrams) {
  startServer();
  UdpPeer u;
  ASSERT_TRUE(u.open("127.0.0.1"));
  auto v = udpViewer(1);
  ASSERT_TRUE(u.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(u);
  Bytes f = frame(1, 42, 43008);
  QX_ServerWriteData(1, f.data(), static_cast<int>(f.size()), 1, 0);
  Bytes joined;
  for (int i = 0; i < 31; ++i) {
    auto d = u.receive(5000);
    ASSERT_TRUE(d) << "datagram " << i;
    EXPECT_EQ(d->size(), i < 30 ? 1400u : 1020u) << "datagram " << i;
    joined.insert(joined.end(), d->begin(), d->end());
  }
  ASSERT_EQ(joined.size(), 12u + 43008u);
  EXPECT_EQ(Bytes(joined.begin(), joined.begin() + 12), header(kVideo, 0, 1, 43008));
  EXPECT_EQ(Bytes(joined.begin() + 12, joined.end()), f);
}

TEST_F(UdpServerTest, JoinFromAForeignAddressIsRefused) {
  startServer();
  UdpPeer foreign, own;
  ASSERT_TRUE(foreign.open("127.0.0.2"));
  ASSERT_TRUE(own.open("127.0.0.1"));
  auto v = udpViewer(0, "127.0.0.1");
  ASSERT_TRUE(foreign.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(foreign);
  ASSERT_TRUE(own.sendTo(port_ + 1, control(kUdpJoin, 0)));  // a length field of 0: ignored
  syncUdp(own);
  Bytes f1 = frame(1, 1, 500);
  QX_ServerWriteData(0, f1.data(), static_cast<int>(f1.size()), 1, 0);
  EXPECT_FALSE(own.receive(300)) << "no destination yet";
  // The proper join takes the queued frame and the next.
  ASSERT_TRUE(own.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(own);
  Bytes f2 = frame(3, 2, 500);
  QX_ServerWriteData(0, f2.data(), static_cast<int>(f2.size()), 3, 0);
  for (const Bytes& f : {f1, f2}) {
    auto d = own.receive(5000);
    ASSERT_TRUE(d);
    EXPECT_EQ(Bytes(d->begin() + 12, d->end()), f);
  }
  EXPECT_FALSE(foreign.receive(100));
}

TEST_F(UdpServerTest, LeaveClosesOnlyTheJoinedViewer) {
  startServer();
  UdpPeer joined, stranger;
  ASSERT_TRUE(joined.open("127.0.0.1"));
  ASSERT_TRUE(stranger.open("127.0.0.1"));  // same address, another port
  auto v = udpViewer(0);
  ASSERT_TRUE(joined.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(joined);
  ASSERT_TRUE(stranger.sendTo(port_ + 1, control(kUdpLeave)));
  syncUdp(stranger);
  sync(*v);  // still served
  ASSERT_TRUE(joined.sendTo(port_ + 1, control(kUdpLeave)));
  ASSERT_TRUE(v->readType(kClosing));
  EXPECT_TRUE(v->closedWithin(5000));
}

TEST_F(UdpServerTest, StatusQueryDatagramIsAnswered) {
  startServer(3, 5);
  UdpPeer u;
  ASSERT_TRUE(u.open());
  ASSERT_TRUE(u.sendTo(port_ + 1, control(kStatusQuery)));
  auto d = u.receive(5000);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), 12u);
  EXPECT_EQ((*d)[4], kStatus);
  EXPECT_EQ((*d)[5], 5);
  EXPECT_EQ(u32(d->data() + 8), 0xFFFFFFF8u);
}

TEST_F(UdpServerTest, UdpViewerWithoutAddressIsClosedAfterTooManyFailures) {
  startServer();
  auto v = udpViewer(2);  // never joins
  Bytes f = frame(1, 1, 300);
  bool closed = false;
  // Every attempt to send fails; past the maximum (5) the viewer is dropped.
  for (int i = 0; i < 200 && !closed; ++i) {
    QX_ServerWriteData(2, f.data(), static_cast<int>(f.size()), 1, 0);
    closed = v->closedWithin(50);
  }
  EXPECT_TRUE(closed);
}
