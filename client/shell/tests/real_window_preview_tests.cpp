// The preview grid of the real main window as the user sees it: the selected window's green frame
// whole on the composed window for every position in the grid, the grid inside the video frame,
// the no-display test's "play" / "stop" on the windows, and the grid's full screen covering the
// screen alone, after which every control, the "test" button among them, is back in reach.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <dlg_output.h>

#include <gtest/gtest.h>

#include "full_screen_check.h"
#include "main_window_fixture.h"
#include "real_window.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;

class RealWindowPreview : public mwtest::SimMainWindowTest {};

QImage composed(QWidget* top) {
  mfc::processEvents(30);
  return top->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void saveShot(const QImage& img, const char* name) {
  if (const char* dir = std::getenv("MV_PREVIEW_SHOTS")) img.save(QString("%1/%2.png").arg(dir).arg(name));
}

QRgb colourAt(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// Dark pixels (text) inside a rectangle of the picture.
int darkPixels(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 100;
  return n;
}

TEST_F(RealWindowPreview, SelectedFrameIsSeenWholeAtEveryPosition) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    QWidget* top = dlg.widget();
    QWidget* area = dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA)->widget();
    const QRect inside = rw::rectIn(area, top).adjusted(1, 1, -1, -1);  // within the area's frame
    for (int position : {1, 2}) {  // 4 and 9 windows
      ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, position));
      const int count = (position + 1) * (position + 1);
      ASSERT_EQ(mw.m_iWndCount, count);
      for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(std::to_string(count) + " windows, window " + std::to_string(i));
        CDlgOutput& w = g_OutputWindows[i];
        sim::click(&w, POINT{10, 10});
        ASSERT_EQ(mw.m_iCurWndIndex, i);
        const QImage img = composed(top);
        if (count == 4 && i == 3) saveShot(img, "grid_selected_last");
        const QRect r = rw::rectIn(w.widget(), top);
        // The frame, two pixels around the window, lies inside the video frame.
        EXPECT_TRUE(inside.contains(r.adjusted(-2, -2, 2, 2)));
        const int cx = r.center().x(), cy = r.center().y();
        EXPECT_EQ(colourAt(img, r.left() - 1, cy), 0x00FF00u) << "left";
        EXPECT_EQ(colourAt(img, r.right() + 1, cy), 0x00FF00u) << "right";
        EXPECT_EQ(colourAt(img, cx, r.top() - 1), 0x00FF00u) << "top";
        EXPECT_EQ(colourAt(img, cx, r.bottom() + 1), 0x00FF00u) << "bottom";
        // Every other window's frame is grey.
        const QRect o = rw::rectIn(g_OutputWindows[(i + 1) % count].widget(), top);
        EXPECT_EQ(colourAt(img, o.left() - 1, o.center().y()), qRgb(125, 125, 116) & 0xFFFFFFu);
      }
    }
  });
}

TEST_F(RealWindowPreview, NoDisplayTestWritesPlayAndStopOnTheWindows) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    QWidget* top = dlg.widget();
    CDlgOutput& w = g_OutputWindows[0];
    sim::click(&w, POINT{10, 10});
    const QRect r = rw::rectIn(w.widget(), top).adjusted(4, 4, -4, -4);
    EXPECT_EQ(darkPixels(composed(top), r), 0);  // no text without the test
    LOCAL_SETTINGS.streamOnly = 1;
    sim::click(&g_OutputWindows[1], POINT{10, 10});  // a selection draws every frame again
    sim::click(&w, POINT{10, 10});
    const QImage stopped = composed(top);
    saveShot(stopped, "stream_only_stop");
    EXPECT_GT(darkPixels(stopped, r), 10) << "stop";
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
    sim::click(&w, POINT{10, 10});
    HTREEITEM channel = dlg.FindChanItem(0, 0);
    ASSERT_TRUE(channel);
    if (!sim::doubleClickTreeItem(&mw.m_treeDevice, channel)) {
      sim::key(&mw.m_treeDevice, VK_RIGHT);  // the device's channels shown
      ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindChanItem(0, 0)));
    }
    ASSERT_TRUE(mwtest::waitFor([&] { return w.IsPreviewing(); }));
    const QImage playing = composed(top);
    saveShot(playing, "stream_only_play");
    EXPECT_GT(darkPixels(playing, r), 10) << "play";
    EXPECT_NE(stopped.copy(r), playing.copy(r));
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_PLAY));  // 停止
    ASSERT_TRUE(mwtest::waitFor([&] { return !w.IsPreviewing(); }));
    LOCAL_SETTINGS.streamOnly = 0;
  });
}

// The grid's full screen (the window menu's 多窗口全屏) covers the screen with the grid alone; a
// double click gives every control back, the "test" button in reach.
TEST_F(RealWindowPreview, GridFullScreenCoversTheScreenAndGivesEveryControlBack) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    QWidget* top = dlg.widget();
    QWidget* area = dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA)->widget();
    CWnd* test = dlg.GetDlgItem(IDC_BTN_TEST);
    dlg.SetFocus();
    sim::key(&dlg, VK_RETURN);
    ASSERT_TRUE(test->IsWindowVisible());
    ASSERT_TRUE(rw::reaches(top, rw::clickPoint(test->widget(), top), test->widget()));
    const auto before = fullscreen::shown(top);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      prompts_.menuAnswers.push_back(ID_MENU_MULTI_FULLSCREEN);
      sim::click(&g_OutputWindows[0], POINT{10, 10}, sim::Button::Right);
      ASSERT_EQ(LOCAL_SETTINGS.gridFullScreen, 1);
      mfc::processEvents(30);
      const auto faults = fullscreen::faults(top, area);
      EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
      if (round == 0) saveShot(composed(top), "grid_full_screen");
      sim::doubleClick(&g_OutputWindows[0], POINT{10, 10});
      ASSERT_EQ(LOCAL_SETTINGS.gridFullScreen, 0);
      mfc::processEvents(30);
      const auto diff = fullscreen::differences(before, fullscreen::shown(top));
      EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
      EXPECT_TRUE(rw::reaches(top, rw::clickPoint(test->widget(), top), test->widget()));
    }
  });
}

}  // namespace
