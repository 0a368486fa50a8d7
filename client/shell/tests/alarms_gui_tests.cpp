// Alarms pushed by the device simulator reach the main window's lists, the alarm file and the
// tree marks; library exceptions are handled on the GUI thread; the main window's timers on the
// settable clock (offscreen).
#include <dlg_local_config.h>
#include <dlg_output.h>
#include <commands_resource.h>
#include <mirovar_dlg.h>

#include <shell/client_helpers.h>
#include <shell/device_login.h>
#include <shell/log_writer.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <win/clock.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "main_window_fixture.h"
#include "record_fixture.h"

namespace {

namespace fs = std::filesystem;
using mwtest::freePort;

template <typename R>
std::vector<uint8_t> bytesOf(const R& r) {
  std::vector<uint8_t> v(sizeof(r));
  std::memcpy(v.data(), &r, sizeof(r));
  return v;
}

class MainWindowAlarms : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    win::drives::set('C', root_.path().string());
    mwtest::useClientDirsOnC();
    LOCAL_SETTINGS.logToFile = 1;
    LOCAL_SETTINGS.alarmListenPort = freePort();
    mvdevsim::DeviceConfig d = testsupport::simDevice("alarmer", 4);
    d.serial = "SN1";
    mvdevsim::DeviceConfig other = d;  // not in the client's table
    other.address = "127.0.0.2";
    other.name = "stranger";
    other.serial = "SN2";
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{d, other}});
    ASSERT_TRUE(sim_->start());
    MVNET_Init();
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_->stop();
    win::clock::useReal();
    win::drives::reload();
  }
  // Device entry 0 is the simulator's device; the command line names a closed port.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    mwtest::namedSimEntry(0, sim_->port(0));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  void login(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    mfc::processEvents(20);
  }
  bool push(LONG command, const std::vector<uint8_t>& record) {
    return sim_->sendAlarm(0, "127.0.0.1", static_cast<uint16_t>(LOCAL_SETTINGS.alarmListenPort),
                           command, record);
  }
  // The alarm list's texts, oldest first.
  std::vector<std::string> alarmRows(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    std::vector<std::string> rows;
    for (int i = mw.m_listAlarm.GetItemCount() - 1; i >= 0; --i)
      rows.emplace_back(mw.m_listAlarm.GetItemText(i, 2).GetString());
    return rows;
  }
  // Pushes, then waits until `rows` new rows have arrived; returns the new rows.
  std::vector<std::string> pushAndWait(CMirovarDlg& dlg, LONG command,
                                       const std::vector<uint8_t>& rec, size_t rows) {
    auto mw = mwtest::fields(dlg);
    size_t before = static_cast<size_t>(mw.m_listAlarm.GetItemCount());
    EXPECT_TRUE(push(command, rec));
    EXPECT_TRUE(mfc::pumpUntil(
        [&] { return static_cast<size_t>(mw.m_listAlarm.GetItemCount()) >= before + rows; }));
    mfc::processEvents(20);
    std::vector<std::string> all = alarmRows(dlg);
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(before, all.size())),
                                    all.end());
  }
  int image(CMirovarDlg& dlg, HTREEITEM item) { return mwtest::treeImage(dlg, item); }
  bool operationLogged(CMirovarDlg& dlg, const char* state, const std::string& text) {
    return mwtest::operationLogged(dlg, state, text);
  }

  recordtest::TempRoot root_;
  std::unique_ptr<mvdevsim::Simulator> sim_;
  mfc::ScriptedPrompts prompts_;
};

const std::string kHost =
    "alarm host get alarm[%x] from device[127.0.0.1] name[alarmer] mac:0:4d:56:0:0:0 serial:SN1";
std::string hostLine(unsigned command) {
  char t[160];
  std::snprintf(t, sizeof(t), kHost.c_str(), command);
  return t;
}

TEST_F(MainWindowAlarms, PushedAlarmsReachTheListsTheFileAndTheTree) {
  std::string alarmFile;
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    login(dlg);
    // Motion on channels 1 and 3: one line, two channel marks, the device marked.
    MVNET_ALARMINFO_V30 motion{};
    motion.alarmType = 3;
    motion.channel[1] = motion.channel[3] = 1;
    EXPECT_EQ(pushAndWait(dlg, 0x4000, bytesOf(motion), 2),
              (std::vector<std::string>{hostLine(0x4000), "移动侦测报警 Camera2 Camera4"}));
    const int alarmIcon = client::ChannelTreeIcon(false, false, true);
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 1)), alarmIcon);
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 3)), alarmIcon);
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 2)), client::ChannelTreeIcon(false, false, false));
    EXPECT_EQ(image(dlg, dlg.FindDeviceItem(0)), client::DeviceTreeIcon(true, false, true));

    // Short and oversize records: only the arrival line each.
    std::vector<uint8_t> rec = bytesOf(motion);
    std::vector<uint8_t> shortRec(rec.begin(), rec.end() - 1), longRec = rec;
    longRec.push_back(0);
    EXPECT_EQ(pushAndWait(dlg, 0x4000, shortRec, 1), std::vector<std::string>{hostLine(0x4000)});
    EXPECT_EQ(pushAndWait(dlg, 0x4000, longRec, 1), std::vector<std::string>{hostLine(0x4000)});

    // The other kinds.
    MVNET_ALARMINFO old{};
    old.alarmType = 5;
    EXPECT_EQ(pushAndWait(dlg, 0x1100, bytesOf(old), 2),
              (std::vector<std::string>{hostLine(0x1100), "未接硬盘出错报警"}));
    MVNET_PDC_ALARM pdc{};
    pdc.mode = 0;
    pdc.channel = 2;
    std::strcpy(pdc.deviceIP, "127.0.0.1");
    pdc.devicePort = 8000;
    pdc.deviceChannel = 2;
    pdc.leaveCount = 3;
    pdc.enterCount = 5;
    EXPECT_EQ(pushAndWait(dlg, 0x1103, bytesOf(pdc), 2),
              (std::vector<std::string>{
                  hostLine(0x1103),
                  "DevIP:[127.0.0.1]Port[8000]Channel[2]单帧:Channel[2]LeaveNum[3]EnterNum[5]"}));
    MVNET_TRADEINFO card{};
    std::strcpy(card.cardNumber, "6222");
    EXPECT_EQ(pushAndWait(dlg, 0x1500, bytesOf(card), 2),
              (std::vector<std::string>{hostLine(0x1500), "收到卡号信息6222"}));
    auto ip = std::make_unique<MVNET_IPPARA_ALARM_V31>();
    *ip = MVNET_IPPARA_ALARM_V31{};
    std::memcpy(ip->analogEnable, g_DeviceTable[0].ipParaCfg.analogEnable, 32);
    std::memcpy(ip->channels, g_DeviceTable[0].ipParaCfg.channels, sizeof(ip->channels));
    std::memcpy(ip->devices, g_DeviceTable[0].ipParaCfg.devices, sizeof(ip->devices));
    EXPECT_EQ(pushAndWait(dlg, 0x4002, bytesOf(*ip), 2),
              (std::vector<std::string>{hostLine(0x4002), "ip parameter v31 is channged!"}));
    // Another device claiming this device's address is known by its real one.
    size_t before = static_cast<size_t>(mw.m_listAlarm.GetItemCount());
    ASSERT_TRUE(sim_->pushAlarmTo(1, "127.0.0.1", static_cast<uint16_t>(LOCAL_SETTINGS.alarmListenPort),
                                  0x4002, bytesOf(*ip), "127.0.0.1"));
    ASSERT_TRUE(mfc::pumpUntil([&] {
      return static_cast<size_t>(mw.m_listAlarm.GetItemCount()) >= before + 1;
    }));
    mfc::processEvents(50);
    EXPECT_EQ(alarmRows(dlg).back(), "alarm host get alarm[4002] from device[127.0.0.2]");
    EXPECT_EQ(static_cast<size_t>(mw.m_listAlarm.GetItemCount()), before + 1);

    // An analysis alarm with its picture; the rule name cannot lead the file out of its folder.
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
    MVNET_VCA_RULE_ALARM rule{};
    rule.relativeTime = 12;
    rule.absoluteTime = 34;
    rule.ruleId = 1;
    std::strcpy(rule.ruleName, "..\\..\\out");
    rule.targetId = 7;
    std::strcpy(rule.deviceIP, "127.0.0.1");
    rule.channel = 1;
    rule.pictureLength = sizeof(jpeg);
    std::vector<uint8_t> wire(mvnet::layout::kVcaRuleAlarmWireSize, 0);
    std::memcpy(wire.data(), &rule, offsetof(MVNET_VCA_RULE_ALARM, picture));
    wire.insert(wire.end(), jpeg, jpeg + sizeof(jpeg));
    EXPECT_EQ(pushAndWait(dlg, 0x1102, wire, 2),
              (std::vector<std::string>{hostLine(0x1102),
                                        "DevIP:[127.0.0.1]TargetID[7]RuleID[1]RuleName[..\\..\\out]"
                                        "RelativeTime[12]AbsTime[34] piclen[9]"}));
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 0)), alarmIcon);
    std::vector<fs::path> pictures;
    for (auto& e : fs::recursive_directory_iterator(root_.path()))
      if (e.path().extension() == ".jpg") pictures.push_back(e.path());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].parent_path(), root_.path() / "pic" / "127.0.0.1[1]");
    EXPECT_NE(pictures[0].filename().string().find("RuleName[.._.._out][12].jpg"), std::string::npos);
    EXPECT_EQ(recordtest::fs::file_size(pictures[0]), sizeof(jpeg));

    // Over the arming channel of the login the same handling.
    LONG arm = MVNET_SetupAlarmChan_V30(g_DeviceTable[0].loginId);
    ASSERT_GE(arm, 0);
    ASSERT_TRUE(sim_->waitForArmedLinks(0, 1, 5000));
    MVNET_ALARMINFO_V30 lost{};
    lost.alarmType = 2;
    lost.channel[0] = 1;
    before = static_cast<size_t>(mw.m_listAlarm.GetItemCount());
    ASSERT_EQ(sim_->pushAlarm(0, 0x4000, bytesOf(lost)), 1);
    ASSERT_TRUE(mfc::pumpUntil([&] {
      return static_cast<size_t>(mw.m_listAlarm.GetItemCount()) >= before + 2;
    }));
    EXPECT_EQ(alarmRows(dlg).back(), "视频信号丢失报警 Camera1");
    MVNET_CloseAlarmChan_V30(arm);

    // Not logged in: an IP-channel push is not taken.
    g_DeviceTable[0].loginId = -1;
    EXPECT_EQ(pushAndWait(dlg, 0x4002, bytesOf(*ip), 1), std::vector<std::string>{hostLine(0x4002)});
    SYSTEMTIME now;
    GetLocalTime(&now);
    alarmFile = client::LogWriter::alarmFilePath(now);
  });
  // The alarm file holds the same lines.
  std::ifstream in(alarmFile);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  for (const char* line : {"移动侦测报警 Camera2 Camera4\n", "未接硬盘出错报警\n", "收到卡号信息6222\n",
                           "ip parameter v31 is channged!\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(MainWindowAlarms, ExceptionsAreHandledOnTheGuiThread) {
  run([&](CMirovarDlg& dlg) {
    login(dlg);
    // A broken preview: the window logs it and stops previewing.
    CDlgOutput& w = g_OutputWindows[0];
    LONG live = w.StartPreview(&g_DeviceTable[0].channels[0], dlg.FindChanItem(0, 0));
    ASSERT_GE(live, 0);
    ASSERT_EQ(sim_->raiseException(0, 0x8003, live), 1);
    EXPECT_TRUE(mfc::pumpUntil([&] { return !w.IsPreviewing(); }));
    // The arming channel's own exception names the device; a handle of nothing names none.
    g_DeviceTable[0].alarmHandle = 21;
    ASSERT_EQ(sim_->raiseException(0, 0x8002, 21), 1);
    EXPECT_TRUE(mfc::pumpUntil([&] { return operationLogged(dlg, "FAIL", "alarm fortify exception!"); }));
    ASSERT_EQ(sim_->raiseException(0, 0x8004, 99), 1);
    EXPECT_TRUE(mfc::pumpUntil([&] { return operationLogged(dlg, "FAIL", "EXCEPTION_SERIAL dev[0]"); }));
    // The device goes off the network: requests fail, the library reports an exchange exception.
    sim_->dropDevice(0);
    std::vector<uint8_t> net(mvnet::layout::kNetCfgSize);
    DWORD got = 0;
    EXPECT_FALSE(MVNET_GetDVRConfig(g_DeviceTable[0].loginId, MVNET_GET_NETCFG_V30, 0, net.data(),
                                    static_cast<DWORD>(net.size()), &got));
    EXPECT_TRUE(mfc::pumpUntil([&] { return operationLogged(dlg, "FAIL", "EXCEPTION_EXCHANGE"); }));
    sim_->restoreDevice(0);
    // Every other type through the same path, posted as the library would.
    for (auto [type, text] : {std::pair<DWORD, const char*>{0x8010, "EXCEPTION_PLAYBACK dev[0] exception[0x8010]"},
                              {0x8008, "EXCEPTION_SERIALRECONSUCCESS dev[0]"}}) {
      OnSdkException(type, g_DeviceTable[0].loginId, 1, nullptr);
      EXPECT_TRUE(mfc::pumpUntil([&] {
        return operationLogged(dlg, type == 0x8008 ? "SUCC" : "FAIL", text);
      })) << text;
    }
  });
}

TEST_F(MainWindowAlarms, ALiveStreamTheLibraryMakesAgainKeepsItsWindow) {
  run([&](CMirovarDlg& dlg) {
    login(dlg);
    CDlgOutput& w = g_OutputWindows[0];
    LONG live = w.StartPreview(&g_DeviceTable[0].channels[0], dlg.FindChanItem(0, 0));
    ASSERT_GE(live, 0);
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_->liveStreams(0) == 1; }));
    sim_->clearEvents(0);
    sim_->dropDevice(0);
    const std::string reconnecting = "preview reconneting! " +
                                     std::string(g_DeviceTable[0].channels[0].name) + " winindex[0] ";
    EXPECT_TRUE(mfc::pumpUntil([&] { return operationLogged(dlg, "SUCC", reconnecting); }));
    EXPECT_TRUE(w.IsPreviewing());
    // Back on the network: the same live handle carries the channel again, in the same window.
    sim_->restoreDevice(0);
    EXPECT_TRUE(mfc::pumpUntil([&] {
      auto ev = sim_->events(0);
      return sim_->liveStreams(0) == 1 &&
             std::any_of(ev.begin(), ev.end(), [](auto& e) { return e.kind == mvdevsim::Event::RealPlay; });
    }, 15000));
    mfc::processEvents(50);
    EXPECT_TRUE(w.IsPreviewing());
    EXPECT_EQ(w.m_lPlayHandle.load(), live);
    auto& operations = mwtest::fields(dlg).m_listOperation;
    for (int i = 0; i < operations.GetItemCount(); ++i)
      EXPECT_EQ(std::string(operations.GetItemText(i, 3).GetString()).find("preview exception"),
                std::string::npos);
  });
}

TEST_F(MainWindowAlarms, TimersOnTheSettableClock) {
  // Days since 1970 of 2009-03-02, a Monday.
  constexpr int64_t kDay = 14305;
  const struct {
    int64_t startSeconds;  // of the day
    int32_t syncAt;
    int syncDay;  // day of month of the time record
    bool roll;    // the tick crosses midnight
  } cases[] = {
      {2 * 3600 + 59 * 60 + 58, 30000, 2, false},
      {23 * 3600 + 59 * 60 + 58, 0, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.syncAt);
    win::clock::useManual(1000, (kDay * 86400 + c.startSeconds) * 1000);
    ResetClientRecords();
    mwtest::useClientDirsOnC();
    LOCAL_SETTINGS.alarmListenPort = freePort();
    LOCAL_SETTINGS.timeSync = 1;
    LOCAL_SETTINGS.timeSyncAt = c.syncAt;
    SYSTEMTIME nextDay{};
    run([&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      login(dlg);
      sim_->clearEvents(0);
      auto tick = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
          win::clock::advance(1000);
          mfc::processEvents(5);
        }
      };
      tick(1);  // hh:mm:59: the one-shot start-up timer; nothing to sync yet
      EXPECT_EQ(mw.m_iCurDeviceIndex, 0);
      EXPECT_EQ(mw.m_iCurChanIndex, -1);
      SYSTEMTIME now;
      GetLocalTime(&now);
      CString want, label;
      want.Format("%d-%02d-%02d  %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
      dlg.GetDlgItemText(IDC_STATIC_TIME, label);
      EXPECT_EQ(label, want);
      EXPECT_TRUE(sim_->events(0).empty());
      mw.m_iCurDeviceIndex = 5;
      tick(3);  // over the sync moment: one time record to the logged-in device
      ASSERT_TRUE(sim_->waitForEvents(0, 1, 5000));
      int syncs = 0;
      for (const mvdevsim::Event& e : sim_->events(0))
        if (e.kind == mvdevsim::Event::SetConfig && e.command == MVNET_SET_TIMECFG) ++syncs;
      EXPECT_EQ(syncs, 1);
      EXPECT_EQ(mw.m_iCurDeviceIndex, 5);  // the one-shot timer did not come again
      std::vector<uint8_t> t = sim_->record(0, MVNET_GET_TIMECFG, 0);
      ASSERT_EQ(t.size(), sizeof(DEVICE_TIME));
      DEVICE_TIME dt;
      std::memcpy(&dt, t.data(), sizeof(dt));
      EXPECT_EQ(dt.year, 2009u);
      EXPECT_EQ(dt.month, 3u);
      EXPECT_EQ(static_cast<int>(dt.day), c.syncDay);
      EXPECT_EQ(dt.hour * 10000 + dt.minute * 100 + dt.second, static_cast<uint32_t>(c.syncAt));
      GetLocalTime(&nextDay);
    });
    // Over midnight the new day's files were opened.
    EXPECT_EQ(nextDay.wDay, c.roll ? 3 : 2);
    EXPECT_TRUE(fs::exists(client::LogWriter::logFilePath(nextDay)));
    EXPECT_TRUE(fs::exists(client::LogWriter::alarmFilePath(nextDay)));
  }
}

// 自动校时 ticked in the local configuration after start takes effect at once: the next sync
// moment sends the time; unticked, the next moment sends nothing.
TEST_F(MainWindowAlarms, TimeSyncFollowsTheSettingWithoutARestart) {
  constexpr int64_t kDay = 14305;  // 2009-03-02
  win::clock::useManual(1000, (kDay * 86400 + 3 * 3600 - 3) * 1000);  // 02:59:57
  LOCAL_SETTINGS.timeSync = 0;
  LOCAL_SETTINGS.timeSyncAt = 30000;
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    login(dlg);
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(mfc::simulate::clickControl(mw.m_pDlgConfigAll, IDC_CA_LOCAL));
    CDlgLocalConfig& pane = *mw.m_pDlgLocalConfig;
    ASSERT_TRUE(pane.IsWindowVisible());
    auto syncs = [&] {
      int n = 0;
      for (const mvdevsim::Event& e : sim_->events(0))
        if (e.kind == mvdevsim::Event::SetConfig && e.command == MVNET_SET_TIMECFG) ++n;
      return n;
    };
    auto tick = [&](int seconds) {
      for (int i = 0; i < seconds; ++i) {
        win::clock::advance(1000);
        mfc::processEvents(5);
      }
    };
    // The box by Space, then 确定.
    CWnd* box = pane.GetDlgItem(IDC_LC_TIME_SYNC);
    box->SetFocus();
    mfc::simulate::key(box, VK_SPACE);
    ASSERT_TRUE(pane.IsDlgButtonChecked(IDC_LC_TIME_SYNC));
    ASSERT_TRUE(mfc::simulate::clickControl(&pane, IDC_LC_OK));
    ASSERT_TRUE(prompts_.boxes.empty()) << prompts_.boxes.front().text;
    mfc::processEvents(20);
    EXPECT_TRUE(operationLogged(dlg, "SUCC", "启动硬盘录像机校时时钟，校时时间是每天的030000"));
    sim_->clearEvents(0);
    tick(5);  // over 03:00:00
    EXPECT_TRUE(sim_->waitForEvents(0, 1, 5000));
    EXPECT_EQ(syncs(), 1);

    // Unticked: a day later nothing is sent at the moment.
    box->SetFocus();
    mfc::simulate::key(box, VK_SPACE);
    ASSERT_FALSE(pane.IsDlgButtonChecked(IDC_LC_TIME_SYNC));
    ASSERT_TRUE(mfc::simulate::clickControl(&pane, IDC_LC_OK));
    win::clock::advance(86400 * 1000 - 10 * 1000);
    mfc::processEvents(5);
    sim_->clearEvents(0);
    tick(15);
    mfc::processEvents(50);
    EXPECT_EQ(syncs(), 0);
  });
}

// The day's files change at midnight on whichever thread logs first; when the new ones cannot be
// opened, file logging goes off and so does the list's save button, as at start.
TEST_F(MainWindowAlarms, ANewDayWhoseFilesCannotOpenTurnsTheSaveButtonOff) {
  constexpr int64_t kDay = 14305;
  win::clock::useManual(1000, (kDay * 86400 + 86400 - 3) * 1000);  // 23:59:57
  run([&](CMirovarDlg& dlg) {
    ASSERT_EQ(LOCAL_SETTINGS.logToFile, 1);
    ASSERT_TRUE(dlg.GetDlgItem(IDC_BTN_LIST_SAVE)->IsWindowEnabled());
    // The log folder is gone: the new day's files cannot be made. A library thread logs first.
    fs::remove_all(root_.path() / "cfg");
    std::thread([&] {
      win::clock::advance(5000);
      dlg.AddLog(-1, 1, "after midnight");
    }).join();
    EXPECT_EQ(LOCAL_SETTINGS.logToFile, 0);
    EXPECT_TRUE(mfc::pumpUntil([&] { return !dlg.GetDlgItem(IDC_BTN_LIST_SAVE)->IsWindowEnabled(); }, 5000));
  });
}

// Looking at a channel in the tree acknowledges its alarm; looking at the device acknowledges all
// of its own. Nothing current logs the tree's hint.
TEST_F(MainWindowAlarms, TreeClicksClearAlarmMarks) {
  run([&](CMirovarDlg& dlg) {
    login(dlg);
    MVNET_ALARMINFO_V30 motion{};
    motion.alarmType = 3;
    motion.channel[1] = motion.channel[3] = 1;
    pushAndWait(dlg, 0x4000, bytesOf(motion), 2);
    ASSERT_TRUE(mfc::pumpUntil([&] { return g_DeviceTable[0].alarmState != 0; }));
    const int alarmIcon = client::ChannelTreeIcon(false, false, true);
    const int idle = client::ChannelTreeIcon(false, false, false);
    ASSERT_EQ(image(dlg, dlg.FindChanItem(0, 1)), alarmIcon);

    mwtest::fields(dlg).m_treeDevice.Expand(dlg.FindDeviceItem(0), TVE_EXPAND);
    mfc::processEvents(20);
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&mwtest::fields(dlg).m_treeDevice, dlg.FindChanItem(0, 1)));
    mfc::processEvents(20);
    EXPECT_EQ(g_DeviceTable[0].channels[1].alarm, 0);
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 1)), idle);
    EXPECT_TRUE(operationLogged(dlg, "SUCC", "ch[2] clear alarm status"));
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 3)), alarmIcon);
    EXPECT_NE(g_DeviceTable[0].alarmState, 0);

    ASSERT_TRUE(mfc::simulate::clickTreeItem(&mwtest::fields(dlg).m_treeDevice, dlg.FindDeviceItem(0)));
    mfc::processEvents(20);
    EXPECT_EQ(g_DeviceTable[0].alarmState, 0);
    EXPECT_EQ(image(dlg, dlg.FindChanItem(0, 3)), idle);
    EXPECT_TRUE(operationLogged(dlg, "SUCC", "ch[4] clear alarm status"));
    EXPECT_EQ(image(dlg, dlg.FindDeviceItem(0)), client::DeviceTreeIcon(true, false, false));

    for (int bad : {-1, 512}) {
      mwtest::fields(dlg).m_listOperation.DeleteAllItems();
      mwtest::fields(dlg).m_iCurDeviceIndex = bad;
      EXPECT_EQ(dlg.GetCurDeviceIndex(), -1);
      mfc::processEvents(20);
      EXPECT_TRUE(operationLogged(dlg, "SUCC", "please select a device at first!")) << bad;
    }
    mwtest::fields(dlg).m_iCurDeviceIndex = 511;
    EXPECT_EQ(dlg.GetCurDeviceIndex(), 511);
  });
}

// Logout closes the device's arming link itself and leaves no alarm state behind.
TEST_F(MainWindowAlarms, LogoutClosesTheArmingLinkAndClearsTheAlarmState) {
  run([&](CMirovarDlg& dlg) {
    login(dlg);
    DEVICE_RECORD& dev = g_DeviceTable[0];
    dev.alarmHandle = MVNET_SetupAlarmChan_V30(dev.loginId);
    ASSERT_GE(dev.alarmHandle, 0);
    ASSERT_TRUE(sim_->waitForArmedLinks(0, 1, 5000));
    MVNET_ALARMINFO_V30 motion{};
    motion.alarmType = 3;
    motion.channel[2] = 1;
    pushAndWait(dlg, 0x4000, bytesOf(motion), 2);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dev.alarmState != 0; }));
    const LONG arming = dev.alarmHandle;
    sim_->clearEvents(0);

    HTREEITEM item = dlg.FindDeviceItem(0);
    mwtest::fields(dlg).m_treeDevice.SelectItem(item);
    mwtest::fields(dlg).m_iCurDeviceIndex = 0;
    dlg.SendMessage(WM_COMMAND, ID_MENU_LOGOUT, 0);
    mfc::processEvents(20);
    EXPECT_TRUE(prompts_.boxes.empty());
    EXPECT_EQ(dev.loginId, -1);
    EXPECT_EQ(dev.alarmHandle, -1);
    EXPECT_EQ(dev.alarmState, 0);
    for (const CHANNEL_RECORD& ch : dev.channels) EXPECT_EQ(ch.alarm, 0);
    EXPECT_TRUE(sim_->waitForArmedLinks(0, 0, 5000));
    // The handle is gone from the library: closing it again fails.
    EXPECT_FALSE(MVNET_CloseAlarmChan_V30(arming));
    auto seen = [&](mvdevsim::Event::Kind kind) {
      for (const auto& e : sim_->events(0))
        if (e.kind == kind) return true;
      return false;
    };
    EXPECT_TRUE(mfc::pumpUntil([&] { return seen(mvdevsim::Event::AlarmChanClosed) && seen(mvdevsim::Event::Logout); }));
    ASSERT_TRUE(mfc::pumpUntil([&] { return image(dlg, dlg.FindDeviceItem(0)) == client::DeviceTreeIcon(false, false, false); }));
  });
}

}  // namespace
