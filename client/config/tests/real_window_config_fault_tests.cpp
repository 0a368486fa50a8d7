// Faults of the configuration pages, each as a user meets it in the real main window at its real
// size against the device simulator: only input (clicks, keys, typing) drives the pages, and what
// the device stored is read back from the simulator.
// MV_CONFIG_SHOTS=<folder> saves a picture of every page and dialog these journeys show.
#include <mirovar_dlg.h>

#include <alarm_resource.h>
#include <atm_resource.h>
#include <channel_alarm_dialog.h>
#include <commands_resource.h>
#include <config_resource.h>
#include <dlg_harddisk_cfg.h>
#include <dlg_ip_access_cfg.h>
#include <dlg_local_config.h>
#include <dlg_remote_cfg.h>
#include <ipdisk_resource.h>

#include <mvnet/atm_records.h>
#include <mvnet/channel_records.h>
#include <mvnet/port_alarm_records.h>

#include <QTreeWidget>

#include <gtest/gtest.h>

#include "real_window_config_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;
using namespace mvnet::atmrec;

class ConfigFaults : public RealWindowConfigTest {
 protected:
  // Devices 0..n-1 of the simulator in the device table, then the main window run with `check`.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    for (size_t i = 0; i < sim_->deviceCount(); ++i) mwtest::namedSimEntry(int(i), sim_->port(i));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  // The user clicks device `d` in the tree, which logs it in (or tries to).
  static void selectDevice(CMirovarDlg& dlg, int d, bool loggedIn = true) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(d)));
    if (loggedIn) ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[d].loginId >= 0; }));
    ASSERT_EQ(mw.m_iCurDeviceIndex, d);
  }
  static CDlgRemoteCfg& remote(CMirovarDlg& dlg) { return *mwtest::fields(dlg).m_pDlgRemoteCfg; }
  static void click(CWnd& d, UINT id) { ASSERT_TRUE(rw::clickItem(d, int(id))) << "control " << id << " out of reach"; }
  static void choose(CDialog& d, UINT id, int item) {
    ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(id)), item)) << id << " item " << item;
  }
  static bool enabled(CWnd& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static CListCtrl* list(CWnd& d, UINT id) { return static_cast<CListCtrl*>(d.GetDlgItem(id)); }
  // The user presses a key on a control: a click on it gives it the focus first.
  static void keyOn(CListCtrl* l, int row, UINT vk) {
    ASSERT_TRUE(l->widget()->hasFocus() || sim::clickListItem(l, row));
    sim::key(l, vk);
  }
  bool boxShown(const std::string& t) const {
    const auto b = prompts_.boxTexts();
    return std::find(b.begin(), b.end(), t) != b.end();
  }
  std::vector<mvdevsim::ConfigWrite> writes(size_t device, uint32_t command) const {
    auto w = sim_->configWrites(device);
    w.erase(std::remove_if(w.begin(), w.end(), [&](const auto& x) { return x.command != command; }), w.end());
    return w;
  }
  static std::string field(const std::vector<uint8_t>& r, size_t offset, size_t width) {
    const char* p = reinterpret_cast<const char*>(r.data() + offset);
    return std::string(p, strnlen(p, width));
  }
};

// --- the transaction page -----------------------------------------------------------------------

// Without port support a new input mode shows the transaction code of the current type in the
// compact pair; a type picked there and 确定 keep every code the device held.
TEST_F(ConfigFaults, AnInputModeChangeKeepsEveryTransactionCode) {
  start({testsupport::simDevice("atm", 4)});
  sim_->setUnsupported(0, kGetPort);
  const auto before = sim_->record(0, kGetFrameFormat, 0);
  ASSERT_EQ(field(before, kFfCodes, kFfCodeSize), "C0");
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    CDlgRemoteCfg& host = remote(dlg);
    CSubDlgATMInfoCfg& page = host.m_subDlgATMInfoCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 6, page));
    ASSERT_FALSE(page.portSupported());
    EXPECT_EQ(text(page, IDC_AT_CODE), "C0");
    choose(page, IDC_AT_INPUT_MODE, 1);  // 网络接收
    ASSERT_TRUE(page.GetDlgItem(IDC_AT_CODE2)->IsWindowVisible());
    EXPECT_EQ(text(page, IDC_AT_CODE2), "C0");
    shoot(dlg, "atm_info_compact");
    choose(page, IDC_AT_TRADE2, 1);  // 取款
    EXPECT_EQ(text(page, IDC_AT_CODE2), "C1");
    typeInto(page, IDC_AT_CODE2, "W1");
    click(page, IDC_AT_OK);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(boxShown("参数保存成功.需要重启后方生效"));
    click(host, IDC_BTN_REFRESH);
    EXPECT_EQ(text(page, IDC_AT_CODE2), "C0");
  });
  const auto after = sim_->record(0, kGetFrameFormat, 0);
  for (int k = 0; k < kFfCodeSlots; ++k)
    EXPECT_EQ(field(after, kFfCodes + size_t(k) * kFfCodeSize, kFfCodeSize),
              k == 1 ? "W1" : field(before, kFfCodes + size_t(k) * kFfCodeSize, kFfCodeSize))
        << "slot " << k;
  EXPECT_EQ(mvnet::chanrec::rd32(after.data() + kFfInputMode), 1u);
  // Everything else goes back as read.
  for (size_t i = 0; i < kFrameSize; ++i)
    if ((i < kFfInputMode || i >= kFfInputMode + 4) && (i < kFfCodes + kFfCodeSize || i >= kFfCodes + 2 * kFfCodeSize))
      ASSERT_EQ(after[i], before[i]) << i;
}

// With port support, 网络接收 shows the local port the device reported; no call writes it, and the
// device keeps it.
TEST_F(ConfigFaults, NetworkReceptionShowsThePortRead) {
  start({testsupport::simDevice("atm", 4)});
  const auto port = sim_->record(0, kGetPort, 0);
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    CDlgRemoteCfg& host = remote(dlg);
    CSubDlgATMInfoCfg& page = host.m_subDlgATMInfoCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 6, page));
    ASSERT_TRUE(page.portSupported());
    choose(page, IDC_AT_INPUT_MODE, 1);
    ASSERT_TRUE(page.GetDlgItem(IDC_AT_PORT)->IsWindowVisible());
    EXPECT_EQ(text(page, IDC_AT_PORT), "9000");
    shoot(dlg, "atm_info_port");
    click(page, IDC_AT_OK);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(writes(0, kSetFrameFormat).size(), 1u);
    EXPECT_TRUE(writes(0, kSetPort).empty());
  });
  EXPECT_EQ(sim_->record(0, kGetPort, 0), port);
  EXPECT_EQ(mvnet::chanrec::rd32(sim_->record(0, kGetFrameFormat, 0).data() + kFfInputMode), 1u);
}

// After a layout with ports (网络接收 shows the local port over the address), a page without port
// support shows the address and the type again under their own captions, in both of its layouts:
// a refresh that finds no port support, and a type-90 device chosen next. The address typed there
// reaches the device.
TEST_F(ConfigFaults, ALayoutWithoutPortsShowsTheAddressAndTypeAfterAPortLayout) {
  start({testsupport::simDevice("atm", 4), testsupport::simDevice("atm90", 4, 90)});
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    CDlgRemoteCfg& host = remote(dlg);
    CSubDlgATMInfoCfg& page = host.m_subDlgATMInfoCfg;
    auto shown = [&](UINT id) { return page.GetDlgItem(id)->IsWindowVisible() != FALSE; };
    const struct {
      const char* name;
      size_t device;
      const char* address;
    } cases[] = {{"refresh finds no port support", 0, "10.2.2.20"}, {"type-90 device", 1, "10.3.3.30"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
      ASSERT_NO_FATAL_FAILURE(showTab(host, 6, page));
      click(host, IDC_BTN_REFRESH);  // read again: the device reports its port
      ASSERT_TRUE(page.portSupported());
      choose(page, IDC_AT_INPUT_MODE, 1);  // 网络接收: the port over the address
      ASSERT_TRUE(shown(IDC_AT_PORT));
      ASSERT_EQ(text(page, IDC_AT_IP_LABEL), "本地端口");
      if (c.device == 0) {
        sim_->failRequest(0, kGetPort, -1, 1, 23);
        click(host, IDC_BTN_REFRESH);
      } else {
        ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 1));
      }
      ASSERT_FALSE(page.portSupported());
      for (int mode : {1, 0}) {
        SCOPED_TRACE("input mode " + std::to_string(mode));
        choose(page, IDC_AT_INPUT_MODE, mode);
        for (UINT id : {IDC_AT_IP, IDC_AT_IP_LABEL, IDC_AT_TYPE, IDC_AT_TYPE_LABEL, IDC_AT_FRAME_LABEL,
                        IDC_AT_START_LABEL, IDC_AT_LENGTH_LABEL})
          EXPECT_TRUE(shown(id)) << id;
        for (UINT id : {IDC_AT_PORT, IDC_AT_TYPE2}) EXPECT_FALSE(shown(id)) << id;
        EXPECT_EQ(shown(IDC_AT_CODE2), mode != 0);
        EXPECT_EQ(shown(IDC_AT_FLAG_START), mode == 0);
        EXPECT_EQ(text(page, IDC_AT_IP_LABEL), "ATM IP地址");
        EXPECT_EQ(text(page, IDC_AT_FRAME_LABEL), mode == 0 ? "报文标志位" : "交易类型");
        const auto faults = rw::layoutFaults(page.widget());
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        shoot(dlg, std::string("atm_info_no_port_") + (c.device ? "type90_" : "refresh_") + std::to_string(mode));
      }
      typeInto(page, IDC_AT_IP, c.address);
      click(page, IDC_AT_OK);
      prompts_.boxes.clear();
      click(host, IDC_BTN_SAVE_PARAM);
      EXPECT_TRUE(boxShown("参数保存成功.需要重启后方生效")) << ::testing::PrintToString(prompts_.boxTexts());
      EXPECT_EQ(field(sim_->record(c.device, kGetFrameFormat, 0), kFfIp, kFfIpSize), c.address);
    }
  });
}

// --- the disk pane --------------------------------------------------------------------------------

// The disk row chosen with the arrow keys is the disk 设置 writes; a group channel unticked with
// Space leaves the group.
TEST_F(ConfigFaults, DiskRowsAndGroupChannelsFollowTheKeys) {
  auto nvr = testsupport::simDevice("nvr", 4);
  nvr.disks = 2;
  start({nvr});
  const auto disksBefore = sim_->record(0, MVNET_GET_HDCFG, 0);
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_HARDDISK));
    CDlgHardDiskCfg& pane = *mwtest::fields(dlg).m_pDlgHardDiskCfg;
    ASSERT_TRUE(mwtest::waitFor([&] { return pane.IsWindowVisible() != FALSE; }));
    CListCtrl* disks = list(pane, IDC_HD_LIST);
    ASSERT_EQ(disks->GetItemCount(), 2);
    ASSERT_TRUE(sim::clickListItem(disks, 0));
    sim::key(disks, VK_DOWN);
    EXPECT_EQ(static_cast<CComboBox*>(pane.GetDlgItem(IDC_HD_NUMBER))->GetCurSel(), 1);
    click(pane, IDC_HD_ATTR_READONLY);
    click(pane, IDC_HD_SET);
    EXPECT_TRUE(boxShown("保存参数成功,请重启!"));

    CListCtrl* channels = list(pane, IDC_HD_CHANNELS);
    ASSERT_EQ(channels->GetItemCount(), 5);  // All Chan, Camera1..4, all in group 1
    ASSERT_TRUE(sim::clickListItem(channels, 2));  // a click on Camera2's text: out
    EXPECT_FALSE(channels->GetCheck(2));
    sim::key(channels, VK_SPACE);  // and back in
    EXPECT_TRUE(channels->GetCheck(2));
    sim::key(channels, VK_DOWN);
    sim::key(channels, VK_SPACE);  // Camera3 out
    EXPECT_FALSE(channels->GetCheck(3));
    shoot(dlg, "harddisk");
    prompts_.boxes.clear();
    click(pane, IDC_HD_GROUP_SET);
    EXPECT_TRUE(boxShown("保存参数成功,请重启!"));
  });
  const auto hdRec = sim_->record(0, MVNET_GET_HDCFG, 0);
  const auto* hd = reinterpret_cast<const MVNET_HDCFG*>(hdRec.data());
  const auto* was = reinterpret_cast<const MVNET_HDCFG*>(disksBefore.data());
  EXPECT_EQ(hd->hd[1].hdAttr, 2);
  EXPECT_EQ(hd->hd[0].hdAttr, was->hd[0].hdAttr);
  const auto groupRec = sim_->record(0, MVNET_GET_HDGROUP_CFG, 0);
  const auto* g = reinterpret_cast<const MVNET_HDGROUP_CFG*>(groupRec.data());
  const uint8_t expected[4] = {1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g->groups[0].channels[i], expected[i]) << "Camera" << i + 1;
}

// --- the IP-channel access pane -------------------------------------------------------------------

// 删除 releases the IP channel the user moved to with the arrow keys, not the one clicked first.
TEST_F(ConfigFaults, DeleteActsOnTheRowChosenWithTheArrows) {
  auto nvr = testsupport::simDevice("nvr", 4, 81);
  nvr.ipChannels = 4;
  nvr.unconfiguredIpChannels = {4};
  start({nvr});
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_IP_ACCESS));
    CDlgIPAccessCfg& pane = *mwtest::fields(dlg).m_pDlgIPAccess;
    ASSERT_TRUE(mwtest::waitFor([&] { return pane.IsWindowVisible() != FALSE; }));
    CListCtrl* rows = list(pane, IDC_IA_LIST);
    ASSERT_EQ(rows->GetItemCount(), 8);
    ASSERT_EQ(std::string(rows->GetItemText(4, 1).GetString()), "IPCamera01");
    ASSERT_TRUE(sim::clickListItem(rows, 4));
    sim::key(rows, VK_DOWN);
    sim::key(rows, VK_DOWN);  // IPCamera03
    EXPECT_EQ(pane.selectedRow(), 6);
    ASSERT_TRUE(enabled(pane, IDC_IA_DELETE));
    EXPECT_EQ(text(pane, IDC_IA_ADD), "修改");
    click(pane, IDC_IA_DELETE);
    EXPECT_EQ(std::string(rows->GetItemText(6, 2).GetString()), "0.0.0.0");
    EXPECT_EQ(std::string(rows->GetItemText(4, 2).GetString()), "192.168.1.100");
    sim::key(rows, VK_DOWN);  // IPCamera04 has no IP device: nothing to delete
    EXPECT_FALSE(enabled(pane, IDC_IA_DELETE));
    EXPECT_EQ(text(pane, IDC_IA_ADD), "添加");
    shoot(dlg, "ip_access");
    click(pane, IDC_IA_SAVE);
    EXPECT_TRUE(boxShown("IPC配置设置成功!请刷新!"));
  });
  const auto rec = sim_->record(0, MVNET_GET_IPPARACFG_V31, 0);
  const auto* ip = reinterpret_cast<const MVNET_IPPARACFG_V31*>(rec.data());
  EXPECT_EQ(ip->channels[0].ipDeviceNumber, 1);
  EXPECT_EQ(ip->channels[1].ipDeviceNumber, 2);
  EXPECT_EQ(ip->channels[2].ipDeviceNumber, 0);
}

// --- the ATM dialog -------------------------------------------------------------------------------

// Only network protocol (mode 1) uses the port: after the function is switched off and on again
// the port edit opens in that mode only, and 设置 in the other modes sends the port as read.
TEST_F(ConfigFaults, TheAtmPortIsCheckedAndStoredOnlyInNetworkProtocol) {
  start({testsupport::simDevice("atm", 4)});
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    for (uint8_t mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE("input mode " + std::to_string(mode));
      auto r = sim_->record(0, kGetFrameFormatV30, 0);
      r[kFvOn] = 1;
      r[kFvInputMode] = mode;
      mvnet::chanrec::wr16(r.data() + kFvPort, 0);
      ASSERT_TRUE(sim_->setRecord(0, kGetFrameFormatV30, 0, r));
      sim_->clearConfigWrites(0);
      prompts_.boxes.clear();
      prompts_.onModal[IDD_DLG_ATM_CONFIG] = [&](CDialog& d) {
        click(d, IDC_AM_ON);
        click(d, IDC_AM_ON);
        EXPECT_EQ(enabled(d, IDC_AM_PORT), mode == 1);
        EXPECT_EQ(enabled(d, IDC_AM_IP), mode == 0);
        if (mode == 1) shoot(d, "atm_config");
        click(d, IDOK);
        click(d, IDCANCEL);
      };
      prompts_.menuAnswers.push_back(ID_MENU_ATM);
      click(dlg, IDC_BTN_OTHER);
      const bool refused = mode == 1;
      EXPECT_EQ(boxShown("ATM端口应在1到65535之间"), refused);
      const auto w = writes(0, kSetFrameFormatV30);
      ASSERT_EQ(w.size(), refused ? 0u : 1u);
      if (refused) continue;
      EXPECT_EQ(mvnet::chanrec::rd16(w[0].bytes.data() + kFvPort), 0);
      EXPECT_EQ(w[0].bytes[kFvInputMode], mode);
      EXPECT_EQ(w[0].bytes[kFvOn], 1);
    }
  });
}

// --- advanced network settings ----------------------------------------------------------------------

// E-mail's 确定 takes the 0 port a device without mail reports; with a server given, the port must
// be one.
TEST_F(ConfigFaults, TheSmtpPortIsCheckedWhenAServerIsGiven) {
  start({testsupport::simDevice("dev", 4)});
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    CDlgRemoteCfg& host = remote(dlg);
    ASSERT_NO_FATAL_FAILURE(showTab(host, 0, host.m_subDlgDeviceCfg));
    prompts_.onModal[IDD_DLG_ADVANCE_NET_CONFIG] = [&](CDialog& d) {
      ASSERT_EQ(text(d, IDC_AN_MAIL_SMTP), "");
      ASSERT_EQ(text(d, IDC_AN_MAIL_SMTP_PORT), "0");
      const struct {
        const char* server;
        const char* port;  // nullptr: as read
        bool refused;
      } cases[] = {{"", nullptr, false}, {"mail.example.com", "0", true}, {"mail.example.com", "25", false}};
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + ":" + (c.port ? c.port : "as read"));
        prompts_.boxes.clear();
        if (*c.server) typeInto(d, IDC_AN_MAIL_SMTP, c.server);
        if (c.port) typeInto(d, IDC_AN_MAIL_SMTP_PORT, c.port);
        click(d, IDC_AN_MAIL_OK);
        EXPECT_EQ(boxShown("非法的smtp端口号"), c.refused);
      }
      shoot(d, "advance_net");
      prompts_.boxes.clear();
      sim_->clearConfigWrites(0);
      click(d, IDC_AN_SAVE);
      EXPECT_TRUE(boxShown("参数保存成功!"));
      EXPECT_EQ(writes(0, MVNET_SET_EMAILCFG_V30).size(), 1u);
      click(d, IDCANCEL);
    };
    click(host.m_subDlgDeviceCfg, IDC_DC_ADVANCED_NET);
  });
  const auto mail = sim_->record(0, MVNET_GET_EMAILCFG_V30, 0);
  EXPECT_EQ(field(mail, 148, 48), "mail.example.com");
  EXPECT_EQ(mvnet::chanrec::rd16(mail.data() + 488), 25);
}

// --- the alarm page ---------------------------------------------------------------------------------

// The output's 确定 stores the day shown and opens the day's 复制, which copies it to the whole
// week; the day button says what it does.
TEST_F(ConfigFaults, TheOutputConfirmOpensTheDayCopy) {
  auto dev = testsupport::simDevice("dev", 4);
  dev.alarmIn = 2;
  dev.alarmOut = 2;
  start({dev});
  using namespace mvnet::portrec;
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    CDlgRemoteCfg& host = remote(dlg);
    CSubDlgAlarmCfg& page = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, page));
    EXPECT_EQ(text(page, IDC_AC_DAY_OK), "确定日期设置");
    EXPECT_FALSE(enabled(page, IDC_AC_DAY_COPY));
    const char* segment[4] = {"8", "0", "12", "30"};
    for (int i = 0; i < 4; ++i) typeInto(page, client::config::kScheduleEditIds[i], segment[i]);
    for (int i = 4; i < client::config::kScheduleNumbers; ++i) typeInto(page, client::config::kScheduleEditIds[i], "0");
    click(page, IDC_AC_OUT_OK);
    EXPECT_TRUE(enabled(page, IDC_AC_DAY_COPY));
    choose(page, IDC_AC_DAY_COPY_TO, 0);  // 整个星期
    click(page, IDC_AC_DAY_COPY);
    click(page, IDC_AC_OUT_OK);
    shoot(dlg, "alarm_page");
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(boxShown("参数保存成功.")) << ::testing::PrintToString(prompts_.boxTexts());
  });
  const auto out = sim_->record(0, MVNET_GET_ALARMOUTCFG_V30, 0);
  for (int day = 0; day < 7; ++day) {
    const uint8_t* s = out.data() + kAoSchedule + size_t(day) * 32;
    EXPECT_EQ(std::vector<uint8_t>(s, s + 4), (std::vector<uint8_t>{8, 0, 12, 30})) << "day " << day;
    EXPECT_EQ(std::vector<uint8_t>(s + 4, s + 32), std::vector<uint8_t>(28, 0)) << "day " << day;
  }
}

// --- the host's save and pages of the device shown -------------------------------------------------

// The channel page of a decoder or of a device without enabled channels is disabled: 保存参数
// says nothing was saved, and sends nothing.
TEST_F(ConfigFaults, ASaveFromADisabledChannelPageSaysNothingWasSaved) {
  auto decoder = testsupport::simDevice("decoder", 4, 102);
  decoder.disks = 0;
  start({decoder, testsupport::simDevice("empty", 0)});
  run([&](CMirovarDlg& dlg) {
    for (int d : {0, 1}) {
      SCOPED_TRACE("device " + std::to_string(d));
      ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, d));
      if (d == 0) ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
      CDlgRemoteCfg& host = remote(dlg);
      ASSERT_NO_FATAL_FAILURE(showTab(host, 1, host.m_subDlgChanCfg));
      ASSERT_FALSE(host.m_subDlgChanCfg.IsWindowEnabled());
      if (d == 0) shoot(dlg, "channel_page_decoder");
      prompts_.boxes.clear();
      sim_->clearConfigWrites(size_t(d));
      click(host, IDC_BTN_SAVE_PARAM);
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"没有可保存的参数"});
      EXPECT_TRUE(sim_->configWrites(size_t(d)).empty());
    }
  });
}

// A page that cannot read for the device shown shows nothing of the device shown before: the user
// and exception pages after a failed read, the channel and alarm pages of a device that could not
// log in, the transaction page of a decoder.
TEST_F(ConfigFaults, APageShowsNothingOfTheDeviceShownBefore) {
  auto good = testsupport::simDevice("good", 4);
  good.alarmIn = 2;
  good.alarmOut = 2;
  auto bad = good;
  bad.name = "bad";
  auto away = good;
  away.name = "away";
  auto decoder = testsupport::simDevice("decoder", 4, 102);
  decoder.disks = 0;
  start({good, bad, away, decoder});
  sim_->setLoginFault(2, 1);
  // Something to show on the good device: exception outputs ticked, a channel kept 30 days and
  // recording audio.
  auto ex = sim_->record(0, MVNET_GET_EXCEPTIONCFG_V30, 0);
  ex[4] = 0x0F;
  ex[4 + 4] = 1;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_EXCEPTIONCFG_V30, 0, ex));
  for (int ch = 1; ch <= 4; ++ch) {
    auto rec = sim_->record(0, MVNET_GET_RECORDCFG_V30, ch);
    mvnet::chanrec::wr32(rec.data() + mvnet::chanrec::kRecKeepDays, 30);
    rec[mvnet::chanrec::kRecAudio] = 1;
    rec[mvnet::chanrec::kRecRedundant] = 1;
    ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_RECORDCFG_V30, ch, rec));
  }
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    CDlgRemoteCfg& host = remote(dlg);
    auto* exTree = static_cast<CTreeCtrl*>(host.m_subDlgExceptionCfg.GetDlgItem(IDC_EX_TREE));
    std::vector<UINT> userRights;
    for (UINT offset : {48, 49, 50, 51, 52, 53, 55, 56, 57}) userRights.push_back(IDC_UC_LOCAL_RIGHT0 + offset - 48);
    for (UINT offset : {80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 92, 93})
      userRights.push_back(IDC_UC_REMOTE_RIGHT0 + offset - 80);
    const struct {
      int tab;
      CDialog& page;
      int device;          // the device that cannot read: 1 fails the page's read, 2 cannot log in,
                           // 3 is a decoder
      uint32_t command;    // the read that fails on device 1
      std::vector<UINT> checks, edits;
      const char* name;
    } cases[] = {
        {4, host.m_subDlgUserCfg, 1, MVNET_GET_USERCFG_V30, userRights, {IDC_UC_NAME, IDC_UC_PASSWORD, IDC_UC_IP},
         "user_page"},
        {5, host.m_subDlgExceptionCfg, 1, MVNET_GET_EXCEPTIONCFG_V30,
         {IDC_EX_MONITOR, IDC_EX_SOUND, IDC_EX_UPLOAD, IDC_EX_ALARM_OUT}, {}, "exception_page"},
        {1, host.m_subDlgChanCfg, 2, 0, {IDC_CC_RECORD_AUDIO, IDC_CC_REDUNDANT}, {IDC_CC_KEEP_DAYS, IDC_CC_NAME},
         "channel_page"},
        {3, host.m_subDlgAlarmCfg, 2, 0, {IDC_AC_HANDLING_ON}, {IDC_AC_IN_NAME, IDC_AC_OUT_NAME, IDC_AC_IN_IP, IDC_AC_OUT_IP},
         "alarm_page"},
        {6, host.m_subDlgATMInfoCfg, 3, 0, {}, {IDC_AT_IP, IDC_AT_CODE, IDC_AT_FLAG_CONTENT}, "atm_info_page"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
      ASSERT_NO_FATAL_FAILURE(showTab(host, c.tab, c.page));
      ASSERT_TRUE(c.page.IsWindowEnabled());
      int shown = 0;
      for (UINT id : c.checks) shown += c.page.IsDlgButtonChecked(id) == BST_CHECKED;
      for (UINT id : c.edits) shown += !text(c.page, id).empty();
      ASSERT_GT(shown, 0) << "the good device shows nothing to lose";
      if (c.tab == 5) ASSERT_NE(exTree->GetCount(), 0u);
      if (c.command != 0) sim_->failRequest(size_t(c.device), c.command, -1, 1, 23);
      ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, c.device, c.device != 2));
      EXPECT_FALSE(c.page.IsWindowEnabled());
      for (UINT id : c.checks) EXPECT_NE(c.page.IsDlgButtonChecked(id), UINT(BST_CHECKED)) << id;
      for (UINT id : c.edits) EXPECT_EQ(text(c.page, id), "") << id;
      if (c.tab == 5) EXPECT_EQ(exTree->GetCount(), 0u);
      if (c.tab == 4)
        for (UINT id : {IDC_UC_LOCAL_TREE, IDC_UC_REMOTE_TREE})
          EXPECT_EQ(static_cast<CTreeCtrl*>(c.page.GetDlgItem(id))->GetCount(), 0u) << id;
      shoot(dlg, std::string(c.name) + "_failed");
    }
  });
}

// The device page's 确定 on values read under a login the device no longer has says so and reads
// the page again; once the device is logged in again, the page's 确定 and 保存参数 reach it.
TEST_F(ConfigFaults, TheDevicePageConfirmUnderAnOlderLoginSaysSoAndReadsAgain) {
  start({testsupport::simDevice("dev", 4)});
  run([&](CMirovarDlg& dlg) {
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    CDlgRemoteCfg& host = remote(dlg);
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 0, page));
    // 注销 from the tree's menu: the page still shows what the old login read.
    auto mw = mwtest::fields(dlg);
    prompts_.menuAnswers.push_back(ID_MENU_LOGOUT);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0), sim::Button::Right));
    ASSERT_EQ(g_DeviceTable[0].loginId, -1);
    ASSERT_TRUE(page.IsWindowEnabled());
    typeInto(page, IDC_DC_NAME, "lobby");
    prompts_.boxes.clear();
    sim_->clearConfigWrites(0);
    click(page, IDC_DC_APPLY);
    EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"设备登录已改变,参数已重新读取"});
    EXPECT_FALSE(page.IsWindowEnabled());  // read again: nothing to read without a login
    EXPECT_EQ(text(page, IDC_DC_NAME), "");
    shoot(dlg, "device_page_logged_out");
    // Logged in again by a click in the tree: the page reads, and what the user applies is saved.
    ASSERT_NO_FATAL_FAILURE(selectDevice(dlg, 0));
    ASSERT_TRUE(page.IsWindowEnabled());
    typeInto(page, IDC_DC_NAME, "lobby");
    click(page, IDC_DC_APPLY);
    shoot(dlg, "device_page");
    prompts_.boxes.clear();
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"参数保存成功."});
  });
  EXPECT_EQ(field(sim_->record(0, MVNET_GET_DEVICECFG, 0), 4, 32), "lobby");
}

}  // namespace
