// The device tree, login, add device and the properties dialogs of the main window (offscreen),
// against the device simulator.
#include <device_dialogs.h>
#include <dlg_remote_cfg.h>
#include <tree_images.h>
#include <mirovar_dlg.h>

#include <shell/client_helpers.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>

#include <win/clock.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;
using mwtest::freePort;
using mwtest::waitFor;

// GetDlgItemText hands the text back through its reference argument; wrapping it lets a check
// compare a control's text in one expression.
CString dlgText(CDialog& d, int id) {
  CString t;
  d.GetDlgItemText(id, t);
  return t;
}

// Extends the shared test configuration with what these tests look at. The serial is derived from
// the name, so device "a" reports "SNa", and the multicast address is the same for each device.
// The base call is qualified because this function has the same name.
mvdevsim::DeviceConfig simDevice(const std::string& name, int analog, int ip) {
  mvdevsim::DeviceConfig d = testsupport::simDevice(name, analog);
  d.serial = "SN" + name;
  d.ipChannels = ip;
  d.multicast = "239.0.0.7";
  return d;
}

// Base of the device tests. A test calls start() with its simulator configurations, then
// addEntry() for the table entries it wants filled beforehand, then run() with the checks. That
// order matters, because addEntry() asks the simulator for the port it writes into the entry.
class Devices : public mwtest::SimMainWindowTest {
 protected:
  // Entry i of the table for simulator device i (not logged in).
  void addEntry(int i, const char* password = "12345", int simIndex = -1) {
    // A negative simIndex pairs entry i with simulator i. Any other value lets entries share a
    // simulator: addEntry(3, "12345", 2) gives entry 3 the port of simulator 2. The password is
    // stored as given, so a wrong one shows up at login and not here.
    mwtest::namedSimEntry(i, sim_->port(static_cast<size_t>(simIndex < 0 ? i : simIndex)), password);
  }
  // Runs the main window; `check` runs once it is up, then the exit path ends it. The command
  // line names a closed port, so the start-up probe fills nothing.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    // An ASSERT that fails inside check returns from that lambda alone, so the exit path still
    // runs after it and the window does not stay open.
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  // Null when the entry has no item in the tree, which the tests use to show that a refused add
  // left nothing behind. They mostly ask again before each use, so that they need not rely on a
  // handle taken before a login.
  HTREEITEM deviceItem(CMirovarDlg& dlg, int d) { return dlg.FindDeviceItem(d); }
  // Starts at the first child and follows the siblings, so the texts come in tree order and
  // grandchildren are left out. An item without children gives an empty vector.
  std::vector<std::string> childTexts(CMirovarDlg& dlg, HTREEITEM item) {
    auto mw = mwtest::fields(dlg);
    std::vector<std::string> out;
    for (HTREEITEM c = mw.m_treeDevice.GetChildItem(item); c;
         c = mw.m_treeDevice.GetNextSiblingItem(c))
      out.emplace_back(mw.m_treeDevice.GetItemText(c).GetString());
    return out;
  }
  int image(CMirovarDlg& dlg, HTREEITEM item) { return mwtest::treeImage(dlg, item); }
  bool logged(CMirovarDlg& dlg, const char* state, const char* text) {
    return mwtest::operationLogged(dlg, state, text);
  }
  // The user confirms a dialog: Enter where the keyboard is (its picture kept for review), or a
  // click on its OK button.
  static void confirm(CDialog& d, bool enter, int ok, const char* shotName) {
    if (enter) {
      // The picture is taken before the key, since Enter may close the dialog.
      mwtest::shot(d, shotName);
      sim::key(&d, VK_RETURN);
    } else {
      sim::click(d.GetDlgItem(ok), POINT{4, 4});
    }
  }
};

// Three entries meet the three outcomes of a login by click: accepted, refused for its password,
// and unreachable. Each case checks the current device, the login id and the message box, then
// either the untouched entry or the freshly built channel items.
TEST_F(Devices, TreeClickLogsInOrShowsWhyNot) {
  start({simDevice("a", 4, 0), simDevice("b", 4, 0), simDevice("c", 4, 0)});
  addEntry(0);
  addEntry(1, "wrong");
  addEntry(2);
  uint16_t closed = freePort();
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    // Replaces the simulator port that addEntry(2) stored. The entry keeps its place in the table
    // and the tree, but connecting to it fails, which is what the third case needs.
    g_DeviceTable[2].port = closed;
    const struct {
      int device;
      bool loggedIn;
      const char* box;
    } cases[] = {{0, true, nullptr},
                 {1, false, "用户名密码错误!"},
                 {2, false, "由于网络原因（如IP有误）， 连接失败!"}};
    for (const auto& c : cases) {
      // The list of boxes grows through the whole test, so each case compares against the count it
      // started with.
      size_t boxes = prompts_.boxes.size();
      HTREEITEM item = deviceItem(dlg, c.device);
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, item));
      EXPECT_EQ(mw.m_iCurDeviceIndex, c.device);
      // -1 stands for "no channel": the click landed on the device item itself.
      EXPECT_EQ(mw.m_iCurChanIndex, -1);
      EXPECT_EQ(g_DeviceTable[c.device].loginId >= 0, c.loggedIn) << c.device;
      if (c.box) {
        ASSERT_EQ(prompts_.boxes.size(), boxes + 1) << c.device;
        EXPECT_EQ(prompts_.boxes.back().text, c.box);
        EXPECT_EQ(g_DeviceTable[c.device].channelCount, 1);  // entry left as it was
      } else {
        EXPECT_EQ(prompts_.boxes.size(), boxes);
        // Icon 2 until the posted device state recomputes it (also 2: not armed, no alarm).
        EXPECT_EQ(g_DeviceTable[c.device].treeIcon, 2);
        // Four analogue channels and no IP channels give exactly these four children, already
        // present when the click returns.
        EXPECT_EQ(childTexts(dlg, item),
                  (std::vector<std::string>{"Camera1", "Camera2", "Camera3", "Camera4"}));
        EXPECT_STREQ(g_DeviceTable[c.device].multicastAddress, "239.0.0.7");
      }
    }
    // Lets posted messages be handled before the log and the item images are read; the images
    // follow a posted state, not the click itself.
    mfc::processEvents(50);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_Login_V30"));
    EXPECT_TRUE(logged(dlg, "FAIL", "MVNET_Login_V30"));
    // Image 2 goes with a device that is logged in and quiet, image 1 with one that is not logged
    // in.
    EXPECT_EQ(image(dlg, deviceItem(dlg, 0)), 2);
    EXPECT_EQ(image(dlg, deviceItem(dlg, 1)), 1);
    // A second click on a logged-in device logs nothing in again.
    sim_->clearEvents(0);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, deviceItem(dlg, 0)));
    mfc::processEvents(50);
    EXPECT_TRUE(sim_->events(0).empty());
  });
}

// The selection moved by keys chooses the current device and channel as a click does: the open
// page shows it and the device commands act on it. Its login runs without boxes and only for the
// device the keys rest on (the pause stepped on the manual clock); a click logs in once and a
// right click not at all.
TEST_F(Devices, TreeKeysChooseTheDeviceTheCommandsActOn) {
  // With the manual clock the pause after a key cannot run out by itself. It ends only where the
  // test advances the clock, so the passes over bravo, delta and charlie stay shorter than the
  // pause however slow the machine is.
  win::clock::useManual(1000, 1772874302000LL);
  // The destructor puts the real clock back when the test body is left, including by an early
  // return from a failed ASSERT, so later tests do not run on a frozen clock.
  struct RealClockAfter {
    ~RealClockAfter() { win::clock::useReal(); }
  } realClockAfter;
  start({simDevice("north", 2, 0), simDevice("south", 2, 0), simDevice("east", 2, 0)});
  const char* names[] = {"alpha", "bravo", "charlie", "delta"};
  for (int i = 0; i < 4; ++i) {
    // Four entries share three simulators: i = 0, 1, 2, 3 gives simulators 0, 1, 2, 2. Entry 3
    // needs a valid port only until it is pointed at the closed one below.
    addEntry(i, "12345", std::min(i, 2));
    // The table names differ on purpose from the names the devices report. Bravo in the table is
    // "south" on the device, so a later check can tell whether a text came from the entry or was
    // read from the device.
    std::strcpy(g_DeviceTable[i].name, names[i]);
  }
  const uint16_t closed = freePort();
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    CTreeCtrl& tree = mw.m_treeDevice;
    g_DeviceTable[3].port = closed;  // delta cannot be reached
    // A right click chooses without logging in; the click after it logs in once.
    prompts_.menuAnswers.push_back(0);
    // The answer 0 queued above closes the context menu without a command, which leaves the choice
    // of the device as the right click's sole effect.
    ASSERT_TRUE(sim::clickTreeItem(&tree, deviceItem(dlg, 2), sim::Button::Right));
    EXPECT_EQ(mw.m_iCurDeviceIndex, 2);
    // Gives a login that was wrongly started time to reach the simulator before its event list is
    // expected to be empty.
    mfc::processEvents(100);
    EXPECT_TRUE(sim_->events(2).empty());
    EXPECT_EQ(g_DeviceTable[2].loginId, -1);
    ASSERT_TRUE(sim::clickTreeItem(&tree, deviceItem(dlg, 0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    mfc::processEvents(100);
    int logins = 0;
    // Adds one for each accepted login. The expected total of 1 rules out a click that logs in
    // both through the selection change and through the click itself.
    for (const auto& e : sim_->events(0)) logins += e.kind == mvdevsim::Event::LoginOk;
    EXPECT_EQ(logins, 1);

    // Each key moves the choice; the device the keys rest on logs in meanwhile, without a box.
    // Choosing a device acknowledges its alarm as a click does.
    g_DeviceTable[1].alarmState = 1;
    const size_t boxes = prompts_.boxes.size();
    // The walk starts on alpha, clicked above. Down reaches bravo, End delta as the last visible
    // item, Home the root, and the letter C finds charlie by its name. Up returns to bravo, Right
    // opens it without moving, and two more Downs step onto its channels 0 and 1. The rows depend
    // on one another and cannot be reordered.
    const struct {
      UINT vk;
      int device;  // -1: the root
      int channel;
    } steps[] = {{VK_DOWN, 1, -1}, {VK_END, 3, -1}, {VK_HOME, -1, -1}, {'C', 2, -1},
                 {VK_UP, 1, -1},   {VK_RIGHT, 1, -1}, {VK_DOWN, 1, 0}, {VK_DOWN, 1, 1}};
    for (const auto& step : steps) {
      if (step.vk == VK_RIGHT) {
        // The device's own login may not be back yet: wait for it, so that its rebuild does
        // not fold the item just opened.
        win::clock::advance(kKeyLoginPauseMs);
        // Advancing the clock ends the pause for bravo, where the keys now rest. The login itself
        // takes real time, so its result is waited for, and the event processing after it lets the
        // tree rebuild finish before Right opens the item.
        ASSERT_TRUE(waitFor([&] { return g_DeviceTable[1].loginId >= 0; }));
        mfc::processEvents(50);
      }
      sim::key(&tree, step.vk);
      EXPECT_EQ(mw.m_iCurDeviceIndex, step.device) << step.vk;
      EXPECT_EQ(mw.m_iCurChanIndex, step.channel) << step.vk;
      // The alarm was set once before the walk, so the first step onto bravo has to clear it and
      // the later ones find it cleared.
      if (step.device == 1) EXPECT_EQ(g_DeviceTable[1].alarmState, 0);
    }
    // Delta and charlie were passed over: neither tried to log in.
    win::clock::advance(kKeyLoginPauseMs);
    // A login still under way could add its log line after the check. Joining the threads first
    // and handling their messages next makes the absence of a failure meaningful: delta's port is
    // closed, so an attempt on it would have been logged as FAIL.
    dlg.JoinLoginThreads();
    mfc::processEvents(50);
    EXPECT_FALSE(logged(dlg, "FAIL", "MVNET_Login_V30"));
    EXPECT_GE(g_DeviceTable[1].loginId, 0);
    EXPECT_EQ(g_DeviceTable[2].loginId, -1);
    EXPECT_EQ(prompts_.boxes.size(), boxes) << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_EQ(g_DeviceTable[3].loginId, -1);
    mwtest::shot(dlg, "tree_keys_preview");

    // The configuration shows the device the keys chose, and follows them.
    sim::key(&tree, VK_LEFT);  // back to bravo's item
    // The first Left went from the channel to its parent, this one folds the parent. Current
    // device 1 with channel -1 confirms that the selection is on bravo itself before the
    // configuration opens.
    sim::key(&tree, VK_LEFT);
    ASSERT_EQ(mw.m_iCurDeviceIndex, 1);
    ASSERT_EQ(mw.m_iCurChanIndex, -1);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_REMOTE));
    CDialog& devicePage = mw.m_pDlgRemoteCfg->m_subDlgDeviceCfg;
    ASSERT_TRUE(devicePage.IsWindowVisible());
    // "south" is the name the device reports, not the entry's "bravo", so the page has really read
    // its values from the chosen device.
    EXPECT_EQ(dlgText(devicePage, IDC_DC_NAME), CString("south"));
    // The clicks on the buttons belong to other windows; the keys that follow are meant for the
    // tree.
    tree.SetFocus();
    sim::key(&tree, VK_UP);
    EXPECT_EQ(mw.m_iCurDeviceIndex, 0);
    EXPECT_EQ(dlgText(devicePage, IDC_DC_NAME), CString("north"));
    sim::key(&tree, VK_DOWN);
    EXPECT_EQ(dlgText(devicePage, IDC_DC_NAME), CString("south"));
    mwtest::shot(dlg, "tree_keys_config");

    // 重启 names the device the keys chose and reaches it.
    prompts_.menuAnswers.push_back(ID_MENU_REBOOT);
    // Both answers have to be queued before the click, because the menu and the confirmation open
    // while the click is being handled.
    prompts_.boxAnswers.push_back(IDOK);
    const size_t before = prompts_.boxes.size();
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_MANAGE));
    ASSERT_GT(prompts_.boxes.size(), before);
    // boxes[before] is the first box the command raised; others may follow it. It carries the
    // table name and address, while the two reboot counts prove which device was really reached.
    EXPECT_EQ(prompts_.boxes[before].text, "确定要重启设备?\nbravo (127.0.0.1)");
    EXPECT_EQ(sim_->reboots(1), 1);
    EXPECT_EQ(sim_->reboots(0), 0);
  });
}

// Enter in the tree does what a double click does: on a channel its preview starts and stops.
// A device double clicked previews its channels and stays collapsed. Enter elsewhere still shows
// the test button.
TEST_F(Devices, TreeEnterAndDoubleClickPreview) {
  start({simDevice("a", 2, 0)});
  addEntry(0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    CTreeCtrl& tree = mw.m_treeDevice;
    CWnd* test = dlg.GetDlgItem(IDC_BTN_TEST);
    ASSERT_TRUE(sim::clickTreeItem(&tree, deviceItem(dlg, 0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    // Masks the state down to the expanded bit and looks the item up on each call, so it reports
    // the tree as it is at that moment.
    auto expanded = [&] { return (tree.GetItemState(deviceItem(dlg, 0), TVIS_EXPANDED) & TVIS_EXPANDED) != 0; };
    ASSERT_TRUE(sim::doubleClickTreeItem(&tree, deviceItem(dlg, 0)));
    // Two channels make two streams. The simulator notices a start or a stop a little after the
    // client acts, so its count is polled and not read once.
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 2; }));
    EXPECT_FALSE(expanded());
    ASSERT_TRUE(sim::doubleClickTreeItem(&tree, deviceItem(dlg, 0)));
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 0; }));
    EXPECT_FALSE(expanded());

    sim::key(&tree, VK_RIGHT);
    ASSERT_TRUE(expanded());
    sim::key(&tree, VK_DOWN);
    // From the opened device item the first Down selects channel 0 and the second channel 1.
    sim::key(&tree, VK_DOWN);
    ASSERT_EQ(mw.m_iCurChanIndex, 1);
    // Forgets the streams requested by the double clicks, so that the request found below can come
    // only from Enter.
    sim_->clearEvents(0);
    sim::key(&tree, VK_RETURN);
    EXPECT_GE(g_DeviceTable[0].channels[1].previewHandle, 0);
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 1; }));
    bool asked = false;
    // The protocol counts channels from 1, so table channel 1 is requested as channel 2.
    for (const auto& e : sim_->events(0)) asked |= e.kind == mvdevsim::Event::RealPlay && e.channel == 2;
    EXPECT_TRUE(asked);
    // Still hidden: the tree used up the Enter, and it did not go on to the main window's own
    // handling, which would show this button.
    EXPECT_FALSE(test->IsWindowVisible());
    mfc::processEvents(50);
    mwtest::shot(dlg, "tree_enter_preview");
    sim::key(&tree, VK_RETURN);
    EXPECT_EQ(g_DeviceTable[0].channels[1].previewHandle, -1);
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 0; }));
    // Enter must not close the main window, as the default handling of a dialog would.
    EXPECT_TRUE(dlg.IsWindowVisible());

    // Takes the keyboard away from the tree, so that this Enter reaches the main window and shows
    // the button.
    dlg.SetFocus();
    sim::key(&dlg, VK_RETURN);
    EXPECT_TRUE(test->IsWindowVisible());
  });
}

// Forty entries log in from one double click on the root, entry 7 with a wrong password. The test
// checks that its failure goes to the log without a box, holds up none of the others, and that
// each device item ends up complete and present once.
TEST_F(Devices, LoginAllLogsEveryDeviceInAtOnceAndShowsNoErrors) {
  constexpr int kDevices = 40;
  std::vector<mvdevsim::DeviceConfig> devices;
  for (int i = 0; i < kDevices; ++i) devices.push_back(simDevice("d" + std::to_string(i), 2, 2));
  start(devices);
  for (int i = 0; i < kDevices; ++i) addEntry(i, i == 7 ? "wrong" : "12345");
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    HTREEITEM root = mw.m_treeDevice.GetRootItem();
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, root));
    // The logins end in any order, so the condition looks at the whole table each time. Entry 7 is
    // left out, since its login id stays -1 and the wait would never succeed.
    ASSERT_TRUE(waitFor([&] {
      for (int i = 0; i < kDevices; ++i)
        if (i != 7 && g_DeviceTable[i].loginId < 0) return false;
      return true;
    }));
    // Waited for separately, because the refusal may arrive after the other logins are done.
    ASSERT_TRUE(waitFor([&] { return logged(dlg, "FAIL", "MVNET_Login_V30"); }));
    // The order matters: once the threads have ended they can post nothing more, and the event
    // processing that follows delivers what they left. The other way round, a late message could
    // miss the checks on the tree.
    dlg.JoinLoginThreads();
    mfc::processEvents(50);
    EXPECT_TRUE(prompts_.boxes.empty()) << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_EQ(g_DeviceTable[7].loginId, -1);
    for (int i = 0; i < kDevices; ++i) {
      if (i == 7) continue;
      HTREEITEM item = deviceItem(dlg, i);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(image(dlg, item), 2) << i;
      // Two analogue and two IP channels, the analogue ones first. The rebuild after the login
      // must fill the node without doubling its children.
      EXPECT_EQ(childTexts(dlg, item),
                (std::vector<std::string>{"Camera1", "Camera2", "IPCamera1", "IPCamera2"}))
          << i;
    }
    // Every device item is there once.
    int items = 0;
    for (HTREEITEM c = mw.m_treeDevice.GetChildItem(root); c;
         c = mw.m_treeDevice.GetNextSiblingItem(c))
      ++items;
    EXPECT_EQ(items, kDevices);
  });
}

TEST_F(Devices, StreamSettingsSurviveLogoutAndLogin) {
  start({simDevice("a", 4, 0)});
  addEntry(0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, deviceItem(dlg, 0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    // A reference into the global table, so the same name reads the record before the logout and
    // after the second login.
    CHANNEL_RECORD& ch = g_DeviceTable[0].channels[1];
    // The value does not fit a signed 32-bit literal, hence the cast. Its top bit is the stream
    // choice, as the channel properties test also reads it, and the low bit makes the rest of the
    // field non-zero, so losing either part would be noticed.
    ch.linkMode = static_cast<int32_t>(0x80000001u);
    ch.jpegSize = 3;
    // 0 differs from the 2 that an untouched channel shows at the end of this test, so a login
    // that filled in defaults again would be caught.
    ch.jpegQuality = 0;
    std::strcpy(g_DeviceTable[0].name, "renamed");
    prompts_.menuAnswers.push_back(ID_MENU_LOGOUT);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, deviceItem(dlg, 0), sim::Button::Right));
    ASSERT_EQ(prompts_.menus.size(), 1u);
    EXPECT_EQ(prompts_.menus[0].items.size(), 5u);  // 登录 注销 删除 - 属性
    // The logout has finished when the right click returns, as the menu answer was taken from the
    // queue during it.
    EXPECT_EQ(g_DeviceTable[0].loginId, -1);
    mfc::processEvents(50);
    EXPECT_EQ(image(dlg, deviceItem(dlg, 0)), 1);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, deviceItem(dlg, 0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    EXPECT_EQ(ch.linkMode, static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(ch.jpegSize, 3);
    EXPECT_EQ(ch.jpegQuality, 0);
    EXPECT_STREQ(g_DeviceTable[0].name, "renamed");
    // Channel 2 was not edited and keeps 2, the value that channel 1 would have fallen back to.
    EXPECT_EQ(g_DeviceTable[0].channels[2].jpegQuality, 2);
  });
}

// Three cases on one device: a previewing analogue channel, a recording IP channel, and an idle
// device. The first two must refuse the logout with a box and stay logged in; the last must log
// out without one.
TEST_F(Devices, LogoutIsRefusedWhileAChannelPreviewsOrRecords) {
  start({simDevice("a", 4, 4)});
  addEntry(0);
  run([&](CMirovarDlg& dlg) {
    const struct {
      int channel;
      bool preview, recording, refused;
    } cases[] = {{2, true, false, true}, {33, false, true, true}, {0, false, false, false}};
    for (const auto& c : cases) {
      ASSERT_TRUE(sim::clickTreeItem(&mwtest::fields(dlg).m_treeDevice, deviceItem(dlg, 0)));
      ASSERT_GE(g_DeviceTable[0].loginId, 0);
      CHANNEL_RECORD& ch = g_DeviceTable[0].channels[c.channel];
      // Only the record is marked; no stream or recording is started. That is enough because the
      // refusal is decided from these fields.
      if (c.preview) ch.previewHandle = 3;
      if (c.recording) ch.recording = 1;
      size_t boxes = prompts_.boxes.size();
      BOOL ok = dlg.Logout(0, deviceItem(dlg, 0));
      EXPECT_EQ(ok == FALSE, c.refused) << c.channel;
      EXPECT_EQ(g_DeviceTable[0].loginId >= 0, c.refused) << c.channel;
      if (c.refused) {
        ASSERT_EQ(prompts_.boxes.size(), boxes + 1);
        EXPECT_EQ(prompts_.boxes.back().text, "该设备有通道正在预览或录像");
      } else {
        EXPECT_EQ(prompts_.boxes.size(), boxes);
      }
      // Returns the channel to idle, so that the next case is judged by its own flags and the last
      // one finds nothing busy.
      ch.previewHandle = -1;
      ch.recording = 0;
    }
  });
}

TEST_F(Devices, MixedDeviceTreeShowsAnalogueAndIPChannels) {
  auto d = simDevice("mixed", 4, 4);
  // Counted from 1, so this is IPCamera3, which the checks below find at table channel 34 (32 + 3
  // - 1).
  d.offlineIpChannels = {3};
  start({d});
  addEntry(0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, deviceItem(dlg, 0)));
    HTREEITEM dev = deviceItem(dlg, 0);
    EXPECT_EQ(childTexts(dlg, dev),
              (std::vector<std::string>{"Camera1", "Camera2", "Camera3", "Camera4", "IPCamera1",
                                        "IPCamera2", "IPCamera3", "IPCamera4"}));
    // The login collapsed the device item; its channels are found all the same.
    mw.m_treeDevice.Expand(dev, TVE_COLLAPSE);
    HTREEITEM offline = dlg.FindChanItem(0, 34);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(mw.m_treeDevice.GetItemText(offline), CString("IPCamera3"));
    // Image 13 marks the offline IP channel, image 6 a channel that is online and idle.
    EXPECT_EQ(image(dlg, offline), 13);
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 35)), 6);
    // The four IP channels fill the indices 32 to 35, so 36 is the first one without an item.
    EXPECT_EQ(dlg.FindChanItem(0, 36), nullptr);
    // Channel states set their item's image.
    g_DeviceTable[0].channels[35].previewHandle = 1;
    g_DeviceTable[0].channels[35].recording = 1;
    // Carries the device index and the channel index. SendMessage returns after the handler has
    // run, so the image and the record can be checked without processing events; both must change
    // together, here from 6 to 9 for preview with recording.
    dlg.SendMessage(WM_CHANNEL_STATE, 0, 35);
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 35)), 9);
    EXPECT_EQ(g_DeviceTable[0].channels[35].treeIcon, 9);
    g_DeviceTable[0].channels[35] .previewHandle = -1;
    g_DeviceTable[0].channels[35].recording = 0;
    // While play-all runs the node is left alone.
    g_bPlayAll = 1;
    // Changes the record alone. The text in the tree then tells whether the rebuild did anything:
    // it stays "Camera1" while the flag is set and becomes "changed" once it is cleared.
    std::strcpy(g_DeviceTable[0].channels[0].name, "changed");
    dlg.RebuildDeviceTreeNode(0);
    EXPECT_EQ(childTexts(dlg, dev)[0], "Camera1");
    g_bPlayAll = 0;
    dlg.RebuildDeviceTreeNode(0);
    EXPECT_EQ(childTexts(dlg, dev)[0], "changed");
    // Still eight children, so the rebuild replaces the old items and does not append to them.
    EXPECT_EQ(childTexts(dlg, dev).size(), 8u);
  });
}

// The add-device dialog, filled by `fill`, then 添加 pressed. A dialog that stays open (a box
// was shown) is cancelled.
struct AddCase {
  std::function<void(CDlgAddDevice&)> fill;
};

// Adds a scripted run of the add-device dialog. The dialog is modal, so the script is registered
// before the click that opens it, and addWith() returns after the dialog has closed.
class AddDevice : public Devices {
 protected:
  void addWith(CMirovarDlg& dlg, const std::function<void(CDlgAddDevice&)>& fill,
               UINT button = IDC_BTN_ADD) {
    auto mw = mwtest::fields(dlg);
    // fill and button are captured by value because the handler stays registered after addWith()
    // has returned, until another one takes its place.
    prompts_.onModal[IDD_DLG_ADD_DEVICE] = [&, fill, button](CDialog& d) {
      auto& add = static_cast<CDlgAddDevice&>(d);
      fill(add);
      size_t boxes = prompts_.boxes.size();
      sim::click(add.GetDlgItem(static_cast<int>(button)), POINT{4, 4});
      // A new box means that the values were refused and the dialog is still open, so it has to be
      // ended here or the modal loop would go on. After a successful add the dialog has closed by
      // itself. With a button other than the add button it is cancelled in any case.
      if (prompts_.boxes.size() != boxes || button != IDC_BTN_ADD) add.EndDialog(IDCANCEL);
    };
    // Right click on the root starts add device at once.
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, mw.m_treeDevice.GetRootItem(),
                                   sim::Button::Right));
  }
  static void setAddress(CDlgAddDevice& add, BYTE a, BYTE b, BYTE c, BYTE d) {
    add.m_ctrlDeviceIp.SetAddress(a, b, c, d);
  }
};

// The table starts empty, so the new device takes entry 0. The test follows it from the dialog's
// fields through the login to the record and the tree item.
TEST_F(AddDevice, EmptyNameTakesTheAddressAndTheDeviceJoinsTheTree) {
  start({simDevice("a", 4, 2)});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    addWith(dlg, [&](CDlgAddDevice& add) {
      EXPECT_EQ(dlgText(add, IDC_EDIT_NODE_NAME), CString("dev00"));
      EXPECT_FALSE(add.GetDlgItem(IDC_IP_SERVER)->IsWindowEnabled());
      setAddress(add, 127, 0, 0, 1);
      // An empty name is accepted and replaced by the address, which both the record and the tree
      // item show below.
      add.SetDlgItemText(IDC_EDIT_NODE_NAME, "");
      add.SetDlgItemText(IDC_EDIT_PORT, std::to_string(sim_->port(0)).c_str());
      add.SetDlgItemText(IDC_EDIT_PASSWORD, "12345");
    });
    EXPECT_TRUE(prompts_.boxTexts().empty());
    const DEVICE_RECORD& r = g_DeviceTable[0];
    EXPECT_GE(r.loginId, 0);
    EXPECT_STREQ(r.name, "127.0.0.1");
    // Four analogue and two IP channels, as reported by the device at login.
    EXPECT_EQ(r.channelCount, 6);
    EXPECT_STREQ(r.serialNumber, "SNa");
    EXPECT_STREQ(r.multicastAddress, "239.0.0.7");
    EXPECT_EQ(mw.m_iCurDeviceIndex, 0);
    HTREEITEM item = dlg.FindDeviceItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(mw.m_treeDevice.GetItemText(item), CString("127.0.0.1"));
    EXPECT_EQ(childTexts(dlg, item).size(), 6u);
    EXPECT_EQ(mw.m_treeDevice.GetNextSiblingItem(item), nullptr);  // inserted once
  });
}

// Enter in any field adds the device as 添加 does: it logs in, joins the tree and is current;
// a refused value keeps the dialog open with its box.
TEST_F(AddDevice, EnterInAnyFieldAdds) {
  start({simDevice("a", 2, 0)});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    const struct {
      int field;
      const char* port;  // nullptr: the device's
      const char* box;
    } cases[] = {{IDC_EDIT_NODE_NAME, nullptr, nullptr}, {IDC_IP_DEVICE, nullptr, nullptr},
                 {IDC_EDIT_PORT, nullptr, nullptr},      {IDC_EDIT_USER, nullptr, nullptr},
                 {IDC_EDIT_PASSWORD, nullptr, nullptr},  {IDC_EDIT_PORT, "0", "非法的端口号!"}};
    // Counts the successful adds and so is also the free table entry that the next add will take.
    // The refused last case leaves it alone.
    int entry = 0;
    for (const auto& c : cases) {
      const size_t boxes = prompts_.boxes.size();
      // The simulator's events pile up over the cases. Remembering their number makes
      // events[logins] the first event that this add caused.
      const size_t logins = sim_->events(0).size();
      const std::string name = "enter" + std::to_string(entry);
      // Capturing the loop's variables by reference is enough, because the dialog opens and closes
      // within the click below, in the same pass of the loop.
      prompts_.onModal[IDD_DLG_ADD_DEVICE] = [&](CDialog& d) {
        auto& add = static_cast<CDlgAddDevice&>(d);
        setAddress(add, 127, 0, 0, 1);
        sim::typeText(static_cast<CEdit*>(add.GetDlgItem(IDC_EDIT_NODE_NAME)), name.c_str());
        const std::string port = c.port ? c.port : std::to_string(sim_->port(0));
        sim::typeText(static_cast<CEdit*>(add.GetDlgItem(IDC_EDIT_PORT)), port.c_str());
        sim::typeText(static_cast<CEdit*>(add.GetDlgItem(IDC_EDIT_PASSWORD)), "12345");
        // Typing moved the keyboard through three fields, so the field under test is clicked last.
        // The check after it makes sure that Enter really starts from there.
        sim::click(add.GetDlgItem(c.field), POINT{8, 8});  // in the field (an address: its first part)
        ASSERT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), c.field);
        if (entry == 0) mwtest::shot(add, "add_device_enter");
        sim::key(&add, VK_RETURN);
        // A channel count of -1 marks a free entry. If it is still there after Enter, the values
        // were refused and the dialog has to be ended by hand.
        if (g_DeviceTable[entry].channelCount == -1) add.EndDialog(IDCANCEL);  // still open
      };
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, mw.m_treeDevice.GetRootItem(), sim::Button::Right));
      if (c.box) {
        ASSERT_EQ(prompts_.boxes.size(), boxes + 1) << c.field;
        EXPECT_EQ(prompts_.boxes.back().text, c.box);
        EXPECT_EQ(g_DeviceTable[entry].channelCount, -1);
        EXPECT_EQ(dlg.FindDeviceItem(entry), nullptr);
        continue;
      }
      EXPECT_EQ(prompts_.boxes.size(), boxes) << ::testing::PrintToString(prompts_.boxTexts());
      EXPECT_GE(g_DeviceTable[entry].loginId, 0) << c.field;
      EXPECT_STREQ(g_DeviceTable[entry].name, name.c_str());
      HTREEITEM item = dlg.FindDeviceItem(entry);
      ASSERT_NE(item, nullptr) << c.field;
      EXPECT_EQ(mw.m_treeDevice.GetItemText(item), CString(name.c_str()));
      EXPECT_EQ(mw.m_iCurDeviceIndex, entry);
      const auto events = sim_->events(0);
      ASSERT_GT(events.size(), logins);
      EXPECT_EQ(events[logins].kind, mvdevsim::Event::LoginOk) << c.field;
      mw.m_treeDevice.Expand(item, TVE_COLLAPSE);  // the root stays in sight for the next add
      ++entry;
    }
  });
}

// Each row breaks one rule and expects its box, a free entry 0 and no tree item. As nothing is
// ever added, all rows start from the same empty table.
TEST_F(AddDevice, ValidationKeepsTheDialogOpen) {
  start({simDevice("a", 1, 0)});
  run([&](CMirovarDlg& dlg) {
    const struct {
      const char* port;
      const char* password;
      bool blankAddress;
      const char* box;
    } cases[] = {
        {"8000", "12345", true, "请输入设备地址!"},
        {"0", "12345", false, "非法的端口号!"},
        {"65536", "12345", false, "非法的端口号!"},
        {"-1", "12345", false, "非法的端口号!"},
        {"8000", "12345678901234567", false, "用户名和密码不能超过16位!"},
        // 16 characters pass the check; the device refuses the password.
        {nullptr, "1234567890123456", false, "用户名密码错误!"},
    };
    for (const auto& c : cases) {
      size_t boxes = prompts_.boxes.size();
      addWith(dlg, [&](CDlgAddDevice& add) {
        if (!c.blankAddress) setAddress(add, 127, 0, 0, 1);
        else add.m_ctrlDeviceIp.ClearAddress();
        // A null port means the simulator's real one, needed by the row that passes all checks and
        // has to reach the device to be refused.
        std::string port = c.port ? c.port : std::to_string(sim_->port(0));
        add.SetDlgItemText(IDC_EDIT_PORT, port.c_str());
        add.SetDlgItemText(IDC_EDIT_PASSWORD, c.password);
      });
      ASSERT_EQ(prompts_.boxes.size(), boxes + 1) << c.box;
      EXPECT_EQ(prompts_.boxes.back().text, c.box);
      // Holds for the last row too, where the login was tried: a refused login must give the entry
      // back.
      EXPECT_EQ(g_DeviceTable[0].channelCount, -1) << c.box;
      EXPECT_EQ(dlg.FindDeviceItem(0), nullptr);
    }
  });
}

TEST_F(AddDevice, BatchAddUsesFreeEntriesOnly) {
  start({simDevice("a", 1, 0)});
  addEntry(2, "12345", 0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    addWith(dlg, [&](CDlgAddDevice& add) {
      add.SetDlgItemText(IDC_EDIT_NODE_NAME, "All.5");
      setAddress(add, 10, 1, 2, 20);
      add.SetDlgItemText(IDC_EDIT_PORT, "8001");
    });
    EXPECT_TRUE(prompts_.boxTexts().empty());
    // Entries 0, 1, 3, 4, 5: entry 2 was in use and keeps its device.
    const struct {
      int entry;
      const char* address;
    } want[] = {{0, "10.1.2.20"}, {1, "10.1.2.21"}, {3, "10.1.2.22"}, {4, "10.1.2.23"},
                {5, "10.1.2.24"}};
    for (const auto& w : want) {
      const DEVICE_RECORD& r = g_DeviceTable[w.entry];
      EXPECT_STREQ(r.address, w.address) << w.entry;
      EXPECT_STREQ(r.name, w.address);
      // Batch entries are stored without being logged in, which is also why their items show image
      // 1 and why no box appears for addresses that do not exist.
      EXPECT_EQ(r.loginId, -1);
      EXPECT_EQ(r.port, 8001);
      // Nothing was typed into the user field, so this is the name the dialog offers by default.
      EXPECT_STREQ(r.userName, "admin");
      HTREEITEM item = dlg.FindDeviceItem(w.entry);
      ASSERT_NE(item, nullptr) << w.entry;
      EXPECT_EQ(image(dlg, item), 1);
    }
    EXPECT_STREQ(g_DeviceTable[2].name, "dev2");
    // The entry after the last one is still free, so exactly five were taken.
    EXPECT_EQ(g_DeviceTable[6].channelCount, -1);
    int items = 0;
    for (HTREEITEM c = mw.m_treeDevice.GetChildItem(mw.m_treeDevice.GetRootItem()); c;
         c = mw.m_treeDevice.GetNextSiblingItem(c))
      ++items;
    EXPECT_EQ(items, 6);  // five added, each once, and the one already there

    // A full table: add device refuses at once.
    for (DEVICE_RECORD& r : g_DeviceTable) r.channelCount = 1;
    // Drops the script left by addWith(), as the refusal has to come before a dialog is opened.
    prompts_.onModal.erase(IDD_DLG_ADD_DEVICE);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, mw.m_treeDevice.GetRootItem(),
                                   sim::Button::Right));
    EXPECT_EQ(prompts_.boxTexts().back(), "所添加的设备已达到最大数");
  });
}

// A device added while the configuration is open becomes the device shown: selected in the tree,
// its values on the open page, and the device commands act on it and name it.
TEST_F(AddDevice, TheAddedDeviceIsTheOneTheOpenConfigurationShows) {
  start({simDevice("first", 4, 0), simDevice("second", 2, 0)});
  addEntry(0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, deviceItem(dlg, 0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_REMOTE));
    CDialog& devicePage = mw.m_pDlgRemoteCfg->m_subDlgDeviceCfg;
    ASSERT_TRUE(devicePage.IsWindowVisible());
    // The page shows the name held by the device. The new device will be "yard" in the table but
    // "second" here, which keeps the two sources apart in the checks below.
    ASSERT_EQ(dlgText(devicePage, IDC_DC_NAME), CString("first"));

    addWith(dlg, [&](CDlgAddDevice& add) {
      setAddress(add, 127, 0, 0, 1);
      add.SetDlgItemText(IDC_EDIT_NODE_NAME, "yard");
      add.SetDlgItemText(IDC_EDIT_PORT, std::to_string(sim_->port(1)).c_str());
      add.SetDlgItemText(IDC_EDIT_PASSWORD, "12345");
    });
    ASSERT_TRUE(prompts_.boxTexts().empty());
    ASSERT_GE(g_DeviceTable[1].loginId, 0);
    EXPECT_EQ(mw.m_iCurDeviceIndex, 1);
    // The tree selection has to move together with the current index; otherwise the tree would
    // highlight one device while the commands act on another.
    EXPECT_EQ(mw.m_treeDevice.GetSelectedItem(), deviceItem(dlg, 1));
    EXPECT_EQ(dlgText(devicePage, IDC_DC_NAME), CString("second"));

    prompts_.menuAnswers.push_back(ID_MENU_REBOOT);
    prompts_.boxAnswers.push_back(IDOK);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_MANAGE));
    ASSERT_FALSE(prompts_.boxes.empty());
    // No box was shown before this command, as asserted after the add, so index 0 is its
    // confirmation.
    EXPECT_EQ(prompts_.boxes[0].text, "确定要重启设备?\nyard (127.0.0.1)");
    EXPECT_EQ(sim_->reboots(1), 1);
    EXPECT_EQ(sim_->reboots(0), 0);
  });
}

// Looks a device up by name alone, by serial number alone, and by an unknown name. The dialog is
// cancelled each time, so no device is added and the cases do not affect one another.
TEST_F(AddDevice, AddressLookupThroughTheIPServer) {
  start({simDevice("front", 1, 0)});
  uint16_t server = sim_->startResolveServer();
  ASSERT_NE(server, 0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    const struct {
      const char* name;
      const char* serial;
      bool found;
    } cases[] = {{"front", "", true}, {"", "SNfront", true}, {"back", "", false}};
    for (const auto& c : cases) {
      size_t boxes = prompts_.boxes.size();
      std::string address;
      int port = -1;
      prompts_.onModal[IDD_DLG_ADD_DEVICE] = [&](CDialog& d) {
        auto& add = static_cast<CDlgAddDevice&>(d);
        // Ticking the box swaps the two address fields: the server's can be edited, and the
        // device's is locked because the lookup fills it.
        sim::click(add.GetDlgItem(IDC_CHECK_RESOLVE), POINT{4, 4});
        EXPECT_TRUE(add.GetDlgItem(IDC_IP_SERVER)->IsWindowEnabled());
        EXPECT_FALSE(add.GetDlgItem(IDC_IP_DEVICE)->IsWindowEnabled());
        add.m_ctrlServerIp.SetAddress(127, 0, 0, 1);
        // A planted address that no answer contains. A successful lookup has to overwrite it and a
        // failed one has to clear it, so a field left as it was fails in both cases.
        add.m_ctrlDeviceIp.SetAddress(1, 2, 3, 4);
        add.SetDlgItemText(IDC_EDIT_SERVER_PORT, std::to_string(server).c_str());
        add.SetDlgItemText(IDC_EDIT_DEVICE_NAME, c.name);
        add.SetDlgItemText(IDC_EDIT_SERIAL, c.serial);
        sim::click(add.GetDlgItem(IDC_BTN_GET_ADDRESS), POINT{4, 4});
        if (!add.m_ctrlDeviceIp.IsBlank()) {
          BYTE a, b, cc, e;
          add.m_ctrlDeviceIp.GetAddress(a, b, cc, e);
          // Copied into locals of the loop, because the dialog and its controls are gone by the
          // time the checks run.
          address = std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(cc) + "." +
                    std::to_string(e);
        }
        port = static_cast<int>(add.GetDlgItemInt(IDC_EDIT_PORT));
        add.EndDialog(IDCANCEL);
      };
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, mw.m_treeDevice.GetRootItem(),
                                     sim::Button::Right));
      // Expected in all three cases: the server address is remembered even when the lookup fails
      // and the dialog is cancelled.
      EXPECT_STREQ(LOCAL_SETTINGS.lastIpServer, "127.0.0.1");
      if (c.found) {
        EXPECT_EQ(prompts_.boxes.size(), boxes);
        EXPECT_EQ(address, "127.0.0.1") << c.name << c.serial;
        EXPECT_EQ(port, sim_->port(0));
      } else {
        ASSERT_EQ(prompts_.boxes.size(), boxes + 1);
        EXPECT_EQ(prompts_.boxes.back().text, "获取IP失败!");
        EXPECT_EQ(address, "");  // cleared
      }
    }
  });
}

// The properties dialogs store what was typed, by 确定 or by Enter in a field (the duplicate
// channel name refused either way), and the tree shows it.
TEST_F(Devices, PropertiesDialogsValidateAndStore) {
  start({simDevice("a", 4, 0)});
  addEntry(0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, deviceItem(dlg, 0)));
    // This handle serves all the cases below, so storing a new name has to change the item's text
    // in place; a rebuild of the node would leave the handle stale.
    HTREEITEM ch1 = dlg.FindChanItem(0, 1);
    ASSERT_NE(ch1, nullptr);
    // The login leaves the device item collapsed, and a channel item must be visible to be
    // clicked.
    mw.m_treeDevice.Expand(deviceItem(dlg, 0), TVE_EXPAND);
    // Channel properties: names must differ from the device's other channels.
    const struct {
      const char* name;
      int stream;
      const char* box;
      bool changed;
      bool enter;  // Enter in the name field, not 确定
    } cases[] = {{"Camera3", 0, "该通道名称已存在!", false, false},
                 {"Camera3", 0, "该通道名称已存在!", false, true},
                 {"", 0, "该通道名称已存在!", false, false},  // free records have empty names
                 {"camera3", 0, nullptr, true, false},
                 {"camera3", 1, nullptr, true, false},
                 {"camera3", 1, nullptr, false, false},
                 {"yard", 1, nullptr, true, true}};
    // The rows build on one another. The refused ones come first, while the channel is still
    // "Camera2". Then "camera3" is accepted, since the comparison heeds case, next the stream
    // alone changes, then the same values are stored again and count as no change, and last the
    // name changes by Enter.
    for (const auto& c : cases) {
      size_t boxes = prompts_.boxes.size();
      int changed = -1;
      prompts_.onModal[IDD_DLG_CHANNEL_INFO] = [&](CDialog& d) {
        auto& info = static_cast<CDlgChannelInfo&>(d);
        // The dialog numbers channels from 1, so table channel 1 is shown as 2.
        EXPECT_EQ(info.GetDlgItemInt(IDC_CI_NUMBER), 2u);
        EXPECT_EQ(dlgText(info, IDC_CI_DEVICE_NAME), CString("dev0"));
        sim::chooseComboItem(static_cast<CComboBox*>(info.GetDlgItem(IDC_CI_STREAM)), c.stream);
        sim::typeText(static_cast<CEdit*>(info.GetDlgItem(IDC_CI_NAME)), c.name);
        confirm(info, c.enter, IDC_CI_OK, "channel_properties_enter");
        if (prompts_.boxes.size() != boxes) info.EndDialog(IDCANCEL);
        // Read here while the dialog object exists. The initial -1 would show that the dialog
        // never opened.
        changed = info.m_bChanged;
      };
      prompts_.menuAnswers.push_back(ID_MENU_CHANNEL_INFO);
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, ch1, sim::Button::Right));
      if (c.box) {
        ASSERT_EQ(prompts_.boxes.size(), boxes + 1) << c.name;
        EXPECT_EQ(prompts_.boxes.back().text, c.box);
        EXPECT_STREQ(g_DeviceTable[0].channels[1].name, "Camera2");
      } else {
        EXPECT_EQ(prompts_.boxes.size(), boxes) << c.name;
        EXPECT_STREQ(g_DeviceTable[0].channels[1].name, c.name);
        EXPECT_EQ(mw.m_treeDevice.GetItemText(ch1), CString(c.name));
        // The top bit of the field is the stream choice. The cast to unsigned comes before the
        // shift, because shifting a negative value right would give -1 and not 1.
        EXPECT_EQ(static_cast<uint32_t>(g_DeviceTable[0].channels[1].linkMode) >> 31,
                  static_cast<uint32_t>(c.stream));
      }
      EXPECT_EQ(changed == 1, c.changed) << c.name << " " << c.stream;
    }

    // Device properties: the port is checked, the rest stored as typed.
    const struct {
      const char* port;
      const char* box;
      bool enter;  // Enter in the port field, not 确定
    } ports[] = {{"0", "非法的端口号!", false}, {"70000", "非法的端口号!", true}, {"8100", nullptr, true}};
    // The port is checked before anything is stored: "gate" is typed in each case, yet after the
    // two refused ports the entry is still called "dev0". 70000 is beyond the 16-bit range.
    for (const auto& p : ports) {
      size_t boxes = prompts_.boxes.size();
      prompts_.onModal[IDD_DLG_DEVICE_INFO] = [&](CDialog& d) {
        auto& info = static_cast<CDlgDeviceInfo&>(d);
        EXPECT_EQ(dlgText(info, IDC_DI_MULTICAST), CString("239.0.0.7"));
        EXPECT_EQ(info.GetDlgItemInt(IDC_DI_CHANNELS), 4u);
        // The item's data holds the device type, so the entry is identified by its value and not
        // by its position in the list.
        EXPECT_EQ(info.m_comboType.GetItemData(info.m_comboType.GetCurSel()), 3u);
        CString shown;
        info.m_comboType.GetLBText(info.m_comboType.GetCurSel(), shown);
        EXPECT_EQ(shown, CString("录像机(3)"));  // as the remote device page names it
        sim::typeText(static_cast<CEdit*>(info.GetDlgItem(IDC_DI_NODE_NAME)), "gate");
        sim::typeText(static_cast<CEdit*>(info.GetDlgItem(IDC_DI_PORT)), p.port);
        confirm(info, p.enter, IDC_DI_OK, "device_properties_enter");
        if (prompts_.boxes.size() != boxes) info.EndDialog(IDCANCEL);
      };
      prompts_.menuAnswers.push_back(ID_MENU_PROPERTIES);
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, deviceItem(dlg, 0), sim::Button::Right));
      if (p.box) {
        ASSERT_EQ(prompts_.boxes.size(), boxes + 1);
        EXPECT_EQ(prompts_.boxes.back().text, p.box);
        EXPECT_STREQ(g_DeviceTable[0].name, "dev0");
      } else {
        EXPECT_EQ(g_DeviceTable[0].port, 8100);
        EXPECT_STREQ(g_DeviceTable[0].name, "gate");
        EXPECT_EQ(mw.m_treeDevice.GetItemText(deviceItem(dlg, 0)), CString("gate"));
      }
    }
  });
  // A never-filled record shows the defaults.
  prompts_.onModal[IDD_DLG_DEVICE_INFO] = [&](CDialog& d) {
    auto& info = static_cast<CDlgDeviceInfo&>(d);
    EXPECT_EQ(info.GetDlgItemInt(IDC_DI_PORT), 8000u);
    EXPECT_EQ(info.GetDlgItemInt(IDC_DI_CHANNELS), 16u);
    EXPECT_EQ(info.m_comboType.GetCurSel(), 0);
    EXPECT_EQ(info.m_comboType.GetCount(), 62);
    info.EndDialog(IDCANCEL);
  };
  CDlgDeviceInfo info;
  // The window is closed by now, so the dialog is opened directly on an entry this test has not
  // filled. The handler above replaces the one from the port cases and ends the dialog itself.
  info.m_iDeviceIndex = 9;
  EXPECT_EQ(info.DoModal(), IDCANCEL);
}

}  // namespace

namespace {

// The tree's state pictures are told apart at a glance: every two differ in a good part of
// their pixels, and each shows something.
TEST(TreeStatePictures, EveryStateHasAPictureOfItsOwn) {
  mfc::ensureApplication();
  // Counts the pixels that clearly differ. The four channel differences are added up and must
  // exceed 96 of a possible 1020: a shift of 55 in red alone does not count, while opaque black
  // against transparent black gives 255 and does. The size is fixed at 16 by 16, so the callers
  // check it first.
  auto pixels = [](const QImage& a, const QImage& b) {
    int differ = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
        const int d = std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                      std::abs(p.blue() - q.blue()) + std::abs(p.alpha() - q.alpha());
        if (d > 96) ++differ;
      }
    return differ;
  };
  const QImage blank = [] {
    QImage i(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    i.fill(Qt::transparent);
    return i;
  }();
  for (int i = 0; i < client::kTreeImageCount; ++i) {
    const QImage a = client::TreeStateImage(i);
    ASSERT_EQ(a.size(), QSize(16, 16)) << i;
    // At least 40 of the 256 pixels must stand out from full transparency, so a picture that is
    // empty or nearly so fails.
    EXPECT_GE(pixels(a, blank), 40) << i;
    // j stays below i, so each pair is compared once and no picture with itself.
    for (int j = 0; j < i; ++j) EXPECT_GE(pixels(a, client::TreeStateImage(j)), 8) << i << " and " << j;
  }
  // The first index past the end must give a null image and not some other state's picture.
  EXPECT_TRUE(client::TreeStateImage(client::kTreeImageCount).isNull());
}

TEST(DeviceTypes, DecodersAndDevicesThatNeedAReboot) {
  mfc::ensureApplication();
  ResetClientRecords();
  // Never shown: the two questions asked below are answered from the device table and the current
  // index.
  CMirovarDlg dlg("127.0.0.1");
  const struct {
    int type, channels;
    bool decoder, reboot;
  } cases[] = {{4, 1, true, false},    {20, 1, true, false},  {27, 1, true, false},
               {28, 1, true, false},   {102, 1, true, false}, {3, 8, false, false},
               {40, 1, false, false},  {110, 2, false, false}, {17, 4, false, true},
               {19, 8, false, true},   {19, 16, false, true}, {19, 4, false, false}};
  // For type 19 the answer depends on the channel count: 8 and 16 need the reboot, 4 does not. The
  // other types are each tried with one count.
  for (const auto& c : cases) {
    g_DeviceTable[5].deviceType = c.type;
    g_DeviceTable[5].channelCount = c.channels;
    // IsDecoderDevice() is given its index, while IsNeedRebootDevice() looks at the current
    // device, so entry 5 has to be made current for the second check.
    mwtest::fields(dlg).m_iCurDeviceIndex = 5;
    EXPECT_EQ(dlg.IsDecoderDevice(5) != FALSE, c.decoder) << c.type;
    EXPECT_EQ(dlg.IsNeedRebootDevice() != FALSE, c.reboot) << c.type << "/" << c.channels;
  }
  // -1 means that no device is chosen. Both questions must then answer FALSE and not use it as an
  // index into the table.
  EXPECT_FALSE(dlg.IsDecoderDevice(-1));
  mwtest::fields(dlg).m_iCurDeviceIndex = -1;
  EXPECT_FALSE(dlg.IsNeedRebootDevice());
}

}  // namespace
