// Code tables of the card video format. The texture, pattern, motion and DC size codes are those of
// ISO/IEC 14496-2; the macroblock type codes are this format's own.
#include "videodec/video_tables.h"

namespace mv::videodec::tables {

// Holds constant tables for variable-length codes, coefficient scans and DC scaling, some written
// out and some built by constexpr functions. makeCoef joins parallel code, run and level arrays
// into kIntraCoef and kInterCoef, and makeMax scans the same data for the largest level of each
// run and the largest run of each level. Code entries put the value, right-aligned, before its
// length in bits. In this first table the lengths 1, 2, 3 and 3 fill the code space, so no bit
// pattern is left over.
const std::array<McbpcCode, 4> kMcbpcIntraPicture{{
    {0b1, 1, 1, 0b00},
    {0b01, 2, 1, 0b11},
    {0b001, 3, 1, 0b10},
    {0b000, 3, 1, 0b01},
}};

// The third field separates inter (0) from intra (1), and the last is the two-bit chroma pattern.
// This code is complete too: 1/2 + 1/8 + 6/16 = 1, so a longer or added code needs room made
// elsewhere.
const std::array<McbpcCode, 8> kMcbpcPredictedPicture{{
    {0b1, 1, 0, 0b00},
    {0b011, 3, 1, 0b00},
    {0b0000, 4, 0, 0b01},
    {0b0001, 4, 0, 0b10},
    {0b0010, 4, 0, 0b11},
    {0b0011, 4, 1, 0b01},
    {0b0100, 4, 1, 0b10},
    {0b0101, 4, 1, 0b11},
}};

// The index is the four-bit luma pattern: entry 15, with all four blocks coded, has the shortest
// code, 11. Bits that start with five zeros match no entry.
const std::array<Vlc, 16> kCbpy{{
    {3, 4}, {5, 5}, {4, 5}, {9, 4}, {3, 5}, {7, 4}, {2, 6}, {11, 4},
    {2, 5}, {3, 6}, {5, 4}, {10, 4}, {4, 4}, {8, 4}, {6, 4}, {3, 2},
}};

// The index is the magnitude, 0 to 32. The sign is not part of the code; the standard sends it as
// one more bit after a nonzero magnitude, so 4 is 000011 and then the sign.
const std::array<Vlc, 33> kMotionCode{{
    {1, 1},   {1, 2},   {1, 3},   {1, 4},   {3, 6},   {5, 7},   {4, 7},   {3, 7},
    {11, 9},  {10, 9},  {9, 9},   {17, 10}, {16, 10}, {15, 10}, {14, 10}, {13, 10},
    {12, 10}, {11, 10}, {10, 10}, {9, 10},  {8, 10},  {7, 10},  {6, 10},  {5, 10},
    {4, 10},  {7, 11},  {6, 11},  {5, 11},  {4, 11},  {3, 11},  {2, 11},  {3, 12},
    {2, 12},
}};

// Indexed by size, the number of bits in the DC difference. From size 4 on the code is size - 2
// zeros and a one, so size 12 takes 11 bits.
const std::array<Vlc, 13> kDcSizeLuma{{
    {0b011, 3}, {0b11, 2}, {0b10, 2}, {0b010, 3}, {0b001, 3}, {0b0001, 4}, {0b00001, 5},
    {0b000001, 6}, {0b0000001, 7}, {0b00000001, 8}, {0b000000001, 9}, {0b0000000001, 10},
    {0b00000000001, 11},
}};

const std::array<Vlc, 13> kDcSizeChroma{{
    {0b11, 2}, {0b10, 2}, {0b01, 2}, {0b001, 3}, {0b0001, 4}, {0b00001, 5}, {0b000001, 6},
    {0b0000001, 7}, {0b00000001, 8}, {0b000000001, 9}, {0b0000000001, 10},
    {0b00000000001, 11}, {0b000000000001, 12},
}};

namespace {

// Each pair is a code and its length without the sign bit. Entry i belongs with entry i of the
// level and run arrays, so an event has to be moved in all three together.
constexpr uint16_t kIntraCode[kCoefCodeCount][2] = {
    {0x2, 2},   {0x6, 3},   {0xf, 4},   {0xd, 5},   {0xc, 5},   {0x15, 6},  {0x13, 6},
    {0x12, 6},  {0x17, 7},  {0x1f, 8},  {0x1e, 8},  {0x1d, 8},  {0x25, 9},  {0x24, 9},
    {0x23, 9},  {0x21, 9},  {0x21, 10}, {0x20, 10}, {0xf, 10},  {0xe, 10},  {0x7, 11},
    {0x6, 11},  {0x20, 11}, {0x21, 11}, {0x50, 12}, {0x51, 12}, {0x52, 12}, {0xe, 4},
    {0x14, 6},  {0x16, 7},  {0x1c, 8},  {0x20, 9},  {0x1f, 9},  {0xd, 10},  {0x22, 11},
    {0x53, 12}, {0x55, 12}, {0xb, 5},   {0x15, 7},  {0x1e, 9},  {0xc, 10},  {0x56, 12},
    {0x11, 6},  {0x1b, 8},  {0x1d, 9},  {0xb, 10},  {0x10, 6},  {0x22, 9},  {0xa, 10},
    {0xd, 6},   {0x1c, 9},  {0x8, 10},  {0x12, 7},  {0x1b, 9},  {0x54, 12}, {0x14, 7},
    {0x1a, 9},  {0x57, 12}, {0x19, 8},  {0x9, 10},  {0x18, 8},  {0x23, 11}, {0x17, 8},
    {0x19, 9},  {0x18, 9},  {0x7, 10},  {0x58, 12}, {0x7, 4},   {0xc, 6},   {0x16, 8},
    {0x17, 9},  {0x6, 10},  {0x5, 11},  {0x4, 11},  {0x59, 12}, {0xf, 6},   {0x16, 9},
    {0x5, 10},  {0xe, 6},   {0x4, 10},  {0x11, 7},  {0x24, 11}, {0x10, 7},  {0x25, 11},
    {0x13, 7},  {0x5a, 12}, {0x15, 8},  {0x5b, 12}, {0x14, 8},  {0x13, 8},  {0x1a, 8},
    {0x15, 9},  {0x14, 9},  {0x13, 9},  {0x12, 9},  {0x11, 9},  {0x26, 11}, {0x27, 11},
    {0x5c, 12}, {0x5d, 12}, {0x5e, 12}, {0x5f, 12},
};
constexpr uint8_t kIntraLevel[kCoefCodeCount] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5,
    1, 2, 3, 4, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 1, 2, 1,
    1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 1, 2, 1, 2, 1, 2,
    1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};
constexpr uint8_t kIntraRun[kCoefCodeCount] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 9, 9, 10,
    11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4,
    5, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
};
// Entries from this index on end their block; it is where the run falls from 14 back to 0.
constexpr int kIntraLastStart = 67;

// The same bits mean other events here: 1111 is run 0, level 2 in this table, but run 0, level 3
// in the intra one.
constexpr uint16_t kInterCode[kCoefCodeCount][2] = {
    {0x2, 2},   {0xf, 4},   {0x15, 6},  {0x17, 7},  {0x1f, 8},  {0x25, 9},  {0x24, 9},
    {0x21, 10}, {0x20, 10}, {0x7, 11},  {0x6, 11},  {0x20, 11}, {0x6, 3},   {0x14, 6},
    {0x1e, 8},  {0xf, 10},  {0x21, 11}, {0x50, 12}, {0xe, 4},   {0x1d, 8},  {0xe, 10},
    {0x51, 12}, {0xd, 5},   {0x23, 9},  {0xd, 10},  {0xc, 5},   {0x22, 9},  {0x52, 12},
    {0xb, 5},   {0xc, 10},  {0x53, 12}, {0x13, 6},  {0xb, 10},  {0x54, 12}, {0x12, 6},
    {0xa, 10},  {0x11, 6},  {0x9, 10},  {0x10, 6},  {0x8, 10},  {0x16, 7},  {0x55, 12},
    {0x15, 7},  {0x14, 7},  {0x1c, 8},  {0x1b, 8},  {0x21, 9},  {0x20, 9},  {0x1f, 9},
    {0x1e, 9},  {0x1d, 9},  {0x1c, 9},  {0x1b, 9},  {0x1a, 9},  {0x22, 11}, {0x23, 11},
    {0x56, 12}, {0x57, 12}, {0x7, 4},   {0x19, 9},  {0x5, 11},  {0xf, 6},   {0x4, 11},
    {0xe, 6},   {0xd, 6},   {0xc, 6},   {0x13, 7},  {0x12, 7},  {0x11, 7},  {0x10, 7},
    {0x1a, 8},  {0x19, 8},  {0x18, 8},  {0x17, 8},  {0x16, 8},  {0x15, 8},  {0x14, 8},
    {0x13, 8},  {0x18, 9},  {0x17, 9},  {0x16, 9},  {0x15, 9},  {0x14, 9},  {0x13, 9},
    {0x12, 9},  {0x11, 9},  {0x7, 10},  {0x6, 10},  {0x5, 10},  {0x4, 10},  {0x24, 11},
    {0x25, 11}, {0x26, 11}, {0x27, 11}, {0x58, 12}, {0x59, 12}, {0x5a, 12}, {0x5b, 12},
    {0x5c, 12}, {0x5d, 12}, {0x5e, 12}, {0x5f, 12},
};
constexpr uint8_t kInterLevel[kCoefCodeCount] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 1, 2, 3,
    4, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 1, 2, 1, 2, 1, 2,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 2,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};
constexpr uint8_t kInterRun[kCoefCodeCount] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2,
    2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10,
    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 0, 0, 0, 1, 1,
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
};
constexpr int kInterLastStart = 58;

// Joins the arrays by index and derives the last flag from the position alone. With lastStart 67,
// entry 66 becomes last 0, run 14, level 1 and entry 67 becomes last 1, run 0, level 1.
constexpr std::array<CoefCode, kCoefCodeCount> makeCoef(const uint16_t (&code)[kCoefCodeCount][2],
                                                        const uint8_t (&run)[kCoefCodeCount],
                                                        const uint8_t (&level)[kCoefCodeCount],
                                                        int lastStart) {
  std::array<CoefCode, kCoefCodeCount> t{};
  for (int i = 0; i < kCoefCodeCount; ++i) {
    t[i] = CoefCode{code[i][0], static_cast<uint8_t>(code[i][1]),
                    static_cast<uint8_t>(i >= lastStart ? 1 : 0), run[i], level[i]};
  }
  return t;
}

// Indexed by intra, then last, then by run for level and by level for run. Entries without a code
// stay 0, but in run a 0 can also be a real maximum: intra level 27 occurs with run 0 alone.
struct MaxTables {
  uint8_t level[2][2][64]{};
  uint8_t run[2][2][64]{};
};

constexpr MaxTables makeMax() {
  MaxTables m{};
  // Inter comes first so that the position in tabs equals the intra index.
  const std::array<CoefCode, kCoefCodeCount> tabs[2] = {
      makeCoef(kInterCode, kInterRun, kInterLevel, kInterLastStart),
      makeCoef(kIntraCode, kIntraRun, kIntraLevel, kIntraLastStart)};
  for (int intra = 0; intra < 2; ++intra) {
    for (const CoefCode& c : tabs[intra]) {
      // An entry can only raise its two maxima, so table order does not matter. Inter codes with
      // last 0 and run 0 end at level 12.
      uint8_t& l = m.level[intra][c.last][c.run];
      if (c.level > l) l = c.level;
      uint8_t& r = m.run[intra][c.last][c.level];
      if (c.run > r) r = c.run;
    }
  }
  return m;
}

constexpr MaxTables kMax = makeMax();

}  // namespace

const std::array<CoefCode, kCoefCodeCount> kIntraCoef =
    makeCoef(kIntraCode, kIntraRun, kIntraLevel, kIntraLastStart);
const std::array<CoefCode, kCoefCodeCount> kInterCoef =
    makeCoef(kInterCode, kInterRun, kInterLevel, kInterLastStart);

// These refer into kMax and copy nothing. The standard's first two escape forms extend a coded
// level or run by such maxima.
const uint8_t (&kMaxLevel)[2][2][64] = kMax.level;
const uint8_t (&kMaxRun)[2][2][64] = kMax.run;

const std::array<uint8_t, 64> kZigzag{{
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
}};

// Scans map a position to row * 8 + column. This one is the transpose of the vertical scan:
// position 4 is 8 here and 1 there.
const std::array<uint8_t, 64> kAlternateHorizontal{{
    0,  1,  2,  3,  8,  9,  16, 17, 10, 11, 4,  5,  6,  7,  15, 14,
    13, 12, 19, 18, 24, 25, 32, 33, 26, 27, 20, 21, 22, 23, 28, 29,
    30, 31, 34, 35, 40, 41, 48, 49, 42, 43, 36, 37, 38, 39, 44, 45,
    46, 47, 50, 51, 56, 57, 58, 59, 52, 53, 54, 55, 60, 61, 62, 63,
}};

const std::array<uint8_t, 64> kAlternateVertical{{
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
    41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
    51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
    53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
}};

namespace {
// Covers qp 1 to 31. Entry 0 stays 0, so it must not be used as a divisor.
constexpr std::array<uint8_t, 32> makeScaler(bool luma) {
  std::array<uint8_t, 32> s{};
  for (int qp = 1; qp < 32; ++qp) {
    int v;
    if (qp <= 4) {
      v = 8;
    } else if (luma) {
      // For example, qp 5 gives 10, 9 gives 17, 24 gives 32 and 31 gives 46.
      v = qp <= 8 ? 2 * qp : qp <= 24 ? qp + 8 : 2 * qp - 16;
    } else {
      // The division rounds down: qp 24 gives 37 / 2 = 18, and qp 25 goes on with 19.
      v = qp <= 24 ? (qp + 13) / 2 : qp - 6;
    }
    s[qp] = static_cast<uint8_t>(v);
  }
  return s;
}
}  // namespace

const std::array<uint8_t, 32> kDcScalerLuma = makeScaler(true);
const std::array<uint8_t, 32> kDcScalerChroma = makeScaler(false);

}  // namespace mv::videodec::tables
