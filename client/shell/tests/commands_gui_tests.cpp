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

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <mvnet/proto_dev.h>
#include <win/clock.h>
#include <win/files.h>

#include <gtest/gtest.h>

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

uint16_t freePort() {
  uint16_t port = 0;
  int fd = mvnet::proto::listenTcp("127.0.0.1", 0, &port);
  mvnet::proto::closeSocket(fd);
  return port;
}

mvdevsim::DeviceConfig simDevice(int type, int channels = 4) {
  mvdevsim::DeviceConfig d;
  d.address = "127.0.0.1";
  d.port = 0;
  d.name = "dev";
  d.serial = "SN1";
  d.deviceType = type;
  d.analogChannels = channels;
  d.startChannel = 1;
  d.users = {{"admin", "12345"}};
  return d;
}

void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(static_cast<int>(id)))->Click(); }

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    LOCAL_SETTINGS.logToFile = 0;
    LOCAL_SETTINGS.alarmListenPort = freePort();
    MVNET_Init();
  }
  void TearDown() override {
    MVNET_Cleanup();
    if (sim_) sim_->stop();
    win::clock::useReal();
  }
  void start(std::vector<mvdevsim::DeviceConfig> devices) {
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{std::move(devices)});
    ASSERT_TRUE(sim_->start());
  }
  void addEntry(int i, int simIndex) {
    DEVICE_RECORD& r = g_DeviceTable[i];
    r.deviceIndex = i;
    r.channelCount = 1;
    std::snprintf(r.name, sizeof(r.name), "dev%d", i);
    std::strcpy(r.address, "127.0.0.1");
    std::strcpy(r.userName, "admin");
    std::strcpy(r.password, "12345");
    r.port = sim_->port(static_cast<size_t>(simIndex));
  }
  // Runs the main window; `check` runs once it is up, then the exit path ends it.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    prompts_.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
      auto& dlg = static_cast<CMirovarDlg&>(d);
      check(dlg);
      dlg.ExitClient();
    };
    std::string cmd = "127.0.0.1 main " + Base64Encode("12345") + " " +
                      std::to_string(freePort()) + " 1";
    CMirovarDlg dlg(cmd.c_str());
    dlg.DoModal();
  }
  // Logs device d in through the tree and makes it the current device.
  void loginAndSelect(CMirovarDlg& dlg, int d) {
    ASSERT_TRUE(sim::clickTreeItem(&dlg.m_treeDevice, dlg.FindDeviceItem(d)));
    ASSERT_GE(g_DeviceTable[d].loginId, 0);
    ASSERT_EQ(dlg.m_iCurDeviceIndex, d);
  }
  bool logged(CMirovarDlg& dlg, const char* state, const std::string& text) {
    mfc::processEvents(20);
    for (int i = 0; i < dlg.m_listOperation.GetItemCount(); ++i)
      if (dlg.m_listOperation.GetItemText(i, 2) == CString(state) &&
          std::string(dlg.m_listOperation.GetItemText(i, 3).GetString()) == text)
        return true;
    return false;
  }
  std::vector<uint32_t> deviceOps(size_t index) {
    std::vector<uint32_t> ops;
    for (const auto& e : sim_->events(index))
      if (e.kind == mvdevsim::Event::DeviceRequest) ops.push_back(e.command);
    return ops;
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
  mfc::ScriptedPrompts prompts_;
};

TEST_F(Commands, RebootShutDownRestoreAskFirst) {
  start({simDevice(3)});
  addEntry(0, 0);
  run([&](CMirovarDlg& dlg) {
    loginAndSelect(dlg, 0);
    sim_->setRestartDelayMs(0, 50);
    const struct {
      UINT menu;
      int answer;
      const char* question;
      const char* box;  // null: nothing after the question
      const char* log;
      std::function<int()> count;
    } cases[] = {
        {ID_MENU_REBOOT, IDCANCEL, "确定要重启设备?", nullptr, nullptr, [&] { return sim_->reboots(0); }},
        {ID_MENU_SHUTDOWN, IDCANCEL, "确定要关闭设备?", nullptr, nullptr, [&] { return sim_->shutdowns(0); }},
        {ID_MENU_RESTORE, IDCANCEL, "确定要恢复默认参数?", nullptr, nullptr, [&] { return sim_->restores(0); }},
        {ID_MENU_RESTORE, IDOK, "确定要恢复默认参数?", "恢复默认值成功，请重启", "MVNET_RestoreConfig",
         [&] { return sim_->restores(0); }},
        {ID_MENU_REBOOT, IDOK, "确定要重启设备?", "设备正在重启", "MVNET_RebootDVR",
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
    // The device rebooted: its login is gone, so the next command fails.
    ASSERT_TRUE(sim_->waitUntilUp(0, 5000));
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
    dlg.m_iCurDeviceIndex = -1;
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
    dlg.m_iCurChanIndex = 2;
    prompts_.boxes.clear();
    record();
    EXPECT_TRUE(sim_->isRecording(0, 3));
    EXPECT_FALSE(sim_->isRecording(0, 1));
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "开始DVR本地录像成功");
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_StartDVRRecord Camera3"));
    // Only channel 3 records: the device item starts all again.
    dlg.m_iCurChanIndex = -1;
    record();
    for (int ch = 1; ch <= 4; ++ch) EXPECT_TRUE(sim_->isRecording(0, ch)) << ch;
    dlg.m_iCurChanIndex = 2;
    prompts_.boxes.clear();
    record();
    EXPECT_FALSE(sim_->isRecording(0, 3));
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "停止DVR本地录像成功");
    // A failed work-state read changes nothing.
    const LONG login = g_DeviceTable[0].loginId;
    g_DeviceTable[0].loginId = login + 100;
    dlg.m_iCurChanIndex = -1;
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
    dlg.m_iCurWndIndex = 0;
    // Client decode: the next shown picture is saved by the window.
    g_PreviewCaptureFlags[0] = 0;
    click(dlg, IDC_BTN_CAPTURE);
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

TEST_F(Commands, ExitAsksThenClosesArmingBeforeLogoutAndStopsTheListener) {
  start({simDevice(3), simDevice(3)});
  addEntry(0, 0);
  addEntry(1, 1);
  run([&](CMirovarDlg& dlg) {
    loginAndSelect(dlg, 0);
    loginAndSelect(dlg, 1);
    for (int d : {0, 1}) {
      g_DeviceTable[d].alarmHandle = MVNET_SetupAlarmChan_V30(g_DeviceTable[d].loginId);
      ASSERT_GE(g_DeviceTable[d].alarmHandle, 0);
      ASSERT_TRUE(sim_->waitForArmedLinks(static_cast<size_t>(d), 1, 5000));
    }
    ASSERT_GE(dlg.m_lListenHandle, 0);
    // Cancel: the client keeps working and logging.
    prompts_.boxAnswers.push_back(IDCANCEL);
    click(dlg, IDC_BTN_EXIT);
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "确定要退出吗?");
    EXPECT_EQ(g_bExiting, 0);
    dlg.AddLog(-1, 1, "still here");
    EXPECT_TRUE(logged(dlg, "SUCC", "still here"));
    EXPECT_GE(g_DeviceTable[0].loginId, 0);
    // OK: arming closed before the logout, device by device; the listener's port is free again.
    sim_->clearEvents(0);
    sim_->clearEvents(1);
    const uint16_t listenPort = static_cast<uint16_t>(LOCAL_SETTINGS.alarmListenPort);
    prompts_.boxAnswers.push_back(IDOK);
    click(dlg, IDC_BTN_EXIT);
    EXPECT_EQ(g_bExiting, 1);
    for (size_t d : {size_t{0}, size_t{1}}) {
      ASSERT_TRUE(sim_->waitForEvents(d, 2, 5000));
      std::vector<mvdevsim::Event::Kind> kinds;
      for (const auto& e : sim_->events(d))
        if (e.kind == mvdevsim::Event::AlarmChanClosed || e.kind == mvdevsim::Event::Logout)
          kinds.push_back(e.kind);
      EXPECT_EQ(kinds, (std::vector<mvdevsim::Event::Kind>{mvdevsim::Event::AlarmChanClosed,
                                                           mvdevsim::Event::Logout}))
          << d;
      EXPECT_EQ(g_DeviceTable[d].alarmHandle, -1);
      EXPECT_EQ(g_DeviceTable[d].loginId, -1);
    }
    EXPECT_EQ(dlg.m_lListenHandle, -1);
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
        EXPECT_EQ(dlg.m_VcaCtrlCfg.data[10], c.type);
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
    dlg.m_listOperation.DeleteAllItems();
    dlg.AddLog(-1, 1, "first");
    dlg.AddLog(-1, 2, "second");
    mfc::processEvents(20);
    ASSERT_EQ(dlg.m_listOperation.GetItemCount(), 2);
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
    EXPECT_EQ(dlg.m_iListSelector, 1);
    click(dlg, IDC_BTN_LIST_SAVE);
    EXPECT_TRUE(files().empty());
    // Clear asks first; Cancel keeps the rows.
    click(dlg, IDC_RADIO_LOCAL_LOG);
    prompts_.boxAnswers.push_back(IDCANCEL);
    click(dlg, IDC_BTN_LIST_CLEAR);
    EXPECT_EQ(prompts_.boxes.back().text, "确定清空列表吗?");
    EXPECT_EQ(dlg.m_listOperation.GetItemCount(), 2);
    prompts_.boxAnswers.push_back(IDOK);
    click(dlg, IDC_BTN_LIST_CLEAR);
    EXPECT_EQ(dlg.m_listOperation.GetItemCount(), 0);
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

}  // namespace
