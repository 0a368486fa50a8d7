// The readers' queue and time-stamp rules and the feed tick: what reaches the player port, when,
// and in which order.
#include <cstring>
#include <fstream>
#include <iterator>

#include "client_fixture.h"

using namespace peer;
using qxclient::ClientConnection;
using rawsrv::ServerPeer;
using rawsrv::serverPacket;
using rawsrv::stampedFrame;

namespace {
qxclient::Client& cl() { return qxclient::testing::client(); }

// The StreamFrames the player took on a port, in order.
std::vector<Bytes> fed(fakeplayer::State& f, LONG port) {
  std::vector<Bytes> out;
  // Ordinal 18 is InputData. Refused frames are in the result too, since the fake records a call
  // whatever it answers.
  for (auto& c : f.callsOf(18, port)) out.push_back(c.data);
  return out;
}
}  // namespace

class FeedTest : public ClientTest {
 protected:
  // A started TCP handle whose frames the test writes straight into the reader's packet handler.
  int startedHandle(ServerPeer& s, uint8_t link = QX_LINK_TCP) {
    // Handles count from 32, so a lower value means that the start failed.
    int h = startAgainst(s, link);
    EXPECT_GE(h, 32);
    EXPECT_TRUE(QX_ClientStartCapture(h));
    return h;
  }
  static void tcpVideo(ClientConnection& c, const Bytes& frame, bool key) {
    // Calling the handler directly fills the queue on the test's own thread, so a test can check
    // the count right afterwards without waiting for a socket.
    cl().handleTcpPacket(c, mv::streamproto::makeHeader(kVideo, 0, key ? 1 : 3, static_cast<int32_t>(frame.size())),
                         frame);
  }
  static void tcpAudio(ClientConnection& c, const Bytes& frame) {
    cl().handleTcpPacket(c, mv::streamproto::makeHeader(kAudio, 0, 4, static_cast<int32_t>(frame.size())), frame);
  }
};

TEST_F(FeedTest, OneVideoAndOneAudioFramePerTickInArrivalOrder) {
  ServerPeer s;
  const int h = startedHandle(s);
  auto c = cl().find(h);
  ASSERT_TRUE(QX_ClientAudioStart(h));
  std::vector<Bytes> video, audio;
  for (uint32_t i = 0; i < 4; ++i) {
    // Only the first frame is a key frame, which opens the queue for the rest. The sizes differ
    // from frame to frame, so a swapped or repeated one shows up in the comparison.
    video.push_back(stampedFrame(i == 0 ? 1 : 3, i + 1, 300 + i, 40 * i));
    audio.push_back(stampedFrame(4, i + 1, 100 + i, 40 * i));
    tcpVideo(*c, video.back(), i == 0);
    tcpAudio(*c, audio.back());
  }
  for (int tick = 1; tick <= 4; ++tick) {
    ASSERT_TRUE(qxclient::testing::stepFeed());
    auto got = fed(fake(), 32);
    // Each tick adds one video frame and then one audio frame: after tick 3 there are 6 frames,
    // with that tick's video at index 4 and its audio at index 5.
    ASSERT_EQ(got.size(), static_cast<size_t>(2 * tick)) << "tick " << tick;
    EXPECT_EQ(got[2 * tick - 2], video[tick - 1]);
    EXPECT_EQ(got[2 * tick - 1], audio[tick - 1]);
  }
  // Eight frames were fed but the count is 4, so audio is not added to it.
  EXPECT_EQ(QX_ClientGetFrameNum(h), 4u);
}

TEST_F(FeedTest, FullQueueDropsAndWaitsForTheNextKeyFrame) {
  ServerPeer s;
  const int h = startAgainst(s);  // not started: the queue only fills
  auto c = cl().find(h);
  tcpVideo(*c, stampedFrame(3, 1, 100, 0), false);
  EXPECT_EQ(c->video.count(), 0) << "a handle starts by waiting for a key frame";
  // The key frame ends the wait, and 25 frames fill the queue exactly.
  for (uint32_t i = 0; i < 25; ++i) tcpVideo(*c, stampedFrame(i == 0 ? 1 : 3, i + 1, 100, 0), i == 0);
  EXPECT_EQ(c->video.count(), 25);
  // The queue is full, so this frame is lost and the handle waits for a key frame again.
  tcpVideo(*c, stampedFrame(3, 26, 100, 0), false);
  EXPECT_EQ(c->video.count(), 25) << "dropped";
  // Room for the largest frame these tests build, 43008 bytes.
  Bytes out(43008);
  c->video.pop(out.data());
  // There is a free place now, so only the wait for a key frame can keep this one out.
  tcpVideo(*c, stampedFrame(3, 27, 100, 0), false);
  EXPECT_EQ(c->video.count(), 24) << "a non-key frame after a loss is not queued";
  // The key frame takes the free place, 24 to 25. Frame 29 then finds the queue full, so the count
  // stays at 25. Had the key frame been turned away, it would still be 24.
  tcpVideo(*c, stampedFrame(1, 28, 100, 0), true);
  tcpVideo(*c, stampedFrame(3, 29, 100, 0), false);
  EXPECT_EQ(c->video.count(), 25);
}

TEST_F(FeedTest, TimeStampBookkeepingRules) {
  ServerPeer s;
  const int h = startAgainst(s);
  auto c = cl().find(h);
  const uint32_t stamp = 5000;
  tcpVideo(*c, stampedFrame(1, 1, 100, stamp), true);
  auto e = cl().portEntry(32);
  EXPECT_EQ(e.first, stamp);
  EXPECT_EQ(e.newest, stamp + 40) << "the same stamp moves on by one frame time";
  // A second frame with stamp 5000 raises the newest stamp from 5040 to 5080. The next one carries
  // 6000, a new stamp, which is taken as it is.
  tcpVideo(*c, stampedFrame(3, 2, 100, stamp), false);
  EXPECT_EQ(cl().portEntry(32).newest, stamp + 80);
  tcpVideo(*c, stampedFrame(3, 3, 100, stamp + 1000), false);
  EXPECT_EQ(cl().portEntry(32).newest, stamp + 1000);

  // A datagram whose length field does not match its size is not queued but still counts.
  ServerPeer s2;
  const int m = startAgainst(s2, QX_LINK_TCP);
  auto mc = cl().find(m);
  // The packet is a 12-byte header followed by the frame. Byte 8 is the low byte of the length
  // field, 100 for this frame.
  Bytes d = serverPacket(kVideo, 1, stampedFrame(1, 1, 100, 7777));
  d[8] = 99;  // wrong length
  // The handle was started over TCP and is switched by hand, so the datagram rules can be tested
  // without joining a group.
  mc->linkMode = QX_LINK_MULTICAST;
  cl().handleMulticastDatagram(*mc, d);
  // This is the second handle, so its port is 33. The stamp was noted although the datagram did
  // not reach the queue.
  EXPECT_EQ(cl().portEntry(33).first, 7777u);
  EXPECT_EQ(mc->video.count(), 0);
  d[8] = 100;
  cl().handleMulticastDatagram(*mc, d);
  EXPECT_EQ(mc->video.count(), 1);
  // Over TCP the same stamp would have given 7817.
  EXPECT_EQ(cl().portEntry(33).newest, 7777u) << "datagram rule: the stamp as it came";
}

TEST_F(FeedTest, TcpVideoOnAUdpHandleCountsButIsNotQueued) {
  ServerPeer s;
  const int h = startAgainst(s, QX_LINK_UDP);
  auto c = cl().find(h);
  // Even a key frame stays out of the queue here, so the refusal comes from the link mode and not
  // from the wait for a key frame.
  tcpVideo(*c, stampedFrame(1, 1, 100, 1234), true);
  EXPECT_EQ(c->video.count(), 0);
  EXPECT_EQ(cl().portEntry(32).first, 1234u);
}

TEST_F(FeedTest, NothingIsFedUntilThePlayDelayIsReached) {
  ServerPeer s;
  const int h = startedHandle(s);
  auto c = cl().find(h);
  // The delay is given in seconds and kept in milliseconds.
  ASSERT_TRUE(QX_ClientSetPlayDelay(h, 2));
  EXPECT_EQ(c->playDelayMs.load(), 2000u);
  tcpVideo(*c, stampedFrame(1, 1, 100, 10000), true);
  // The queued stream spans 11999 - 10000 = 1999 ms, one short of the delay. The frame stamped
  // 12000 makes it exactly 2000, which is enough.
  tcpVideo(*c, stampedFrame(3, 2, 100, 11999), false);
  ASSERT_TRUE(qxclient::testing::stepFeed());
  EXPECT_TRUE(fed(fake(), 32).empty()) << "1999 ms of stream is not enough";
  tcpVideo(*c, stampedFrame(3, 3, 100, 12000), false);
  ASSERT_TRUE(qxclient::testing::stepFeed());
  // Three frames are queued, but a tick feeds only one video frame.
  EXPECT_EQ(fed(fake(), 32).size(), 1u);
  // A delay of 9 seconds is accepted but cut to 4.
  ASSERT_TRUE(QX_ClientSetPlayDelay(h, 9));
  EXPECT_EQ(c->playDelayMs.load(), 4000u);
}

TEST_F(FeedTest, ARefusedFrameIsLostAndHoldsTheAudioOfItsTick) {
  ServerPeer s;
  const int h = startedHandle(s);
  auto c = cl().find(h);
  ASSERT_TRUE(QX_ClientAudioStart(h));
  tcpVideo(*c, stampedFrame(1, 1, 100, 0), true);
  tcpVideo(*c, stampedFrame(3, 2, 100, 40), false);
  tcpAudio(*c, stampedFrame(4, 1, 80, 0));
  fake().refuseInput = true;
  ASSERT_TRUE(qxclient::testing::stepFeed());
  // The one recorded call is the refused video frame. Audio offered in the same tick would have
  // made it two.
  EXPECT_EQ(fed(fake(), 32).size(), 1u) << "the video frame was offered, the audio held";
  fake().refuseInput = false;
  ASSERT_TRUE(qxclient::testing::stepFeed());
  auto got = fed(fake(), 32);
  ASSERT_EQ(got.size(), 3u);
  // Index 0 is the refused frame. Byte 8 holds the low byte of the frame number, so 2 shows that
  // the feed went on to the next frame. Byte 7 of the last entry is type 4, the held audio.
  EXPECT_EQ(got[1][8], 2) << "the refused frame is not offered again";
  EXPECT_EQ(got[2][7], 4);
}

TEST_F(FeedTest, PictureCallbackGetsTheHandlesPictureAndNullSilencesEveryHandle) {
  // Each handle's feed thread calls it, possibly at the same time.
  static std::mutex seenLock;
  // Static, because a lambda that captures nothing can still use it, and only such a lambda
  // converts to a plain callback pointer. The clear below removes what an earlier run in the same
  // process left.
  static std::vector<std::tuple<int, int, DWORD, DWORD, DWORD, DWORD, DWORD>> seen;
  seen.clear();
  auto cb = [](int handle, const BYTE* pic, DWORD size, DWORD w, DWORD h, DWORD stamp, DWORD seven, DWORD zero) {
    std::lock_guard lk(seenLock);
    // The last two arguments are folded into one number, so 7 and 0 give 70. The first picture
    // byte is the port, as the fake writes it into each pixel.
    seen.emplace_back(handle, pic[0], size, w, h, stamp, seven * 10 + zero);
  };
  ServerPeer s1, s2;
  const int a = startedHandle(s1), b = startedHandle(s2);
  ASSERT_TRUE(QX_ClientSetCapPicCallBack(a, cb));
  ASSERT_TRUE(QX_ClientSetCapPicCallBack(b, cb));
  tcpVideo(*cl().find(a), stampedFrame(1, 1, 100, 480), true);
  tcpVideo(*cl().find(b), stampedFrame(1, 1, 100, 960), true);
  ASSERT_TRUE(qxclient::testing::stepFeed());
  ASSERT_EQ(seen.size(), 2u);
  // The two handles may report in either order, and sorting puts the lower handle first.
  std::sort(seen.begin(), seen.end());
  // The stamp 480 went in with the video frame and came back through the fake's per-port stamp, so
  // it proves that the picture belongs to this handle.
  EXPECT_EQ(seen[0], std::make_tuple(a, 32, 352u * 288 * 4, 352u, 288u, 480u, 70u));
  EXPECT_EQ(seen[1], std::make_tuple(b, 33, 352u * 288 * 4, 352u, 288u, 960u, 70u));
  ASSERT_TRUE(QX_ClientSetCapPicCallBack(a, nullptr));
  // Handle b gets another frame to play, so an unchanged count means the callback is gone and not
  // that there was nothing to report.
  tcpVideo(*cl().find(b), stampedFrame(3, 2, 100, 1000), false);
  ASSERT_TRUE(qxclient::testing::stepFeed());
  EXPECT_EQ(seen.size(), 2u) << "the library's one callback is gone for b too";
}

TEST_F(FeedTest, ClosingFromTheServerEndsReaderAndFeedButKeepsTheState) {
  ServerPeer s;
  const int h = startedHandle(s);
  auto c = cl().find(h);
  ASSERT_TRUE(s.send(header(kClosing, 0, 0, 0)));
  // The feed thread marks its end by setting tickDone to the largest value. The port checks below
  // depend on that end, so the test waits for it first.
  ASSERT_TRUE(cl().tick.waitUntil([&] { return c->tickDone.load() == UINT64_MAX; }, 5000)) << "the feed ended";
  // An announced close leaves the state as it was, whereas a connection that just breaks turns it
  // to QX_CLIENT_LOST.
  EXPECT_EQ(QX_ClientGetState(h), QX_CLIENT_CONNECTED);
  // 255 stands for no port.
  EXPECT_EQ(QX_ClientGetPlayChannel(h), 255u) << "its port was released";
  EXPECT_EQ(fake().callsOf(19, 32).size(), 1u);
  EXPECT_TRUE(cl().portEntry(32).fresh);
  // The port is free for the next handle.
  ServerPeer s2;
  EXPECT_GE(startAgainst(s2), 32);
  // The new handle was given port 32 again, the one just released.
  EXPECT_EQ(cl().portEntry(32).inUse, true);
}

TEST_F(FeedTest, LostConnectionSetsStateFive) {
  ServerPeer s;
  const int h = startedHandle(s);
  // No closing packet is sent first, so the client sees only the broken connection.
  s.closeConnection();
  // The state changes on another thread, so it is polled for up to 5000 rounds of about a
  // millisecond.
  for (int i = 0; i < 5000 && QX_ClientGetState(h) != QX_CLIENT_LOST; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(QX_ClientGetState(h), QX_CLIENT_LOST);
}

TEST_F(FeedTest, StopCaptureSendsStopAndReleasesThePort) {
  ServerPeer s;
  const int h = startedHandle(s);
  ASSERT_TRUE(QX_ClientStopCapture(h));
  EXPECT_TRUE(s.readType(kStop));
  EXPECT_EQ(QX_ClientGetPlayChannel(h), 255u);
  EXPECT_EQ(fake().callsOf(19, 32).size(), 1u);
  EXPECT_EQ(QX_ClientStartCapture(h), FALSE) << "no port to play on until the handle is started anew";
  ASSERT_TRUE(QX_ClientStop(h));
  // StopCapture already closed the stream, and QX_ClientStop must not close it a second time.
  EXPECT_EQ(fake().callsOf(19, 32).size(), 1u) << "closed once";
}

TEST_F(FeedTest, CaptureFileHoldsEveryFrameAsItCame) {
  ServerPeer s;
  const int h = startAgainst(s);
  auto c = cl().find(h);
  const std::string path = ::testing::TempDir() + "qxclient_capture.bin";
  ASSERT_TRUE(QX_ClientStartCaptureFile(h, path.c_str()));
  EXPECT_TRUE(s.readType(kStart)) << "not started yet: the server is asked to send";
  ASSERT_TRUE(QX_ClientAudioStart(h));
  Bytes v = stampedFrame(1, 1, 200, 0), a = stampedFrame(4, 1, 60, 0);
  tcpVideo(*c, v, true);
  tcpAudio(*c, a);
  ASSERT_TRUE(QX_ClientStopCaptureFile(h));
  // The first stop ended the recording, so there is nothing left to stop.
  EXPECT_FALSE(QX_ClientStopCaptureFile(h));
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is the bare frames end to end, without packet headers: 200 bytes of video and then 60
  // of audio.
  Bytes want = v;
  want.insert(want.end(), a.begin(), a.end());
  EXPECT_EQ(file, want);
}

// ---- UDP gathering --------------------------------------------------------------------------------

namespace {
std::vector<Bytes> cut(const Bytes& packet) {
  std::vector<Bytes> out;
  // Pieces of 1400 bytes with a shorter last one, so only the first piece of a packet carries its
  // header.
  for (size_t at = 0; at < packet.size(); at += 1400)
    out.emplace_back(packet.begin() + at, packet.begin() + std::min(packet.size(), at + 1400));
  return out;
}
}  // namespace

TEST(UdpGathering, LostDatagramsSpoilOnlyThePacketBeingGathered) {
  const Bytes p1 = serverPacket(kVideo, 1, stampedFrame(1, 1, 43008, 0));
  const Bytes p2 = serverPacket(kVideo, 3, stampedFrame(3, 2, 5000, 40));
  const Bytes p3 = serverPacket(kVideo, 3, stampedFrame(3, 3, 1000, 80));
  // With its header p1 has 43020 bytes, which is 30 full datagrams and one of 1020 bytes.
  ASSERT_EQ(cut(p1).size(), 31u);
  struct Case {
    const char* name;
    // p2 has 5012 bytes and so four datagrams, 0 to 3. With the last one lost, 4200 bytes are
    // still waiting when p3 arrives.
    int dropFrom;  // which datagram of p2 is lost (-1 none)
  } cases[] = {{"nothing lost", -1}, {"first lost", 0}, {"middle lost", 2}, {"last lost", 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    qxclient::UdpGatherer g;
    std::vector<Bytes> complete;
    auto pushAll = [&](const Bytes& p, int drop) {
      auto parts = cut(p);
      for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
        if (i == drop) continue;
        auto got = g.push(parts[i]);
        // An empty result means that no packet has been completed yet.
        if (!got.empty()) complete.emplace_back(got.begin(), got.end());
      }
    };
    pushAll(p1, -1);
    pushAll(p2, k.dropFrom);
    pushAll(p3, -1);
    if (k.dropFrom < 0) {
      ASSERT_EQ(complete.size(), 3u);
      EXPECT_EQ(complete[1], p2);
    } else {
      ASSERT_EQ(complete.size(), 2u);
      // p3 fits into one datagram, so it comes out whole only if its header starts a new packet
      // and is not appended to what is left of p2.
      EXPECT_EQ(complete[1], p3);
    }
    EXPECT_EQ(complete[0], p1);
  }
}

TEST(UdpGathering, OverrunAndBadHeadersAreDropped) {
  qxclient::UdpGatherer g;
  Bytes p = serverPacket(kVideo, 1, stampedFrame(1, 1, 100, 0));
  Bytes longer = p;
  // 113 bytes arrive where the header announces 12 + 100. The whole packet is dropped, not cut to
  // size.
  longer.push_back(0);  // one byte more than announced
  EXPECT_TRUE(g.push(longer).empty());
  EXPECT_EQ(g.fill(), 0u);
  // As a signed 32-bit length this is -1.
  Bytes neg = header(kVideo, 0, 1, 0xFFFFFFFFu);
  EXPECT_TRUE(g.push(neg).empty());
  // One byte above the largest frame, 43008.
  Bytes huge = header(kVideo, 0, 1, 43009);
  EXPECT_TRUE(g.push(huge).empty());
  EXPECT_EQ(g.fill(), 0u);
  // The same gatherer then takes a good packet, so the dropped ones left nothing behind.
  auto got = g.push(p);
  EXPECT_EQ(Bytes(got.begin(), got.end()), p);
}

TEST_F(FeedTest, UdpReaderTakesTheServersAddressOnlyAndSurvivesALostDatagram) {
  ServerPeer s;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(s.port() + 1));
  // The test plays the server's UDP side on port + 1. It binds before the handle starts, so that
  // the client's join finds a socket.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    GTEST_SKIP() << "port + 1 is taken";
  }
  const int h = startedHandle(s, QX_LINK_UDP);
  uint8_t join[64];
  sockaddr_in client{};
  socklen_t len = sizeof client;
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  // The 12-byte join matters for its sender address, which is where the test sends the video.
  ASSERT_EQ(::recvfrom(fd, join, sizeof join, 0, reinterpret_cast<sockaddr*>(&client), &len), 12);
  auto sendFrom = [&](const char* from, const Bytes& packet, int drop = -1) {
    auto parts = cut(packet);
    for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
      if (i == drop) continue;  // lost on the way
      const Bytes& d = parts[i];
      sockaddr_in to = client;
      // A new socket for each datagram also means a source port chosen by the system, so the
      // reader cannot be matching on the port.
      int s2 = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      ::bind(s2, reinterpret_cast<sockaddr*>(&local), sizeof local);
      ::sendto(s2, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      ::close(s2);
    }
  };
  const Bytes foreign = serverPacket(kVideo, 1, stampedFrame(1, 1, 3000, 0));
  const Bytes own = serverPacket(kVideo, 1, stampedFrame(1, 2, 3000, 40));
  // The foreign packet goes first and is a valid key frame. If it were accepted, it would be fed
  // ahead of the own one and the comparison below would fail.
  sendFrom("127.0.0.2", foreign);
  sendFrom("127.0.0.1", own);  // another port than the server's: accepted
  ASSERT_TRUE(waitQueued(h, 1));
  ASSERT_TRUE(qxclient::testing::stepFeed());
  auto got = fed(fake(), 32);
  ASSERT_EQ(got.size(), 1u);
  // The player gets the frame without the 12-byte packet header.
  EXPECT_EQ(got[0], Bytes(own.begin() + 12, own.end()));

  // A lost datagram spoils its own packet only; the next packet arrives whole.
  const Bytes spoiled = serverPacket(kVideo, 3, stampedFrame(3, 3, 4000, 80));
  const Bytes next = serverPacket(kVideo, 3, stampedFrame(3, 4, 4000, 120));
  // The packet has 4012 bytes and so three datagrams, of which the middle one is lost.
  sendFrom("127.0.0.1", spoiled, 1);
  sendFrom("127.0.0.1", next);
  ASSERT_TRUE(waitQueued(h, 1));
  ASSERT_TRUE(qxclient::testing::stepFeed());
  got = fed(fake(), 32);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], Bytes(next.begin() + 12, next.end()));
  ::close(fd);
}

// ---- pictures -------------------------------------------------------------------------------------

TEST(SavePicFile, WritesA24BitBottomUpBmpWithPaddedRows) {
  struct Case {
    DWORD w, h;
  } cases[] = {{352, 288}, {3, 2}, {1, 1}};
  for (auto k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
    Bytes pic(k.w * k.h * 4);
    // The pattern changes from byte to byte, so swapped channels or shifted pixels are noticed.
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<uint8_t>(i * 13 + 1);
    const std::string path = ::testing::TempDir() + "qxclient_pic.bmp";
    ASSERT_TRUE(QX_ClientSavePicFile(pic.data(), 0, k.w, k.h, 0, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rows are rounded up to a multiple of 4 bytes: 3 pixels take 9 bytes and become 12, 1 pixel
    // takes 3 and becomes 4, and 352 pixels take 1056 and need no padding.
    const size_t row = (k.w * 3 + 3) / 4 * 4;
    // The 54 bytes are the 14-byte file header and the 40-byte info header. The 3x2 picture gives
    // 54 + 2 * 12 = 78.
    ASSERT_EQ(f.size(), 54 + row * k.h);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(u32(&f[2]), f.size());
    EXPECT_EQ(u32(&f[10]), 54u);
    EXPECT_EQ(u32(&f[14]), 40u);
    EXPECT_EQ(u32(&f[18]), k.w);
    // A positive height is what marks the rows as stored bottom-up.
    EXPECT_EQ(u32(&f[22]), k.h);
    EXPECT_EQ(f[28], 24);
    EXPECT_EQ(u32(&f[34]), row * k.h);
    // Picture row y is found at file row h - 1 - y. Of the four bytes of a pixel the first three
    // are kept in their order and the fourth is left out.
    for (DWORD y = 0; y < k.h; ++y)
      for (DWORD x = 0; x < k.w; ++x)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(f[54 + (k.h - 1 - y) * row + x * 3 + ch], pic[(y * k.w + x) * 4 + ch]) << x << "," << y;
    for (DWORD y = 0; y < k.h; ++y)
      for (size_t pad = k.w * 3; pad < row; ++pad) ASSERT_EQ(f[54 + y * row + pad], 0);
  }
  EXPECT_EQ(QX_ClientSavePicFile(nullptr, 0, 2, 2, 0, "/tmp/x.bmp"), FALSE);
  // The 16 bytes are a full 2x2 picture, so only the folder that does not exist can make this call
  // fail.
  EXPECT_EQ(QX_ClientSavePicFile(Bytes(16).data(), 0, 2, 2, 0, "/no/such/folder/x.bmp"), FALSE);
}
