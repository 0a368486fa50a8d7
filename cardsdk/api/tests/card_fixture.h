// A card library over the simulated card in a test process: two DSPs on one board running the
// card program from a generated "dspcore.img", with the command waits shortened.
#pragma once

#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include "card_state.h"

#include <dspcore/card_program.h>
#include <dspcore/image.h>
#include <dspcore/program.h>
#include <streamfmt/stream_frame.h>
#include <tmsim/driver.h>
#include <videodec/video_decoder.h>
#include <win/clock.h>
#include <win/registry.h>
#include <win/sync.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace cardtest {

class CardTest : public testing::Test {
 protected:
  static constexpr int kDsps = 2;

  void SetUp() override { start(tmsim::Config{}); }
  void TearDown() override { stop(); }

  void start(tmsim::Config config) {
    char t[] = "/tmp/qxcard-XXXXXX";
    dir_ = ::mkdtemp(t);
    std::ofstream(dir_ + "/reg.txt") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PhilipsSemiconductors\\TriMedia\\TMMan]\n"
                                     << "\"DisableDialogBox\"=dword:00000001\n";
    win::registry::setFile(dir_ + "/reg.txt");
    ASSERT_TRUE(dspcore::writeImage(dir_ + "/dspcore.img"));
    config.dspCount = kDsps;
    config.dspsPerBoard = kDsps;
    config.sdramSize = 1u << 20;
    ASSERT_TRUE(tmsim::configure(config));
    qx::moduleAttach(reinterpret_cast<const void*>(&qx::moduleAttach));
    auto& g = qx::card();
    g.programPath = dir_ + "/dspcore.img";
    g.settings.CpuFreq = 1000;
    // The exchange's 3 s and 1 s waits, shortened; long enough for a loaded machine.
    g.commandWaitMs = 400;
    g.pollMs = 200;
  }

  void stop() {
    DeInitDSPs();
    qx::moduleDetach();
    EXPECT_EQ(tmsim::openHandles(), 0);
    dspcore::card::clearHooks();
    tmsim::clearFaults();
    win::registry::setFile("");
    std::filesystem::remove_all(dir_);
  }

  // Waits (bounded) until pred holds.
  // Bounded by real time, generous for loaded sanitizer runs.
  static bool waitFor(const std::function<bool()>& pred, int ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred()) return true;
      Sleep(2);
    }
    return pred();
  }

  std::string dir_;
};

inline double lumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return testsupport::psnr(a.data(), b.data(), std::min(a.size(), b.size()));
}

struct Frame {
  streamfmt::FrameHeader header{};
  std::vector<uint8_t> payload;
};

// Splits StreamFrames laid back to back.
inline std::vector<Frame> splitFrames(const uint8_t* data, size_t size) {
  std::vector<Frame> out;
  size_t at = 0;
  while (at + 16 <= size) {
    Frame f;
    std::memcpy(&f.header, data + at, 16);
    if (f.header.sync != streamfmt::FRAME_SYNC || at + 16 + f.header.payloadLength > size) break;
    f.payload.assign(data + at + 16, data + at + 16 + f.header.payloadLength);
    out.push_back(std::move(f));
    at += 16 + f.header.payloadLength;
  }
  EXPECT_EQ(at, size) << "bytes left after the last whole frame";
  return out;
}

// Checks one channel's video frames: numbered from 1 without gaps, the first a key frame, QCIF
// PAL by the format table, each decoding to the channel's test scene at its frame time.
inline void expectScene(int channel, const std::vector<Frame>& video) {
  ASSERT_GE(video.size(), 3u);
  const auto& entry = streamfmt::pictureFormatEntry(video[0].header.pictureFormat());
  ASSERT_EQ(entry.width, 176);
  ASSERT_EQ(entry.height, 144);
  EXPECT_EQ(video[0].header.frameType, 1);
  EXPECT_TRUE(video[0].header.keyFlag());
  VideoDecoder* d = VideoDecoderCreate(176, 144, nullptr);
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> raw(VideoDecoderRawPlanesSize(d));
  const int stride = VideoDecoderRawStride(d);
  uint32_t expected = video[0].header.frameNumber;
  for (const Frame& f : video) {
    SCOPED_TRACE(testing::Message() << "channel " << channel << " frame " << f.header.frameNumber);
    EXPECT_EQ(f.header.frameNumber, expected++);
    EXPECT_EQ(f.header.mediaKind(), 1);
    EXPECT_EQ(f.header.keyFlag(), f.header.frameType == 1);
    ASSERT_GT(f.payload.size(), 4u);
    // The date word stands in for the coded picture's first word, its length and kind, which
    // players rebuild from the frame header.
    std::vector<uint8_t> coded = f.payload;
    const uint32_t word0 = uint32_t{f.header.payloadLength} + f.header.frameType;
    std::memcpy(coded.data(), &word0, 4);
    ASSERT_NE(VideoDecoderDecode(d, coded.data(), coded.size(), raw.data(), kVideoDecodeRawPlanes), 0);
    // The program stamps picture n at n * 40 ms (25 pictures a second).
    const int n = static_cast<int>(f.header.timeStamp / 40);
    auto scene = dspcore::card::scenePicture(channel, n, 176, 144);
    std::vector<uint8_t> y(176 * 144);
    for (int r = 0; r < 144; ++r) std::memcpy(y.data() + r * 176, raw.data() + r * stride, 176);
    EXPECT_GT(lumaPsnr(y, scene.y), 28.0);
    // The channel's marks: channel + 1 bright squares, then dark.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(y[8 * 176 + 8 + 16 * k] > 128, k <= channel) << "mark " << k;
  }
  VideoDecoderDestroy(d);
  // The picture's wall-clock second is today's.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  auto when = streamfmt::PackedDateTime{0};
  std::memcpy(&when.value, video.back().payload.data(), 4);
  EXPECT_EQ(when.unpack().year, now.wYear);
  EXPECT_EQ(when.unpack().month, now.wMonth);
}

}  // namespace cardtest
