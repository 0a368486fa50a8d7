// Motion regions and analysis, OSD/logo/mask records as the card program parsed them, picture
// capture, and bitmap and JPEG files read back by independent decoders.
#include "card_fixture.h"

#include "bitmap_file.h"
#include "fonts.h"

#include <jpeg/jpeg_encoder.h>
#include <win/files.h>

#include <turbojpeg.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstdio>

namespace {

using cardtest::CardTest;

// Starts the card on top of the base fixture and opens channel 0, so a test body can use handle_
// at once. If an assertion in SetUp fails, GoogleTest skips the body, and no test runs with an
// unopened channel.
class CardPictures : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    ASSERT_EQ(InitDSPs(), 2u);
    handle_ = ChannelOpen(0);
    ASSERT_NE(handle_, 0xFFFFFFFFu);
  }
  uint32_t handle_ = 0;
};

// A file that cannot be opened gives an empty vector rather than an error, so callers notice a
// missing file through its size or a failed decode.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The stream is a temporary that is flushed and closed at the end of the statement, so the file is
// complete when the next line hands its name to the library.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
// Copies the bytes because header fields such as the one at offset 2 are not aligned for a 32-bit
// read. The value comes out in host byte order, which matches the file on a little-endian machine.
uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A bitmap file of w x h pixels (rows bottom-up unless topDown) with pixel(x, y) -> {B, G, R}.
std::vector<uint8_t> makeBitmap(int w, int h, int bits, bool topDown,
                                const std::function<std::array<uint8_t, 3>(int, int)>& pixel) {
  // Bitmap rows are padded to a multiple of four bytes. A row of 175 pixels at 24 bits is 525
  // bytes and takes 528, while 8 pixels at 32 bits fill 32 bytes exactly.
  const int bpp = bits / 8, stride = (w * bpp + 3) / 4 * 4;
  // The buffer starts as zeros, so row padding, the fourth byte of 32-bit pixels and header fields
  // not set below, such as the compression type, stay 0.
  std::vector<uint8_t> f(54 + static_cast<size_t>(stride) * h, 0);
  f[0] = 'B';
  f[1] = 'M';
  auto put = [&](int at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  put(2, static_cast<uint32_t>(f.size()));
  // Pixel data starts after the 14-byte file header and the 40-byte info header, 14 + 40 = 54.
  put(10, 54);
  put(14, 40);
  put(18, static_cast<uint32_t>(w));
  // A negative height is how the format marks rows stored top first.
  put(22, static_cast<uint32_t>(topDown ? -h : h));
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // pixel() is asked in picture coordinates with y = 0 at the top. In a bottom-up file of
      // height 4 that line is stored as row 3.
      const int row = topDown ? y : h - 1 - y;
      auto p = pixel(x, y);
      if (bpp >= 3) std::memcpy(&f[54 + static_cast<size_t>(row) * stride + x * bpp], p.data(), 3);
    }
  return f;
}

// FFmpeg's BMP decoder: the picture as B, G, R rows, top first.
bool ffmpegBmp(const std::vector<uint8_t>& file, int* w, int* h, std::vector<uint8_t>& bgr) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
  // Nothing has been allocated yet, so this early return needs no clean-up. Later failures fall
  // through to the frees at the end.
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, static_cast<int>(file.size())) == 0;
  if (ok) {
    std::memcpy(pkt->data, file.data(), file.size());
    // One packet holds the whole file and yields one frame. Other pixel formats count as failure,
    // because the copy below assumes three bytes per pixel.
    ok = avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0 &&
         frame->format == AV_PIX_FMT_BGR24;
  }
  if (ok) {
    *w = frame->width;
    *h = frame->height;
    bgr.resize(static_cast<size_t>(*w) * *h * 3);
    // Copied row by row because FFmpeg's linesize may be larger than the visible row. The result
    // is tightly packed, so pixel (x, y) is at (y * w + x) * 3.
    for (int y = 0; y < *h; ++y) std::memcpy(&bgr[static_cast<size_t>(y) * *w * 3], frame->data[0] + y * frame->linesize[0], *w * 3);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return ok;
}

// ---- motion ----

std::vector<uint32_t> motionRecord(const std::vector<uint32_t>& words) {
  // The first word is the number of block words that follow, so an empty list gives the one-word
  // record {0}.
  std::vector<uint32_t> r{static_cast<uint32_t>(words.size())};
  r.insert(r.end(), words.begin(), words.end());
  return r;
}

TEST_F(CardPictures, MotionRegionsCoverTheirCellsClampedToTheGrid) {
  struct Case {
    RECT rect;
    std::vector<int> cells;  // enabled cells, or all 396 when empty and `all`
    bool all;
  };
  // Cells are 16 x 16 pixels, numbered along rows of 22, with 18 rows in a 352 x 288 picture. The
  // rectangle 16,16 to 47,31 spans columns 1 and 2 of row 1, hence cells 22 + 1 = 23 and 24. A
  // right edge of 400 would be column 25 and is held to 21.
  const Case cases[] = {
      {{0, 0, 15, 15}, {0}, false},
      {{0, 0, 351, 287}, {}, true},
      {{16, 16, 47, 31}, {23, 24}, false},
      // Wider than the picture: held to the last column, not spilled into the next row.
      {{320, 0, 400, 15}, {20, 21}, false},
      {{100, 100, 50, 150}, {}, false},  // left after right: nothing
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.rect.left << "," << t.rect.top << "," << t.rect.right << "," << t.rect.bottom);
    // Each call has to replace the regions set before it: the case after the full picture expects
    // two enabled cells, not the 396 left by its predecessor.
    ASSERT_EQ(SetupMotionDetection(handle_, &t.rect, 1), QX_OK);
    const auto& c = *qx::recordOf(handle_);
    std::vector<int> enabled;
    for (int i = 0; i < qx::kMotionCells; ++i)
      if (c.motion[i].enabled) enabled.push_back(i);
    if (t.all)
      EXPECT_EQ(enabled.size(), 396u);
    else
      EXPECT_EQ(enabled, t.cells);
  }
  EXPECT_EQ(SetupMotionDetection(handle_, nullptr, 1), QX_ERR_ARGUMENT);
  int32_t counts[1];
  const auto rec = motionRecord({});
  // Each refused call has one bad argument and otherwise valid ones, so the error can be pinned to
  // that argument.
  EXPECT_EQ(MotionAnalyzer(handle_, nullptr, 1, counts), QX_ERR_ARGUMENT);
  EXPECT_EQ(MotionAnalyzer(handle_, rec.data(), 1, nullptr), QX_ERR_ARGUMENT);
  EXPECT_EQ(AdjustMotionDetectPrecision(handle_, 10, 0, 0), QX_ERR_ARGUMENT);
}

TEST_F(CardPictures, MotionAnalyzerCountsBlocksAboveTheLevelsThreshold) {
  int32_t untouched[2] = {77, 77};
  // Every block carries the highest possible measure, so if the counts stay untouched it is
  // because no region exists and not because nothing moved.
  const auto empty = motionRecord(std::vector<uint32_t>(396, 0xFFFF0000u));
  ASSERT_EQ(MotionAnalyzer(handle_, empty.data(), 1, untouched), QX_OK);
  EXPECT_EQ(untouched[0], 77) << "no regions after boot: nothing written";

  // Region 0: the top-left 3 x 1 cells; region 1: cells 44..46 (row 2).
  const RECT regions[2] = {{0, 0, 47, 15}, {0, 32, 47, 47}};
  ASSERT_EQ(SetupMotionDetection(handle_, regions, 2), QX_OK);
  struct Case {
    int level;
    uint32_t measure;  // of the three blocks of region 0
    int minimum;
    int32_t want;
  };
  // With n blocks above the threshold the result is n - minimum + 1, but not below 0. Three blocks
  // give 3 for minimum 1, 1 for minimum 3, 0 for minimum 4, and 4 for minimum 0. The pairs
  // 384/385, 128/129 and 7680/7681 sit on either side of the thresholds of levels 2, 0 and 9.
  const Case cases[] = {
      {2, 385, 1, 3}, {2, 384, 1, 0},  // equal to the threshold does not count
      {2, 385, 4, 0}, {2, 385, 3, 1},  {0, 129, 1, 3}, {0, 128, 1, 0},
      {9, 7680, 1, 0}, {9, 7681, 2, 2}, {5, 2049, 0, 4},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "level " << t.level << " measure " << t.measure << " minimum " << t.minimum);
    ASSERT_EQ(AdjustMotionDetectPrecision(handle_, t.level, 0, 0), QX_OK);
    std::vector<uint32_t> words(396, 0);
    // The measure is in the upper 16 bits. The lower half is filled with ones so that code reading
    // the wrong half, or comparing the whole word, gives a wrong count.
    for (int i = 0; i < 3; ++i) words[i] = t.measure << 16 | 0xFFFF;
    words[100] = 0xFFFF0000u;  // a moving block outside every region
    const auto rec = motionRecord(words);
    // Start values that the analyzer cannot produce show that a result of 0 was really written.
    int32_t counts[2] = {-5, -5};
    ASSERT_EQ(MotionAnalyzer(handle_, rec.data(), t.minimum, counts), QX_OK);
    EXPECT_EQ(counts[0], t.want);
    // Region 1 has no moving block, so the same rule with n = 0 gives 1 - minimum: 1 for minimum 0
    // and otherwise 0.
    EXPECT_EQ(counts[1], std::max(0, 1 - t.minimum));
  }
  // A record claiming more blocks than the grid reads only the grid.
  std::vector<uint32_t> words(396, 0);
  auto rec = motionRecord(words);
  rec[0] = 100000;
  // The two regions set above are still active, so the call needs room for two counts.
  int32_t counts[2];
  EXPECT_EQ(MotionAnalyzer(handle_, rec.data(), 1, counts), QX_OK);
}

// ---- OSD, logo, masks, default picture ----

std::vector<uint16_t> osdLine(uint16_t x, uint16_t y, std::vector<uint16_t> text) {
  // A line is its x, its y, the text units and a terminating 0. osdLine(8, 16, {'A'}) gives {8,
  // 16, 65, 0}.
  std::vector<uint16_t> l{x, y};
  l.insert(l.end(), text.begin(), text.end());
  l.push_back(0);
  return l;
}

TEST_F(CardPictures, OsdLinesReachTheProgramLaidOutForBothSizes) {
  struct Case {
    const char* what;
    std::vector<uint16_t> line;
    uint8_t cif, qcif;
    std::vector<uint8_t> tags;  // empty: not checked
  };
  std::vector<uint16_t> ascii44(44, 'A'), gb23(23, 0xB0A1);
  // The counts follow from the widths. In the 352-pixel picture 44 ASCII glyphs of 8 pixels or 22
  // GB2312 glyphs of 16 fit, so the 23rd is dropped. In the 176-pixel picture 22 ASCII glyphs of 8
  // or 14 GB2312 glyphs of 12 fit, as a 15th would end at 180. In the mixed line, 0x9000 and
  // 0x9006 become tags 0 and 6, '-' and 'Z' get tag 11, and the three units between 0x9006 and 'Z'
  // produce no record.
  const Case cases[] = {
      {"44 ASCII", osdLine(0, 0, ascii44), 44, 22, {}},
      {"23 GB2312", osdLine(0, 0, gb23), 22, 14, {}},
      {"fields and skipped units", osdLine(8, 16, {0x9000, '-', 0x9006, 0xF8A1, 0xB0FF, 0x0200, 'Z'}), 4, 4, {0, 11, 6, 11}},
      {"y 266: CIF only", osdLine(0, 266, {'a', 'b'}), 2, 0, {11, 11}},
      {"empty", osdLine(0, 0, {}), 0, 0, {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ASSERT_EQ(SetOsdDisplayMode(handle_, 200, 3, 0, t.line.data(), nullptr), QX_OK);
    // This is the state held by the simulated card program, so the checks cover the command on its
    // whole way and not just what the library stored.
    const auto s = dspcore::card::overlayState(0);
    EXPECT_EQ(s.brightness, 200);
    EXPECT_EQ(s.displayMode, 3);
    const auto& l = s.lines[0];
    EXPECT_EQ(l.x, t.line[0]);
    EXPECT_EQ(l.y, t.line[1]);
    EXPECT_EQ(l.cifCount, t.cif);
    EXPECT_EQ(l.qcifCount, t.qcif);
    if (!t.tags.empty()) {
      std::vector<uint8_t> tags;
      for (const auto& r : l.records) tags.push_back(r.tag);
      EXPECT_EQ(tags, t.tags);
    }
    EXPECT_EQ(s.lines[1].cifCount, 0) << "a null line is empty";
  }
  // The glyphs of GB2312 0xB0A1 are table entry 1,410; ASCII records carry both sizes.
  ASSERT_EQ(SetOsdDisplayMode(handle_, 1, 0, 0, nullptr, osdLine(0, 0, {0xB0A1, 'Q'}).data()), QX_OK);
  const auto s = dspcore::card::overlayState(0);
  ASSERT_EQ(s.lines[1].records.size(), 2u);
  uint8_t g16[32], g12[24], a16[16], a8[8];
  qx::gb2312Glyph16(1410, g16);
  qx::gb2312Glyph12(1410, g12);
  qx::asciiGlyph16('Q', a16);
  qx::asciiGlyph8('Q', a8);
  // Each GB2312 row has 94 places and both bytes count from 0xA1: (0xB0 - 0xA1) * 94 + 0 = 15 * 94
  // = 1410.
  EXPECT_EQ(qx::gb2312Index(0xB0, 0xA1), 1410);
  // A GB2312 record is 56 bytes: the 16 x 16 glyph in 32 bytes, then the 12-row glyph in 24.
  EXPECT_EQ(std::vector<uint8_t>(s.lines[1].records[0].glyphs.begin(), s.lines[1].records[0].glyphs.begin() + 32),
            std::vector<uint8_t>(g16, g16 + 32));
  EXPECT_EQ(std::vector<uint8_t>(s.lines[1].records[0].glyphs.begin() + 32, s.lines[1].records[0].glyphs.end()),
            std::vector<uint8_t>(g12, g12 + 24));
  // An ASCII record is 24 bytes: the 8 x 16 glyph in 16 bytes, followed by the 8 x 8 glyph in 8.
  std::vector<uint8_t> ascii(a16, a16 + 16);
  ascii.insert(ascii.end(), a8, a8 + 8);
  EXPECT_EQ(s.lines[1].records[1].glyphs, ascii);
  // Refused lines send nothing.
  const auto before = dspcore::card::commandsSeen(0).size();
  // Text is 16 pixels high in the large picture, so y = 273 would end at 289, one row below the
  // 288 there are. x = 352 is the first column outside the picture, and brightness 256 does not
  // fit a byte.
  EXPECT_EQ(SetOsdDisplayMode(handle_, 1, 0, 0, osdLine(0, 273, {'a'}).data(), nullptr), QX_ERR_ARGUMENT);
  EXPECT_EQ(SetOsdDisplayMode(handle_, 1, 0, 0, osdLine(352, 0, {'a'}).data(), nullptr), QX_ERR_ARGUMENT);
  EXPECT_EQ(SetOsdDisplayMode(handle_, 256, 0, 0, nullptr, nullptr), QX_ERR_ARGUMENT);
  EXPECT_EQ(dspcore::card::commandsSeen(0).size(), before);
  ASSERT_EQ(SetOsd(handle_, 1), QX_OK);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_TRUE(dspcore::card::overlayState(0).osdOn);
  // The upper 16 bits of osdDate carry the year, and the rest of the word is not compared.
  EXPECT_EQ(dspcore::card::overlayState(0).osdDate >> 16, now.wYear);
}

// The glyph tables hold real characters: distinct, not blank, in their strokes' shapes.
TEST(CardOsdFonts, GlyphsAreTheFontsCharacters) {
  auto gb16 = [](uint8_t row, uint8_t column) {
    std::vector<uint8_t> g(32);
    qx::gb2312Glyph16(qx::gb2312Index(row, column), g.data());
    return g;
  };
  // Counts the set pixels, highest bit leftmost, and reports the height and width of the box
  // around them. A blank glyph returns 0 with negative extents, -16 for a height of 16, so an
  // upper limit alone would accept it. The single-stroke checks below therefore also set a lower
  // limit along the stroke.
  auto ink = [](const std::vector<uint8_t>& g, int w, int h, int rowBytes, int* rows, int* columns) {
    int n = 0, top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (g[y * rowBytes + x / 8] & (0x80 >> (x % 8))) {
          ++n;
          top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
        }
    *rows = bottom - top + 1;
    *columns = right - left + 1;
    return n;
  };
  const auto zhong = gb16(0xD6, 0xD0), guo = gb16(0xB9, 0xFA), yi = gb16(0xD2, 0xBB), gun = gb16(0xD8, 0xAD);
  int rows = 0, columns = 0;
  EXPECT_GT(ink(zhong, 16, 16, 2, &rows, &columns), 20);
  EXPECT_GE(rows, 12) << "the middle stroke of U+4E2D runs top to bottom";
  EXPECT_GT(ink(guo, 16, 16, 2, &rows, &columns), 30);
  EXPECT_NE(zhong, guo);
  ink(yi, 16, 16, 2, &rows, &columns);
  EXPECT_LE(rows, 3) << "U+4E00 is one level stroke";
  EXPECT_GE(columns, 10);
  ink(gun, 16, 16, 2, &rows, &columns);
  EXPECT_LE(columns, 3) << "U+4E28 is one upright stroke";
  EXPECT_GE(rows, 10);
  // A place of the table without a character (row 10) is blank; so is the space.
  EXPECT_EQ(gb16(0xAA, 0xA1), std::vector<uint8_t>(32, 0));
  std::vector<uint8_t> a(16), b(16), a8(8), b8(8), space(16), g12(24);
  qx::asciiGlyph16('A', a.data());
  qx::asciiGlyph16('B', b.data());
  qx::asciiGlyph8('A', a8.data());
  qx::asciiGlyph8('B', b8.data());
  qx::asciiGlyph16(' ', space.data());
  qx::gb2312Glyph12(qx::gb2312Index(0xD6, 0xD0), g12.data());
  EXPECT_GT(ink(a, 8, 16, 1, &rows, &columns), 8);
  EXPECT_NE(a, b);
  EXPECT_GT(ink(a8, 8, 8, 1, &rows, &columns), 4);
  EXPECT_NE(a8, b8);
  EXPECT_EQ(space, std::vector<uint8_t>(16, 0));
  EXPECT_GT(ink(g12, 12, 12, 2, &rows, &columns), 12);
  // The low four bits of a row's second byte lie to the right of column 12 and must be clear.
  for (int r = 0; r < 12; ++r) EXPECT_EQ(g12[r * 2 + 1] & 0x0F, 0) << "12-pixel rows use 12 bits";
}

// With the OSD on, the program draws the line's glyphs into its pictures at the line's place.
TEST_F(CardPictures, OsdGlyphsAreDrawnIntoThePictureAtTheirPlace) {
  const uint8_t brightness = 250;
  // U+4E2D, 'A', U+4E00, a date field of 32 pixels, 'B'.
  const auto line = osdLine(24, 40, {0xD6D0, 'A', 0xD2BB, 0x9000, 'B'});
  ASSERT_EQ(SetOsdDisplayMode(handle_, brightness, 0, 0, line.data(), nullptr), QX_OK);
  ASSERT_EQ(SetOsd(handle_, 1), QX_OK);
  // The raw picture is a 4-byte size header plus two bytes for each pixel: 4 + 352 * 288 * 2 =
  // 202756.
  uint32_t size = 202756;
  std::vector<uint8_t> raw(size);
  ASSERT_EQ(GetOriginalImage(handle_, raw.data(), &size), QX_OK);
  // The scene comes without an overlay, which makes it the reference for pixels the OSD must leave
  // alone.
  const auto scene = dspcore::card::scenePicture(0, 0, 352, 288);
  // Luma is the second byte of each pixel's two, after the 4-byte header. Pixel (0, 0) is byte 5
  // and pixel (0, 1) is byte 709. The lambda holds raw by reference, so it also reads the picture
  // fetched later.
  auto luma = [&](int x, int y) { return raw[4 + (static_cast<size_t>(y) * 352 + x) * 2 + 1]; };
  struct Glyph {
    int x, w, h, rowBytes;
    std::vector<uint8_t> bits;
  };
  std::vector<Glyph> glyphs;
  auto gb = [](uint8_t row, uint8_t column) {
    std::vector<uint8_t> g(32);
    qx::gb2312Glyph16(qx::gb2312Index(row, column), g.data());
    return g;
  };
  auto ascii = [](char c) {
    std::vector<uint8_t> g(16);
    qx::asciiGlyph16(static_cast<uint8_t>(c), g.data());
    return g;
  };
  // The x positions add up the widths before them: 24 + 16 = 40 for 'A', + 8 = 48 for the next
  // glyph, + 16 = 64 for the field, + 32 = 96 for 'B', which ends at 104.
  glyphs.push_back({24, 16, 16, 2, gb(0xD6, 0xD0)});
  glyphs.push_back({40, 8, 16, 1, ascii('A')});
  glyphs.push_back({48, 16, 16, 2, gb(0xD2, 0xBB)});
  glyphs.push_back({96, 8, 16, 1, ascii('B')});
  for (const Glyph& g : glyphs) {
    SCOPED_TRACE(testing::Message() << "glyph at x " << g.x);
    int inked = 0;
    for (int r = 0; r < g.h; ++r)
      for (int c = 0; c < g.w; ++c) {
        const int x = g.x + c, y = 40 + r;
        const bool on = g.bits[r * g.rowBytes + c / 8] & (0x80 >> (c % 8));
        inked += on;
        // An inked pixel takes exactly the brightness as its luma, and a clear one shows the
        // scene, so glyphs have no background box. The assertion stops at the first mismatch
        // instead of reporting hundreds.
        ASSERT_EQ(luma(x, y), on ? brightness : scene.y[static_cast<size_t>(y) * 352 + x]) << x << "," << y;
      }
    // Without this a glyph with no ink would pass the loop above by merely matching the scene.
    EXPECT_GT(inked, 0);
  }
  // The field's room is left as the picture is; beyond the line nothing changes.
  for (int y = 40; y < 56; ++y)
    for (int x = 64; x < 96; ++x) ASSERT_EQ(luma(x, y), scene.y[static_cast<size_t>(y) * 352 + x]) << x << "," << y;
  // Off again: the picture is the scene.
  ASSERT_EQ(SetOsd(handle_, 0), QX_OK);
  ASSERT_EQ(GetOriginalImage(handle_, raw.data(), &size), QX_OK);
  for (int y = 40; y < 56; ++y)
    for (int x = 24; x < 104; ++x) ASSERT_EQ(luma(x, y), scene.y[static_cast<size_t>(y) * 352 + x]) << x << "," << y;
}

TEST_F(CardPictures, LogoMasksAndTheDefaultPictureReachTheProgram) {
  std::vector<uint8_t> logo(16 * 8 * 2);
  // Because 7 is odd, the 256 bytes of the logo all get different values, so a shifted or swapped
  // byte cannot go unnoticed.
  for (size_t i = 0; i < logo.size(); ++i) logo[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(SetLogo(handle_, 10, 20, 16, 8, logo.data()), QX_OK);
  // The colour has red in its lowest byte. It is expected back as a key with V in bits 16 to 23, U
  // in bits 8 to 15 and Y lowest. The mode 0x102 arrives as 2, without its 0x100 bit.
  ASSERT_EQ(SetLogoDisplayMode(handle_, 0x0000FF, 0x102), QX_OK);  // pure red
  auto s = dspcore::card::overlayState(0);
  EXPECT_TRUE(s.logoOn);
  EXPECT_EQ(s.logoX, 10u);
  EXPECT_EQ(s.logoY, 20u);
  EXPECT_EQ(s.logo, logo);
  EXPECT_EQ(s.logoMode, 2);
  // Red: Y 76, U 85, V 255.
  EXPECT_EQ(s.logoKey, 255u * 65536 + 85 * 256 + 76);
  EXPECT_EQ(SetLogo(handle_, 0, 0, 129, 8, logo.data()), QX_ERR_ARGUMENT);
  EXPECT_EQ(SetLogo(handle_, -1, 0, 16, 8, logo.data()), QX_ERR_ARGUMENT);

  // The first two rectangles have four different values each, so a mixed-up field order shows.
  // RECT lists left, top, right, bottom, while the program's record starts with top: {1, 2, 3, 4}
  // becomes {2, 1, 4, 3}.
  const RECT masks[5] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
  ASSERT_EQ(SetupMask(handle_, masks, 5), QX_OK);
  s = dspcore::card::overlayState(0);
  EXPECT_TRUE(s.maskOn);
  const uint32_t want[2][4] = {{2, 1, 4, 3}, {6, 5, 8, 7}};  // top, left, bottom, right
  EXPECT_EQ(std::memcmp(s.masks, want, sizeof want), 0);
  // The array has five entries, so a count of 33 has to be refused before the rectangles are read.
  EXPECT_EQ(SetupMask(handle_, masks, 33), QX_ERR_ARGUMENT);
  ASSERT_EQ(SetDefaultDisplayLanguage(handle_, 12), QX_OK);
  EXPECT_EQ(dspcore::card::overlayState(0).language, 12u);
  EXPECT_EQ(SetDefaultDisplayLanguage(handle_, 13), QX_ERR_ARGUMENT);

  // Blue follows x, green follows y and red their sum, each wrapped to a byte, so neighbouring
  // pixels differ in both directions.
  auto colour = [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), uint8_t(x + y)}; };
  writeFile(dir_ + "/small.bmp", makeBitmap(320, 240, 24, false, colour));
  // A readable bitmap of the wrong size is refused with the same code as a missing file.
  EXPECT_EQ(SetDefaultDisplayPicture(handle_, (dir_ + "/small.bmp").c_str()), QX_ERR_ARGUMENT);
  EXPECT_EQ(SetDefaultDisplayPicture(handle_, (dir_ + "/none.bmp").c_str()), QX_ERR_ARGUMENT);
  writeFile(dir_ + "/cif.bmp", makeBitmap(352, 288, 24, false, colour));
  ASSERT_EQ(SetDefaultDisplayPicture(handle_, (dir_ + "/cif.bmp").c_str()), QX_OK);
  std::vector<uint8_t> planes(202752);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(LoadYUVFromBmpFile((dir_ + "/cif.bmp").c_str(), planes.data(), 202752, &w, &h), QX_OK);
  // The reference comes from the library's own bitmap reader, so this checks that the planes
  // arrive whole. Whether the colours are right is left to the bitmap tests below.
  EXPECT_EQ(dspcore::card::overlayState(0).defaultPicture, planes);
}

// ---- pictures ----

TEST_F(CardPictures, OriginalImageIsTheProgramsPictureInUyvy) {
  uint32_t size = 0;
  // A null buffer with a valid size pointer is the way to ask for the needed size, which is
  // returned along with the error code.
  EXPECT_EQ(GetOriginalImage(handle_, nullptr, &size), QX_ERR_BUFFER_SMALL);
  EXPECT_EQ(size, 202756u);
  EXPECT_EQ(GetOriginalImage(handle_, nullptr, nullptr), QX_ERR_HANDLE);
  std::vector<uint8_t> raw(size);
  ASSERT_EQ(GetOriginalImage(handle_, raw.data(), &size), QX_OK);
  uint16_t w, h;
  std::memcpy(&w, raw.data(), 2);
  std::memcpy(&h, raw.data() + 2, 2);
  ASSERT_EQ(w, 352);
  ASSERT_EQ(h, 288);
  const auto scene = dspcore::card::scenePicture(0, 0, 352, 288);
  // The odd steps 37 and 13 make the samples fall on even and odd rows and columns, so both halves
  // of a chroma pair are visited.
  for (int y = 0; y < 288; y += 37)
    for (int x = 0; x < 352; x += 13) {
      const uint8_t* p = raw.data() + 4 + (y * 352 + x) * 2;
      EXPECT_EQ(p[1], scene.y[y * 352 + x]) << x << "," << y;
      // Two neighbouring pixels share the bytes U, Y, V, Y. For an even x, p is at U, and for an
      // odd x it is at V with U two bytes back: x = 13 reads the U stored with x = 12. The scene
      // keeps one chroma row for two picture rows, hence y / 2.
      EXPECT_EQ(p[(x % 2) ? -2 : 0], scene.u[(y / 2) * 176 + x / 2]);
    }
  std::vector<uint8_t> luma(352 * 288);
  uint32_t lw = 0, lh = 0, ls = 0;
  // ls goes in as 0 and the call still succeeds, so it is an output and not a limit: the caller
  // must provide the 352 * 288 = 101376 bytes itself.
  ASSERT_EQ(GetOriginalImageEx(handle_, luma.data(), &ls, &lw, &lh), QX_OK);
  EXPECT_EQ(ls, 101376u);
  EXPECT_EQ(lw, 352u);
  EXPECT_EQ(lh, 288u);
  EXPECT_EQ(luma, scene.y);
}

TEST_F(CardPictures, JpegPicturesDecodeWithLibjpegTurbo) {
  const auto scene = dspcore::card::scenePicture(0, 0, 352, 288);
  // Shared by the memory and the file variant. An ASSERT in here leaves only the lambda, so the
  // rest of the test still runs after a failed decode.
  auto check = [&](const std::vector<uint8_t>& jpeg) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    ASSERT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs), 0);
    ASSERT_EQ(w, 352);
    ASSERT_EQ(h, 288);
    std::vector<uint8_t> gray(352 * 288);
    ASSERT_EQ(tjDecompress2(tj, jpeg.data(), jpeg.size(), gray.data(), 352, 352, 288, TJPF_GRAY, 0), 0);
    tjDestroy(tj);
    // JPEG is lossy, so the luma is compared by its signal-to-noise ratio and not byte for byte.
    EXPECT_GT(cardtest::lumaPsnr(gray, scene.y), 30.0);
  };
  // GetJpegImage gets no usable capacity, as size starts at 0, so the buffer is made large enough
  // for the worst case beforehand.
  std::vector<uint8_t> buffer(jpeg::JpegWorstCaseSize(352, 288));
  uint32_t size = 0;
  ASSERT_EQ(GetJpegImage(handle_, buffer.data(), &size, 90), QX_OK);
  ASSERT_GT(size, 0u);
  // Cut to the reported length, so the decoder sees exactly the bytes the library claims to have
  // written.
  buffer.resize(size);
  check(buffer);
  const std::string file = dir_ + "/shot.jpg";
  ASSERT_EQ(GetJpegImageFile(handle_, file.c_str(), 90), QX_OK);
  check(readFile(file));
  EXPECT_EQ(GetJpegImage(handle_, buffer.data(), &size, 0), QX_ERR_ARGUMENT);
  EXPECT_EQ(GetJpegImageFile(handle_, nullptr, 50), QX_ERR_ARGUMENT);
}

TEST_F(CardPictures, BitmapFilesWrittenAreReadByFfmpegAndByTheReader) {
  uint32_t size = 202756;
  std::vector<uint8_t> raw(size);
  ASSERT_EQ(GetOriginalImage(handle_, raw.data(), &size), QX_OK);
  const std::string file = dir_ + "/shot.bmp";
  ASSERT_EQ(SaveYUVToBmpFile(file.c_str(), raw.data(), 0, 0), QX_OK);
  const auto bytes = readFile(file);
  // A row of 352 * 3 = 1056 bytes is already a multiple of four and needs no padding, so the file
  // is 54 + 1056 * 288 = 304182 bytes.
  ASSERT_EQ(bytes.size(), 304182u);
  EXPECT_EQ(rd32(&bytes[2]), 304182u);
  EXPECT_EQ(rd32(&bytes[10]), 54u);
  // Offset 34 holds the size of the pixel data alone, without the 54 header bytes.
  EXPECT_EQ(rd32(&bytes[34]), 3u * 352 * 288);
  int w = 0, h = 0;
  std::vector<uint8_t> bgr;
  ASSERT_TRUE(ffmpegBmp(bytes, &w, &h, bgr));
  ASSERT_EQ(w, 352);
  ASSERT_EQ(h, 288);
  // The pixels by the card's colour formula, computed here from the raw picture.
  for (int y = 0; y < 288; y += 31)
    for (int x = 0; x < 352; x += 11) {
      // x & ~1 goes back to the start of the pixel pair, where U is byte 0, V is byte 2 and the
      // two lumas are bytes 1 and 3. For x = 11 this is pixel 10, and the luma is p[3].
      const uint8_t* p = raw.data() + 4 + (y * 352 + (x & ~1)) * 2;
      const double Y = p[(x & 1) ? 3 : 1], U = p[0] - 128.0, V = p[2] - 128.0;
      // The value is cut toward zero before it is clamped, not rounded: 99.9 gives 99, -3.2 gives
      // 0 and 300.5 gives 255. The comparison below is exact, so rounding here would make it fail.
      auto c = [](double v) { return static_cast<int>(std::clamp(static_cast<int>(v), 0, 255)); };
      const uint8_t* q = &bgr[(y * 352 + x) * 3];
      EXPECT_EQ(q[0], c(Y + 1.734375 * U)) << x << "," << y;
      EXPECT_EQ(q[1], c(Y - 0.34375 * U - 0.703125 * V));
      EXPECT_EQ(q[2], c(Y + 1.375 * V));
    }
  // Back through the reader: luma within rounding of the original.
  std::vector<uint8_t> planes(352 * 288 * 2);
  uint32_t lw = 0, lh = 0;
  ASSERT_EQ(LoadYUVFromBmpFile(file.c_str(), planes.data(), planes.size(), &lw, &lh), QX_OK);
  EXPECT_EQ(lw, 352u);
  EXPECT_EQ(lh, 288u);
  std::vector<uint8_t> y(planes.begin(), planes.begin() + 352 * 288), want(352 * 288);
  // Takes the luma bytes out of the interleaved picture to match the reader's first plane, which
  // holds luma for 352 * 288 pixels.
  for (int i = 0; i < 352 * 288; ++i) want[i] = raw[4 + 2 * i + 1];
  EXPECT_GT(cardtest::lumaPsnr(y, want), 38.0);
}

// Programs name picture files as on Windows ("C:\..."): the card library writes and reads them
// through the drive table; a name the table cannot map fails as a file that cannot be opened does.
TEST_F(CardPictures, PictureFilesNamedInDriveFormGoThroughTheDriveTable) {
  uint32_t size = 202756;
  std::vector<uint8_t> raw(size);
  ASSERT_EQ(GetOriginalImage(handle_, raw.data(), &size), QX_OK);
  // The table is emptied first so that C is its only entry and Q below is certain to be unmapped.
  win::drives::clear();
  win::drives::set('C', dir_);
  ASSERT_EQ(SaveYUVToBmpFile("C:\\Shot.bmp", raw.data(), 0, 0), QX_OK);
  EXPECT_EQ(readFile(dir_ + "/Shot.bmp").size(), 304182u);
  std::vector<uint8_t> planes(352 * 288 * 2);
  uint32_t w = 0, h = 0;
  // The name differs from the one written in letter case and in its slash, and must still find the
  // same file.
  EXPECT_EQ(LoadYUVFromBmpFile("c:/shot.BMP", planes.data(), planes.size(), &w, &h), QX_OK);
  EXPECT_EQ(w, 352u);
  ASSERT_EQ(GetJpegImageFile(handle_, "C:\\shot.jpg", 80), QX_OK);
  const auto jpeg = readFile(dir_ + "/shot.jpg");
  ASSERT_GE(jpeg.size(), 2u);
  // 0xFF 0xD8 is the marker that opens each JPEG stream, enough to show that the file holds a
  // picture.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(SaveYUVToBmpFile("Q:\\shot.bmp", raw.data(), 0, 0), QX_ERR_ARGUMENT);
  EXPECT_EQ(LoadYUVFromBmpFile("Q:\\shot.bmp", planes.data(), planes.size(), &w, &h), QX_ERR_ARGUMENT);
  win::drives::reload();
}

TEST(CardBitmapReader, AcceptsOnlyWholeUncompressedTrueColourFiles) {
  auto grey = [](int x, int) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(x), uint8_t(x)}; };
  // Room for the padded width: 176 columns by 4 rows at two bytes a pixel, which also covers the 8
  // x 4 pictures used later.
  std::vector<uint8_t> out(176 * 4 * 2);
  int w = 0, h = 0;
  // 175 wide: 176 columns, the last repeating the 175th; rows top-down or bottom-up alike.
  for (bool topDown : {false, true}) {
    // Red carries the row number, so rows read in the wrong order give a different luma.
    const auto f = makeBitmap(175, 4, 24, topDown, [](int x, int y) {
      return std::array<uint8_t, 3>{uint8_t(x), uint8_t(x), uint8_t(x + y)};
    });
    ASSERT_TRUE(qx::bitmapToYuv422(f.data(), f.size(), out.data(), out.size(), &w, &h));
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 4);
    for (int r = 0; r < 4; ++r) {
      uint8_t y, u, v;
      // The pixel at x = 174 has blue and green 174 and red 174 + r. rgbToYuv takes red first, the
      // reverse of the order in the file.
      qx::rgbToYuv(174 + r, 174, 174, &y, &u, &v);
      EXPECT_EQ(out[r * 176 + 175], out[r * 176 + 174]) << "pad pixel";
      EXPECT_EQ(out[r * 176 + 174], y) << "row " << r << (topDown ? " top-down" : " bottom-up");
    }
  }
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // Each entry damages one header field, or the length, of an otherwise valid file. Setting byte
  // 13 turns the data offset 54 into 0x7F000036. The huge height overflows 32 bits once multiplied
  // by the row size, and 0x80000000 has no positive counterpart in a signed 32-bit integer, so it
  // cannot simply be negated.
  const Case refused[] = {
      {"16 bits", [](std::vector<uint8_t>& f) { f[28] = 16; }},
      {"compressed", [](std::vector<uint8_t>& f) { f[30] = 1; }},
      {"not BM", [](std::vector<uint8_t>& f) { f[1] = 'A'; }},
      {"rows past the end", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
      {"data offset past the end", [](std::vector<uint8_t>& f) { f[13] = 0x7F; }},
      {"width 0", [](std::vector<uint8_t>& f) { std::memset(&f[18], 0, 4); }},
      {"huge height", [](std::vector<uint8_t>& f) { const uint32_t v = 0x7FFFFFFF; std::memcpy(&f[22], &v, 4); }},
      {"most negative height", [](std::vector<uint8_t>& f) { const uint32_t v = 0x80000000u; std::memcpy(&f[22], &v, 4); }},
  };
  for (const Case& t : refused) {
    // A fresh file for each case keeps one kind of damage from hiding another.
    auto f = makeBitmap(8, 4, 24, false, grey);
    t.spoil(f);
    EXPECT_FALSE(qx::bitmapToYuv422(f.data(), f.size(), out.data(), out.size(), &w, &h)) << t.what;
  }
  const auto f32 = makeBitmap(8, 4, 32, false, grey);
  EXPECT_TRUE(qx::bitmapToYuv422(f32.data(), f32.size(), out.data(), out.size(), &w, &h));
  // The picture needs 8 * 4 * 2 = 64 bytes and the call is told it has 63. The limit is the size
  // passed in, not the larger vector behind it.
  EXPECT_FALSE(qx::bitmapToYuv422(f32.data(), f32.size(), out.data(), 8 * 4 * 2 - 1, &w, &h)) << "output too small";
}

TEST_F(CardPictures, ImageStreamsRefuseOversizePicturesAndGiveBackTheSlot) {
  std::vector<uint8_t> mine(202752);
  // 289 rows is one more than the buffer of 352 * 288 * 2 bytes could hold.
  EXPECT_EQ(SetImageStreamEx(handle_, 1, 5, 352, 289, mine.data()), QX_ERR_ARGUMENT);
  void* out = nullptr;
  EXPECT_EQ(SetImageStream(handle_, 1, 5, 704, 576, &out, 0), QX_ERR_ARGUMENT);
  // The channel's own buffer is remembered before the first accepted call, so that its return can
  // be checked by address.
  void* slot = qx::recordOf(handle_)->pictureBuffer;
  ASSERT_EQ(SetImageStreamEx(handle_, 1, 5, 352, 288, mine.data()), QX_OK);
  // The channel now points straight at the caller's memory without copying it, so mine has to stay
  // alive until the stream is switched off below.
  EXPECT_EQ(qx::recordOf(handle_)->pictureBuffer, mine.data());
  ASSERT_EQ(SetImageStreamEx(handle_, 0, 0, 0, 0, nullptr), QX_OK);
  EXPECT_EQ(qx::recordOf(handle_)->pictureBuffer, slot);
}

}  // namespace
