/*
 * Checks the GDI calls by drawing on small images and reading single pixels back. Most tests draw
 * inside a `paint` callback that receives a context for the image, and look at the pixels once it
 * has returned. Together they cover refused targets, exact shape edges, the current position,
 * raster operations, the lifetime of pens and brushes, and handle use from several threads.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <thread>
#include <vector>

#include "pixels.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// Bad targets must yield no context, and calls on a null context must fail through their result
// instead of crashing. releaseDC has no result, so here it only has to return.
TEST(GdiContext, RefusesNullAndInactiveTargets) {
  QImage empty;
  EXPECT_EQ(gdi::createImageDC(nullptr), nullptr);
  EXPECT_EQ(gdi::createImageDC(&empty), nullptr);
  // Never begun on a device, so it is inactive.
  QPainter idle;
  EXPECT_EQ(gdi::createPainterDC(&idle), nullptr);
  gdi::releaseDC(nullptr);
  EXPECT_EQ(gdi::painterOf(nullptr), nullptr);
  EXPECT_FALSE(LineTo(nullptr, 1, 1));
  EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
}

// A context over a borrowed painter may change its pen while drawing, but releasing the context
// has to give the caller's green pen back and leave the painter running.
TEST(GdiContext, PainterContextLeavesCallersPainterAsItWas) {
  QImage img = whiteImage(8, 8);
  QPainter painter(&img);
  QPen callerPen(Qt::green);
  painter.setPen(callerPen);
  HDC dc = gdi::createPainterDC(&painter);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(gdi::painterOf(dc), &painter);
  // This context was given a painter, not an image, so there is no image to report.
  EXPECT_EQ(gdi::imageOf(dc), nullptr);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  SelectObject(dc, red);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 7, 0);
  gdi::releaseDC(dc);
  EXPECT_TRUE(painter.isActive());
  EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
  painter.end();
  // A pixel in the middle of the line, so the check does not depend on whether the last pixel is
  // drawn.
  EXPECT_EQ(pixelAt(img, 3, 0), kRed);
  DeleteObject(red);
}

// Rectangle fills with the brush and frames with the pen, right and bottom edges exclusive.
TEST(GdiShapes, RectangleCoversLeftTopInclusiveRightBottomExclusive) {
  struct Case {
    const char* name;
    bool hollowBrush;
    bool nullPen;
    int penWidth;
  };
  const Case cases[] = {
      {"pen and brush", false, false, 1},
      {"hollow brush", true, false, 1},
      {"no pen", false, true, 1},
      {"two-pixel pen", false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage img = whiteImage(20, 20);
    HPEN pen = c.nullPen ? static_cast<HPEN>(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, c.penWidth, kRed);
    HBRUSH brush = c.hollowBrush ? static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)) : CreateSolidBrush(kBlue);
    paint(img, [&](HDC dc) {
      SelectObject(dc, pen);
      SelectObject(dc, brush);
      EXPECT_TRUE(Rectangle(dc, 2, 3, 12, 10));
    });
    // Without a pen the brush reaches the outermost pixels, so the edge takes the brush's colour.
    COLORREF edge = c.nullPen ? (c.hollowBrush ? kWhite : kBlue) : kRed;
    COLORREF inside = c.hollowBrush ? kWhite : kBlue;
    // The rectangle (2, 3, 12, 10) covers columns 2 to 11 and rows 3 to 9; these are its first and
    // last corner pixels.
    EXPECT_EQ(pixelAt(img, 2, 3), edge);
    EXPECT_EQ(pixelAt(img, 11, 9), edge);
    // The frame grows inwards: a pen of width 1 fills row 3 alone, width 2 fills rows 3 and 4, and
    // the row after that must already show the inside.
    EXPECT_EQ(pixelAt(img, 7, 3 + c.penWidth - 1), edge);
    EXPECT_EQ(pixelAt(img, 7, 3 + c.penWidth), inside);
    EXPECT_EQ(pixelAt(img, 6, 6), inside);
    EXPECT_EQ(pixelAt(img, 12, 6), kWhite);  // right edge exclusive
    EXPECT_EQ(pixelAt(img, 6, 10), kWhite);  // bottom edge exclusive
    EXPECT_EQ(pixelAt(img, 1, 6), kWhite);
    // In some cases these are stock objects, for which deleting does nothing.
    DeleteObject(pen);
    DeleteObject(brush);
  }
}

TEST(GdiShapes, FillRectAndFrameRectAreExact) {
  QImage img = whiteImage(16, 16);
  HBRUSH blue = CreateSolidBrush(kBlue);
  HBRUSH green = CreateSolidBrush(kGreen);
  // Covers pixels 1 to 5 both ways, so pixel 6 must stay white.
  RECT fill{1, 1, 6, 6};
  // The frame's outermost pixels are columns 8 and 13 and rows 8 and 14.
  RECT frame{8, 8, 14, 15};
  paint(img, [&](HDC dc) {
    EXPECT_EQ(FillRect(dc, &fill, blue), 1);
    EXPECT_EQ(FrameRect(dc, &frame, green), 1);
    // Left equals right, so there is no area to frame and the call returns 0.
    RECT empty{5, 5, 5, 9};
    EXPECT_EQ(FrameRect(dc, &empty, green), 0);
  });
  EXPECT_EQ(pixelAt(img, 1, 1), kBlue);
  EXPECT_EQ(pixelAt(img, 5, 5), kBlue);
  EXPECT_EQ(pixelAt(img, 6, 5), kWhite);
  EXPECT_EQ(pixelAt(img, 8, 8), kGreen);
  EXPECT_EQ(pixelAt(img, 13, 14), kGreen);
  EXPECT_EQ(pixelAt(img, 10, 11), kWhite);  // a frame leaves the inside alone
  EXPECT_EQ(pixelAt(img, 14, 10), kWhite);
  DeleteObject(blue);
  DeleteObject(green);
}

TEST(GdiShapes, DrawEdgeColoursAndAdjust) {
  // Holds the colours expected on the outermost ring and the number of pixels by which BF_ADJUST
  // shrinks each side: 1 for a single ring, 2 for the EDGE_ styles with an outer and an inner one.
  struct Case {
    const char* name;
    UINT edge;
    COLORREF outerTopLeft, outerBottomRight;
    int inset;
  };
  const Case cases[] = {
      {"sunken outer", BDR_SUNKENOUTER, kColor3dShadow, kColor3dHighlight, 1},
      {"raised outer", BDR_RAISEDOUTER, kColor3dLight, kColor3dDarkShadow, 1},
      {"sunken", EDGE_SUNKEN, kColor3dShadow, kColor3dHighlight, 2},
      {"raised", EDGE_RAISED, kColor3dLight, kColor3dDarkShadow, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage img = whiteImage(20, 20);
    // Black instead of white makes it visible that neither the inside nor the surroundings were
    // painted.
    img.fill(Qt::black);
    RECT r{2, 2, 12, 10};
    paint(img, [&](HDC dc) { EXPECT_TRUE(DrawEdge(dc, &r, c.edge, BF_RECT | BF_ADJUST)); });
    EXPECT_EQ(pixelAt(img, 5, 2), c.outerTopLeft);
    EXPECT_EQ(pixelAt(img, 2, 5), c.outerTopLeft);
    EXPECT_EQ(pixelAt(img, 5, 9), c.outerBottomRight);
    EXPECT_EQ(pixelAt(img, 11, 5), c.outerBottomRight);
    EXPECT_EQ(pixelAt(img, 5, 5), RGB(0, 0, 0));  // no BF_MIDDLE: the inside is untouched
    EXPECT_EQ(pixelAt(img, 12, 5), RGB(0, 0, 0));
    // With an inset of 2 the rectangle (2, 2, 12, 10) becomes (4, 4, 10, 8), ready for drawing the
    // contents.
    EXPECT_EQ(r.left, 2 + c.inset);
    EXPECT_EQ(r.top, 2 + c.inset);
    EXPECT_EQ(r.right, 12 - c.inset);
    EXPECT_EQ(r.bottom, 10 - c.inset);
  }
}

TEST(GdiShapes, DrawEdgeOnlyOnRequestedSides) {
  QImage img = whiteImage(12, 12);
  img.fill(Qt::black);
  RECT r{1, 1, 10, 10};
  // Only the top line is asked for. BF_MIDDLE then fills the rest, including the pixels where the
  // left and bottom edges would have been.
  paint(img, [&](HDC dc) { DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_TOP | BF_MIDDLE); });
  EXPECT_EQ(pixelAt(img, 5, 1), kColor3dShadow);
  EXPECT_EQ(pixelAt(img, 1, 5), kColor3dFace);  // no left edge; the middle is face-coloured
  EXPECT_EQ(pixelAt(img, 5, 9), kColor3dFace);
  EXPECT_EQ(r.top, 1);  // no BF_ADJUST
}

TEST(GdiLines, LineToFollowsCurrentPositionAndPolygonFills) {
  QImage img = whiteImage(20, 20);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH blue = CreateSolidBrush(kBlue);
  POINT tri[] = {{10, 2}, {18, 18}, {2, 18}};
  POINT previous{};
  paint(img, [&](HDC dc) {
    SelectObject(dc, red);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 5, 0);
    LineTo(dc, 5, 5);  // continues from (5, 0)
    // Hands back the old position, which shows that LineTo had moved it to (5, 5).
    MoveToEx(dc, 0, 0, &previous);
    SelectObject(dc, blue);
    Polygon(dc, tri, 3);
  });
  EXPECT_EQ(previous.x, 5);
  EXPECT_EQ(previous.y, 5);
  EXPECT_EQ(pixelAt(img, 3, 0), kRed);
  EXPECT_EQ(pixelAt(img, 5, 3), kRed);
  EXPECT_EQ(pixelAt(img, 10, 12), kBlue);
  // Outside the triangle: at row 5 its left side is at about x 8.5.
  EXPECT_EQ(pixelAt(img, 3, 5), kWhite);
  DeleteObject(red);
  DeleteObject(blue);
}

// The line crosses a black half and a white half, so inversion must give white on the left and
// black on the right, whatever the pen's colour.
TEST(GdiLines, NotRasterOpInvertsTheDestination) {
  QImage img = whiteImage(10, 10);
  paint(img, [&](HDC dc) {
    RECT left{0, 0, 5, 10};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(dc, &left, black);
    // The call returns the mode it replaces, which also shows that a new context starts with
    // R2_COPYPEN.
    EXPECT_EQ(SetROP2(dc, R2_NOT), R2_COPYPEN);
    MoveToEx(dc, 0, 4, nullptr);
    LineTo(dc, 10, 4);
  });
  EXPECT_EQ(pixelAt(img, 2, 4), kWhite);
  EXPECT_EQ(pixelAt(img, 7, 4), RGB(0, 0, 0));
  EXPECT_EQ(pixelAt(img, 7, 2), kWhite);
}

TEST(GdiObjects, SelectReturnsPreviousAndStaleHandlesAreRefused) {
  QImage img = whiteImage(10, 10);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HPEN blue = CreatePen(PS_SOLID, 1, kBlue);
  ASSERT_NE(red, nullptr);
  // An unknown pen style gives no handle.
  EXPECT_EQ(CreatePen(99, 1, kRed), nullptr);
  paint(img, [&](HDC dc) {
    EXPECT_EQ(SelectObject(dc, red), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, blue), red);
    EXPECT_TRUE(DeleteObject(blue));  // still selected: the context keeps its own copy
    EXPECT_FALSE(DeleteObject(blue));
    // A refused selection leaves the context's pen alone, so the line below is still drawn with
    // the copy of the deleted blue pen.
    EXPECT_EQ(SelectObject(dc, blue), nullptr);
    MoveToEx(dc, 0, 1, nullptr);
    LineTo(dc, 9, 1);
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock: no-op
    RECT r{0, 5, 3, 8};
    // The cast hides the mistake from the compiler, so FillRect has to find out the object's kind
    // at run time.
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(red)), 0);  // a pen is not a brush
  });
  EXPECT_EQ(pixelAt(img, 4, 1), kBlue);
  EXPECT_EQ(pixelAt(img, 1, 6), kWhite);
  EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
  // An index that names no stock object gives null.
  EXPECT_EQ(GetStockObject(42), nullptr);
  DeleteObject(red);
}

// Each thread has its own image and context, so what the threads share is the creating, selecting
// and deleting of 2000 brushes in all. Nothing is compared; the test passes when the threads
// finish without a crash.
TEST(GdiObjects, CreateAndDeleteFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      QImage img = whiteImage(8, 8);
      HDC dc = gdi::createImageDC(&img);
      for (int i = 0; i < 500; ++i) {
        HBRUSH b = CreateSolidBrush(RGB(i & 0xFF, 0, 0));
        HGDIOBJ old = SelectObject(dc, b);
        Rectangle(dc, 0, 0, 4, 4);
        // Puts the earlier brush back, so the new one is no longer selected when it is deleted.
        SelectObject(dc, old);
        DeleteObject(b);
      }
      gdi::releaseDC(dc);
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
