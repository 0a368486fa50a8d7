// The IP-channel access and disk panes, the format and work state dialogs against the device
// simulator: a recorder with four cameras, two IP channels and three disks (device 0 of the
// table), two more recorders that can be its IP devices, and a main window whose IP-channel
// calls read and write the device.
#pragma once

#include <fake_main_window.h>

#include "dialog_test_helpers.h"

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <win/clock.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ipdisk_tests {

class IpMainWindow : public client::testing::FakeMainWindow {
 public:
  BOOL GetIPParaCfg(int d) override {
    DEVICE_RECORD& r = g_DeviceTable[d];
    MVNET_IPPARACFG_V31 got{};
    DWORD n = 0;
    if (!MVNET_GetDVRConfig(r.loginId, MVNET_GET_IPPARACFG_V31, 0, &got, sizeof(got), &n)) return FALSE;
    r.ipParaCfg = got;
    return TRUE;
  }
  BOOL SetIPParaCfg(int d) override {
    DEVICE_RECORD& r = g_DeviceTable[d];
    return MVNET_SetDVRConfig(r.loginId, MVNET_SET_IPPARACFG_V31, 0, &r.ipParaCfg, sizeof(r.ipParaCfg));
  }
  BOOL GetIPAlarmInCfg(int) override { return TRUE; }
  BOOL GetIPAlarmOutCfg(int) override { return TRUE; }
};

constexpr UINT kFrame = 9202;
// Registered once for every test file of the program that includes this header.
inline const ::mfc::DialogTemplateRegistrar kFrameTemplate(
    ::mfc::DialogTemplate{kFrame, "frame", 1000, 700, mfc::Units::Pixels, 0, {}});

class IpDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    ASSERT_TRUE(MVNET_Init());
    auto nvr = testsupport::simDevice("nvr", 4);
    nvr.ipChannels = 2;
    nvr.disks = 3;
    nvr.users.push_back({"guest", "guest1"});
    sim_ = std::make_unique<mvdevsim::Simulator>(
        mvdevsim::SimConfig{{nvr, testsupport::simDevice("cam1", 2), testsupport::simDevice("cam2", 2)}});
    ASSERT_TRUE(sim_->start());
  }
  void TearDown() override {
    if (win::clock::isManual()) win::clock::useReal();
    MVNET_Cleanup();
    sim_->stop();
  }
  // Device 0 of the table logged in, channels 0..3 and IP channels 32, 33 enabled.
  void login(const char* user = testsupport::kSimUser, const char* password = testsupport::kSimPassword) {
    DEVICE_RECORD& d = g_DeviceTable[0];
    MVNET_DEVICEINFO_V30 info{};
    d.deviceIndex = 0;
    d.deviceType = 3;
    d.startChannel = 1;
    d.channelCount = 6;
    d.ipChannelCount = 2;
    d.diskCount = 3;
    std::snprintf(d.name, sizeof(d.name), "nvr");
    std::snprintf(d.address, sizeof(d.address), "127.0.0.1");
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_->port(0), user, password, &info);
    ASSERT_GE(d.loginId, 0);
    for (int i : {0, 1, 2, 3, 32, 33}) d.channels[i].enabled = 1;
    main_.curDevice = 0;
  }
  // Runs `check` on a pane of type Pane created inside a modal frame.
  template <typename Pane>
  void runPane(UINT id, const std::function<void(Pane&)>& check) {
    prompts_.onModal[kFrame] = [&](CDialog& frame) {
      auto pane = std::make_unique<Pane>();
      ASSERT_TRUE(pane->Create(id, &frame));
      check(*pane);
      pane->DestroyWindow();
      frame.EndDialog(IDOK);
    };
    CDialog frame(kFrame);
    frame.DoModal();
  }
  static void click(CDialog& d, UINT id) { cfgtest::click(d, id); }
  static CListCtrl* list(CDialog& d, UINT id) { return static_cast<CListCtrl*>(d.GetDlgItem(id)); }
  static CComboBox* combo(CDialog& d, UINT id) { return cfgtest::combo(d, id); }
  static bool enabled(CDialog& d, UINT id) { return cfgtest::enabled(d, id); }
  static std::string caption(CDialog& d, UINT id) {
    CString t;
    d.GetDlgItemText(id, t);
    return t.GetString();
  }
  static std::vector<std::string> row(CListCtrl* l, int r) {
    std::vector<std::string> out;
    for (int c = 0; c < l->GetColumnCount(); ++c) out.emplace_back(l->GetItemText(r, c).GetString());
    return out;
  }
  static void clickRow(CListCtrl* l, int r) { ASSERT_TRUE(mfc::simulate::clickListItem(l, r)); }
  std::vector<std::string> comboItems(CDialog& d, UINT id) {
    std::vector<std::string> out;
    for (int i = 0; i < combo(d, id)->GetCount(); ++i) {
      CString t;
      combo(d, id)->GetLBText(i, t);
      out.emplace_back(t.GetString());
    }
    return out;
  }
  std::vector<mvdevsim::ConfigWrite> writes(uint32_t command) { return cfgtest::writes(*sim_, command); }
  bool boxShown(const std::string& text) { return cfgtest::boxShown(prompts_, text); }
  bool logged(int level, const std::string& text) { return cfgtest::logged(main_, level, text); }
  std::unique_ptr<mvdevsim::Simulator> sim_;
  IpMainWindow main_;
  mfc::ScriptedPrompts prompts_;
};

}  // namespace ipdisk_tests
