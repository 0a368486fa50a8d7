// The code tables: each set of codes must be prefix-free (else the decoder's lookup silently
// prefers one code), the texture tables must cover the standard's code space, scans must be
// permutations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "videodec/video_tables.h"

namespace mv::videodec::tables {
namespace {

struct Code {
  uint32_t code;
  int length;
};

std::string bits(Code c) {
  std::string s;
  for (int i = c.length - 1; i >= 0; --i) s += ((c.code >> i) & 1) ? '1' : '0';
  return s;
}

// Returns the Kraft sum scaled by 2^16; fails the test on a prefix clash.
uint32_t checkPrefixFree(const char* name, const std::vector<Code>& codes) {
  uint32_t kraft = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    kraft += 1u << (16 - codes[i].length);
    for (size_t j = 0; j < codes.size(); ++j) {
      if (i == j) continue;
      const std::string a = bits(codes[i]), b = bits(codes[j]);
      EXPECT_FALSE(b.compare(0, a.size(), a) == 0 && a.size() <= b.size())
          << name << ": " << a << " is a prefix of " << b;
    }
  }
  return kraft;
}

template <typename T>
std::vector<Code> codesOf(const T& table) {
  std::vector<Code> v;
  for (const auto& c : table) v.push_back({c.code, c.length});
  return v;
}

TEST(VideoTables, CodeSetsArePrefixFreeAndFillTheirSpace) {
  // Complete sets: every bit pattern starts with exactly one code.
  EXPECT_EQ(checkPrefixFree("mcbpc I", codesOf(kMcbpcIntraPicture)), 1u << 16);
  EXPECT_EQ(checkPrefixFree("mcbpc P", codesOf(kMcbpcPredictedPicture)), 1u << 16);
  // The standard's sets leave a few patterns unused (all-zero prefixes).
  EXPECT_LT(checkPrefixFree("cbpy", codesOf(kCbpy)), 1u << 16);
  EXPECT_LT(checkPrefixFree("dc size luma", codesOf(kDcSizeLuma)), 1u << 16);
  EXPECT_LT(checkPrefixFree("dc size chroma", codesOf(kDcSizeChroma)), 1u << 16);
  EXPECT_LT(checkPrefixFree("motion", codesOf(kMotionCode)), 1u << 16);
  for (const auto* tab : {&kIntraCoef, &kInterCoef}) {
    std::vector<Code> v = codesOf(*tab);
    v.push_back({kCoefEscape.code, kCoefEscape.length});
    // Texture codes plus escape leave only 1/1024 of the space (patterns of ten zeros).
    const uint32_t k = checkPrefixFree(tab == &kIntraCoef ? "intra" : "inter", v);
    EXPECT_GE(k, (1u << 16) - (1u << 16) / 512);
  }
}

TEST(VideoTables, EscapeLimitsMatchTheStandardsMaxima) {
  // LMAX and RMAX of the standard for a few (last, run) and (last, level) pairs.
  EXPECT_EQ(kMaxLevel[1][0][0], 27);
  EXPECT_EQ(kMaxLevel[1][0][1], 10);
  EXPECT_EQ(kMaxLevel[1][1][0], 8);
  EXPECT_EQ(kMaxLevel[1][1][20], 1);
  EXPECT_EQ(kMaxLevel[0][0][0], 12);
  EXPECT_EQ(kMaxLevel[0][0][26], 1);
  EXPECT_EQ(kMaxLevel[0][1][40], 1);
  EXPECT_EQ(kMaxRun[1][0][1], 14);
  EXPECT_EQ(kMaxRun[1][1][1], 20);
  EXPECT_EQ(kMaxRun[0][0][1], 26);
  EXPECT_EQ(kMaxRun[0][1][1], 40);
  EXPECT_EQ(kMaxRun[0][1][3], 0);
}

TEST(VideoTables, ScansArePermutations) {
  for (const auto* scan : {&kZigzag, &kAlternateHorizontal, &kAlternateVertical}) {
    std::vector<int> seen(64, 0);
    for (uint8_t i : *scan) ++seen[i];
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
  }
}

}  // namespace
}  // namespace mv::videodec::tables
