// Top-level windows on a real X server without a window manager (run under
// cmake/run-under-xvfb.sh): full screen and the place of modeless windows, as the server has them.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

namespace {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kMain = 9701;
constexpr UINT kOther = 9702;
constexpr UINT kTool = 9703;
// clang-format off
MFC_DIALOG_TEMPLATE({kMain, "main", 600, 400, mfc::Units::Pixels, 0, {
  {1, Kind::Button, "按钮", 10, 10, 80, 24, 0},
}});
MFC_DIALOG_TEMPLATE({kOther, "other", 300, 200, mfc::Units::Pixels, 0, {}});
MFC_DIALOG_TEMPLATE({kTool, "tool", 200, 120, mfc::Units::Pixels, 0, {}});
// clang-format on

unsigned long xid(CWnd& w) { return static_cast<unsigned long>(w.widget()->winId()); }

bool placedAt(CWnd& w, int x, int y, int width, int height) {
  return mfc::pumpUntil(
      [&] {
        const x11::WindowState s = x11::window(xid(w));
        return s.viewable && s.x == x && s.y == y && s.width == width && s.height == height;
      },
      5000);
}

std::string describe(CWnd& w) {
  const x11::WindowState s = x11::window(xid(w));
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "+" + std::to_string(s.x) + "+" +
         std::to_string(s.y) + (s.viewable ? " viewable" : " not viewable");
}

// Whether `upper` comes to lie above `lower` in the server's stacking (the program's requests
// reach the server as its events are handled).
bool above(CWnd& upper, CWnd& lower) {
  return mfc::pumpUntil(
      [&] {
        const auto order = x11::stacking();
        const int u = x11::stackIndex(order, xid(upper)), l = x11::stackIndex(order, xid(lower));
        return u >= 0 && l >= 0 && u > l;
      },
      3000);
}

class XServer : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen, QRect(0, 0, 1366, 768));
  }
};

// Entering full screen covers the whole screen and stacks the window over the program's others
// (the windows it owns stay over it); leaving gives back its place, its size and the stacking.
TEST_F(XServer, FullScreenCoversTheScreenAndLeavingGivesBackPlaceSizeAndStacking) {
  CDialog main(kMain);
  ASSERT_TRUE(main.Create(kMain, nullptr));
  main.SetWindowPos(nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(placedAt(main, 100, 80, 600, 400)) << describe(main);
  CDialog tool(kTool);
  ASSERT_TRUE(tool.Create(kTool, &main));
  tool.SetWindowPos(nullptr, 150, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  tool.ShowWindow(SW_SHOW);
  CDialog other(kOther);
  ASSERT_TRUE(other.Create(kOther, nullptr));
  other.SetWindowPos(nullptr, 500, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  other.ShowWindow(SW_SHOW);
  ASSERT_TRUE(placedAt(other, 500, 300, 300, 200)) << describe(other);
  ASSERT_TRUE(placedAt(tool, 150, 150, 200, 120)) << describe(tool);
  ASSERT_TRUE(above(other, main));

  EXPECT_TRUE(main.ShowWindowFullScreen(TRUE));
  EXPECT_TRUE(placedAt(main, 0, 0, 1366, 768)) << describe(main);
  RECT r;
  main.GetWindowRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 1366);
  EXPECT_EQ(r.bottom, 768);
  EXPECT_TRUE(above(main, other));
  EXPECT_TRUE(above(tool, main)) << "an owned window stays above its owner";

  EXPECT_TRUE(main.ShowWindowFullScreen(FALSE));
  EXPECT_TRUE(placedAt(main, 100, 80, 600, 400)) << describe(main);
  EXPECT_TRUE(above(other, main));
  EXPECT_TRUE(above(tool, main));
  WINDOWPLACEMENT p{};
  ASSERT_TRUE(main.GetWindowPlacement(&p));
  EXPECT_EQ(p.rcNormalPosition.left, 100);
  EXPECT_EQ(p.rcNormalPosition.right - p.rcNormalPosition.left, 600);
  tool.DestroyWindow();
  other.DestroyWindow();
  main.DestroyWindow();
}

// A modeless owned window that does not place itself opens at its owner's client corner, kept
// on the screen, as Windows places a dialog whose template gives no position; not at the
// screen's corner, where the X server puts a window no window manager places.
TEST_F(XServer, AnOwnedWindowThatDoesNotPlaceItselfOpensAtItsOwnersCornerOnTheScreen) {
  CDialog main(kMain);
  ASSERT_TRUE(main.Create(kMain, nullptr));
  main.SetWindowPos(nullptr, 300, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(placedAt(main, 300, 120, 600, 400)) << describe(main);
  CDialog tool(kTool);
  ASSERT_TRUE(tool.Create(kTool, &main));
  tool.ShowWindow(SW_SHOW);
  EXPECT_TRUE(placedAt(tool, 300, 120, 200, 120)) << describe(tool);
  tool.DestroyWindow();
  // An owner near the screen's far corner: the window stays whole on the screen.
  main.SetWindowPos(nullptr, 1250, 700, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(placedAt(main, 1250, 700, 600, 400)) << describe(main);
  CDialog late(kTool);
  ASSERT_TRUE(late.Create(kTool, &main));
  late.ShowWindow(SW_SHOW);
  EXPECT_TRUE(placedAt(late, 1366 - 200, 768 - 120, 200, 120)) << describe(late);
  late.DestroyWindow();
  main.DestroyWindow();
}

}  // namespace
