/*
 * Checks text drawing by its pixels: each test paints on a white QImage through the helpers of
 * pixels.h, then counts the pixels of an area whose colour meets a condition. One QGuiApplication
 * serves the whole suite, because Qt needs it before fonts can be used.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "pixels.h"

namespace {

class GdiText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before the application is constructed, since Qt chooses its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps references to argc and argv, so both must outlive the application.
    static int argc = 1;
    static char name[] = "gdi_text_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }
  static std::unique_ptr<QGuiApplication> app_;
};
std::unique_ptr<QGuiApplication> GdiText::app_;

// Both bounds are inclusive, as QRect defines them: top 4 and height 10 give bottom 13.
int countColour(const QImage& img, const QRect& area, auto pred) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += pred(pixelAt(img, x, y)) ? 1 : 0;
  return n;
}

TEST_F(GdiText, BackgroundModeDecidesWhetherTheTextBoxIsFilled) {
  for (int mode : {OPAQUE, TRANSPARENT}) {
    SCOPED_TRACE(mode);
    QImage img = whiteImage(120, 40);
    SIZE extent{};
    paint(img, [&](HDC dc) {
      SetBkMode(dc, mode);
      SetBkColor(dc, RGB(0, 0, 255));
      SetTextColor(dc, RGB(255, 0, 0));
      EXPECT_TRUE(TextOut(dc, 4, 4, "stop", -1));
      EXPECT_TRUE(GetTextExtentPoint32(dc, "stop", 4, &extent));
    });
    ASSERT_GT(extent.cx, 0);
    QRect box(4, 4, extent.cx, extent.cy);
    int blue = countColour(img, box, [](COLORREF c) { return c == RGB(0, 0, 255); });
    // Thresholds instead of pure red, so that smoothed glyph edges may count too.
    int red = countColour(img, box, [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 80; });
    EXPECT_GT(red, 0);
    if (mode == OPAQUE) {
      EXPECT_GT(blue, box.width() * box.height() / 3);
    } else {
      EXPECT_EQ(blue, 0);
    }
  }
}

TEST_F(GdiText, DrawTextAlignsAndMeasures) {
  QImage img = whiteImage(200, 40);
  RECT measure{0, 0, 0, 0};
  paint(img, [&](HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    EXPECT_GT(DrawText(dc, "(3)", -1, &measure, DT_CALCRECT | DT_SINGLELINE), 0);
    RECT r{0, 0, 200, 40};
    EXPECT_GT(DrawText(dc, "play", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  });
  EXPECT_GT(measure.right, 0);
  EXPECT_GT(measure.bottom, 0);
  auto ink = [](COLORREF c) { return GetRValue(c) < 128; };
  // Blank columns 0 to 69 and 130 to 199 leave only the middle 60 for the centred word.
  EXPECT_EQ(countColour(img, QRect(0, 0, 70, 40), ink), 0);
  EXPECT_EQ(countColour(img, QRect(130, 0, 70, 40), ink), 0);
  EXPECT_GT(countColour(img, QRect(70, 0, 60, 40), ink), 0);
}

}  // namespace
