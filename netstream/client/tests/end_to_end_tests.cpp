// QXServer fed with frames -> QXClient over TCP and UDP -> player port, and the side channel
// between the two libraries on their fixed ports (29997, 29998).
#include <cstring>

#include <QXServer.h>
#include <server_testing.h>
#include <side_channel.h>

#include "client_fixture.h"
#include <testsupport/free_port.h>

using namespace peer;

namespace {
qxclient::Client& cl() { return qxclient::testing::client(); }

}  // namespace

class EndToEnd : public ClientTest {
 protected:
  static constexpr UINT kServerMsg = 0x0400 + 92;

  void SetUp() override {
    ClientTest::SetUp();
    serverTarget_ = win::createQueueTarget();
    qxserver::testing::setListenAddress(INADDR_LOOPBACK);
    QX_ServerSetMessage(serverTarget_, kServerMsg);
  }
  void TearDown() override {
    ClientTest::TearDown();
    QX_ServerStop();
    QX_ServerSetMessage(nullptr, 0);
    win::destroyTarget(serverTarget_);
  }
  void startServer() {
    ServerStartParams p{};
    for (int i = 0; i < 4; ++i) p.channelEnable[i] = 1;
    p.channelCount = 4;
    p.maxSendFailures = 5;
    for (int attempt = 0; attempt < 50; ++attempt) {
      port_ = testsupport::freePorts(2);
      QX_ServerSetNetPort(port_, 0);
      if (QX_ServerStart(&p) && qxserver::testing::udpReady()) return;
      QX_ServerStop();
    }
    FAIL() << "no free port pair";
  }
  int startClient(uint8_t link, uint8_t channel) {
    ClientStartParams p{};
    p.channel = channel;
    p.linkMode = link;
    p.serverAddress = "127.0.0.1";
    p.serverPort = port_;
    p.window = target_;
    return QX_ClientStart(&p, nullptr);
  }
  // Waits for the server's notification with the code.
  std::optional<MSG> serverNotify(WPARAM code, int timeoutMs = 5000) {
    MSG m;
    while (win::takeMessage(serverTarget_, &m, timeoutMs))
      if (m.message == kServerMsg && m.wParam == code) return m;
    return std::nullopt;
  }
  std::optional<MSG> clientNotify(int timeoutMs = 5000) {
    MSG m;
    while (win::takeMessage(target_, &m, timeoutMs))
      if (m.message == kMsg) return m;
    return std::nullopt;
  }

  // Frames 1..n, a key frame first, each with its own bytes and stamp.
  static std::vector<Bytes> frames(int n, size_t size) {
    std::vector<Bytes> out;
    for (int i = 0; i < n; ++i) out.push_back(rawsrv::stampedFrame(i == 0 ? 1 : 3, i + 1, size + i, 40 * i));
    return out;
  }
  void writeAll(const std::vector<Bytes>& fs, int channel) {
    for (auto& f : fs) QX_ServerWriteData(channel, f.data(), static_cast<int>(f.size()), f[7], 0);
  }
  static constexpr uint32_t kProbe = 1000;  // frame numbers of the probe frames
  // Runs feed ticks until the port has taken n frames besides the probes.
  std::vector<Bytes> feedUntil(LONG port, size_t n) {
    for (int tick = 0; tick < 400; ++tick) {
      std::vector<Bytes> out;
      for (auto& c : fake().callsOf(18, port))
        if (u32(&c.data[8]) < kProbe) out.push_back(c.data);
      if (out.size() >= n) return out;
      EXPECT_TRUE(qxclient::testing::stepFeed());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // frames still on the way
    }
    return {};
  }

  HWND serverTarget_ = nullptr;
  uint16_t port_ = 0;
};

TEST_F(EndToEnd, FramesReachThePlayerInOrderOverTcpAndUdp) {
  startServer();
  QX_ClientStartup(kMsg, target_);
  struct Case {
    const char* name;
    uint8_t link;
    size_t size;
  } cases[] = {{"tcp", QX_LINK_TCP, 3000}, {"udp, 31 datagrams a frame", QX_LINK_UDP, 43000}};
  uint8_t channel = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fake().reset();
    const int h = startClient(k.link, ++channel);
    ASSERT_GE(h, 32);
    ASSERT_TRUE(QX_ClientStartCapture(h));
    ASSERT_TRUE(serverNotify(QX_NOTIFY_START));
    const LONG port = static_cast<LONG>(QX_ClientGetPlayChannel(h));
    auto want = frames(8, k.size);
    // The UDP path needs the join to have reached the server: key-frame probes until one arrives.
    for (int tries = 0; tries < 100 && cl().find(h)->video.count() == 0; ++tries) {
      writeAll({rawsrv::stampedFrame(1, kProbe + tries, 200, 0)}, channel);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    writeAll(want, channel);
    auto got = feedUntil(port, want.size());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "frame " << i;
    ASSERT_TRUE(QX_ClientStop(h));
  }
}

// Two UDP handles of one process (one address): each gets its own channel, whether its socket got
// the announced port (matched at once) or that port was taken (paired by address after a grace).
TEST_F(EndToEnd, UdpHandlesOnOneHostGetTheirOwnChannels) {
  startServer();
  const uint16_t base = testsupport::freePorts(2);
  // The second announced port is taken: that handle joins from an ephemeral port.
  int blocker = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(base + 1));
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  QX_ClientSetNetPort(port_, base);
  const int h1 = startClient(QX_LINK_UDP, 1), h2 = startClient(QX_LINK_UDP, 2);
  ASSERT_GE(h1, 32);
  ASSERT_GE(h2, 32);
  ASSERT_TRUE(QX_ClientStartCapture(h1));
  ASSERT_TRUE(QX_ClientStartCapture(h2));
  // Probes on both channels until each handle has one: a probe names its channel in its number.
  for (int tries = 0; tries < 200 && (cl().find(h1)->video.count() == 0 || cl().find(h2)->video.count() == 0);
       ++tries) {
    for (int ch : {1, 2}) writeAll({rawsrv::stampedFrame(1, kProbe * ch + tries, 200, 0)}, ch);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (int ch : {1, 2}) {
    SCOPED_TRACE(ch);
    auto& q = cl().find(ch == 1 ? h1 : h2)->video;
    ASSERT_GT(q.count(), 0);
    std::vector<uint8_t> f(qxclient::kReceiveBytes);
    while (size_t n = q.pop(f.data())) {
      ASSERT_GE(n, 16u);
      EXPECT_EQ(u32(&f[8]) / kProbe, static_cast<uint32_t>(ch)) << "a frame of another channel";
    }
  }
  EXPECT_TRUE(QX_ClientStop(h1));
  EXPECT_TRUE(QX_ClientStop(h2));
  ::close(blocker);
}

TEST_F(EndToEnd, StopSendsByeAndTheServerFreesTheViewer) {
  startServer();
  const int h = startClient(QX_LINK_UDP, 1);
  ASSERT_GE(h, 32);
  WORD inUse = 0;
  for (int i = 0; i < 5000 && (QX_ServerGetState(&inUse), inUse) != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(inUse, 1);
  ASSERT_TRUE(QX_ClientStop(h));
  for (int i = 0; i < 5000 && (QX_ServerGetState(&inUse), inUse) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(inUse, 0);
}

TEST_F(EndToEnd, SideChannelTextsBothWays) {
  if (!cl().startSideChannel(mv::streamproto::kClientTextPort, INADDR_LOOPBACK) ||
      !qxserver::startSideChannel(mv::streamproto::kServerTextPort, INADDR_LOOPBACK))
    GTEST_SKIP() << "the side-channel ports are taken by another program";
  QX_ClientStartup(kMsg, target_);
  cl().messages.clear();
  qxserver::serverMessages().clear();

  // Client -> server: stored with the sender's address, code 0 posted; 1024 bytes are dropped.
  const std::string text1023(1023, 'a'), text1024(1024, 'b');
  ASSERT_TRUE(QX_ClientCommandtoServer("127.0.0.1", text1024.data(), 1024));
  ASSERT_TRUE(QX_ClientCommandtoServer("127.0.0.1", text1023.data(), 1023));
  auto n = serverNotify(QX_NOTIFY_SIDE_TEXT);
  ASSERT_TRUE(n);
  EXPECT_STREQ(reinterpret_cast<const char*>(n->lParam), "127.0.0.1");
  char sender[16] = {};
  std::string got(1100, 0);
  WORD len = 0;
  QX_ServerReadLastMessage(sender, got.data(), &len);
  EXPECT_STREQ(sender, "127.0.0.1");
  ASSERT_EQ(len, 1023) << "the 1024-byte text was dropped";
  EXPECT_EQ(got.substr(0, len), text1023);
  QX_ServerReadLastMessage(nullptr, nullptr, &len);
  EXPECT_EQ(len, 0);

  // Server -> client without a stream connection: straight to port 29997, wParam 10; a 1024-byte
  // text is sent but dropped by the client.
  ASSERT_TRUE(QX_ServerSendMessage("127.0.0.1", text1024.data(), 1024));
  ASSERT_TRUE(QX_ServerSendMessage("127.0.0.1", "hello viewer", 12));
  auto m = clientNotify();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->wParam, QX_CLIENT_NOTIFY_TEXT);
  EXPECT_EQ(static_cast<uint32_t>(m->lParam), htonl(INADDR_LOOPBACK));
  std::memset(sender, 0, sizeof sender);
  QX_ClientReadLastMessage(sender, got.data(), &len);
  EXPECT_STREQ(sender, "127.0.0.1");
  EXPECT_EQ(got.substr(0, len), "hello viewer");

  // With a stream connection from that address the text travels on it as PT_MESSAGE.
  startServer();
  const int h = startClient(QX_LINK_TCP, 1);
  ASSERT_GE(h, 32);
  WORD inUse = 0;
  for (int i = 0; i < 5000 && (QX_ServerGetState(&inUse), inUse) != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The stream connection is admitted once its login was read.
  for (int i = 0; i < 100; ++i) {
    if (QX_ServerStringToClient("127.0.0.1", "x", 1)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(clientNotify());
  QX_ClientReadLastMessage(nullptr, nullptr, &len);
  qxserver::testing::setClientTextPort(1);  // a direct delivery would now go nowhere
  ASSERT_TRUE(QX_ServerSendMessage("127.0.0.1", "on the stream", 13));
  ASSERT_TRUE(clientNotify());
  QX_ClientReadLastMessage(sender, got.data(), &len);
  EXPECT_EQ(got.substr(0, len), "on the stream");
  qxserver::testing::setClientTextPort(mv::streamproto::kClientTextPort);
  cl().stopSideChannel();
  qxserver::stopSideChannel();
}

TEST_F(EndToEnd, SideTextsKeepArrivalOrderAndTheirSenders) {
  if (!cl().startSideChannel(mv::streamproto::kClientTextPort, INADDR_ANY))
    GTEST_SKIP() << "the client's side-channel port is taken by another program";
  cl().messages.clear();
  auto sendFrom = [](const char* from, const std::string& text) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(mv::streamproto::kClientTextPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // In two pieces: the receiver reads until the sender shuts its end.
    ::send(fd, text.data(), text.size() / 2, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::send(fd, text.data() + text.size() / 2, text.size() - text.size() / 2, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char b;
    ::recv(fd, &b, 1, 0);  // until the listener closes
    ::close(fd);
  };
  sendFrom("127.0.0.2", "first");
  sendFrom("127.0.0.3", "second");
  char sender[16];
  char text[1024];
  WORD len = 0;
  QX_ClientReadLastMessage(sender, text, &len);
  EXPECT_STREQ(sender, "127.0.0.2");
  EXPECT_EQ(std::string(text, len), "first");
  QX_ClientReadLastMessage(sender, text, &len);
  EXPECT_STREQ(sender, "127.0.0.3");
  EXPECT_EQ(std::string(text, len), "second");
  std::memset(sender, 'z', sizeof sender);
  len = 77;
  QX_ClientReadLastMessage(sender, text, &len);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(sender[0], 'z') << "an empty list leaves the buffers untouched";
  cl().stopSideChannel();
}
