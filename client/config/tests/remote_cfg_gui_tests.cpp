// The remote-configuration host and its channel page against the device simulator: what is
// read, what the operator's edits change in the records and exactly what 保存参数 sends.
#include <dlg_remote_cfg.h>

#include <fake_main_window.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/channel_records.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace {

using namespace mvnet::chanrec;
using mvdevsim::Event;

constexpr UINT kFrame = 9201;
MFC_DIALOG_TEMPLATE({kFrame, "frame", 1000, 700, mfc::Units::Pixels, 0, {}});

class RemoteCfg : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    ASSERT_TRUE(MVNET_Init());
  }
  void TearDown() override {
    MVNET_Cleanup();
    if (sim_) sim_->stop();
  }
  void start(mvdevsim::DeviceConfig c) {
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{std::move(c)}});
    ASSERT_TRUE(sim_->start());
  }
  // Device 0 of the table logged in to the simulated device with `enabled` channels.
  void login(std::initializer_list<int> enabled, const char* user = testsupport::kSimUser,
             const char* password = testsupport::kSimPassword) {
    DEVICE_RECORD& d = g_DeviceTable[0];
    if (d.loginId >= 0) MVNET_Logout_V30(d.loginId);
    MVNET_DEVICEINFO_V30 info{};
    d.deviceIndex = 0;
    d.deviceType = 3;
    d.startChannel = 1;
    d.channelCount = 4;
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_->port(0), user, password, &info);
    ASSERT_GE(d.loginId, 0);
    for (auto& c : d.channels) c.enabled = 0;
    for (int i : enabled) {
      d.channels[i].enabled = 1;
      std::snprintf(d.channels[i].name, sizeof(d.channels[i].name), "cam%d", i + 1);
    }
    main_.curDevice = 0;
  }
  // Runs `check` with the host created inside a modal frame, as the main window holds it.
  void run(const std::function<void(CDlgRemoteCfg&)>& check) {
    prompts_.onModal[kFrame] = [&](CDialog& frame) {
      auto host = std::make_unique<CDlgRemoteCfg>();
      ASSERT_TRUE(host->Create(IDD_DLG_REMOTE_CFG, &frame));
      host->ShowWindow(SW_SHOW);
      check(*host);
      host->DestroyWindow();
      frame.EndDialog(IDOK);
    };
    CDialog frame(kFrame);
    frame.DoModal();
  }
  static void showChannelTab(CDlgRemoteCfg& host) {
    host.m_tabRemoteCfg.SetCurSel(1);
    host.OnSelchangeTabRemoteCfg(nullptr, nullptr);
  }
  size_t count(Event::Kind kind) {
    auto e = sim_->events(0);
    return static_cast<size_t>(std::count_if(e.begin(), e.end(), [&](const Event& x) { return x.kind == kind; }));
  }
  static void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  static CComboBox* combo(CDialog& d, UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); }
  // The offsets where two records differ.
  static std::set<size_t> diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::set<size_t> out;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) out.insert(i);
    return out;
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
  client::testing::FakeMainWindow main_;
  mfc::ScriptedPrompts prompts_;
};

mvdevsim::DeviceConfig recorder() {
  auto c = testsupport::simDevice("cfg", 4);
  c.ipChannels = 1;
  return c;
}

TEST_F(RemoteCfg, TheChannelPageReadsEveryEnabledChannelOnceAndShowsIt) {
  start(recorder());
  login({0, 1, 2, 3});
  run([&](CDlgRemoteCfg& host) {
    sim_->clearEvents(0);
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    EXPECT_EQ(count(Event::GetConfig), 12u);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(page.IsWindowEnabled());
    CComboBox* names = combo(page, IDC_CC_CHANNEL);
    ASSERT_EQ(names->GetCount(), 64);
    CString t;
    names->GetLBText(31, t);
    EXPECT_EQ(t, CString("Camera32"));
    names->GetLBText(32, t);
    EXPECT_EQ(t, CString("IPCamera1"));
    EXPECT_EQ(combo(page, IDC_CC_COPY_TO)->GetCount(), 5);
    EXPECT_EQ(page.currentChannel(), 0);
    CString name;
    page.GetDlgItemText(IDC_CC_NAME, name);
    EXPECT_EQ(name, CString("CAMERA 01"));
    // Showing the tab again reads nothing; 刷新 reads all again.
    host.UpdatePage(1);
    EXPECT_EQ(count(Event::GetConfig), 12u);
    click(host, IDC_BTN_REFRESH);
    EXPECT_EQ(count(Event::GetConfig), 24u);
    // A new login of the same device is another key: read again.
    login({0, 1, 2, 3});
    host.UpdatePage(1);
    EXPECT_EQ(count(Event::GetConfig), 36u);
    // UpdatePage(3) refreshes the alarm page but the channel page stays the one shown.
    host.UpdatePage(3);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_FALSE(host.m_subDlgAlarmCfg.IsWindowVisible());
    EXPECT_FALSE(host.m_subDlgAlarmCfg.IsWindowEnabled());
    host.ShowPage(8);
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_TRUE(host.IsWindowVisible());
  });
}

TEST_F(RemoteCfg, SaveSendsExactlyTheEditedFields) {
  start(recorder());
  login({0, 1, 2, 3});
  const auto comp0 = sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 2);
  const auto pic0 = sim_->record(0, MVNET_GET_PICCFG_V30, 2);
  const auto rec0 = sim_->record(0, MVNET_GET_RECORDCFG_V30, 2);
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    page.ShowChanParams(1);
    page.SetDlgItemText(IDC_CC_NAME, "门口");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_RESOLUTION), 1));  // CIF
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_FRAME_RATE), 13));   // "20"
    EXPECT_EQ(page.GetDlgItemInt(IDC_CC_IFRAME), 80u);
    page.SetDlgItemInt(IDC_CC_OSD_X, 100);
    click(page, IDC_CC_SET_CHANNEL);
    EXPECT_TRUE(page.channelChanged(1));
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.");
    auto writes = sim_->configWrites(0);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].command, MVNET_SET_COMPRESSCFG_V30);
    EXPECT_EQ(writes[1].command, MVNET_SET_RECORDCFG_V30);
    EXPECT_EQ(writes[2].command, MVNET_SET_PICCFG_V30);
    for (const auto& w : writes) EXPECT_EQ(w.channel, 2);
    EXPECT_FALSE(page.channelChanged(1));
  });
  const size_t s = kStreamRecord;
  EXPECT_EQ(diff(comp0, sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 2)),
            (std::set<size_t>{s + kSpResolution, s + kSpFrameRate, s + kSpIFrame}));
  EXPECT_EQ(diff(rec0, sim_->record(0, MVNET_GET_RECORDCFG_V30, 2)), std::set<size_t>{});
  std::set<size_t> name;
  for (size_t i = kPicName; i < kPicName + 11; ++i) name.insert(i);  // "门口" over "CAMERA 02"
  name.insert(kPicOsdX);
  name.insert(kPicOsdX + 1);
  auto picDiff = diff(pic0, sim_->record(0, MVNET_GET_PICCFG_V30, 2));
  for (size_t i : picDiff) EXPECT_TRUE(name.count(i)) << "offset " << i;
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pic.data() + kPicName)), "门口");
  EXPECT_EQ(rd16(pic.data() + kPicOsdX), 100);
  EXPECT_EQ(sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 2)[s + kSpResolution], 1);
}

TEST_F(RemoteCfg, AnIpChannelIsReadAndWrittenByItsOwnNumber) {
  start(recorder());
  login({0, 32});
  run([&](CDlgRemoteCfg& host) {
    sim_->clearEvents(0);
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    std::set<int32_t> channels;
    for (const auto& e : sim_->events(0))
      if (e.kind == Event::GetConfig) channels.insert(e.channel);
    EXPECT_EQ(channels, (std::set<int32_t>{1, 33}));
    page.ShowChanParams(32);
    EXPECT_FALSE(page.GetDlgItem(IDC_CC_SHOW_STRING)->IsWindowEnabled()) << "analogue only";
    // The event view of an IP channel leaves its stream controls disabled.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_VIEW), 2));
    EXPECT_FALSE(page.GetDlgItem(IDC_CC_RESOLUTION)->IsWindowEnabled());
    EXPECT_TRUE(page.GetDlgItem(IDC_CC_EVENT_COMPRESSION)->IsWindowVisible());
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_VIEW), 0));
    page.SetDlgItemText(IDC_CC_NAME, "ip");
    click(page, IDC_CC_SET_CHANNEL);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    auto writes = sim_->configWrites(0);
    ASSERT_EQ(writes.size(), 3u);
    for (const auto& w : writes) EXPECT_EQ(w.channel, 33);
  });
}

TEST_F(RemoteCfg, AFailedWriteStopsTheSaveAndTheNextSaveSendsTheChannelAgain) {
  start(recorder());
  login({0, 1, 2, 3});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    // Custom bitrate 20 kbps is kept at the lower limit.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_MAX_BITRATE), 22));
    page.SetDlgItemInt(IDC_CC_CUSTOM_KBPS, 20);
    click(page, IDC_CC_SET_CHANNEL);
    combo(page, IDC_CC_COPY_TO)->SetCurSel(2);  // the second channel
    click(page, IDC_CC_COPY);
    EXPECT_TRUE(page.channelChanged(0));
    EXPECT_TRUE(page.channelChanged(1));
    EXPECT_FALSE(page.channelChanged(2));
    sim_->clearConfigWrites(0);
    sim_->failRequest(0, MVNET_SET_RECORDCFG_V30, 2, 1, MVNET_SEND_FAILED);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存失败");
    auto writes = sim_->configWrites(0);
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[4].command, MVNET_SET_RECORDCFG_V30);
    EXPECT_EQ(writes[4].channel, 2);
    EXPECT_EQ(writes[4].status, MVNET_SEND_FAILED);
    EXPECT_FALSE(page.channelChanged(0));
    EXPECT_TRUE(page.channelChanged(1));
    EXPECT_TRUE(std::any_of(main_.logs.begin(), main_.logs.end(), [](const auto& l) {
      return l.level == 2 && l.text == "MVNET_SET_RECORDCFG_V30 cam2";
    }));
    // The next save sends the failed channel in full, and only it.
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    writes = sim_->configWrites(0);
    ASSERT_EQ(writes.size(), 3u);
    for (const auto& w : writes) EXPECT_EQ(w.channel, 2);
    EXPECT_EQ(rd32(writes[0].bytes.data() + kStreamRecord + kSpMaxBitrate), 0x80008000u);
    // Nothing stored: nothing sent, and the success line.
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(sim_->configWrites(0).empty());
    EXPECT_EQ(main_.logs.back().text, "chan parameter set successfully!");
  });
}

TEST_F(RemoteCfg, AChannelWhoseReadFailedIsNeverWritten) {
  start(recorder());
  login({0, 1, 2, 3});
  sim_->failRequest(0, MVNET_GET_PICCFG_V30, 3, 1, MVNET_SEND_FAILED);
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    EXPECT_FALSE(page.channelReadable(2));
    EXPECT_EQ(combo(page, IDC_CC_COPY_TO)->GetCount(), 4) << "not a copy target";
    page.ShowChanParams(2);
    EXPECT_FALSE(page.GetDlgItem(IDC_CC_SET_CHANNEL)->IsWindowEnabled());
    CString name;
    page.GetDlgItemText(IDC_CC_NAME, name);
    EXPECT_EQ(name, CString("")) << "zeros shown";
    page.ShowChanParams(0);
    click(page, IDC_CC_SET_CHANNEL);
    combo(page, IDC_CC_COPY_TO)->SetCurSel(0);  // all channels
    click(page, IDC_CC_COPY);
    EXPECT_FALSE(page.channelChanged(2));
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    std::set<int32_t> channels;
    for (const auto& w : sim_->configWrites(0)) channels.insert(w.channel);
    EXPECT_EQ(channels, (std::set<int32_t>{1, 2, 4}));
  });
}

TEST_F(RemoteCfg, AUserWithoutTheSetRightGetsTheFailureBox) {
  auto c = recorder();
  c.users.push_back({"viewer", "v1"});
  start(c);
  auto table = sim_->record(0, MVNET_GET_USERCFG_V30, 0);
  table[userEntry(1) + kRightSetParameters] = 0;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_USERCFG_V30, 0, table));
  login({0}, "viewer", "v1");
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    click(host.m_subDlgChanCfg, IDC_CC_SET_CHANNEL);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存失败");
    EXPECT_EQ(sim_->configWrites(0).back().status, MVNET_NO_RIGHT);
  });
}

TEST_F(RemoteCfg, TheRebootNoticeAndTheDecoderTab) {
  start(recorder());
  login({0, 1});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    main_.needReboot = TRUE;
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_RESOLUTION), 0));  // DCIF
    click(page, IDC_CC_SET_CHANNEL);
    EXPECT_EQ(g_NeedReboot, 1);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.需要重启后方生效");
    EXPECT_EQ(g_NeedReboot, 0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.");
    // A device that needs no reboot: the flag is left as it is.
    main_.needReboot = FALSE;
    g_NeedReboot = 1;
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_RESOLUTION), 1));
    click(page, IDC_CC_SET_CHANNEL);
    EXPECT_EQ(g_NeedReboot, 1);
    // The decoder tab saves nothing, shows nothing and clears the flag.
    host.m_tabRemoteCfg.SetCurSel(7);
    host.OnSelchangeTabRemoteCfg(nullptr, nullptr);
    EXPECT_TRUE(host.m_subDlgMatDecCfg.IsWindowVisible());
    g_NeedReboot = 1;
    const size_t boxes = prompts_.boxes.size();
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxes.size(), boxes);
    EXPECT_EQ(g_NeedReboot, 0);
    // Not logged in: the four buttons are disabled.
    MVNET_Logout_V30(g_DeviceTable[0].loginId);
    g_DeviceTable[0].loginId = -1;
    host.UpdatePage(1);
    for (UINT id : {IDC_BTN_SAVE_PARAM, IDC_BTN_REFRESH, IDC_BTN_REBOOT, IDC_BTN_RESTORE_DEFAULT})
      EXPECT_FALSE(host.GetDlgItem(id)->IsWindowEnabled()) << id;
    EXPECT_FALSE(page.IsWindowEnabled());
  });
}

}  // namespace
