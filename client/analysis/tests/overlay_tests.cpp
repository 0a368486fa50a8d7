// Where the alert line, its band and arrows and the size boxes land on a 352 x 288 preview.
#include <analysis/overlay_geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace client::analysis;

// An arrow is 20 pixels long. Downward it starts on the line, 144 to 164; upward it starts at the
// far side of the 8 pixel band, 136 to 116. Direction 0 gives both, the downward one first.
TEST(AlertLine, ArrowsPerDirectionOnAHorizontalLine) {
  const NORM_LINE l{{0.25f, 0.5f}, {0.75f, 0.5f}};  // (88,144) to (264,144), midpoint (176,144)
  const struct {
    uint32_t direction;
    int arrows;
    POINT from0, to0;
  } cases[] = {
      {1, 1, {176, 144}, {176, 164}},  // down from the midpoint
      {2, 1, {176, 136}, {176, 116}},  // 8 to 28 above it
      {0, 2, {176, 144}, {176, 164}},
  };
  for (const auto& c : cases) {
    AlertLinePlan p = PlanAlertLine(l, c.direction, 352, 288);
    ASSERT_TRUE(p.valid);
    ASSERT_EQ(p.arrowCount, c.arrows) << c.direction;
    EXPECT_EQ(p.arrows[0].from.x, c.from0.x);
    EXPECT_EQ(p.arrows[0].from.y, c.from0.y);
    EXPECT_EQ(p.arrows[0].to.y, c.to0.y);
    EXPECT_FLOAT_EQ(p.arrowWidth, 8.0f);
    EXPECT_FALSE(p.bandAsLine);
    EXPECT_EQ(p.quad[2].y, 144 - 8);
  }
  // With direction 0 the second arrow ends where the single arrow of direction 2 does.
  EXPECT_EQ(PlanAlertLine(l, 0, 352, 288).arrows[1].to.y, 116);
}

// A vertical line has no slope to divide out, so the band becomes a second line beside it, shifted
// by (+2, -1) pixels.
TEST(AlertLine, VerticalBandTwoPixelsRight) {
  AlertLinePlan p = PlanAlertLine({{0.2f, 0.2f}, {0.2f, 0.8f}}, 0, 352, 288);
  ASSERT_TRUE(p.bandAsLine);
  EXPECT_EQ(p.bandFrom.x, p.a.x + 2);
  EXPECT_EQ(p.bandFrom.y, p.a.y - 1);
  EXPECT_EQ(p.bandTo.x, p.b.x + 2);
  // An infinite slope: width 4, angle 0, so both arrows run horizontally from the midpoint.
  EXPECT_FLOAT_EQ(p.arrowWidth, 4.0f);
  ASSERT_EQ(p.arrowCount, 2);
  EXPECT_EQ(p.arrows[0].from.y, p.arrows[0].to.y);
  EXPECT_EQ(p.arrows[0].to.x - p.arrows[0].from.x, 20);
  EXPECT_EQ(p.arrows[1].to.x - p.arrows[1].from.x, -20);
}

// In pixels the line goes about 17 right and 57 up: -57 / 17 is -3.35, cut to -3. The vertical
// line's band goes right instead.
TEST(AlertLine, SteepLineBandMovesAgainstItsSlope) {
  // Quotient (y2 - y1) / (x2 - x1) = -3: the band goes two pixels left.
  AlertLinePlan p = PlanAlertLine({{0.5f, 0.2f}, {0.55f, 0.0f}}, 0, 352, 288);
  ASSERT_TRUE(p.bandAsLine);
  EXPECT_EQ(p.bandFrom.x, p.a.x - 2);
}

TEST(AlertLine, SlopeOneArrowsAndQuadrilateral) {
  // 100 px right and 100 px down.
  AlertLinePlan p = PlanAlertLine({{50 / 352.0f, 40 / 288.0f}, {150 / 352.0f, 140 / 288.0f}}, 0, 352, 288);
  // The band is moved 8 pixels straight up, as the quad checks show, but measured across a 45
  // degree line that is only 8 / sqrt(2), about 5.66.
  EXPECT_NEAR(p.arrowWidth, 8 / std::sqrt(2.0f), 1e-3);
  EXPECT_FALSE(p.bandAsLine);
  EXPECT_EQ(p.quad[3].y, p.a.y - 8);
  EXPECT_EQ(p.quad[2].y, p.b.y - 8);
  ASSERT_EQ(p.arrowCount, 2);
  // a = -45 degrees: the first arrow starts at the moved point and heads up-right.
  EXPECT_GT(p.arrows[0].to.x, p.arrows[0].from.x);
  EXPECT_LT(p.arrows[0].to.y, p.arrows[0].from.y);
}

// Equal ends still give a valid plan, only without arrows; a NaN makes the whole plan invalid.
TEST(AlertLine, NothingForAPointOrANaN) {
  AlertLinePlan p = PlanAlertLine({{0.3f, 0.3f}, {0.3f, 0.3f}}, 0, 352, 288);
  EXPECT_TRUE(p.valid);
  EXPECT_EQ(p.arrowCount, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(PlanAlertLine({{nan, 0.3f}, {0.5f, 0.3f}}, 0, 352, 288).valid);
}

// The 20 x 20 box opens towards the middle from the line's start. Exactly half counts as the right
// and lower side: 0.5 gives 176 - 20 and 144 - 20.
TEST(AlertLine, LabelFacesTheCentre) {
  const struct {
    NORM_POINT at;
    int left, top;
    bool right;
  } cases[] = {{{0.25f, 0.25f}, 88, 72, false}, {{0.75f, 0.25f}, 264 - 20, 72, true},
               {{0.25f, 0.75f}, 88, 216 - 20, false}, {{0.5f, 0.5f}, 176 - 20, 144 - 20, true}};
  for (const auto& c : cases) {
    AlertLinePlan p = PlanAlertLine({c.at, {0.9f, 0.9f}}, 0, 352, 288);
    EXPECT_EQ(p.labelBox.left, c.left);
    EXPECT_EQ(p.labelBox.top, c.top);
    EXPECT_EQ(p.labelBox.right - p.labelBox.left, 20);
    EXPECT_EQ(p.labelRight, c.right);
  }
}

TEST(SizeBoxes, FramesInPixels) {
  RECT r{};
  ASSERT_TRUE(PlanSizeBox({0.25f, 0.25f, 0.5f, 0.25f}, 352, 288, &r));
  EXPECT_EQ(r.left, 88);
  EXPECT_EQ(r.top, 72);
  EXPECT_EQ(r.right, 264);
  EXPECT_EQ(r.bottom, 144);
  // A negative size extends left and up from the origin; the corners come back in order, here 88
  // to 176 across.
  ASSERT_TRUE(PlanSizeBox({0.5f, 0.5f, -0.25f, -0.25f}, 352, 288, &r));
  EXPECT_EQ(r.left, 88);
  EXPECT_EQ(r.right, 176);
  EXPECT_FALSE(PlanSizeBox({std::numeric_limits<float>::infinity(), 0, 0, 0}, 352, 288, &r));
}

}  // namespace
