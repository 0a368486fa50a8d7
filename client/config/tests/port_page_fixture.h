// The serial, alarm and transaction pages' tests: a simulated recorder with four cameras and an
// IP channel, device 0 of the table logged in to it, and the host inside a modal frame.
#pragma once

#include <dlg_remote_cfg.h>

#include <fake_main_window.h>

#include "dialog_test_helpers.h"

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/commands.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace port_tests {

// The main window's IP alarm blocks, read from the device as the real one does.
class IpAlarmMainWindow : public client::testing::FakeMainWindow {
 public:
  BOOL GetIPAlarmInCfg(int d) override {
    DEVICE_RECORD& r = g_DeviceTable[d];
    return MVNET_GetDVRConfig(r.loginId, MVNET_GET_IPALARMINCFG, 0, &r.ipAlarmInCfg, sizeof(r.ipAlarmInCfg), nullptr);
  }
  BOOL GetIPAlarmOutCfg(int d) override {
    DEVICE_RECORD& r = g_DeviceTable[d];
    return MVNET_GetDVRConfig(r.loginId, MVNET_GET_IPALARMOUTCFG, 0, &r.ipAlarmOutCfg, sizeof(r.ipAlarmOutCfg), nullptr);
  }
};

constexpr UINT kFrame = 9202;
MFC_DIALOG_TEMPLATE({kFrame, "frame", 1000, 700, mfc::Units::Pixels, 0, {}});

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    ASSERT_TRUE(MVNET_Init());
    auto c = testsupport::simDevice("ports", 4);
    c.ipChannels = 1;
    configure(c);
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{c}});
    ASSERT_TRUE(sim_->start());
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_->stop();
  }
  // What a test's device has beyond the default.
  virtual void configure(mvdevsim::DeviceConfig&) {}
  // Device 0 logged in with channels 0..3 and IP channel 32 enabled.
  void login(int deviceType = 3, int alarmIn = 0, int alarmOut = 0) {
    DEVICE_RECORD& d = g_DeviceTable[0];
    MVNET_DEVICEINFO_V30 info{};
    d.deviceIndex = 0;
    d.deviceType = deviceType;
    d.startChannel = 1;
    d.channelCount = 4;
    d.firstChannel = 0;
    d.alarmInCount = alarmIn;
    d.alarmOutCount = alarmOut;
    d.ipChannelCount = 1;
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_->port(0), testsupport::kSimUser, testsupport::kSimPassword, &info);
    ASSERT_GE(d.loginId, 0);
    for (int i : {0, 1, 2, 3, 32}) {
      d.channels[i].enabled = 1;
      std::snprintf(d.channels[i].name, sizeof(d.channels[i].name), "cam%d", i + 1);
    }
    main_.curDevice = 0;
  }
  // Runs `check` on tab `tab` of a host inside a modal frame.
  void run(int tab, const std::function<void(CDlgRemoteCfg&)>& check) {
    prompts_.onModal[kFrame] = [&](CDialog& frame) {
      auto host = std::make_unique<CDlgRemoteCfg>();
      ASSERT_TRUE(host->Create(IDD_DLG_REMOTE_CFG, &frame));
      host->ShowWindow(SW_SHOW);
      host->m_tabRemoteCfg.SetCurSel(tab);
      host->OnSelchangeTabRemoteCfg(nullptr, nullptr);
      check(*host);
      host->DestroyWindow();
      frame.EndDialog(IDOK);
    };
    CDialog frame(kFrame);
    frame.DoModal();
  }
  static void click(CDialog& d, UINT id) { cfgtest::click(d, id); }
  static CComboBox* combo(CDialog& d, UINT id) { return cfgtest::combo(d, id); }
  static bool enabled(CDialog& d, UINT id) { return cfgtest::enabled(d, id); }
  static std::set<size_t> diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::set<size_t> out;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) out.insert(i);
    return out;
  }
  std::vector<mvdevsim::ConfigWrite> writes(uint32_t command) { return cfgtest::writes(*sim_, command); }
  bool boxShown(const std::string& text) { return cfgtest::boxShown(prompts_, text); }
  bool logged(int level, const std::string& text) { return cfgtest::logged(main_, level, text); }
  std::unique_ptr<mvdevsim::Simulator> sim_;
  IpAlarmMainWindow main_;
  mfc::ScriptedPrompts prompts_;
};

}  // namespace port_tests
