/*
 * Compares the codec with golden files of reference input and output, and pins its edge cases: odd
 * and empty blocks, step indices past the table, lengths without codes and null arguments. Several
 * output buffers are longer than the result and filled with a marker value, so a write past the
 * end shows. The reference encoder tests keep one codec over all blocks, because its state runs on
 * from block to block.
 */
#include <gtest/gtest.h>

#include <audiocodec/adpcm_codec.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace audiocodec {
namespace {

// A file that cannot be opened is reported by name and gives an empty vector; the test goes on, as
// the ASSERT macros cannot be used in a function that returns a value.
std::vector<uint8_t> golden(const std::string& name) {
  std::ifstream f(std::string(MV_AUDIO_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Takes the bytes as samples in the machine's own byte order; an odd last byte is dropped by the
// division.
std::vector<int16_t> golden16(const std::string& name) {
  const auto b = golden(name);
  std::vector<int16_t> v(b.size() / 2);
  std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}

struct CodecDeleter {
  void operator()(AdpcmCodec* c) const { AdpcmCodecFree(c); }
};
using CodecPtr = std::unique_ptr<AdpcmCodec, CodecDeleter>;

// The returned pointer owns the codec, so it is freed even when a failed ASSERT leaves the test
// early.
CodecPtr makeCodec(int mode) {
  AdpcmCodec* c = nullptr;
  EXPECT_EQ(AdpcmCodecCreate(&c, mode), 0);
  return CodecPtr(c);
}

TEST(AdpcmDecode, MatchesReferenceAndLeavesHeadersAlone) {
  const auto in = golden("decode_in.bin");
  const auto want = golden16("decode_out.bin");
  ASSERT_EQ(in.size() % kAdpcmPayloadSize, 0u);
  const std::size_t blocks = in.size() / kAdpcmPayloadSize;
  // Each payload of 168 bytes has 160 code bytes, and two samples a byte make 320.
  ASSERT_EQ(want.size(), blocks * kSamplesPerBlock);
  auto codec = makeCodec(kModePcm16);
  for (std::size_t b = 0; b < blocks; ++b) {
    SCOPED_TRACE(b);
    std::vector<uint8_t> payload(in.begin() + b * 168, in.begin() + (b + 1) * 168);
    const auto before = payload;
    std::vector<int16_t> out(kSamplesPerBlock + 4, 0x1234);
    ASSERT_EQ(AdpcmCodecDecode(codec.get(), payload.data(), out.data(), 168), 320);
    EXPECT_EQ(payload, before);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 320, want.begin() + b * 320));
    EXPECT_EQ(out[320], 0x1234);  // nothing past 320 samples
    // Decoding needs no codec state: the same block through a null codec.
    std::vector<int16_t> again(320);
    ASSERT_EQ(AdpcmCodecDecode(nullptr, payload.data(), again.data(), 168), 320);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), out.begin()));
  }
}

TEST(AdpcmDecode, StepIndexBeyondTheTableIsTakenAsTheLast) {
  const auto in = golden("decode_in.bin");
  // The second block already holds the last valid index, so its output is what each larger index
  // has to give.
  std::vector<uint8_t> payload(in.begin() + 168, in.begin() + 336);  // header (32767, 88)
  std::vector<int16_t> at88(320);
  ASSERT_EQ(AdpcmCodecDecode(nullptr, payload.data(), at88.data(), 168), 320);
  // 89 is the first index past the table. The last two values have the top bit set: as signed
  // numbers they would be negative and slip past a test for more than 88.
  for (uint32_t index : {89u, 200u, 0x80000000u, 0xFFFFFFFFu}) {
    std::memcpy(payload.data() + 4, &index, 4);
    std::vector<int16_t> out(320);
    ASSERT_EQ(AdpcmCodecDecode(nullptr, payload.data(), out.data(), 168), 320);
    EXPECT_EQ(out, at88) << index;
  }
}

TEST(AdpcmDecode, CountsBelowOneWriteNothing) {
  const std::vector<uint8_t> payload(168, 0x77);
  std::vector<int16_t> out(4, 0x5555);
  // Length 8 is a header without codes; the others are shorter than the header, so their code
  // count would be negative.
  for (int length : {8, 7, 0, -1, -100000}) EXPECT_EQ(AdpcmCodecDecode(nullptr, payload.data(), out.data(), length), 0);
  EXPECT_EQ(AdpcmDecodeBlock(payload.data() + 8, out.data(), 0, payload.data()), 0);
  EXPECT_EQ(out, std::vector<int16_t>(4, 0x5555));
  // A short block decodes just its own code bytes.
  EXPECT_EQ(AdpcmCodecDecode(nullptr, payload.data(), out.data(), 9), 2);
}

// Encodes the golden input block by block with one codec and compares with the reference
// blocks, whose headers carry the state reached at the end of the block before.
void expectEncodedLike(int mode, const std::vector<uint8_t>& input, std::size_t sampleBytes,
                       const std::vector<uint8_t>& want) {
  auto codec = makeCodec(mode);
  const std::size_t blocks = want.size() / 168;
  // At least two blocks are needed: from the second on, the header shows whether the codec carried
  // its state over.
  ASSERT_GT(blocks, 1u);
  for (std::size_t b = 0; b < blocks; ++b) {
    SCOPED_TRACE(b);
    // Two bytes longer than a block: the marker shows a write at byte 168 as well as one to the
    // skipped bytes 2 and 3.
    std::vector<uint8_t> block(170, 0xEE);
    // The input advances by 320 samples a block, which is 640 bytes of 16-bit samples or 320 of
    // mu-law.
    ASSERT_EQ(AdpcmCodecEncode(codec.get(), input.data() + b * 320 * sampleBytes, block.data(), 320), 168);
    std::vector<uint8_t> expect(want.begin() + b * 168, want.begin() + (b + 1) * 168);
    expect[2] = expect[3] = 0xEE;  // left as found
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 168), expect);
    EXPECT_EQ(block[168], 0xEE);
  }
}

TEST(AdpcmEncode, Pcm16MatchesReferenceAcrossBlocks) {
  expectEncodedLike(kModePcm16, golden("pcm16_in.bin"), 2, golden("pcm16_adpcm.bin"));
}

TEST(AdpcmEncode, MuLawMatchesReferenceAcrossBlocks) {
  expectEncodedLike(kModeMuLaw, golden("mulaw_in.bin"), 1, golden("mulaw_adpcm.bin"));
}

TEST(AdpcmEncode, EveryModeButOneTakes16BitSamples) {
  const auto pcm = golden("pcm16_in.bin");
  const auto want = golden("pcm16_adpcm.bin");
  for (int mode : {0, 2, 3, 4, -1}) {
    // A new codec for each mode, because the comparison is with the first reference block and
    // needs the starting state (0, 0).
    auto codec = makeCodec(mode);
    // Filled with zeros since bytes 2 and 3 are compared here too, and the encoder does not write
    // them.
    std::vector<uint8_t> block(168, 0);
    ASSERT_EQ(AdpcmCodecEncode(codec.get(), pcm.data(), block.data(), 320), 168);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), want.begin())) << mode;
  }
}

TEST(AdpcmEncode, OddCountAndEmptyBlocks) {
  const auto in = golden16("odd_in.bin");
  const auto want = golden("odd_adpcm.bin");
  const auto state = golden("odd_state.bin");
  auto codec = makeCodec(kModePcm16);
  std::vector<uint8_t> block(16, 0);
  // Six samples fill bytes 8 to 10 and the seventh takes the high nibble of byte 11: 8 + (7 + 1) /
  // 2 = 12.
  ASSERT_EQ(AdpcmEncodePcm16(in.data(), block.data(), 7, codec.get()), 12);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 11, want.begin()));
  EXPECT_EQ(block[11], want[11] & 0xF0);  // the last sample's code, no code behind it
  EXPECT_EQ(block[12], 0);

  // An empty block writes the running state as its header and nothing else.
  std::vector<uint8_t> empty(16, 0xAB);
  // The same codec goes on, so this header must show the state after the seventh sample.
  ASSERT_EQ(AdpcmEncodePcm16(in.data(), empty.data(), 0, codec.get()), 8);
  EXPECT_TRUE(std::equal(empty.begin(), empty.begin() + 2, state.begin()));
  EXPECT_TRUE(std::equal(empty.begin() + 4, empty.begin() + 8, state.begin() + 4));
  EXPECT_EQ(empty[2], 0xAB);
  EXPECT_EQ(empty[8], 0xAB);
}

TEST(AudioExpand, MuLawAndPcm8MatchReference) {
  const auto mu = golden16("mulaw_lin.bin");
  ASSERT_EQ(mu.size(), 256u);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(MuLawExpand(static_cast<uint8_t>(b)), mu[b]) << b;
  // These two bytes differ in the sign bit alone; exponent and mantissa are 0 in both, which
  // leaves the bias less itself.
  EXPECT_EQ(MuLawExpand(0xFF), 0);
  EXPECT_EQ(MuLawExpand(0x7F), 0);
  EXPECT_EQ(MuLawExpand(0x00), -32124);
  EXPECT_EQ(MuLawExpand(0x80), 32124);

  const auto pcm8 = golden("pcm8_in.bin");
  const auto want = golden16("pcm8_out.bin");
  std::vector<int16_t> out(321, 0x7777);
  ASSERT_EQ(Pcm8Expand(nullptr, pcm8.data(), out.data(), kPcm8PayloadSize), 320);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
  EXPECT_EQ(out[320], 0x7777);
  EXPECT_EQ(Pcm8Expand(nullptr, pcm8.data(), out.data(), 8), 0);

  // The decode slot takes either routine with the same arguments.
  const AudioDecodeFn slots[] = {AdpcmCodecDecode, Pcm8Expand};
  EXPECT_EQ(slots[1](nullptr, pcm8.data(), out.data(), 328), 320);
  // The expected values mean that sample 0x80 of the input is the byte 0x80, read as -128, and
  // sample 0x7F is 127: 127 * 256 = 32512.
  EXPECT_EQ(out[0x80], -32768);
  EXPECT_EQ(out[0x7F], 32512);
  EXPECT_EQ(out[0], 0);
}

TEST(AdpcmCodecObject, CreateAndFree) {
  EXPECT_EQ(AdpcmCodecFree(nullptr), -1);
  AdpcmCodec* c = nullptr;
  ASSERT_EQ(AdpcmCodecCreate(&c, kModeMuLaw), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(AdpcmCodecFree(c), 0);
  // A null result pointer is refused before anything is allocated, so there is nothing to free.
  EXPECT_EQ(AdpcmCodecCreate(nullptr, 3), -1);
}

}  // namespace
}  // namespace audiocodec
