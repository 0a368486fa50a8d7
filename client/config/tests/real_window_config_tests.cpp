// The remote configuration in the real main window at its real size, against the device
// simulator, used only through input: on each saving tab a value is changed and applied, 保存参数
// is pressed, 刷新 reads the page again from the device, and the device's record holds the value.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <config_resource.h>
#include <dlg_harddisk_cfg.h>
#include <dlg_atm_config.h>
#include <dlg_check_time.h>
#include <dlg_config_file.h>
#include <sub_dlg_atm_info_cfg.h>
#include <dlg_device_state.h>
#include <dlg_fortify.h>
#include <dlg_jpeg_snatch_config.h>
#include <dlg_ip_access_cfg.h>
#include <dlg_remote_key.h>
#include <dlg_upgrade.h>
#include <dlg_format_hd.h>
#include <dlg_serial_trans.h>
#include <dlg_local_config.h>
#include <dlg_ppp_cfg.h>
#include <dlg_remote_advance_net_config.h>
#include <device_settings_dialogs.h>
#include <dlg_remote_alarm_in.h>
#include <dlg_remote_record_schedule.h>
#include <alarm_resource.h>
#include <channel_alarm_dialog.h>
#include <ipdisk_resource.h>
#include <tools_resource.h>
#include <dlg_remote_cfg.h>
#include <dlg_remote_hide.h>
#include <dlg_remote_motion_detect.h>
#include <dlg_remote_video_lost.h>
#include <sub_dlg_exception_cfg.h>

#include <mvdevsim/tool_files.h>
#include <mvnet/atm_records.h>
#include <mvnet/channel_records.h>
#include <mvnet/device_records.h>
#include <win/files.h>
#include <mvnet/port_alarm_records.h>

#include <QTableWidget>

#include <gtest/gtest.h>

#include "real_window_config_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;

// No layout fault in the dialog, and every text whole in its control.
void expectWhole(CDialog& d);

class RealWindowConfig : public RealWindowConfigTest {
 protected:
  bool recordHolds(uint32_t command, int channel, const std::string& value) const {
    const auto r = sim_->record(0, command, channel);
    return std::search(r.begin(), r.end(), value.begin(), value.end()) != r.end();
  }
  // Device 0 logged in by a click in the tree, then 配置 and 远程配置: the host as shown.
  static CDlgRemoteCfg* openRemoteConfig(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    [&] {
      ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
      ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    }();
    return mw.m_pDlgRemoteCfg;
  }
  // The main window run with device 0 logged in by a click and its remote configuration shown
  // (配置, 远程配置); `body` uses it.
  void inRemoteConfig(const std::function<void(CMirovarDlg&, CDlgRemoteCfg&)>& body) {
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      CDlgRemoteCfg* shown = nullptr;
      ASSERT_NO_FATAL_FAILURE(shown = openRemoteConfig(dlg));
      body(dlg, *shown);
    });
  }
  // The exception page shown and its 声音警告 box for the first type clicked: what it showed before.
  static UINT clickExceptionSound(CDlgRemoteCfg& host) {
    CSubDlgExceptionCfg& ex = host.m_subDlgExceptionCfg;
    UINT before = 0;
    [&] {
      ASSERT_NO_FATAL_FAILURE(showTab(host, 5, ex));
      before = ex.IsDlgButtonChecked(IDC_EX_SOUND);
      ASSERT_TRUE(rw::clickItem(ex, IDC_EX_SOUND));
      ASSERT_NE(ex.IsDlgButtonChecked(IDC_EX_SOUND), before);
    }();
    return before;
  }
  // The user chooses `menu` from the pop-up of the main window's `button`; `body` runs in the
  // dialog `dialog` that opens, which must open.
  void useMenuDialog(CMirovarDlg& dlg, UINT button, UINT menu, UINT dialog,
                     const std::function<void(CDialog&)>& body) {
    bool ran = false;
    prompts_.onModal[dialog] = [&](CDialog& d) {
      body(d);
      ran = true;
    };
    prompts_.menuAnswers.push_back(menu);
    ASSERT_TRUE(rw::clickItem(dlg, button));
    EXPECT_TRUE(ran) << dialog;
  }
  // An edit of each saving tab whose text the device keeps, and the page's 确定 that takes it.
  struct TabEdit {
    int tab;
    CDialog& page;
    UINT edit, apply;
    const char* value;
    uint32_t command;
    int channel;  // the record's channel on the device (-1: no text record to look into)
  };
  static std::vector<TabEdit> tabEdits(CDlgRemoteCfg& host) {
    return {
        {0, host.m_subDlgDeviceCfg, IDC_DC_NAME, IDC_DC_APPLY, "lobby", MVNET_GET_DEVICECFG, 0},
        {1, host.m_subDlgChanCfg, IDC_CC_NAME, IDC_CC_SET_CHANNEL, "gate", MVNET_GET_PICCFG_V30, 1},
        {2, host.m_subDlgSerialCfg, IDC_SC_ADDRESS, IDC_SC_SET_485, "7", 0, -1},
        {3, host.m_subDlgAlarmCfg, IDC_AC_IN_NAME, IDC_AC_IN_OK, "door", MVNET_GET_ALARMINCFG_V30, 0},
        {4, host.m_subDlgUserCfg, IDC_UC_IP, IDC_UC_APPLY, "10.0.0.9", MVNET_GET_USERCFG_V30, 0},
        {6, host.m_subDlgATMInfoCfg, IDC_AT_IP, IDC_AT_OK, "10.1.1.20", 0, -1},
    };
  }
  bool saved() const {
    for (const auto& b : prompts_.boxTexts())
      if (b.rfind("参数保存成功", 0) == 0) return true;
    return false;
  }
};

TEST_F(RealWindowConfig, EachSavingTabKeepsWhatTheUserChangedOnTheDevice) {
  startWithAlarms();
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {

    for (const auto& c : tabEdits(host)) {
      SCOPED_TRACE("tab " + std::to_string(c.tab));
      ASSERT_NO_FATAL_FAILURE(showTab(host, c.tab, c.page));
      typeInto(c.page, c.edit, c.value);
      ASSERT_TRUE(rw::clickItem(c.page, c.apply));
      prompts_.boxes.clear();
      sim_->clearConfigWrites(0);
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
      EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
      EXPECT_FALSE(sim_->configWrites(0).empty());
      if (c.channel >= 0) EXPECT_TRUE(recordHolds(c.command, c.channel, c.value));
      // 刷新 reads the page again from the device (what was typed since dropped: 否).
      typeInto(c.page, c.edit, "");
      prompts_.boxAnswers.push_back(IDNO);
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_REFRESH));
      prompts_.boxAnswers.clear();
      EXPECT_EQ(text(c.page, c.edit), c.value);
    }

    // The exception page's 声音警告 box for its first type, ticked by a click.
    CSubDlgExceptionCfg& ex = host.m_subDlgExceptionCfg;
    UINT before = 0;
    ASSERT_NO_FATAL_FAILURE(before = clickExceptionSound(host));
    ASSERT_TRUE(rw::clickItem(ex, IDC_EX_APPLY));
    prompts_.boxes.clear();
    sim_->clearConfigWrites(0);
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_FALSE(sim_->configWrites(0).empty());
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_REFRESH));
    EXPECT_NE(ex.IsDlgButtonChecked(IDC_EX_SOUND), before);
  });
}

// A value typed on each saving tab and 保存参数 pressed without the page's 确定: the user is asked
// before anything is sent; "no" sends nothing of it and says so; "yes" applies the page, and
// what was typed reaches the device.
TEST_F(RealWindowConfig, ASaveAsksForWhatThePageHasNotAppliedAndSendsItOnceTheUserAgrees) {
  startWithAlarms();
  // The question names the page's own button.
  auto askedFor = [](const std::string& button) {
    return "页面上的修改还没有按“" + button + "”应用。\n是：先应用再保存；否：只保存已应用的参数；取消：不保存。";
  };
  const std::string asked = askedFor("确定");
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    for (const auto& c : tabEdits(host)) {
      SCOPED_TRACE("tab " + std::to_string(c.tab));
      const std::string button = text(c.page, c.apply), asked = askedFor(button);
      ASSERT_NO_FATAL_FAILURE(showTab(host, c.tab, c.page));
      typeInto(c.page, c.edit, c.value);
      // No: nothing of it is sent, and the user is told.
      prompts_.boxes.clear();
      prompts_.boxAnswers.push_back(IDNO);
      sim_->clearConfigWrites(0);
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
      ASSERT_EQ(prompts_.boxTexts().size(), 2u) << ::testing::PrintToString(prompts_.boxTexts());
      EXPECT_EQ(prompts_.boxTexts()[0], asked);
      EXPECT_NE(prompts_.boxTexts()[1].find("页面上未按“" + button + "”应用的修改没有保存"), std::string::npos);
      if (c.channel >= 0) EXPECT_FALSE(recordHolds(c.command, c.channel, c.value));
      // Cancel: nothing is saved and nothing more is said.
      sim_->clearConfigWrites(0);
      prompts_.boxes.clear();
      prompts_.boxAnswers.push_back(IDCANCEL);
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{asked});
      EXPECT_TRUE(sim_->configWrites(0).empty());
      // Yes: the page's 确定 runs, then the save, which reports success.
      shoot(dlg, "page_typed_tab" + std::to_string(c.tab));
      prompts_.boxes.clear();
      prompts_.boxAnswers.push_back(IDYES);
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
      ASSERT_EQ(prompts_.boxTexts().size(), 2u) << ::testing::PrintToString(prompts_.boxTexts());
      EXPECT_EQ(prompts_.boxTexts()[0], asked);
      EXPECT_EQ(prompts_.boxTexts()[1].rfind("参数保存成功", 0), 0u) << prompts_.boxTexts()[1];
      EXPECT_FALSE(sim_->configWrites(0).empty());
      if (c.channel >= 0) EXPECT_TRUE(recordHolds(c.command, c.channel, c.value));
      // Applied and saved: the next save asks nothing.
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
      EXPECT_EQ(prompts_.boxTexts().size(), 1u) << ::testing::PrintToString(prompts_.boxTexts());
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_REFRESH));
      EXPECT_EQ(text(c.page, c.edit), c.value);
    }
    // The exception page's 声音警告 ticked and saved without 确定.
    CSubDlgExceptionCfg& ex = host.m_subDlgExceptionCfg;
    UINT before = 0;
    ASSERT_NO_FATAL_FAILURE(before = clickExceptionSound(host));
    prompts_.boxes.clear();
    prompts_.boxAnswers.push_back(IDYES);
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_EQ(prompts_.boxTexts().front(), asked);
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_REFRESH));
    EXPECT_NE(ex.IsDlgButtonChecked(IDC_EX_SOUND), before);

    // The advanced network dialog's own 保存参数: an NTP server typed without NTP's 确定.
    ASSERT_NO_FATAL_FAILURE(showTab(host, 0, host.m_subDlgDeviceCfg));
    bool ran = false;
    prompts_.onModal[IDD_DLG_ADVANCE_NET_CONFIG] = [&](CDialog& d) {
      ASSERT_NO_FATAL_FAILURE(tick(d, IDC_AN_NTP_ON));
      typeInto(d, IDC_AN_NTP_SERVER, "ntp.example.org");
      typeInto(d, IDC_AN_NTP_PORT, "123");
      typeInto(d, IDC_AN_NTP_INTERVAL, "60");
      prompts_.boxes.clear();
      prompts_.boxAnswers.push_back(IDCANCEL);
      sim_->clearConfigWrites(0);
      ASSERT_TRUE(rw::clickItem(d, IDC_AN_SAVE));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{asked});
      EXPECT_TRUE(sim_->configWrites(0).empty());
      prompts_.boxes.clear();
      prompts_.boxAnswers.push_back(IDYES);
      ASSERT_TRUE(rw::clickItem(d, IDC_AN_SAVE));
      EXPECT_EQ(prompts_.boxTexts(), (std::vector<std::string>{asked, "参数保存成功!"}));
      shoot(d, "advance_net_saved");
      ran = true;
      ASSERT_TRUE(rw::clickItem(d, IDCANCEL));
    };
    ASSERT_TRUE(rw::clickItem(host.m_subDlgDeviceCfg, IDC_DC_ADVANCED_NET));
    EXPECT_TRUE(ran);
  });
  EXPECT_TRUE(recordHolds(MVNET_GET_NTPCFG, 0, "ntp.example.org"));
}

// The advanced network settings as the user fills them (the device page's 高级网络配置): PPPoE
// ticked, typed and confirmed (saved at once); DynDNS chosen, typed and confirmed; a mail
// receiver added through its own dialog, the account typed and confirmed; 保存参数. The device
// keeps each record.
TEST_F(RealWindowConfig, AdvancedNetworkSettingsTypedAndConfirmedReachTheDevice) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  auto field = [](const std::vector<uint8_t>& r, size_t offset) {
    return std::string(reinterpret_cast<const char*>(r.data() + offset));
  };
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    bool ran = false;
    prompts_.onModal[IDD_DLG_EMAIL_ADD_RECEIVER] = [&](CDialog& r) {
      typeInto(r, IDC_AR_NAME, "guard");
      typeInto(r, IDC_AR_ADDRESS, "guard@site.example");
      ASSERT_TRUE(rw::clickItem(r, IDOK));
    };
    prompts_.onModal[IDD_DLG_ADVANCE_NET_CONFIG] = [&](CDialog& d) {
      expectWhole(d);
      ASSERT_NO_FATAL_FAILURE(tick(d, IDC_AN_PPPOE_ON));
      typeInto(d, IDC_AN_PPPOE_USER, "dsl-user");
      typeInto(d, IDC_AN_PPPOE_PASSWORD, "dsl-pw");
      typeInto(d, IDC_AN_PPPOE_CONFIRM, "dsl-pw");
      ASSERT_TRUE(rw::clickItem(d, IDC_AN_PPPOE_OK));
      EXPECT_EQ(field(sim_->record(0, MVNET_GET_NETCFG_V30, 0), mvnet::netcfg::kPppoeUser), "dsl-user");
      ASSERT_NO_FATAL_FAILURE(tick(d, IDC_AN_DDNS_ON));
      ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_AN_DDNS_TYPE)), 1));  // DynDNS
      typeInto(d, IDC_AN_DDNS_USER, "dyn");
      typeInto(d, IDC_AN_DDNS_PASSWORD, "dynpw");
      typeInto(d, IDC_AN_DDNS_CONFIRM, "dynpw");
      typeInto(d, IDC_AN_DDNS_DEVICE_DOMAIN, "gate.dyn.example");
      typeInto(d, IDC_AN_DDNS_SERVER_DOMAIN, "members.dyn.example");
      typeInto(d, IDC_AN_DDNS_PORT, "80");
      ASSERT_TRUE(rw::clickItem(d, IDC_AN_DDNS_OK));
      ASSERT_TRUE(rw::clickItem(d, IDC_AN_MAIL_ADD));
      EXPECT_EQ(static_cast<CListCtrl*>(d.GetDlgItem(IDC_AN_MAIL_RECEIVERS))->GetItemCount(), 1);
      typeInto(d, IDC_AN_MAIL_ACCOUNT, "cam");
      typeInto(d, IDC_AN_MAIL_ADDRESS, "cam@site.example");
      ASSERT_TRUE(rw::clickItem(d, IDC_AN_MAIL_OK));
      shoot(d, "advance_net_filled");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_AN_SAVE));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"参数保存成功!"});
      ran = true;
      ASSERT_TRUE(rw::clickItem(d, IDCANCEL));
    };
    ASSERT_TRUE(rw::clickItem(host.m_subDlgDeviceCfg, IDC_DC_ADVANCED_NET));
    EXPECT_TRUE(ran);
  });
  const auto ddns = sim_->record(0, MVNET_GET_DDNSCFG_V30, 0);
  const size_t dyn = 4 + 188;
  EXPECT_EQ(ddns[0], 1);
  EXPECT_EQ(ddns[1], 1);
  EXPECT_EQ(field(ddns, dyn + 0), "dyn");
  EXPECT_EQ(field(ddns, dyn + 48), "gate.dyn.example");
  EXPECT_EQ(field(ddns, dyn + 112), "members.dyn.example");
  const auto mail = sim_->record(0, MVNET_GET_EMAILCFG_V30, 0);
  EXPECT_EQ(field(mail, 4), "cam");
  EXPECT_EQ(field(mail, 100), "cam@site.example");
  EXPECT_EQ(field(mail, 244), "guard");
  EXPECT_EQ(field(mail, 244 + 32), "guard@site.example");
}

// A value taken with each saving tab's 确定 and not saved is never dropped without a word: the
// serial and user pages, which read the device at every refresh, ask when the user turns away
// from them; every page asks before 刷新 and before another device would read it again. Answered
// 否, the value is gone and the device never gets it; a tab turn away from a page that keeps its
// records asks nothing and keeps the value.
TEST_F(RealWindowConfig, APageAsksBeforeReadingAgainWhatItsOkTookAndNoSaveSent) {
  mvdevsim::DeviceConfig second = testsupport::simDevice("second", 4);
  second.alarmIn = 2;
  second.alarmOut = 2;
  mvdevsim::DeviceConfig first = testsupport::simDevice("sim", 4);
  first.alarmIn = 2;
  first.alarmOut = 2;
  start({first, second});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, sim_->port(1));
  // The question names the page's own button.
  auto askedFor = [](const std::string& button) {
    return "页面上按“" + button +
           "”应用的修改还没有用“保存参数”保存，重新读取页面会丢失这些修改。\n是：先保存；否：放弃这些修改；取消：留在本页。";
  };
  const std::string asked = askedFor("确定");
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    auto mw = mwtest::fields(dlg);
    for (const auto& c : tabEdits(host)) {
      SCOPED_TRACE("tab " + std::to_string(c.tab));
      const std::string asked = askedFor(text(c.page, c.apply));
      const bool rereads = c.tab == 2 || c.tab == 4;
      const int other = c.tab == 5 ? 6 : 5;
      ASSERT_NO_FATAL_FAILURE(showTab(host, c.tab, c.page));
      const std::string before = text(c.page, c.edit);
      typeInto(c.page, c.edit, c.value);
      ASSERT_TRUE(rw::clickItem(c.page, c.apply));
      sim_->clearConfigWrites(0);

      // A tab turn and back.
      prompts_.boxes.clear();
      prompts_.boxAnswers.push_back(IDNO);
      ASSERT_TRUE(rw::clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), other));
      EXPECT_EQ(prompts_.boxTexts(), rereads ? std::vector<std::string>{asked} : std::vector<std::string>{});
      prompts_.boxAnswers.clear();
      ASSERT_NO_FATAL_FAILURE(showTab(host, c.tab, c.page));
      EXPECT_EQ(text(c.page, c.edit), rereads ? before : std::string(c.value));
      if (rereads) continue;

      // 刷新: asked; 否 reads the device's value again.
      prompts_.boxes.clear();
      prompts_.boxAnswers.push_back(IDNO);
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_REFRESH));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{asked});
      EXPECT_EQ(text(c.page, c.edit), before);
      EXPECT_TRUE(sim_->configWrites(0).empty());
      if (c.channel >= 0) EXPECT_FALSE(recordHolds(c.command, c.channel, c.value));
    }

    // Another device chosen in the tree while the alarm page holds a value taken with 确定: asked
    // before the device changes; 取消 keeps the page, its value, the tree's selection and the
    // current device, so that a later save reaches the page's device; 是 saves it on its own
    // device first.
    // (The second device logged in first, so that one click is one refresh.)
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(1)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[1].loginId >= 0; }));
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    CSubDlgAlarmCfg& alarm = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, alarm));
    typeInto(alarm, IDC_AC_IN_NAME, "hall");
    ASSERT_TRUE(rw::clickItem(alarm, IDC_AC_IN_OK));
    prompts_.boxes.clear();
    prompts_.boxAnswers.push_back(IDCANCEL);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(1)));
    mfc::processEvents(50);
    EXPECT_EQ(prompts_.boxTexts().size(), 1u) << ::testing::PrintToString(prompts_.boxTexts());
    ASSERT_FALSE(prompts_.boxTexts().empty());
    EXPECT_EQ(prompts_.boxTexts()[0], asked);
    EXPECT_EQ(text(alarm, IDC_AC_IN_NAME), "hall");
    EXPECT_EQ(alarm.HeldDevice(), 0);
    EXPECT_EQ(mw.m_treeDevice.GetSelectedItem(), dlg.FindDeviceItem(0));
    EXPECT_EQ(dlg.GetCurDeviceIndex(), 0);
    typeInto(alarm, IDC_AC_IN_NAME, "porch");
    ASSERT_TRUE(rw::clickItem(alarm, IDC_AC_IN_OK));
    sim_->clearConfigWrites(1);
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_TRUE(recordHolds(MVNET_GET_ALARMINCFG_V30, 0, "porch"));
    EXPECT_TRUE(sim_->configWrites(1).empty()) << "the other device got the page's value";
    typeInto(alarm, IDC_AC_IN_NAME, "hall");
    ASSERT_TRUE(rw::clickItem(alarm, IDC_AC_IN_OK));
    prompts_.boxes.clear();
    prompts_.boxAnswers.push_back(IDYES);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(1)));
    mfc::processEvents(50);
    ASSERT_FALSE(prompts_.boxTexts().empty());
    EXPECT_EQ(prompts_.boxTexts()[0], asked);
    EXPECT_TRUE(recordHolds(MVNET_GET_ALARMINCFG_V30, 0, "hall"));
    EXPECT_EQ(alarm.HeldDevice(), 1);
  });
}

// The device page's small settings dialogs as the user uses them, each opened by its button,
// filled by typing and choosing, confirmed: the device keeps each record. The network disks
// refuse a switch away from a disk with a bad address and put the list back; an entry's bytes
// the dialog does not show stay as read.
TEST_F(RealWindowConfig, TheDevicePagesSettingsDialogsKeepWhatIsTypedOnTheDevice) {
  start({testsupport::simDevice("sim", 4), testsupport::simDevice("decoder", 4, 102)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, sim_->port(1));
  using mvnet::chanrec::rd16;
  using mvnet::chanrec::rd32;
  const size_t disk2 = 4 + 344;
  {
    auto r = sim_->record(0, MVNET_GET_NET_DISKCFG, 0);
    r[disk2 + 300] = 0x77;  // a byte no control shows
    ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_NET_DISKCFG, 0, r));
  }
  auto combo = [](CDialog& d, UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); };
  const struct {
    const char* name;
    UINT button, dialog;
    std::function<void(CDialog&)> body;  // fills the dialog and confirms it
  } cases[] = {
      {"network disks", IDC_DC_NET_DISK, IDD_DLG_NET_DISK_CFG,
       [&](CDialog& d) {
         typeInto(d, IDC_ND_IP, "10.0.0.300");
         sim::chooseComboItem(combo(d, IDC_ND_DISK), 1);  // refused: the list goes back
         EXPECT_EQ(prompts_.boxTexts().back(), "IP地址有误");
         EXPECT_EQ(combo(d, IDC_ND_DISK)->GetCurSel(), 0);
         typeInto(d, IDC_ND_IP, "10.0.0.3");
         ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_ND_DISK), 1));
         typeInto(d, IDC_ND_IP, "10.0.0.4");
         typeInto(d, IDC_ND_PATH, "/nfs/two");
         ASSERT_TRUE(rw::clickItem(d, IDOK));
         EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功");
       }},
      {"daylight saving", IDC_DC_DST, IDD_DLG_DST_CONFIG,
       [&](CDialog& d) {
         ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_DST_ENABLE), 1));
         ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_DST_OFFSET), 3));  // 120min
         ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_DST_START0), 2));  // March
         ASSERT_TRUE(rw::clickItem(d, IDOK));
         EXPECT_EQ(prompts_.boxTexts().back(), "设置时区和夏令时配置成功!");
       }},
      {"rtsp", IDC_DC_RTSP, IDD_DLG_RTSP_CFG,
       [&](CDialog& d) {
         typeInto(d, IDC_RTSP_PORT, "8554");
         ASSERT_TRUE(rw::clickItem(d, IDOK));
       }},
      {"talk codec", IDC_DC_TALK_CODEC, IDD_DLG_TALK_CODEC_TYPE,
       [&](CDialog& d) {
         ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_TALK_CODEC), 1));  // G711
         ASSERT_TRUE(rw::clickItem(d, IDOK));
       }},
      {"ccd", IDC_DC_CCD, IDD_DLG_CCD_PARAM,
       [&](CDialog& d) {
         typeInto(d, IDC_CCD_VALUE0, "61");
         typeInto(d, IDC_CCD_VALUE0 + 4, "7");
         ASSERT_TRUE(rw::clickItem(d, IDOK));
       }},
  };
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    auto run = [&](UINT button, UINT dialog, const std::function<void(CDialog&)>& body, const std::string& name) {
      SCOPED_TRACE(name);
      bool ran = false;
      prompts_.onModal[dialog] = [&](CDialog& d) {
        expectWhole(d);
        body(d);
        shoot(d, "settings_" + name);
        ran = true;
        if (d.GetSafeHwnd() && d.IsWindowVisible()) EXPECT_TRUE(rw::clickItem(d, IDCANCEL));
      };
      ASSERT_TRUE(rw::clickItem(page, button));
      EXPECT_TRUE(ran);
    };
    for (const auto& c : cases) run(c.button, c.dialog, c.body, c.name);
    // The decoder's own: its DNS servers, from the page of the decoder.
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(1)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[1].loginId >= 0; }));
    ASSERT_TRUE(mwtest::waitFor([&] { return page.GetDlgItem(IDC_DC_DECODER_DNS)->IsWindowVisible() != FALSE; }));
    run(IDC_DC_DECODER_DNS, IDD_DLG_MAT_DEC_DNS_CFG,
        [&](CDialog& d) {
          typeInto(d, IDC_MDD_DNS1, "9.9.9.9");
          ASSERT_TRUE(rw::clickItem(d, IDOK));  // the dialog closes after 确定
        },
        "decoder_dns");
  });
  const auto disks = sim_->record(0, MVNET_GET_NET_DISKCFG, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(disks.data() + 4 + 4), "10.0.0.3");
  EXPECT_STREQ(reinterpret_cast<const char*>(disks.data() + disk2 + 4), "10.0.0.4");
  EXPECT_STREQ(reinterpret_cast<const char*>(disks.data() + disk2 + 148), "/nfs/two");
  EXPECT_EQ(disks[disk2 + 300], 0x77);
  const auto dst = sim_->record(0, MVNET_GET_ZONEANDDST, 0);
  EXPECT_EQ(rd32(dst.data() + 20), 1u);
  EXPECT_EQ(dst[24], 120);
  EXPECT_EQ(rd32(dst.data() + 28), 2u);
  EXPECT_EQ(rd16(sim_->record(0, mvnet::wire::kGetRtspCfg, 0).data() + 4), 8554);
  EXPECT_EQ(sim_->record(0, MVNET_GET_COMPRESSCFG_AUD, 0)[0], 1);
  const auto ccd = sim_->record(0, MVNET_GET_CCDPARAMCFG, 0);
  EXPECT_EQ(ccd[4], 61);
  EXPECT_EQ(ccd[12], 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(sim_->record(1, MVNET_GET_NETCFG_OTHER, 0).data() + 4), "9.9.9.9");
}

// A drag with Ctrl held over a dialog's picture (points in the dialog's client coordinates); the
// picture frame, a static control, passes the mouse on to the dialog under it.
void dragWithCtrl(CDialog& dlg, POINT from, POINT to) {
  sim::press(&dlg, from, sim::Button::Left, sim::kCtrl);
  sim::move(&dlg, to, sim::kCtrl, true);
  sim::release(&dlg, to, sim::Button::Left, sim::kCtrl);
}

void expectWhole(CDialog& d) {
  const auto faults = rw::layoutFaults(d.widget());
  EXPECT_TRUE(faults.empty()) << d.GetWindowTextString().GetString() << ::testing::PrintToString(faults);
  // And every text whole in its control, list titles included.
  RECT room;
  d.GetClientRect(&room);
  const auto cut = sim::layoutFaults(d, room);
  EXPECT_TRUE(cut.empty()) << d.GetWindowTextString().GetString() << ::testing::PrintToString(cut);
}

TEST_F(RealWindowConfig, MotionMaskAndTamperAreasDrawnWithCtrlAreSaved) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));

    // Motion: cells (2, 3) to (4, 5) of the 16-pixel grid over the picture.
    ASSERT_NO_FATAL_FAILURE(tick(page, IDC_CC_MOTION_ON));
    prompts_.onModal[IDD_DLG_REMOTE_MOTION_DETECT] = [&](CDialog& d) {
      expectWhole(d);
      ASSERT_TRUE(rw::clickItem(d, IDC_MD_SET));
      dragWithCtrl(d, {10 + 3 * 16 + 4, 10 + 2 * 16 + 4}, {10 + 6 * 16 + 4, 10 + 5 * 16 + 4});
      ASSERT_TRUE(rw::clickItem(d, IDC_MD_OK));
      ASSERT_TRUE(rw::clickItem(d, IDC_MD_EXIT));
    };
    ASSERT_TRUE(rw::clickItem(page, IDC_CC_MOTION_SET));

    // The first privacy mask on the half-size picture, then the tamper area: each dialog opens
    // with its check on, its drawing is started, a box is dragged with Ctrl, kept and closed.
    struct AreaDialog {
      UINT on, open, dialog, set, ok, close;
    };
    const AreaDialog areas[] = {
        {IDC_CC_MASK_ON, IDC_CC_MASK_SET, IDD_DLG_REMOTE_HIDE_AREA, IDC_HA_SET, IDC_HA_OK, IDC_HA_CANCEL},
        {IDC_CC_TAMPER_ON, IDC_CC_TAMPER_SET, IDD_DLG_REMOTE_HIDE_ALARM, IDC_TA_SET, IDC_TA_OK, IDC_TA_EXIT},
    };
    for (const AreaDialog& a : areas) {
      ASSERT_NO_FATAL_FAILURE(tick(page, a.on));
      prompts_.onModal[a.dialog] = [&](CDialog& d) {
        expectWhole(d);
        ASSERT_TRUE(mwtest::waitFor([&] { return d.GetDlgItem(a.set)->IsWindowEnabled() != FALSE; }));
        ASSERT_TRUE(rw::clickItem(d, a.set));
        dragWithCtrl(d, {26, 26}, {90, 58});
        ASSERT_TRUE(rw::clickItem(d, a.ok));
        ASSERT_TRUE(rw::clickItem(d, a.close));
      };
      ASSERT_TRUE(rw::clickItem(page, a.open));
    }

    ASSERT_TRUE(rw::clickItem(page, IDC_CC_SET_CHANNEL));
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
  });
  using namespace mvnet::chanrec;
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
  for (int r = 0; r < kMotionRows; ++r)
    for (int c = 0; c < kMotionColumns; ++c) {
      const bool in = r >= 2 && r <= 4 && c >= 3 && c <= 5;
      EXPECT_EQ(pic[kPicMotion + r * kMotionColumns + c], in ? 1 : 0) << r << "," << c;
    }
  EXPECT_EQ(pic[kPicMotion + kMdOn], 1);
  EXPECT_EQ(rd16(pic.data() + kPicMasks), 32);
  EXPECT_EQ(rd16(pic.data() + kPicMasks + 2), 32);
  EXPECT_EQ(rd16(pic.data() + kPicMasks + 4), 128);
  EXPECT_EQ(rd16(pic.data() + kPicMasks + 6), 64);
  // The same drag on the tamper dialog's half-size picture stores the same area.
  EXPECT_EQ(rd16(pic.data() + kPicTamper + kTaX), 32);
  EXPECT_EQ(rd16(pic.data() + kPicTamper + kTaY), 32);
  EXPECT_EQ(rd16(pic.data() + kPicTamper + kTaW), 128);
  EXPECT_EQ(rd16(pic.data() + kPicTamper + kTaH), 64);
}

// Space on the selected item of each tree of check boxes ticks it, and the device keeps what it
// shows. The user clicks the tree's first item (its tick turns), Space turns it back, Down goes
// to the second item and Space turns that: on the device the first item's byte is as before and
// the second's is turned. A tree whose Space went unheard would keep the first item turned and
// the second as it was.
TEST_F(RealWindowConfig, SpaceOnTheSelectedItemOfEachTreeIsWhatTheDeviceKeeps) {
  startWithAlarms();
  using namespace mvnet::chanrec;
  // The tree's id in the dialog or page that `reach` shows it in; `reach` runs the journey there
  // and stores what it shows (its dialog's 确定 or the page's), so that 保存参数 sends it.
  using Journey = std::function<void(CDialog&, UINT tree)>;
  using Reach = std::function<void(CDlgRemoteCfg&, const Journey&)>;

  // A dialog of the channel page: its check on, the dialog opened with its button; in it the
  // alarm-output box ticked (the tree follows it), the journey, 确定 and the exit; then 设置.
  auto channelDialog = [&](UINT on, UINT open, UINT dialog, UINT alarmOut, UINT ok, UINT exit) -> Reach {
    return [=, this](CDlgRemoteCfg& host, const Journey& journey) {
      CSubDlgChanCfg& page = host.m_subDlgChanCfg;
      ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));
      ASSERT_NO_FATAL_FAILURE(tick(page, on));
      bool ran = false;
      prompts_.onModal[dialog] = [&, journey](CDialog& d) {
        if (alarmOut) tick(d, alarmOut);
        journey(d, alarmOut ? 1121 : IDC_MD_RECORD_TREE);
        EXPECT_TRUE(rw::clickItem(d, ok));
        EXPECT_TRUE(rw::clickItem(d, exit));
        ran = true;
      };
      ASSERT_TRUE(rw::clickItem(page, open));
      ASSERT_TRUE(ran);
      ASSERT_TRUE(rw::clickItem(page, IDC_CC_SET_CHANNEL));
    };
  };
  // The user page with user 1 chosen and the right that opens the tree ticked.
  auto userTree = [&](UINT right) -> Reach {
    return [=, this](CDlgRemoteCfg& host, const Journey& journey) {
      CSubDlgUserCfg& page = host.m_subDlgUserCfg;
      ASSERT_NO_FATAL_FAILURE(showTab(host, 4, page));
      ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(page.GetDlgItem(IDC_UC_USER)), 1));
      ASSERT_NO_FATAL_FAILURE(tick(page, right));
      journey(page, right == IDC_UC_LOCAL_RIGHT0 + 2 ? IDC_UC_LOCAL_TREE : IDC_UC_REMOTE_TREE);
      ASSERT_TRUE(rw::clickItem(page, IDC_UC_APPLY));
    };
  };
  const size_t user1 = userEntry(1);
  const struct {
    const char* name;
    uint32_t command;
    int channel;
    size_t first;  // the byte of the tree's first item; the second item's follows it
    Reach reach;
  } cases[] = {
      {"motion alarm outputs", MVNET_GET_PICCFG_V30, 1, kPicMotion + kMdHandling + kHandlingRelays,
       channelDialog(IDC_CC_MOTION_ON, IDC_CC_MOTION_SET, IDD_DLG_REMOTE_MOTION_DETECT, 1185, IDC_MD_OK, IDC_MD_EXIT)},
      {"motion record channels", MVNET_GET_PICCFG_V30, 1, kPicMotion + kMdRecordChannels,
       channelDialog(IDC_CC_MOTION_ON, IDC_CC_MOTION_SET, IDD_DLG_REMOTE_MOTION_DETECT, 0, IDC_MD_OK, IDC_MD_EXIT)},
      {"tamper alarm outputs", MVNET_GET_PICCFG_V30, 1, kPicTamper + kTaHandling + kHandlingRelays,
       channelDialog(IDC_CC_TAMPER_ON, IDC_CC_TAMPER_SET, IDD_DLG_REMOTE_HIDE_ALARM, 1026, IDC_TA_OK, IDC_TA_EXIT)},
      {"video loss alarm outputs", MVNET_GET_PICCFG_V30, 1, kPicVideoLoss + kVlHandling + kHandlingRelays,
       channelDialog(IDC_CC_VIDEO_LOSS_ON, IDC_CC_VIDEO_LOSS_SET, IDD_DLG_REMOTE_VIDEO_IN_LOST, 1185, IDC_VL_OK,
                     IDC_VL_EXIT)},
      // Local 回放 (right byte 50, channels at 176) and remote 预览 (right byte 82, channels at 240).
      {"user local channels", MVNET_GET_USERCFG_V30, 0, user1 + 176, userTree(IDC_UC_LOCAL_RIGHT0 + 2)},
      {"user remote channels", MVNET_GET_USERCFG_V30, 0, user1 + 240, userTree(IDC_UC_REMOTE_RIGHT0 + 2)},
      {"exception alarm outputs", MVNET_GET_EXCEPTIONCFG_V30, 0,
       CSubDlgExceptionCfg::kEntry + CSubDlgExceptionCfg::kOutputs,
       [&](CDlgRemoteCfg& host, const Journey& journey) {
         CSubDlgExceptionCfg& page = host.m_subDlgExceptionCfg;
         ASSERT_NO_FATAL_FAILURE(showTab(host, 5, page));
         ASSERT_NO_FATAL_FAILURE(tick(page, IDC_EX_ALARM_OUT));
         journey(page, IDC_EX_TREE);
         ASSERT_TRUE(rw::clickItem(page, IDC_EX_APPLY));
       }},
  };
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      bool was[2] = {};
      const Journey journey = [&](CDialog& d, UINT id) {
        auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(id));
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(tree->IsWindowEnabled());
        mfc::processEvents(30);  // the tree lays its new items out, as between two presses
        HTREEITEM first = tree->GetRootItem();
        ASSERT_NE(first, nullptr);
        HTREEITEM second = tree->GetNextSiblingItem(first);
        ASSERT_NE(second, nullptr);
        was[0] = tree->GetCheck(first) != FALSE;
        was[1] = tree->GetCheck(second) != FALSE;
        ASSERT_TRUE(sim::clickTreeItem(tree, first));
        EXPECT_EQ(tree->GetCheck(first) != FALSE, !was[0]);
        sim::key(tree, VK_SPACE);
        EXPECT_EQ(tree->GetCheck(first) != FALSE, was[0]);
        sim::key(tree, VK_DOWN);
        EXPECT_EQ(tree->GetSelectedItem(), second);
        sim::key(tree, VK_SPACE);
        EXPECT_EQ(tree->GetCheck(second) != FALSE, !was[1]);
      };
      ASSERT_NO_FATAL_FAILURE(c.reach(host, journey));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
      EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
      const auto r = sim_->record(0, c.command, c.channel);
      ASSERT_GT(r.size(), c.first + 1);
      EXPECT_EQ(r[c.first], was[0] ? 1 : 0) << "the first item, clicked and turned back with Space";
      EXPECT_EQ(r[c.first + 1], was[1] ? 0 : 1) << "the second item, turned with Space";
    }
  });
}

// Every schedule editor as the user opens it (the channel page's record schedule, motion, tamper
// and video-loss dialogs, the alarm input's handling, the alarm page itself): each segment's row
// reads 时间段k, then start hour ":" minute "-" stop hour ":" minute; the day and copy lists say
// what they choose; nothing overlaps.
TEST_F(RealWindowConfig, EveryScheduleEditorsBoxesHaveTheirCaptions) {
  startWithAlarms();
  using client::config::kScheduleEditIds;
  auto expectCaptions = [&](CDialog& d, UINT dayList, UINT copyList, const std::string& name) {
    SCOPED_TRACE(name);
    for (int k = 0; k < client::config::kScheduleSegments; ++k) {
      const std::string want[4] = {"时间段" + std::to_string(k + 1), ":", "-", ":"};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(captionLeftOf(d, kScheduleEditIds[4 * k + i]), want[i]) << k << "," << i;
    }
    EXPECT_EQ(captionLeftOf(d, dayList), "日期");
    EXPECT_EQ(captionLeftOf(d, copyList), "复制到");
    if (d.GetParent() == nullptr || d.widget()->isWindow()) expectWhole(d);
    shoot(d, name);
  };
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));
    const struct {
      const char* name;
      UINT on, open, dialog, dayList, copyList, exit;
    } editors[] = {
        {"record_schedule", IDC_CC_RECORD_ON, IDC_CC_RECORD_SCHEDULE, IDD_DLG_REMOTE_RECORD_SCHEDULE, IDC_RS_DAY,
         IDC_RS_COPY_TO, IDC_RS_EXIT},
        {"motion", IDC_CC_MOTION_ON, IDC_CC_MOTION_SET, IDD_DLG_REMOTE_MOTION_DETECT, 1030, 1029, IDC_MD_EXIT},
        {"tamper", IDC_CC_TAMPER_ON, IDC_CC_TAMPER_SET, IDD_DLG_REMOTE_HIDE_ALARM, 1156, 1157, IDC_TA_EXIT},
        {"video_loss", IDC_CC_VIDEO_LOSS_ON, IDC_CC_VIDEO_LOSS_SET, IDD_DLG_REMOTE_VIDEO_IN_LOST, 1156, 1157,
         IDC_VL_EXIT},
    };
    for (const auto& e : editors) {
      ASSERT_NO_FATAL_FAILURE(tick(page, e.on)) << e.name;
      bool ran = false;
      prompts_.onModal[e.dialog] = [&](CDialog& d) {
        expectCaptions(d, e.dayList, e.copyList, e.name);
        EXPECT_TRUE(rw::clickItem(d, e.exit));
        ran = true;
      };
      ASSERT_TRUE(rw::clickItem(page, e.open)) << e.name;
      EXPECT_TRUE(ran) << e.name;
    }
    CSubDlgAlarmCfg& alarm = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, alarm));
    expectCaptions(alarm, IDC_AC_DAY, IDC_AC_DAY_COPY_TO, "alarm_page");
    ASSERT_NO_FATAL_FAILURE(tick(alarm, IDC_AC_HANDLING_ON));
    bool ran = false;
    prompts_.onModal[IDD_DLG_REMOTE_ALARM_IN_HANDLE] = [&](CDialog& d) {
      expectCaptions(d, IDC_AH_DAY, IDC_AH_COPY_TO, "alarm_in_handling");
      EXPECT_TRUE(rw::clickItem(d, IDC_AH_EXIT));
      ran = true;
    };
    ASSERT_TRUE(rw::clickItem(alarm, IDC_AC_HANDLING));
    EXPECT_TRUE(ran);
  });
}

// The wireless settings as the user reaches them (the device page's WIFI配置): an access point
// taken by a double-click on its row, its pre-shared key typed, Enter in the key's edit; the
// device keeps the point, the security and the key, and the dialog stays open.
TEST_F(RealWindowConfig, AnAccessPointTakenAndItsKeyEnteredReachTheDevice) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  {
    auto r = sim_->record(0, MVNET_GET_AP_INFO_LIST, 0);
    mvnet::chanrec::wr32(r.data() + mvnet::aplist::kCount, 3);
    for (uint32_t i = 0; i < 3; ++i) {
      uint8_t* e = r.data() + mvnet::aplist::kEntries + i * mvnet::aplist::kEntrySize;
      std::snprintf(reinterpret_cast<char*>(e), 32, "net%u", i);
      mvnet::chanrec::wr32(e + 36, i);  // none, wep, wpa-psk
    }
    ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_AP_INFO_LIST, 0, r));
  }
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    bool ran = false;
    prompts_.onModal[IDD_DLG_WIFI_CFG] = [&](CDialog& d) {
      expectWhole(d);
      auto* list = static_cast<CListCtrl*>(d.GetDlgItem(IDC_WF_AP_LIST));
      ASSERT_EQ(list->GetItemCount(), 3);
      ASSERT_TRUE(sim::clickListItem(list, 2, sim::Button::Left, true));
      EXPECT_EQ(text(d, IDC_WF_SSID), "net2");
      ASSERT_TRUE(d.GetDlgItem(IDC_WF_WPA_KEY)->IsWindowVisible());
      typeInto(d, IDC_WF_WPA_LENGTH, "8");
      typeInto(d, IDC_WF_WPA_KEY, "gatepass");
      shoot(d, "wifi");
      sim_->clearConfigWrites(0);
      sim::key(d.GetDlgItem(IDC_WF_WPA_KEY), VK_RETURN);
      EXPECT_TRUE(d.GetSafeHwnd() && d.IsWindowVisible()) << "Enter ended the dialog";
      EXPECT_FALSE(sim_->configWrites(0).empty());
      ran = true;
      if (d.GetSafeHwnd() && d.IsWindowVisible()) EXPECT_TRUE(rw::clickItem(d, IDCANCEL));
    };
    ASSERT_TRUE(rw::clickItem(host.m_subDlgDeviceCfg, IDC_DC_WIFI));
    EXPECT_TRUE(ran);
  });
  const auto w = sim_->record(0, MVNET_GET_WIFI_CFG, 0);
  ASSERT_GE(w.size(), 152u + 63u);
  EXPECT_STREQ(reinterpret_cast<const char*>(w.data() + 108), "net2");
  EXPECT_EQ(mvnet::chanrec::rd32(w.data() + 144), 2u);  // wpa-psk
  EXPECT_EQ(mvnet::chanrec::rd32(w.data() + 148), 8u);
  EXPECT_STREQ(reinterpret_cast<const char*>(w.data() + 152), "gatepass");
}

// The IP-channel access pane as the user reaches it (配置, IP接入配置): IP channel 2 released,
// given channel 2 of another simulated recorder by typing, saved and read again; the device's
// record holds the new source and the row shows it online.
TEST_F(RealWindowConfig, AnIpChannelGivenAnotherRecordersChannelIsOnlineAfterSaveAndRefresh) {
  auto nvr = testsupport::simDevice("nvr", 4);
  nvr.ipChannels = 2;
  start({nvr, testsupport::simDevice("cam1", 2)});
  mwtest::namedSimEntry(0, sim_->port(0));
  const std::string camPort = std::to_string(sim_->port(1));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_IP_ACCESS));
    CDlgIPAccessCfg& pane = *mw.m_pDlgIPAccess;
    ASSERT_TRUE(mwtest::waitFor([&] { return pane.IsWindowVisible() != FALSE; }));
    auto* list = static_cast<CListCtrl*>(pane.GetDlgItem(IDC_IA_LIST));
    ASSERT_EQ(list->GetItemCount(), 6);
    ASSERT_TRUE(sim::clickListItem(list, 5));
    EXPECT_EQ(text(pane, IDC_IA_ADD), "修改");
    ASSERT_TRUE(rw::clickItem(pane, IDC_IA_DELETE));
    EXPECT_EQ(std::string(list->GetItemText(5, 2).GetString()), "0.0.0.0");
    typeInto(pane, IDC_IA_ADDRESS, "127.0.0.1");
    typeInto(pane, IDC_IA_PORT, camPort.c_str());
    typeInto(pane, IDC_IA_CHANNEL, "2");
    typeInto(pane, IDC_IA_PASSWORD, testsupport::kSimPassword);
    ASSERT_TRUE(rw::clickItem(pane, IDC_IA_ADD));
    EXPECT_EQ(std::string(list->GetItemText(5, 2).GetString()), "127.0.0.1");
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(pane, IDC_IA_SAVE));
    EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"IPC配置设置成功!请刷新!"});
    ASSERT_TRUE(rw::clickItem(pane, IDC_IA_REFRESH));
    EXPECT_EQ(std::string(list->GetItemText(5, 5).GetString()), "在线");
  });
  const auto rec = sim_->record(0, MVNET_GET_IPPARACFG_V31, 0);
  ASSERT_EQ(rec.size(), sizeof(MVNET_IPPARACFG_V31));
  MVNET_IPPARACFG_V31 ip{};
  std::memcpy(&ip, rec.data(), sizeof(ip));
  const int n = ip.channels[1].ipDeviceNumber;
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 32);
  EXPECT_EQ(ip.channels[1].channelOnDevice, 2);
  EXPECT_STREQ(ip.devices[n - 1].ipAddress, "127.0.0.1");
  EXPECT_EQ(ip.devices[n - 1].port, sim_->port(1));
  EXPECT_EQ(sim_->reboots(0), 0);
}

// The disk pane as the user reaches it (配置, 硬盘配置): a disk made redundant with its row and
// radio button and 设置, a channel taken out of disk group 1 with a click and 设置 of the group;
// the device's records hold both.
TEST_F(RealWindowConfig, ADisksAttributeAndAGroupsChannelsReachTheDevice) {
  auto nvr = testsupport::simDevice("nvr", 4);
  nvr.disks = 3;
  start({nvr});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_HARDDISK));
    CDlgHardDiskCfg& pane = *mw.m_pDlgHardDiskCfg;
    ASSERT_TRUE(mwtest::waitFor([&] { return pane.IsWindowVisible() != FALSE; }));
    auto* disks = static_cast<CListCtrl*>(pane.GetDlgItem(IDC_HD_LIST));
    ASSERT_EQ(disks->GetItemCount(), 3);
    ASSERT_TRUE(sim::clickListItem(disks, 2));
    ASSERT_TRUE(rw::clickItem(pane, IDC_HD_ATTR_REDUNDANT));
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(pane, IDC_HD_SET));
    EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"保存参数成功,请重启!"});

    auto* channels = static_cast<CListCtrl*>(pane.GetDlgItem(IDC_HD_CHANNELS));
    ASSERT_GE(channels->GetItemCount(), 3);
    EXPECT_EQ(std::string(channels->GetItemText(0, 0).GetString()), "All Chan");
    ASSERT_TRUE(channels->GetCheck(2));
    ASSERT_TRUE(sim::clickListItem(channels, 2));  // Camera2 leaves group 1
    EXPECT_FALSE(channels->GetCheck(2));
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(pane, IDC_HD_GROUP_SET));
    EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"保存参数成功,请重启!"});
  });
  const auto hd = sim_->record(0, MVNET_GET_HDCFG, 0);
  ASSERT_EQ(hd.size(), sizeof(MVNET_HDCFG));
  EXPECT_EQ(reinterpret_cast<const MVNET_HDCFG*>(hd.data())->hd[2].hdAttr, 1);
  const auto rec = sim_->record(0, MVNET_GET_HDGROUP_CFG, 0);
  ASSERT_EQ(rec.size(), sizeof(MVNET_HDGROUP_CFG));
  const auto* g = reinterpret_cast<const MVNET_HDGROUP_CFG*>(rec.data());
  EXPECT_EQ(g->groups[0].channels[0], 1);
  EXPECT_EQ(g->groups[0].channels[1], 0);
  EXPECT_EQ(g->groups[0].channels[2], 1);
}

// The control of a dialog whose caption is `text`, or 0.
UINT captioned(CDialog& d, UINT first, UINT count, const char* text) {
  for (UINT id = first; id < first + count; ++id) {
    CString t;
    d.GetDlgItemText(id, t);
    if (t == CString(text)) return id;
  }
  return 0;
}

// The front panel as the user opens it (其他, the panel's item): keys clicked reach the device as
// their codes; a PTZ direction chosen by its radio button is started and stopped; the panel is
// locked and unlocked.
TEST_F(RealWindowConfig, FrontPanelKeysClickedReachTheDeviceAsTheirCodes) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    useMenuDialog(dlg, IDC_BTN_OTHER, ID_MENU_REMOTE_KEY, IDD_DLG_REMOTE_KEY, [&](CDialog& d) {
      expectWhole(d);
      const std::pair<const char*, int> keys[] = {{"1", 1}, {"16", 49}, {"主菜单", 12}, {"ENTER", 13}};
      std::vector<int> want;
      for (const auto& [caption, code] : keys) {
        const UINT id = captioned(d, IDC_RK_FIRST_KEY, 40, caption);
        ASSERT_NE(id, 0u) << caption;
        ASSERT_TRUE(rw::clickItem(d, id)) << caption;
        want.push_back(code);
      }
      EXPECT_EQ(sim_->keyLog(0), want);
      const UINT up = captioned(d, IDC_RK_FIRST_PTZ, 10, "上");
      ASSERT_NE(up, 0u);
      ASSERT_TRUE(rw::clickItem(d, up));
      ASSERT_TRUE(rw::clickItem(d, IDC_RK_PTZ_START));
      ASSERT_TRUE(rw::clickItem(d, IDC_RK_PTZ_STOP));
      want.push_back(15);
      want.push_back(32);
      EXPECT_EQ(sim_->keyLog(0), want);
      ASSERT_TRUE(rw::clickItem(d, IDC_RK_LOCK));
      EXPECT_TRUE(sim_->panelLocked(0));
      ASSERT_TRUE(rw::clickItem(d, IDC_RK_UNLOCK));
      EXPECT_FALSE(sim_->panelLocked(0));
      ASSERT_TRUE(rw::clickItem(d, IDC_RK_EXIT));
    });
  });
}

// The device's work state as the user opens it (管理, 设备状态): a channel without its signal
// shows so, the device's state follows 刷新.
TEST_F(RealWindowConfig, TheWorkStateShowsTheDevicesStateAndRefreshReadsItAgain) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  sim_->setSignalLost(0, 3, true);
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    useMenuDialog(dlg, IDC_BTN_MANAGE, ID_MENU_DEVICE_STATE, IDD_DLG_DEVICE_STATE, [&](CDialog& d) {
      expectWhole(d);
      auto* channels = static_cast<CListCtrl*>(d.GetDlgItem(IDC_WS_CHANNELS));
      ASSERT_EQ(channels->GetItemCount(), 4);
      EXPECT_EQ(std::string(channels->GetItemText(1, 2).GetString()), "正常");
      EXPECT_EQ(std::string(channels->GetItemText(2, 2).GetString()), "信号丢失");
      EXPECT_EQ(text(d, IDC_WS_STATE), "正常");
      sim_->setDeviceState(0, 1);
      ASSERT_TRUE(rw::clickItem(d, IDC_WS_REFRESH));
      EXPECT_EQ(text(d, IDC_WS_STATE), "CPU占用率太高,超过85%");
      ASSERT_TRUE(rw::clickItem(d, IDC_WS_EXIT));
    });
  });
}

// The dial-up settings typed in the serial page's dialog go out with 设置 of the RS-232 port and
// 保存参数; a confirmation that differs from the password keeps the dialog open first.
TEST_F(RealWindowConfig, DialUpSettingsTypedInTheSerialPageReachTheDevice) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgSerialCfg& page = host.m_subDlgSerialCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 2, page));
    bool ran = false;
    prompts_.onModal[IDD_DLG_PPP_CFG] = [&](CDialog& d) {
      expectWhole(d);
      typeInto(d, IDC_PPP_USER, "dialer");
      typeInto(d, IDC_PPP_PASSWORD, "dial1");
      typeInto(d, IDC_PPP_VERIFY, "other");
      typeInto(d, IDC_PPP_REMOTE_IP, "10.0.0.1");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_PPP_SET));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"密码校验不正确！"});
      ASSERT_TRUE(d.IsWindowVisible());
      typeInto(d, IDC_PPP_VERIFY, "dial1");
      ASSERT_TRUE(rw::clickItem(d, IDC_PPP_SET));
      ran = true;
    };
    ASSERT_TRUE(rw::clickItem(page, IDC_SC_PPP));
    ASSERT_TRUE(ran);
    ASSERT_TRUE(rw::clickItem(page, IDC_SC_SET_232));
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
  });
  using namespace mvnet::portrec;
  const auto r = sim_->record(0, MVNET_GET_RS232CFG_V30, 0);
  ASSERT_GE(r.size(), kPppPassword + kPppPasswordSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + kPppUser), "dialer");
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + kPppPassword), "dial1");
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + kPppRemoteIp), "10.0.0.1");
}

// An alarm input's handling as the user sets it: 处理方式 opens its dialog, a record channel is
// ticked by a click on its box, 确定 there and on the page, 保存参数; the device's input keeps it.
TEST_F(RealWindowConfig, AnAlarmInputsRecordChannelTickedInItsHandlingReachesTheDevice) {
  startWithAlarms();
  using namespace mvnet::portrec;
  const auto before = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  ASSERT_GT(before.size(), kAiRecord + 1);
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgAlarmCfg& page = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, page));
    ASSERT_NO_FATAL_FAILURE(tick(page, IDC_AC_HANDLING_ON));
    bool ran = false;
    prompts_.onModal[IDD_DLG_REMOTE_ALARM_IN_HANDLE] = [&](CDialog& d) {
      expectWhole(d);
      auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(IDC_AH_RECORD_TREE));
      HTREEITEM first = tree->GetRootItem();
      ASSERT_NE(first, nullptr);
      HTREEITEM second = tree->GetNextSiblingItem(first);
      ASSERT_NE(second, nullptr);
      ASSERT_EQ(tree->GetCheck(second) != FALSE, before[kAiRecord + 1] != 0);
      ASSERT_TRUE(sim::clickTreeItem(tree, second, sim::Button::Left, true));
      EXPECT_EQ(tree->GetCheck(second) != FALSE, before[kAiRecord + 1] == 0);
      ASSERT_TRUE(rw::clickItem(d, IDC_AH_OK));
      ran = true;
    };
    ASSERT_TRUE(rw::clickItem(page, IDC_AC_HANDLING));
    ASSERT_TRUE(ran);
    ASSERT_TRUE(rw::clickItem(page, IDC_AC_IN_OK));
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
  });
  const auto after = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  EXPECT_EQ(after[kAiRecord + 1], before[kAiRecord + 1] ? 0 : 1);
  EXPECT_EQ(after[kAiRecord + 0], before[kAiRecord + 0]);
}

// Transparent serial as the user opens it (其他, 串口透传): RS-485 port 3 chosen, the channel
// started, a text typed and sent by each of the three methods; the device receives each text
// unchanged, through the channel, on the RS-485 port and on the RS-232 port; 停止 ends the channel.
TEST_F(RealWindowConfig, TextTypedIntoTransparentSerialReachesTheDevicesPort) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    useMenuDialog(dlg, IDC_BTN_OTHER, ID_MENU_SERIAL_TRANS, IDD_DLG_SERIAL_TRANS, [&](CDialog& d) {
      expectWhole(d);
      auto combo = [&](UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); };
      ASSERT_TRUE(sim::chooseComboItem(combo(IDC_ST_TYPE), 1));  // 485
      ASSERT_TRUE(sim::chooseComboItem(combo(IDC_ST_CHANNEL), 2));
      ASSERT_TRUE(rw::clickItem(d, IDC_ST_START));
      EXPECT_GE(g_DeviceTable[0].serialHandle, 0);
      const char* texts[] = {"through the channel", "direct", "two-three-two"};
      for (int m = 0; m < 3; ++m) {
        ASSERT_TRUE(sim::chooseComboItem(combo(IDC_ST_METHOD), m));
        typeInto(d, IDC_ST_TEXT, texts[m]);
        ASSERT_TRUE(rw::clickItem(d, IDC_ST_SEND));
        ASSERT_TRUE(sim_->waitForSerialReceived(0, static_cast<size_t>(m) + 1, 5000)) << m;
      }
      const auto got = sim_->serialReceived(0);
      ASSERT_EQ(got.size(), 3u);
      EXPECT_TRUE(got[0].viaChannel);
      EXPECT_EQ(got[0].serialIndex, 3);
      EXPECT_EQ(got[1].serialType, 2);  // straight to the chosen RS-485 port
      EXPECT_EQ(got[1].serialIndex, 3);
      EXPECT_EQ(got[2].serialType, 1);  // to the RS-232 port
      for (int m = 0; m < 3; ++m) EXPECT_EQ(std::string(got[m].bytes.begin(), got[m].bytes.end()), texts[m]);
      ASSERT_TRUE(rw::clickItem(d, IDC_ST_STOP));
      EXPECT_EQ(g_DeviceTable[0].serialHandle, -1);
      ASSERT_TRUE(rw::clickItem(d, IDC_ST_EXIT));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(), (std::vector<std::string>{"success to start!", "success to send!", "success to send!",
                                                           "success to send!", "停止通明通道成功"}));
}

// Transparent serial receiving: what the device's port sends shows as rows, each whole in its
// column (the time stamp too), the bytes as text and as hex.
TEST_F(RealWindowConfig, WhatThePortSendsShowsInRowsWholeInTheirColumns) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    useMenuDialog(dlg, IDC_BTN_OTHER, ID_MENU_SERIAL_TRANS, IDD_DLG_SERIAL_TRANS, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_ST_START));
      ASSERT_GE(g_DeviceTable[0].serialHandle, 0);
      ASSERT_TRUE(mwtest::waitFor([&] { return sim_->serialLinks(0) == 1; }));
      const std::vector<uint8_t> sent[] = {{'O', 'K', 0, 0xAB}, {'2', '3', '2', ' ', 'r', 'e', 'a', 'd', 'y'}};
      for (const auto& bytes : sent) EXPECT_EQ(sim_->pushSerial(0, 1, bytes), 1);
      auto* list = static_cast<CListCtrl*>(d.GetDlgItem(IDC_ST_LIST));
      ASSERT_TRUE(mwtest::waitFor([&] { return list->GetItemCount() == 2; }));
      EXPECT_EQ(std::string(list->GetItemText(0, 1).GetString()), "OK");  // up to the zero byte
      EXPECT_EQ(std::string(list->GetItemText(0, 2).GetString()), "0x4f 0x4b 0x0 0xab ");
      EXPECT_EQ(std::string(list->GetItemText(1, 1).GetString()), "232 ready");
      auto* table = qobject_cast<QTableWidget*>(list->widget());
      ASSERT_NE(table, nullptr);
      for (int row = 0; row < 2; ++row)
        for (int column : {0, 1}) {
          const QString t = table->item(row, column)->text();
          const int needs = table->fontMetrics().horizontalAdvance(t) + 8;
          EXPECT_LE(needs, table->columnWidth(column)) << row << "," << column << ": " << t.toStdString();
        }
      expectWhole(d);
      shoot(d, "serial_trans_rows");
      ASSERT_TRUE(rw::clickItem(d, IDC_ST_STOP));
      ASSERT_TRUE(rw::clickItem(d, IDC_ST_EXIT));
    });
  });
}

// An alarm output named on the alarm page reaches the device with 确定 and 保存参数, and the
// manual switch typed for the second output switches it on the device.
TEST_F(RealWindowConfig, AnAlarmOutputsNameAndItsManualSwitchReachTheDevice) {
  startWithAlarms();
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgAlarmCfg& page = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, page));
    typeInto(page, IDC_AC_OUT_NAME, "siren");
    ASSERT_TRUE(rw::clickItem(page, IDC_AC_OUT_OK));
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_TRUE(recordHolds(MVNET_GET_ALARMOUTCFG_V30, 0, "siren"));
    ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(page.GetDlgItem(IDC_AC_OUT)), 1));
    typeInto(page, IDC_AC_MANUAL_VALUE, "1");
    ASSERT_TRUE(rw::clickItem(page, IDC_AC_MANUAL));
    EXPECT_EQ(sim_->alarmOutputs(0)[1], 1);
    EXPECT_EQ(sim_->alarmOutputs(0)[0], 0);
  });
}

// Time sync as the user opens it (管理, 校时): the logged-in device ticked on its box, 校时 sends
// the time the pickers show; the device not ticked gets nothing.
TEST_F(RealWindowConfig, TimeSyncSendsThePickersTimeToTheTickedDevice) {
  start({testsupport::simDevice("one", 4), testsupport::simDevice("two", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, sim_->port(1));
  SYSTEMTIME shown{};
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    for (int d : {0, 1}) {
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(d)));
      ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[d].loginId >= 0; }));
    }
    bool ran = false;
    prompts_.onModal[IDD_DLG_CHECK_TIME] = [&](CDialog& d) {
      expectWhole(d);
      auto& t = static_cast<CDlgCheckTime&>(d);
      // The root, then the two devices.
      HTREEITEM root = t.m_tree.GetRootItem();
      ASSERT_NE(root, nullptr);
      HTREEITEM first = t.m_tree.GetChildItem(root);
      if (!first) first = t.m_tree.GetNextSiblingItem(root);
      ASSERT_NE(first, nullptr);
      ASSERT_TRUE(sim::clickTreeItem(&t.m_tree, first, sim::Button::Left, true));
      ASSERT_TRUE(t.m_tree.GetCheck(first));
      SYSTEMTIME date{}, time{};
      static_cast<CDateTimeCtrl*>(d.GetDlgItem(IDC_CT_DATE))->GetTime(&date);
      static_cast<CDateTimeCtrl*>(d.GetDlgItem(IDC_CT_TIME))->GetTime(&time);
      shown = date;
      shown.wHour = time.wHour;
      shown.wMinute = time.wMinute;
      shown.wSecond = time.wSecond;
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_CT_CHECK));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"校时完成!"});
      ASSERT_TRUE(rw::clickItem(d, IDC_CT_EXIT));
      ran = true;
    };
    sim_->clearConfigWrites(0);
    sim_->clearConfigWrites(1);
    prompts_.menuAnswers.push_back(ID_MENU_CHECK_TIME);
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_MANAGE));
    ASSERT_TRUE(ran);
  });
  const auto rec = sim_->record(0, MVNET_GET_TIMECFG, 0);
  DEVICE_TIME t{};
  ASSERT_GE(rec.size(), sizeof(t));
  std::memcpy(&t, rec.data(), sizeof(t));
  EXPECT_EQ(std::vector<uint32_t>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<uint32_t>{shown.wYear, shown.wMonth, shown.wDay, shown.wHour, shown.wMinute,
                                   shown.wSecond}));
  for (const auto& w : sim_->configWrites(1)) EXPECT_NE(w.command, static_cast<uint32_t>(MVNET_SET_TIMECFG));
}

// The time-sync pickers as a user sets them: a click into the hour, then digits; a click into the
// minutes, digits; a click into the day, digits. 校时 sends what was typed to the ticked device.
TEST_F(RealWindowConfig, ATimeTypedByDigitsAfterAClickIntoThePickerReachesTheDevice) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  SYSTEMTIME date{};
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    useMenuDialog(dlg, IDC_BTN_MANAGE, ID_MENU_CHECK_TIME, IDD_DLG_CHECK_TIME, [&](CDialog& d) {
      auto& t = static_cast<CDlgCheckTime&>(d);
      HTREEITEM device = t.m_tree.GetChildItem(t.m_tree.GetRootItem());
      ASSERT_TRUE(sim::clickTreeItem(&t.m_tree, device, sim::Button::Left, true));
      auto* dateBox = static_cast<CDateTimeCtrl*>(d.GetDlgItem(IDC_CT_DATE));
      auto* timeBox = static_cast<CDateTimeCtrl*>(d.GetDlgItem(IDC_CT_TIME));
      auto shownText = [](CDateTimeCtrl* p) { return p->widget()->findChild<QLineEdit*>()->text().toStdString(); };
      ASSERT_EQ(shownText(timeBox).size(), 8u) << shownText(timeBox);   // HH:mm:ss
      ASSERT_EQ(shownText(dateBox).size(), 10u) << shownText(dateBox);  // yyyy-MM-dd
      const struct {
        CDateTimeCtrl* picker;
        int at;
        const char* digits;
      } typed[] = {{timeBox, 0, "07"}, {timeBox, 4, "45"}, {dateBox, 9, "09"}};
      for (const auto& k : typed) {
        ASSERT_NO_FATAL_FAILURE(clickIntoPicker(k.picker, k.at));
        for (const char* c = k.digits; *c; ++c) sim::key(k.picker, static_cast<UINT>(*c));
      }
      EXPECT_EQ(shownText(timeBox).substr(0, 5), "07:45");
      EXPECT_EQ(shownText(dateBox).substr(8), "09");
      dateBox->GetTime(&date);
      shoot(d, "check_time_typed");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_CT_CHECK));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"校时完成!"});
      ASSERT_TRUE(rw::clickItem(d, IDC_CT_EXIT));
    });
  });
  const auto rec = sim_->record(0, MVNET_GET_TIMECFG, 0);
  DEVICE_TIME t{};
  ASSERT_GE(rec.size(), sizeof(t));
  std::memcpy(&t, rec.data(), sizeof(t));
  EXPECT_EQ(t.hour, 7u);
  EXPECT_EQ(t.minute, 45u);
  EXPECT_EQ(t.day, 9u);
  EXPECT_EQ(t.month, date.wMonth);
  EXPECT_EQ(t.year, date.wYear);
}

// Arming as the user opens it (管理, 布防): 所有设备 ticked by a click and 布防 arms the logged-in
// device, whose alarm then shows in the main window's alarm list; 布防 again disarms it.
TEST_F(RealWindowConfig, ArmingArmsTheTickedDeviceAndItsAlarmsShowUntilItIsDisarmed) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    ASSERT_EQ(g_DeviceTable[0].alarmHandle, -1);
    useMenuDialog(dlg, IDC_BTN_MANAGE, ID_MENU_FORTIFY, IDD_DLG_FORTIFY, [&](CDialog& d) {
      expectWhole(d);
      auto& f = static_cast<CDlgFortify&>(d);
      HTREEITEM root = f.m_tree.GetRootItem();
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(f.m_tree.GetItemText(root), "所有设备");
      ASSERT_TRUE(sim::clickTreeItem(&f.m_tree, root));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_FT_ARM));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"布防撤防完成!"});
      EXPECT_GE(g_DeviceTable[0].alarmHandle, 0);
      EXPECT_TRUE(sim_->waitForArmedLinks(0, 1, 5000));
      const int rows = mw.m_listAlarm.GetItemCount();
      std::vector<uint8_t> alarm(sizeof(MVNET_ALARMINFO_V30), 0);
      EXPECT_EQ(sim_->pushAlarm(0, MVNET_COMM_ALARM_V30, alarm), 1);
      EXPECT_TRUE(mwtest::waitFor([&] { return mw.m_listAlarm.GetItemCount() > rows; }));
      // 布防 again, the device still ticked, disarms it.
      ASSERT_TRUE(rw::clickItem(d, IDC_FT_ARM));
      EXPECT_EQ(g_DeviceTable[0].alarmHandle, -1);
      EXPECT_TRUE(sim_->waitForArmedLinks(0, 0, 5000));
      ASSERT_TRUE(rw::clickItem(d, IDC_FT_EXIT));
    });
  });
}

// Enter pressed in each dialog of the main window's menus does the dialog's one action, or
// nothing where it has none (or one that only a click should start); it never ends a dialog as
// if confirmed with nothing done. The simulator's records show which.
TEST_F(RealWindowConfig, EnterInEachMenuDialogDoesItsActionOrNothing) {
  auto nvr = testsupport::simDevice("sim", 4);
  nvr.disks = 1;
  start({nvr});
  mwtest::namedSimEntry(0, sim_->port(0));
  auto enter = [](CDialog& d, UINT id) { sim::key(d.GetDlgItem(id), VK_RETURN); };
  auto wrote = [&](uint32_t command) {
    for (const auto& w : sim_->configWrites(0))
      if (w.command == command) return true;
    return false;
  };
  const struct {
    const char* name;
    UINT button, menu, dialog;
    std::function<void(CDialog&)> body;  // presses Enter and checks; leaves the dialog open
    UINT exit;
  } cases[] = {
      {"check time: 校时", IDC_BTN_MANAGE, ID_MENU_CHECK_TIME, IDD_DLG_CHECK_TIME,
       [&](CDialog& d) {
         auto& t = static_cast<CDlgCheckTime&>(d);
         HTREEITEM device = t.m_tree.GetChildItem(t.m_tree.GetRootItem());
         ASSERT_TRUE(sim::clickTreeItem(&t.m_tree, device, sim::Button::Left, true));
         enter(d, IDC_CT_TREE);
         EXPECT_TRUE(wrote(MVNET_SET_TIMECFG));
       },
       IDC_CT_EXIT},
      {"arming: 布防", IDC_BTN_MANAGE, ID_MENU_FORTIFY, IDD_DLG_FORTIFY,
       [&](CDialog& d) {
         auto& f = static_cast<CDlgFortify&>(d);
         ASSERT_TRUE(sim::clickTreeItem(&f.m_tree, f.m_tree.GetRootItem()));
         enter(d, IDC_FT_TREE);
         EXPECT_TRUE(sim_->waitForArmedLinks(0, 1, 5000));
         enter(d, IDC_FT_TREE);  // and disarms
         EXPECT_TRUE(sim_->waitForArmedLinks(0, 0, 5000));
       },
       IDC_FT_EXIT},
      {"work state: 刷新", IDC_BTN_MANAGE, ID_MENU_DEVICE_STATE, IDD_DLG_DEVICE_STATE,
       [&](CDialog& d) {
         sim_->setDeviceState(0, 1);
         enter(d, IDC_WS_CHANNELS);
         EXPECT_EQ(text(d, IDC_WS_STATE), "CPU占用率太高,超过85%");
       },
       IDC_WS_EXIT},
      {"transparent serial: 发送", IDC_BTN_OTHER, ID_MENU_SERIAL_TRANS, IDD_DLG_SERIAL_TRANS,
       [&](CDialog& d) {
         ASSERT_TRUE(rw::clickItem(d, IDC_ST_START));
         typeInto(d, IDC_ST_TEXT, "by enter");
         enter(d, IDC_ST_TEXT);
         ASSERT_TRUE(sim_->waitForSerialReceived(0, 1, 5000));
         const auto got = sim_->serialReceived(0);
         EXPECT_EQ(std::string(got.back().bytes.begin(), got.back().bytes.end()), "by enter");
         ASSERT_TRUE(rw::clickItem(d, IDC_ST_STOP));
       },
       IDC_ST_EXIT},
      {"front panel: nothing", IDC_BTN_OTHER, ID_MENU_REMOTE_KEY, IDD_DLG_REMOTE_KEY,
       [&](CDialog& d) {
         enter(d, IDC_RK_FIRST_KEY);
         EXPECT_TRUE(sim_->keyLog(0).size() <= 1u);  // the focused key, pressed by Enter as a click
       },
       IDC_RK_EXIT},
      {"configuration files: nothing", IDC_BTN_OTHER, ID_MENU_CONFIG_FILE, IDD_DLG_CONFIG_FILE,
       [&](CDialog& d) {
         typeInto(d, IDC_CF_EXPORT_NAME, "C:\\nowhere.cfg");
         enter(d, IDC_CF_EXPORT_NAME);
       },
       IDC_CF_EXIT},
      {"upgrade: nothing", IDC_BTN_MANAGE, ID_MENU_UPGRADE, IDD_DLG_UPGRADE,
       [&](CDialog& d) {
         typeInto(d, IDC_UG_FILE, "C:\\none.pack");
         enter(d, IDC_UG_FILE);
         EXPECT_EQ(sim_->firmware(0).installs, 0);
       },
       IDC_UG_EXIT},
      {"format: nothing", IDC_BTN_MANAGE, ID_MENU_FORMAT, IDD_DLG_FORMAT_HD,
       [&](CDialog& d) { enter(d, IDC_FH_DISK); }, IDC_FH_EXIT},
  };
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      sim_->clearConfigWrites(0);
      bool stillOpen = false;
      useMenuDialog(dlg, c.button, c.menu, c.dialog, [&](CDialog& d) {
        closeLater(d, c.exit, stillOpen);
        ASSERT_NO_FATAL_FAILURE(c.body(d));
        shoot(d, std::string("enter_") + std::to_string(c.dialog));
      });
      EXPECT_TRUE(stillOpen) << "Enter ended the dialog";
    }
  });
}

// Enter in the configuration pages' dialogs does the dialog's action: the record schedule keeps
// the day typed, the video-loss and alarm-input handling dialogs store and close, the dial-up
// dialog stores and closes; what each stored reaches the device with the page's save.
TEST_F(RealWindowConfig, EnterInThePagesDialogsStoresWhatWasTyped) {
  startWithAlarms();
  using namespace mvnet::chanrec;
  using client::config::kScheduleEditIds;
  // The day shown typed as segment 1 empty and segment 2 08:00-12:30, Enter in its last box.
  auto typeSegment = [&](CDialog& d) {
    const char* segment[8] = {"0", "0", "0", "0", "8", "0", "12", "30"};
    for (int i = 0; i < 8; ++i) typeInto(d, kScheduleEditIds[i], segment[i]);
    sim::key(d.GetDlgItem(kScheduleEditIds[7]), VK_RETURN);
  };
  // The dialog `dialog` opened by `open` on `page`, `body` run in it; true when it was still open
  // after (Enter did not end it), then closed by `exit`.
  auto stillOpenAfter = [&](CDialog& page, UINT open, UINT dialog, UINT exit, const std::function<void(CDialog&)>& body) {
    bool stillOpen = false;
    prompts_.onModal[dialog] = [&](CDialog& d) {
      closeLater(d, exit, stillOpen);
      body(d);
    };
    EXPECT_TRUE(rw::clickItem(page, open));
    return stillOpen;
  };
  auto save = [&](CDlgRemoteCfg& host) {
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
  };
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));
    // The record schedule stays open after Enter, with the day kept; 退出 hands it to the page.
    ASSERT_NO_FATAL_FAILURE(tick(page, IDC_CC_RECORD_ON));
    EXPECT_TRUE(stillOpenAfter(page, IDC_CC_RECORD_SCHEDULE, IDD_DLG_REMOTE_RECORD_SCHEDULE, IDC_RS_EXIT,
                               [&](CDialog& d) {
                                 if (d.IsDlgButtonChecked(IDC_RS_ALL_DAY) == BST_CHECKED)
                                   ASSERT_TRUE(rw::clickItem(d, IDC_RS_ALL_DAY));
                                 typeSegment(d);
                                 EXPECT_TRUE(d.GetDlgItem(IDC_RS_COPY)->IsWindowEnabled());  // a day stored
                               }))
        << "Enter ended the record schedule";
    // The video-loss dialog's Enter is its 确定: it stores and ends with OK.
    ASSERT_NO_FATAL_FAILURE(tick(page, IDC_CC_VIDEO_LOSS_ON));
    EXPECT_FALSE(stillOpenAfter(page, IDC_CC_VIDEO_LOSS_SET, IDD_DLG_REMOTE_VIDEO_IN_LOST, IDC_VL_EXIT, typeSegment))
        << "Enter left the video-loss dialog open";
    ASSERT_TRUE(rw::clickItem(page, IDC_CC_SET_CHANNEL));  // the switches ticked on the page
    ASSERT_NO_FATAL_FAILURE(save(host));

    // The alarm input's handling: Enter stores the day and closes as its 确定 does.
    CSubDlgAlarmCfg& alarm = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, alarm));
    ASSERT_NO_FATAL_FAILURE(tick(alarm, IDC_AC_HANDLING_ON));
    EXPECT_FALSE(stillOpenAfter(alarm, IDC_AC_HANDLING, IDD_DLG_REMOTE_ALARM_IN_HANDLE, IDC_AH_EXIT, typeSegment))
        << "Enter left the handling dialog open";
    ASSERT_TRUE(rw::clickItem(alarm, IDC_AC_IN_OK));
    ASSERT_NO_FATAL_FAILURE(save(host));

    // The dial-up dialog: Enter in its user edit stores and closes; 设置 of the port and the save.
    CSubDlgSerialCfg& serial = host.m_subDlgSerialCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 2, serial));
    EXPECT_FALSE(stillOpenAfter(serial, IDC_SC_PPP, IDD_DLG_PPP_CFG, IDC_PPP_CANCEL, [&](CDialog& d) {
      typeInto(d, IDC_PPP_USER, "entered");
      typeInto(d, IDC_PPP_PASSWORD, "pw");
      typeInto(d, IDC_PPP_VERIFY, "pw");
      sim::key(d.GetDlgItem(IDC_PPP_USER), VK_RETURN);
    })) << "Enter left the dial-up dialog open";
    ASSERT_TRUE(rw::clickItem(serial, IDC_SC_SET_232));
    ASSERT_NO_FATAL_FAILURE(save(host));
  });
  const std::vector<uint8_t> segment{8, 0, 12, 30};
  const auto rec = sim_->record(0, MVNET_GET_RECORDCFG_V30, 1);
  EXPECT_EQ(std::vector<uint8_t>(rec.begin() + recordSegment(0, 1), rec.begin() + recordSegment(0, 1) + 4), segment);
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
  const size_t vl = kPicVideoLoss + kVlSchedule + 4;
  EXPECT_EQ(std::vector<uint8_t>(pic.begin() + vl, pic.begin() + vl + 4), segment);
  const auto in = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  const size_t ai = mvnet::portrec::kAiSchedule + 4;
  EXPECT_EQ(std::vector<uint8_t>(in.begin() + ai, in.begin() + ai + 4), segment);
  const auto rs = sim_->record(0, MVNET_GET_RS232CFG_V30, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(rs.data() + mvnet::portrec::kPppUser), "entered");
}

// Configuration files as the user opens them (其他, the configuration file item): the device
// chosen by a click exports its configuration into the client's folder; changed on the device
// afterwards, the import brings the exported record back.
TEST_F(RealWindowConfig, AnExportedConfigurationImportedAgainBringsTheDevicesRecordBack) {
  const auto c = std::filesystem::temp_directory_path() / ("mv_rw_config_" + std::to_string(::getpid()));
  std::filesystem::remove_all(c);
  std::filesystem::create_directories(c / "Cfg");
  win::drives::set('C', c.string());
  std::snprintf(LOCAL_SETTINGS.configFileDir, sizeof(LOCAL_SETTINGS.configFileDir), "C:\\Cfg");
  start({testsupport::simDevice("rec", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  const auto before = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    useMenuDialog(dlg, IDC_BTN_OTHER, ID_MENU_CONFIG_FILE, IDD_DLG_CONFIG_FILE, [&](CDialog& d) {
      expectWhole(d);
      auto& f = static_cast<CDlgConfigFile&>(d);
      HTREEITEM root = f.m_tree.GetRootItem();
      ASSERT_NE(root, nullptr);
      HTREEITEM device = f.m_tree.GetChildItem(root);
      if (!device) device = f.m_tree.GetNextSiblingItem(root);
      ASSERT_NE(device, nullptr);
      ASSERT_TRUE(sim::clickTreeItem(&f.m_tree, device));
      EXPECT_EQ(text(d, IDC_CF_EXPORT_NAME), "C:\\Cfg\\dev0.cfg");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_CF_EXPORT));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"获取成功!"});
      EXPECT_TRUE(std::filesystem::exists(c / "Cfg" / "dev0.cfg"));
      auto changed = before;
      changed[64] ^= 0x33;
      ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_PICCFG_V30, 1, changed));
      ASSERT_TRUE(rw::clickItem(d, IDC_CF_IMPORT));
      EXPECT_EQ(prompts_.boxTexts().back(), "导入成功!");
      ASSERT_TRUE(rw::clickItem(d, IDC_CF_EXIT));
    });
  });
  EXPECT_EQ(sim_->record(0, MVNET_GET_PICCFG_V30, 1), before);
  win::drives::reload();
  std::filesystem::remove_all(c);
}

// The device the configuration-file dialog exports is the one selected, also when the arrows
// moved there: a click on the first device, Down to the second, 导出 exports the second's.
TEST_F(RealWindowConfig, TheConfigurationExportedIsOfTheDeviceChosenByTheArrows) {
  const auto c = std::filesystem::temp_directory_path() / ("mv_rw_cfgkeys_" + std::to_string(::getpid()));
  std::filesystem::remove_all(c);
  std::filesystem::create_directories(c / "Cfg");
  win::drives::set('C', c.string());
  std::snprintf(LOCAL_SETTINGS.configFileDir, sizeof(LOCAL_SETTINGS.configFileDir), "C:\\Cfg");
  start({testsupport::simDevice("one", 4), testsupport::simDevice("two", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, sim_->port(1));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    for (int d : {1, 0}) {
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(d)));
      ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[d].loginId >= 0; }));
    }
    useMenuDialog(dlg, IDC_BTN_OTHER, ID_MENU_CONFIG_FILE, IDD_DLG_CONFIG_FILE, [&](CDialog& d) {
      auto& f = static_cast<CDlgConfigFile&>(d);
      HTREEITEM root = f.m_tree.GetRootItem();
      ASSERT_NE(root, nullptr);
      HTREEITEM first = f.m_tree.GetChildItem(root);
      ASSERT_NE(first, nullptr);
      ASSERT_TRUE(sim::clickTreeItem(&f.m_tree, first));
      EXPECT_EQ(text(d, IDC_CF_EXPORT_NAME), "C:\\Cfg\\dev0.cfg");
      sim::key(&f.m_tree, VK_DOWN);
      ASSERT_EQ(f.m_tree.GetSelectedItem(), f.m_tree.GetNextSiblingItem(first));
      EXPECT_EQ(text(d, IDC_CF_EXPORT_NAME), "C:\\Cfg\\dev1.cfg");
      EXPECT_EQ(text(d, IDC_CF_DEVICE).rfind("dev1--", 0), 0u) << text(d, IDC_CF_DEVICE);
      shoot(d, "config_file_keys");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_CF_EXPORT));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"获取成功!"});
      ASSERT_TRUE(rw::clickItem(d, IDC_CF_EXIT));
    });
  });
  EXPECT_TRUE(std::filesystem::exists(c / "Cfg" / "dev1.cfg"));
  EXPECT_FALSE(std::filesystem::exists(c / "Cfg" / "dev0.cfg"));
  win::drives::reload();
  std::filesystem::remove_all(c);
}

// JPEG capture as the user asks for it (the channel's menu in the device tree, JPEG抓图): the size
// and quality chosen reach the device with 抓图 for that channel, and the picture is saved in the
// client's picture folder.
TEST_F(RealWindowConfig, AJpegCaptureOfAChannelSendsTheChoicesAndSavesThePicture) {
  const auto c = std::filesystem::temp_directory_path() / ("mv_rw_jpeg_" + std::to_string(::getpid()));
  std::filesystem::remove_all(c);
  std::filesystem::create_directories(c / "Pictures");
  win::drives::set('C', c.string());
  std::snprintf(LOCAL_SETTINGS.pictureDir, sizeof(LOCAL_SETTINGS.pictureDir), "C:\\Pictures");
  start({testsupport::simDevice("rec", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    const HTREEITEM device = dlg.FindDeviceItem(0);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, device));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
    sim::key(&mw.m_treeDevice, VK_RIGHT);  // the device opens
    HTREEITEM channel = mw.m_treeDevice.GetChildItem(device);
    ASSERT_NE(channel, nullptr);
    channel = mw.m_treeDevice.GetNextSiblingItem(channel);  // its second channel
    ASSERT_NE(channel, nullptr);
    bool ran = false;
    prompts_.onModal[IDD_DLG_JPEG_SNATCH] = [&](CDialog& d) {
      expectWhole(d);
      ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_SIZE)), 5));
      ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_QUALITY)), 0));
      ASSERT_TRUE(rw::clickItem(d, IDC_JS_CAPTURE));
      ran = true;
      if (d.GetSafeHwnd() && d.IsWindowVisible()) ASSERT_TRUE(rw::clickItem(d, IDC_JS_CANCEL));
    };
    prompts_.menuAnswers.push_back(ID_MENU_JPEG);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, channel, sim::Button::Right));
    EXPECT_TRUE(ran);
  });
  const auto last = sim_->lastJpegCapture(0);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->channel, 2);
  EXPECT_EQ(last->sizeCode, 5);
  EXPECT_EQ(last->qualityCode, 0);
  std::vector<std::filesystem::path> pictures;
  for (const auto& e : std::filesystem::directory_iterator(c / "Pictures")) pictures.push_back(e.path());
  ASSERT_EQ(pictures.size(), 1u);
  std::ifstream in(pictures[0], std::ios::binary);
  unsigned char soi[2] = {};
  in.read(reinterpret_cast<char*>(soi), 2);
  EXPECT_EQ(soi[0], 0xFF);
  EXPECT_EQ(soi[1], 0xD8);
  const auto boxes = prompts_.boxTexts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().rfind("JPEG capture succ C:\\Pictures\\JPEG_", 0), 0u) << boxes.back();
  win::drives::reload();
  std::filesystem::remove_all(c);
}

// A firmware upgrade as the user starts it (管理, 升级): the pack's path typed, 升级 pressed; the
// status line ends at success with a full bar, and the device runs the pack's version.
TEST_F(RealWindowConfig, AnUpgradeTypedAndStartedEndsWithTheDeviceOnThePacksVersion) {
  const auto c = std::filesystem::temp_directory_path() / ("mv_rw_upgrade_" + std::to_string(::getpid()));
  std::filesystem::remove_all(c);
  std::filesystem::create_directories(c);
  win::drives::set('C', c.string());
  const uint32_t newVersion = 4 << 16 | 2;
  {
    mvdevsim::FirmwarePack pack;
    pack.deviceType = 3;
    pack.version = newVersion;
    pack.language = mvdevsim::kLanguageChinese;
    pack.payload.assign(9000, 0xA5);
    const auto bytes = mvdevsim::writeFirmwarePack(pack);
    std::ofstream(c / "good.pack", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  start({testsupport::simDevice("rec", 4)});
  sim_->setUpgradeStepMs(0, 1);
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    useMenuDialog(dlg, IDC_BTN_MANAGE, ID_MENU_UPGRADE, IDD_DLG_UPGRADE, [&](CDialog& d) {
      expectWhole(d);
      auto& u = static_cast<CDlgUpgrade&>(d);
      typeInto(d, IDC_UG_FILE, "C:\\good.pack");
      ASSERT_TRUE(rw::clickItem(d, IDC_UG_UPGRADE));
      ASSERT_TRUE(mwtest::waitFor([&] { return !u.m_bUpgrading; }, 30000));
      EXPECT_EQ(text(d, IDC_UG_STATUS), "状态：升级设备成功");
      EXPECT_EQ(static_cast<CProgressCtrl*>(d.GetDlgItem(IDC_UG_PROGRESS))->GetPos(), 100);
      ASSERT_TRUE(rw::clickItem(d, IDC_UG_EXIT));
    });
  });
  ASSERT_TRUE(sim_->waitUntilUp(0, 5000));
  const auto rec = sim_->record(0, MVNET_GET_DEVICECFG, 0);
  MVNET_DEVICECFG d{};
  ASSERT_GE(rec.size(), sizeof(d));
  std::memcpy(&d, rec.data(), sizeof(d));
  EXPECT_EQ(d.softwareVersion, newVersion);
  EXPECT_EQ(sim_->firmware(0).installs, 1);
  win::drives::reload();
  std::filesystem::remove_all(c);
}

// The ATM settings as the user opens them (其他, ATM): a serial input mode with the custom
// protocol, the card number's flag typed and confirmed, 设置; the device's record holds the mode,
// the protocol and the rule.
TEST_F(RealWindowConfig, AnAtmCustomRuleTypedAndConfirmedReachesTheDevice) {
  start({testsupport::simDevice("atm", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  using namespace mvnet::atmrec;
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    useMenuDialog(dlg, IDC_BTN_OTHER, ID_MENU_ATM, IDD_DLG_ATM_CONFIG, [&](CDialog& d) {
      expectWhole(d);
      auto combo = [&](UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); };
      ASSERT_TRUE(sim::chooseComboItem(combo(IDC_AM_INPUT_MODE), 2));
      ASSERT_EQ(combo(IDC_AM_PROTOCOL)->GetCount(), 4);
      ASSERT_TRUE(sim::chooseComboItem(combo(IDC_AM_PROTOCOL), 3));  // 自定义
      ASSERT_TRUE(d.GetDlgItem(IDC_AM_RULE_OK)->IsWindowEnabled());
      ASSERT_TRUE(sim::chooseComboItem(combo(IDC_AM_MAIN_TYPE), 0));
      typeInto(d, IDC_AM_FLAG, "CARD");
      ASSERT_TRUE(rw::clickItem(d, IDC_AM_RULE_OK));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDOK));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Config successfully, it will take effect after reboot"});
      if (d.GetSafeHwnd() && d.IsWindowVisible()) ASSERT_TRUE(rw::clickItem(d, IDCANCEL));
    });
  });
  const auto r = sim_->record(0, kGetFrameFormatV30, 0);
  ASSERT_GT(r.size(), kFvCard + kRuFlag + kRuFlagSize);
  EXPECT_EQ(r[kFvInputMode], 2);
  EXPECT_EQ(mvnet::chanrec::rd32(r.data() + kFvProtocol), kCustomProtocol);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + kFvCard + kRuFlag), "CARD");
}

// The transaction page as the user fills it: a code typed for 查询 and another for the third type,
// the card number's start typed, 确定 and 保存参数; 刷新 shows the codes again, and the device's
// record holds them.
TEST_F(RealWindowConfig, TransactionCodesTypedPerTypeReachTheDeviceAndComeBackWithRefresh) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  using namespace mvnet::atmrec;
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgATMInfoCfg& page = host.m_subDlgATMInfoCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 6, page));
    auto* trade = static_cast<CComboBox*>(page.GetDlgItem(IDC_AT_TRADE));
    ASSERT_TRUE(sim::chooseComboItem(trade, 0));
    typeInto(page, IDC_AT_CODE, "Q1");
    ASSERT_TRUE(sim::chooseComboItem(trade, 2));
    typeInto(page, IDC_AT_CODE, "D3");
    ASSERT_TRUE(sim::chooseComboItem(trade, 0));
    EXPECT_EQ(text(page, IDC_AT_CODE), "Q1");
    typeInto(page, IDC_AT_CARD_START, "17");
    ASSERT_TRUE(rw::clickItem(page, IDC_AT_OK));
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"参数保存成功.需要重启后方生效"});
    typeInto(page, IDC_AT_CODE, "");
    prompts_.boxAnswers.push_back(IDNO);  // what was typed since: dropped
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_REFRESH));
    ASSERT_TRUE(sim::chooseComboItem(trade, 2));
    EXPECT_EQ(text(page, IDC_AT_CODE), "D3");
  });
  const auto f = sim_->record(0, kGetFrameFormat, 0);
  ASSERT_GT(f.size(), kFfCodes + 3 * kFfCodeSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(f.data() + kFfCodes), "Q1");
  EXPECT_STREQ(reinterpret_cast<const char*>(f.data() + kFfCodes + 2 * kFfCodeSize), "D3");
  EXPECT_EQ(mvnet::chanrec::rd32(f.data() + kFfCardStart), 17u);
}

}  // namespace
