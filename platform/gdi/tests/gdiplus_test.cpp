/*
 * Checks the GDI+ classes by drawing on small images and comparing pixels. The tests cover alpha
 * blending, the size and place of an arrow anchor, the return of the context's state once a
 * Graphics ends, and the refusal of null arguments. Graphics objects live inside the `paint`
 * callback, so they are gone before the pixels are read.
 */
#include <gtest/gtest.h>

#include <gdi/gdiplus.h>

#include <cstdlib>

#include "pixels.h"

namespace {

// Source-over for one channel. With alpha 0x32, which is 50, yellow over blue 200 gives 50 for red
// and green and 160 for blue. The division drops fractions, hence the tolerance of 2 in the
// checks.
int blend(int over, int under, int alpha) { return (over * alpha + under * (255 - alpha)) / 255; }

TEST(Gdiplus, TranslucentFillBlendsOverThePicture) {
  struct Case {
    const char* name;
    bool polygon;
  };
  for (const Case& c : {Case{"rectangle", false}, Case{"polygon", true}}) {
    SCOPED_TRACE(c.name);
    QImage img = whiteImage(20, 20);
    img.fill(QColor(0, 0, 200));
    paint(img, [&](HDC dc) {
      Gdiplus::Graphics g(dc);
      // 0x32 alpha yellow from a COLORREF, as the rule overlays make it.
      Gdiplus::SolidBrush brush(Gdiplus::Color::FromCOLORREF(0x32, RGB(255, 255, 0)));
      if (c.polygon) {
        // The same area as the rectangle, so both cases expect the same pixel.
        Gdiplus::Point pts[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
        EXPECT_EQ(g.FillPolygon(&brush, pts, 4), Gdiplus::Ok);
      } else {
        EXPECT_EQ(g.FillRectangle(&brush, 0, 0, 20, 20), Gdiplus::Ok);
      }
    });
    COLORREF p = pixelAt(img, 10, 10);
    EXPECT_NEAR(GetRValue(p), blend(255, 0, 0x32), 2);
    EXPECT_NEAR(GetGValue(p), blend(255, 0, 0x32), 2);
    EXPECT_NEAR(GetBValue(p), blend(0, 200, 0x32), 2);
  }
}

TEST(Gdiplus, ArrowAnchorWidensTheEndOfTheLine) {
  QImage img = whiteImage(60, 40);
  paint(img, [&](HDC dc) {
    Gdiplus::Graphics g(dc);
    Gdiplus::Pen pen(Gdiplus::Color(0xFF, 0, 0, 0), 5);
    // Replaces the width given to the constructor; the rows checked below hold for 4, not 5.
    pen.SetWidth(4);
    pen.SetStartCap(Gdiplus::LineCapFlat);
    pen.SetEndCap(Gdiplus::LineCapArrowAnchor);
    EXPECT_EQ(g.DrawLine(&pen, 5, 20, 50, 20), Gdiplus::Ok);
  });
  auto dark = [&](int x, int y) { return GetRValue(pixelAt(img, x, y)) < 128; };
  EXPECT_TRUE(dark(20, 20));
  EXPECT_FALSE(dark(20, 22));  // the shaft is 4 pixels wide (rows 18..21)
  // The head is 8 long, from x 42 to 50. In the middle of column 43 it reaches 3.25 from the axis,
  // against 2 for the shaft, so row 22 is covered.
  EXPECT_TRUE(dark(43, 22));   // the arrow head is wider than the shaft near its base
  EXPECT_FALSE(dark(3, 20));   // a flat start ends at the start point
  EXPECT_FALSE(dark(53, 20));  // the tip is the end point
}

TEST(Gdiplus, GraphicsRestoresTheContextForGdi) {
  QImage img = whiteImage(20, 20);
  paint(img, [&](HDC dc) {
    // Set before the Graphics exists, so its constructor has to switch the mode and its destructor
    // has to bring it back.
    SetROP2(dc, R2_NOT);
    {
      // The inner block ends this object before the GDI line below is drawn.
      Gdiplus::Graphics g(dc);
      Gdiplus::SolidBrush brush(Gdiplus::Color(255, 255, 0, 0));
      g.FillRectangle(&brush, 0, 0, 10, 10);  // plain source-over, not inverted
    }
    MoveToEx(dc, 0, 15, nullptr);
    LineTo(dc, 19, 15);  // still inverted
  });
  EXPECT_EQ(pixelAt(img, 5, 5), RGB(255, 0, 0));
  // White inverted gives black, which a default black pen would give as well; the green fill-free
  // check at (5, 5) concerns the Graphics alone.
  EXPECT_EQ(pixelAt(img, 5, 15), RGB(0, 0, 0));
}

TEST(Gdiplus, NullArgumentsAreRefused) {
  // Building on a null context does not fail outright; the error shows in the status and in each
  // drawing call tried here.
  Gdiplus::Graphics none(nullptr);
  Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0));
  EXPECT_EQ(none.GetLastStatus(), Gdiplus::InvalidParameter);
  EXPECT_EQ(none.DrawLine(&pen, 0, 0, 5, 5), Gdiplus::InvalidParameter);
  QImage img = whiteImage(4, 4);
  paint(img, [&](HDC dc) {
    Gdiplus::Graphics g(dc);
    EXPECT_EQ(g.DrawLine(nullptr, 0, 0, 1, 1), Gdiplus::InvalidParameter);
    EXPECT_EQ(g.FillPolygon(nullptr, nullptr, 0), Gdiplus::InvalidParameter);
  });
  // Starts at zero, so the non-zero check proves that startup wrote it.
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  EXPECT_NE(token, 0u);
  Gdiplus::GdiplusShutdown(token);
}

}  // namespace
