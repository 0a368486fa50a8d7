// Encoder output against its source (through our decoder) and its twin through FFmpeg.
#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include <cmath>
#include <cstdio>

#include "mpeg4_oracle.h"
#include "videodec/video_decoder.h"
#include "videoenc/dual_writer.h"
#include "videoenc/test_picture.h"
#include "videoenc/video_encoder.h"

namespace mv::videoenc {
namespace {

// Decodes one payload into out, which must already have the decoder's picture size, since its
// width and height bound the copy. The post filter is off so that callers compare the bare
// reconstruction. The decoder carries its reference from call to call, so a stream's payloads must
// come in order.
bool decodeOurs(VideoDecoder* d, const std::vector<uint8_t>& payload, Picture& out) {
  std::vector<uint8_t> raw(VideoDecoderRawPlanesSize(d));
  if (!VideoDecoderDecode(d, payload.data(), payload.size(), raw.data(),
                          kVideoDecodeRawPlanes | kVideoDecodeNoPostFilter))
    return false;
  // Rows are found by the decoder's stride, which need not equal the picture width.
  const int s = VideoDecoderRawStride(d);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.y[y * out.width + x] = raw[y * s + x];
  // Chroma follows the luma rows, and each chroma row holds u in its first half and v from s / 2:
  // with a stride of 176, column 5 of u is byte 5 and that of v is byte 93.
  const uint8_t* c = raw.data() + static_cast<size_t>(out.height) * s;
  for (int y = 0; y < out.chromaHeight(); ++y)
    for (int x = 0; x < out.chromaWidth(); ++x) {
      out.u[y * out.chromaWidth() + x] = c[y * s + x];
      out.v[y * out.chromaWidth() + x] = c[y * s + s / 2 + x];
    }
  return true;
}

// Largest absolute difference over the three planes. The sizes come from a alone, so b must be at
// least as large.
int maxDiff(const Picture& a, const Picture& b) {
  int m = 0;
  for (size_t i = 0; i < a.y.size(); ++i) m = std::max(m, std::abs(a.y[i] - b.y[i]));
  for (size_t i = 0; i < a.u.size(); ++i)
    m = std::max({m, std::abs(a.u[i] - b.u[i]), std::abs(a.v[i] - b.v[i])});
  return m;
}

struct Case {
  int width, height, qp;
  double psnrFloor;  // luma PSNR of our decode against the source
};

TEST(VideoEncoder, DecodesNearTheSourceAndItsTwinDecodesTheSameInFfmpeg) {
  // The floor falls as qp rises, from 36 dB at 3 to 28 at 14. A height of 120 is 7.5 macroblocks,
  // so that case also covers a bottom row only partly inside the picture.
  const Case cases[] = {
      {176, 144, 3, 36.0}, {352, 288, 8, 31.0}, {176, 120, 14, 28.0}, {704, 576, 5, 33.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " qp " << c.qp);
    EncoderSettings settings;
    settings.qp = c.qp;
    settings.keyInterval = 8;
    VideoEncoder enc(c.width, c.height, settings);
    VideoDecoder* dec = VideoDecoderCreate(c.width, c.height, nullptr);
    TwinWriter twin(c.width, c.height);
    Mpeg4Oracle ffmpeg(twin.header(), c.width, c.height);
    ASSERT_TRUE(ffmpeg.ok());
    // Ten pictures reach past the key interval, so 0 and 8 are key; the largest size stops at four
    // and has just its first.
    const int pictures = c.width > 352 ? 4 : 10;
    for (int i = 0; i < pictures; ++i) {
      const Picture src = makeTestPicture(c.width, c.height, i);
      const EncodedPicture e = enc.encode(src);
      EXPECT_EQ(e.key, i % 8 == 0);
      EXPECT_LE(e.payload.size(), kMaxPayloadBytes);
      EXPECT_EQ(e.payload.size() % 4, 0u);
      Picture ours(c.width, c.height), theirs;
      ASSERT_TRUE(decodeOurs(dec, e.payload, ours)) << "picture " << i;
      EXPECT_GE(testsupport::psnr(ours.y, src.y), c.psnrFloor) << "picture " << i;
      EXPECT_GE(testsupport::psnr(ours.u, src.u), c.psnrFloor - 3) << "picture " << i;
      std::vector<uint8_t> vop;
      // The twin is written from the desc returned with the payload, so a mismatch lies in the
      // writing or decoding, not in the encoder's choices.
      ASSERT_TRUE(twin.picture(e.desc, vop));
      ASSERT_TRUE(ffmpeg.decode(vop, theirs)) << "picture " << i;
      // Intra pictures differ only by the inverse transforms; P pictures add the two-step
      // diagonal average, which the standard does in one step, over a short chain.
      if (e.key) {
        EXPECT_LE(maxDiff(ours, theirs), 1) << "picture " << i;
      } else {
        // 40 dB allows a mean squared error of about 6.5, which is 255 * 255 / 10000.
        EXPECT_GE(testsupport::psnr(ours.y, theirs.y), 40.0) << "picture " << i;
      }
    }
    VideoDecoderDestroy(dec);
  }
}

TEST(VideoEncoder, KeepsEveryPayloadWithinTheCardLimit) {
  // Noisy D1 at the finest quantiser would need several times the limit.
  EncoderSettings settings;
  settings.qp = 1;
  VideoEncoder enc(704, 576, settings);
  VideoDecoder* dec = VideoDecoderCreate(704, 576, nullptr);
  TestPictureOptions noisy;
  noisy.noise = true;
  for (int i = 0; i < 3; ++i) {
    const Picture src = makeTestPicture(704, 576, i, noisy);
    const EncodedPicture e = enc.encode(src);
    EXPECT_LE(e.payload.size(), kMaxPayloadBytes);
    // A raised qp shows that the limit took effect and was not simply met by an easy picture.
    EXPECT_GT(e.desc.qp, 1);
    Picture ours(704, 576);
    ASSERT_TRUE(decodeOurs(dec, e.payload, ours));
    EXPECT_GE(testsupport::psnr(ours.y, src.y), 22.0);
  }
  VideoDecoderDestroy(dec);
}

TEST(VideoEncoder, StillPicturesBecomeSkippedMacroblocks) {
  VideoEncoder enc(176, 144);
  const Picture src = makeTestPicture(176, 144, 3);
  enc.encode(src);
  enc.encode(src);  // settles the reference at this quantiser
  const EncodedPicture e = enc.encode(src);
  ASSERT_FALSE(e.key);
  int skipped = 0;
  for (const auto& mb : e.desc.mbs) skipped += mb.mode == MbMode::Skipped;
  // 176x144 has 11 * 9 = 99 macroblocks; 99 * 9 / 10 gives 89 in integers, so at least 90 must be
  // skipped.
  EXPECT_GT(skipped, static_cast<int>(e.desc.mbs.size()) * 9 / 10);
  EXPECT_LT(e.payload.size(), 200u);
}

// P pictures leave the frozen block alone and never predict from it: decoded after a key picture
// whose block holds something else entirely, they give the same pictures everywhere outside it,
// while the scene's shapes pass through the block.
TEST(VideoEncoder, FrozenBlockIsNeitherCodedNorPredictedFrom) {
  constexpr int kW = 176, kH = 144, kCols = 4, kRows = 3;
  EncoderSettings frozen;
  // No key picture may follow the first, as it would replace the altered block.
  frozen.keyInterval = 0;
  frozen.frozenCols = kCols;
  frozen.frozenRows = kRows;
  VideoEncoder enc(kW, kH, frozen);
  VideoEncoder other(kW, kH);
  VideoDecoder* plain = VideoDecoderCreate(kW, kH, nullptr);
  VideoDecoder* altered = VideoDecoderCreate(kW, kH, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(altered, nullptr);
  Picture a(kW, kH), b(kW, kH);
  const auto inBlock = [&](int x, int y) { return x < 16 * kCols && y < 16 * kRows; };
  int differing = 0;
  for (int f = 0; f < 60; ++f) {
    const Picture src = makeTestPicture(kW, kH, f);
    const EncodedPicture e = enc.encode(src);
    ASSERT_TRUE(decodeOurs(plain, e.payload, a));
    if (f == 0) {
      Picture noisy = src;
      for (int y = 0; y < 16 * kRows; ++y)
        for (int x = 0; x < 16 * kCols; ++x) noisy.y[y * kW + x] = static_cast<uint8_t>((x * 37 + y * 91) * 13);
      for (int y = 0; y < 8 * kRows; ++y)
        for (int x = 0; x < 8 * kCols; ++x) noisy.u[y * (kW / 2) + x] = static_cast<uint8_t>(x * 29 + y * 7);
      // Frame 0 is not compared, but both key pictures must decode alike outside the block: P
      // pictures would carry a difference on into the count.
      ASSERT_TRUE(decodeOurs(altered, other.encode(noisy, true).payload, b));
      continue;
    }
    ASSERT_FALSE(e.key);
    // A skipped macroblock copies the reference in place, so each decoder keeps its own block
    // content.
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kCols; ++x) EXPECT_EQ(e.desc.mbs[y * e.desc.mbCols + x].mode, MbMode::Skipped);
    ASSERT_TRUE(decodeOurs(altered, e.payload, b));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (!inBlock(x, y)) differing += a.y[y * kW + x] != b.y[y * kW + x];
    // Chroma has half the resolution, so positions are doubled for inBlock: column 31 maps to 62,
    // inside, and 32 to 64, outside.
    for (int y = 0; y < kH / 2; ++y)
      for (int x = 0; x < kW / 2; ++x)
        if (!inBlock(2 * x, 2 * y))
          differing += a.u[y * (kW / 2) + x] != b.u[y * (kW / 2) + x] || a.v[y * (kW / 2) + x] != b.v[y * (kW / 2) + x];
  }
  EXPECT_EQ(differing, 0);
  VideoDecoderDestroy(plain);
  VideoDecoderDestroy(altered);
}

}  // namespace
}  // namespace mv::videoenc
