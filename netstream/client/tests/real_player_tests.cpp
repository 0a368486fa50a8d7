// The player library as built: the client binds all 13 of its functions by ordinal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <QXClient.h>
#include <QXPlaySDK.h>
#include <QXServer.h>
#include <client_testing.h>
#include <server_testing.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>
#include <win/clock.h>
#include <win/messages.h>
#include <win/module.h>

TEST(RealPlayer, AllThirteenOrdinalsBind) {
  ASSERT_TRUE(qxclient::testing::bindPlayer(QXPLAYSDK_LIBRARY));
  const qxclient::PlayerApi& p = qxclient::player();
  for (auto f : {reinterpret_cast<void*>(p.InitDDraw), reinterpret_cast<void*>(p.RealeseDDraw),
                 reinterpret_cast<void*>(p.Play), reinterpret_cast<void*>(p.Stop),
                 reinterpret_cast<void*>(p.SetVolume), reinterpret_cast<void*>(p.StopSound),
                 reinterpret_cast<void*>(p.PlaySound), reinterpret_cast<void*>(p.OpenStream),
                 reinterpret_cast<void*>(p.InputData), reinterpret_cast<void*>(p.CloseStream),
                 reinterpret_cast<void*>(p.SetStreamOpenMode), reinterpret_cast<void*>(p.SetPicQuality),
                 reinterpret_cast<void*>(p.CaptureImageEx)})
    EXPECT_NE(f, nullptr);
  // A port outside the player's range is refused: the calls reach the real functions.
  EXPECT_EQ(p.Stop(200), FALSE);
  EXPECT_EQ(p.CloseStream(-1), FALSE);
}

// Encoded camera pictures through the stream server and a TCP viewer into the player: the
// decoded pictures are the source pictures, in order, with their stamps.
namespace {
struct Decoded {
  LONG stamp;
  std::vector<uint8_t> luma;
};
std::mutex gDecodedLock;
std::vector<Decoded> gDecoded;

void CALLBACK recordDecoded(LONG, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG, LONG) {
  if (!info || info->type != QXPLAY_T_YV12 || info->width != 352 || info->height != 288) return;
  const size_t luma = 352 * 288;
  if (size < static_cast<LONG>(luma)) return;
  std::lock_guard g(gDecodedLock);
  gDecoded.push_back({info->stamp, std::vector<uint8_t>(buffer, buffer + luma)});
}

double lumaPsnr(const std::vector<uint8_t>& got, const std::vector<uint8_t>& source) {
  double se = 0;
  for (size_t i = 0; i < source.size(); ++i) se += (got[i] - source[i]) * (got[i] - source[i]);
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(source.size()) / std::max(se, 1.0));
}

uint16_t freePortPair() {
  for (;;) {
    int t = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(t, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(t);
    if (ntohs(a.sin_port) < 65535) return ntohs(a.sin_port);
  }
}
}  // namespace

TEST(RealPlayer, EncodedPicturesThroughServerAndClientDecodeToTheSource) {
  win::clock::useManual(1'000'000, 0);
  ASSERT_TRUE(qxclient::testing::bindPlayer(QXPLAYSDK_LIBRARY));
  HMODULE player = LoadLibrary(QXPLAYSDK_LIBRARY);
  ASSERT_NE(player, nullptr);
  auto setDecCallBack = reinterpret_cast<BOOL (*)(LONG, QXPlayDecCallBack)>(
      GetProcAddress(player, MAKEINTRESOURCE(25)));
  ASSERT_NE(setDecCallBack, nullptr);

  // The source: test pictures coded as the card codes them, one key frame first.
  constexpr int kPictures = 12;
  std::vector<std::vector<uint8_t>> frames, sources;
  {
    streamfmt::FrameWriter writer;
    mv::videoenc::VideoEncoder encoder(352, 288);
    for (int i = 0; i < kPictures; ++i) {
      mv::videoenc::Picture pic = mv::videoenc::makeTestPicture(352, 288, i);
      auto coded = encoder.encode(pic, i == 0);
      streamfmt::DspVideoFrame in;
      in.keyByte = coded.key ? 1 : 0;
      in.typeByte = coded.key ? 1 : 3;
      in.timeStamp = 1000 + 40 * i;
      in.payload = coded.payload;
      in.payloadLength = static_cast<uint32_t>(coded.payload.size());
      auto f = writer.video(in);
      ASSERT_TRUE(f);
      frames.push_back(f->bytes());
      sources.push_back(pic.y);
    }
  }

  constexpr UINT kServerMsg = 0x0400 + 92, kClientMsg = 0x0400 + 91;
  HWND serverTarget = win::createQueueTarget(), clientTarget = win::createQueueTarget();
  qxserver::testing::setListenAddress(INADDR_LOOPBACK);
  QX_ServerSetMessage(serverTarget, kServerMsg);
  ServerStartParams sp{};
  for (int i = 0; i < 4; ++i) sp.channelEnable[i] = 1;
  sp.channelCount = 4;
  sp.maxSendFailures = 5;
  uint16_t port = 0;
  bool started = false;
  for (int attempt = 0; attempt < 50 && !started; ++attempt) {
    port = freePortPair();
    QX_ServerSetNetPort(port, 0);
    started = QX_ServerStart(&sp) && qxserver::testing::udpReady();
    if (!started) QX_ServerStop();
  }
  ASSERT_TRUE(started) << "no free port pair";

  QX_ClientSetNetPort(1, 0);
  QX_ClientSetConnectTimeout(10);
  QX_ClientStartup(kClientMsg, clientTarget);
  ClientStartParams cp{};
  cp.channel = 1;
  cp.linkMode = QX_LINK_TCP;
  cp.serverAddress = "127.0.0.1";
  cp.serverPort = port;
  cp.window = nullptr;  // decode without display
  const int h = QX_ClientStart(&cp, nullptr);
  ASSERT_GE(h, 32);
  const LONG playPort = static_cast<LONG>(QX_ClientGetPlayChannel(h));
  ASSERT_EQ(setDecCallBack(playPort, recordDecoded), TRUE);
  ASSERT_TRUE(QX_ClientStartCapture(h));
  bool serverStarted = false;
  for (MSG m; !serverStarted && win::takeMessage(serverTarget, &m, 5000);)
    serverStarted = m.message == kServerMsg && m.wParam == QX_NOTIFY_START;
  ASSERT_TRUE(serverStarted);

  for (auto& f : frames) QX_ServerWriteData(1, f.data(), static_cast<int>(f.size()), f[7], 0);
  auto decodedCount = [] {
    std::lock_guard g(gDecodedLock);
    return gDecoded.size();
  };
  for (int tick = 0; tick < 2000 && decodedCount() < frames.size(); ++tick) {
    EXPECT_TRUE(qxclient::testing::stepFeed());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // frames still on the way
  }
  ASSERT_TRUE(QX_ClientStop(h));
  QX_ServerStop();
  QX_ServerSetMessage(nullptr, 0);
  QX_ClientStartup(0, nullptr);
  win::destroyTarget(serverTarget);
  win::destroyTarget(clientTarget);
  FreeLibrary(player);

  std::lock_guard g(gDecodedLock);
  ASSERT_EQ(gDecoded.size(), sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(gDecoded[i].stamp, static_cast<LONG>(1000 + 40 * i)) << "picture " << i;
    EXPECT_GT(lumaPsnr(gDecoded[i].luma, sources[i]), 28.0) << "picture " << i;
    // Each picture is its own source's, not a neighbour's.
    if (i > 0) EXPECT_GT(lumaPsnr(gDecoded[i].luma, sources[i]), lumaPsnr(gDecoded[i].luma, sources[i - 1])) << i;
  }
}
