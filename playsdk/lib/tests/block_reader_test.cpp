// The block reader of the file walks: every byte it hands out is the file's, records cut by a
// block end come out whole, and the file end, jumps and steps back are handled.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "block_reader.h"

namespace qxplay::testing {
namespace {

uint8_t patternAt(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }

TEST(BlockReader, HandsOutTheFileBytesAcrossBlockEndsJumpsAndTheEnd) {
  const auto path = std::filesystem::temp_directory_path() / ("qxplay_blocks_" + std::to_string(::getpid()));
  constexpr uint64_t kSize = 700000;  // about five of the smallest blocks
  {
    std::ofstream out(path, std::ios::binary);
    for (uint64_t i = 0; i < kSize; ++i) out.put(static_cast<char>(patternAt(i)));
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  BlockReader reader(fd, 4096);  // rounded up to the smallest block
  ASSERT_TRUE(reader.ok());
  struct Step {
    uint64_t pos;
    size_t want;
  };
  // Short records walking over the first block ends (cut by 1..19 bytes), whole largest
  // records cut by a block end, a jump far ahead, a step back, and the file end.
  std::vector<Step> steps;
  for (uint64_t at = 0; at < 400000; at += 4999) steps.push_back({at, 20});
  for (uint64_t end = 135168; end < 3 * 135168; end += 135168)
    for (uint64_t cut = 1; cut < 20; cut += 6) steps.push_back({end - cut, 20});
  steps.push_back({405000, BlockReader::kMaxRecord});
  steps.push_back({405000 + 100000, BlockReader::kMaxRecord});
  steps.push_back({600000, 20});
  steps.push_back({1000, 20});
  steps.push_back({kSize - 30, 20});
  steps.push_back({kSize - 10, 20});
  steps.push_back({kSize, 20});
  steps.push_back({kSize + 5000, 20});
  for (const Step& s : steps) {
    size_t have = 0;
    const uint8_t* b = reader.at(s.pos, s.want, have);
    const uint64_t left = s.pos < kSize ? kSize - s.pos : 0;
    ASSERT_GE(have, std::min<uint64_t>(s.want, left)) << s.pos;
    ASSERT_LE(have, left) << s.pos;
    for (size_t i = 0; i < have; ++i) ASSERT_EQ(b[i], patternAt(s.pos + i)) << s.pos << " + " << i;
  }
  ::close(fd);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qxplay::testing
