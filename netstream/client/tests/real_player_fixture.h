// Shared by the tests against the player library as built: encoded camera pictures, the real
// stream server on a free loopback port pair, a viewer handle whose player port reports every
// decoded picture, and the check that the decoded pictures are the source pictures in order.
#pragma once

#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QXClient.h>
#include <QXPlaySDK.h>
#include <QXServer.h>
#include <client.h>
#include <client_testing.h>
#include <server_testing.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <testsupport/free_port.h>
#include <win/clock.h>
#include <win/messages.h>
#include <win/module.h>

namespace realplayer {

constexpr int kWidth = 352, kHeight = 288;
constexpr double kPsnrFloor = 28.0;

// Test pictures coded as the card codes them (CIF unless another picture-format code is given), a
// key frame first, stamps 40 ms apart.
struct Source {
  std::vector<std::vector<uint8_t>> frames;  // whole StreamFrames
  std::vector<std::vector<uint8_t>> luma;    // the pictures they were coded from
  std::vector<LONG> stamps;
};

inline Source encodeSource(int pictures, LONG firstStamp = 1000, uint8_t formatCode = 0) {
  Source s;
  streamfmt::FrameWriter writer;
  const auto& size = streamfmt::pictureFormatEntry(formatCode);
  mv::videoenc::VideoEncoder encoder(size.width, size.height);
  for (int i = 0; i < pictures; ++i) {
    mv::videoenc::Picture pic = mv::videoenc::makeTestPicture(size.width, size.height, i);
    auto coded = encoder.encode(pic, i == 0);
    streamfmt::DspVideoFrame in;
    in.format = static_cast<streamfmt::PictureFormat>(formatCode);
    in.keyByte = coded.key ? 1 : 0;
    in.typeByte = coded.key ? 1 : 3;
    in.timeStamp = static_cast<uint32_t>(firstStamp + 40 * i);
    in.payload = coded.payload;
    in.payloadLength = static_cast<uint32_t>(coded.payload.size());
    auto f = writer.video(in);
    if (!f) {
      ADD_FAILURE() << "picture " << i << " does not make a frame";
      return s;
    }
    s.frames.push_back(f->bytes());
    s.luma.push_back(pic.y);
    s.stamps.push_back(in.timeStamp);
  }
  return s;
}

struct Decoded {
  LONG stamp;
  std::vector<uint8_t> luma;
};

// The decoded-frame callback has no user value: one recorder for the program.
inline std::mutex gDecodedLock;
inline std::vector<Decoded> gDecoded;

inline void CALLBACK recordDecoded(LONG, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG, LONG) {
  if (!info || info->type != QXPLAY_T_YV12 || info->width != kWidth || info->height != kHeight) return;
  const size_t luma = size_t{kWidth} * kHeight;
  if (size < static_cast<LONG>(luma)) return;
  std::lock_guard g(gDecodedLock);
  gDecoded.push_back({info->stamp, std::vector<uint8_t>(buffer, buffer + luma)});
}

inline std::vector<Decoded> decoded() {
  std::lock_guard g(gDecodedLock);
  return gDecoded;
}
inline bool decodedStamp(LONG stamp) {
  std::lock_guard g(gDecodedLock);
  return std::any_of(gDecoded.begin(), gDecoded.end(), [&](const Decoded& d) { return d.stamp == stamp; });
}

inline double lumaPsnr(const std::vector<uint8_t>& got, const std::vector<uint8_t>& source) {
  return testsupport::psnr(got.data(), source.data(), std::min(got.size(), source.size()));
}

// The decoded pictures are the source pictures in order, each above the floor and closer to its
// own source than to the one before. repeatedFirst admits extra copies of the first picture ahead
// of the run (a key frame sent again while the viewer's UDP join was on its way).
inline void expectSourcePictures(const std::vector<Decoded>& got, const Source& src, bool repeatedFirst) {
  size_t extra = 0;
  if (repeatedFirst)
    while (extra + 1 < got.size() && got[extra + 1].stamp == src.stamps[0]) ++extra;
  ASSERT_EQ(got.size(), src.luma.size() + extra) << extra << " repeated first pictures";
  for (size_t j = 0; j < got.size(); ++j) {
    const size_t i = j < extra ? 0 : j - extra;
    EXPECT_EQ(got[j].stamp, src.stamps[i]) << "picture " << j;
    const double own = lumaPsnr(got[j].luma, src.luma[i]);
    EXPECT_GT(own, kPsnrFloor) << "picture " << j;
    if (i > 0) EXPECT_GT(own, lumaPsnr(got[j].luma, src.luma[i - 1])) << "picture " << j;
  }
}


// The stream server and one viewer on loopback, the viewer's player port reporting its pictures.
class RealPlayerTest : public ::testing::Test {
 protected:
  static constexpr UINT kServerMsg = 0x0400 + 92, kClientMsg = 0x0400 + 91;

  void SetUp() override {
    win::clock::useManual(1'000'000, 0);
    ASSERT_TRUE(qxclient::testing::bindPlayer(QXPLAYSDK_LIBRARY));
    player_ = LoadLibrary(QXPLAYSDK_LIBRARY);
    ASSERT_NE(player_, nullptr);
    setDecCallBack_ = reinterpret_cast<BOOL (*)(LONG, QXPlayDecCallBack)>(
        GetProcAddress(player_, MAKEINTRESOURCE(25)));
    ASSERT_NE(setDecCallBack_, nullptr);
    {
      std::lock_guard g(gDecodedLock);
      gDecoded.clear();
    }
    serverTarget_ = win::createQueueTarget();
    clientTarget_ = win::createQueueTarget();
    qxserver::testing::setListenAddress(INADDR_LOOPBACK);
    QX_ServerSetMessage(serverTarget_, kServerMsg);
    ServerStartParams sp{};
    for (int i = 0; i < 4; ++i) sp.channelEnable[i] = 1;
    sp.channelCount = 4;
    sp.maxSendFailures = 5;
    bool started = false;
    for (int attempt = 0; attempt < 50 && !started; ++attempt) {
      port_ = testsupport::freePorts(2);
      QX_ServerSetNetPort(port_, 0);
      started = QX_ServerStart(&sp) && qxserver::testing::udpReady();
      if (!started) QX_ServerStop();
    }
    ASSERT_TRUE(started) << "no free port pair";
    QX_ClientSetNetPort(1, 0);
    QX_ClientSetConnectTimeout(10);
    QX_ClientStartup(kClientMsg, clientTarget_);
  }

  void TearDown() override {
    if (handle_ >= 32) QX_ClientStop(handle_);
    QX_ServerStop();
    QX_ServerSetMessage(nullptr, 0);
    QX_ClientStartup(0, nullptr);
    if (serverTarget_) win::destroyTarget(serverTarget_);
    if (clientTarget_) win::destroyTarget(clientTarget_);
    if (player_) FreeLibrary(player_);
    win::clock::useReal();
  }

  // A viewer of channel 1 whose player port reports each decoded picture.
  int startViewer(uint8_t link, const char* identification = nullptr) {
    ClientStartParams cp{};
    cp.channel = 1;
    cp.linkMode = link;
    cp.serverAddress = "127.0.0.1";
    cp.serverPort = port_;
    cp.window = nullptr;  // decode without display
    cp.identification = identification;
    handle_ = QX_ClientStart(&cp, nullptr);
    if (handle_ < 32) return handle_;
    const LONG playPort = static_cast<LONG>(QX_ClientGetPlayChannel(handle_));
    EXPECT_EQ(setDecCallBack_(playPort, recordDecoded), TRUE);
    return handle_;
  }

  bool serverNotified(WPARAM code) {
    for (MSG m; win::takeMessage(serverTarget_, &m, 5000);)
      if (m.message == kServerMsg && m.wParam == code) return true;
    return false;
  }

  int queuedVideo() {
    auto c = qxclient::testing::client().find(handle_);
    return c ? c->video.count() : 0;
  }

  void write(const std::vector<uint8_t>& frame) {
    QX_ServerWriteData(1, const_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size()), frame[7], 0);
  }

  // Feed ticks, each moving the clock on by one frame time (the network stream player shows a
  // picture when its stamp is due), until the picture with `stamp` was decoded.
  bool feedUntilDecoded(LONG stamp) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!decodedStamp(stamp)) {
      if (std::chrono::steady_clock::now() > end) return false;
      EXPECT_TRUE(qxclient::testing::stepFeed());
      win::clock::advance(40);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // frames still on the way
    }
    return true;
  }

  HMODULE player_ = nullptr;
  BOOL (*setDecCallBack_)(LONG, QXPlayDecCallBack) = nullptr;
  HWND serverTarget_ = nullptr, clientTarget_ = nullptr;
  uint16_t port_ = 0;
  int handle_ = -1;
};

}  // namespace realplayer
