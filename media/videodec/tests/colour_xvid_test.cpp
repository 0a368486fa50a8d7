// Our colour output against xvidcore's colour-space converters (plain C path) on the same planes.
#include <gtest/gtest.h>

#include <random>

#include <xvid.h>

#include "picture_compare.h"
#include "videoenc/video_encoder.h"

namespace mv::videodec::testing {
namespace {

// Checks that the decoder's 32-bit, 24-bit and YUY2 output equals xvidcore's conversion of the
// same decoded planes. One random picture is encoded once; for each format one decoder yields its
// planes, which go through xvidConvert, and a second decoder writes the format directly. The
// library setup has to come before the first conversion. Its static result makes it run once per
// process, and a failed setup is reported on each call.
void initXvidPortable() {
  static bool done = [] {
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    init.cpu_flags = XVID_CPU_FORCE;  // no processor extensions: the C converters
    return xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
  }();
  ASSERT_TRUE(done);
}

std::vector<uint8_t> xvidConvert(const Picture& p, int csp, int bytesPerPixel) {
  std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height * bytesPerPixel);
  xvid_gbl_convert_t c{};
  c.version = XVID_VERSION;
  c.input.csp = XVID_CSP_YV12;  // the one input its converter takes: Y, then Cr, then Cb
  std::vector<uint8_t> yv12(p.y);
  yv12.insert(yv12.end(), p.v.begin(), p.v.end());
  yv12.insert(yv12.end(), p.u.begin(), p.u.end());
  // Taken after the last insert, because growing the vector could move the samples.
  c.input.plane[0] = yv12.data();
  c.input.plane[1] = const_cast<uint8_t*>(p.u.data());
  c.input.plane[2] = const_cast<uint8_t*>(p.v.data());
  c.input.stride[0] = p.width;
  c.input.stride[1] = c.input.stride[2] = p.chromaWidth();
  c.output.csp = csp;
  c.output.plane[0] = out.data();
  c.output.stride[0] = p.width * bytesPerPixel;
  c.width = p.width;
  c.height = p.height;
  EXPECT_GE(xvid_global(nullptr, XVID_GBL_CONVERT, &c, nullptr), 0);
  return out;
}

// Colourful, detailed content over the whole sample range, coded finely.
Picture randomColours(int w, int h) {
  Picture p(w, h);
  std::mt19937 rng(7);
  // The fixed seed gives the same samples on each run, so a mismatch can be reproduced.
  for (auto* plane : {&p.y, &p.u, &p.v})
    for (size_t i = 0; i < plane->size(); ++i) (*plane)[i] = static_cast<uint8_t>(rng());
  return p;
}

TEST(ColourOutput, MatchesXvidcoreExactly) {
  initXvidPortable();
  constexpr int kW = 176, kH = 144;
  videoenc::EncoderSettings s;
  s.qp = 1;
  videoenc::VideoEncoder enc(kW, kH, s);
  const auto payload = enc.encode(randomColours(kW, kH)).payload;

  struct Format {
    const char* name;
    uint32_t index;
    int bytes;
    int xvidCsp;
  };
  const Format formats[] = {
      {"32-bit", kVideoOutputRgb32, 4, XVID_CSP_BGRA},
      {"24-bit", kVideoOutputRgb24, 3, XVID_CSP_BGR},
      {"YUY2", kVideoOutputYuy2, 2, XVID_CSP_YUY2},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    VideoDecoder* d = VideoDecoderCreate(kW, kH, nullptr);
    Picture planes;
    ASSERT_TRUE(decodeToPicture(d, payload, kW, kH, planes));
    VideoDecoderDestroy(d);
    d = VideoDecoderCreate(kW, kH, nullptr);
    // The format index sits above the byte count: 32-bit colour is 0x204, with a stride of 176 * 4
    // = 704.
    VideoDecoderSetOutput(d, kW * f.bytes, f.index << 8 | static_cast<uint32_t>(f.bytes));
    std::vector<uint8_t> ours(static_cast<size_t>(kW) * kH * f.bytes);
    ASSERT_NE(VideoDecoderDecode(d, payload.data(), payload.size(), ours.data(),
                                 kVideoDecodeNoPostFilter), 0);
    VideoDecoderDestroy(d);
    const std::vector<uint8_t> theirs = xvidConvert(planes, f.xvidCsp, f.bytes);
    size_t mismatches = 0, first = ours.size();
    // The fourth byte of a 32-bit pixel carries no colour, so it is left out of the comparison.
    for (size_t i = 0; i < ours.size(); ++i)
      if (ours[i] != theirs[i] && !(f.bytes == 4 && i % 4 == 3)) {
        ++mismatches;
        first = std::min(first, i);
      }
    // The message is built only on failure, when first names a real byte. Without mismatches first
    // equals the size and is no valid index.
    EXPECT_EQ(mismatches, 0u) << "first at byte " << first << ": " << int(ours[first]) << " vs "
                              << int(theirs[first]);
  }
}

}  // namespace
}  // namespace mv::videodec::testing
