// The deblocking post-filter on hand-made planes.
#include <gtest/gtest.h>

#include <vector>

#include "decoder_context.h"

namespace mv::videodec {
namespace {

struct Plane {
  int w, h;
  std::vector<uint8_t> px;
  Plane(int width, int height, uint8_t v) : w(width), h(height), px(width * height, v) {}
  uint8_t& at(int x, int y) { return px[y * w + x]; }
  uint8_t at(int x, int y) const { return px[y * w + x]; }
  Plane filtered(int qp) const {
    Plane out(w, h, 0);
    postFilterPlane(px.data(), out.px.data(), w, w, h, qp);
    return out;
  }
};

// Left of column `edge` value a, from it on value b, on every row.
Plane verticalStep(int w, int h, int edge, int a, int b) {
  Plane p(w, h, static_cast<uint8_t>(a));
  for (int y = 0; y < h; ++y)
    for (int x = edge; x < w; ++x) p.at(x, y) = static_cast<uint8_t>(b);
  return p;
}

TEST(PostFilter, FlatPlaneIsUnchanged) {
  const Plane p(32, 32, 77);
  EXPECT_EQ(p.filtered(31).px, p.px);
}

TEST(PostFilter, StepIsSmoothedOnlyWhenFlatEnoughForTheQuantiser) {
  // A step of 10 at column 16: sum of |s1 - s8| over 4 lines is 40.
  const Plane step = verticalStep(32, 32, 16, 100, 110);
  const Plane smooth = step.filtered(11);  // 40 <= 8 x 11: the 9-tap kernel
  // Kernel outputs for s1..s8 of a 100 | 110 step (p0 = 100, p9 = 110).
  const int expected[8] = {101, 101, 103, 104, 106, 108, 109, 109};
  for (int y = 0; y < 32; ++y)
    for (int k = 0; k < 8; ++k) ASSERT_EQ(smooth.px[y * 32 + 12 + k], expected[k]) << y << "," << k;
  EXPECT_EQ(step.filtered(4).px, step.px);  // q = 3: 40 > 24, left alone
  EXPECT_EQ(step.filtered(10).px, step.filtered(9).px);
}

TEST(PostFilter, EdgesLieOnTheBlockGridInsideThePlane) {
  // Steps on every block edge of a 32x32 plane, one unit each side of the grid (values 8 apart).
  Plane p(32, 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) p.at(x, y) = static_cast<uint8_t>(60 + 8 * (x / 8));
  const Plane f = p.filtered(15);
  for (int y = 0; y < 32; ++y) {
    for (int edge : {8, 16, 24}) EXPECT_NE(f.at(edge, y), p.at(edge, y)) << edge;
    EXPECT_EQ(f.at(0, y), p.at(0, y));    // the picture's own boundaries are not edges
    EXPECT_EQ(f.at(31, y), p.at(31, y));
  }
}

TEST(PostFilter, DefaultModeMovesTheEdgeSamplesTowardsEachOther) {
  // Steep texture (more than 16 steep pairs) across the edge at column 8.
  const int line[10] = {0, 10, 20, 30, 40, 80, 90, 100, 110, 120};
  Plane p(16, 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int k = 0; k < 10; ++k) p.at(3 + k, y) = static_cast<uint8_t>(line[k]);
  // A0 = 80, A1 = A2 = -10: D = 70, d = (5 x 70 + 32) >> 6 = 5.
  const Plane f = p.filtered(11);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(f.at(7, y), 45);
    EXPECT_EQ(f.at(8, y), 75);
    EXPECT_EQ(f.at(6, y), 30);
  }
  EXPECT_EQ(p.filtered(9).px, p.px);  // |A0| = 80 >= 8 x 9: unchanged
}

}  // namespace
}  // namespace mv::videodec
