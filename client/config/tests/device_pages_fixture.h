// The host with its device-wide pages against simulated devices: devices 0..n-1 of the table
// logged in to the simulator's devices, the host inside a modal frame as the main window holds it,
// and what reached each device from its journal of writes.
#pragma once

#include <dlg_remote_cfg.h>

#include <fake_main_window.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace devpages {

constexpr UINT kFrame = 9202;

class DevicePages : public ::testing::Test {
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
  void start(std::vector<mvdevsim::DeviceConfig> devices) {
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{std::move(devices)});
    ASSERT_TRUE(sim_->start());
  }
  void start() {
    auto c = testsupport::simDevice("devpage", 4);
    c.serial = "SN-DEVPAGE";
    c.users.push_back({"guest", "guest1"});
    start({c});
  }
  // Table entry i logged in to simulated device i; it becomes the current device.
  void login(int i, const char* user = testsupport::kSimUser,
             const char* password = testsupport::kSimPassword) {
    DEVICE_RECORD& d = g_DeviceTable[i];
    if (d.loginId >= 0) MVNET_Logout_V30(d.loginId);
    MVNET_DEVICEINFO_V30 info{};
    d.deviceIndex = i;
    d.deviceType = 3;
    d.startChannel = 1;
    d.channelCount = 4;
    std::snprintf(d.userName, sizeof(d.userName), "%s", user);
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_->port(size_t(i)), user, password, &info);
    ASSERT_GE(d.loginId, 0);
    for (auto& c : d.channels) c.enabled = 0;
    for (int k = 0; k < 4; ++k) d.channels[k].enabled = 1;
    main_.curDevice = i;
  }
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
  static void showTab(CDlgRemoteCfg& host, int tab) {
    host.m_tabRemoteCfg.SetCurSel(tab);
    host.OnSelchangeTabRemoteCfg(nullptr, nullptr);
  }
  static void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  static CComboBox* combo(CDialog& d, UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); }
  static std::string text(CDialog& d, UINT id) {
    CString t;
    d.GetDlgItemText(id, t);
    return t.str();
  }
  static bool visible(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowVisible(); }
  static bool enabled(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
  // The write commands that reached device i, in order.
  std::vector<uint32_t> written(size_t i) const {
    std::vector<uint32_t> out;
    for (const auto& w : sim_->configWrites(i)) out.push_back(w.command);
    return out;
  }
  std::vector<uint8_t> lastWrite(size_t i, uint32_t command) const {
    std::vector<uint8_t> out;
    for (const auto& w : sim_->configWrites(i))
      if (w.command == command) out = w.bytes;
    return out;
  }
  static std::set<size_t> diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::set<size_t> out;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) out.insert(i);
    return out;
  }
  std::string lastBox() const {
    auto t = prompts_.boxTexts();
    return t.empty() ? std::string() : t.back();
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
  client::testing::FakeMainWindow main_;
  mfc::ScriptedPrompts prompts_;
};

}  // namespace devpages
