// The shared-sound mixer: one block of every sounding port per mix, summed and clipped.
#include "sound_mix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Holds the mixes in the order they were sent. It outlives a single test, so a test clears it
// before counting.
std::vector<std::vector<int16_t>> gOut;
void collect(const uint8_t* block) {
  std::vector<int16_t> s(movira::SoundMixer::kBlockBytes / 2);
  std::memcpy(s.data(), block, movira::SoundMixer::kBlockBytes);
  gOut.push_back(s);
}
std::vector<uint8_t> flat(int16_t v) {
  std::vector<uint8_t> b(movira::SoundMixer::kBlockBytes);
  // Advances by two bytes, one 16-bit sample, so the whole block carries v and any sample can
  // stand for the mix.
  for (size_t i = 0; i < b.size(); i += 2) std::memcpy(&b[i], &v, 2);
  return b;
}

TEST(SoundMixer, EachMixHoldsOneBlockOfEverySoundingPort) {
  gOut.clear();
  movira::SoundMixer m(collect);
  // Ports 1, 2 and 3 gather 39700; port 1's return sends that and starts 7 + 8 = 15, which its
  // next return sends, leaving 9 for the flush.
  struct Step {
    LONG port;
    int16_t value;
  } steps[] = {{1, 10000}, {2, -300}, {3, 30000}, {1, 7}, {2, 8}, {1, 9}};
  for (const auto& s : steps) m.add(s.port, flat(s.value).data());
  // Port 1 came back twice: the first two mixes went out.
  ASSERT_EQ(gOut.size(), 2u);
  EXPECT_EQ(gOut[0].front(), 32767) << "10000 - 300 + 30000 clips";
  EXPECT_EQ(gOut[0].back(), 32767);
  EXPECT_EQ(gOut[1].front(), 15);
  m.flush();
  ASSERT_EQ(gOut.size(), 3u);
  EXPECT_EQ(gOut[2].front(), 9);
  m.flush();
  EXPECT_EQ(gOut.size(), 3u) << "nothing gathered, nothing sent";
  m.add(4, flat(-20000).data());
  m.add(5, flat(-20000).data());
  m.clear();
  m.add(4, flat(5).data());
  m.flush();
  ASSERT_EQ(gOut.size(), 4u);
  EXPECT_EQ(gOut[3].front(), 5) << "a cleared mix is dropped";
  m.add(4, flat(-20000).data());
  m.add(5, flat(-20000).data());
  m.flush();
  // The sum is -40000, which would wrap to 25536 in 16 bits without clipping.
  EXPECT_EQ(gOut[4].front(), -32768);
}

}  // namespace
