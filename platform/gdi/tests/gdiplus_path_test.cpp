// Pens with custom caps made of paths: the people-counting direction arrow's head.
#include <gtest/gtest.h>

#include <gdi/gdiplus.h>

#include "pixels.h"

namespace {

// The arrow head of a counting direction: open outline, tip four pen widths beyond the end.
Gdiplus::CustomLineCap arrowCap() {
  Gdiplus::GraphicsPath path;
  const Gdiplus::PointF pts[] = {{0, -1}, {2, -1}, {0, 4}, {-2, -1}};
  EXPECT_EQ(path.AddLines(pts, 4), Gdiplus::Ok);
  // Three joined lines store 4 points, not 6, because each starts where the one before ended.
  EXPECT_EQ(path.GetPointCount(), 4);
  // No fill path, so the cap is an outline only.
  return Gdiplus::CustomLineCap(nullptr, &path);
}

TEST(GdiplusPath, StrokedCapIsScaledByThePenAndTurnedWithTheLine) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
  };
  // The two directions share one set of expectations, which hold only if the cap turns with the
  // line.
  for (const Case& c : {Case{"right", 10, 50, 60, 50}, Case{"down", 50, 10, 50, 60}}) {
    SCOPED_TRACE(c.name);
    QImage img = whiteImage(110, 110);
    const Gdiplus::CustomLineCap cap = arrowCap();
    paint(img, [&](HDC dc) {
      Gdiplus::Graphics g(dc);
      // Width 7 makes one cap unit 7 pixels: the tip lies 28 beyond the end, the base 7 behind it,
      // with corners 14 to either side.
      Gdiplus::Pen pen(Gdiplus::Color(0xFF, 0, 0, 0), 7);
      pen.SetStartCap(Gdiplus::LineCapFlat);
      pen.SetCustomEndCap(&cap);
      EXPECT_EQ(g.DrawLine(&pen, c.x0, c.y0, c.x1, c.y1), Gdiplus::Ok);
    });
    const int dx = c.x1 != c.x0 ? 1 : 0, dy = c.y1 != c.y0 ? 1 : 0;
    // A point `along` pixels out of the end and `across` pixels to the side.
    auto dark = [&](int along, int across) {
      // For the line going right, `along` changes x and `across` changes y; for the one going down
      // they swap.
      const int x = c.x1 + dx * along + dy * across, y = c.y1 + dy * along + dx * across;
      return GetRValue(pixelAt(img, x, y)) < 128;
    };
    EXPECT_TRUE(dark(-20, 0)) << "the shaft";
    // Either side will do: the open outline runs from the middle of the base to one corner only,
    // so the other half is not drawn.
    EXPECT_TRUE(dark(-7, 10) || dark(-7, -10)) << "the base, one width behind the end";
    // Ten pixels out, each side of the head is centred about 7 from the axis, and the 7-pixel
    // stroke reaches 10.
    EXPECT_TRUE(dark(10, 10) && dark(10, -10)) << "both sides of the head";
    EXPECT_TRUE(dark(25, 0)) << "near the tip, 4 widths out";
    EXPECT_FALSE(dark(5, 0)) << "the head is an outline, hollow inside";
    EXPECT_FALSE(dark(45, 0)) << "nothing beyond the tip and its mitre";
  }
}

TEST(GdiplusPath, FilledCapAndBaseInsetAndNoCap) {
  Gdiplus::GraphicsPath tri;
  tri.AddLine(-2.0f, 0.0f, 2.0f, 0.0f);
  tri.AddLine(2.0f, 0.0f, 0.0f, 3.0f);
  tri.CloseFigure();
  ASSERT_EQ(tri.figures().size(), 1u);
  // The second line starts at the first one's end and closing adds no point, which leaves 3.
  EXPECT_EQ(tri.GetPointCount(), 3);
  // At width 4 the inset of 2 ends the shaft at x 42, while the head spans x 50 to 62 and 8 pixels
  // either way at its base.
  Gdiplus::CustomLineCap filled(&tri, nullptr, Gdiplus::LineCapFlat, 2);
  QImage withCap = whiteImage(80, 40), plain = whiteImage(80, 40);
  for (QImage* img : {&withCap, &plain}) {
    paint(*img, [&](HDC dc) {
      Gdiplus::Graphics g(dc);
      Gdiplus::Pen pen(Gdiplus::Color(0xFF, 0, 0, 0), 4);
      // The plain image is the control: it shows what the same line looks like at the same pixels
      // without a cap.
      if (img == &withCap) pen.SetCustomEndCap(&filled);
      g.DrawLine(&pen, 5, 20, 50, 20);
    });
  }
  auto dark = [](const QImage& img, int x, int y) { return GetRValue(pixelAt(img, x, y)) < 128; };
  EXPECT_TRUE(dark(withCap, 55, 20)) << "filled head beyond the end";
  EXPECT_TRUE(dark(withCap, 51, 26)) << "its base is 4 widths wide";
  EXPECT_FALSE(dark(withCap, 45, 20)) << "the shaft stops 2 widths short";
  EXPECT_TRUE(dark(plain, 45, 20));
  EXPECT_FALSE(dark(plain, 55, 20));
  // The pen keeps its own copy: the cap given may go.
  Gdiplus::Pen pen(Gdiplus::Color(0xFF, 0, 0, 0), 4);
  {
    Gdiplus::CustomLineCap temp(&tri, nullptr);
    pen.SetCustomEndCap(&temp);
  }
  ASSERT_NE(pen.customEndCap(), nullptr);
  EXPECT_EQ(pen.customEndCap()->fillPath().GetPointCount(), 3);
  // Null takes the custom cap off again.
  pen.SetCustomEndCap(nullptr);
  EXPECT_EQ(pen.customEndCap(), nullptr);
}

}  // namespace
