// What the overlay painters leave on a black 352 x 288 picture.
#include <rule_painter.h>

#include <gdi/gdi.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace client::analysis;

// A painter runs inside draw, between the creation and the release of a device context over the
// image; the probes read the pixels afterwards. A failed context ends draw alone, before the
// painter is called, and the test goes on with a black picture.
struct Canvas {
  QImage image{352, 288, QImage::Format_RGB32};
  Canvas() { image.fill(Qt::black); }
  template <class F>
  void draw(F&& f) {
    HDC dc = gdi::createImageDC(&image);
    ASSERT_NE(dc, nullptr);
    BeginOverlay(dc);
    f(dc);
    gdi::releaseDC(dc);
  }
  QRgb at(int x, int y) const { return image.pixel(x, y); }
  // The limit of 200 tells a drawn line from the fill, whose red and green reach only about 50
  // over black.
  bool yellow(int x, int y) const {
    QRgb p = at(x, y);
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 60;
  }
  bool black(int x, int y) const { return (at(x, y) & 0xFFFFFF) == 0; }
  // The right and lower bounds are excluded; any pixel that is not pure black counts, whatever its
  // colour.
  int litIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !black(x, y);
    return n;
  }
};

// The limit of 10 keeps four vertices from closing the shape, so closed alone decides whether it
// is filled. With a greater than b, vertex 0 becomes the lower right corner.
PolygonPlan squarePlan(float a, float b, bool closed) {
  ShapeState s;
  s.polygon.pointNum = 4;
  s.polygon.points[0] = {a, a};
  s.polygon.points[1] = {b, a};
  s.polygon.points[2] = {b, b};
  s.polygon.points[3] = {a, b};
  s.closed = closed;
  int counter = 4;
  return PlanPolygonPass(s, counter, 352, 288, 10, nullptr);
}

TEST(Painters, ClosedPolygonEdgesFillAndLabel) {
  Canvas c;
  const PolygonPlan plan = squarePlan(0.25f, 0.75f, true);  // (88, 72) .. (264, 216)
  ASSERT_TRUE(plan.fill);
  c.draw([&](HDC dc) { PaintPolygon(dc, plan, kRuleColour, 3); });
  EXPECT_TRUE(c.yellow(150, 72));   // top edge
  EXPECT_TRUE(c.yellow(264, 150));  // right edge
  EXPECT_TRUE(c.yellow(88, 150));   // the closing edge back to vertex 0
  // The fill: the colour at alpha 0x32 over black.
  const QRgb inside = c.at(176, 144);
  // 0xFF * 0x32 / 0xFF is 50; the margin of 3 leaves room for rounding in the blend.
  EXPECT_NEAR(qRed(inside), 0xFF * 0x32 / 0xFF, 3);
  EXPECT_NEAR(qGreen(inside), 0xFF * 0x32 / 0xFF, 3);
  EXPECT_EQ(qBlue(inside), 0);
  EXPECT_TRUE(c.black(40, 40));
  // Vertex 0 lies in the upper left quarter: the label goes right of and below it.
  EXPECT_GT(c.litIn(90, 74, 108, 92), 5);
  EXPECT_EQ(c.litIn(66, 50, 86, 70), 0);
}

TEST(Painters, OpenPolygonHasLinesOnly) {
  Canvas c;
  const PolygonPlan plan = squarePlan(0.25f, 0.75f, false);
  EXPECT_FALSE(plan.fill);
  c.draw([&](HDC dc) { PaintPolygon(dc, plan, kRuleColour, 0); });
  EXPECT_TRUE(c.yellow(150, 72));
  // The centre would be tinted by a fill, so pure black shows that there is none.
  EXPECT_TRUE(c.black(176, 144));
  EXPECT_TRUE(c.black(88, 150)) << "no closing edge while open";
}

TEST(Painters, LabelSideFacesTheCentre) {
  Canvas c;
  const PolygonPlan plan = squarePlan(0.75f, 0.25f, true);  // vertex 0 at (264, 216): lower right
  c.draw([&](HDC dc) { PaintPolygon(dc, plan, kRuleColour, 1); });
  // Vertex 0 is in the lower right quarter, so the label sits left of and above (264, 216), and
  // nothing may appear on the outer side.
  EXPECT_GT(c.litIn(244, 196, 263, 215), 5);
  EXPECT_EQ(c.litIn(266, 218, 290, 240), 0);
}

// The lit probes lie on an arrow or in the band, for instance (120, 140) between the line at 144
// and the band's edge at 136. The vertical case probes at y = 100, clear of the arrows that leave
// the midpoint at y = 144.
TEST(Painters, AlertLineBandAndArrows) {
  const struct {
    const char* name;
    NORM_LINE line;
    uint32_t direction;
    POINT lit[2];
    POINT dark[2];
  } cases[] = {
      // Horizontal, direction 1: one arrow down from the midpoint (176, 144), none above.
      {"down", {{0.25f, 0.5f}, {0.75f, 0.5f}}, 1, {{176, 156}, {120, 140}}, {{176, 125}, {176, 200}}},
      // Direction 2: only the arrow 8 to 28 pixels above.
      {"up", {{0.25f, 0.5f}, {0.75f, 0.5f}}, 2, {{176, 125}, {120, 140}}, {{176, 158}, {176, 200}}},
      // Vertical: the band is a line two pixels to the right.
      {"vertical", {{0.2f, 0.2f}, {0.2f, 0.8f}}, 0, {{72, 100}, {70, 100}}, {{66, 100}, {80, 100}}},
  };
  for (const auto& k : cases) {
    Canvas c;
    const AlertLinePlan plan = PlanAlertLine(k.line, k.direction, 352, 288);
    c.draw([&](HDC dc) { PaintAlertLine(dc, plan, kRuleColour, 0); });
    for (POINT p : k.lit) EXPECT_FALSE(c.black(p.x, p.y)) << k.name << " " << p.x << "," << p.y;
    for (POINT p : k.dark) EXPECT_TRUE(c.black(p.x, p.y)) << k.name << " " << p.x << "," << p.y;
  }
}

// The first box spans (88, 72) to (176, 144), so (100, 72) is on its top edge and (100, 74) two
// pixels inside. The second starts at (176, 144), which puts (176, 200) on its left edge.
TEST(Painters, SizeBoxesAreOnePixelFrames) {
  Canvas c;
  RECT boxes[2];
  ASSERT_TRUE(PlanSizeBox({0.25f, 0.25f, 0.25f, 0.25f}, 352, 288, &boxes[0]));
  ASSERT_TRUE(PlanSizeBox({0.5f, 0.5f, 0.4f, 0.4f}, 352, 288, &boxes[1]));
  c.draw([&](HDC dc) { PaintSizeBoxes(dc, boxes, 2, kSizeBoxColour); });
  const QRgb edge = c.at(100, 72);
  EXPECT_EQ(qRed(edge), 0x00);
  EXPECT_EQ(qGreen(edge), 0xFF);
  EXPECT_EQ(qBlue(edge), 0x7D);
  EXPECT_TRUE(c.black(100, 74)) << "a frame, not a fill";
  EXPECT_FALSE(c.black(176, 200));
}

}  // namespace
