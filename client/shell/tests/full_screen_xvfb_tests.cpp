// The main window's full screen on an X server without a window manager (run under
// cmake/run-under-xvfb.sh), as a kiosk-style station has it: the one-window full screen and the
// grid over the whole screen cover the screen, as the server shows the window, and leaving gives
// the window back its place; on the decoder card the double-clicked window's picture follows it to
// the one-window layout, the full screen and back to the grid, as the server shows it, and running
// previews go on through the card or the player when the card is switched in the local configuration.
// MV_FULLSCREEN_SHOTS=<folder> saves a screenshot of each.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <dlg_output.h>

#include <mfc/simulate.h>
#include <Movira.h>
#include <tamcard_sim.h>

#include <gtest/gtest.h>
#include <testsupport/x_server.h>

#include "main_window_fixture.h"
#include "record_fixture.h"
#include <shell/preview_grid.h>
#include "real_window_x.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;
namespace x11 = testsupport::x11;
using mwtest::waitFor;

constexpr int kScreenW = 1366, kScreenH = 768;

unsigned long xid(CWnd& w) { return static_cast<unsigned long>(w.widget()->winId()); }

std::string describe(const x11::WindowState& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "+" + std::to_string(s.x) + "+" +
         std::to_string(s.y);
}

// Waits until the server shows the window at this rectangle.
bool shownAt(CWnd& w, int x, int y, int width, int height) {
  return waitFor(
      [&] {
        const x11::WindowState s = x11::window(xid(w));
        return s.viewable && s.x == x && s.y == y && s.width == width && s.height == height;
      },
      5000);
}

RECT screenRect(CWnd& w) {
  RECT r;
  w.GetWindowRect(&r);
  return r;
}

void shot(const char* name) {
  const char* dir = std::getenv("MV_FULLSCREEN_SHOTS");
  if (dir == nullptr || *dir == '\0') return;
  // The live pictures come in at their new size.
  mfc::pumpUntil([] { return false; }, 1500);
  x11::run("import -window root '" + std::string(dir) + "/" + name + ".png'");
}

// The share of the window's pixels on the screen that are the card brush's blue.
double blueShare(CWnd& w) {
  const RECT r = screenRect(w);
  const QImage img = QGuiApplication::primaryScreen()
                         ->grabWindow(0, r.left, r.top, r.right - r.left, r.bottom - r.top)
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
  if (img.isNull()) return 1.0;
  int blue = 0, all = 0;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4, ++all) blue += (img.pixel(x, y) & 0xFFFFFF) == 0x0022FFu;
  return all ? static_cast<double>(blue) / all : 1.0;
}

// A double click of the X pointer in the middle of the window.
bool xDoubleClick(CWnd& w) {
  QWidget* q = w.widget();
  const QPoint p = q->mapToGlobal(q->rect().center());
  const int before = rwx::Arrivals::get().buttonReleases;
  x11::pointerTo(p.x(), p.y());
  x11::xdotool("click --repeat 2 --delay 80 1");
  const bool ok = rwx::released(before, 2);
  x11::parkPointer();
  return ok;
}

class FullScreenX : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    SimMainWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, kScreenW, kScreenH));
  }
  // The main window with a device of `channels` cameras playing in `windows` windows.
  void run(int channels, int windowsPosition, const std::function<void(CMirovarDlg&)>& check) {
    start({testsupport::simDevice("d0", channels)});
    mwtest::namedSimEntry(0, sim_->port(0));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg)).viewable; }, 5000));
      ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, windowsPosition));
      ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
      ASSERT_GE(g_DeviceTable[0].loginId, 0);
      check(dlg);
      dlg.StopAllPreviews();
    });
  }
  // 配置, 本地配置, 采用硬解码 ticked or unticked, 确定, 返回预览: as the user goes.
  static void switchCard(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    const bool was = LOCAL_SETTINGS.useDecodeCard != 0;
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_CONFIG)));
    ASSERT_TRUE(waitFor([&] { return mw.m_pDlgConfigAll->IsWindowVisible(); }));
    ASSERT_TRUE(rwx::click(*mw.m_pDlgConfigAll->GetDlgItem(IDC_CA_LOCAL)));
    ASSERT_TRUE(waitFor([&] { return mw.m_pDlgLocalConfig->IsWindowVisible(); }));
    ASSERT_TRUE(rwx::click(*mw.m_pDlgLocalConfig->GetDlgItem(IDC_LC_DECODE_CARD)));
    ASSERT_TRUE(waitFor([&] { return (mw.m_pDlgLocalConfig->IsDlgButtonChecked(IDC_LC_DECODE_CARD) != 0) != was; }));
    ASSERT_TRUE(rwx::click(*mw.m_pDlgLocalConfig->GetDlgItem(IDC_LC_OK)));
    ASSERT_TRUE(waitFor([&] { return (LOCAL_SETTINGS.useDecodeCard != 0) != was; }));
    ASSERT_TRUE(rwx::click(*mw.m_pDlgConfigAll->GetDlgItem(IDC_CA_PREVIEW)));
    ASSERT_TRUE(waitFor([&] { return mw.m_iPage == 0; }));
    ASSERT_EQ(g_bCardActive, was ? 0 : 1);
  }
  // A right click of the X pointer on the window; its menu answers `answer` (0: nothing chosen).
  bool menuOf(CDlgOutput& o, UINT answer) {
    RECT r;
    o.GetWindowRect(&r);
    if (answer) prompts_.menuAnswers.push_back(answer);
    const int before = rwx::Arrivals::get().buttonReleases;
    x11::click((r.left + r.right) / 2, (r.top + r.bottom) / 2, 3);
    const bool released = rwx::released(before);
    x11::parkPointer();
    return released;
  }
  // Double-clicks a preview window in its middle.
  static void doubleClickWindow(CDlgOutput& o) {
    RECT c;
    o.GetClientRect(&c);
    sim::doubleClick(&o, POINT{c.right / 2, c.bottom / 2});
  }
};

// The double-clicked window of a one-window layout takes the whole screen; the next double click
// gives the window back its place and the grid.
TEST_F(FullScreenX, OneWindowFullScreenCoversTheScreenAndComesBack) {
  run(4, 1, [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    const x11::WindowState before = x11::window(xid(dlg));
    ASSERT_LT(before.width, kScreenW);
    CDlgOutput& o = g_OutputWindows[1];
    doubleClickWindow(o);  // one window
    ASSERT_EQ(LOCAL_SETTINGS.singleWindow, 1);
    doubleClickWindow(o);  // full screen
    ASSERT_EQ(LOCAL_SETTINGS.windowFullScreen, 1);
    EXPECT_TRUE(shownAt(dlg, 0, 0, kScreenW, kScreenH)) << describe(x11::window(xid(dlg)));
    const RECT r = screenRect(o);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, kScreenW);
    EXPECT_EQ(r.bottom, kScreenH);
    EXPECT_TRUE(o.IsWindowVisible());
    EXPECT_FALSE(mw.m_listOperation.IsWindowVisible());
    shot("mv08_one_window_full_screen");

    doubleClickWindow(o);  // back
    EXPECT_EQ(LOCAL_SETTINGS.windowFullScreen, 0);
    EXPECT_TRUE(shownAt(dlg, before.x, before.y, before.width, before.height)) << describe(x11::window(xid(dlg)));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(g_OutputWindows[i].IsWindowVisible()) << i;
    EXPECT_TRUE(mw.m_listOperation.IsWindowVisible());
  });
}

// 多窗口全屏 from a window's menu lays the nine windows out over the screen, every one whole
// inside the window as the server shows it (none cut at the window's old edge).
TEST_F(FullScreenX, MultiWindowFullScreenGridIsWholeOnTheScreen) {
  run(9, 2, [&](CMirovarDlg& dlg) {
    const x11::WindowState before = x11::window(xid(dlg));
    RECT grid[9];
    for (int i = 0; i < 9; ++i) grid[i] = screenRect(g_OutputWindows[i]);
    prompts_.menuAnswers.push_back(ID_MENU_MULTI_FULLSCREEN);
    RECT c;
    g_OutputWindows[0].GetClientRect(&c);
    sim::click(&g_OutputWindows[0], POINT{c.right / 2, c.bottom / 2}, sim::Button::Right);
    ASSERT_EQ(LOCAL_SETTINGS.gridFullScreen, 1);
    ASSERT_TRUE(shownAt(dlg, 0, 0, kScreenW, kScreenH)) << describe(x11::window(xid(dlg)));
    int right = 0, bottom = 0;
    for (int i = 0; i < 9; ++i) {
      CDlgOutput& o = g_OutputWindows[i];
      ASSERT_TRUE(o.IsWindowVisible()) << i;
      const RECT r = screenRect(o);
      EXPECT_GE(r.left, 0) << i;
      EXPECT_GE(r.top, 0) << i;
      EXPECT_LE(r.right, kScreenW) << i;
      EXPECT_LE(r.bottom, kScreenH) << i;
      right = std::max(right, static_cast<int>(r.right));
      bottom = std::max(bottom, static_cast<int>(r.bottom));
    }
    // The last column and row reach the screen's edges (the grid's gaps aside).
    EXPECT_GE(right, kScreenW - 4);
    EXPECT_GE(bottom, kScreenH - 4);
    shot("mv08_multi_window_full_screen");

    doubleClickWindow(g_OutputWindows[4]);  // back
    EXPECT_EQ(LOCAL_SETTINGS.gridFullScreen, 0);
    EXPECT_TRUE(shownAt(dlg, before.x, before.y, before.width, before.height)) << describe(x11::window(xid(dlg)));
    for (int i = 0; i < 9; ++i) {  // the grid is back where it was
      const RECT r = screenRect(g_OutputWindows[i]);
      EXPECT_TRUE(r.left == grid[i].left && r.top == grid[i].top && r.right == grid[i].right &&
                  r.bottom == grid[i].bottom)
          << i;
    }
  });
}

// The decoder card on (the local configuration's 采用硬解码, kept from before this start), 播 放
// clicked: the four windows show their channels through the card, decoded by the client into card
// streams of its own, or by the network library (its card previews). Double clicks of the X
// pointer on window 1 take it to the one-window layout, to the full screen and back to the grid;
// after each, every window the layout shows has its card stream placed on it (the card's display
// record, in the video area's client coordinates, the card's own), the hidden ones are off the
// screen, and the screen shows live pictures, not the card brush's plain blue, all over the shown
// windows.
class CardFullScreenX : public FullScreenX, public ::testing::WithParamInterface<bool> {};

TEST_P(CardFullScreenX, CardPicturesFollowTheDoubleClickedWindowToOneWindowFullScreenAndBack) {
  {
    const bool libraryDecodes = GetParam();
    tamcard::resetCard(2, 4);
    LOCAL_SETTINGS.useDecodeCard = 1;
    g_bSdkDecode = libraryDecodes ? 1 : 0;
    start({testsupport::simDevice("d0", 4)});
    mwtest::namedSimEntry(0, sim_->port(0));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      ASSERT_EQ(g_bCardActive, 1);
      ASSERT_EQ(mw.m_iWndCount, 4);
      ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg)).viewable; }, 5000));
      x11::parkPointer();
      ASSERT_TRUE(dlg.LoginDeviceSync(0, dlg.FindDeviceItem(0)));
      ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAY)));
      // A card stream is known by its decode channel, the window's index in both modes.
      auto cardStream = [&](int i) { return libraryDecodes ? LONG{i} : g_OutputWindows[i].m_lCardStream.load(); };
      ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < 4; ++i) {
          tamcard::StreamState st;
          if (cardStream(i) == -1 || !tamcard::stream(cardStream(i), &st) || st.framesDecoded < 3) return false;
        }
        return true;
      }));
      CWnd* area = dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA);
      // Where the card puts window i's picture, and where the window lies in the card window.
      auto placed = [&](int i) {
        tamcard::StreamState st;
        return tamcard::stream(cardStream(i), &st) ? st.display : DISPLAY_PARA{-1, -1, -1, -1, -1, -1};
      };
      auto place = [&](int i) {
        RECT r = screenRect(g_OutputWindows[i]);
        area->ScreenToClient(&r);
        return DISPLAY_PARA{1, 1, r.left, r.top, r.right - r.left, r.bottom - r.top};
      };
      auto same = [](const DISPLAY_PARA& a, const DISPLAY_PARA& b) {
        return a.showOnScreen == b.showOnScreen && a.toVideoOutput == b.toVideoOutput && a.left == b.left &&
               a.top == b.top && a.width == b.width && a.height == b.height;
      };
      auto text = [](const DISPLAY_PARA& p) {
        return std::to_string(p.showOnScreen) + "," + std::to_string(p.toVideoOutput) + " " +
               std::to_string(p.width) + "x" + std::to_string(p.height) + "+" + std::to_string(p.left) + "+" +
               std::to_string(p.top);
      };
      struct Step {
        const char* name;
        std::function<bool()> reached;
        std::vector<int> shown;  // the windows the layout shows
      } steps[] = {
          {"one window", [] { return LOCAL_SETTINGS.singleWindow == 1 && LOCAL_SETTINGS.windowFullScreen == 0; }, {1}},
          {"full screen", [] { return LOCAL_SETTINGS.windowFullScreen == 1; }, {1}},
          {"grid", [] { return LOCAL_SETTINGS.singleWindow == 0 && LOCAL_SETTINGS.windowFullScreen == 0; },
           {0, 1, 2, 3}},
      };
      for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(xDoubleClick(g_OutputWindows[1]));
        ASSERT_TRUE(waitFor(step.reached));
        for (int i = 0; i < 4; ++i) {
          SCOPED_TRACE("window " + std::to_string(i));
          const bool shown = std::find(step.shown.begin(), step.shown.end(), i) != step.shown.end();
          ASSERT_EQ(g_OutputWindows[i].IsWindowVisible(), shown);
          if (shown) {
            EXPECT_TRUE(waitFor([&] { return same(placed(i), place(i)); }, 5000))
                << text(placed(i)) << " for the window at " << text(place(i));
            EXPECT_TRUE(waitFor([&] { return blueShare(g_OutputWindows[i]) < 0.02; }))
                << blueShare(g_OutputWindows[i]) << " of the window blue";
          } else {
            EXPECT_EQ(placed(i).showOnScreen, 0) << text(placed(i));
          }
        }
        shot((std::string("mv08_card_") + (libraryDecodes ? "library_" : "client_") + step.name).c_str());
      }
      dlg.StopAllPreviews();
    });
    LOCAL_SETTINGS.useDecodeCard = 0;
    g_bCardActive = 0;
    g_bSdkDecode = 0;
    tamcard::resetCard(2, 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Decode, CardFullScreenX, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "ByTheLibrary" : "ByTheClient"; });

// Switching the card on or off in the local configuration while previews run, with four windows
// of a four-camera device on C: (record files and pictures there).
struct CardSwitch {
  const char* name;
  bool cardAtStart;
};

class CardSwitchX : public FullScreenX, public ::testing::WithParamInterface<CardSwitch> {
 protected:
  static inline std::atomic<uint64_t> drawn[4];
  static void countDrawn(LONG, HDC, LONG user) {
    if (user >= 0 && user < 4) ++drawn[user];
  }
  LONG countedPort[4] = {-1, -1, -1, -1};

  void SetUp() override {
    FullScreenX::SetUp();
    tamcard::resetCard(2, 4);
    LOCAL_SETTINGS.useDecodeCard = GetParam().cardAtStart ? 1 : 0;
    win::drives::clear();
    win::drives::set('C', root_.path().string(), 1ull << 32);
    mwtest::useClientDirsOnC();
    std::filesystem::create_directories(root_.path() / "pic");
  }
  void TearDown() override {
    win::drives::clear();
    LOCAL_SETTINGS.useDecodeCard = 0;
    g_bCardActive = 0;
    tamcard::resetCard(2, 4);
    FullScreenX::TearDown();
  }
  // The main window with the device's four channels playing in four windows (播 放 clicked) and
  // decoding, through the card or the player as the run starts.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    const bool card = GetParam().cardAtStart;
    start({testsupport::simDevice("d0", 4)});
    mwtest::namedSimEntry(0, sim_->port(0));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      ASSERT_EQ(g_bCardActive, card ? 1 : 0);
      ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg)).viewable; }, 5000));
      x11::parkPointer();
      if (!card) ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, 1));
      ASSERT_EQ(mw.m_iWndCount, 4);
      ASSERT_TRUE(dlg.LoginDeviceSync(0, dlg.FindDeviceItem(0)));
      ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAY)));
      ASSERT_TRUE(waitFor([&] { return allPast(card, {0, 0, 0, 0}); }));
      check(dlg);
      dlg.StopAllPreviews();
    });
  }
  // Frames decoded so far for window i on the card or by the player.
  uint64_t decoded(bool card, int i) {
    const CDlgOutput& o = g_OutputWindows[i];
    if (card) {
      tamcard::StreamState st;
      const LONG cs = o.m_lCardStream.load();
      return cs != -1 && tamcard::stream(cs, &st) ? st.framesDecoded : 0;
    }
    // The player's pictures are counted as it draws them on the window.
    const LONG port = o.m_lPort.load();
    if (port < 0) return 0;
    if (countedPort[i] != port) {
      drawn[i] = 0;
      if (!Movik_RigisterDrawFun(port, countDrawn, i)) return 0;
      countedPort[i] = port;
    }
    return drawn[i].load();
  }
  // The previews have stopped: the player may give their port numbers to the next ones.
  void forgetPorts() { std::fill(std::begin(countedPort), std::end(countedPort), -1); }
  bool allPast(bool card, const std::vector<uint64_t>& base) {
    for (int i = 0; i < 4; ++i)
      if (decoded(card, i) < base[i] + 3) return false;
    return true;
  }
  // Waits until all four windows have shown three more pictures on the path now in use.
  bool allDecodeOn(bool card) {
    std::vector<uint64_t> base;
    for (int i = 0; i < 4; ++i) base.push_back(decoded(card, i));
    return waitFor([&] { return allPast(card, base); });
  }
  std::vector<std::filesystem::path> filesIn(const char* folder, const char* extension) const {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(root_.path() / folder, ec))
      if (e.path().extension() == extension) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
  }
  recordtest::TempRoot root_;
};

// Back on the preview page every running window goes on with new pictures through the new path
// (the card's decode channel or the player's port), the play button still says the previews run
// and the window count stays locked under them. A window recording goes on recording, in a new
// file, and the file it had stays whole.
TEST_P(CardSwitchX, RunningPreviewsGoOnThroughTheNewPathAtTheWayBackToPreview) {
  const bool cardAtStart = GetParam().cardAtStart;
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    auto recordFiles = [&] { return filesIn("mpeg4record", ".mp4"); };
    // 录像 on the first window.
    ASSERT_TRUE(rwx::click(g_OutputWindows[0]));
    ASSERT_TRUE(waitFor([&] { return mw.m_iCurWndIndex == 0; }));
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_RECORD)));
    ASSERT_TRUE(waitFor([&] { return g_OutputWindows[0].m_bRecord == 1; }));
    ASSERT_EQ(recordFiles().size(), 1u);
    // 打开声音 from the second window's menu.
    ASSERT_TRUE(menuOf(g_OutputWindows[1], ID_MENU_SOUND));
    ASSERT_TRUE(waitFor([&] { return g_OutputWindows[1].m_bSound == 1; }));

    switchCard(dlg);
    ASSERT_EQ(mw.m_iWndCount, 4);

    EXPECT_TRUE(allDecodeOn(!cardAtStart)) << decoded(!cardAtStart, 0) << " " << decoded(!cardAtStart, 1) << " "
                                           << decoded(!cardAtStart, 2) << " " << decoded(!cardAtStart, 3);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(g_OutputWindows[i].IsPreviewing()) << i;
    CString play;
    mw.m_btnPlay.GetWindowText(play);
    EXPECT_STREQ(play.GetString(), "停 止");
    EXPECT_FALSE(mw.m_comboWndNum.IsWindowEnabled());
    EXPECT_TRUE(waitFor([&] { return g_OutputWindows[1].m_bSound == 1; })) << "the window's sound opens again on the new path";
    // The sound output was given back on the old path: closed there, it opens in another window.
    ASSERT_TRUE(menuOf(g_OutputWindows[1], ID_MENU_SOUND));
    EXPECT_TRUE(waitFor([&] { return g_OutputWindows[1].m_bSound == 0; }));
    ASSERT_TRUE(menuOf(g_OutputWindows[2], ID_MENU_SOUND));
    EXPECT_TRUE(waitFor([&] { return g_OutputWindows[2].m_bSound == 1; })) << "no sound on the new path";
    EXPECT_EQ(g_OutputWindows[0].m_bRecord, 1);
    EXPECT_EQ(g_DeviceTable[0].channels[0].recording, 1);
    const std::vector<std::filesystem::path> files = recordFiles();
    ASSERT_EQ(files.size(), 2u);
    // The file recorded before the switch is not written over by the one after it.
    EXPECT_GT(std::filesystem::file_size(files[0]), 0u) << files[0];
  });
}

// One press of 抓图 is one picture: the card's at once, or the next one the player shows, and no
// other later, neither when the window goes on through the other path after the switch nor when a
// preview starts (播 放) in a window that was idle at the press.
TEST_P(CardSwitchX, OnePressOfCaptureIsOnePictureAcrossTheSwitchAndNoneOnAnIdleWindow) {
  const bool cardAtStart = GetParam().cardAtStart;
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    auto pictures = [&] { return filesIn("pic", ".bmp"); };
    ASSERT_TRUE(rwx::click(g_OutputWindows[1]));
    ASSERT_TRUE(waitFor([&] { return mw.m_iCurWndIndex == 1; }));
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_CAPTURE)));
    ASSERT_TRUE(waitFor([&] { return !pictures().empty(); }));
    EXPECT_EQ(pictures()[0].filename().string().rfind(cardAtStart ? "PreviewCard_" : "Preview_", 0), 0u)
        << pictures()[0];

    switchCard(dlg);
    ASSERT_TRUE(allDecodeOn(!cardAtStart));
    EXPECT_EQ(pictures().size(), 1u) << "a picture nobody asked for after the switch";

    // 停 止, window 2 (idle now) selected, 抓图, then 播 放.
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAY)));
    ASSERT_TRUE(waitFor([&] { return !dlg.IsAnyPreview(); }));
    forgetPorts();
    ASSERT_TRUE(rwx::click(g_OutputWindows[2]));
    ASSERT_TRUE(waitFor([&] { return mw.m_iCurWndIndex == 2; }));
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_CAPTURE)));
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAY)));
    ASSERT_TRUE(allDecodeOn(!cardAtStart));
    EXPECT_EQ(pictures().size(), 1u) << "the press on the idle window took a picture of the next preview";
  });
}

// Exclusive sound: 打开声音 on a second window while the first has sound opens it there and closes
// the first one's on its own path (the card stream's sound, or the player's), on the path of the
// start and on the other after the switch; each window's menu then offers what it can do.
TEST_P(CardSwitchX, SoundOpenedInASecondWindowMovesThereOnEitherPath) {
  const bool cardAtStart = GetParam().cardAtStart;
  run([&](CMirovarDlg& dlg) {
    CDlgOutput& first = g_OutputWindows[1];
    CDlgOutput& second = g_OutputWindows[2];
    auto cardSound = [](const CDlgOutput& o) {
      tamcard::StreamState st;
      const LONG cs = o.m_lCardStream.load();
      return cs != -1 && tamcard::stream(cs, &st) && st.audioPreview;
    };
    auto soundItem = [&](CDlgOutput& o) -> std::string {
      const size_t before = prompts_.menus.size();
      if (!menuOf(o, 0) || prompts_.menus.size() != before + 1 || prompts_.menus.back().items.size() < 2) return "";
      return prompts_.menus.back().items[1].text;
    };
    auto soundMoves = [&](bool card) {
      SCOPED_TRACE(card ? "on the card" : "on the player");
      ASSERT_TRUE(menuOf(first, ID_MENU_SOUND));
      ASSERT_TRUE(waitFor([&] { return first.m_bSound == 1; }));
      if (card) EXPECT_TRUE(cardSound(first));
      ASSERT_TRUE(menuOf(second, ID_MENU_SOUND));
      EXPECT_TRUE(waitFor([&] { return second.m_bSound == 1; })) << "the second window's sound did not open";
      EXPECT_EQ(first.m_bSound, 0);
      if (card) {
        EXPECT_TRUE(cardSound(second));
        EXPECT_FALSE(cardSound(first)) << "the first window's card sound plays on";
      }
      EXPECT_EQ(soundItem(first), "打开声音");
      EXPECT_EQ(soundItem(second), "关闭声音");
      ASSERT_TRUE(menuOf(second, ID_MENU_SOUND));
      EXPECT_TRUE(waitFor([&] { return second.m_bSound == 0; }));
      if (card) EXPECT_FALSE(cardSound(second));
    };
    soundMoves(cardAtStart);
    switchCard(dlg);
    ASSERT_TRUE(allDecodeOn(!cardAtStart));
    soundMoves(!cardAtStart);
  });
}

INSTANTIATE_TEST_SUITE_P(Switch, CardSwitchX,
                         ::testing::Values(CardSwitch{"CardOn", false}, CardSwitch{"CardOff", true}),
                         [](const ::testing::TestParamInfo<CardSwitch>& p) { return p.param.name; });

// The card coming on over a grid larger than its own (nine windows of a six-camera device, C:
// for the records) while window 5 is selected: the windows its layout no longer shows stop (a
// recording there ends with its file kept), and the selected window is one the layout shows, so
// 录像 and the tree's commands act on a window a person can see.
class CardOverLargerGridX : public FullScreenX {
 protected:
  void SetUp() override {
    FullScreenX::SetUp();
    tamcard::resetCard(2, 4);
    win::drives::clear();
    win::drives::set('C', root_.path().string(), 1ull << 32);
    mwtest::useClientDirsOnC();
  }
  void TearDown() override {
    win::drives::clear();
    LOCAL_SETTINGS.useDecodeCard = 0;
    g_bCardActive = 0;
    tamcard::resetCard(2, 4);
    FullScreenX::TearDown();
  }
  void run(const std::function<void(CMirovarDlg&)>& check) {
    start({testsupport::simDevice("d0", 6)});
    mwtest::namedSimEntry(0, sim_->port(0));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg)).viewable; }, 5000));
      x11::parkPointer();
      ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, client::PositionForWindowCount(9)));
      ASSERT_EQ(mw.m_iWndCount, 9);
      ASSERT_TRUE(dlg.LoginDeviceSync(0, dlg.FindDeviceItem(0)));
      ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAY)));
      ASSERT_TRUE(waitFor([&] { return g_OutputWindows[5].IsPreviewing(); }));
      check(dlg);
      dlg.StopAllPreviews();
    });
  }
  size_t recordFiles() const {
    std::error_code ec;
    size_t files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(root_.path() / "mpeg4record", ec))
      if (e.path().extension() == ".mp4" && std::filesystem::file_size(e.path()) > 0) ++files;
    return files;
  }
  recordtest::TempRoot root_;
};

TEST_F(CardOverLargerGridX, TheCardComingOnStopsTheWindowsItDoesNotShow) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(rwx::click(g_OutputWindows[5]));
    ASSERT_TRUE(waitFor([&] { return mw.m_iCurWndIndex == 5; }));
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_RECORD)));
    ASSERT_TRUE(waitFor([&] { return g_OutputWindows[5].m_bRecord == 1; }));

    switchCard(dlg);
    ASSERT_EQ(mw.m_iWndCount, 4);

    EXPECT_LT(mw.m_iCurWndIndex, mw.m_iWndCount) << "the selected window is one the layout hides";
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(waitFor([&] { return g_OutputWindows[i].IsPreviewing(); })) << i;
    for (int i = 4; i < 9; ++i) EXPECT_FALSE(g_OutputWindows[i].IsPreviewing()) << i << " runs unseen";
    EXPECT_EQ(g_OutputWindows[5].m_bRecord, 0);
    EXPECT_EQ(recordFiles(), 1u) << "the recording of the window stopped is kept";
  });
}

// Window 5 filling the video area (a double click of the X pointer) when the card comes on: the
// window shown is the selected one, it previews through the card with its picture on the screen,
// and 录像 records it; none of the windows shown is a stopped one.
TEST_F(CardOverLargerGridX, AnEnlargedWindowTheCardDoesNotShowGivesWayToOneItShows) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(xDoubleClick(g_OutputWindows[5]));
    ASSERT_TRUE(waitFor([&] { return LOCAL_SETTINGS.singleWindow == 1; }));
    ASSERT_EQ(mw.m_iCurWndIndex, 5);
    ASSERT_TRUE(g_OutputWindows[5].IsWindowVisible());
    ASSERT_FALSE(g_OutputWindows[0].IsWindowVisible());

    switchCard(dlg);
    ASSERT_EQ(mw.m_iWndCount, 4);

    const int selected = mw.m_iCurWndIndex;
    ASSERT_GE(selected, 0);
    ASSERT_LT(selected, mw.m_iWndCount);
    CDlgOutput& o = g_OutputWindows[selected];
    EXPECT_TRUE(o.IsWindowVisible()) << "window " << selected << " is selected, not shown";
    for (int i = 0; i < 9; ++i)
      if (g_OutputWindows[i].IsWindowVisible())
        EXPECT_TRUE(waitFor([&] { return g_OutputWindows[i].IsPreviewing(); })) << "window " << i << " shown stopped";
    tamcard::StreamState st;
    EXPECT_TRUE(waitFor([&] {
      const LONG cs = o.m_lCardStream.load();
      return cs != -1 && tamcard::stream(cs, &st) && st.framesDecoded >= 3 && st.display.showOnScreen == 1;
    })) << "the selected window's picture is not on the screen";
    EXPECT_TRUE(waitFor([&] { return blueShare(o) < 0.02; })) << blueShare(o) << " of the window blue";
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_RECORD)));
    EXPECT_TRUE(waitFor([&] { return o.m_bRecord == 1; })) << "录像 did not record the window shown";
    shot("mv08_card_on_under_an_enlarged_window");
  });
}

}  // namespace
