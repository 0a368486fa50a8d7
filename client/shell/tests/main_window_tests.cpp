// The main window on the dialog layer (offscreen), started against the device simulator.
#include <mirovar_dlg.h>
#include <alarm_out_tree.h>
#include <dlg_output.h>

#include <shell/client_helpers.h>

#include <MVNetSDK.h>
#include <Movira.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using mvdevsim::Event;
using mwtest::freePort;

// Runs the real main window modally against one simulated eight-channel device and checks what it
// shows, logs and leaves behind. The fixture starts the simulator, maps drive C to a scratch
// folder and resets the client's global records; runModal then hands the initialised window to a
// test's callback, and checks placed after it see the state once the window has ended. The device
// table, the settings and g_pMainDlg are globals shared by the tests, so a test that runs the
// window repeatedly resets the records and picks a new alarm port before each run. The last test
// needs neither simulator nor main window: it fills an alarm output tree in a small dialog of its
// own.
RECT childRect(CWnd& parent, int id) {
  RECT r{};
  CWnd* w = parent.GetDlgItem(id);
  if (!w) return r;
  w->GetWindowRect(&r);
  parent.ScreenToClient(&r);
  return r;
}

// The start-up file every test of this program shares: written whole, then renamed into place.
void writeDVRInfo() {
  char dir[MAX_PATH];
  GetModuleDir(dir);
  // The process id keeps test processes running side by side from writing the same temporary file.
  std::string tmp = std::string(dir) + "/DVRInfo." + std::to_string(::getpid());
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the rename below.
  std::ofstream(tmp) << "[DVRInfo]\nUser=admin\nPassword=MTIzNDU=\n";
  std::filesystem::rename(tmp, std::string(dir) + "/DVRInfo");
}

// The order in SetUp matters: the simulator must be running before commandLine() can ask for its
// port, and the records are reset before the alarm port is stored in them. TearDown goes the other
// way: the network library is shut down while the simulator still runs, and the drive mapping is
// dropped before its folder is deleted.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    mvdevsim::DeviceConfig d = testsupport::simDevice("sim", 8);
    d.serial = "MV0820080430001";
    d.alarmOut = 2;
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{d}});
    ASSERT_TRUE(sim_->start());
    // Process id and test name together give each test its own folder, so neither parallel
    // processes nor leftovers of another test get in the way.
    root_ = std::filesystem::temp_directory_path() /
            ("mv_main_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // Client paths such as C:\SaveRemoteCfgFile now land under root_, where the tests can read and
    // delete them.
    win::drives::set('C', root_.string());
    writeDVRInfo();
    ResetClientRecords();
    LOCAL_SETTINGS.alarmListenPort = freePort();
    MVNET_Init();
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_->stop();
    win::drives::reload();
    std::filesystem::remove_all(root_);
  }
  // Builds the arguments in the order address, name, Base64 password, port, flag, separated by
  // single spaces. An empty flag leaves a trailing space and no fifth argument.
  std::string commandLine(const char* flag) {
    return "127.0.0.1 前门 " + Base64Encode("12345") + " " + std::to_string(sim_->port(0)) + " " +
           flag;
  }
  // Runs the main window modally; `check` runs once it is initialised, then the exit path ends it.
  INT_PTR runModal(const std::string& cmd, const std::function<void(CMirovarDlg&)>& check) {
    mfc::ScriptedPrompts prompts;
    INT_PTR r = mwtest::runMainWindow(prompts, cmd, check);
    // The prompts object dies with this call, so the message box texts are kept in the fixture for
    // checks made after the window has closed.
    boxes_ = prompts.boxTexts();
    return r;
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
  std::filesystem::path root_;
  std::vector<std::string> boxes_;
};

TEST_F(MainWindow, StartsWithTheCommandLineDevice) {
  // Set inside the callback and checked after the run; without it, a window that never reached the
  // callback would skip the expectations in there unnoticed.
  bool ran = false;
  INT_PTR r = runModal(commandLine("1"), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ran = true;
    EXPECT_EQ(g_pMainDlg, &dlg);
    // The probe logged in with the start-up file's user and logged out again.
    ASSERT_TRUE(sim_->waitForEvents(0, 2, 5000));
    // Read after the wait, since the simulator records the login and logout on its own schedule;
    // indexing the list earlier could run past its end.
    auto ev = sim_->events(0);
    EXPECT_EQ(ev[0].kind, Event::LoginOk);
    EXPECT_EQ(ev[0].user, "admin");
    EXPECT_EQ(ev[1].kind, Event::Logout);
    EXPECT_EQ(g_DeviceTable[0].channelCount, 8);
    // The probe leaves the channel count in the table but no open session: -1 is the logged-out
    // value.
    EXPECT_EQ(g_DeviceTable[0].loginId, -1);

    EXPECT_EQ(dlg.GetWindowTextString(), CString("前门---127.0.0.1"));
    RECT w;
    dlg.GetWindowRect(&w);
    EXPECT_EQ(w.right - w.left, 950);
    EXPECT_EQ(w.bottom - w.top, 700);
    // 8 channels: 9 windows, the third combo item; the delay combo's third entry.
    EXPECT_EQ(mw.m_iWndCount, 9);
    EXPECT_EQ(mw.m_comboWndNum.GetCurSel(), 2);
    EXPECT_EQ(mw.m_comboWndNum.GetCount(), 19);
    EXPECT_EQ(mw.m_comboNetDelay.GetCurSel(), 2);
    // Nine windows are indexes 0 to 8, so 8 is the last visible one and 9 the first hidden one.
    EXPECT_TRUE(g_OutputWindows[8].IsWindowVisible());
    EXPECT_FALSE(g_OutputWindows[9].IsWindowVisible());
    EXPECT_EQ(g_OutputWindows[511].m_iWndIndex, 511);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_LOCAL_LOG), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_ALARM_INFO), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(mw.m_listOperation.IsWindowVisible());
    EXPECT_FALSE(mw.m_listAlarm.IsWindowVisible());
    EXPECT_EQ(mw.m_listOperation.GetColumnCount(), 6);
    EXPECT_EQ(mw.m_listAlarm.GetColumnCount(), 4);
    const int opWidths[] = {0, 120, 40, 300, 140, 80};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mw.m_listOperation.GetColumnWidth(i), opWidths[i]) << i;
    const int alWidths[] = {0, 150, 400, 160};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mw.m_listAlarm.GetColumnWidth(i), alWidths[i]) << i;
    EXPECT_EQ(mw.m_listOperation.GetExtendedStyle() & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
              LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    CString sdk;
    dlg.GetDlgItemText(IDC_STATIC_SDK_VERSION, sdk);
    DWORD v = MVNET_GetSDKBuildVersion();
    CString want;
    want.Format("SDK V%d.%d.%d.%d", int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255),
                int(v & 255));
    EXPECT_EQ(sdk, want);
    CString player;
    dlg.GetDlgItemText(IDC_STATIC_PLAYER_VERSION, player);
    v = Movik_GetSdkVersion();
    ASSERT_NE(v, 0u);
    want.Format("Movira V%d.%d.%d.%d", int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255),
                int(v & 255));
    EXPECT_EQ(player, want);
    // The tree: root, the start-up device selected, its 8 channels.
    HTREEITEM root = mw.m_treeDevice.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(mw.m_treeDevice.GetItemText(root), CString("设备树(右击添加设备)"));
    HTREEITEM dev = mw.m_treeDevice.GetChildItem(root);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(mw.m_treeDevice.GetItemData(dev), 1000u);
    EXPECT_EQ(mw.m_treeDevice.GetItemText(dev), CString("前门"));
    EXPECT_EQ(mw.m_treeDevice.GetSelectedItem(), dev);
    // Timers 1, 3, 4, 5 run; 2 and 15 do not.
    EXPECT_NE(mw.m_timers[0], 0u);
    // The slots hold timers 1, 2, 3, 4, 5 and 15 in that order, so slot 1 is timer 2 and slot 5 is
    // timer 15.
    EXPECT_EQ(mw.m_timers[1], 0u);
    EXPECT_NE(mw.m_timers[2], 0u);
    EXPECT_NE(mw.m_timers[3], 0u);
    EXPECT_NE(mw.m_timers[4], 0u);
    EXPECT_EQ(mw.m_timers[5], 0u);
    // Panes exist and are hidden, except the preview control pane in its rectangle.
    EXPECT_FALSE(mw.m_pDlgRemoteCfg->IsWindowVisible());
    EXPECT_FALSE(mw.m_pDlgPlayBack->IsWindowVisible());
    EXPECT_TRUE(mw.m_pDlgOutputCtrl->IsWindowVisible());
    RECT pane{};
    // GetWindowRect gives screen coordinates; they are converted to the main window's client area,
    // so the expected numbers hold wherever the window stands.
    mw.m_pDlgOutputCtrl->GetWindowRect(&pane);
    dlg.ScreenToClient(&pane);
    EXPECT_EQ(pane.left, 795);
    EXPECT_EQ(pane.top, 5);
    EXPECT_EQ(pane.right, 950);
    EXPECT_EQ(pane.bottom, 235);

    // The alarm listener runs: a device's push reaches the alarm list.
    ASSERT_GE(mw.m_lListenHandle, 0);
    // An all-zero record is enough: input number 0 is shown as 报警输入1, and with no channel marked
    // the list after the colon stays empty. The type 0x4000 appears in the arrival line in
    // hexadecimal, as alarm[4000].
    std::vector<uint8_t> rec(268, 0);
    ASSERT_TRUE(sim_->sendAlarm(0, "127.0.0.1", static_cast<uint16_t>(LOCAL_SETTINGS.alarmListenPort),
                                0x4000, rec));
    // The arrival line, then the alarm's own text (newest on top).
    mfc::pumpUntil([&] { return mw.m_listAlarm.GetItemCount() >= 2; });
    ASSERT_EQ(mw.m_listAlarm.GetItemCount(), 2);
    EXPECT_EQ(mw.m_listAlarm.GetItemText(1, 2),
              CString("alarm host get alarm[4000] from device[127.0.0.1] name[sim] "
                      "mac:0:4d:56:0:0:0 serial:MV0820080430001"));
    EXPECT_EQ(mw.m_listAlarm.GetItemText(0, 2), CString("开关量报警 报警输入1,触发通道录像:"));
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(g_pMainDlg, nullptr);
  EXPECT_EQ(g_bExiting, 1);
  // The exit path stopped the listener.
  EXPECT_FALSE(sim_->sendAlarm(0, "127.0.0.1", static_cast<uint16_t>(LOCAL_SETTINGS.alarmListenPort),
                               0x4000, std::vector<uint8_t>(268)));
}

TEST_F(MainWindow, BottomRowFollowsThePlaybackFlag) {
  const struct {
    const char* flag;
    bool playbackShown;
    int localPlayX;
  } cases[] = {{"1", true, 535}, {"0", false, 430}, {"", true, 535}};
  // Of the flags tried, "0" hides the playback button and moves the local play button left from
  // 535 to 430; an empty flag gives the same row as "1".
  for (const auto& c : cases) {
    ResetClientRecords();
    LOCAL_SETTINGS.alarmListenPort = freePort();
    runModal(commandLine(c.flag), [&](CMirovarDlg& dlg) {
      // The video area starts at 5 and is 560 high, so it ends at 565 and the bottom row starts at
      // 575.
      const struct {
        int id, x, y, cx, cy;
      } placed[] = {
          // The video area is 60 pixels less high than the system's, for the lists' rows; the
          // bottom row lies 10 pixels below it.
          {IDC_STATIC_VIDEO_AREA, 5, 5, 785, 560}, {IDC_BTN_RECORD_ALL, 125, 575, 85, 30},
          {IDC_BTN_PLAYBACK, 330, 575, 85, 30},    {IDC_BTN_LOCAL_PLAY, c.localPlayX, 575, 85, 30},
          {IDC_BTN_EXIT, 740, 575, 85, 30},        {IDC_BTN_TALK, 820, 255, 102, 30},
      };
      for (const auto& p : placed) {
        RECT r = childRect(dlg, p.id);
        EXPECT_EQ(r.left, p.x) << p.id << " flag " << c.flag;
        EXPECT_EQ(r.top, p.y) << p.id;
        EXPECT_EQ(r.right - r.left, p.cx) << p.id;
        EXPECT_EQ(r.bottom - r.top, p.cy) << p.id;
      }
      EXPECT_EQ(dlg.GetDlgItem(IDC_BTN_PLAYBACK)->IsWindowVisible() != 0, c.playbackShown) << c.flag;
    });
  }
}

// What a subsystem sees of the main window: client::MainWindow through g_pMainDlg.
TEST_F(MainWindow, SubsystemsReachItThroughItsInterface) {
  runModal(commandLine("1"), [&](CMirovarDlg& dlg) {
    auto f = mwtest::fields(dlg);
    client::MainWindow* mw = g_pMainDlg;
    ASSERT_EQ(mw, static_cast<client::MainWindow*>(&dlg));
    EXPECT_EQ(mainDlg(), &dlg);
    EXPECT_EQ(mw->MainWindowHandle(), dlg.GetSafeHwnd());
    EXPECT_EQ(mw->GetCurDeviceIndex(), f.m_iCurDeviceIndex);
    EXPECT_EQ(mw->GetCurChanIndex(), f.m_iCurChanIndex);
    EXPECT_EQ(mw->GetCurWndIndex(), f.m_iCurWndIndex);
    // Both ends of the range are probed: -1 and MAX_DEVICES lie just outside the table and give
    // null instead of a pointer past it.
    EXPECT_EQ(client::MainWindow::Device(-1), nullptr);
    EXPECT_EQ(client::MainWindow::Device(MAX_DEVICES), nullptr);
    EXPECT_EQ(client::MainWindow::Device(0), &g_DeviceTable[0]);

    // The pages switch as their buttons switch them.
    const struct {
      client::MainPage page;
      bool remoteCfg, playBack, preview;
    } pages[] = {{client::MainPage::Configuration, true, false, false},
                 {client::MainPage::Playback, false, true, false},
                 {client::MainPage::Preview, false, false, true}};
    // The preview page comes last, so the window is back on the page it started with when the log
    // line is checked.
    for (const auto& p : pages) {
      mw->ShowPage(p.page);
      mfc::processEvents(20);
      const int n = static_cast<int>(p.page);
      EXPECT_EQ(mw->CurrentPage(), p.page);
      EXPECT_EQ(f.m_iPage, n);
      EXPECT_EQ(f.m_pDlgRemoteCfg->IsWindowVisible() != 0, p.remoteCfg) << n;
      EXPECT_EQ(f.m_pDlgPlayBack->IsWindowVisible() != 0, p.playBack) << n;
      EXPECT_EQ(g_OutputWindows[0].IsWindowVisible() != 0, p.preview) << n;
    }

    // Type 1 becomes a SUCC row. The row reaches the list through the event loop, hence the wait
    // instead of a direct check.
    mw->AddLog(0, 1, "through the interface %d", 7);
    EXPECT_TRUE(mwtest::waitFor(
        [&] { return mwtest::operationLogged(dlg, "SUCC", "through the interface 7"); }));
  });
}

TEST_F(MainWindow, LogRowsCapAndShowFlags) {
  std::filesystem::create_directories(root_ / "SaveRemoteCfgFile");
  runModal(commandLine("1"), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    // Lets rows still queued from the start arrive before the lists are cleared; arriving later,
    // they would upset the counts below.
    mfc::processEvents(50);
    mw.m_listOperation.DeleteAllItems();
    mw.m_listAlarm.DeleteAllItems();
    for (int i = 0; i < kMaxOperationRows; ++i) dlg.AddLog(-1, 1, "row %d", i);
    // Ends as soon as the last row is in. The limit of 50 rounds turns a lost row into a failed
    // assertion instead of an endless loop.
    for (int i = 0; i < 50 && mw.m_listOperation.GetItemCount() < kMaxOperationRows; ++i)
      mfc::processEvents(200);
    ASSERT_EQ(mw.m_listOperation.GetItemCount(), kMaxOperationRows);
    EXPECT_EQ(mw.m_listOperation.GetItemText(0, 3), CString("row 4999"));  // newest on top
    // One row beyond the cap empties the list before it is added, so the count drops from
    // kMaxOperationRows to 1 instead of staying at the cap. Device 0 also fills the address and
    // name column.
    dlg.AddLog(0, 2, "MVNET_GET_NETCFG_V30");
    mfc::processEvents(50);
    ASSERT_EQ(mw.m_listOperation.GetItemCount(), 1);
    EXPECT_EQ(mw.m_listOperation.GetItemText(0, 2), CString("FAIL"));
    EXPECT_EQ(mw.m_listOperation.GetItemText(0, 3), CString("MVNET_GET_NETCFG_V30"));
    EXPECT_EQ(mw.m_listOperation.GetItemText(0, 4), CString("[127.0.0.1]-[前门]"));
    EXPECT_EQ(mw.m_listOperation.GetItemText(0, 5).Left(4), CString("err["));

    // The types used here are 0 for an alarm, 1 and 2 for success and failure, 3 and 4 for the
    // player's success and failure. The success flag hides 1 and 3.
    LOCAL_SETTINGS.showSuccessLog = 0;
    dlg.AddLog(-1, 1, "hidden success");
    dlg.AddLog(-1, 3, "hidden player success");
    dlg.AddLog(-1, 4, "player failure");
    mfc::processEvents(50);  // the list handler reads the flags when the row arrives
    // Changed only after the events above were processed; otherwise "player failure" would be
    // judged by the new flag and be missing from the list.
    LOCAL_SETTINGS.showFailureLog = 0;
    dlg.AddLog(-1, 2, "hidden failure");
    dlg.AddLog(-1, 0, "an alarm");
    mfc::processEvents(50);
    // The two rows are the MVNET_GET_NETCFG_V30 failure from before and "player failure". The
    // alarm goes to its own list although both flags are off.
    ASSERT_EQ(mw.m_listOperation.GetItemCount(), 2);
    EXPECT_EQ(mw.m_listOperation.GetItemText(0, 3), CString("player failure"));
    EXPECT_EQ(mw.m_listOperation.GetItemText(0, 5), CString("MOVIK Eorror!!!"));
    ASSERT_EQ(mw.m_listAlarm.GetItemCount(), 1);
    EXPECT_EQ(mw.m_listAlarm.GetItemText(0, 2), CString("an alarm"));
    EXPECT_EQ(mw.m_listAlarm.GetItemText(0, 3), CString(""));
  });
}

TEST_F(MainWindow, DailyFilesOpenAtStart) {
  const struct {
    const char* folder;
    bool opens;
  } cases[] = {{"C:\\SaveRemoteCfgFile", true}, {"C:\\no\\such", false}};
  for (const auto& c : cases) {
    // Removing the folder keeps the first pass's file from being found in the second, and makes
    // the run create the folder itself in the first.
    std::filesystem::remove_all(root_ / "SaveRemoteCfgFile");
    ResetClientRecords();
    LOCAL_SETTINGS.alarmListenPort = freePort();
    std::strcpy(LOCAL_SETTINGS.configFileDir, c.folder);
    std::string name;
    runModal(commandLine("1"), [&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      dlg.AddLog(-1, 1, "written at start");
      // The name comes from the window's own start time, not from the clock now, so a run across
      // midnight still finds its file. A start on 16 December 2026 gives LogFile_20261216.txt.
      char file[32];
      std::snprintf(file, sizeof(file), "LogFile_%4d%02d%02d.txt", mw.m_startTime.wYear,
                    mw.m_startTime.wMonth, mw.m_startTime.wDay);
      name = file;
      EXPECT_EQ(dlg.GetDlgItem(IDC_BTN_LIST_SAVE)->IsWindowEnabled() != 0, c.opens) << c.folder;
    });
    EXPECT_EQ(LOCAL_SETTINGS.logToFile != 0, c.opens) << c.folder;
    // Where no file was opened, this stream fails, the text stays empty and the search finds
    // nothing, which is what the second case expects.
    std::ifstream f(root_ / "SaveRemoteCfgFile" / name);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("SUCC written at start") != std::string::npos, c.opens) << c.folder;
  }
}

TEST_F(MainWindow, ListenFailureIsLoggedAndShown) {
  uint16_t port = 0;
  // Port 0 lets the system choose a free port, returned in `port`. The socket stays open during
  // the whole run, so the client's own attempt to listen there must fail.
  int busy = mvnet::proto::listenTcp("", 0, &port);
  ASSERT_GE(busy, 0);
  LOCAL_SETTINGS.alarmListenPort = port;
  runModal(commandLine("1"), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    EXPECT_LT(mw.m_lListenHandle, 0);
    mfc::processEvents(50);
    bool logged = false;
    // Searches all rows because other start-up messages may stand above or below this one.
    for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
      logged |= mw.m_listOperation.GetItemText(i, 3) == CString("MVNET_StartListen_V30") &&
                mw.m_listOperation.GetItemText(i, 2) == CString("FAIL");
    EXPECT_TRUE(logged);
  });
  mvnet::proto::closeSocket(busy);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "监听失败！");
}

}  // namespace

namespace {

constexpr UINT kTreeDialog = 9001;
// Control 100 is a tree with check boxes, the part FillAlarmOutTree needs to show output states.
MFC_DIALOG_TEMPLATE({kTreeDialog, "tree", 200, 300, mfc::Units::Pixels, 0,
                     {{100, mfc::Kind::Tree, "", 5, 5, 190, 290, mfc::kCheckBoxes}}});

TEST(AlarmOutTree, ListsAnalogThenIPOutputsWithTheirChecks) {
  mfc::ensureApplication();
  ResetClientRecords();
  DEVICE_RECORD& d = g_DeviceTable[2];
  d.deviceIndex = 2;
  d.channelCount = 4;
  d.alarmOutCount = 4;
  // A non-zero device number makes this first IP entry count as an output; the other entries stay
  // out of the tree.
  d.ipAlarmOutCfg.outputs[0].ipDeviceNumber = 3;
  // The analog outputs take the slots from 0 and the IP outputs those from 32: slot 2 checks
  // AlarmOut3, slot 32 checks IPAlarmOut1.
  int32_t states[96] = {};
  states[2] = 1;
  states[32] = 1;
  mfc::ScriptedPrompts prompts;
  prompts.onModal[kTreeDialog] = [&](CDialog& dlg) {
    auto* tree = static_cast<CTreeCtrl*>(dlg.GetDlgItem(100));
    ASSERT_NE(tree, nullptr);
    // A leftover item tells the two calls apart: device -1 must leave it in place, and a valid
    // device must replace it.
    tree->InsertItem("old");
    FillAlarmOutTree(tree, -1, states);  // device -1: untouched
    EXPECT_EQ(tree->GetCount(), 1u);
    FillAlarmOutTree(tree, 2, states);
    // Item data is the zero-based number for analog outputs; for the IP output it is 1032, slot 32
    // plus 1000.
    const struct {
      const char* text;
      DWORD_PTR data;
      BOOL checked;
    } want[] = {{"AlarmOut1", 0, FALSE}, {"AlarmOut2", 1, FALSE}, {"AlarmOut3", 2, TRUE},
                {"AlarmOut4", 3, FALSE}, {"IPAlarmOut1", 1032, TRUE}};
    HTREEITEM item = tree->GetRootItem();
    for (const auto& w : want) {
      ASSERT_NE(item, nullptr) << w.text;
      EXPECT_EQ(tree->GetItemText(item), CString(w.text));
      EXPECT_EQ(tree->GetItemData(item), w.data) << w.text;
      EXPECT_EQ(tree->GetCheck(item), w.checked) << w.text;
      item = tree->GetNextSiblingItem(item);
    }
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(tree->GetSelectedItem(), tree->GetRootItem());
    // Only IP outputs: nothing is selected.
    d.alarmOutCount = 0;
    FillAlarmOutTree(tree, 2, states);
    EXPECT_EQ(tree->GetCount(), 1u);
    EXPECT_EQ(tree->GetSelectedItem(), nullptr);
    // Ends the modal loop; DoModal below returns the IDOK given here.
    dlg.EndDialog(IDOK);
  };
  CDialog dlg(kTreeDialog);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
