// A decoder page on a test tab, against a simulated recorder (device 0) and decoder (device 1)
// on loopback; the decoder is device 1 of the client's table, selected in the fake main window.
#pragma once

#include <sub_dlg_mat_dec_cfg.h>

#include <fake_main_window.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto_matrix.h>
#include <shell/client_records.h>
#include <testsupport/sim_device.h>

#include <gtest/gtest.h>
#include <mfc/simulate.h>

#include <functional>
#include <string>

namespace dectest {

constexpr UINT kHost = 6901;
constexpr int kDecoderIndex = 1;
constexpr int kFirstDec = 1;
constexpr int kDecChans = 4;

inline uint32_t op(mvnet::proto::MatrixOp o) { return static_cast<uint32_t>(o); }

// Presses a button of a dialog as the user does.
inline void press(CWnd& dlg, UINT id) {
  CWnd* b = dlg.GetDlgItem(static_cast<int>(id));
  ASSERT_NE(b, nullptr) << id;
  RECT r;
  b->GetClientRect(&r);
  mfc::simulate::click(b, {r.right / 2, r.bottom / 2});
}

inline CComboBox* combo(CWnd& dlg, UINT id) {
  return dynamic_cast<CComboBox*>(dlg.GetDlgItem(static_cast<int>(id)));
}
inline CEdit* edit(CWnd& dlg, UINT id) {
  return dynamic_cast<CEdit*>(dlg.GetDlgItem(static_cast<int>(id)));
}

class DecoderPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    auto rec = testsupport::simDevice("recorder", 2);
    auto dec = testsupport::simDevice("decoder", kDecChans, 4);
    dec.startChannel = kFirstDec;
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{rec, dec}});
    std::string err;
    ASSERT_TRUE(sim_->start(&err)) << err;
    ASSERT_TRUE(MVNET_Init());
    dec_ = sim_->decoder(1);
    DEVICE_RECORD& d = g_DeviceTable[kDecoderIndex];
    d.deviceIndex = kDecoderIndex;
    d.deviceType = 4;
    d.channelCount = kDecChans;
    d.startChannel = kFirstDec;
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_->port(1), testsupport::kSimUser,
                                testsupport::kSimPassword, nullptr);
    ASSERT_GE(d.loginId, 0);
    main_.curDevice = kDecoderIndex;
    main_.clientSettings.defaultDevicePassword = "94617";
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_->stop();
  }
  uint16_t recorderPort() const { return sim_->port(0); }

  // Runs `body` with the page created on a test tab and refreshed.
  void withPage(const std::function<void(CSubDlgMatDecCfg&)>& body) {
    prompts_.onModal[kHost] = [&](CDialog& host) {
      CSubDlgMatDecCfg page;
      ASSERT_TRUE(page.Create(IDD_SUB_DLG_MAT_DEC_CFG, &host));
      page.ShowWindow(SW_SHOW);  // as its tab shows it: the user works on a page that is shown
      page.RefreshPage();
      body(page);
      page.DestroyWindow();
      host.EndDialog(IDOK);
    };
    CDialog host(kHost);
    EXPECT_EQ(host.DoModal(), IDOK);
  }

  client::testing::FakeMainWindow main_;
  mfc::ScriptedPrompts prompts_;
  std::unique_ptr<mvdevsim::Simulator> sim_;
  mvdevsim::Decoder* dec_ = nullptr;
};

}  // namespace dectest
