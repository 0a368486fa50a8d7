// Handles, the connection start as the server sees it, capture start and stop, keep-alive, and the
// control exports, against a raw server peer.
#include <cstring>

#include "client_fixture.h"

#include <testsupport/free_port.h>
#include <ddraw/ddraw.h>

using namespace peer;
using rawsrv::ServerPeer;
using rawsrv::serverPacket;

// Takes one TCP handle through its whole life and checks both ends at each step: the packets the
// raw server reads and the calls the fake player records. The hello and the login are taken with
// read(), which skips nothing, so the test also fails if another packet comes before or between
// them.
TEST_F(ClientTest, StartSaysHelloJoinsLogsInAndOpensAPlayerPort) {
  ServerPeer s;
  ClientStartParams p{};
  p.channel = 3;
  p.linkMode = QX_LINK_TCP;
  p.serverAddress = "127.0.0.1";
  p.serverPort = s.port();
  p.userName = "viewer";
  p.password = "secret";
  p.loginFlag = 1;
  p.identification = "room-7";
  p.window = target_;
  QX_ClientSetNetPort(1, 9000);
  const int h = QX_ClientStart(&p, nullptr);
  ASSERT_EQ(h, 32);
  // The start has already returned by now: the kernel completes the connection from the listen
  // backlog, and accept() only picks it up.
  ASSERT_TRUE(s.accept());
  auto hello = s.read();
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->type, kHello);
  EXPECT_EQ(hello->channel, 3);
  EXPECT_EQ(hello->sub, QX_LINK_TCP);
  // The port value travels low byte first: 9000 is 0x2328, so 0x28 comes before 0x23.
  EXPECT_EQ(hello->payload, (Bytes{0x28, 0x23, 'r', 'o', 'o', 'm', '-', '7', 0}));  // 9000, text, NUL
  auto login = s.read();
  ASSERT_TRUE(login);
  ASSERT_EQ(login->type, kLogin);
  // The size must hold before the texts are read, since the password is looked up at offset 80 of
  // the 120 bytes.
  ASSERT_EQ(login->payload.size(), 120u);
  EXPECT_STREQ(reinterpret_cast<const char*>(login->payload.data()), "viewer");
  EXPECT_STREQ(reinterpret_cast<const char*>(login->payload.data() + 80), "secret");
  EXPECT_EQ(QX_ClientGetState(h), QX_CLIENT_CONNECTED);
  EXPECT_EQ(QX_ClientGetPlayChannel(h), 32u);
  // 32 is the player port just returned. The sizes are asserted because the next checks index the
  // first record; a TCP handle gives 0 and 25 here, where the UDP test below expects 1 and 409600.
  auto mode = fake().callsOf(33, 32);
  auto open = fake().callsOf(17, 32);
  ASSERT_EQ(mode.size(), 1u);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(mode[0].a, 0u);
  EXPECT_EQ(open[0].b, 25u);

  // The start request and the play call belong to this step, not to QX_ClientStart. The request
  // repeats the port value of the hello, without the identification text.
  ASSERT_TRUE(QX_ClientStartCapture(h));
  auto start = s.readType(kStart);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->channel, 3);
  EXPECT_EQ(start->sub, QX_LINK_TCP);
  EXPECT_EQ(start->payload, (Bytes{0x28, 0x23}));
  auto play = fake().callsOf(5, 32);
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(play[0].window, target_);

  // The bye has to be read before the close is awaited, because closedWithin() throws away
  // whatever is still in the stream.
  ASSERT_TRUE(QX_ClientStop(h));
  EXPECT_TRUE(s.readType(kBye));
  EXPECT_TRUE(s.closedWithin(5000));
  EXPECT_EQ(QX_ClientGetState(h), 0);
  EXPECT_EQ(fake().callsOf(19, 32).size(), 1u) << "the stream is closed once";
}

// p{} leaves loginFlag at 0, so the names given are not sent and all 120 login bytes are zero.
// With a null identification the hello shrinks to the two port bytes.
TEST_F(ClientTest, WithoutCredentialsTheLoginCarriesEmptyTexts) {
  ServerPeer s;
  ClientStartParams p{};
  p.serverAddress = "127.0.0.1";
  p.serverPort = s.port();
  p.userName = "ignored";
  p.password = "ignored";
  p.linkMode = QX_LINK_TCP;
  ASSERT_GE(QX_ClientStart(&p, nullptr), 32);
  ASSERT_TRUE(s.accept());
  auto hello = s.readType(kHello);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->payload.size(), 2u) << "no identification text";
  auto login = s.readType(kLogin);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->payload, Bytes(120, 0));
}

TEST_F(ClientTest, SuccessiveStartsAnnounceSuccessiveUdpPortValues) {
  ServerPeer s;
  // The first value stands in for a server port of 0 in the start parameters, the second is the
  // first port value to announce.
  QX_ClientSetNetPort(s.port(), 9000);
  for (uint16_t want : {9000, 9001}) {
    ClientStartParams p{};
    p.serverAddress = "127.0.0.1";
    p.serverPort = 0;  // the default server port
    p.linkMode = QX_LINK_TCP;
    ASSERT_GE(QX_ClientStart(&p, nullptr), 32);
    // Accepting again closes the peer's previous connection, so the second round reads the hello
    // of the new handle and not leftovers of the first.
    ASSERT_TRUE(s.accept());
    auto hello = s.readType(kHello);
    ASSERT_TRUE(hello);
    // Puts the low-byte-first value together again: 0x29 and 0x23 give 0x2329, which is 9001.
    EXPECT_EQ(hello->payload[0] | (hello->payload[1] << 8), want);
  }
}

TEST_F(ClientTest, UdpHandleJoinsFromItsUdpSocketAndLeavesOnStop) {
  // A free pair from below the ephemeral range: a kernel-picked port's neighbour may be taken.
  ServerPeer s(testsupport::freePorts(2));
  UdpPeer control;  // the server's port + 1
  // Bound before the handle starts, so that the join datagram waits in this socket until it is
  // read.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(s.port() + 1));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    GTEST_SKIP() << "port + 1 is taken";
  }
  // The announced port value is free: the join leaves from it, so the server matches it exactly.
  const uint16_t base = testsupport::freePort();
  // startAgainst() passes the server port itself, so only the local port value matters here.
  QX_ClientSetNetPort(0, base);
  const int h = startAgainst(s, QX_LINK_UDP);
  ASSERT_GE(h, 32);
  // Returns one datagram and its sender. A timeout or an error gives empty bytes, so the
  // comparison fails instead of hanging; the 64-byte buffer is larger than the expected header, so
  // extra bytes would show up too.
  auto recvFrom = [&](sockaddr_in* from) {
    uint8_t b[64];
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, 5000) != 1) return Bytes{};
    socklen_t len = sizeof *from;
    ssize_t n = ::recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(from), &len);
    return n > 0 ? Bytes(b, b + n) : Bytes{};
  };
  sockaddr_in joinFrom{}, leaveFrom{};
  EXPECT_EQ(recvFrom(&joinFrom), header(kUdpJoin, 0, 0, 12));
  EXPECT_EQ(ntohs(joinFrom.sin_port), base);
  auto open = fake().callsOf(17, 32);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].b, 409600u);
  EXPECT_EQ(fake().callsOf(33, 32).at(0).a, 1u);
  // Stopping is seen on both paths: the bye on the TCP connection and the leave on the UDP socket.
  ASSERT_TRUE(QX_ClientStop(h));
  EXPECT_TRUE(s.readType(kBye));
  EXPECT_EQ(recvFrom(&leaveFrom), header(kUdpLeave, 0, 0, 12));
  // Both ports are in network byte order, so they compare without conversion.
  EXPECT_EQ(leaveFrom.sin_port, joinFrom.sin_port) << "the leave names the joined address";
  ::close(fd);
}

// Handle 32 is live during the calls, so a refusal is due to the number and not to an empty table.
// 31 and 33 are its neighbours, and 64 is just past the last handle the fixture stops, 63.
TEST_F(ClientTest, BadHandlesAreRefusedByEveryExportThatTakesOne) {
  ServerPeer s;
  ASSERT_EQ(startAgainst(s), 32);
  for (int h : {-1, 0, 31, 33, 64, 1000}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(QX_ClientGetState(h), 0);
    EXPECT_EQ(QX_ClientStartCapture(h), FALSE);
    EXPECT_EQ(QX_ClientStopCapture(h), FALSE);
    EXPECT_EQ(QX_ClientStartCaptureFile(h, "/tmp/x"), FALSE);
    EXPECT_EQ(QX_ClientStopCaptureFile(h), FALSE);
    EXPECT_EQ(QX_ClientGetFrameNum(h), 0u);
    EXPECT_EQ(QX_ClientGetPlayChannel(h), 255u);
    EXPECT_EQ(QX_ClientSetPlayDelay(h, 1), FALSE);
    EXPECT_EQ(QX_ClientSetQuality(h, 1), FALSE);
    EXPECT_EQ(QX_ClientAudioStart(h), FALSE);
    EXPECT_EQ(QX_ClientSetCapPicCallBack(h, nullptr), FALSE);
    EXPECT_EQ(QX_ClientCommandtoServer_Handle(h, "x", 1), FALSE);
    EXPECT_EQ(QX_ClientSetChannelStatus(h, 1, 1), FALSE);
    uint8_t block[48];
    EXPECT_EQ(QX_ClientGetChannelStatus(h, block, 0), FALSE);
    EXPECT_EQ(QX_ClientStop(h), FALSE);
  }
  int max = 0;
  // The refused calls, QX_ClientStop among them, left the live handle alone.
  EXPECT_EQ(QX_ClientGetConnectStatus(&max), 1);
  EXPECT_EQ(max, 32);
}

TEST_F(ClientTest, FailedStartsLeaveNothingBehind) {
  {
    // A port nobody listens on.
    int t = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick. The socket is bound but never listens, and it stays open over
    // the start so that nobody else can take the port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(t, reinterpret_cast<sockaddr*>(&a), &len);
    ClientStartParams p{};
    p.serverAddress = "127.0.0.1";
    p.serverPort = ntohs(a.sin_port);
    p.linkMode = QX_LINK_TCP;
    EXPECT_EQ(QX_ClientStart(&p, nullptr), -1) << "connection refused";
    ::close(t);
    p.serverAddress = "";
    EXPECT_EQ(QX_ClientStart(&p, nullptr), -1);
    p.serverAddress = nullptr;
    EXPECT_EQ(QX_ClientStart(&p, nullptr), -1);
    EXPECT_EQ(QX_ClientStart(nullptr, nullptr), -1);
  }
  {
    ServerPeer s;
    // The player fails only after the TCP connection is up, so this start has something to undo
    // and must still say bye.
    fake().failOpen = true;  // no player port
    ClientStartParams p{};
    p.serverAddress = "127.0.0.1";
    p.serverPort = s.port();
    p.linkMode = QX_LINK_TCP;
    EXPECT_EQ(QX_ClientStart(&p, nullptr), -1);
    ASSERT_TRUE(s.accept());
    EXPECT_TRUE(s.readType(kBye)) << "the connection is ended properly";
  }
  {
    ServerPeer s;
    ClientStartParams p{};
    p.serverAddress = "127.0.0.1";
    p.serverPort = s.port();
    p.linkMode = QX_LINK_MULTICAST;
    // The group table ends at index 31, as the settings test below shows.
    p.channel = 40;  // no such group entry
    EXPECT_EQ(QX_ClientStart(&p, nullptr), -1);
  }
  EXPECT_EQ(QX_ClientGetConnectStatus(nullptr), 0);
  fake().failOpen = false;
}

// The clock is manual, so the handle sees only the time advanced here: 3000 brings the first
// keep-alive, 5990 nothing, 6000 the second.
TEST_F(ClientTest, KeepAliveEveryThreeSecondsOfTheClock) {
  ServerPeer s;
  ASSERT_GE(startAgainst(s), 32);
  win::clock::advance(3000);
  EXPECT_TRUE(s.readType(kKeepAlive));
  win::clock::advance(2990);
  // poll() ignores a negative descriptor and would return 0, so without this check a lost
  // connection would pass as silence.
  ASSERT_NE(s.fd(), -1);
  pollfd p{s.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 100), 0) << "nothing before the next 3 s";
  win::clock::advance(10);
  EXPECT_TRUE(s.readType(kKeepAlive));
}

TEST_F(ClientTest, StatusBeforeAVideoFrameKeepsTheReaderInStep) {
  ServerPeer s;
  const int h = startAgainst(s);
  ASSERT_GE(h, 32);
  // The last header field carries the status bits here, not a payload length. A reader that took
  // 0xFFFFFFF0 for a length would lose the start of the video packet that follows.
  ASSERT_TRUE(s.send(header(kStatus, 4, 0, 0xFFFFFFF0u)));  // the header alone
  ASSERT_TRUE(s.send(serverPacket(kVideo, 1, rawsrv::stampedFrame(1, 1, 500, 1000))));
  // The reader runs on its own thread. Once the frame is queued, the status sent before it has
  // been handled, so the values below can be checked without another wait.
  ASSERT_TRUE(waitQueued(h, 1));
  auto c = qxclient::testing::client().find(h);
  EXPECT_EQ(c->serverChannelCount.load(), 4);
  EXPECT_EQ(qxclient::testing::client().serverStatus.load(), 0xFFFFFFF0u);
  // A known connection answers the channel count without asking the server again.
  EXPECT_EQ(QX_ClientGetServerChanNum("127.0.0.1"), 4u);
}

TEST_F(ClientTest, ServerChannelCountFromAFreshConnection) {
  ServerPeer s;
  QX_ClientSetNetPort(s.port(), 0);
  // The query blocks until the status arrives, so the server side needs its own thread. It reads
  // on until the bye, which keeps its end open for as long as the client needs it.
  std::thread server([&] {
    ASSERT_TRUE(s.accept());
    s.send(header(kStatus, 6, 0, 0x0000000Cu));
    s.readType(kBye);
  });
  DWORD status = 0;
  EXPECT_EQ(QX_ClientGetServerStatus("127.0.0.1", &status), 6u);
  EXPECT_EQ(status, 0x0000000Cu);
  server.join();
}

TEST_F(ClientTest, ChannelStatusNeedsAnIdentifiedHandleAndTakesAtMost48Bytes) {
  ServerPeer s;
  const int plain = startAgainst(s);
  uint8_t block[48];
  EXPECT_EQ(QX_ClientGetChannelStatus(plain, block, 5000), FALSE) << "refused at once";
  EXPECT_EQ(QX_ClientSetChannelStatus(plain, 1, 5), FALSE);
  QX_ClientStop(plain);

  ServerPeer s2;
  const int h = startAgainst(s2, QX_LINK_TCP, 2, "cam");
  ASSERT_GE(h, 32);
  EXPECT_EQ(QX_ClientSetChannelStatus(h, 4, 5), FALSE);
  ASSERT_TRUE(QX_ClientSetChannelStatus(h, 2, 0x01020304));
  auto set = s2.readType(kSetChannelStatus);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->sub, 2);
  // The value goes out low byte first: 0x01020304 becomes 4, 3, 2, 1.
  EXPECT_EQ(set->payload, (Bytes{4, 3, 2, 1}));

  std::thread server([&] {
    ASSERT_TRUE(s2.readType(kGetChannelStatus));
    // The bytes run from 1 to 100 with no zero, so a place in the cleared block that was not
    // filled is noticed.
    Bytes big(100);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i + 1);
    s2.send(serverPacket(kChannelStatus, 0, big));  // longer than a status block
  });
  std::memset(block, 0, sizeof block);
  EXPECT_EQ(QX_ClientGetChannelStatus(h, block, 5000), TRUE);
  server.join();
  // Only 48 of the 100 bytes fit the block; the other 52 must still be taken off the stream, or
  // the next header would be read from the middle of them.
  for (int i = 0; i < 48; ++i) ASSERT_EQ(block[i], i + 1);
  // The reader stayed in step after the long packet.
  ASSERT_TRUE(s2.send(serverPacket(kVideo, 1, rawsrv::stampedFrame(1, 1, 100, 0))));
  EXPECT_TRUE(waitQueued(h, 1));
  // Without an answer the wait ends at the timeout (a negative one tries once).
  EXPECT_EQ(QX_ClientGetChannelStatus(h, block, -5), FALSE);
}

TEST_F(ClientTest, SettingsWithTheirRanges) {
  // The call returns the timeout in force. 0 and 61 leave the 10 set by SetUp, 5 replaces it, and
  // -3 leaves the 5.
  EXPECT_EQ(QX_ClientSetConnectTimeout(0), 10);
  EXPECT_EQ(QX_ClientSetConnectTimeout(61), 10);
  EXPECT_EQ(QX_ClientSetConnectTimeout(5), 5);
  EXPECT_EQ(QX_ClientSetConnectTimeout(-3), 5);
  EXPECT_EQ(QX_ClientSetNetPort(0, 0), FALSE);
  // Cut to 16 bits both values are 0, the same pair as in the line above.
  EXPECT_EQ(QX_ClientSetNetPort(0x10000, 0x20000), FALSE) << "only the low 16 bits count";
  EXPECT_EQ(QX_ClientSetTTL(0x100), FALSE);
  EXPECT_EQ(QX_ClientSetTTL(8), TRUE);
  EXPECT_EQ(QX_ClientCastGroup(32, "239.1.1.1", 5000), FALSE);
  EXPECT_EQ(QX_ClientCastGroup(0, "not-a-group", 5000), FALSE);
  // 31 is the last group index, and the port 0x15000 is cut to 0x5000. The group has the TTL of 8
  // set just before.
  EXPECT_EQ(QX_ClientCastGroup(31, "239.1.1.1", 0x15000), TRUE);
  EXPECT_EQ(qxclient::testing::client().groups[31].port, 0x5000);
  EXPECT_EQ(qxclient::testing::client().groups[31].ttl, 8);
  EXPECT_EQ(QX_ClientGetSdkVersion(), 0x02051225u);
}

// The display probe reports what the primary display driver can do, and only the always-set bit
// when the driver cannot be had or asked.
TEST(ClientDisplayProbe, IsSupportReadsTheDriversCapabilities) {
  const ddraw::Hardware saved = ddraw::hardware();
  // With no caps and both shrink flags the result is 0x99, that is 0x80, 0x01 and 0x18: 0x01 needs
  // only a driver that answers. Plain blits add 0x02 to those two, giving 0x83.
  struct Case {
    const char* name;
    void (*set)(ddraw::Hardware&);
    DWORD want;
  } cases[] = {
      {"everything", [](ddraw::Hardware&) {}, 0xFF},
      {"blits only", [](ddraw::Hardware& h) { h.caps = ddraw::kCapsBlt; h.fxCaps = 0; }, 0x83},
      {"colour-converting blits, stretch in Y",
       [](ddraw::Hardware& h) { h.caps = ddraw::kCapsBltFourcc; h.fxCaps = ddraw::kFxStretchY; }, 0xC5},
      {"shrink in X and Y", [](ddraw::Hardware& h) { h.caps = 0; h.fxCaps = ddraw::kFxShrinkX | ddraw::kFxShrinkY; }, 0x99},
      {"no device", [](ddraw::Hardware& h) { h.failDevice = true; }, 0x80},
      {"cooperative level refused", [](ddraw::Hardware& h) { h.failCooperativeLevel = true; }, 0x80},
      {"capabilities unreadable", [](ddraw::Hardware& h) { h.capsReadable = false; }, 0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a fresh copy, so a failure switched on by one does not carry over into the
    // next.
    ddraw::Hardware hw = saved;
    c.set(hw);
    ddraw::setHardware(hw);
    EXPECT_EQ(QX_ClientIsSupport(), c.want);
  }
  // The hardware description is shared by the whole process. The loop uses EXPECT, so a failed
  // case still gets here and later tests find the old state.
  ddraw::setHardware(saved);
}
