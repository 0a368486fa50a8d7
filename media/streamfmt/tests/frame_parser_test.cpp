#include <gtest/gtest.h>

#include <streamfmt/frame_parser.h>
#include <streamfmt/frame_writer.h>

#include <random>
#include <vector>

namespace streamfmt {
namespace {

// A short recording: key frame, audio, other frames, as the card's read call returns them.
struct Recording {
  std::vector<StreamFrame> frames;
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> offsets;
};

Recording makeRecording(std::mt19937& rng, const std::vector<uint8_t>& gap = {}) {
  Recording r;
  FrameWriter w;
  for (int i = 0; i < 12; ++i) {
    std::optional<StreamFrame> f;
    if (i % 3 == 2) {
      std::vector<uint8_t> a(i % 2 ? 168 : 328);
      for (auto& b : a) b = static_cast<uint8_t>(rng());
      f = w.audio({static_cast<uint32_t>(i * 40), a, static_cast<uint32_t>(a.size())});
    } else {
      std::vector<uint8_t> p(4 + rng() % 3000);
      for (auto& b : p) b = static_cast<uint8_t>(rng());
      p[0] = 0x06, p[1] = 0x05, p[2] = 0x14, p[3] = 0;
      f = w.video({PictureFormat::PalCif, uint8_t(i == 0), uint8_t(i == 0 ? 1 : 3),
                   static_cast<uint32_t>(i * 40), 0x00070809, p, static_cast<uint32_t>(p.size())});
    }
    r.bytes.insert(r.bytes.end(), gap.begin(), gap.end());
    r.offsets.push_back(r.bytes.size());
    f->appendTo(r.bytes);
    r.frames.push_back(std::move(*f));
  }
  return r;
}

void expectSameFrame(const StreamFrame& a, const StreamFrame& b) {
  EXPECT_EQ(a.bytes(), b.bytes());
}

TEST(FrameSync, FindsTheFirstSyncOnly) {
  const std::vector<uint8_t> d{0x00, 0x00, 0x00, 0x01, 0x88, 0x00, 0x00, 0x01, 0x89, 0x00, 0x00, 0x01, 0x89};
  EXPECT_EQ(findFrameSync(d), 5u);
  EXPECT_EQ(findFrameSync(d, 6), 9u);
  EXPECT_EQ(findFrameSync(d, 10), kNoSync);
  EXPECT_EQ(findFrameSync(std::span(d).first(8)), kNoSync);  // cut before the last byte
  EXPECT_EQ(findFrameSync({}), kNoSync);
}

// A reader that lost the sync at a unit goes on at a sync wholly inside it, else where a sync
// cut off by the unit's end would start, so a frame right behind the unit is kept.
TEST(FrameSync, ResyncGoesOnWhereTheNextSyncMayStart) {
  struct Case {
    size_t unit, syncAt, expected;
  } cases[] = {{20, 1, 1}, {20, 16, 16}, {20, 17, 17}, {20, 19, 17}, {20, 40, 17}, {16, 12, 12}, {16, 14, 13}};
  for (const Case& c : cases) {
    std::vector<uint8_t> d(64, 0x55);
    std::copy(kFrameSyncBytes.begin(), kFrameSyncBytes.end(), d.begin() + static_cast<long>(c.syncAt));
    EXPECT_EQ(resyncOffset(std::span(d).first(c.unit)), c.expected) << c.unit << " " << c.syncAt;
  }
}

TEST(FrameParse, WholeHeaderPayloadAndTruncation) {
  std::mt19937 rng(1);
  const Recording r = makeRecording(rng);
  const auto& first = r.frames[0];
  const std::span<const uint8_t> all(r.bytes);
  FrameView v;
  ASSERT_EQ(parseFrame(all, v), ParseResult::Frame);
  expectSameFrame(v.toFrame(), first);
  // Every cut short of the whole first frame asks for more; a wrong first byte is no frame.
  for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{15}, std::size_t{16}, first.size() - 1})
    EXPECT_EQ(parseFrame(all.first(cut), v), ParseResult::NeedMore) << cut;
  EXPECT_EQ(parseFrame(all.subspan(1), v), ParseResult::NoSync);
  EXPECT_EQ(parseFrame(all.first(first.size()), v), ParseResult::Frame);

  FrameHeader h;
  EXPECT_TRUE(readFrameHeader(all, h));
  EXPECT_EQ(h.frameType, 1);
  EXPECT_FALSE(readFrameHeader(all.first(15), h));
  EXPECT_FALSE(readFrameHeader(all.subspan(1), h));
}

TEST(FrameParse, VideoDateTimeOnlyFromWholeVideoHeaders) {
  std::mt19937 rng(5);
  const Recording r = makeRecording(rng);
  const std::span<const uint8_t> all(r.bytes);
  PackedDateTime d;
  ASSERT_TRUE(readVideoDateTime(all, d));
  EXPECT_EQ(d.value, 0x24839944u);
  EXPECT_FALSE(readVideoDateTime(all.first(19), d));                     // date word cut off
  EXPECT_FALSE(readVideoDateTime(all.subspan(1), d));                    // no sync
  EXPECT_FALSE(readVideoDateTime(all.subspan(r.offsets[2]), d));         // an audio frame
  std::vector<uint8_t> empty(r.bytes.begin(), r.bytes.begin() + 24);
  empty[4] = 2, empty[5] = 0;  // a video header claiming a 2-byte payload
  EXPECT_FALSE(readVideoDateTime(empty, d));
}

TEST(FrameScanner, FindsEveryFrameAcrossGarbageAndStopsAtATruncatedTail) {
  std::mt19937 rng(2);
  // The gap holds a sync whose header carries an unknown kind: a false frame start.
  const std::vector<uint8_t> gap{0x11, 0x00, 0x00, 0x01, 0x89, 0xFF, 0xFF, 0x07, 0x02, 0, 0, 0, 0,
                                 0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x01};
  Recording r = makeRecording(rng, gap);
  const std::size_t whole = r.bytes.size();
  const std::size_t cut = r.frames.back().size() / 2;
  r.bytes.resize(whole - cut);

  FrameScanner scan(r.bytes);
  FrameView v;
  for (std::size_t i = 0; i + 1 < r.frames.size(); ++i) {
    ASSERT_TRUE(scan.next(v)) << i;
    EXPECT_EQ(v.offset, r.offsets[i]);
    expectSameFrame(v.toFrame(), r.frames[i]);
  }
  EXPECT_FALSE(scan.next(v));
  EXPECT_TRUE(scan.truncatedTail());
  EXPECT_EQ(scan.offset(), r.offsets.back());
  EXPECT_EQ(scan.skippedBytes(), gap.size() * r.frames.size());
}

TEST(FrameScanner, AnyKindTakesUnknownKindsByTheirLength) {
  std::mt19937 rng(3);
  Recording r = makeRecording(rng);
  // A frame of kind 5 with a 4-byte payload put in front.
  std::vector<uint8_t> odd{0x00, 0x00, 0x01, 0x89, 4, 0, 0x05, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x89};
  odd.insert(odd.end(), r.bytes.begin(), r.bytes.end());

  FrameScanner any(odd, Framing::AnyKind);
  FrameView v;
  ASSERT_TRUE(any.next(v));
  EXPECT_EQ(v.header.mediaKind(), 5);
  EXPECT_FALSE(isKnownFrame(v.header));
  ASSERT_TRUE(any.next(v));
  EXPECT_EQ(v.offset, 20u);

  // The strict scan steps over the odd header; the sync inside its payload is a dead end too.
  FrameScanner known(odd);
  ASSERT_TRUE(known.next(v));
  EXPECT_EQ(v.offset, 20u);
  expectSameFrame(v.toFrame(), r.frames[0]);
}

TEST(FrameSplitter, PiecesOfAnySizeGiveTheSameFrames) {
  std::mt19937 rng(4);
  const std::vector<uint8_t> gap{0x00, 0x00, 0x01, 0x00, 0x01, 0x89, 0x00};
  const Recording r = makeRecording(rng, gap);
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{184}, std::size_t{4096}, r.bytes.size()}) {
    SCOPED_TRACE(piece);
    FrameSplitter split;
    std::vector<StreamFrame> got;
    for (std::size_t at = 0; at < r.bytes.size(); at += piece) {
      split.push(std::span(r.bytes).subspan(at, std::min(piece, r.bytes.size() - at)));
      StreamFrame f;
      while (split.next(f)) got.push_back(std::move(f));
      // Never more than one partial frame and a few sync bytes are held.
      EXPECT_LE(split.buffered(), 16u + 0xFFFF);
    }
    ASSERT_EQ(got.size(), r.frames.size());
    for (std::size_t i = 0; i < got.size(); ++i) expectSameFrame(got[i], r.frames[i]);
    EXPECT_EQ(split.skippedBytes(), gap.size() * r.frames.size());
    EXPECT_EQ(split.buffered(), 0u);
  }
}

TEST(FrameSplitter, DropsBytesWithoutSyncButKeepsASplitSync) {
  FrameSplitter split;
  std::vector<uint8_t> junk(5000, 0x42);
  junk.push_back(0x00);
  junk.push_back(0x00);
  split.push(junk);
  StreamFrame f;
  EXPECT_FALSE(split.next(f));
  EXPECT_LE(split.buffered(), 3u);

  FrameWriter w;
  const std::vector<uint8_t> adpcm(168, 0x21);
  const auto whole = w.audio({5, adpcm, 168})->bytes();
  split.push(std::span(whole).subspan(2));  // the sync's first two bytes came with the junk
  ASSERT_TRUE(split.next(f));
  EXPECT_EQ(f.bytes(), whole);
}

}  // namespace
}  // namespace streamfmt
