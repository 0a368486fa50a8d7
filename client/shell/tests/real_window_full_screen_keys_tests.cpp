// The main window's two full screens and its enlarged operation log used by the keyboard of the X
// server, in the real main window against the device simulator, the pointer parked off the
// window: Tab then Space at every stop, all the way round, and Shift+Tab likewise, reach nothing
// the picture lies over (the window's 停止 among them), so every preview plays on; leaving full
// screen gives the window every control it had in sight. With the log enlarged, Tab walks none of
// the buttons it lies over.
//
// MV_SHELL_SHOTS=<folder> saves the screen in each full screen after the keys and after leaving.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <dlg_output.h>

#include <mfc/sight.h>

#include <gtest/gtest.h>
#include <testsupport/x_server.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "full_screen_check.h"
#include "main_window_fixture.h"
#include "real_window_x.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace shell_full_screen_keys {

namespace sim = mfc::simulate;
namespace x11 = testsupport::x11;
using mwtest::waitFor;

void screenShot(const std::string& name) {
  if (const char* dir = std::getenv("MV_SHELL_SHOTS")) {
    mfc::pumpUntil([] { return false; }, 1000);  // the live pictures come in at their new size
    x11::run("import -window root '" + std::string(dir) + "/" + name + ".png'");
  }
}

// A click (or a double click) of the X pointer in the middle of a window, then the pointer parked.
bool clickMiddle(CWnd& w, int button, int count) {
  QWidget* q = w.widget();
  const QPoint p = q->mapToGlobal(q->rect().center());
  const int before = rwx::Arrivals::get().buttonReleases;
  x11::pointerTo(p.x(), p.y());
  x11::xdotool("click --repeat " + std::to_string(count) + " --delay 80 " + std::to_string(button));
  const bool ok = rwx::released(before, count);
  x11::parkPointer();
  return ok;
}

std::string nameOf(QWidget* f) {
  if (f == nullptr) return "(none)";
  CWnd* c = CWnd::GetFocus();
  return std::string(f->metaObject()->className()) + "#" + std::to_string(c ? c->GetDlgCtrlID() : 0) + " \"" +
         (c ? c->GetWindowTextString().GetString() : "") + "\"";
}

// The main window's own controls a person sees.
std::set<QWidget*> inSight(QWidget* top) {
  std::set<QWidget*> out;
  for (QObject* o : top->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !mfc::outOfSight(w)) out.insert(w);
  return out;
}

std::vector<std::string> names(const std::set<QWidget*>& ws) {
  std::vector<std::string> out;
  for (QWidget* w : ws)
    out.push_back(std::string(w->metaObject()->className()) + " at " + std::to_string(w->x()) + "," +
                  std::to_string(w->y()));
  return out;
}

class FullScreenKeys : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    SimMainWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    x11::parkPointer();
  }
  // The main window with a device of four cameras previewing in four windows.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    start({testsupport::simDevice("d0", 4)});
    mwtest::namedSimEntry(0, sim_->port(0));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      ASSERT_TRUE(rwx::hasKeyboard(dlg));
      ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, 1));
      ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
      ASSERT_TRUE(waitFor([&] { return previewing() == 4 && sim_->liveStreams(0) == 4; }));
      check(dlg);
      dlg.StopAllPreviews();
    });
  }
  static int previewing() {
    int n = 0;
    for (int i = 0; i < 4; ++i) n += g_OutputWindows[i].IsPreviewing() ? 1 : 0;
    return n;
  }
  // Tab (or Shift+Tab) then Space at every stop, until the focus comes round to the first stop
  // again (or no key finds one): each stop lies in `cover`, and the four previews play on.
  void walk(CMirovarDlg& dlg, QWidget* cover, const char* key, const std::function<bool()>& stillFullScreen) {
    std::vector<std::string> walked;
    QWidget* first = nullptr;
    int none = 0;
    for (int i = 0; i < 40; ++i) {
      SCOPED_TRACE(std::string(key) + " " + std::to_string(i + 1));
      ASSERT_TRUE(rwx::keys(key));
      QWidget* f = QApplication::focusWidget();
      walked.push_back(nameOf(f));
      EXPECT_TRUE(f == nullptr || cover->isAncestorOf(f)) << "under the picture: " << ::testing::PrintToString(walked);
      EXPECT_TRUE(f == nullptr || !mfc::outOfSight(f)) << ::testing::PrintToString(walked);
      ASSERT_TRUE(rwx::keys("space"));
      EXPECT_EQ(previewing(), 4) << ::testing::PrintToString(walked);
      ASSERT_TRUE(stillFullScreen()) << ::testing::PrintToString(walked);
      EXPECT_TRUE(rwx::hasKeyboard(dlg, 1000) || QApplication::focusWidget() == nullptr);
      if (f == nullptr) {
        if (++none == 3) break;  // no stop in full screen
        continue;
      }
      if (first == nullptr) first = f;
      else if (f == first) break;
    }
    EXPECT_EQ(previewing(), 4);
    EXPECT_EQ(sim_->liveStreams(0), 4);
  }
};

// The one-window full screen (a double click on a window of the grid, then again) and 多窗口全屏
// (the window menu): the keys reach none of the window's controls under the picture; a double
// click gives the grid back and every control in sight.
TEST_F(FullScreenKeys, TabAndSpaceAtEveryStopLeaveEveryPreviewRunningAndLeavingGivesTheControlsBack) {
  run([&](CMirovarDlg& dlg) {
    QWidget* top = dlg.widget();
    QWidget* area = dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA)->widget();
    for (const char* mode : {"one_window", "multi_window"}) {
      SCOPED_TRACE(mode);
      const bool one = std::string(mode) == "one_window";
      CDlgOutput& o = g_OutputWindows[1];
      const auto before = fullscreen::shown(top);
      const std::set<QWidget*> seen = inSight(top);
      ASSERT_TRUE(seen.count(dlg.GetDlgItem(IDC_BTN_PLAY)->widget()));
      if (one) {
        ASSERT_TRUE(clickMiddle(o, 1, 2));  // one window
        ASSERT_TRUE(waitFor([&] { return LOCAL_SETTINGS.singleWindow == 1; }));
      }
      std::function<bool()> on;
      if (one) {
        ASSERT_TRUE(clickMiddle(o, 1, 2));  // full screen
        on = [] { return LOCAL_SETTINGS.windowFullScreen == 1; };
      } else {
        prompts_.menuAnswers.push_back(ID_MENU_MULTI_FULLSCREEN);
        ASSERT_TRUE(clickMiddle(o, 3, 1));
        on = [] { return LOCAL_SETTINGS.gridFullScreen == 1; };
      }
      ASSERT_TRUE(waitFor(on));
      mfc::processEvents(30);
      QWidget* f = QApplication::focusWidget();
      EXPECT_TRUE(f == nullptr || area->isAncestorOf(f)) << "under the picture: " << nameOf(f);
      walk(dlg, area, "Tab", on);
      walk(dlg, area, "shift+Tab", on);
      screenShot(std::string("full_screen_keys_") + mode);

      // Back: to the grid from either.
      ASSERT_TRUE(clickMiddle(one ? o : g_OutputWindows[0], 1, 2));
      ASSERT_TRUE(waitFor([&] { return !on() && LOCAL_SETTINGS.singleWindow == 0; }));
      mfc::processEvents(30);
      const auto diff = fullscreen::differences(before, fullscreen::shown(top));
      EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
      const std::set<QWidget*> back = inSight(top);
      std::set<QWidget*> lost;
      std::set_difference(seen.begin(), seen.end(), back.begin(), back.end(), std::inserter(lost, lost.end()));
      EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(names(lost));
      EXPECT_EQ(previewing(), 4);
      screenShot(std::string("full_screen_keys_back_") + mode);
    }
  });
}

// A click on the operation log's header enlarges it over the buttons of the bottom row: Tab,
// all the way round, reaches none of those it lies over; the next click gives them back.
TEST_F(FullScreenKeys, TabWalksNoneOfTheButtonsTheEnlargedLogCovers) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    auto* table = qobject_cast<QTableWidget*>(mw.m_listOperation.widget());
    ASSERT_NE(table, nullptr);
    QHeaderView* header = table->horizontalHeader();
    auto clickHeader = [&] {
      const QPoint p = header->mapToGlobal(QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
      const int before = rwx::Arrivals::get().buttonReleases;
      x11::click(p.x(), p.y());
      EXPECT_TRUE(rwx::released(before));
      x11::parkPointer();
    };
    const std::vector<UINT> row = {IDC_BTN_RECORD_ALL, IDC_BTN_CONFIG, IDC_BTN_PLAYBACK,
                                   IDC_BTN_LOCAL_PLAY, IDC_BTN_MANAGE, IDC_BTN_VCA};
    auto tabRound = [&] {
      std::vector<UINT> reached;
      QWidget* first = nullptr;
      for (int i = 0; i < 80; ++i) {
        EXPECT_TRUE(rwx::keys("Tab"));
        QWidget* f = QApplication::focusWidget();
        if (CWnd* c = CWnd::GetFocus(); c && c->GetParent() == &dlg) reached.push_back(c->GetDlgCtrlID());
        if (first == nullptr) first = f;
        else if (f == first) break;
      }
      return reached;
    };
    clickHeader();
    ASSERT_TRUE(waitFor([&] { return mw.m_iListEnlarged[0] == 1; }));
    for (UINT id : row) ASSERT_TRUE(mfc::outOfSight(dlg.GetDlgItem(id)->widget())) << id << " lies under the log";
    screenShot("enlarged_log");
    const std::vector<UINT> covered = tabRound();
    for (UINT id : row) EXPECT_EQ(std::count(covered.begin(), covered.end(), id), 0) << id;
    EXPECT_GT(std::count(covered.begin(), covered.end(), static_cast<UINT>(IDC_LIST_OPERATION)), 0);

    clickHeader();
    ASSERT_TRUE(waitFor([&] { return mw.m_iListEnlarged[0] == 0; }));
    const std::vector<UINT> back = tabRound();
    for (UINT id : row) EXPECT_EQ(std::count(back.begin(), back.end(), id), 1) << id;
  });
}

}  // namespace shell_full_screen_keys
