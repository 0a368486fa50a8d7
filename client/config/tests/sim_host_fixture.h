// The configuration host against simulated devices, as the main window holds it: entries of the
// device table logged in to the simulator's devices, and the host created inside a modal frame.
// Each test program registers its frame template and names it to the fixture.
#pragma once

#include <dlg_remote_cfg.h>

#include <fake_main_window.h>

#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

namespace cfgtest {

class SimHostTest : public ::testing::Test {
 protected:
  explicit SimHostTest(UINT frame) : frame_(frame) {}
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    ASSERT_TRUE(MVNET_Init());
  }
  void TearDown() override {
    MVNET_Cleanup();
    if (sim_) sim_->stop();
  }
  void start(std::vector<mvdevsim::DeviceConfig> devices) {
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{std::move(devices)});
    ASSERT_TRUE(sim_->start());
  }
  // Table entry i logged in to simulated device i (4 channels from 1, those of `enabled` on); it
  // becomes the current device.
  void loginEntry(int i, std::initializer_list<int> enabled, const char* user = testsupport::kSimUser,
                  const char* password = testsupport::kSimPassword, int deviceType = 3) {
    DEVICE_RECORD& d = g_DeviceTable[i];
    if (d.loginId >= 0) MVNET_Logout_V30(d.loginId);
    MVNET_DEVICEINFO_V30 info{};
    d.deviceIndex = i;
    d.deviceType = deviceType;
    d.startChannel = 1;
    d.channelCount = 4;
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_->port(size_t(i)), user, password, &info);
    ASSERT_GE(d.loginId, 0);
    for (auto& c : d.channels) c.enabled = 0;
    for (int k : enabled) d.channels[k].enabled = 1;
    main_.curDevice = i;
  }
  // Runs `check` with the host created inside the modal frame.
  void run(const std::function<void(CDlgRemoteCfg&)>& check) {
    prompts_.onModal[frame_] = [&](CDialog& frame) {
      auto host = std::make_unique<CDlgRemoteCfg>();
      ASSERT_TRUE(host->Create(IDD_DLG_REMOTE_CFG, &frame));
      host->ShowWindow(SW_SHOW);
      check(*host);
      host->DestroyWindow();
      frame.EndDialog(IDOK);
    };
    CDialog frame(frame_);
    frame.DoModal();
  }
  static void showTab(CDlgRemoteCfg& host, int tab) {
    host.m_tabRemoteCfg.SetCurSel(tab);
    host.OnSelchangeTabRemoteCfg(nullptr, nullptr);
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

 private:
  UINT frame_;
};

}  // namespace cfgtest
