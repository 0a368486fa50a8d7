// Decoder behaviour at its edges: payload headers, rejections, grey frames, cropping, output
// layout, vector limits, wrapped runs, skipped macroblocks, the post-filter flag and the builds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "decoder_context.h"
#include "picture_compare.h"
#include "videoenc/dual_writer.h"
#include "videoenc/test_picture.h"
#include "videoenc/video_encoder.h"

namespace mv::videodec::testing {
namespace {

using videoenc::Coefficient;
using videoenc::MacroblockDesc;
using videoenc::MbMode;
using videoenc::PictureDesc;

// An I picture and a few P pictures of moving test content.
std::vector<std::vector<uint8_t>> encodedSequence(int w, int h, int count, int qp = 6) {
  videoenc::EncoderSettings s;
  s.qp = qp;
  videoenc::VideoEncoder enc(w, h, s);
  std::vector<std::vector<uint8_t>> out;
  // A single encoder takes the pictures in order, as each P picture predicts from the one coded
  // before it. The payloads have to be decoded in the same order.
  for (int i = 0; i < count; ++i) out.push_back(enc.encode(videoenc::makeTestPicture(w, h, i)).payload);
  return out;
}

// Sizes the buffer by the decoder's own count and adds the raw-planes flag to the caller's flags.
// A coded picture also becomes the decoder's reference, so calls must follow stream order. A
// failed decode is reported, but the buffer is still returned.
std::vector<uint8_t> rawDecode(VideoDecoder* d, const std::vector<uint8_t>& p, uint32_t flags = 0) {
  std::vector<uint8_t> raw(VideoDecoderRawPlanesSize(d));
  EXPECT_NE(VideoDecoderDecode(d, p.data(), p.size(), raw.data(), flags | kVideoDecodeRawPlanes), 0);
  return raw;
}

// Describes a P picture that only repeats its reference, in which tests then change single
// macroblocks. Sizes round up to whole macroblocks: 176x120 gives 11 by 8, addressed as row * 11 +
// column.
PictureDesc allSkipped(int w, int h) {
  PictureDesc d;
  d.predicted = true;
  d.qp = 5;
  d.mbCols = (w + 15) / 16;
  d.mbRows = (h + 15) / 16;
  d.mbs.assign(static_cast<size_t>(d.mbCols) * d.mbRows, MacroblockDesc{MbMode::Skipped});
  return d;
}

// Destroys the decoder at the end of the scope, also when an ASSERT leaves the test early. Each
// decoder belongs to one DecoderPtr, since a copy would destroy the same pointer again.
struct DecoderPtr {
  VideoDecoder* d;
  explicit DecoderPtr(VideoDecoder* p) : d(p) {}
  ~DecoderPtr() { VideoDecoderDestroy(d); }
  operator VideoDecoder*() const { return d; }
};

// Feeds one sequence to two decoders, as encoded and with its words in big-endian order. Two are
// needed because each P picture predicts from its own decoder's reference.
TEST(VideoDecoder, BothByteOrdersDecodeTheSameAndThePayloadStaysUntouched) {
  const auto seq = encodedSequence(176, 144, 3);
  DecoderPtr little(VideoDecoderCreate(176, 144, nullptr));
  DecoderPtr big(VideoDecoderCreate(176, 144, nullptr));
  for (const auto& p : seq) {
    // The marker bit in the first byte tells little-endian words; big-endian payloads carry it in
    // the fourth.
    ASSERT_EQ(p[0] & 1, 1);
    const auto copy = p;
    const auto a = rawDecode(little, p);
    EXPECT_EQ(p, copy);
    EXPECT_EQ(a, rawDecode(big, videoenc::toBigEndianWords(p)));
  }
}

// Each damaged P picture must return 0 and leave the output buffer and the reference alone. The
// reference is checked indirectly: the intact P picture decoded afterwards has to match that of a
// control decoder which was not given the damaged one.
TEST(VideoDecoder, RejectsBadHeadersWithoutTouchingOutputOrReference) {
  const auto seq = encodedSequence(176, 144, 2);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, size_t&)> spoil;
  };
  // The length shares its word with two low flag bits, so 0x05 reads as the marker plus a length
  // of 4. For the buffer that is not whole words, the vector grows by 4 and n becomes the old size
  // plus 2: the payload is all there and only the word rule is broken.
  const Case cases[] = {
      {"marker in first and fourth byte", [](auto& p, size_t&) { p[3] |= 1; }},
      {"marker in neither byte", [](auto& p, size_t&) { p[0] &= 0xFE; }},
      {"length field below 8", [](auto& p, size_t&) { p[0] = 0x05; p[1] = 0; p[2] = 0; }},
      {"length beyond the buffer", [](auto& p, size_t& n) { n = p.size() - 4; }},
      {"buffer not whole words", [](auto& p, size_t& n) { p.resize(p.size() + 4); n = p.size() - 2; }},
      {"buffer shorter than a header", [](auto&, size_t& n) { n = 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderPtr d(VideoDecoderCreate(176, 144, nullptr));
    DecoderPtr control(VideoDecoderCreate(176, 144, nullptr));
    rawDecode(d, seq[0]);
    rawDecode(control, seq[0]);
    auto bad = seq[1];
    size_t n = bad.size();
    c.spoil(bad, n);
    // Filled with a known value so that a changed byte shows.
    std::vector<uint8_t> out(VideoDecoderRawPlanesSize(d), 0xAA);
    EXPECT_EQ(VideoDecoderDecode(d, bad.data(), n, out.data(), kVideoDecodeRawPlanes), 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAA; }));
    EXPECT_EQ(rawDecode(d, seq[1]), rawDecode(control, seq[1]));
  }
  DecoderPtr d(VideoDecoderCreate(176, 144, nullptr));
  EXPECT_EQ(VideoDecoderDecode(d, nullptr, 0, nullptr, 0), 0);
  // Without an output buffer a valid payload is still decoded, and the result is its size in
  // bytes.
  EXPECT_EQ(VideoDecoderDecode(d, seq[0].data(), seq[0].size(), nullptr, 0),
            static_cast<int>(seq[0].size()));
}

// A grey payload carries a single level. Colour formats take it unchanged, 200 staying 200, and
// the next P picture must still find its earlier reference.
TEST(VideoDecoder, GreyFrameFillsEveryFormatAndKeepsTheReference) {
  constexpr int kW = 176, kH = 120;
  struct Case {
    uint32_t format;
    int bytes;
    std::vector<uint8_t> pattern;  // one or two pixels of a grey frame of level 200
  };
  // Five bits keep 200 >> 3 = 25, and green in 565 gets 25 << 1 = 50, which is 200 >> 2. That
  // makes 0xCE59 and 0x6739, stored low byte first.
  const int f = 200 >> 3;
  const int v565 = f << 11 | (f << 1) << 5 | f, v555 = f << 10 | f << 5 | f;
  const Case cases[] = {
      {kVideoOutputYuy2, 2, {200, 128, 200, 128}},
      {kVideoOutputRgb32, 4, {200, 200, 200, 200}},
      {kVideoOutputRgb24, 3, {200, 200, 200}},
      {kVideoOutputRgb565, 2, {uint8_t(v565), uint8_t(v565 >> 8)}},
      {kVideoOutputRgb555, 2, {uint8_t(v555), uint8_t(v555 >> 8)}},
  };
  const auto grey = videoenc::writeGreyPayload(200);
  for (const Case& c : cases) {
    DecoderPtr d(VideoDecoderCreate(kW, kH, nullptr));
    VideoDecoderSetOutput(d, kW * c.bytes, c.format << 8 | c.bytes);
    // The 64 bytes behind the picture catch writes past its end.
    std::vector<uint8_t> out(kW * kH * c.bytes + 64, 0xCD);
    EXPECT_EQ(VideoDecoderDecode(d, grey.data(), grey.size(), out.data(), 0), 8);
    for (size_t i = 0; i < static_cast<size_t>(kW) * kH * c.bytes; ++i)
      ASSERT_EQ(out[i], c.pattern[i % c.pattern.size()]) << "format " << c.format << " byte " << i;
    EXPECT_TRUE(std::all_of(out.end() - 64, out.end(), [](uint8_t b) { return b == 0xCD; }));
  }
  // Planar, level 16: Y plane 16, chroma 128; the next P picture predicts from the picture
  // before the grey frame.
  const auto seq = encodedSequence(kW, kH, 2);
  DecoderPtr d(VideoDecoderCreate(kW, kH, nullptr));
  DecoderPtr control(VideoDecoderCreate(kW, kH, nullptr));
  rawDecode(d, seq[0]);
  rawDecode(control, seq[0]);
  VideoDecoderSetOutput(d, kW, 0x601);
  std::vector<uint8_t> planar(kW * kH * 3 / 2 + 64, 0xCD);
  const auto black = videoenc::writeGreyPayload(16);
  EXPECT_EQ(VideoDecoderDecode(d, black.data(), black.size(), planar.data(), 0), 8);
  EXPECT_TRUE(std::all_of(planar.begin(), planar.begin() + kW * kH, [](uint8_t b) { return b == 16; }));
  EXPECT_TRUE(std::all_of(planar.begin() + kW * kH, planar.begin() + kW * kH * 3 / 2,
                          [](uint8_t b) { return b == 128; }));
  EXPECT_TRUE(std::all_of(planar.end() - 64, planar.end(), [](uint8_t b) { return b == 0xCD; }));
  // Only d has seen the grey frame, so equal P pictures show that it did not become the reference.
  EXPECT_EQ(rawDecode(d, seq[1]), rawDecode(control, seq[1]));
}

// Compares a top-down and a bottom-up decoder in six formats, at a height that is no multiple of
// 16. The sign of the stride alone sets the direction: both get the start of their buffer, and row
// y of one is row 119 - y of the other.
TEST(VideoDecoder, OutputIsCroppedToTheRealSizeAndNegativeStrideIsBottomUp) {
  constexpr int kW = 176, kH = 120;  // planes are 128 rows
  const auto seq = encodedSequence(kW, kH, 2);
  for (uint32_t format = 1; format <= 6; ++format) {
    SCOPED_TRACE(format);
    const int bytes = format == 2 ? 4 : format == 3 ? 3 : format == 6 ? 1 : 2;
    const size_t size = format == 6 ? kW * kH * 3 / 2 : static_cast<size_t>(kW) * kH * bytes;
    DecoderPtr up(VideoDecoderCreate(kW, kH, nullptr));
    DecoderPtr down(VideoDecoderCreate(kW, kH, nullptr));
    VideoDecoderSetOutput(up, kW * bytes, format << 8 | bytes);
    VideoDecoderSetOutput(down, -kW * bytes, format << 8 | bytes);
    for (const auto& p : seq) {
      // Padding rows, if written, would run into these 256 spare bytes.
      std::vector<uint8_t> a(size + 256, 0xCD), b(size + 256, 0xCD);
      ASSERT_NE(VideoDecoderDecode(up, p.data(), p.size(), a.data(), 0), 0);
      ASSERT_NE(VideoDecoderDecode(down, p.data(), p.size(), b.data(), 0), 0);
      EXPECT_TRUE(std::all_of(a.begin() + size, a.end(), [](uint8_t v) { return v == 0xCD; }));
      EXPECT_TRUE(std::all_of(b.begin() + size, b.end(), [](uint8_t v) { return v == 0xCD; }));
      const size_t row = static_cast<size_t>(kW) * bytes;
      if (format != 6) {
        for (int y = 0; y < kH; ++y)
          ASSERT_EQ(0, std::memcmp(&a[y * row], &b[(kH - 1 - y) * row], row)) << "row " << y;
      } else {
        // For planar output only the first luma row is compared. It lands at the end of the luma
        // plane, not of the buffer.
        ASSERT_EQ(0, std::memcmp(&a[0], &b[(kH - 1) * row], row));  // first row last
      }
    }
  }
  DecoderPtr d(VideoDecoderCreate(kW, kH, nullptr));
  // Raw rows carry 32 border bytes, and the real height counts, not the padded one: 208 * (120 +
  // 60) = 37440.
  EXPECT_EQ(VideoDecoderRawPlanesSize(d), static_cast<size_t>(kW + 32) * (kH + kH / 2));
}

// Creation returns null for a zero or negative size and for 4096, where the memory query answers
// 0. Accepted sizes round up to whole macroblocks, 120 rows becoming 8 * 16 = 128, while
// realHeight keeps the size asked for.
TEST(VideoDecoder, SizesRoundToMacroblocksAndOversizedOnesAreRefused) {
  EXPECT_EQ(VideoDecoderCreate(0, 16, nullptr), nullptr);
  EXPECT_EQ(VideoDecoderCreate(16, -16, nullptr), nullptr);
  EXPECT_EQ(VideoDecoderCreate(4096, 16, nullptr), nullptr);
  EXPECT_EQ(VideoDecoderMemorySize(16, 4096), 0u);
  DecoderPtr cif(VideoDecoderCreate(352, 288, nullptr));
  EXPECT_EQ(cif.d->mbCols, 22);
  EXPECT_EQ(cif.d->mbRows, 18);
  DecoderPtr small(VideoDecoderCreate(176, 120, nullptr));
  EXPECT_EQ(small.d->mbRows, 8);
  EXPECT_EQ(small.d->height, 128);
  EXPECT_EQ(small.d->realHeight, 120);
}

TEST(VideoDecoder, CallerMemoryDecodesLikeOwnMemoryAndIsNotFreed) {
  const auto seq = encodedSequence(176, 144, 3);
  // The block needs this many bytes and has to outlive the decoder placed in it.
  std::vector<uint8_t> block(VideoDecoderMemorySize(176, 144));
  VideoDecoder* inBlock = VideoDecoderCreate(176, 144, block.data());
  ASSERT_NE(inBlock, nullptr);
  DecoderPtr own(VideoDecoderCreate(176, 144, nullptr));
  for (const auto& p : seq) EXPECT_EQ(rawDecode(inBlock, p), rawDecode(own, p));
  VideoDecoderDestroy(inBlock);  // the vector frees the block; a second free would show
}

// P pictures over one reference, differing in a single macroblock description.
std::vector<uint8_t> decodePAfterI(const std::vector<uint8_t>& intra, const PictureDesc& p) {
  // A fresh decoder for each call gives the compared pictures the same reference and no other
  // history.
  DecoderPtr d(VideoDecoderCreate(176, 144, nullptr));
  rawDecode(d, intra);
  return rawDecode(d, videoenc::writePayload(p));
}

// Picture a codes a vector outside the allowed range, picture b the limit it clamps to, and both
// must decode alike. Wrapping by 64 would turn 40 into -24 instead of 31.
TEST(VideoDecoder, VectorsClampToTheBorderInsteadOfWrapping) {
  const auto intra = encodedSequence(176, 144, 1)[0];
  struct Case {
    int mvdx, mvdy, equalx, equaly;
  };
  const Case cases[] = {{40, 0, 31, 0}, {-33, 0, -31, 0}, {0, 64, 0, 31}, {-64, -40, -31, -31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mvdx << "," << c.mvdy);
    PictureDesc a = allSkipped(176, 144), b = a;
    // Macroblock 13 gets no difference of its own, so it shows which vector of macroblock 12 was
    // kept for prediction.
    for (PictureDesc* p : {&a, &b}) {
      p->mbs[12].mode = MbMode::Inter;  // row 1, column 1
      p->mbs[13].mode = MbMode::Inter;  // predicts from its left neighbour's clamped vector
    }
    a.mbs[12].mvdx = static_cast<int8_t>(c.mvdx);
    a.mbs[12].mvdy = static_cast<int8_t>(c.mvdy);
    b.mbs[12].mvdx = static_cast<int8_t>(c.equalx);
    b.mbs[12].mvdy = static_cast<int8_t>(c.equaly);
    EXPECT_EQ(decodePAfterI(intra, a), decodePAfterI(intra, b));
  }
}

// Describes the same two coefficients twice: a reaches position 2 by running over the end of the
// block, b in plain order. Equal pictures show that positions wrap at 64 and that the wrapped
// coefficient is still used.
TEST(VideoDecoder, RunPastTheLastPositionWrapsAndEndsTheBlock) {
  const auto intra = encodedSequence(176, 144, 1)[0];
  PictureDesc a = allSkipped(176, 144), b = a;
  for (PictureDesc* p : {&a, &b}) {
    p->mbs[20].mode = MbMode::Inter;
    // Bit 5 stands for the first luma block, so blocks[0] is the only one coded.
    p->mbs[20].cbp = 32;
    p->mbs[20].blocks[0].count = 2;
  }
  a.mbs[20].blocks[0].coefs[0] = Coefficient{0, 60, 7};   // position 60
  a.mbs[20].blocks[0].coefs[1] = Coefficient{1, 5, -9};   // 61 + 5 wraps to position 2
  // Position 2 comes first here, then 3 + 57 = 60, with the levels exchanged to match.
  b.mbs[20].blocks[0].coefs[0] = Coefficient{0, 2, -9};
  b.mbs[20].blocks[0].coefs[1] = Coefficient{1, 57, 7};
  EXPECT_EQ(decodePAfterI(intra, a), decodePAfterI(intra, b));
}

TEST(VideoDecoder, SkippedMacroblocksReproduceTheReference) {
  const auto intra = encodedSequence(176, 120, 1)[0];
  DecoderPtr d(VideoDecoderCreate(176, 120, nullptr));
  const auto first = rawDecode(d, intra);
  const auto second = rawDecode(d, videoenc::writePayload(allSkipped(176, 120)));
  // Compare picture samples only (the raw rows also carry border bytes).
  const int s = VideoDecoderRawStride(d);
  // The 120 luma rows are followed by 60 rows of chroma at the same stride.
  for (int y = 0; y < 120 + 60; ++y)
    for (int x = 0; x < 176; ++x) ASSERT_EQ(first[y * s + x], second[y * s + x]);
}

// A picture left in the decoder: its planes lie as an I420 picture of `rows` rows and hold what a
// planar decode writes, and writing it out later gives what the decode would have written, in
// every format, with and without the post filter and for a grey frame. Another decode ends it.
TEST(VideoDecoder, PlanesLeftInTheDecoderHoldWhatDecodeWrites) {
  // Packs the format index above the bytes per pixel, so 0x204 is format 2 with 4 bytes.
  struct Format {
    uint32_t flags;
    int bytes;
  };
  const Format formats[] = {{0x601, 1}, {0x102, 2}, {0x204, 4}, {0x303, 3}, {0x402, 2}};
  // 90x70 is a multiple of 16 in neither direction, so both width and height are cropped.
  for (auto [w, h] : {std::pair{176, 144}, std::pair{176, 120}, std::pair{90, 70}}) {
    auto seq = encodedSequence(w, h, 5, 12);
    // The grey frame becomes the fourth picture. The P pictures after it still predict from the
    // third.
    seq.insert(seq.begin() + 3, videoenc::writeGreyPayload(90));
    for (const Format& f : formats) {
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " format " << std::hex << f.flags);
      DecoderPtr left(VideoDecoderCreate(w, h, nullptr));
      DecoderPtr control(VideoDecoderCreate(w, h, nullptr));
      const int stride = f.flags == 0x601 ? w : w * f.bytes;
      const size_t bytes = f.flags == 0x601 ? size_t(w) * h * 3 / 2 : size_t(stride) * h;
      VideoDecoderSetOutput(left, stride, f.flags);
      VideoDecoderSetOutput(control, stride, f.flags);
      EXPECT_EQ(VideoDecoderWriteShown(left, std::vector<uint8_t>(bytes).data()), 0) << "nothing decoded yet";
      for (size_t i = 0; i < seq.size(); ++i) {
        // Alternating the flag checks that the later write-out keeps to the filter choice of the
        // decode that left the picture.
        const uint32_t flags = i % 2 ? kVideoDecodeNoPostFilter : 0;
        // The last 16 bytes stay 0xCD in both, so comparing whole vectors also finds writes past
        // the picture.
        std::vector<uint8_t> want(bytes + 16, 0xCD), got(bytes + 16, 0xCD);
        VideoDecodedPlanes planes{};
        ASSERT_EQ(VideoDecoderDecodePlanes(left, seq[i].data(), seq[i].size(), flags, &planes),
                  VideoDecoderDecode(control, seq[i].data(), seq[i].size(), want.data(), flags));
        ASSERT_EQ(planes.width, w);
        ASSERT_EQ(planes.height, h);
        ASSERT_GE(planes.pitch, w);
        ASSERT_GE(planes.rows, h);
        // The planes lie back to back with their padding: u starts after pitch * rows bytes of
        // luma, and v a quarter of that further on.
        EXPECT_EQ(planes.u, planes.y + ptrdiff_t(planes.pitch) * planes.rows);
        EXPECT_EQ(planes.v, planes.u + ptrdiff_t(planes.pitch / 2) * (planes.rows / 2));
        if (f.flags == 0x601) {
          const int cw = w / 2, ch = h / 2;
          for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(planes.y + ptrdiff_t(y) * planes.pitch, &want[size_t(y) * w], size_t(w)), 0) << y;
          for (int y = 0; y < ch; ++y) {
            // The decoder's chroma rows step by half the pitch, while want is packed: its u starts
            // at w * h and its v another cw * ch bytes on.
            const ptrdiff_t at = ptrdiff_t(y) * (planes.pitch / 2);
            ASSERT_EQ(std::memcmp(planes.u + at, &want[size_t(w) * h + size_t(y) * cw], size_t(cw)), 0) << y;
            ASSERT_EQ(std::memcmp(planes.v + at, &want[size_t(w) * h + size_t(cw) * ch + size_t(y) * cw], size_t(cw)), 0) << y;
          }
        }
        ASSERT_EQ(VideoDecoderWriteShown(left, got.data()), 1);
        EXPECT_EQ(got, want) << "picture " << i;
        // Writing out must not use up or alter the kept picture, so a second call gives the same
        // bytes.
        ASSERT_EQ(VideoDecoderWriteShown(left, got.data()), 1);
        EXPECT_EQ(got, want) << "picture " << i << " written twice";
      }
      // Even a decode without an output buffer ends the kept picture, after which the write call
      // returns 0.
      VideoDecoderDecode(left, seq[0].data(), seq[0].size(), nullptr, 0);
      EXPECT_EQ(VideoDecoderWriteShown(left, std::vector<uint8_t>(bytes).data()), 0);
    }
  }
}

// The first picture is written filtered by one decoder and plain by the other, and must differ.
// The P pictures that follow are written unfiltered by both and must be equal, which shows that
// the filter did not reach the reference.
TEST(VideoDecoder, PostFilterChangesOnlyTheOutput) {
  const auto seq = encodedSequence(176, 144, 3, 24);  // coarse: visible block edges
  DecoderPtr filtered(VideoDecoderCreate(176, 144, nullptr));
  DecoderPtr plain(VideoDecoderCreate(176, 144, nullptr));
  DecoderPtr probe(VideoDecoderCreate(176, 144, nullptr));
  for (VideoDecoder* d : {filtered.d, plain.d, probe.d}) VideoDecoderSetOutput(d, 176, 0x601);
  std::vector<uint8_t> a(176 * 144 * 3 / 2), b(a.size()), c(a.size());
  VideoDecoderDecode(filtered, seq[0].data(), seq[0].size(), a.data(), 0);
  VideoDecoderDecode(plain, seq[0].data(), seq[0].size(), b.data(), kVideoDecodeNoPostFilter);
  EXPECT_NE(a, b);
  // The filter-picture call on the unfiltered raw planes gives the filtered output too.
  const auto raw = rawDecode(probe, seq[0], kVideoDecodeNoPostFilter);
  // The probe has to decode the picture first: the filter strength comes from the decoder, and a
  // fresh one has strength 0.
  EXPECT_EQ(VideoDecoderFilterPicture(probe, raw.data(), c.data()), 1);
  EXPECT_EQ(a, c);
  for (size_t i = 1; i < seq.size(); ++i) {
    VideoDecoderDecode(filtered, seq[i].data(), seq[i].size(), a.data(), kVideoDecodeNoPostFilter);
    VideoDecoderDecode(plain, seq[i].data(), seq[i].size(), b.data(), kVideoDecodeNoPostFilter);
    EXPECT_EQ(a, b);
  }
}

// The routines themselves, on random samples; and the two-step diagonal average.
void checkRoutinesAlike(const VideoDsp& c, const VideoDsp& s) {
  std::mt19937 rng(3);
  // Colour rows of every width up to a few groups, random and extreme samples; nothing may be
  // written past the row.
  for (int width = 1; width <= 40; ++width)
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint8_t> y(48), u(24), v(24);
      for (auto* plane : {&y, &u, &v})
        for (auto& b : *plane) b = trial % 4 == 0 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
      for (int bytes : {4, 3}) {
        // Both buffers start as 0xA5, and once x equals z, one check of the tail covers both.
        std::vector<uint8_t> x(48 * 4 + 16, 0xA5), z(x.size(), 0xA5);
        (bytes == 4 ? c.rgb32Row : c.rgb24Row)(x.data(), y.data(), u.data(), v.data(), width);
        (bytes == 4 ? s.rgb32Row : s.rgb24Row)(z.data(), y.data(), u.data(), v.data(), width);
        ASSERT_EQ(x, z) << "width " << width << " bytes " << bytes;
        ASSERT_TRUE(std::all_of(z.begin() + width * bytes, z.end(), [](uint8_t b) { return b == 0xA5; }));
      }
    }
  constexpr int kStride = 48;
  std::vector<uint8_t> src(kStride * 20);
  for (auto& v : src) v = static_cast<uint8_t>(rng());
  for (int size = 0; size < 2; ++size)
    for (int mode = 0; mode < 4; ++mode) {
      // The source starts one byte in, which gives unaligned reads. Whole buffers are compared, so
      // a stray write by one build shows as well.
      std::vector<uint8_t> x(kStride * 16), y(kStride * 16);
      c.predict[size][mode](x.data(), src.data() + 1, kStride);
      s.predict[size][mode](y.data(), src.data() + 1, kStride);
      EXPECT_EQ(x, y) << "size " << size << " mode " << mode;
    }
  // Inverse transforms: sparse, dense and extreme coefficient blocks, put and add; among the
  // sparse ones blocks of the first row or the first column alone, which builds may shortcut.
  for (int trial = 0; trial < 4000; ++trial) {
    alignas(16) int16_t a[64] = {}, b[64];
    // Every third trial draws from -2048 to 2047, the others from -300 to 299.
    const int range = trial % 3 == 0 ? 2048 : 300;
    // Draws can hit the same position twice, so 64 of them give a dense block but not necessarily
    // a full one.
    const int count = trial % 5 == 0 ? 64 : 1 + trial % 6;
    const int shape = trial % 4;  // anywhere, first row, first column, top-left quarter
    for (int i = 0; i < count; ++i) {
      const int r = static_cast<int>(rng() % 8), c = static_cast<int>(rng() % 8);
      const int at = shape == 0 ? r * 8 + c : shape == 1 ? c : shape == 2 ? 8 * r : (r % 4) * 8 + c % 4;
      a[at] = static_cast<int16_t>(static_cast<int>(rng() % (2 * range)) - range);
    }
    if (trial % 97 == 0)
      for (auto& v : a) v = (rng() & 1) ? 2047 : -2048;
    if (trial % 89 == 0)  // the extremes in the first row or column alone
      for (int i = 0; i < 8; ++i) a[trial % 2 ? i : 8 * i] = (rng() & 1) ? 2047 : -2048;
    // The add reads its destination, so x and y must start from the same random samples.
    std::vector<uint8_t> x(kStride * 8), y(kStride * 8);
    for (auto& v : x) v = static_cast<uint8_t>(rng());
    y = x;
    alignas(16) int16_t orig[64];
    // The add clears its input block, so this copy is needed to refill both blocks for the put.
    std::memcpy(orig, a, sizeof(a));
    std::memcpy(b, a, sizeof(a));
    c.idctAdd(a, x.data(), kStride);
    s.idctAdd(b, y.data(), kStride);
    ASSERT_EQ(x, y) << "add, trial " << trial;
    // Both leave the block cleared for the next macroblock.
    ASSERT_TRUE(std::all_of(a, a + 64, [](int16_t v) { return v == 0; }));
    ASSERT_TRUE(std::all_of(b, b + 64, [](int16_t v) { return v == 0; }));
    std::memcpy(a, orig, sizeof(a));
    std::memcpy(b, orig, sizeof(a));
    c.idctPut(a, x.data(), kStride);
    s.idctPut(b, y.data(), kStride);
    ASSERT_EQ(x, y) << "put, trial " << trial;
  }
  // Comparing two builds cannot show an error they share, so each is also checked against a value
  // worked out by hand.
  for (const VideoDsp* dsp : {&c, &s}) {
    std::vector<uint8_t> flat(kStride * 20, 0), out(kStride * 16, 0);
    flat[1] = 1;  // a = 0, b = 1, c = 0, d = 0
    dsp->predict[1][3](out.data(), flat.data(), kStride);
    EXPECT_EQ(out[0], 1);  // avg(avg(0, 1), avg(0, 0)); the one-step average gives 0
  }
}

// Every stream the tests decode, and damaged ones, through every build the processor has: raw
// planes and the post-filtered output in every format must match the portable build's.
TEST(VideoDecoder, BuildsOfTheInnerRoutinesDecodeAlike) {
  struct Stream {
    int w, h, pictures, qp;
  };
  const Stream streams[] = {{176, 144, 3, 6}, {176, 120, 2, 6}, {176, 144, 3, 24}, {352, 288, 6, 4},
                            {704, 576, 3, 5},  {720, 576, 2, 2}, {170, 98, 2, 6},  {9, 17, 2, 5}};
  const RoutineSet builds[] = {RoutineSet::Sse2, RoutineSet::Ssse3, RoutineSet::Avx2, RoutineSet::Automatic};
  const uint32_t formats[] = {kVideoOutputYuy2,   kVideoOutputRgb32,  kVideoOutputRgb24,
                              kVideoOutputRgb565, kVideoOutputRgb555, kVideoOutputPlanar420};
  std::mt19937 damage(11);
  for (const Stream& st : streams) {
    auto seq = encodedSequence(st.w, st.h, st.pictures, st.qp);
    // A damaged copy of each picture: random bytes after the header drive the saturations.
    for (size_t i = 0, n = seq.size(); i < n; ++i) {
      // Copied before push_back, which may move the vector's storage. The fixed n keeps the loop
      // to the original pictures.
      auto bad = seq[i];
      // The first 8 bytes stay intact, because rawDecode expects each payload to be accepted. From
      // there the changed bytes lie 1 to 13 apart.
      for (size_t k = 8; k < bad.size(); k += 1 + damage() % 13) bad[k] = static_cast<uint8_t>(damage());
      seq.push_back(std::move(bad));
    }
    for (RoutineSet build : builds) {
      DecoderPtr portable(createDecoder(st.w, st.h, nullptr, RoutineSet::Portable));
      DecoderPtr other(createDecoder(st.w, st.h, nullptr, build));
      for (size_t i = 0; i < seq.size(); ++i) {
        const auto& p = seq[i];
        SCOPED_TRACE(::testing::Message() << st.w << "x" << st.h << " qp " << st.qp << " picture "
                                          << i << " build " << static_cast<int>(build));
        // One decode per picture serves the six formats below; decoding again for each would move
        // the references on.
        const auto rawA = rawDecode(portable, p), rawB = rawDecode(other, p);
        ASSERT_EQ(rawA, rawB);
        for (uint32_t f : formats) {
          const int bpp = f == kVideoOutputRgb32   ? 4
                          : f == kVideoOutputRgb24 ? 3
                          : f == kVideoOutputPlanar420 ? 1
                                                       : 2;
          const int stride = st.w * bpp;
          // Odd format numbers are written bottom-up and even ones top-down, so both directions
          // are compared.
          for (VideoDecoder* d : {portable.d, other.d})
            VideoDecoderSetOutput(d, (f & 1) ? -stride : stride, f << 8 | static_cast<uint32_t>(bpp));
          // Twice the stride times the height is room enough for each format: planar, at one byte
          // per luma sample, takes one and a half.
          std::vector<uint8_t> a(static_cast<size_t>(stride) * st.h * 2), b(a.size());
          ASSERT_NE(VideoDecoderFilterPicture(portable, rawA.data(), a.data()), 0);
          ASSERT_NE(VideoDecoderFilterPicture(other, rawB.data(), b.data()), 0);
          ASSERT_EQ(a, b) << "format " << f;
        }
      }
    }
  }

  VideoDsp c{}, s{};
  initPortableDsp(c);
  // Each round starts from the portable routines and adds the sets up to its own, so build 2
  // applies SSE2, SSSE3 and AVX2 in that order. An init that returns false skips the round.
  for (int build = 0; build < 3; ++build) {
    initPortableDsp(s);
    if (!initSse2Dsp(s) || (build >= 1 && !initSsse3Dsp(s)) || (build == 2 && !initAvx2Dsp(s))) continue;
    SCOPED_TRACE(build == 0 ? "sse2" : build == 1 ? "ssse3" : "avx2");
    checkRoutinesAlike(c, s);
  }
}

}  // namespace
}  // namespace mv::videodec::testing

namespace mv::videodec::testing {
namespace {

// Passes flat planes straight to the filter-picture call, with nothing coded, to check both ends
// of the range: Y 16 gives 0 and Y 235 gives 254.
TEST(VideoDecoder, StudioRangeEndsConvertToBlackAndWhite) {
  struct Case {
    uint8_t y;
    uint32_t format;
    int bytes;
    std::vector<int> expected;  // one pixel
  };
  // The value 254 still fills the short fields, 254 >> 3 = 31 and 254 >> 2 = 63. So 565 gives
  // 0xFFFF, and 555 gives 0x7FFF with the top bit clear.
  const Case cases[] = {
      {16, kVideoOutputRgb32, 4, {0, 0, 0, 0}},
      {235, kVideoOutputRgb24, 3, {254, 254, 254}},  // within one unit of white
      {235, kVideoOutputRgb565, 2, {0xFF, 0xFF}},
      {235, kVideoOutputRgb555, 2, {0xFF, 0x7F}},
      {16, kVideoOutputRgb565, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    // A fresh decoder filters with strength 0, which leaves any picture as it is.
    DecoderPtr d(VideoDecoderCreate(32, 32, nullptr));
    // The fill of 128 is neutral chroma. The first 32 rows, borders included, are then overwritten
    // with the luma level.
    std::vector<uint8_t> raw(VideoDecoderRawPlanesSize(d), 128);
    std::fill(raw.begin(), raw.begin() + 32 * VideoDecoderRawStride(d), c.y);
    VideoDecoderSetOutput(d, 32 * c.bytes, c.format << 8 | c.bytes);
    std::vector<uint8_t> out(32 * 32 * c.bytes);
    ASSERT_EQ(VideoDecoderFilterPicture(d, raw.data(), out.data()), 1);
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(out[i], c.expected[i % c.expected.size()]) << "Y " << int(c.y) << " format " << c.format;
  }
}

}  // namespace
}  // namespace mv::videodec::testing
