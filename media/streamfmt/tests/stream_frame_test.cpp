/*
 * Pins down the byte layout of the stream format with literal values: packed date words, 16-byte
 * frame headers and motion records. The frame tests pass DSP-style input with its stated length to
 * a FrameWriter and compare the resulting StreamFrame with expected bytes or header fields. A
 * writer carries state from call to call, namely its video and audio counters, its refusal count
 * and the last refusal reason, so the order of calls within a test decides the expected numbers.
 */
#include <gtest/gtest.h>

#include <streamfmt/frame_writer.h>
#include <streamfmt/stream_frame.h>

#include <vector>

namespace streamfmt {
namespace {

// Shifts instead of copying memory, so the expected bytes are least significant first on a host of
// either byte order.
std::vector<uint8_t> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// The date word fills bytes 0 to 3 and the rest is a pattern of i * 7 modulo 256, so byte 4 is 28.
// A size below 4 still yields the four date bytes.
std::vector<uint8_t> videoPayload(uint32_t dateWord, std::size_t size) {
  std::vector<uint8_t> p = le32(dateWord);
  for (std::size_t i = 4; i < size; ++i) p.push_back(static_cast<uint8_t>(i * 7));
  return p;
}

TEST(PackedDateTime, FromDspWords) {
  struct Case {
    uint32_t dateWord, timeWord, packed;
    DateTimeFields fields;
  };
  // The packed word holds, from bit 0 up, year - 2000 (6 bits), month (4), day (5), hour (5),
  // minute (6) and second (6). For 2000-01-01 only day 1 << 10 and month 1 << 6 are set, giving
  // 0x440.
  const Case cases[] = {
      // 2004-05-06 07:08:09: the DSP counts years from 1984 (0x14 = 20).
      {0x00140506, 0x00070809, 0x24839944, {2004, 5, 6, 7, 8, 9}},
      {0x00100101, 0x00000000, 0x00000440, {2000, 1, 1, 0, 0, 0}},
      {0x004F0C1F, 0x00173B3B, 0xEFBBFF3F, {2063, 12, 31, 23, 59, 59}},
      // A year before 2000 wraps modulo 64: 1999 reads back as 2063.
      {0x000F0C1F, 0x00173B3B, 0xEFBBFF3F, {2063, 12, 31, 23, 59, 59}},
      // Bits beyond each field's width do not leak into the neighbours.
      {0xFF14F5E6, 0xFFE7C8C9, 0x24839944, {2004, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.dateWord << " " << c.timeWord);
    const PackedDateTime p = PackedDateTime::fromDsp(c.dateWord, c.timeWord);
    EXPECT_EQ(p.value, c.packed);
    const DateTimeFields f = p.unpack();
    EXPECT_EQ(f.year, c.fields.year);
    EXPECT_EQ(f.month, c.fields.month);
    EXPECT_EQ(f.day, c.fields.day);
    EXPECT_EQ(f.hour, c.fields.hour);
    EXPECT_EQ(f.minute, c.fields.minute);
    EXPECT_EQ(f.second, c.fields.second);
    // Packing the unpacked fields must give the same word back, which also holds for the wrapped
    // year: 2063 and 1999 both store 63.
    EXPECT_EQ(PackedDateTime::pack(f), p);
  }
}

// Goes through pack and unpack without any DSP word. Putting one field at its maximum beside
// others at their minimum shows a wrong shift or a mask that is one bit short.
TEST(PackedDateTime, RoundTripsEveryFieldAtItsLimits) {
  const DateTimeFields cases[] = {
      {2000, 1, 1, 0, 0, 0},  {2063, 12, 31, 23, 59, 59}, {2031, 7, 16, 12, 30, 30},
      {2010, 2, 28, 1, 2, 3}, {2063, 1, 1, 0, 0, 59},     {2000, 12, 31, 23, 0, 0},
  };
  for (const DateTimeFields& c : cases) {
    const DateTimeFields f = PackedDateTime::pack(c).unpack();
    EXPECT_EQ(f.year, c.year);
    EXPECT_EQ(f.month, c.month);
    EXPECT_EQ(f.day, c.day);
    EXPECT_EQ(f.hour, c.hour);
    EXPECT_EQ(f.minute, c.minute);
    EXPECT_EQ(f.second, c.second);
  }
}

TEST(FrameWriter, VideoHeadersByteExact) {
  FrameWriter w;
  const auto payload = videoPayload(0x00140506, 40);
  DspVideoFrame in;
  in.format = PictureFormat::PalCif;
  // An arbitrary nonzero key byte must come out as just the key bit: byte 6 of the header is 0x09,
  // with no other bits of 0x5A in it.
  in.keyByte = 0x5A;
  in.typeByte = 1;
  in.timeStamp = 0xA1B2C3D4;
  in.timeWord = 0x00070809;
  in.payload = payload;
  in.payloadLength = 40;
  auto key = w.video(in);
  ASSERT_TRUE(key);
  // After the four sync bytes come the 16-bit payload length, the kind and format byte, the frame
  // type, the 32-bit frame number and the 32-bit time stamp, with the numbers least significant
  // byte first.
  const std::vector<uint8_t> keyHead{0x00, 0x00, 0x01, 0x89, 40, 0, 0x09, 1,
                                     1,    0,    0,    0,    0xD4, 0xC3, 0xB2, 0xA1};
  const auto keyBytes = key->bytes();
  ASSERT_EQ(keyBytes.size(), 56u);
  EXPECT_EQ(std::vector<uint8_t>(keyBytes.begin(), keyBytes.begin() + 16), keyHead);
  // Word 0 of the payload is now the packed date, the rest is the DSP's bytes.
  EXPECT_EQ(std::vector<uint8_t>(keyBytes.begin() + 16, keyBytes.begin() + 20), le32(0x24839944));
  EXPECT_TRUE(std::equal(keyBytes.begin() + 20, keyBytes.end(), payload.begin() + 4));

  // The same input record is reused, so payload, length and time word carry over. The frame number
  // becomes 2 because the writer is the same one.
  in.format = PictureFormat::NtscQcif;
  in.keyByte = 0;
  in.typeByte = 3;
  in.timeStamp = 40;
  auto other = w.video(in);
  ASSERT_TRUE(other);
  const std::vector<uint8_t> otherHead{0x00, 0x00, 0x01, 0x89, 40, 0, 0x91, 3, 2, 0, 0, 0, 40, 0, 0, 0};
  const auto otherBytes = other->bytes();
  EXPECT_EQ(std::vector<uint8_t>(otherBytes.begin(), otherBytes.begin() + 16), otherHead);
  // The size is looked up from the format stored in the written header, not from the input, so
  // this also checks that byte 6 (0x91) reads back as the right format.
  const PictureFormatEntry& size = pictureFormatEntry(other->header.pictureFormat());
  EXPECT_EQ(size.width, 176);
  EXPECT_EQ(size.height, 120);
  EXPECT_EQ(size.standard, 1);
}

TEST(FrameWriter, AudioFramesAndIndependentCounters) {
  FrameWriter w;
  const std::vector<uint8_t> adpcm(168, 0x33), pcm8(328, 0x44), pic = videoPayload(0x00140506, 100);
  // Audio and video calls alternate on purpose: one shared counter would number these frames 1, 2,
  // 3, 4 instead of 1, 1, 2, 2.
  auto a1 = w.audio({1000, adpcm, 168});
  auto v1 = w.video({PictureFormat::PalCif, 1, 1, 1000, 0, pic, 100});
  auto a2 = w.audio({1040, pcm8, 328});
  auto v2 = w.video({PictureFormat::PalCif, 0, 3, 1040, 0, pic, 100});
  ASSERT_TRUE(a1 && a2 && v1 && v2);
  EXPECT_EQ(a1->size(), 184u);
  EXPECT_EQ(a2->size(), 344u);
  for (const StreamFrame* a : {&*a1, &*a2}) {
    const auto b = a->bytes();
    EXPECT_EQ(b[6], 0x02);
    EXPECT_EQ(b[7], 4);
    EXPECT_TRUE(std::equal(b.begin() + 16, b.end(), (a == &*a1 ? adpcm : pcm8).begin()));
  }
  EXPECT_EQ(a1->header.frameNumber, 1u);
  EXPECT_EQ(a2->header.frameNumber, 2u);
  EXPECT_EQ(v1->header.frameNumber, 1u);
  EXPECT_EQ(v2->header.frameNumber, 2u);

  w.resetCounters();
  EXPECT_EQ(w.audio({0, adpcm, 168})->header.frameNumber, 1u);
  EXPECT_EQ(w.video({PictureFormat::PalCif, 1, 1, 0, 0, pic, 100})->header.frameNumber, 1u);
}

TEST(FrameWriter, RefusesWhatTheHeaderCannotCarry) {
  // One byte more than the largest table length that fits a buffer, so the 0x10000 case is refused
  // for the 16-bit length field and not for missing bytes.
  const std::vector<uint8_t> big = videoPayload(0x00140506, 0x10001);
  struct Case {
    uint32_t length;
    uint8_t type;
    RefuseReason reason;
  };
  // The bad types come with the largest legal length, 0xFFFF, so only the type can be the cause.
  // The 0x80000000 case also exceeds the buffer, yet TooLong must be the reason reported.
  const Case cases[] = {
      {0x10000, 1, RefuseReason::TooLong},
      {0x80000000u, 1, RefuseReason::TooLong},
      {0xFFFF, 2, RefuseReason::BadFrameType},
      {0xFFFF, 4, RefuseReason::BadFrameType},
      {3, 1, RefuseReason::BadLength},  // no room for the date word
  };
  FrameWriter w;
  uint64_t refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_FALSE(w.video({PictureFormat::PalCif, 1, c.type, 0, 0, big, c.length}));
    EXPECT_EQ(w.refusedFrames(), ++refused);
    EXPECT_EQ(w.lastRefuseReason(), c.reason);
    EXPECT_EQ(w.videoCounter(), 0u);  // a refused frame takes no number
  }
  // Stated length beyond the bytes actually handed over.
  EXPECT_FALSE(w.video({PictureFormat::PalCif, 1, 1, 0, 0, std::span(big).first(100), 101}));
  EXPECT_FALSE(w.audio({0, std::span(big).first(100), 101}));
  EXPECT_FALSE(w.audio({0, big, 0x10000}));
  // Refused audio and video frames share one count: five from the table and three from the calls
  // above make eight.
  EXPECT_EQ(w.refusedFrames(), refused + 3);

  auto largest = w.video({PictureFormat::PalCif, 1, 1, 0, 0, big, 0xFFFF});
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->header.payloadLength, 0xFFFF);
  EXPECT_EQ(largest->size(), 0xFFFFu + 16);
  // Still number 1, although six video frames were refused before it.
  EXPECT_EQ(largest->header.frameNumber, 1u);
}

TEST(StreamFrame, CopyToRespectsCapacity) {
  FrameWriter w;
  const std::vector<uint8_t> adpcm(168, 0x55);
  const StreamFrame f = *w.audio({7, adpcm, 168});
  std::vector<uint8_t> out(200, 0xEE);
  // The frame takes 168 + 16 = 184 bytes. With room for one less, nothing may be copied: the first
  // frame byte is 0x00, so a partial copy would overwrite the 0xEE filler.
  EXPECT_EQ(f.copyTo(out.data(), 183), 0u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(f.copyTo(out.data(), 184), 184u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 184), f.bytes());
  EXPECT_EQ(out[184], 0xEE);
}

TEST(MotionRecord, LayoutAndBoundedParse) {
  MotionRecord m;
  // The index goes in the upper 16 bits, which is the part measure() must return; 0xBEEF in the
  // lower half shows up if it is not dropped. The record takes 4 + 396 * 4 = 1588 bytes.
  for (uint32_t i = 0; i < 396; ++i) m.blocks.push_back(i << 16 | 0xBEEF);
  const auto bytes = m.bytes();
  ASSERT_EQ(bytes.size(), 1588u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), le32(396));
  EXPECT_EQ(MotionRecord::measure(m.blocks[23]), 23);

  MotionRecord back;
  ASSERT_TRUE(MotionRecord::parse(bytes, back));
  EXPECT_EQ(back.blocks, m.blocks);
  // A count that claims more words than there are bytes, or more than the caller allows.
  EXPECT_FALSE(MotionRecord::parse(std::span(bytes).first(1587), back));
  EXPECT_FALSE(MotionRecord::parse(bytes, back, 395));
  auto lying = bytes;
  // Four times this count is 0x100000630, which cut to 32 bits is 0x630 = 1584, exactly the bytes
  // that follow the count. A size check done in 32 bits would therefore accept it.
  lying[3] = 0x40;  // N = 0x4000018C
  EXPECT_FALSE(MotionRecord::parse(lying, back));
  // Three bytes cannot even hold the count word.
  EXPECT_FALSE(MotionRecord::parse(std::span(bytes).first(3), back));
}

}  // namespace
}  // namespace streamfmt
