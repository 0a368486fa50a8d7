// Start and stop, the small setting exports, texts to client applications that have no stream
// connection, and the time limit on admission.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "server_fixture.h"

using namespace peer;

namespace {
std::vector<int> gStarted, gStopped;
void onStart(int ch) { gStarted.push_back(ch); }
void onStop(int ch) { gStopped.push_back(ch); }
}  // namespace

TEST_F(ServerTest, StartAndStopCallEveryChannelAndCloseViewers) {
  gStarted.clear();
  gStopped.clear();
  QX_ServerSetStart(onStart);
  QX_ServerSetStop(onStop);
  WORD count = 7;
  EXPECT_FALSE(QX_ServerGetState(&count));
  EXPECT_EQ(count, 0);
  startServer(3, 3);
  EXPECT_TRUE(QX_ServerGetState(nullptr));
  EXPECT_EQ(gStarted, (std::vector<int>{0, 1, 2}));
  auto v = viewer(1);
  QX_ServerStop();
  EXPECT_FALSE(QX_ServerGetState(&count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(gStopped, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(v->closedWithin(5000));
  // Frames after the stop go nowhere and do no harm.
  Bytes f = frame(1, 1, 100);
  QX_ServerWriteData(1, f.data(), static_cast<int>(f.size()), 1, 0);
  // A second start serves again.
  startServer(3, 3);
  auto w = viewer(1);
  QX_ServerWriteData(1, f.data(), static_cast<int>(f.size()), 1, 0);
  auto p = w->readType(kVideo);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->payload, f);
}

namespace {
std::atomic<bool> gStopReturned{false};
void stopOnStart(int) {
  QX_ServerStop();
  gStopReturned = true;
}
}  // namespace

// The server stopped from its own start callback: the stop returns, and so does the start.
TEST_F(ServerTest, StopFromTheStartCallbackReturns) {
  gStopReturned = false;
  QX_ServerSetStart(stopOnStart);
  std::atomic<bool> startReturned{false};
  std::atomic<bool> started{false};
  std::thread starter([&] {
    ServerStartParams p{};
    p.channelEnable[0] = p.channelEnable[1] = 1;
    p.channelCount = 2;
    p.maxSendFailures = 5;
    for (int attempt = 0; attempt < 50 && !started; ++attempt) {
      QX_ServerSetNetPort(testsupport::freePorts(2), 0);
      started = QX_ServerStart(&p);
    }
    startReturned = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!startReturned && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!startReturned) {
    ADD_FAILURE() << "the start or the stop in its callback never returned";
    std::_Exit(1);  // the server's lock is held for good
  }
  starter.join();
  QX_ServerSetStart(nullptr);
  ASSERT_TRUE(started) << "no free port pair";
  EXPECT_TRUE(gStopReturned);
  EXPECT_FALSE(QX_ServerGetState(nullptr));
}

TEST(QXServerSettings, SmallExportsCheckTheirRanges) {
  struct Case {
    const char* name;
    BOOL got;
    BOOL want;
  } cases[] = {
      {"buffers 9", QX_ServerSetBufNum(0, 9), FALSE},
      {"buffers 10", QX_ServerSetBufNum(0, 10), TRUE},
      {"buffers 100", QX_ServerSetBufNum(0, 100), TRUE},
      {"buffers 101", QX_ServerSetBufNum(0, 101), FALSE},
      {"buffers low 16 bits", QX_ServerSetBufNum(0, 0x10019), TRUE},
      {"ttl 0", QX_ServerSetTTL(0), FALSE},
      {"ttl 255", QX_ServerSetTTL(255), TRUE},
      {"ttl low byte 0", QX_ServerSetTTL(0x100), FALSE},
      {"wait inside", QX_ServerSetWait(301, 2), TRUE},
      {"wait a at 300", QX_ServerSetWait(300, 2), FALSE},
      {"wait b at 50", QX_ServerSetWait(301, 50), FALSE},
      {"cast group 95", QX_ServerCastGroup(0, 95, "239.0.0.1", 9000), TRUE},
      {"cast group 96", QX_ServerCastGroup(0, 96, "239.0.0.1", 9000), FALSE},
      {"channel status 32", QX_ServerSetChannelStatus(32, 1), FALSE},
      {"net port", QX_ServerSetNetPort(0x12345, 1), TRUE},
      {"stubs", QX_ServerChangeChanType(1, 2) && QX_ServerChanUser(1, 2) && QX_ServerMaxUser(1, 2), TRUE},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(QX_ServerGetSdkVersion(), 0x02051225u);
  QX_ServerSetBufNum(0, 25);
}

TEST_F(ServerTest, TextWithoutStreamConnectionGoesToTheTextPort) {
  startServer();
  // A stand-in for the client application's text listener, on a free loopback port.
  int l = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(l, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  qxserver::testing::setClientTextPort(ntohs(a.sin_port));

  ASSERT_TRUE(QX_ServerSendMessage("127.0.0.1", "hello there", 11));
  pollfd p{l, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  int c = ::accept(l, nullptr, nullptr);
  ASSERT_GE(c, 0);
  std::string got;
  char buf[64];
  for (;;) {  // the sender shuts its side down after the text
    pollfd q{c, POLLIN, 0};
    ASSERT_EQ(::poll(&q, 1, 5000), 1);
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "hello there");
  ::close(c);
  ::close(l);
  qxserver::testing::setClientTextPort(29997);
}

TEST_F(ServerTest, NotificationsByThreadMessage) {
  startServer();
  MSG m{};
  PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // gives this thread its queue
  QX_ServerSetMessageEx(GetCurrentThreadId(), kMsg + 1);
  auto v = viewer(2);
  bool seen = false;
  for (int i = 0; i < 500 && !seen; ++i) {
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::usleep(10000);
      continue;
    }
    seen = m.message == kMsg + 1 && m.wParam == QX_NOTIFY_START && m.lParam == 2;
  }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(notifyPending(QX_NOTIFY_START)) << "not to the window any more";
}

namespace {
int acceptSilently(int, const char*) { return 0; }
}  // namespace

// Connections that never get admitted cannot hold the 96 viewer slots: each is closed when the
// admission time is up. Admitted viewers are never closed for silence, including one whose address
// check answered 0 (accepted without a status answer).
TEST_F(ServerTest, OnlyUnadmittedConnectionsAreClosedForSilence) {
  qxserver::testing::setAdmissionLimitMs(500);
  startServer();
  auto admitted = viewer(0);
  std::vector<std::unique_ptr<TcpPeer>> idle;
  for (int i = 0; i < 95; ++i) {
    idle.push_back(std::make_unique<TcpPeer>());
    ASSERT_TRUE(idle.back()->connect(port_));
    ASSERT_TRUE(idle.back()->readType(kStatus));
  }
  TcpPeer helloOnly;  // said hello, never logged in
  ASSERT_TRUE(helloOnly.connect(port_));
  EXPECT_TRUE(helloOnly.closedWithin(3000)) << "all 96 slots are taken";
  for (auto& p : idle) EXPECT_TRUE(p->closedWithin(3000));

  QX_ServerCheckIP(acceptSilently);
  TcpPeer quiet;
  ASSERT_TRUE(quiet.connect(port_));
  ASSERT_TRUE(quiet.readType(kStatus));
  ASSERT_TRUE(quiet.send(hello(kLinkTcp)));
  ASSERT_TRUE(quiet.send(login("", "")));
  TcpPeer late;
  ASSERT_TRUE(late.connect(port_));
  ASSERT_TRUE(late.readType(kStatus));
  ASSERT_TRUE(late.send(hello(kLinkTcp)));
  EXPECT_TRUE(late.closedWithin(3000)) << "a hello without a login is not admission";
  EXPECT_TRUE(quiet.quietFor(1000)) << "admitted without a status answer, and kept";
  sync(*admitted);
  Bytes f = frame(1, 3, 500);
  QX_ServerWriteData(0, f.data(), static_cast<int>(f.size()), 1, 0);
  auto p = admitted->readType(kVideo);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->payload, f);
}
