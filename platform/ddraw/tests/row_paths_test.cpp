// The row paths of the blit and of the window presentation against the per-pixel reference: every
// pair of pixel kinds, shrinking, enlarging and 1:1, clipped and colour-keyed, must leave exactly
// the bytes the per-pixel copy leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pixels.h"

namespace {

using namespace ddraw;

constexpr PixelKind kKinds[] = {PixelKind::Rgb16,  PixelKind::Rgb24,  PixelKind::Rgb32, PixelKind::Yuy2,
                                PixelKind::Rgb555, PixelKind::Rgb332, PixelKind::Uyvy,  PixelKind::Yv12,
                                PixelKind::I420};

const char* nameOf(PixelKind k) {
  switch (k) {
    case PixelKind::Rgb16: return "Rgb16";
    case PixelKind::Rgb24: return "Rgb24";
    case PixelKind::Rgb32: return "Rgb32";
    case PixelKind::Yuy2: return "Yuy2";
    case PixelKind::Rgb555: return "Rgb555";
    case PixelKind::Rgb332: return "Rgb332";
    case PixelKind::Uyvy: return "Uyvy";
    case PixelKind::Yv12: return "Yv12";
    case PixelKind::I420: return "I420";
  }
  return "?";
}

struct Image {
  std::vector<uint8_t> bytes;
  PixelView view;
};

// Random bytes, pitch padded past the row so stray writes beyond it show.
Image makeImage(PixelKind kind, int w, int h, uint32_t seed) {
  Image im;
  const int pitch = (w * bytesPerPixel(kind) + 13) & ~1;
  im.bytes.resize(surfaceBytes(kind, pitch, h));
  std::mt19937 rng(seed);
  for (auto& b : im.bytes) b = static_cast<uint8_t>(rng());
  im.view = PixelView{im.bytes.data(), w, h, pitch, kind};
  return im;
}

struct Geometry {
  const char* name;
  int srcW, srcH;
  RECT sr;
  int dstW, dstH;
  RECT dr, clip;
};

// CIF into a grid cell (81, 36 and 16 windows of a 1280x1024 screen), 1:1 at odd columns,
// enlarging, and a destination hanging off the surface with a clip.
const Geometry kGeometries[] = {
    {"cif_to_81_grid", 352, 288, {0, 0, 352, 288}, 300, 260, {7, 5, 149, 118}, {0, 0, 300, 260}},
    {"cif_to_36_grid", 352, 288, {0, 0, 352, 288}, 500, 400, {213, 170, 426, 340}, {0, 0, 500, 400}},
    {"cif_part_to_16_grid", 352, 288, {11, 3, 341, 280}, 400, 300, {0, 0, 320, 256}, {0, 0, 400, 300}},
    {"same_size_odd_offsets", 64, 40, {3, 1, 50, 33}, 80, 50, {9, 4, 56, 36}, {0, 0, 80, 50}},
    {"enlarged", 45, 37, {0, 0, 45, 37}, 200, 150, {1, 2, 199, 147}, {0, 0, 200, 150}},
    {"clipped_off_edges", 120, 90, {0, 0, 120, 90}, 100, 80, {-13, -7, 111, 95}, {5, 3, 77, 60}},
    // The shrinks of planar sources gathered by byte shuffles: exactly 2:1, about 4:1 (81 cells of a
    // 784-wide grid), a part ending at the source's last column (the loads there start early), past
    // 5:1 (too far apart for one load: the plain gather), and rows narrower than one load.
    {"cif_to_quarter", 352, 288, {0, 0, 352, 288}, 200, 160, {10, 6, 186, 150}, {0, 0, 200, 160}},
    {"cif_to_81_cell", 352, 288, {0, 0, 352, 288}, 100, 80, {0, 0, 87, 69}, {0, 0, 100, 80}},
    {"cif_right_part", 352, 288, {200, 0, 352, 288}, 80, 80, {3, 0, 67, 72}, {0, 0, 80, 80}},
    {"shrunk_past_5", 352, 288, {0, 0, 352, 288}, 80, 60, {0, 0, 60, 48}, {0, 0, 80, 60}},
    {"narrow_rows", 14, 10, {0, 0, 14, 10}, 20, 10, {1, 1, 10, 9}, {0, 0, 20, 10}},
};

struct Case {
  PixelKind src, dst;
  bool keyed;
};

std::vector<Case> allCases() {
  std::vector<Case> out;
  for (PixelKind s : kKinds)
    for (PixelKind d : kKinds)
      for (bool keyed : {false, true}) out.push_back(Case{s, d, keyed});
  return out;
}

class RowBlit : public ::testing::TestWithParam<Case> {};

TEST_P(RowBlit, LeavesTheBytesOfThePerPixelCopy) {
  const Case c = GetParam();
  uint32_t seed = 1;
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(g.name);
    const Image src = makeImage(c.src, g.srcW, g.srcH, seed++);
    Image fast = makeImage(c.dst, g.dstW, g.dstH, seed++);
    Image slow = fast;
    slow.view.bits = slow.bytes.data();
    // A key range that lets about half of the random destination through.
    const ColorKey key{0x000040, 0x7FFF7F};
    copyScaled(src.view, g.sr, fast.view, g.dr, g.clip, c.keyed ? &key : nullptr);
    copyScaledPerPixel(src.view, g.sr, slow.view, g.dr, g.clip, c.keyed ? &key : nullptr);
    ASSERT_EQ(fast.bytes, slow.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RowBlit, ::testing::ValuesIn(allCases()), [](const auto& info) {
  return std::string(nameOf(info.param.src)) + "_to_" + nameOf(info.param.dst) + (info.param.keyed ? "_keyed" : "");
});

TEST(RowRead, GivesWhatReadPixelGives) {
  for (PixelKind k : kKinds) {
    SCOPED_TRACE(nameOf(k));
    const Image im = makeImage(k, 37, 5, 99);
    for (int x : {0, 1, 4}) {
      const int n = 37 - x - 2;
      std::vector<uint8_t> row(static_cast<size_t>(n) * 4, 0xAA);
      readRowBgrx(im.view, x, 3, n, row.data());
      for (int i = 0; i < n; ++i) {
        const Rgb want = readPixel(im.view, x + i, 3);
        ASSERT_EQ(row[i * 4], want.b) << i;
        ASSERT_EQ(row[i * 4 + 1], want.g) << i;
        ASSERT_EQ(row[i * 4 + 2], want.r) << i;
        ASSERT_EQ(row[i * 4 + 3], 0) << i;
      }
    }
  }
}

}  // namespace
