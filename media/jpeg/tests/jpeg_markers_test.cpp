// Markers, segment order and the quantisation tables as they appear in the file, read back by
// libjpeg.
#include <gtest/gtest.h>

#include <jpeg/jpeg_encoder.h>

#include "test_pictures.h"

namespace jpegtest {
namespace {

// Lets the expected bytes be written as plain hex literals. Pointers to int cannot become uint8_t
// elements, so the braces select the iterator-range constructor, which narrows the values one by
// one.
std::vector<uint8_t> bytesOf(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

TEST(JpegMarkers, SegmentsInOrderWithTheirExactBytes) {
  const Picture p = naturalPicture(352, 288, 1);
  const auto jpeg = encode(p, 50);
  ASSERT_GT(jpeg.size(), 1000u);
  std::vector<uint8_t> scan;
  const auto segs = segments(jpeg, &scan);
  std::vector<int> order;
  for (const auto& s : segs) order.push_back(s.marker);
  // segments() stops after the scan header, so the closing FF D9 is not in this list and is
  // checked separately at the end of the test.
  EXPECT_EQ(order, (std::vector<int>{0xD8, 0xE0, 0xC0, 0xDB, 0xC4, 0xDA}));
  ASSERT_EQ(segs.size(), 6u);

  // Two bytes of start marker plus an APP0 segment of 2 + 16 bytes make the 20 compared here: the
  // JFIF identifier, version 1.1, no density unit, a 1:1 aspect and no thumbnail.
  EXPECT_EQ(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20),
            bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
                     0x00, 0x01, 0x00, 0x00}));
  // The frame header stores height before width: 0x0120 is 288 and 0x0160 is 352. The three
  // components have sampling 0x11, which is 1x1; the first uses quantisation table 0 and the other
  // two use table 1.
  EXPECT_EQ(segs[2].bytes, bytesOf({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x20, 0x01, 0x60, 0x03, 0x01, 0x11, 0x00,
                                    0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
  // One DQT segment of length 132 holding table 0 then table 1.
  ASSERT_EQ(segs[3].bytes.size(), 134u);
  // The length counts its own two bytes but not the marker: 2 + 2 * (1 + 64) = 132. Table 0 has
  // its id at index 4 and its values at 5 to 68, which puts the id of table 1 at 69.
  EXPECT_EQ(segs[3].bytes[2] << 8 | segs[3].bytes[3], 132);
  EXPECT_EQ(segs[3].bytes[4], 0x00);
  EXPECT_EQ(segs[3].bytes[69], 0x01);
  // One DHT segment: DC 0, AC 0, DC 1, AC 1.
  std::vector<int> ids;
  // Starts past the marker and length. A table is one id byte, 16 counts of codes per length, then
  // as many symbols as the counts add up to, so the next id lies 17 + n bytes further on.
  for (std::size_t q = 4; q + 17 <= segs[4].bytes.size();) {
    ids.push_back(segs[4].bytes[q]);
    std::size_t n = 0;
    for (int l = 1; l <= 16; ++l) n += segs[4].bytes[q + static_cast<std::size_t>(l)];
    q += 17 + n;
  }
  EXPECT_EQ(ids, (std::vector<int>{0x00, 0x10, 0x01, 0x11}));
  // Component 1 uses DC and AC table 0, components 2 and 3 use table 1 for both. The bytes 0x00,
  // 0x3F, 0x00 select coefficients 0 to 63 in one sequential pass.
  EXPECT_EQ(segs[5].bytes, bytesOf({0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}));
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  // Entropy-coded data holds no marker: every FF is followed by a stuffed 00.
  for (std::size_t i = 0; i + 1 < scan.size(); ++i)
    if (scan[i] == 0xFF) ASSERT_EQ(scan[i + 1], 0x00) << i;
  // The loop above looks at pairs and so cannot judge the last byte; an FF there would lack its
  // stuffed 00.
  EXPECT_NE(scan.back(), 0xFF);
}

// The mapping is not monotonic: 94 gives level 9, but 95 and above drop to 7, the same level that
// 0, 10 and negative values get. The cases sit on both sides of the band edges, such as 14 and 15,
// 24 and 25, or 64 and 65.
TEST(JpegQuality, LevelByQualityValue) {
  const std::pair<int, int> cases[] = {
      {50, 5}, {10, 7}, {0, 7},  {-20, 7}, {15, 2},  {14, 1},  {11, 1},  {24, 2}, {25, 3}, {44, 4},
      {45, 5}, {84, 8}, {85, 9}, {94, 9},  {95, 7},  {100, 7}, {101, 7}, {70, 7}, {65, 7}, {64, 6},
  };
  for (const auto& [quality, level] : cases) EXPECT_EQ(jpeg::JpegQualityLevel(quality), level) << quality;

  // The level reaches the file: quality 15 writes level 2's tables, 100 keeps level 7's.
  const Picture p = naturalPicture(64, 48, 2);
  // Index 7 is the end of the first row in natural order, where level 2 has 201 and level 7 has
  // 13. Quality 50 selects level 5, whose second entry is 10.
  EXPECT_EQ(decodeWithLibjpeg(encode(p, 15), false, false).quant[0][7], 201);
  EXPECT_EQ(decodeWithLibjpeg(encode(p, 100), false, false).quant[0][7], 13);
  EXPECT_EQ(decodeWithLibjpeg(encode(p, 50), false, false).quant[0][1], 10);
}

TEST(JpegQuality, TablesReadBackPerLevel) {
  // The row for level 3 is empty because that level is compared with two complete tables below.
  const std::vector<uint16_t> firstRow[10] = {
      {8, 72, 72, 72, 78, 89, 106, 129}, {8, 36, 36, 36, 39, 45, 53, 65}, {13, 13, 15, 25, 40, 68, 114, 201},
      {},                                {8, 8, 8, 12, 19, 32, 50, 83},   {8, 10, 10, 10, 11, 13, 15, 18},
      {10, 10, 10, 10, 10, 11, 15, 20},  {8, 7, 7, 7, 8, 9, 11, 13},      {4, 4, 4, 4, 4, 5, 6, 7},
      {1, 1, 1, 1, 1, 1, 1, 1},
  };
  const std::vector<uint16_t> level7{8,  7,  7,  7,  8,  9,  11, 13, 7,  7,  7,  7,  8,  9,  11, 14,
                                     7,  7,  8,  8,  9,  11, 13, 16, 7,  7,  8,  10, 12, 14, 16, 20,
                                     8,  8,  9,  12, 15, 18, 22, 26, 9,  9,  11, 14, 18, 23, 29, 36,
                                     11, 11, 13, 16, 22, 29, 38, 49, 13, 14, 16, 20, 26, 36, 49, 65};
  const std::vector<uint16_t> annexLum{16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  // The chrominance table is 99 everywhere outside its top left 4x4 corner, so just the corner is
  // spelled out.
  std::vector<uint16_t> annexChroma(64, 99);
  const uint16_t chromaCorner[4][4] = {{17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) annexChroma[static_cast<std::size_t>(r * 8 + c)] = chromaCorner[r][c];

  const Picture p = naturalPicture(32, 32, 3);
  for (int level = 0; level < 10; ++level) {
    SCOPED_TRACE(level);
    const Decoded d = decodeWithLibjpeg(encodeAtLevel(p, level), false, false);
    ASSERT_TRUE(d.ok) << d.error;
    const auto& lum = d.quant[0];
    const auto& chroma = d.quant[1];
    ASSERT_EQ(lum.size(), 64u);
    ASSERT_EQ(chroma.size(), 64u);
    // Level 3 alone has different luminance and chrominance tables. Its luminance table is not
    // symmetric either (11 against 12 beside the DC entry), so the checks after this branch would
    // fail for it.
    if (level == 3) {
      EXPECT_EQ(lum, annexLum);
      EXPECT_EQ(chroma, annexChroma);
      continue;
    }
    EXPECT_EQ(lum, chroma);
    EXPECT_EQ(std::vector<uint16_t>(lum.begin(), lum.begin() + 8), firstRow[level]);
    if (level == 7) EXPECT_EQ(lum, level7);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const uint16_t v = lum[static_cast<std::size_t>(r * 8 + c)];
        // Symmetry means that swapping row and column leaves the table unchanged. The bounds below
        // follow from the file format: a divisor cannot be zero and has to fit the 8-bit table
        // entries.
        EXPECT_EQ(v, lum[static_cast<std::size_t>(c * 8 + r)]);
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 255);
      }
  }
}

TEST(JpegHuffman, FlatPictureNeedsOnlyEndOfBlockAndFewDcSymbols) {
  for (const auto& [y, cb, cr] : {std::tuple<uint8_t, uint8_t, uint8_t>{128, 128, 128}, {17, 200, 90}, {255, 0, 255}}) {
    const Picture p = flatPicture(176, 120, y, cb, cr);
    const auto jpeg = encode(p, 50);
    const auto tables = huffmanTables(jpeg);
    ASSERT_EQ(tables.size(), 4u);
    // Symbol 0x00 in an AC table is end of block. A flat block has no AC coefficient to code, so
    // nothing else may be in the table.
    for (int ac : {0x10, 0x11}) EXPECT_EQ(tables.at(ac).values, std::vector<uint8_t>{0x00});
    // Luminance: the first block's difference and 0. Cb and Cr share the chrominance table, so
    // it holds up to both first differences and 0.
    EXPECT_LE(tables.at(0x00).values.size(), 2u);
    EXPECT_LE(tables.at(0x01).values.size(), 3u);
    const Decoded d = decodeWithLibjpeg(jpeg, false, true);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.warnings, 0);
    // Quality 50 means level 5, whose DC divisor is 8. The DC of a flat block is eight times the
    // centred sample, so 17 gives 8 * (17 - 128) / 8 = -111 without loss, and the tolerance of 1
    // is left for the decoder's arithmetic.
    for (std::size_t i = 0; i < d.ycc.size(); i += 3) {
      ASSERT_NEAR(d.ycc[i], y, 1);
      ASSERT_NEAR(d.ycc[i + 1], cb, 1);
      ASSERT_NEAR(d.ycc[i + 2], cr, 1);
    }
  }
}

}  // namespace
}  // namespace jpegtest
