// The simulated camera's scene: its caption names the channel and shows the clock of the picture.
#include <mvdevsim/sim.h>
#include <videodec/video_decoder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../src/live_encoder.h"

namespace {

TEST(LiveScene, CaptionTexts) {
  struct Case {
    int channel, frame;
    uint32_t start;
    const char* name;
    const char* clock;
  } cases[] = {
      {1, 0, 10 * 3600 + 20 * 60 + 30, "CAMERA 01", "10:20:30"},
      {12, 24, 59, "CAMERA 12", "00:00:59"},
      {4, 25, 59, "CAMERA 04", "00:01:00"},
      {33, 0, 86399, "IPCAMERA 01", "23:59:59"},
      {40, 50, 86399, "IPCAMERA 08", "00:00:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mvdevsim::liveChannelName(c.channel), c.name);
    EXPECT_EQ(mvdevsim::liveClockText(c.frame, c.start), c.clock);
  }
}

// Counts the caption pixels that differ between two pictures, and those elsewhere.
struct Diff {
  int caption = 0, rest = 0;
};
Diff diff(const mv::videoenc::Picture& a, const mv::videoenc::Picture& b, int width, int captionH) {
  Diff d;
  for (size_t i = 0; i < a.y.size(); ++i) {
    if (a.y[i] == b.y[i]) continue;
    const int y = static_cast<int>(i) / width;
    const int x = static_cast<int>(i) % width;
    (y < captionH && x < 140) ? ++d.caption : ++d.rest;
  }
  return d;
}

// Channels differ only in their caption; a new second changes the caption's clock.
TEST(LiveScene, CaptionTellsChannelsAndSecondsApart) {
  for (auto [w, h] : {std::pair{352, 288}, std::pair{176, 144}}) {
    auto one = mvdevsim::livePicture(1, w, h, 24, 0);
    auto two = mvdevsim::livePicture(2, w, h, 24, 0);
    Diff d = diff(one, two, w, w >= 352 ? 40 : 20);
    EXPECT_GT(d.caption, 0) << w;
    EXPECT_EQ(d.rest, 0) << w;
    // Picture 24 and the next share the scene's second except for the clock.
    auto next = mvdevsim::livePicture(1, w, h, 25, 0);
    int clockRow = 0;
    const int top = w >= 352 ? 22 : 11, bottom = w >= 352 ? 36 : 18;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < (w >= 352 ? 120 : 60); ++x)
        clockRow += one.y[static_cast<size_t>(y) * w + x] != next.y[static_cast<size_t>(y) * w + x];
    EXPECT_GT(clockRow, 0) << w;
  }
}

// The streams' coded pictures decode to the channel's scene, across the loop's end and after a
// key picture asked for in mid-second; outside the caption box two channels decode to the very
// same pictures, so nothing predicted from the box (which differs between them) drifts.
TEST(LiveScene, EncodedAheadStreamsDecodeToTheScene) {
  constexpr uint32_t kStart = 8 * 3600 + 59 * 60 + 58;
  for (auto [w, h] : {std::pair{352, 288}, std::pair{176, 144}}) {
    const mvdevsim::LiveCaptionBlock box = mvdevsim::liveCaptionBlock(w, h);
    struct Stream {
      int channel, forcedAt;
      VideoDecoder* dec = nullptr;
      std::vector<uint8_t> raw;
      std::unique_ptr<mvdevsim::LiveEncoder> enc;
      double worst = 99;
    } streams[] = {{1, -1}, {34, -1}, {2, 37}};
    for (auto& s : streams) {
      s.dec = VideoDecoderCreate(w, h, nullptr);
      ASSERT_NE(s.dec, nullptr);
      s.raw.resize(VideoDecoderRawPlanesSize(s.dec));
      s.enc = std::make_unique<mvdevsim::LiveEncoder>(s.channel, w, h, kStart, 0xFFFF);
    }
    const int stride = VideoDecoderRawStride(streams[0].dec);
    int differing = 0;
    for (int f = 0; f < mvdevsim::kLiveLoopFrames + 30; ++f) {
      for (auto& s : streams) {
        auto coded = s.enc->encode(f, f == s.forcedAt);
        EXPECT_EQ(coded.key, f % 25 == 0 || f == s.forcedAt) << f;
        ASSERT_GT(VideoDecoderDecode(s.dec, coded.payload.data(), coded.payload.size(), s.raw.data(),
                                     kVideoDecodeRawPlanes | kVideoDecodeNoPostFilter),
                  0);
        const auto src = mvdevsim::livePicture(s.channel, w, h, f, kStart);
        double se = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const double d = double(s.raw[size_t(y) * stride + x]) - src.y[size_t(y) * w + x];
            se += d * d;
          }
        const double psnr = se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * w * h / se);
        s.worst = std::min(s.worst, psnr);
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if ((x >= 16 * box.cols || y >= 16 * box.rows) &&
              streams[0].raw[size_t(y) * stride + x] != streams[1].raw[size_t(y) * stride + x])
            ++differing;
    }
    EXPECT_EQ(differing, 0) << w;
    for (auto& s : streams) {
      EXPECT_GT(s.worst, 30.0) << w << " channel " << s.channel;
      VideoDecoderDestroy(s.dec);
    }
  }
}

}  // namespace
