// Frames over UDP: the join and leave rules (matching by source endpoint, the grace of an
// address-only join), the cutting of a packet into datagrams and the shared socket's send errors.
#include <cerrno>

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
  // A UDP viewer of `channel` whose hello announces u's port and whose join came from it.
  std::unique_ptr<TcpPeer> joinedViewer(uint8_t channel, UdpPeer& u) {
    EXPECT_TRUE(u.open("127.0.0.1"));
    auto v = udpViewer(channel, "127.0.0.1", u.port());
    EXPECT_TRUE(u.sendTo(port_ + 1, control(kUdpJoin)));
    syncUdp(u);
    return v;
  }
  // Key frames of the channel, one every 50 ms, until one reaches the peer (a viewer that joined by
  // address alone gets frames only once the grace has passed); that packet.
  std::optional<Bytes> probeUntilReceived(UdpPeer& u, int channel) {
    for (uint32_t n = 0; n < 100; ++n) {
      const Bytes f = frame(1, 10000 + n, 300);
      QX_ServerWriteData(channel, f.data(), static_cast<int>(f.size()), 1, 0);
      if (auto p = u.receivePacket(50)) return p;
    }
    return std::nullopt;
  }
  // A TCP viewer asking for UDP frames on `channel`, admitted and started; its hello announces
  // `udpPort` (0: none, as a viewer that joins from an unbound socket may).
  std::unique_ptr<TcpPeer> udpViewer(uint8_t channel, const char* from = "127.0.0.1", uint16_t udpPort = 0) {
    auto v = std::make_unique<TcpPeer>();
    EXPECT_TRUE(v->connect(port_, from));
    EXPECT_TRUE(v->readType(kStatus));
    EXPECT_TRUE(v->send(hello(kLinkUdp, nullptr, udpPort)));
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
  auto v = joinedViewer(1, u);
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
  const Bytes f1 = frame(1, 1, 500);
  QX_ServerWriteData(0, f1.data(), static_cast<int>(f1.size()), 1, 0);
  EXPECT_FALSE(own.receive(300)) << "no destination yet";
  // The proper join (by address: the hello announced no port) brings the stream.
  ASSERT_TRUE(own.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(own);
  ASSERT_TRUE(probeUntilReceived(own, 0));
  Bytes f2 = frame(3, 2, 500);
  QX_ServerWriteData(0, f2.data(), static_cast<int>(f2.size()), 3, 0);
  auto d = own.receive(5000);
  ASSERT_TRUE(d);
  EXPECT_EQ(Bytes(d->begin() + 12, d->end()), f2);
  EXPECT_FALSE(foreign.receive(100));
}

TEST_F(UdpServerTest, LeaveClosesOnlyTheJoinedViewer) {
  startServer();
  UdpPeer joined, stranger;
  ASSERT_TRUE(joined.open("127.0.0.1"));
  ASSERT_TRUE(stranger.open("127.0.0.1"));  // same address, another port
  auto v = udpViewer(0, "127.0.0.1", joined.port());
  ASSERT_TRUE(joined.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(joined);
  // Served over the joined endpoint: the server matched the join to the viewer (it does so once the
  // viewer's start has been handled, which may come after the start's answer).
  ASSERT_TRUE(probeUntilReceived(joined, 0));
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

// Two viewers on one host: each join is matched by the port its viewer announced, whatever the
// order the joins come in.
TEST_F(UdpServerTest, ViewersOnOneHostGetTheirOwnChannels) {
  startServer();
  UdpPeer a, b;
  ASSERT_TRUE(a.open("127.0.0.1"));
  ASSERT_TRUE(b.open("127.0.0.1"));
  auto va = udpViewer(0, "127.0.0.1", a.port());
  auto vb = udpViewer(1, "127.0.0.1", b.port());
  ASSERT_TRUE(b.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(b);
  ASSERT_TRUE(a.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(a);
  const Bytes f0 = frame(1, 100, 3000), f1 = frame(1, 101, 3000);
  QX_ServerWriteData(0, f0.data(), static_cast<int>(f0.size()), 1, 0);
  QX_ServerWriteData(1, f1.data(), static_cast<int>(f1.size()), 1, 0);
  auto pa = a.receivePacket(5000), pb = b.receivePacket(5000);
  ASSERT_TRUE(pa);
  ASSERT_TRUE(pb);
  EXPECT_EQ(Bytes(pa->begin() + 12, pa->end()), f0);
  EXPECT_EQ(Bytes(pb->begin() + 12, pb->end()), f1);
}

// A join from another socket of the viewer's host, sent before the viewer's hello, neither takes
// the stream nor blocks the viewer's own join; its leave closes nothing.
TEST_F(UdpServerTest, EarlyJoinFromAnotherSocketTakesNothing) {
  startServer();
  UdpPeer own, stranger;
  ASSERT_TRUE(own.open("127.0.0.1"));
  ASSERT_TRUE(stranger.open("127.0.0.1"));
  ASSERT_TRUE(stranger.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(stranger);
  auto v = udpViewer(2, "127.0.0.1", own.port());
  ASSERT_TRUE(own.sendTo(port_ + 1, control(kUdpJoin)));
  syncUdp(own);
  ASSERT_TRUE(stranger.sendTo(port_ + 1, control(kUdpLeave)));
  syncUdp(stranger);
  const Bytes f = frame(1, 7, 2000);
  QX_ServerWriteData(2, f.data(), static_cast<int>(f.size()), 1, 0);
  auto p = own.receivePacket(5000);
  ASSERT_TRUE(p);
  EXPECT_EQ(Bytes(p->begin() + 12, p->end()), f);
  EXPECT_FALSE(stranger.receive(1500)) << "past the grace too";
  sync(*v);  // still served
}

// A viewer that sends its join from an unbound socket (its hello's port value is not the join's
// source port) gets its stream once the grace has passed; one endpoint never serves two viewers.
TEST_F(UdpServerTest, AddressOnlyJoinAfterTheGraceAndOneEndpointPerViewer) {
  startServer();
  UdpPeer u;
  ASSERT_TRUE(u.open("127.0.0.1"));
  const uint16_t announced = u.port() == 65535 ? 65534 : u.port() + 1;
  auto first = udpViewer(0, "127.0.0.1", announced);
  auto second = udpViewer(1, "127.0.0.1", 0);
  ASSERT_TRUE(u.sendTo(port_ + 1, control(kUdpJoin)));
  ASSERT_TRUE(u.sendTo(port_ + 1, control(kUdpJoin)));  // again: still one viewer's
  syncUdp(u);
  ASSERT_TRUE(probeUntilReceived(u, 0)) << "the earliest waiting viewer takes the join after the grace";
  const Bytes f1 = frame(1, 2, 800);
  for (int i = 0; i < 10; ++i) QX_ServerWriteData(1, f1.data(), static_cast<int>(f1.size()), 1, 0);
  EXPECT_FALSE(u.receive(500)) << "the second viewer's frames do not come to the same endpoint";
}

// A full shared socket (would-block) holds the packet up; it goes on from the datagram that
// failed, so the viewer gathers each datagram once, and the viewer stays.
TEST_F(UdpServerTest, WouldBlockIsWaitedOutAndTheSendResumes) {
  startServer();
  UdpPeer u;
  auto v = joinedViewer(1, u);
  const Bytes f = frame(1, 5, 43008);
  for (int err : {EAGAIN, ENOBUFS}) {
    SCOPED_TRACE(err);
    qxserver::testing::failUdpSends(5, 20, err);  // more than the maximum of failures
    QX_ServerWriteData(1, f.data(), static_cast<int>(f.size()), 1, 0);
    auto p = u.receivePacket(5000);
    ASSERT_TRUE(p);
    EXPECT_EQ(Bytes(p->begin() + 12, p->end()), f);
  }
  EXPECT_FALSE(u.receive(200)) << "no datagram came twice";
  sync(*v);
}

// Other send errors count: below the maximum the packet goes on from the failed datagram, past it
// the viewer is closed.
TEST_F(UdpServerTest, SendErrorsCountAndClosePastTheMaximum) {
  startServer();
  UdpPeer u;
  auto v = joinedViewer(3, u);
  const Bytes f = frame(1, 9, 20000);
  qxserver::testing::failUdpSends(3, 4, EPERM);
  QX_ServerWriteData(3, f.data(), static_cast<int>(f.size()), 1, 0);
  auto p = u.receivePacket(5000);
  ASSERT_TRUE(p);
  EXPECT_EQ(Bytes(p->begin() + 12, p->end()), f);
  sync(*v);
  qxserver::testing::failUdpSends(0, 1000, EPERM);
  QX_ServerWriteData(3, f.data(), static_cast<int>(f.size()), 1, 0);
  EXPECT_TRUE(v->closedWithin(5000));
  qxserver::testing::failUdpSends(0, 0, 0);
}
