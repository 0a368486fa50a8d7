// The encoder's output against libjpeg-turbo (decoder and optimising re-encoder) and against a
// double-precision DCT.
#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include <jpeg/jpeg_encoder.h>

#include <cmath>

#include "test_pictures.h"

namespace jpegtest {
namespace {

// The sizes run from a single block (8x8) to 704x576, and the levels include 3, the one with
// separate chrominance tables. A damaged stream may still decode, so the warning count is checked
// as well as ok.
TEST(JpegOracle, LibjpegDecodesEverySizeAndLevelCleanly) {
  const std::pair<int, int> sizes[] = {{352, 288}, {176, 120}, {704, 576}, {8, 8}, {16, 8}, {88, 72}};
  for (const auto& [w, h] : sizes) {
    for (int level : {0, 3, 7, 9}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " level " << level);
      const Picture p = naturalPicture(w, h, static_cast<unsigned>(w + level));
      const auto jpeg = encodeAtLevel(p, level);
      // Asking for coefficients undoes just the entropy coding, so the block counts below come
      // straight from the stream.
      const Decoded d = decodeWithLibjpeg(jpeg, true, false);
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.warnings, 0);
      EXPECT_EQ(d.width, w);
      EXPECT_EQ(d.height, h);
      ASSERT_EQ(d.components, 3);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(d.sampling[c][0], 1);
        EXPECT_EQ(d.sampling[c][1], 1);
        // Since sampling is 1x1 for the three components, an MCU covers 8x8 pixels and chrominance
        // has as many blocks as luminance: 88 * 72 = 6336 for 704x576.
        EXPECT_EQ(d.quantIndex[c], c == 0 ? 0 : 1);
        // One block per component and MCU: 44 x 36 for CIF, 22 x 15 for 176 x 120.
        EXPECT_EQ(d.coef[c].size(), static_cast<std::size_t>((w / 8) * (h / 8)));
      }
    }
  }
}

// The quantised coefficient a double-precision DCT gives, and whether it lies so close to a
// rounding tie that single-precision arithmetic may land on either side.
struct Reference {
  // Rounded to nearest, with halves going away from zero.
  int value;
  // Set when the fraction of the quotient is within 0.002 of one half.
  bool nearTie;
};

// Computes one coefficient directly from the 64 samples of block (bx, by), where v is the vertical
// and u the horizontal frequency and q the divisor. It is slow, but shares no arithmetic with the
// encoder.
Reference referenceCoefficient(const Picture& p, int comp, int bx, int by, int v, int u, int q) {
  double sum = 0;
  if (u == 0 && v == 0) {
    // The DC term exactly: the sum of the centred samples over eight.
    long s = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) s += p.sample(comp, bx * 8 + x, by * 8 + y) - 128;
    sum = static_cast<double>(s) / 8.0;
  } else {
    // The usual DCT scaling. With both frequencies zero it would give 0.25 * 0.5 = 1/8, which is
    // the factor the DC branch uses.
    const double cu = u == 0 ? M_SQRT1_2 : 1.0, cv = v == 0 ? M_SQRT1_2 : 1.0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        sum += (p.sample(comp, bx * 8 + x, by * 8 + y) - 128.0) * std::cos((2 * x + 1) * u * M_PI / 16) *
               std::cos((2 * y + 1) * v * M_PI / 16);
    sum *= 0.25 * cu * cv;
  }
  const double r = sum / q;
  // Rounding the magnitude and restoring the sign afterwards treats both signs alike: -2.5 becomes
  // 2.5, rounds to 3 and returns as -3.
  const double a = std::fabs(r);
  const double frac = a - std::floor(a);
  int value = static_cast<int>(std::floor(a)) + (frac >= 0.5 ? 1 : 0);
  if (r < 0) value = -value;
  return {value, std::fabs(frac - 0.5) < 2e-3};
}

TEST(JpegOracle, QuantisedCoefficientsMatchADoublePrecisionDct) {
  const Picture p = naturalPicture(176, 144, 11);
  for (int level : {1, 3, 5, 7, 9}) {
    SCOPED_TRACE(level);
    const Decoded d = decodeWithLibjpeg(encodeAtLevel(p, level), true, false);
    ASSERT_TRUE(d.ok) << d.error;
    long checked = 0, nearTies = 0;
    for (int c = 0; c < 3; ++c) {
      const auto& q = d.quant[c == 0 ? 0 : 1];
      const int blocksPerRow = p.width / 8;
      for (std::size_t b = 0; b < d.coef[c].size(); ++b) {
        // Blocks are stored row by row. With 22 blocks per row, block 25 is column 3 of row 1.
        const int bx = static_cast<int>(b) % blocksPerRow, by = static_cast<int>(b) / blocksPerRow;
        for (int n = 0; n < 64; ++n) {
          // Coefficients and divisors are both in natural order, so n / 8 is the vertical and n %
          // 8 the horizontal frequency, and the same n indexes the table.
          const Reference ref = referenceCoefficient(p, c, bx, by, n / 8, n % 8, q[static_cast<std::size_t>(n)]);
          const int got = d.coef[c][b][static_cast<std::size_t>(n)];
          ++checked;
          if (ref.nearTie) {
            ++nearTies;
            ASSERT_LE(std::abs(got - ref.value), 1) << "comp " << c << " block " << b << " coef " << n;
          } else {
            ASSERT_EQ(got, ref.value) << "comp " << c << " block " << b << " coef " << n;
          }
        }
      }
    }
    // The tie allowance must stay an exception, not the rule.
    EXPECT_LT(nearTies * 50, checked);
  }
}

// reencodeOptimised() carries over the quantised coefficients unchanged, so transform and
// quantisation cannot cause a difference. What is compared is the choice of Huffman codes and the
// packing of bits, down to identical scan bytes.
TEST(JpegOracle, HuffmanCodingMatchesLibjpegOptimisedCoding) {
  struct Case {
    const char* name;
    Picture picture;
    int level;
  };
  const Case cases[] = {
      {"natural level 0", naturalPicture(352, 288, 21), 0},
      {"natural level 5", naturalPicture(352, 288, 22), 5},
      {"natural level 9", naturalPicture(176, 120, 23), 9},
      {"noise level 9", noisePicture(176, 144, 24), 9},
      {"flat", flatPicture(64, 64, 90, 100, 110), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ours = encodeAtLevel(c.picture, c.level);
    const auto theirs = reencodeOptimised(ours);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(huffmanTables(ours), huffmanTables(theirs));
    std::vector<uint8_t> ourScan, theirScan;
    segments(ours, &ourScan);
    segments(theirs, &theirScan);
    ASSERT_FALSE(ourScan.empty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both scans; the sizes are shown
    // instead.
    EXPECT_TRUE(ourScan == theirScan) << "scan sizes " << ourScan.size() << " " << theirScan.size();
  }
}

// Measures luminance alone, or Cb and Cr pooled into one figure. The Decoded must come from a call
// that asked for pixels, because ycc is indexed as three interleaved bytes per pixel.
double psnr(const Picture& p, const Decoded& d, bool chroma) {
  testsupport::PsnrAccumulator acc;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = chroma ? 1 : 0; c < (chroma ? 3 : 1); ++c)
        acc.add(d.ycc[static_cast<std::size_t>((y * p.width + x) * 3 + c)], p.sample(c, x, y));
  return acc.db();
}

TEST(JpegOracle, PsnrPerLevelMatchesLibjpegWithTheSameTables) {
  // libjpeg's own float-DCT encoding of the same full-size picture with the same tables sets
  // the floor; an absolute floor per level catches tables that went coarse.
  const double floors[10] = {30, 32, 35, 36, 37, 37, 37, 38, 40, 55};
  const Picture pictures[] = {naturalPicture(352, 288, 31), naturalPicture(176, 120, 32)};
  for (int level = 0; level < 10; ++level) {
    for (const Picture& p : pictures) {
      SCOPED_TRACE(testing::Message() << "level " << level << " " << p.width << "x" << p.height);
      const auto ours = encodeAtLevel(p, level);
      const Decoded mine = decodeWithLibjpeg(ours, false, true);
      ASSERT_TRUE(mine.ok) << mine.error;
      // With both flags false only the header is read, which is enough to recover the tables.
      // Passing them to libjpeg gives both encoders the same quantisation.
      const Decoded head = decodeWithLibjpeg(ours, false, false);
      const Decoded theirs = decodeWithLibjpeg(encodeWithLibjpeg(p, head.quant[0], head.quant[1]), false, true);
      ASSERT_TRUE(theirs.ok) << theirs.error;
      for (bool chroma : {false, true}) {
        const double got = psnr(p, mine, chroma), anchor = psnr(p, theirs, chroma);
        // The 0.1 dB of slack allows for rounding differences between the two transforms.
        EXPECT_GE(got, anchor - 0.1) << (chroma ? "chroma" : "luma");
        EXPECT_GE(got, floors[level]) << (chroma ? "chroma" : "luma");
      }
    }
  }
}

}  // namespace
}  // namespace jpegtest
