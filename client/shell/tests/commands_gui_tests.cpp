// The main window's device commands, lists and keys, the local configuration pane, the test
// dialog and the PTZ pane (offscreen), against the device simulator.
#include <commands_resource.h>
#include <dlg_local_config.h>
#include <dlg_output.h>
#include <dlg_output_ctrl.h>
#include <dlg_test.h>
#include <mirovar_dlg.h>
#include <vca_dialogs.h>

#include <shell/client_helpers.h>
#include <shell/play_list.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <mvnet/proto_dev.h>
#include <win/clock.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include "main_window_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace sim = mfc::simulate;
using mvnet::proto::DeviceOp;
using mwtest::freePort;

mvdevsim::DeviceConfig simDevice(int type, int channels = 4) {
  mvdevsim::DeviceConfig d = testsupport::simDevice("dev", channels);
  d.serial = "SN1";
  d.deviceType = type;
  return d;
}

void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(static_cast<int>(id)))->Click(); }

class Commands : public mwtest::SimMainWindowTest {
 protected:
  void TearDown() override {
    SimMainWindowTest::TearDown();
    win::clock::useReal();
  }
  void addEntry(int i, int simIndex) {
    mwtest::namedSimEntry(i, sim_->port(static_cast<size_t>(simIndex)));
  }
  // Runs the main window; `check` runs once it is up, then the exit path ends it.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  // Logs device d in through the tree and makes it the current device.
  void loginAndSelect(CMirovarDlg& dlg, int d) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(d)));
    ASSERT_GE(g_DeviceTable[d].loginId, 0);
    ASSERT_EQ(mw.m_iCurDeviceIndex, d);
  }
  bool logged(CMirovarDlg& dlg, const char* state, const std::string& text) {
    mfc::processEvents(20);
    return mwtest::operationLogged(dlg, state, text);
  }
  std::vector<uint32_t> deviceOps(size_t index) {
    std::vector<uint32_t> ops;
    for (const auto& e : sim_->events(index))
      if (e.kind == mvdevsim::Event::DeviceRequest) ops.push_back(e.command);
    return ops;
  }
};

TEST_F(Commands, RebootShutDownRestoreAskFirst) {
  start({simDevice(3)});
  addEntry(0, 0);
  run([&](CMirovarDlg& dlg) {
    loginAndSelect(dlg, 0);
    sim_->setRestartDelayMs(0, 60000);  // away until the end of the test
    // Each question names the device it acts on.
    const struct {
      UINT menu;
      int answer;
      const char* question;
      const char* box;  // null: nothing after the question
      const char* log;
      std::function<int()> count;
    } cases[] = {
        {ID_MENU_REBOOT, IDCANCEL, "确定要重启设备?\ndev0 (127.0.0.1)", nullptr, nullptr, [&] { return sim_->reboots(0); }},
        {ID_MENU_SHUTDOWN, IDCANCEL, "确定要关闭设备?\ndev0 (127.0.0.1)", nullptr, nullptr, [&] { return sim_->shutdowns(0); }},
        {ID_MENU_RESTORE, IDCANCEL, "确定要恢复默认参数?\ndev0 (127.0.0.1)", nullptr, nullptr, [&] { return sim_->restores(0); }},
        {ID_MENU_RESTORE, IDOK, "确定要恢复默认参数?\ndev0 (127.0.0.1)", "恢复默认值成功，请重启", "MVNET_RestoreConfig",
         [&] { return sim_->restores(0); }},
        {ID_MENU_REBOOT, IDOK, "确定要重启设备?\ndev0 (127.0.0.1)", "设备正在重启", "MVNET_RebootDVR",
         [&] { return sim_->reboots(0); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.question + std::string(c.answer == IDOK ? " OK" : " Cancel"));
      g_DeviceTable[0].alarmState = 1;
      g_DeviceTable[0].channels[2].alarm = 1;
      const int before = c.count();
      prompts_.boxes.clear();
      prompts_.menuAnswers.push_back(c.menu);
      prompts_.boxAnswers.push_back(c.answer);
      click(dlg, IDC_BTN_MANAGE);
      ASSERT_GE(prompts_.boxes.size(), 1u);
      EXPECT_EQ(prompts_.boxes[0].text, c.question);
      EXPECT_EQ(prompts_.boxes[0].caption, "Warning");
      EXPECT_EQ(prompts_.boxes[0].type & MB_OKCANCEL, MB_OKCANCEL);
      if (!c.box) {
        EXPECT_EQ(prompts_.boxes.size(), 1u);
        EXPECT_EQ(c.count(), before);
        continue;
      }
      ASSERT_EQ(prompts_.boxes.size(), 2u);
      EXPECT_EQ(prompts_.boxes[1].text, c.box);
      EXPECT_EQ(c.count(), before + 1);
      EXPECT_TRUE(logged(dlg, "SUCC", c.log));
      if (c.menu == ID_MENU_REBOOT) {
        EXPECT_EQ(g_DeviceTable[0].alarmState, 0);
        EXPECT_EQ(g_DeviceTable[0].channels[2].alarm, 0);
      }
    }
    // The device is still rebooting: the next command fails.
    ASSERT_FALSE(sim_->isUp(0));
    prompts_.boxes.clear();
    prompts_.menuAnswers.push_back(ID_MENU_SHUTDOWN);
    prompts_.boxAnswers.push_back(IDOK);
    click(dlg, IDC_BTN_MANAGE);
    ASSERT_EQ(prompts_.boxes.size(), 2u);
    EXPECT_EQ(prompts_.boxes[1].text, "设备关机失败");
    EXPECT_TRUE(logged(dlg, "FAIL", "MVNET_ShutDownDVR"));
    EXPECT_EQ(sim_->shutdowns(0), 0);
    // A logged-out device: restore does nothing after the question.
    g_DeviceTable[0].loginId = -1;
    prompts_.boxes.clear();
    prompts_.menuAnswers.push_back(ID_MENU_RESTORE);
    click(dlg, IDC_BTN_MANAGE);
    EXPECT_EQ(prompts_.boxes.size(), 1u);
    // No device: nothing is asked.
    mwtest::fields(dlg).m_iCurDeviceIndex = -1;
    prompts_.boxes.clear();
    prompts_.menuAnswers.push_back(ID_MENU_REBOOT);
    click(dlg, IDC_BTN_MANAGE);
    EXPECT_TRUE(prompts_.boxes.empty());
    EXPECT_TRUE(logged(dlg, "SUCC", "please select a device at first!"));
  });
}

TEST_F(Commands, ManualDeviceRecordingFollowsTheWorkState) {
  start({simDevice(3, 4)});
  addEntry(0, 0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    loginAndSelect(dlg, 0);
    auto record = [&] {
      prompts_.menuAnswers.push_back(ID_MENU_MANUAL_RECORD);
      click(dlg, IDC_BTN_MANAGE);
    };
    // The device item: nothing records, so every channel starts (0xffff).
    record();
    for (int ch = 1; ch <= 4; ++ch) EXPECT_TRUE(sim_->isRecording(0, ch)) << ch;
    EXPECT_EQ(g_DeviceTable[0].deviceRecording, 1);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_StartDVRRecord all"));
    // Every enabled channel records: all stop.
    record();
    for (int ch = 1; ch <= 4; ++ch) EXPECT_FALSE(sim_->isRecording(0, ch)) << ch;
    EXPECT_EQ(g_DeviceTable[0].deviceRecording, 0);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_StopDVRRecord all"));
    // One channel: start, then stop, each with its box.
    mw.m_iCurChanIndex = 2;
    prompts_.boxes.clear();
    record();
    EXPECT_TRUE(sim_->isRecording(0, 3));
    EXPECT_FALSE(sim_->isRecording(0, 1));
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "开始DVR本地录像成功");
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_StartDVRRecord Camera3"));
    // Only channel 3 records: the device item starts all again.
    mw.m_iCurChanIndex = -1;
    record();
    for (int ch = 1; ch <= 4; ++ch) EXPECT_TRUE(sim_->isRecording(0, ch)) << ch;
    mw.m_iCurChanIndex = 2;
    prompts_.boxes.clear();
    record();
    EXPECT_FALSE(sim_->isRecording(0, 3));
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "停止DVR本地录像成功");
    // A failed work-state read changes nothing.
    const LONG login = g_DeviceTable[0].loginId;
    g_DeviceTable[0].loginId = login + 100;
    mw.m_iCurChanIndex = -1;
    record();
    g_DeviceTable[0].loginId = login;
    EXPECT_TRUE(logged(dlg, "FAIL", "MVNET_GetDVRWorkState_V30"));
    EXPECT_FALSE(sim_->isRecording(0, 3));
  });
}


TEST_F(Commands, SnapshotNamesFollowTheClock) {
  start({simDevice(3)});
  addEntry(0, 0);
  auto dir = std::filesystem::temp_directory_path() / ("mv_snap_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  win::drives::set('T', dir.string());
  std::strcpy(LOCAL_SETTINGS.pictureDir, "T:\\Picture");
  run([&](CMirovarDlg& dlg) {
    loginAndSelect(dlg, 0);
    // 2026-03-07 09:05:02 local time, tick 4242.
    win::clock::useManual(4242, 1772874302000LL);
    CDlgOutput& w = g_OutputWindows[0];
    mwtest::fields(dlg).m_iCurWndIndex = 0;
    // Client decode: a preview's next shown picture is saved by the window; an idle window asks
    // for none (its request would be served by the next preview there).
    g_PreviewCaptureFlags[0] = 0;
    click(dlg, IDC_BTN_CAPTURE);
    EXPECT_EQ(g_PreviewCaptureFlags[0].load(), 0);
    w.m_lPlayHandle = 7;
    click(dlg, IDC_BTN_CAPTURE);
    w.m_lPlayHandle = -1;
    EXPECT_EQ(g_PreviewCaptureFlags[0].load(), 1);
    g_PreviewCaptureFlags[0] = 0;
    // Library decode: nothing without a live handle; with one the dated name is used.
    g_bSdkDecode = 1;
    click(dlg, IDC_BTN_CAPTURE);
    EXPECT_TRUE(prompts_.boxes.empty());
    w.m_lPlayHandle = 7;
    w.m_struChanInfo.deviceIndex = 0;
    w.m_struChanInfo.channelIndex = 1;
    click(dlg, IDC_BTN_CAPTURE);
    w.m_lPlayHandle = -1;
    g_bSdkDecode = 0;
    const std::string name = std::string(LOCAL_SETTINGS.pictureDir) +
                             "\\Preview_127.0.0.1_02_20260307_090502_4242.bmp";
    EXPECT_TRUE(logged(dlg, "FAIL", "MVNET_CapturePicture[" + name + "]"));
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "bmp抓图失败");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Picture"));  // the folder is made
    win::clock::useReal();
  });
  win::drives::remove('T');
  std::filesystem::remove_all(dir);
}

TEST_F(Commands, ExitAsksThenClosesArmingLogsOutAndStopsTheListener) {
  start({simDevice(3), simDevice(3)});
  addEntry(0, 0);
  addEntry(1, 1);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    loginAndSelect(dlg, 0);
    loginAndSelect(dlg, 1);
    for (int d : {0, 1}) {
      g_DeviceTable[d].alarmHandle = MVNET_SetupAlarmChan_V30(g_DeviceTable[d].loginId);
      ASSERT_GE(g_DeviceTable[d].alarmHandle, 0);
      ASSERT_TRUE(sim_->waitForArmedLinks(static_cast<size_t>(d), 1, 5000));
    }
    ASSERT_GE(mw.m_lListenHandle, 0);
    // Cancel: the client keeps working and logging.
    prompts_.boxAnswers.push_back(IDCANCEL);
    click(dlg, IDC_BTN_EXIT);
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "确定要退出吗?");
    EXPECT_EQ(g_bExiting, 0);
    dlg.AddLog(-1, 1, "still here");
    EXPECT_TRUE(logged(dlg, "SUCC", "still here"));
    EXPECT_GE(g_DeviceTable[0].loginId, 0);
    // OK: every arming link is closed and every device logged out; the listener's port is free
    // again. (The arming link is a connection of its own, so the simulator may see its end after
    // the logout; only what happened is checked, not the order across links.)
    sim_->clearEvents(0);
    sim_->clearEvents(1);
    const uint16_t listenPort = static_cast<uint16_t>(LOCAL_SETTINGS.alarmListenPort);
    prompts_.boxAnswers.push_back(IDOK);
    click(dlg, IDC_BTN_EXIT);
    EXPECT_EQ(g_bExiting, 1);
    for (size_t d : {size_t{0}, size_t{1}}) {
      auto seen = [&](mvdevsim::Event::Kind kind) {
        for (const auto& e : sim_->events(d))
          if (e.kind == kind) return true;
        return false;
      };
      for (int waited = 0; waited < 5000 && !(seen(mvdevsim::Event::AlarmChanClosed) &&
                                              seen(mvdevsim::Event::Logout));
           waited += 20)
        sim_->waitForEvents(d, sim_->events(d).size() + 1, 20);
      EXPECT_TRUE(seen(mvdevsim::Event::AlarmChanClosed)) << d;
      EXPECT_TRUE(seen(mvdevsim::Event::Logout)) << d;
      EXPECT_TRUE(sim_->waitForArmedLinks(d, 0, 5000)) << d;
      EXPECT_EQ(g_DeviceTable[d].alarmHandle, -1);
      EXPECT_EQ(g_DeviceTable[d].loginId, -1);
    }
    EXPECT_EQ(mw.m_lListenHandle, -1);
    uint16_t bound = 0;
    int fd = mvnet::proto::listenTcp("127.0.0.1", listenPort, &bound);
    EXPECT_GE(fd, 0);
    mvnet::proto::closeSocket(fd);
  });
  g_bExiting = 0;
}

TEST_F(Commands, AnalysisDialogByDeviceType) {
  const struct {
    int type;
    bool abilityRead;
    UINT dialog;  // 0: none opens
    const char* box;
  } cases[] = {
      {40, true, IDD_DLG_VCA_SCENE_CFG, nullptr},
      {62, true, IDD_DLG_VCA_BEHAVIOR_CFG, nullptr},
      {64, true, IDD_DLG_VCA_ANALYZER_CFG, nullptr},
      {66, false, IDD_DLG_FACE_RECOGNITION, nullptr},
      {110, true, IDD_DLG_PDC_RULE_CFG, nullptr},
      {41, true, 0, nullptr},
      {3, true, 0, "设备不支持"},  // no analysis: the ability read fails
  };
  std::vector<mvdevsim::DeviceConfig> devices;
  for (const auto& c : cases) devices.push_back(simDevice(c.type, 2));
  start(devices);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) addEntry(i, i);
  run([&](CMirovarDlg& dlg) {
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
      const auto& c = cases[i];
      SCOPED_TRACE(c.type);
      loginAndSelect(dlg, i);
      ASSERT_EQ(g_DeviceTable[i].deviceType, c.type);
      // The face dialog gets a copy of the control record just read.
      std::vector<uint8_t> ctrl(148, 0);
      ctrl[10] = static_cast<uint8_t>(c.type);
      ctrl[5] = 3;  // analysis channel 1: full behaviour (the behaviour dialog reads its ability)
      ASSERT_TRUE(sim_->setRecord(static_cast<size_t>(i), 165, 0, ctrl));
      MVNET_VCA_CTRLCFG seen{};
      prompts_.onAnyModal = [&](CDialog& d) {
        if (d.templateId() == IDD_DLG_FACE_RECOGNITION)
          seen = static_cast<CDlgFaceRecognition&>(d).m_VcaCtrlCfg;
        if (auto* v = dynamic_cast<CDlgVcaBase*>(&d)) {
          EXPECT_EQ(v->deviceIndex, i);
          EXPECT_EQ(v->loginId, g_DeviceTable[i].loginId);
          EXPECT_EQ(v->startChannel, 1);
        }
        d.EndDialog(IDCANCEL);
      };
      sim_->clearEvents(static_cast<size_t>(i));
      prompts_.modalDialogs.clear();
      prompts_.boxes.clear();
      click(dlg, IDC_BTN_VCA);
      const auto ops = deviceOps(static_cast<size_t>(i));
      const bool readAbility =
          std::find(ops.begin(), ops.end(), static_cast<uint32_t>(DeviceOp::Ability)) != ops.end();
      EXPECT_EQ(readAbility, c.abilityRead);
      std::vector<UINT> opened;
      for (UINT id : prompts_.modalDialogs)
        if (id != IDD_MIROVAR_DIALOG) opened.push_back(id);
      EXPECT_EQ(opened, c.dialog ? std::vector<UINT>{c.dialog} : std::vector<UINT>{});
      if (c.box) {
        ASSERT_EQ(prompts_.boxes.size(), 1u);
        EXPECT_EQ(prompts_.boxes[0].text, c.box);
      } else {
        EXPECT_TRUE(prompts_.boxes.empty());
        EXPECT_EQ(mwtest::fields(dlg).m_VcaCtrlCfg.data[10], c.type);
      }
      if (c.type == 66) {
        EXPECT_EQ(seen.data[10], 66);
      }
      prompts_.onAnyModal = nullptr;
    }
  });
}

TEST_F(Commands, LocalPlayerMissingGivesNoMessage) {
  run([&](CMirovarDlg& dlg) {
    char dir[MAX_PATH];
    GetModuleDir(dir);
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / "Reelto_CN"));
    click(dlg, IDC_BTN_LOCAL_PLAY);
    mfc::processEvents(20);
    EXPECT_TRUE(prompts_.boxes.empty());
  });
}

TEST_F(Commands, ListClearAndSave) {
  auto dir = std::filesystem::temp_directory_path() / ("mv_lists_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  win::drives::set('T', dir.string());
  std::strcpy(LOCAL_SETTINGS.configFileDir, "T:");
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    auto files = [&] {
      std::vector<std::string> out;
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out.push_back(ss.str());
        std::filesystem::remove(e.path());
      }
      return out;
    };
    mw.m_listOperation.DeleteAllItems();
    dlg.AddLog(-1, 1, "first");
    dlg.AddLog(-1, 2, "second");
    mfc::processEvents(20);
    ASSERT_EQ(mw.m_listOperation.GetItemCount(), 2);
    // While the lists go to the daily files the button writes nothing.
    LOCAL_SETTINGS.logToFile = 1;
    click(dlg, IDC_BTN_LIST_SAVE);
    EXPECT_TRUE(files().empty());
    LOCAL_SETTINGS.logToFile = 0;
    click(dlg, IDC_BTN_LIST_SAVE);
    auto saved = files();
    ASSERT_EQ(saved.size(), 1u);
    // Newest row first, four columns, one CR LF per row.
    EXPECT_NE(saved[0].find("\tFAIL\tsecond\t"), std::string::npos);
    EXPECT_EQ(saved[0].find("\r\r"), std::string::npos);
    size_t rows = 0;
    for (size_t at = saved[0].find("\r\n"); at != std::string::npos; at = saved[0].find("\r\n", at + 2))
      ++rows;
    EXPECT_EQ(rows, 2u);
    // An empty alarm list writes nothing.
    click(dlg, IDC_RADIO_ALARM_INFO);
    EXPECT_EQ(mw.m_iListSelector, 1);
    click(dlg, IDC_BTN_LIST_SAVE);
    EXPECT_TRUE(files().empty());
    // A row clicked or chosen by the arrows has its operation copied.
    click(dlg, IDC_RADIO_LOCAL_LOG);
    auto clipboard = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    ASSERT_TRUE(sim::clickListItem(&mw.m_listOperation, 0));
    EXPECT_EQ(clipboard(), "second");
    sim::key(&mw.m_listOperation, VK_DOWN);
    EXPECT_EQ(clipboard(), "first");
    sim::key(&mw.m_listOperation, VK_UP);
    EXPECT_EQ(clipboard(), "second");
    // Clear asks first; Cancel keeps the rows.
    prompts_.boxAnswers.push_back(IDCANCEL);
    click(dlg, IDC_BTN_LIST_CLEAR);
    EXPECT_EQ(prompts_.boxes.back().text, "确定清空列表吗?");
    EXPECT_EQ(mw.m_listOperation.GetItemCount(), 2);
    prompts_.boxAnswers.push_back(IDOK);
    click(dlg, IDC_BTN_LIST_CLEAR);
    EXPECT_EQ(mw.m_listOperation.GetItemCount(), 0);
  });
  win::drives::remove('T');
  std::filesystem::remove_all(dir);
}

TEST_F(Commands, KeysShowAndHideTheTestButton) {
  run([&](CMirovarDlg& dlg) {
    CWnd* test = dlg.GetDlgItem(IDC_BTN_TEST);
    EXPECT_FALSE(test->IsWindowVisible());
    dlg.SetFocus();
    sim::key(&dlg, VK_RETURN);
    EXPECT_TRUE(test->IsWindowVisible());
    sim::key(&dlg, VK_ESCAPE);
    EXPECT_FALSE(test->IsWindowVisible());
    EXPECT_TRUE(dlg.IsWindowVisible());  // neither key closes the window
  });
}


TEST_F(Commands, LocalConfigurationChecksWhatItStores) {
  auto dir = std::filesystem::temp_directory_path() / ("mv_drives_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "t");
  std::filesystem::create_directories(dir / "u");
  win::drives::set('T', (dir / "t").string());
  win::drives::set('U', (dir / "u").string());
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    CDlgLocalConfig& pane = *mw.m_pDlgLocalConfig;
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_LOCAL));
    ASSERT_TRUE(pane.IsWindowVisible());
    pane.SetDlgItemText(IDC_LC_CONFIG_DIR, "T:");  // the library's log file goes there
    ASSERT_GE(mw.m_iFixedDriveCount, 3);
    auto* start = static_cast<CComboBox*>(pane.GetDlgItem(IDC_LC_DRIVE_START));
    auto* end = static_cast<CComboBox*>(pane.GetDlgItem(IDC_LC_DRIVE_END));
    ASSERT_EQ(start->GetCount(), mw.m_iFixedDriveCount);
    CString first;
    start->GetLBText(0, first);
    EXPECT_EQ(first, CString(std::string(1, mw.m_chFixedDrives[0]) + ":\\"));
    const struct {
      const char* minutes;
      const char* cycle;
      const char* picture;
      int driveStart, driveEnd;
      const char* refusal;
      int storedMinutes, storedCycle;
    } cases[] = {
        {"0", "20", "C:\\Pic", 0, 0, "非法的文件打包时间!", 60, 20},
        {"61", "20", "C:\\Pic", 0, 0, "非法的文件打包时间!", 60, 20},
        {"30", "20", "", 0, 0, "请选择文件保存路径!", 60, 20},
        {"30", "20", "C:\\Pic", 2, 1, "起始驱动器和终止驱动器不匹配!", 60, 20},
        {"60", "3", "C:\\Pic", 1, 1, nullptr, 60, 5},
        {"15", "25", "C:\\Pic2", 0, 2, nullptr, 15, 25},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.minutes) + " " + c.cycle + " " + c.picture);
      pane.SetDlgItemText(IDC_LC_FILE_MINUTES, c.minutes);
      pane.SetDlgItemText(IDC_LC_CYCLE_TIME, c.cycle);
      pane.SetDlgItemText(IDC_LC_PICTURE_DIR, c.picture);
      start->SetCurSel(c.driveStart);
      end->SetCurSel(c.driveEnd);
      prompts_.boxes.clear();
      click(pane, IDC_LC_OK);
      if (c.refusal) {
        ASSERT_EQ(prompts_.boxes.size(), 1u);
        EXPECT_EQ(prompts_.boxes[0].text, c.refusal);
      } else {
        EXPECT_TRUE(prompts_.boxes.empty());
        EXPECT_STREQ(LOCAL_SETTINGS.pictureDir, c.picture);
        EXPECT_EQ(LOCAL_SETTINGS.recordDriveStart, c.driveStart);
        EXPECT_EQ(LOCAL_SETTINGS.recordDriveEnd, c.driveEnd);
        EXPECT_EQ(pane.GetDlgItemInt(IDC_LC_CYCLE_TIME), static_cast<UINT>(c.storedCycle));
      }
      EXPECT_EQ(LOCAL_SETTINGS.recordFileMinutes, c.storedMinutes);
      EXPECT_EQ(LOCAL_SETTINGS.cycleSeconds, c.storedCycle);
    }
    // The enabling rules follow the checks.
    EXPECT_FALSE(pane.GetDlgItem(IDC_LC_SCHEDULE)->IsWindowEnabled());
    click(pane, IDC_LC_AUTO_RECORD);
    EXPECT_TRUE(pane.GetDlgItem(IDC_LC_SCHEDULE)->IsWindowEnabled());
    // The sound mode applies at once.
    ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(pane.GetDlgItem(IDC_LC_SOUND_MODE)), 1));
    EXPECT_EQ(g_bSoundShare, 1);
    EXPECT_TRUE(logged(dlg, "SUCC", "SHARE_MODE"));
    ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(pane.GetDlgItem(IDC_LC_SOUND_MODE)), 0));
    EXPECT_EQ(g_bSoundShare, 0);
    // The record schedule: a reversed segment is stored but reported and keeps "复制" disabled;
    // a valid Monday copied to the whole week gives every day Monday's segments.
    prompts_.onModal[IDD_DLG_LOCAL_RECORD_SCHEDULE] = [&](CDialog& d) {
      auto seg = [&](int k, int h1, int m1, int h2, int m2) {
        const int v[4] = {h1, m1, h2, m2};
        for (int j = 0; j < 4; ++j)
          d.SetDlgItemInt(static_cast<int>(IDC_LS_FIRST_EDIT + k * 4 + j), static_cast<UINT>(v[j]));
      };
      CWnd* copy = d.GetDlgItem(IDC_LS_COPY);
      EXPECT_FALSE(copy->IsWindowEnabled());
      seg(0, 8, 30, 8, 0);
      prompts_.boxes.clear();
      click(d, IDC_LS_OK);
      ASSERT_EQ(prompts_.boxes.size(), 1u);
      EXPECT_EQ(prompts_.boxes[0].text, "录像起始时间不能大于录像停止时间");
      EXPECT_EQ(LOCAL_SETTINGS.recordSchedule[1][0].start, 830);
      EXPECT_FALSE(copy->IsWindowEnabled());
      seg(0, 25, 0, 26, 0);
      click(d, IDC_LS_OK);
      EXPECT_EQ(prompts_.boxes.back().text, "小时范围在0 -- 24之间");
      EXPECT_EQ(LOCAL_SETTINGS.recordSchedule[1][0].start, 830);
      seg(0, 8, 0, 12, 0);
      seg(1, 12, 0, 18, 0);
      prompts_.boxes.clear();
      click(d, IDC_LS_OK);
      EXPECT_TRUE(prompts_.boxes.empty());
      EXPECT_TRUE(copy->IsWindowEnabled());
      click(d, IDC_LS_COPY);  // target: 整个星期
      for (int day = 0; day < 7; ++day) {
        EXPECT_EQ(LOCAL_SETTINGS.recordSchedule[day][0].start, 800) << day;
        EXPECT_EQ(LOCAL_SETTINGS.recordSchedule[day][1].stop, 1800) << day;
      }
      // Another day in the list shows its segments.
      ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_LS_DAY)), 6));
      EXPECT_EQ(d.GetDlgItemInt(IDC_LS_FIRST_EDIT + 6), 18u);
      click(d, IDC_LS_EXIT);
    };
    click(pane, IDC_LC_SCHEDULE);
    EXPECT_EQ(std::count(prompts_.modalDialogs.begin(), prompts_.modalDialogs.end(),
                         IDD_DLG_LOCAL_RECORD_SCHEDULE),
              1);
    // The list settings dialog stores its checks on OK only.
    prompts_.onModal[IDD_DLG_LOCAL_LOG_CONFIG] = [&](CDialog& d) {
      EXPECT_EQ(d.IsDlgButtonChecked(IDC_LL_SUCCESS), static_cast<UINT>(BST_CHECKED));
      d.CheckDlgButton(IDC_LL_SUCCESS, BST_UNCHECKED);
      click(d, IDC_LL_OK);
    };
    click(dlg, IDC_BTN_LIST_CONFIG);
    EXPECT_EQ(LOCAL_SETTINGS.showSuccessLog, 0);
    prompts_.onModal[IDD_DLG_LOCAL_LOG_CONFIG] = [&](CDialog& d) {
      d.CheckDlgButton(IDC_LL_SUCCESS, BST_CHECKED);
      click(d, IDC_LL_CANCEL);
    };
    click(dlg, IDC_BTN_LIST_CONFIG);
    EXPECT_EQ(LOCAL_SETTINGS.showSuccessLog, 0);
  });
  win::drives::remove('T');
  win::drives::remove('U');
  std::filesystem::remove_all(dir);
}

// Enter in the settings dialogs does what their action button does: the list settings keep the
// ticks and close, the record schedule stores the day's segments and the record format its
// choice, both staying open.
TEST_F(Commands, SettingsDialogsActOnEnter) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    prompts_.onModal[IDD_DLG_LOCAL_LOG_CONFIG] = [&](CDialog& d) {
      sim::click(d.GetDlgItem(IDC_LL_SUCCESS), POINT{8, 10});  // on its box
      ASSERT_EQ(d.IsDlgButtonChecked(IDC_LL_SUCCESS), static_cast<UINT>(BST_UNCHECKED));
      mwtest::shot(d, "list_settings_enter");
      sim::key(&d, VK_RETURN);
      if (LOCAL_SETTINGS.showSuccessLog) d.EndDialog(IDCANCEL);  // Enter dropped the tick
    };
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_LIST_CONFIG));
    EXPECT_EQ(LOCAL_SETTINGS.showSuccessLog, 0);

    CDlgLocalConfig& pane = *mw.m_pDlgLocalConfig;
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_LOCAL));
    sim::click(pane.GetDlgItem(IDC_LC_AUTO_RECORD), POINT{8, 10});
    bool open = false;
    prompts_.onModal[IDD_DLG_LOCAL_RECORD_SCHEDULE] = [&](CDialog& d) {
      const char* monday[] = {"9", "15", "17", "45"};
      for (int j = 0; j < 4; ++j)
        sim::typeText(static_cast<CEdit*>(d.GetDlgItem(static_cast<int>(IDC_LS_FIRST_EDIT + j))), monday[j]);
      sim::key(&d, VK_RETURN);
      open = d.IsWindowVisible() && d.GetDlgItem(IDC_LS_COPY)->IsWindowEnabled();
      mwtest::shot(d, "record_schedule_enter");
      ASSERT_TRUE(sim::clickControl(&d, IDC_LS_EXIT));
    };
    ASSERT_TRUE(sim::clickControl(&pane, IDC_LC_SCHEDULE));
    EXPECT_TRUE(open);
    EXPECT_EQ(LOCAL_SETTINGS.recordSchedule[1][0].start, 915);
    EXPECT_EQ(LOCAL_SETTINGS.recordSchedule[1][0].stop, 1745);
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_PREVIEW));

    g_RecordFileFormat = -1;
    prompts_.onModal[IDD_DLG_TEST] = [&](CDialog& t) {
      prompts_.onModal[IDD_DLG_RECORD_FORMAT] = [&](CDialog& f) {
        ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(f.GetDlgItem(IDC_RF_FORMAT)), 1));
        sim::key(&f, VK_RETURN);
        open = f.IsWindowVisible();
        mwtest::shot(f, "record_format_enter");
        ASSERT_TRUE(sim::clickControl(&f, IDCANCEL));
      };
      ASSERT_TRUE(sim::clickControl(&t, IDC_TS_RECORD_FORMAT));
      t.EndDialog(IDCANCEL);
    };
    dlg.SetFocus();
    sim::key(&dlg, VK_RETURN);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_TEST));
    EXPECT_TRUE(open);
    EXPECT_EQ(g_RecordFileFormat, 1);
  });
}

// Enter in the tool dialogs without one action of their own (测试, 预置点设置, 巡航路径) closes
// nothing: what was typed or chosen stays for their buttons.
TEST_F(Commands, ToolDialogsStayOpenOnEnter) {
  start({simDevice(3, 2)});
  addEntry(0, 0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    loginAndSelect(dlg, 0);
    mw.m_iCurChanIndex = 1;
    int ran = 0;
    // In dialog `id`: `choose` (typing, a drop-down), Enter, then `button` clicked once the dialog's
    // loop runs again with the dialog still open.
    auto enterThenPress = [&](UINT id, std::function<void(CDialog&)> choose, int button) {
      prompts_.onModal[id] = [&ran, choose, button](CDialog& d) {
        choose(d);
        sim::key(&d, VK_RETURN);
        mwtest::whileOpen(d, [&ran, &d, button] {
          EXPECT_TRUE(sim::clickControl(&d, button));
          ++ran;
          d.EndDialog(IDCANCEL);
        });
      };
    };
    enterThenPress(IDD_DLG_TEST, [](CDialog& t) {
      ASSERT_TRUE(sim::clickControl(&t, IDC_TS_GET_PREVIEW_AUX));
      sim::typeText(static_cast<CEdit*>(t.GetDlgItem(IDC_TS_INT1)), "7");
    }, IDC_TS_SET_PREVIEW_AUX);
    dlg.SetFocus();
    sim::key(&dlg, VK_RETURN);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_TEST));
    EXPECT_EQ(ran, 1);
    const auto preview = sim_->record(0, 120, 0);
    ASSERT_EQ(preview.size(), 24u);
    EXPECT_EQ(preview[4], 7);

    // The pane keeps the buttons that open these two hidden: they are opened as its buttons do.
    auto pick = [](int combo, int index) {
      return [combo, index](CDialog& d) {
        ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(combo)), index));
      };
    };
    enterThenPress(IDD_DLG_PTZ_PRESET, pick(IDC_PP_PRESET, 5), IDC_PP_ADD);
    CDlgPTZPreset().DoModal();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(sim_->ptz(0, 2).presets, (std::vector<int>{5}));
    enterThenPress(IDD_DLG_PTZ_CRUISE, pick(IDC_PC_PRESET, 7), IDC_PC_ADD);
    CDlgPTZCruise().DoModal();
    EXPECT_EQ(ran, 3);
    auto routes = sim_->ptz(0, 2).routes;
    ASSERT_EQ(routes.count(1), 1u);
    EXPECT_EQ(routes[1][0].preset, 7);
  });
}

TEST_F(Commands, TestDialogSendsOnlyRecordsItRead) {
  start({simDevice(3)});
  addEntry(0, 0);
  run([&](CMirovarDlg& dlg) {
    loginAndSelect(dlg, 0);
    std::vector<uint8_t> preview(24, 0);
    preview[4] = 4;
    preview[5] = 1;
    for (int i = 0; i < 16; ++i) preview[8 + i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(sim_->setRecord(0, 120, 0, preview));
    std::vector<uint8_t> aux(92, 0x5A);
    ASSERT_TRUE(sim_->setRecord(0, 140, 0, aux));
    prompts_.onModal[IDD_DLG_TEST] = [&](CDialog& d) {
      auto& t = static_cast<CDlgTest&>(d);
      EXPECT_EQ(t.m_iDeviceIndex, 0);
      CString caption;
      t.GetDlgItemText(IDC_TS_DECODE_MODE, caption);
      EXPECT_EQ(caption, CString("CallBackDec"));
      // Before a read nothing is sent.
      sim_->clearEvents(0);
      click(t, IDC_TS_SET_PREVIEW_AUX);
      for (const auto& e : sim_->events(0)) EXPECT_NE(e.kind, mvdevsim::Event::SetConfig);
      EXPECT_EQ(sim_->record(0, 120, 0), preview);
      click(t, IDC_TS_GET_PREVIEW_AUX);
      EXPECT_TRUE(logged(dlg, "SUCC",
                         "MVNET_GET_PREVIEWCFG  EnableAudio[1]PreviewNumber[4]switchtime[0] [1] [2] [3]"
                         " [4] [5] [6] [7] [8] [9] [10] [11] [12] [13] [14] [15] [16]"));
      // Either number beyond its byte is refused with the range box, and nothing is sent.
      for (UINT id : {IDC_TS_INT1, IDC_TS_INT2}) {
        t.SetDlgItemText(IDC_TS_INT1, "9");
        t.SetDlgItemText(IDC_TS_INT2, "3");
        t.SetDlgItemText(id, "300");
        sim_->clearEvents(0);
        prompts_.boxes.clear();
        click(t, IDC_TS_SET_PREVIEW_AUX);
        EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"请输入 0 到 255 之间的整数。"}) << id;
        for (const auto& e : sim_->events(0)) EXPECT_NE(e.kind, mvdevsim::Event::SetConfig) << id;
      }
      EXPECT_EQ(sim_->record(0, 120, 0), preview);
      t.SetDlgItemText(IDC_TS_INT1, "9");
      t.SetDlgItemText(IDC_TS_INT2, "3");
      static_cast<CComboBox*>(t.GetDlgItem(IDC_TS_COMBO1))->SetCurSel(2);
      click(t, IDC_TS_SET_PREVIEW_AUX);
      std::vector<uint8_t> want = preview;
      want[4] = 9;
      EXPECT_EQ(sim_->record(0, 120, 0), want);  // the rest as read
      std::vector<uint8_t> gotAux = sim_->record(0, 140, 0);
      ASSERT_EQ(gotAux.size(), 92u);
      EXPECT_EQ(gotAux[28], 3);
      EXPECT_EQ(gotAux[4], 2);
      EXPECT_EQ(gotAux[40], 0x5A);
      // The combos left without a choice keep what was read (the alarm channel's switch time at
      // 8, the alarm-output channel at 12).
      EXPECT_EQ(std::vector<uint8_t>(gotAux.begin() + 8, gotAux.begin() + 16), std::vector<uint8_t>(8, 0x5A));
      // The decoding mode toggles and its caption follows.
      click(t, IDC_TS_DECODE_MODE);
      t.GetDlgItemText(IDC_TS_DECODE_MODE, caption);
      EXPECT_EQ(caption, CString("RealPlayDec"));
      EXPECT_EQ(g_bSdkDecode, 1);
      click(t, IDC_TS_DECODE_MODE);
      t.GetDlgItemText(IDC_TS_DECODE_MODE, caption);
      EXPECT_EQ(caption, CString("CallBackDec"));
      EXPECT_EQ(g_bSdkDecode, 0);
      click(t, IDC_TS_SOUND_SHARE);
      EXPECT_EQ(g_bSoundShare, 1);
      click(t, IDC_TS_SOUND_SHARE);
      EXPECT_EQ(g_bSoundShare, 0);
      click(t, IDC_TS_STANDARD_CB);
      EXPECT_EQ(g_bStdDataCallback, 1);
      // The ability query: no box on success.
      prompts_.boxes.clear();
      click(t, IDC_TS_SDK_LOG);
      EXPECT_TRUE(prompts_.boxes.empty());
      // Saving the record format with no entry chosen stores -1.
      g_RecordFileFormat = 0;
      prompts_.onModal[IDD_DLG_RECORD_FORMAT] = [&](CDialog& f) {
        click(f, IDC_RF_SAVE);
        EXPECT_EQ(g_RecordFileFormat, -1);
        static_cast<CComboBox*>(f.GetDlgItem(IDC_RF_FORMAT))->SetCurSel(2);
        click(f, IDC_RF_SAVE);
        click(f, IDCANCEL);
      };
      click(t, IDC_TS_RECORD_FORMAT);
      EXPECT_EQ(g_RecordFileFormat, 2);
      t.EndDialog(IDCANCEL);
    };
    sim::key(&dlg, VK_RETURN);
    click(dlg, IDC_BTN_TEST);
    EXPECT_EQ(std::count(prompts_.modalDialogs.begin(), prompts_.modalDialogs.end(), IDD_DLG_TEST), 1);
    // Without a device the dialog gets -1 and the ability query shows the library's error.
    mwtest::fields(dlg).m_iCurDeviceIndex = -1;
    prompts_.onModal[IDD_DLG_TEST] = [&](CDialog& d) {
      EXPECT_EQ(static_cast<CDlgTest&>(d).m_iDeviceIndex, -1);
      prompts_.boxes.clear();
      click(d, IDC_TS_SDK_LOG);
      EXPECT_EQ(prompts_.boxes.size(), 1u);
      click(d, IDC_TS_GET_ALARM_OUT);
      EXPECT_TRUE(logged(dlg, "FAIL", "MVNET_GetAlarmOut_V30"));
      d.EndDialog(IDCANCEL);
    };
    click(dlg, IDC_BTN_TEST);
  });
  g_bStdDataCallback = 0;
}

TEST_F(Commands, PTZButtonsPresetsAndCruisesReachTheCamera) {
  start({simDevice(3, 2)});
  addEntry(0, 0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    loginAndSelect(dlg, 0);
    CDlgOutputCtrl& pane = *mw.m_pDlgOutputCtrl;
    mw.m_iCurChanIndex = 1;  // device channel number 2
    CPTZButton& up = pane.m_btnPTZ[0];
    ASSERT_EQ(up.m_iCommandIndex, 0);
    ASSERT_EQ(pane.m_btnPTZ[9].m_iCommandIndex, 9);
    const POINT in{5, 5};
    // Default speed, no preview in the selected window: by login and channel number.
    sim::press(&up, in);
    EXPECT_EQ(sim_->ptz(0, 2).moving, 21);
    sim::release(&up, in);
    auto p = sim_->ptz(0, 2);
    EXPECT_EQ(p.moving, 0);
    ASSERT_EQ(p.actions.size(), 2u);
    EXPECT_EQ(p.actions[0].command, 21);
    EXPECT_EQ(p.actions[0].stop, 0);
    EXPECT_EQ(p.actions[0].speed, 0);
    EXPECT_FALSE(p.actions[0].viaPreview);
    EXPECT_EQ(p.actions[1].stop, 1);
    EXPECT_TRUE(prompts_.boxes.empty());
    // Space held on the focused button holds it as the mouse does.
    up.SetFocus();
    sim::key(&up, VK_SPACE);
    p = sim_->ptz(0, 2);
    ASSERT_EQ(p.actions.size(), 4u);
    EXPECT_EQ(p.actions[2].command, 21);
    EXPECT_EQ(p.actions[2].stop, 0);
    EXPECT_EQ(p.actions[3].stop, 1);
    EXPECT_EQ(p.moving, 0);
    // Speed 3 goes with the command.
    ASSERT_TRUE(sim::chooseComboItem(&pane.m_comboPTZSpeed, 3));
    EXPECT_EQ(pane.m_iPTZSpeed, 3);
    sim::press(&pane.m_btnPTZ[4], in);  // zoom in
    EXPECT_EQ(sim_->ptz(0, 2).speed, 3);
    EXPECT_EQ(sim_->ptz(0, 2).moving, 11);
    sim::release(&pane.m_btnPTZ[4], in);
    EXPECT_EQ(sim_->ptz(0, 2).moving, 0);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_PTZControl_Other \t\t\t\tZOOM_IN[11]stop[1] speed[3] Camera2"));
    // No device selected: nothing is sent and the release says so.
    mw.m_iCurDeviceIndex = -1;
    const size_t before = sim_->ptz(0, 2).actions.size();
    sim::press(&up, in);
    sim::release(&up, in);
    EXPECT_EQ(sim_->ptz(0, 2).actions.size(), before);
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "云台控制失败");
    mw.m_iCurDeviceIndex = 0;
    // Presets: set and clear the chosen one.
    prompts_.onModal[IDD_DLG_PTZ_PRESET] = [&](CDialog& d) {
      auto* list = static_cast<CComboBox*>(d.GetDlgItem(IDC_PP_PRESET));
      EXPECT_EQ(list->GetCount(), 258);
      EXPECT_EQ(list->GetCurSel(), 1);
      list->SetCurSel(5);
      click(d, IDC_PP_ADD);
      list->SetCurSel(6);
      click(d, IDC_PP_ADD);
      EXPECT_EQ(sim_->ptz(0, 2).presets, (std::vector<int>{5, 6}));
      click(d, IDC_PP_DELETE);
      EXPECT_EQ(sim_->ptz(0, 2).presets, (std::vector<int>{5}));
      d.EndDialog(IDCANCEL);
    };
    click(pane, IDC_OC_PRESET_SET);
    pane.m_comboPreset.SetCurSel(5);
    click(pane, IDC_OC_PRESET_CALL);
    EXPECT_EQ(sim_->ptz(0, 2).lastGoto, 5);
    // Cruise: a point filled in three steps lands in the route; reading it back shows it.
    prompts_.onModal[IDD_DLG_PTZ_CRUISE] = [&](CDialog& d) {
      auto& c = static_cast<CDlgPTZCruise&>(d);
      auto combo = [&](UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); };
      EXPECT_EQ(c.m_iRoute, 1);
      EXPECT_TRUE(c.m_bRouteRead);
      combo(IDC_PC_POINT)->SetCurSel(2);
      combo(IDC_PC_PRESET)->SetCurSel(7);
      combo(IDC_PC_DWELL)->SetCurSel(4);
      combo(IDC_PC_SPEED)->SetCurSel(9);
      click(d, IDC_PC_ADD);
      auto route = sim_->ptz(0, 2).routes;
      ASSERT_EQ(route.count(1), 1u);
      EXPECT_EQ(route[1][1].preset, 7);
      EXPECT_EQ(route[1][1].dwell, 4);
      EXPECT_EQ(route[1][1].speed, 9);
      ASSERT_TRUE(sim::chooseComboItem(combo(IDC_PC_ROUTE), 1));  // read the route again
      ASSERT_TRUE(sim::chooseComboItem(combo(IDC_PC_POINT), 2));
      EXPECT_EQ(combo(IDC_PC_PRESET)->GetCurSel(), 7);
      EXPECT_EQ(combo(IDC_PC_DWELL)->GetCurSel(), 4);
      EXPECT_EQ(combo(IDC_PC_SPEED)->GetCurSel(), 9);
      ASSERT_TRUE(sim::chooseComboItem(combo(IDC_PC_POINT), 0));
      EXPECT_EQ(combo(IDC_PC_PRESET)->GetCurSel(), 0);
      d.EndDialog(IDCANCEL);
    };
    click(pane, IDC_OC_CRUISE_SET);
    // Run route 1, then changing the route list stops it.
    pane.m_comboCruise.SetCurSel(1);
    click(pane, IDC_OC_CRUISE_CALL);
    EXPECT_EQ(sim_->ptz(0, 2).runningRoute, 1);
    // The route list is hidden in the pane: only the program changes it, through its notification.
    pane.m_comboCruise.SetCurSel(2);
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OC_CRUISE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(pane.m_comboCruise.GetSafeHwnd()));
    EXPECT_EQ(sim_->ptz(0, 2).runningRoute, -1);
    // Tracks: record, stop, run.
    click(pane, IDC_OC_TRACK_START);
    EXPECT_TRUE(sim_->ptz(0, 2).trackRecording);
    click(pane, IDC_OC_TRACK_STOP);
    click(pane, IDC_OC_TRACK_RUN);
    EXPECT_TRUE(sim_->ptz(0, 2).trackRunning);
  });
}


TEST_F(Commands, PagesShowTheirEntries) {
  start({simDevice(3, 10)});
  addEntry(0, 0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    loginAndSelect(dlg, 0);
    mw.m_iWndCount = 4;
    dlg.ArrangeOutputWindows(4);
    ASSERT_EQ(client::FillPlayList(), 10);
    client::FirstPage(4);
    auto shown = [&] {
      std::vector<int> channels;
      for (int w = 0; w < 4; ++w)
        channels.push_back(g_OutputWindows[w].IsPreviewing() ? g_OutputWindows[w].m_struChanInfo.channelIndex : -1);
      return channels;
    };
    dlg.NextPage();
    EXPECT_EQ(shown(), (std::vector<int>{4, 5, 6, 7}));
    dlg.NextPage();
    EXPECT_EQ(shown(), (std::vector<int>{8, 9, -1, -1}));
    EXPECT_EQ(LOCAL_SETTINGS.morePages, 0);
    dlg.PreviousPage();
    EXPECT_EQ(shown(), (std::vector<int>{4, 5, 6, 7}));
    dlg.PreviousPage();
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3}));
    dlg.PreviousPage();  // the first page: nothing changes
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3}));
    // Pausing the cycle stops its timer; resuming shows the next cycle page at once.
    LOCAL_SETTINGS.cyclePaused = 0;
    dlg.PauseResumeCycle();
    EXPECT_EQ(LOCAL_SETTINGS.cyclePaused, 1);
    dlg.PauseResumeCycle();
    EXPECT_EQ(LOCAL_SETTINGS.cyclePaused, 0);
    EXPECT_EQ(shown(), (std::vector<int>{4, 5, 6, 7}));
    // The window delay list sets the selected window's display buffer; it is open only for a
    // window that is not previewing, so the pages stop first and the user selects window 1.
    dlg.StopAllPreviews();
    sim::click(&g_OutputWindows[1], {10, 10});
    ASSERT_EQ(mw.m_iCurWndIndex, 1);
    ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboNetDelay, 3));
    EXPECT_EQ(g_OutputWindows[1].m_iNetDelayBufNum.load(), 30);
    ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboNetDelay, 0));
    EXPECT_EQ(g_OutputWindows[1].m_iNetDelayBufNum.load(), 1);
  });
}

TEST_F(Commands, ConfigurationPageAndEnlargedLists) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    click(dlg, IDC_BTN_CONFIG);
    EXPECT_EQ(mw.m_iPage, 1);
    EXPECT_TRUE(mw.m_pDlgConfigAll->IsWindowVisible());
    EXPECT_TRUE(mw.m_pDlgRemoteCfg->IsWindowVisible());  // pane 0: the remote host
    EXPECT_TRUE(mw.m_pDlgRemoteCfg->m_subDlgDeviceCfg.IsWindowVisible());  // its tab 0
    EXPECT_FALSE(g_OutputWindows[0].IsWindowVisible());
    // 远程配置 shows the host's current tab.
    mw.m_pDlgRemoteCfg->m_tabRemoteCfg.SetCurSel(1);
    mw.m_pDlgRemoteCfg->OnSelchangeTabRemoteCfg(nullptr, nullptr);
    click(*mw.m_pDlgConfigAll, IDC_CA_LOCAL);
    click(*mw.m_pDlgConfigAll, IDC_CA_REMOTE);
    EXPECT_EQ(mw.m_pDlgConfigAll->m_iPane, 1);
    EXPECT_TRUE(mw.m_pDlgRemoteCfg->m_subDlgChanCfg.IsWindowVisible());
    EXPECT_FALSE(mw.m_pDlgRemoteCfg->m_subDlgChanCfg.IsWindowEnabled()) << "no device selected";
    EXPECT_FALSE(mw.m_pDlgRemoteCfg->m_subDlgDeviceCfg.IsWindowVisible());
    click(*mw.m_pDlgConfigAll, IDC_CA_LOCAL);
    EXPECT_EQ(mw.m_pDlgConfigAll->m_iPane, 8);
    EXPECT_TRUE(mw.m_pDlgLocalConfig->IsWindowVisible());
    EXPECT_FALSE(mw.m_pDlgRemoteCfg->IsWindowVisible());
    EXPECT_FALSE(mw.m_pDlgConfigAll->GetDlgItem(IDC_CA_LOCAL)->IsWindowEnabled());
    EXPECT_TRUE(mw.m_pDlgConfigAll->GetDlgItem(IDC_CA_REMOTE)->IsWindowEnabled());
    // A click on a column header enlarges the list over the page and hides the pane; a second
    // one undoes it.
    RECT before, after;
    mw.m_listOperation.GetWindowRect(&before);
    ASSERT_TRUE(sim::clickListHeader(&mw.m_listOperation, 1));
    mw.m_listOperation.GetWindowRect(&after);
    EXPECT_EQ(after.top, before.top - 575);
    EXPECT_FALSE(mw.m_pDlgLocalConfig->IsWindowVisible());
    ASSERT_TRUE(sim::clickListHeader(&mw.m_listOperation, 3));
    mw.m_listOperation.GetWindowRect(&after);
    EXPECT_EQ(after.top, before.top);
    EXPECT_TRUE(mw.m_pDlgLocalConfig->IsWindowVisible());  // the pane last chosen
    // Enlarged again, then the page changes: the list is back at its size.
    ASSERT_TRUE(sim::clickListHeader(&mw.m_listOperation, 2));
    click(*mw.m_pDlgConfigAll, IDC_CA_PREVIEW);
    mw.m_listOperation.GetWindowRect(&after);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(mw.m_iPage, 0);
    EXPECT_TRUE(g_OutputWindows[0].IsWindowVisible());
    EXPECT_FALSE(mw.m_pDlgLocalConfig->IsWindowVisible());
    // Back on the configuration page the last pane comes again.
    click(dlg, IDC_BTN_CONFIG);
    EXPECT_TRUE(mw.m_pDlgLocalConfig->IsWindowVisible());

    // Each list enlarged lies over the buttons it grows across: a click where 管理, 智能配置 or
    // test lie reaches the list, and no menu or dialog opens.
    dlg.SetFocus();
    sim::key(&dlg, VK_RETURN);  // test shown
    for (int which = 0; which < 2; ++which) {
      CListCtrl& list = which == 0 ? mw.m_listOperation : mw.m_listAlarm;
      ASSERT_TRUE(sim::clickControl(&dlg, which == 0 ? IDC_RADIO_LOCAL_LOG : IDC_RADIO_ALARM_INFO));
      ASSERT_TRUE(sim::clickListHeader(&list, 1));
      QWidget* top = dlg.widget();
      for (int id : {IDC_BTN_MANAGE, IDC_BTN_VCA, IDC_BTN_TEST}) {
        QWidget* button = dlg.GetDlgItem(id)->widget();
        const QPoint centre = button->mapTo(top, button->rect().center());
        QWidget* hit = top->childAt(centre);
        EXPECT_TRUE(hit && (hit == list.widget() || list.widget()->isAncestorOf(hit))) << which << " " << id;
        const size_t menus = prompts_.menus.size(), modals = prompts_.modalDialogs.size();
        sim::click(&dlg, POINT{centre.x(), centre.y()});
        EXPECT_EQ(prompts_.menus.size(), menus) << id;
        EXPECT_EQ(prompts_.modalDialogs.size(), modals) << id;
      }
      mwtest::shot(dlg, "enlarged_list_" + std::to_string(which));
      ASSERT_TRUE(sim::clickListHeader(&list, 1));
    }
  });
}

// The exit question is asked with the client already going down: alarms and log rows stop while
// it is up, and Cancel brings them back.
TEST_F(Commands, ExitingIsSetWhileTheExitQuestionIsUp) {
  struct Watch : mfc::ScriptedPrompts {
    std::vector<int> exitingSeen;
    int messageBox(const mfc::MessageBoxRequest& r) override {
      exitingSeen.push_back(g_bExiting.load());
      return ScriptedPrompts::messageBox(r);
    }
  };
  start({simDevice(1)});
  addEntry(0, 0);
  Watch watch;
  watch.boxAnswers.push_back(IDCANCEL);
  watch.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
    auto& dlg = static_cast<CMirovarDlg&>(d);
    dlg.KillTimer(TIMER_STARTUP_PREVIEW);
    click(dlg, IDC_BTN_EXIT);
    EXPECT_EQ(watch.exitingSeen, std::vector<int>{1});
    EXPECT_EQ(g_bExiting.load(), 0);
    dlg.AddLog(-1, 1, "after cancel");
    EXPECT_TRUE(logged(dlg, "SUCC", "after cancel"));
    dlg.ExitClient();
  };
  CMirovarDlg dlg(mwtest::closedPortCommandLine().c_str());
  dlg.DoModal();
  g_bExiting = 0;
}

}  // namespace
