// The main window's tree, PTZ pane and voice trees used from the keyboard as a person does: real
// keys through the X server (xdotool, auto-repeat on, the pointer parked off the window), in the
// real main window at its size against the device simulator. A held key does one thing, the
// tree's context menus open by Shift+F10 and the Menu key and act on the focused item, a key move
// logs in only the device it rests on, the first Enter after a stop starts again, and Enter in
// 添加设备 with the look-up ticked looks the address up.
#include <mirovar_dlg.h>

#include <broad_cast.h>
#include <commands_resource.h>
#include <device_dialogs.h>
#include <dlg_local_config.h>
#include <dlg_output_ctrl.h>
#include <dlg_talk_mr.h>
#include <dlg_voice_talk.h>
#include <voice_resource.h>

#include <MVNetSDK.h>
#include <mvnet/proto_voice.h>
#include <win/clock.h>

#include <gtest/gtest.h>
#include <testsupport/x_server.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "main_window_fixture.h"
#include "real_window_x.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace x11 = testsupport::x11;
using mwtest::waitFor;

unsigned long xid(CWnd& w) { return static_cast<unsigned long>(w.widget()->window()->winId()); }

// Pumps until the X input focus is in the window of `w`.
bool xFocusIn(CWnd& w) {
  return waitFor([&] { return x11::inputFocus() == xid(w); }, 5000);
}

// Keys through the server, then the loop pumped until `done` (or a short while for none).
void press(const std::string& keys, const std::function<bool()>& done = nullptr) {
  x11::keys(keys);
  if (done) EXPECT_TRUE(waitFor(done, 5000)) << keys;
  else mfc::processEvents(60);
}

// A click by the X pointer at a point of a window (client coordinates), the pointer parked once
// the window has taken the click: a handler that asks where the pointer is (GetCursorPos) finds
// it where it clicked, as a hand leaves it.
void clickAt(CWnd& w, POINT p, int button = 1) {
  w.ClientToScreen(&p);
  const int before = rwx::Arrivals::get().buttonReleases;
  x11::click(p.x, p.y, button);
  EXPECT_TRUE(rwx::released(before)) << "the click reached the window";
  x11::parkPointer();
  mfc::processEvents(60);
}
void clickControl(CWnd& w) {
  RECT r{};
  w.GetClientRect(&r);
  clickAt(w, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}
// A click on a tree item's label: the tree gets the keyboard.
void clickItem(CTreeCtrl& tree, HTREEITEM item, int button = 1) {
  RECT r{};
  ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
  clickAt(tree, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, button);
}

// A key held for `ms` with the server's auto-repeat on, then let go.
void hold(const std::string& key, int ms) {
  x11::keyDown(key);
  mfc::pumpUntil([] { return false; }, ms);  // the hold itself: the person keeps the key down
  x11::keyUp(key);
}

// Screenshots of the screen as the server has it, where MV_SHELL_SHOTS names a folder.
void screenShot(const char* name) {
  if (const char* dir = std::getenv("MV_SHELL_SHOTS")) {
    mfc::processEvents(60);
    x11::run("import -window root '" + std::string(dir) + "/" + name + ".png'");
  }
}

// Runs `step` from the loop of the next pop-up menu once it shows (the menu's own loop runs while
// the command that opened it waits).
void whenMenuShows(std::function<void(QWidget*)> step) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, step = std::move(step)] {
    QWidget* popup = QApplication::activePopupWidget();
    if (!qobject_cast<QMenu*>(popup) || !popup->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    step(popup);
  });
  timer->start();
}

// Scripted boxes and dialogs, but the pop-up menus are the real ones, used by keys.
struct RealMenus : mfc::ScriptedPrompts {
  UINT popupMenu(const mfc::MenuRequest& r) override {
    menus.push_back(r);
    return mfc::QtPrompts().popupMenu(r);
  }
};

// Rows of the operation list with this state whose text starts with `prefix`.
int loggedRows(CMirovarDlg& dlg, const char* state, const std::string& prefix) {
  mfc::processEvents(20);
  auto mw = mwtest::fields(dlg);
  int n = 0;
  for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
    n += mw.m_listOperation.GetItemText(i, 2) == CString(state) &&
         std::string(mw.m_listOperation.GetItemText(i, 3).GetString()).rfind(prefix, 0) == 0;
  return n;
}

int simEvents(const mvdevsim::Simulator& sim, size_t device, mvdevsim::Event::Kind kind) {
  int n = 0;
  for (const auto& e : sim.events(device)) n += e.kind == kind;
  return n;
}

class RealWindowKeys : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    SimMainWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    x11::parkPointer();
    x11::autoRepeat(true);
  }
  void TearDown() override {
    win::clock::useReal();
    SimMainWindowTest::TearDown();
  }
  // The main window up with the X focus, `check` run in it.
  void run(mfc::ScriptedPrompts& prompts, const std::function<void(CMirovarDlg&)>& check) {
    mwtest::runMainWindow(prompts, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      ASSERT_TRUE(xFocusIn(dlg));
      check(dlg);
    });
  }
  // One simulated device as entry 0, logged in by a click on its item (the tree has the keyboard).
  void runLoggedIn(mvdevsim::DeviceConfig device, const std::function<void(CMirovarDlg&, CTreeCtrl&)>& check) {
    start({std::move(device)});
    mwtest::namedSimEntry(0, sim_->port(0));
    run(prompts_, [&](CMirovarDlg& dlg) {
      CTreeCtrl& tree = mwtest::fields(dlg).m_treeDevice;
      clickItem(tree, dlg.FindDeviceItem(0));
      ASSERT_TRUE(waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
      check(dlg, tree);
    });
  }
};

// Space held 2 s on a PTZ button of the preview pane moves the camera once: one start and one
// stop reach the device for the whole hold, as for a mouse press held as long.
TEST_F(RealWindowKeys, SpaceHeldOnAPtzButtonSendsOneStartAndOneStop) {
  runLoggedIn(testsupport::simDevice("dome", 2), [&](CMirovarDlg& dlg, CTreeCtrl&) {
    auto mw = mwtest::fields(dlg);
    press("Right");  // the device's cameras shown
    press("Down Down", [&] { return mw.m_iCurChanIndex == 1; });  // Camera2: device channel 2
    CPTZButton& up = mw.m_pDlgOutputCtrl->m_btnPTZ[0];
    ASSERT_TRUE(up.IsWindowVisible());
    clickControl(up);  // the mouse's press and release: the button has the keyboard now
    ASSERT_EQ(sim_->ptz(0, 2).actions.size(), 2u);
    screenShot("ptz_pane");
    hold("space", 2000);
    ASSERT_TRUE(waitFor([&] { return sim_->ptz(0, 2).actions.size() >= 4 && sim_->ptz(0, 2).moving == 0; }));
    mfc::processEvents(100);  // anything more the hold sent
    const auto actions = sim_->ptz(0, 2).actions;
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[2].command, 21);
    EXPECT_EQ(actions[2].stop, 0);
    EXPECT_EQ(actions[3].command, 21);
    EXPECT_EQ(actions[3].stop, 1);
    EXPECT_TRUE(prompts_.boxes.empty()) << ::testing::PrintToString(prompts_.boxTexts());
  });
}

// A PTZ hold ends when the focus leaves the button: Space held, or the mouse held on it, then Tab
// while it is held: the stop reaches the device before the key or the button is let go, and the
// release sends nothing more (one start and one stop), so the camera is not left turning.
TEST_F(RealWindowKeys, APtzHoldEndsWhenTabTakesTheFocusWhileItIsHeld) {
  runLoggedIn(testsupport::simDevice("dome", 2), [&](CMirovarDlg& dlg, CTreeCtrl&) {
    auto mw = mwtest::fields(dlg);
    press("Right");  // the device's cameras shown
    press("Down Down", [&] { return mw.m_iCurChanIndex == 1; });  // Camera2: device channel 2
    CPTZButton& up = mw.m_pDlgOutputCtrl->m_btnPTZ[0];
    ASSERT_TRUE(up.IsWindowVisible());
    RECT r{};
    up.GetWindowRect(&r);
    // The click that gives the button the keyboard and the mouse's hold land 30 px apart: no
    // double click.
    struct Case {
      const char* what;
      std::function<void()> down, up;
    };
    const Case cases[] = {
        {"Space", [] { x11::keyDown("space"); }, [] { x11::keyUp("space"); }},
        {"the mouse",
         [&] {
           x11::pointerTo((r.left + r.right) / 2 - 15, (r.top + r.bottom) / 2);
           x11::buttonDown();
         },
         [] {
           x11::buttonUp();
           x11::parkPointer();
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      clickAt(up, POINT{(r.right - r.left) / 2 + 15, (r.bottom - r.top) / 2});  // the button has the keyboard
      ASSERT_TRUE(waitFor([&] { return CWnd::GetFocus() == &up && sim_->ptz(0, 2).moving == 0; }));
      const size_t before = sim_->ptz(0, 2).actions.size();
      c.down();
      ASSERT_TRUE(waitFor([&] { return sim_->ptz(0, 2).actions.size() == before + 1; }));
      // Tab alone (x11::keys would let the mouse button go first).
      x11::keyDown("Tab");
      x11::keyUp("Tab");
      EXPECT_TRUE(waitFor([&] { return sim_->ptz(0, 2).actions.size() >= before + 2 && sim_->ptz(0, 2).moving == 0; }))
          << "the camera still turns with the focus gone";
      EXPECT_NE(CWnd::GetFocus(), &up);
      c.up();
      mfc::processEvents(150);  // anything the release sent
      const auto actions = sim_->ptz(0, 2).actions;
      ASSERT_EQ(actions.size(), before + 2);
      EXPECT_EQ(actions[before].command, 21);
      EXPECT_EQ(actions[before].stop, 0);
      EXPECT_EQ(actions[before + 1].command, 21);
      EXPECT_EQ(actions[before + 1].stop, 1);
    }
    screenShot("ptz_hold_tab");
    EXPECT_TRUE(prompts_.boxes.empty()) << ::testing::PrintToString(prompts_.boxTexts());
  });
}

// Two presses of a PTZ button in quick succession are two holds: the second press comes as a
// double click, and it moves the camera as the first did.
TEST_F(RealWindowKeys, APtzButtonPressedTwiceQuicklyHoldsTwice) {
  runLoggedIn(testsupport::simDevice("dome", 2), [&](CMirovarDlg& dlg, CTreeCtrl&) {
    auto mw = mwtest::fields(dlg);
    press("Right");
    press("Down Down", [&] { return mw.m_iCurChanIndex == 1; });
    CPTZButton& up = mw.m_pDlgOutputCtrl->m_btnPTZ[0];
    ASSERT_TRUE(up.IsWindowVisible());
    RECT r{};
    up.GetWindowRect(&r);
    const size_t before = sim_->ptz(0, 2).actions.size();
    x11::pointerTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    for (int i = 1; i <= 2; ++i) {
      x11::buttonDown();
      ASSERT_TRUE(waitFor([&] { return sim_->ptz(0, 2).actions.size() == before + 2 * i - 1; })) << "press " << i;
      x11::buttonUp();
      ASSERT_TRUE(waitFor([&] { return sim_->ptz(0, 2).actions.size() == before + 2 * i; })) << "release " << i;
    }
    x11::parkPointer();
    mfc::processEvents(150);
    const auto actions = sim_->ptz(0, 2).actions;
    ASSERT_EQ(actions.size(), before + 4);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(actions[before + i].command, 21);
      EXPECT_EQ(actions[before + i].stop, static_cast<int>(i % 2));
    }
    EXPECT_EQ(sim_->ptz(0, 2).moving, 0);
  });
}

// Space held on an audio channel of the broadcast and talk-redirect trees ticks it once: the
// channel joins once and stays joined, its box ticked. Esc closes each dialog.
TEST_F(RealWindowKeys, SpaceHeldOnAVoiceTreeChannelTogglesItOnce) {
  // The PC's audio: SDL's disk driver, a silent microphone.
  const std::string mic = ::testing::TempDir() + "mv_keys_mic.raw";
  std::ofstream(mic, std::ios::binary).write(std::string(16000 * 2 * 30, '\0').data(), 16000 * 2 * 30);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", mic.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", (::testing::TempDir() + "mv_keys_played.raw").c_str(), 1);
  auto device = testsupport::simDevice("two", 2);
  device.audioChannels = 2;
  runLoggedIn(device, [&](CMirovarDlg& dlg, CTreeCtrl&) {
    // The tree has the keyboard: down to its first channel (root, device, audio1).
    auto holdOnFirstChannel = [&](CDialog& d, CTreeCtrl& tree) {
      ASSERT_TRUE(xFocusIn(d));
      ASSERT_EQ(CWnd::GetFocus(), &tree);
      HTREEITEM first = tree.GetChildItem(tree.GetChildItem(tree.GetRootItem()));
      for (int i = 0; i < 4 && tree.GetSelectedItem() != first; ++i) press("Down");
      ASSERT_EQ(tree.GetSelectedItem(), first);
      ASSERT_FALSE(tree.GetCheck(first));
      hold("space", 2000);
      mfc::processEvents(100);
      EXPECT_TRUE(tree.GetCheck(first));
    };
    int ran = 0;
    prompts_.onModal[IDD_DLG_BROADCAST] = [&](CDialog& d) {
      auto& bc = static_cast<CBroadCast&>(d);
      clickControl(*bc.GetDlgItem(IDC_BC_START));
      ASSERT_TRUE(LOCAL_SETTINGS.broadcastOn);
      press("shift+Tab", [&] { return CWnd::GetFocus() == &bc.tree(); });
      holdOnFirstChannel(d, bc.tree());
      EXPECT_EQ(g_DeviceTable[0].broadcastSelected[0], 1);
      EXPECT_GE(g_DeviceTable[0].broadcastHandles[0], 0);
      EXPECT_TRUE(waitFor([&] { return sim_->voiceLinks(0) == 1; }));
      EXPECT_EQ(loggedRows(dlg, "SUCC", "MVNET_AddDVR_V30 audio[1]"), 1);
      EXPECT_EQ(loggedRows(dlg, "SUCC", "MVNET_DelDVR_V30"), 0);
      screenShot("broadcast_tree_held");
      clickControl(*bc.GetDlgItem(IDC_BC_START));  // 停止广播
      press("Escape", [&] { return d.ended(); });
      ++ran;
    };
    prompts_.menuAnswers.push_back(ID_MENU_BROADCAST);
    clickControl(*dlg.GetDlgItem(IDC_BTN_OTHER));
    ASSERT_EQ(ran, 1);

    prompts_.onModal[IDD_DLG_TALK_MR] = [&](CDialog& d) {
      auto& mr = static_cast<CDlgTalkMR&>(d);
      holdOnFirstChannel(d, mr.tree());
      EXPECT_GE(g_DeviceTable[0].voiceTalkHandles[0], 0);
      EXPECT_TRUE(waitFor([&] { return sim_->voiceLinks(0) == 1; }));
      EXPECT_EQ(loggedRows(dlg, "SUCC", "MVNET_StartVoiceCom_MR_V30"), 1);
      EXPECT_EQ(loggedRows(dlg, "SUCC", "MVNET_StopVoiceCom"), 0);
      screenShot("talk_redirect_tree_held");
      press("Escape", [&] { return d.ended(); });
      ++ran;
    };
    prompts_.menuAnswers.push_back(ID_MENU_TALK_MR);
    clickControl(*dlg.GetDlgItem(IDC_BTN_OTHER));
    ASSERT_EQ(ran, 2);
    EXPECT_TRUE(waitFor([&] { return sim_->voiceLinks(0) == 0; }));
  });
}

// Shift+F10 and the Menu key on the tree do what its right click does, on the focused item: the
// root opens 添加设备 at once; a device opens 登录/注销/删除/属性, whose commands act on that
// device; a channel opens JPEG抓图/通道属性.
TEST_F(RealWindowKeys, ContextMenuKeysOpenTheTreesMenusOnTheFocusedItem) {
  start({testsupport::simDevice("north", 2), testsupport::simDevice("south", 2)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, sim_->port(1));
  RealMenus prompts;
  run(prompts, [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    CTreeCtrl& tree = mw.m_treeDevice;
    // The root: 添加设备 at once, by either key; it has the keyboard and Esc closes it.
    int added = 0;
    prompts.onModal[IDD_DLG_ADD_DEVICE] = [&](CDialog& d) {
      EXPECT_TRUE(xFocusIn(d));
      if (added == 0) screenShot("tree_root_shift_f10_add_device");
      press("Escape", [&] { return d.ended(); });
      ++added;
    };
    clickItem(tree, tree.GetRootItem());
    press("shift+F10", [&] { return added == 1; });
    ASSERT_TRUE(xFocusIn(dlg));
    press("Menu", [&] { return added == 2; });
    EXPECT_TRUE(prompts.menus.empty());

    // Both devices in, by clicks; then the keys go to south.
    clickItem(tree, dlg.FindDeviceItem(0));
    clickItem(tree, dlg.FindDeviceItem(1));
    ASSERT_TRUE(waitFor([&] { return g_DeviceTable[0].loginId >= 0 && g_DeviceTable[1].loginId >= 0; }));
    mfc::processEvents(100);
    clickItem(tree, tree.GetRootItem());
    press("Down Down", [&] { return mw.m_iCurDeviceIndex == 1; });
    ASSERT_EQ(tree.GetSelectedItem(), dlg.FindDeviceItem(1));

    // 属性 (the last item) by the Menu key: the dialog shows south.
    CString shownName;
    prompts.onModal[IDD_DLG_DEVICE_INFO] = [&](CDialog& d) {
      EXPECT_TRUE(xFocusIn(d));
      d.GetDlgItemText(IDC_DI_NODE_NAME, shownName);
      screenShot("tree_device_properties");
      press("Escape", [&] { return d.ended(); });
    };
    whenMenuShows([&](QWidget*) {
      screenShot("tree_device_menu");
      x11::keys("Up Return");  // from nothing chosen, Up wraps to 属性
    });
    press("Menu", [&] { return !shownName.IsEmpty(); });
    ASSERT_EQ(prompts.menus.size(), 1u);
    EXPECT_EQ(prompts.menus.back().items.size(), 5u);
    EXPECT_EQ(shownName, CString("dev1"));

    // 注销 (the second item) by Shift+F10: south goes, north stays.
    ASSERT_TRUE(xFocusIn(dlg));
    whenMenuShows([](QWidget*) { x11::keys("Down Down Return"); });
    press("shift+F10", [&] { return g_DeviceTable[1].loginId < 0; });
    EXPECT_EQ(simEvents(*sim_, 1, mvdevsim::Event::Logout), 1);
    EXPECT_EQ(simEvents(*sim_, 0, mvdevsim::Event::Logout), 0);
    EXPECT_GE(g_DeviceTable[0].loginId, 0);

    // 删除 (the third item): asked, then south's entry is free and its item gone. (The keys wait
    // for the X focus to come back from the closed menu.)
    ASSERT_TRUE(xFocusIn(dlg));
    whenMenuShows([](QWidget*) { x11::keys("Down Down Down Return"); });
    press("shift+F10", [&] { return g_DeviceTable[1].channelCount == -1; });
    EXPECT_EQ(prompts.boxTexts().back().rfind("确定要删除该结点", 0), 0u);
    EXPECT_EQ(dlg.FindDeviceItem(1), nullptr);
    EXPECT_NE(g_DeviceTable[0].channelCount, -1);

    // A channel of north: 通道属性 (the second item) shows that channel.
    ASSERT_TRUE(xFocusIn(dlg));
    clickItem(tree, tree.GetRootItem());
    press("Down Right Down Down", [&] { return mw.m_iCurDeviceIndex == 0 && mw.m_iCurChanIndex == 1; });
    CString channelName;
    prompts.onModal[IDD_DLG_CHANNEL_INFO] = [&](CDialog& d) {
      EXPECT_TRUE(xFocusIn(d));
      d.GetDlgItemText(IDC_CI_NAME, channelName);
      press("Escape", [&] { return d.ended(); });
    };
    whenMenuShows([](QWidget*) { x11::keys("Down Down Return"); });
    press("shift+F10", [&] { return !channelName.IsEmpty(); });
    ASSERT_GE(prompts.menus.size(), 4u);
    EXPECT_EQ(prompts.menus.back().items.size(), 2u);
    EXPECT_EQ(channelName, CString(g_DeviceTable[0].channels[1].name));
  });
}

// On the configuration page the panes lie over the right column's buttons: Tab reaches none of
// them (nothing the user cannot see takes a key), and back on the preview page they are there again.
TEST_F(RealWindowKeys, TabOnTheConfigurationPageReachesNothingItsPanesCover) {
  start({testsupport::simDevice("cams", 2)});
  mwtest::namedSimEntry(0, sim_->port(0));
  run(prompts_, [&](CMirovarDlg& dlg) {
    const std::vector<int> column = {IDC_BTN_OTHER, IDC_BTN_RECORD, IDC_BTN_PLAY, IDC_COMBO_WND_NUM,
                                     IDC_BTN_TALK,  IDC_COMBO_NET_DELAY, IDC_BTN_KEY_FRAME};
    clickControl(*dlg.GetDlgItem(IDC_BTN_CONFIG));
    ASSERT_EQ(mwtest::fields(dlg).m_iPage, 1);
    screenShot("config_page");
    std::vector<int> reached;
    for (int i = 0; i < 60; ++i) {
      press("Tab");
      CWnd* focus = CWnd::GetFocus();
      if (focus && focus->GetParent() == &dlg) reached.push_back(focus->GetDlgCtrlID());
    }
    for (int id : column) {
      EXPECT_EQ(std::count(reached.begin(), reached.end(), id), 0) << id;
      EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowVisible()) << id;
    }
    EXPECT_GT(std::count(reached.begin(), reached.end(), static_cast<int>(IDC_TREE_DEVICE)), 0);
    clickControl(*dlg.GetDlgItem(IDC_BTN_RECORD_ALL));  // 实时录像: back to the preview page
    ASSERT_EQ(mwtest::fields(dlg).m_iPage, 0);
    for (int id : column) EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowVisible()) << id;
  });
}

// Arrows over devices that cannot be reached log in nothing on the way: only the device the keys
// rest on logs in, once the pause has passed (the window's timer, stepped here).
TEST_F(RealWindowKeys, ArrowStepsLogInOnlyTheDeviceTheKeysRestOn) {
  start({testsupport::simDevice("first", 1), testsupport::simDevice("last", 1)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, mwtest::freePort());  // nobody there
  mwtest::namedSimEntry(2, mwtest::freePort());
  mwtest::namedSimEntry(3, sim_->port(1));
  win::clock::useManual(1000, 1772874302000LL);
  run(prompts_, [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    CTreeCtrl& tree = mw.m_treeDevice;
    clickItem(tree, tree.GetRootItem());
    press("Down Down Down Down", [&] { return mw.m_iCurDeviceIndex == 3; });
    mfc::processEvents(100);
    EXPECT_EQ(g_DeviceTable[3].loginId, -1) << "no login while the keys move";
    win::clock::advance(kKeyLoginPauseMs);
    ASSERT_TRUE(waitFor([&] { return g_DeviceTable[3].loginId >= 0; }));
    dlg.JoinLoginThreads();
    mfc::processEvents(50);
    EXPECT_EQ(loggedRows(dlg, "FAIL", "MVNET_Login_V30"), 0);
    EXPECT_EQ(simEvents(*sim_, 0, mvdevsim::Event::LoginOk), 0) << "passed over";
    EXPECT_EQ(simEvents(*sim_, 1, mvdevsim::Event::LoginOk), 1);
    EXPECT_TRUE(prompts_.boxes.empty()) << ::testing::PrintToString(prompts_.boxTexts());
    // Resting on a device that cannot be reached: one failed login, no box.
    press("Up");
    win::clock::advance(kKeyLoginPauseMs);
    ASSERT_TRUE(waitFor([&] { return loggedRows(dlg, "FAIL", "MVNET_Login_V30") == 1; }));
    dlg.JoinLoginThreads();
    EXPECT_EQ(loggedRows(dlg, "FAIL", "MVNET_Login_V30"), 1);
    EXPECT_TRUE(prompts_.boxes.empty()) << ::testing::PrintToString(prompts_.boxTexts());
  });
}

// After 停止, and after a failed login, the first Enter on a device previews its channels.
TEST_F(RealWindowKeys, FirstEnterAfterAStopOrAFailedLoginPreviews) {
  runLoggedIn(testsupport::simDevice("cams", 2), [&](CMirovarDlg& dlg, CTreeCtrl& tree) {
    auto mw = mwtest::fields(dlg);
    press("Return", [&] { return sim_->liveStreams(0) == 2; });
    clickControl(mw.m_btnPlay);  // 停止
    ASSERT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 0; }));
    clickItem(tree, dlg.FindDeviceItem(0));
    press("Return", [&] { return sim_->liveStreams(0) == 2; });
    screenShot("tree_enter_after_stop");
    press("Return", [&] { return sim_->liveStreams(0) == 0; });

    // Logged out; the login then fails once (a box), and the next Enter, with the device back,
    // previews.
    ASSERT_TRUE(dlg.Logout(0, dlg.FindDeviceItem(0)));
    sim_->setLoginFault(0, MVNET_PASSWORD_ERROR);
    const size_t boxes = prompts_.boxes.size();
    press("Return", [&] { return prompts_.boxes.size() > boxes; });
    EXPECT_EQ(g_DeviceTable[0].loginId, -1);
    sim_->setLoginFault(0, 0);
    press("Return", [&] { return sim_->liveStreams(0) == 2; });
    dlg.StopAllPreviews();
  });
}

// Enter held 2 s, the server repeating it as a person's keyboard does (after 300 ms, 30 a second),
// acts once: on a channel of the device tree its preview starts and keeps running, on a device
// its channels' previews likewise, and on 开始对讲 one talk starts and stays.
TEST_F(RealWindowKeys, EnterHeldActsOnceInTheTreeAndOnStartTalk) {
  const std::string mic = ::testing::TempDir() + "mv_keys_enter_mic.raw";
  std::ofstream(mic, std::ios::binary).write(std::string(16000 * 2 * 30, '\0').data(), 16000 * 2 * 30);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", mic.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", (::testing::TempDir() + "mv_keys_enter_played.raw").c_str(), 1);
  auto device = testsupport::simDevice("cams", 2);
  device.audioChannels = 1;
  runLoggedIn(device, [&](CMirovarDlg& dlg, CTreeCtrl& tree) {
    const HTREEITEM item = dlg.FindDeviceItem(0);
    auto requests = [&](uint32_t op) {
      int n = 0;
      for (const auto& e : sim_->events(0)) n += e.kind == mvdevsim::Event::DeviceRequest && e.command == op;
      return n;
    };
    auto holdEnter = [&] {
      x11::autoRepeatRate(300, 30);
      hold("Return", 2000);
      x11::autoRepeatRate();
      EXPECT_TRUE(waitFor([] { return GetKeyState(VK_RETURN) >= 0; }));
      mfc::processEvents(200);
    };
    const struct {
      const char* name;
      std::function<void()> before;  // the keyboard to where Enter is held
      int streams;                   // previews asked for, and running after the hold
    } cases[] = {
        {"a channel of the tree",
         [&] {
           press("Right", [&] { return tree.GetChildItem(item) != nullptr; });
           const HTREEITEM first = tree.GetChildItem(item);
           press("Down", [&] { return tree.GetSelectedItem() == first; });
         },
         1},
        {"the device in the tree", [&] { clickItem(tree, dlg.FindDeviceItem(0)); }, 2},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(c.before());
      ASSERT_EQ(CWnd::GetFocus(), &tree);
      sim_->clearEvents(0);
      holdEnter();
      EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == c.streams; }));
      mfc::processEvents(200);
      EXPECT_EQ(simEvents(*sim_, 0, mvdevsim::Event::RealPlay), c.streams) << "previews asked for";
      EXPECT_EQ(simEvents(*sim_, 0, mvdevsim::Event::StreamEnded), 0) << "the hold stopped a preview";
      EXPECT_EQ(sim_->liveStreams(0), c.streams) << "left running";
      screenShot("tree_enter_held");
      dlg.StopAllPreviews();
      ASSERT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 0; }));
    }

    // 开始对讲 reached by Tab, Enter held on it.
    int ran = 0;
    prompts_.onModal[IDD_DLG_VOICE_TALK] = [&](CDialog& d) {
      ++ran;
      // A failed assertion leaves the dialog ended, so that the test fails instead of waiting.
      const std::unique_ptr<CDialog, void (*)(CDialog*)> ends(&d, [](CDialog* open) {
        if (open->GetSafeHwnd() && !open->ended()) open->EndDialog(IDCANCEL);
      });
      ASSERT_TRUE(xFocusIn(d));
      for (int i = 0; i < 6 && CWnd::GetFocus() != d.GetDlgItem(IDC_VT_START); ++i) {
        CWnd* at = CWnd::GetFocus();
        press("Tab", [&] { return CWnd::GetFocus() != at; });
      }
      ASSERT_EQ(CWnd::GetFocus(), d.GetDlgItem(IDC_VT_START));
      sim_->clearEvents(0);
      holdEnter();
      EXPECT_TRUE(waitFor([&] { return sim_->voiceLinks(0) == 1; }));
      mfc::processEvents(200);
      EXPECT_EQ(requests(static_cast<uint32_t>(mvnet::proto::kVoiceStart)), 1) << "talks started";
      EXPECT_EQ(sim_->voiceLinks(0), 1) << "the talk left running";
      EXPECT_GE(g_lVoiceComHandle, 0);
      screenShot("voice_talk_enter_held");
      clickControl(*d.GetDlgItem(IDC_VT_STOP));
      EXPECT_EQ(g_lVoiceComHandle, -1);
      press("Escape", [&] { return d.ended(); });
    };
    prompts_.menuAnswers.push_back(ID_MENU_VOICE_TALK);
    clickControl(*dlg.GetDlgItem(IDC_BTN_OTHER));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(waitFor([&] { return sim_->voiceLinks(0) == 0; }));
  });
}

// With 获取IPServer上的设备IP地址 ticked, Enter looks the device's address up on the server, as
// 获取地址 does, and adds nothing; 添加 then adds the address found.
TEST_F(RealWindowKeys, EnterWithTheLookUpTickedLooksTheAddressUp) {
  auto device = testsupport::simDevice("remote", 1);
  start({device});
  const uint16_t server = sim_->startResolveServer();
  ASSERT_NE(server, 0);
  std::strcpy(LOCAL_SETTINGS.lastIpServer, "127.0.0.1");
  run(prompts_, [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    bool ran = false;
    prompts_.onModal[IDD_DLG_ADD_DEVICE] = [&](CDialog& d) {
      auto& add = static_cast<CDlgAddDevice&>(d);
      ASSERT_TRUE(xFocusIn(d));
      clickControl(*d.GetDlgItem(IDC_CHECK_RESOLVE));
      ASSERT_EQ(d.IsDlgButtonChecked(IDC_CHECK_RESOLVE), BST_CHECKED);
      clickControl(*d.GetDlgItem(IDC_EDIT_SERVER_PORT));
      press("ctrl+a");
      x11::type(std::to_string(server));
      clickControl(*d.GetDlgItem(IDC_EDIT_PASSWORD));
      press("ctrl+a");
      x11::type(testsupport::kSimPassword);
      clickControl(*d.GetDlgItem(IDC_EDIT_DEVICE_NAME));
      x11::type("remote");
      CString port;
      press("Return", [&] {
        d.GetDlgItemText(IDC_EDIT_PORT, port);
        return port == CString(std::to_string(sim_->port(0)).c_str());
      });
      EXPECT_FALSE(d.ended());
      EXPECT_EQ(simEvents(*sim_, 0, mvdevsim::Event::LoginOk), 0);
      EXPECT_FALSE(add.m_ctrlDeviceIp.IsBlank());
      screenShot("add_device_looked_up");
      clickControl(*d.GetDlgItem(IDC_BTN_ADD));
      EXPECT_TRUE(d.ended());
      ran = true;
    };
    clickItem(mw.m_treeDevice, mw.m_treeDevice.GetRootItem(), 3);  // a right click
    ASSERT_TRUE(waitFor([&] { return ran; }));
    EXPECT_EQ(simEvents(*sim_, 0, mvdevsim::Event::LoginOk), 1);
    EXPECT_GE(g_DeviceTable[0].loginId, 0);
  });
}

// A day chosen in 本地录像计划表 after typing segments asks first: 取消 keeps the day and the
// typing (asked once), 是 stores the day as 确定 does (an hour out of range is refused with its box,
// and the day stays), 否 drops the typing; a day without typing changes unasked. The day list is
// used by the X pointer and keys in the real dialog.
TEST_F(RealWindowKeys, TheRecordScheduleAsksBeforeAnotherDayDropsTypedSegments) {
  run(prompts_, [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    std::memset(LOCAL_SETTINGS.recordSchedule, 0, sizeof LOCAL_SETTINGS.recordSchedule);
    clickControl(*dlg.GetDlgItem(IDC_BTN_CONFIG));
    clickControl(*mw.m_pDlgConfigAll->GetDlgItem(IDC_CA_LOCAL));
    CDlgLocalConfig& pane = *mw.m_pDlgLocalConfig;
    clickControl(*pane.GetDlgItem(IDC_LC_AUTO_RECORD));
    ASSERT_TRUE(pane.GetDlgItem(IDC_LC_SCHEDULE)->IsWindowEnabled());
    bool ran = false;
    prompts_.onModal[IDD_DLG_LOCAL_RECORD_SCHEDULE] = [&](CDialog& d) {
      ran = true;
      ASSERT_TRUE(xFocusIn(d));
      auto* days = static_cast<CComboBox*>(d.GetDlgItem(IDC_LS_DAY));
      const auto& monday = LOCAL_SETTINGS.recordSchedule[1][0];
      auto shown = [&](int k) { return d.GetDlgItemInt(static_cast<int>(IDC_LS_FIRST_EDIT + k)); };
      auto typeInto = [&](int k, const char* text) {
        CWnd& edit = *d.GetDlgItem(static_cast<int>(IDC_LS_FIRST_EDIT + k));
        clickControl(edit);
        press("ctrl+a");
        x11::type(text);
        EXPECT_TRUE(waitFor([&] { return edit.GetWindowTextString() == CString(text); })) << text;
      };
      // The list opened by a click, the arrows to the entry, Enter.
      auto pickDay = [&](int entry) {
        const int from = days->GetCurSel();
        clickControl(*days);
        ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; })) << "the day list opens";
        std::string keys;
        for (int i = from; i < entry; ++i) keys += "Down ";
        for (int i = entry; i < from; ++i) keys += "Up ";
        press(keys + "Return", [] { return QApplication::activePopupWidget() == nullptr; });
        mfc::processEvents(60);
      };
      const std::string question =
          "显示的修改还没有保存，重新读取会丢失这些修改。\n是：先保存；否：放弃这些修改；取消：留在当前的选择。";

      typeInto(0, "8");
      typeInto(2, "12");
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDCANCEL};
      pickDay(1);
      ASSERT_EQ(prompts_.boxes.size(), 1u) << "asked before 星期二 loads";
      EXPECT_EQ(prompts_.boxes[0].text, question);
      EXPECT_EQ(prompts_.boxes[0].type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
      mfc::processEvents(100);
      EXPECT_EQ(prompts_.boxes.size(), 1u) << "putting 星期一 back asks nothing again";
      EXPECT_EQ(days->GetCurSel(), 0);
      EXPECT_EQ(shown(0), 8u);
      EXPECT_EQ(shown(2), 12u);
      EXPECT_EQ(monday.start, 0);

      typeInto(0, "25");
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDYES};
      pickDay(1);
      ASSERT_EQ(prompts_.boxes.size(), 2u);
      EXPECT_EQ(prompts_.boxes[1].text, "小时范围在0 -- 24之间");
      EXPECT_EQ(days->GetCurSel(), 0) << "a refused store keeps the day";
      EXPECT_EQ(shown(0), 25u);
      EXPECT_EQ(monday.start, 0);

      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDNO};
      pickDay(1);
      ASSERT_EQ(prompts_.boxes.size(), 1u);
      EXPECT_EQ(days->GetCurSel(), 1);
      EXPECT_EQ(monday.start, 0);
      pickDay(0);
      EXPECT_EQ(prompts_.boxes.size(), 1u) << "nothing typed on 星期二: no question";
      EXPECT_EQ(shown(0), 0u) << "the typing was dropped";
      EXPECT_EQ(shown(2), 0u);

      typeInto(0, "8");
      typeInto(2, "12");
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDYES};
      pickDay(1);
      ASSERT_EQ(prompts_.boxes.size(), 1u);
      EXPECT_EQ(days->GetCurSel(), 1);
      EXPECT_EQ(monday.start, 800);
      EXPECT_EQ(monday.stop, 1200);
      EXPECT_TRUE(d.GetDlgItem(IDC_LS_COPY)->IsWindowEnabled()) << "as after 确定";
      pickDay(0);
      EXPECT_EQ(prompts_.boxes.size(), 1u);
      EXPECT_EQ(shown(0), 8u);
      EXPECT_EQ(shown(2), 12u);
      screenShot("record_schedule_day_change");
      clickControl(*d.GetDlgItem(IDC_LS_EXIT));
      if (!d.ended()) d.EndDialog(IDCANCEL);
    };
    clickControl(*pane.GetDlgItem(IDC_LC_SCHEDULE));
    EXPECT_TRUE(ran);
  });
}

// A click on the main window while 添加设备 is up leaves the keyboard in the dialog: the X input
// focus stays there and the next letters typed land in the field being typed in; Esc still closes it.
TEST_F(RealWindowKeys, AClickOnTheMainWindowBehindAddDeviceLeavesTheKeyboardInTheDialog) {
  run(prompts_, [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    bool ran = false;
    prompts_.onModal[IDD_DLG_ADD_DEVICE] = [&](CDialog& d) {
      ASSERT_TRUE(xFocusIn(d));
      CWnd& name = *d.GetDlgItem(IDC_EDIT_NODE_NAME);
      clickControl(name);
      press("ctrl+a");
      x11::type("ab");
      ran = true;
      if (!waitFor([&] { return name.GetWindowTextString() == CString("ab"); })) {
        ADD_FAILURE() << "typed before the click: '" << name.GetWindowTextString().GetString() << "'";
        d.EndDialog(IDCANCEL);
        return;
      }
      // The main window's far corner, where the dialog centred on it does not reach.
      RECT owner{}, dialog{};
      dlg.GetWindowRect(&owner);
      d.GetWindowRect(&dialog);
      EXPECT_LT(owner.left + 30, dialog.left);
      rwx::ServerClicks clicks;
      EXPECT_TRUE(clicks.click(owner.left + 30, owner.top + 60)) << "the click reached the program";
      mfc::processEvents(20);  // what the click posted
      EXPECT_TRUE(xFocusIn(d)) << x11::inputFocus();
      x11::type("cd");
      EXPECT_TRUE(waitFor([&] { return name.GetWindowTextString() == CString("abcd"); }))
          << name.GetWindowTextString().GetString();
      screenShot("add_device_after_owner_click");
      press("Escape", [&] { return d.ended(); });
      if (!d.ended()) d.EndDialog(IDCANCEL);
    };
    clickItem(mw.m_treeDevice, mw.m_treeDevice.GetRootItem(), 3);  // a right click
    ASSERT_TRUE(waitFor([&] { return ran; }));
  });
}

}  // namespace
