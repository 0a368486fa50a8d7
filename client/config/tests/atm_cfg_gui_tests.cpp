// The transaction page and the ATM dialog against the device simulator.
#include <mvnet/atm_records.h>
#include <mvnet/channel_records.h>

#include "port_page_fixture.h"

namespace {

using namespace mvnet::atmrec;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

class AtmInfo : public port_tests::PageTest {
 protected:
  void run(const std::function<void(CDlgRemoteCfg&, CSubDlgATMInfoCfg&)>& check) {
    PageTest::run(6, [&](CDlgRemoteCfg& host) { check(host, host.m_subDlgATMInfoCfg); });
  }
  static bool visible(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }
  static std::string label(CDialog& d, UINT id) {
    CString t;
    d.GetDlgItemText(id, t);
    return t.GetString();
  }
};

TEST_F(AtmInfo, TheLayoutFollowsPortSupportAndInputMode) {
  login();
  run([&](CDlgRemoteCfg&, CSubDlgATMInfoCfg& page) {
    ASSERT_TRUE(page.IsWindowEnabled());
    ASSERT_TRUE(page.portSupported());
    EXPECT_EQ(page.localPort(), 9000);
    const struct {
      bool port;
      int mode;
      bool ip, type, type2, portEdit, frame, compact, ipLabelShown;
      const char* ipLabel;
      const char* frameLabel;
    } cases[] = {
        {true, 0, true, true, false, false, true, false, true, "ATM IP地址", "报文标志位"},
        {true, 1, false, false, false, true, false, false, true, "本地端口", nullptr},
        {true, 2, false, false, true, false, false, false, true, "ATM类型", nullptr},
        {true, 3, false, false, false, false, false, false, false, nullptr, nullptr},
        // Without port support the address, the type and the label keep what mode 3 left.
        {false, 0, false, false, false, false, true, false, false, nullptr, "报文标志位"},
        {false, 2, false, false, false, false, false, true, false, nullptr, "交易类型"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.port) + "/" + std::to_string(c.mode));
      if (!c.port) {  // as a device that failed the port read: the last layout with port stays
        page.ForgetCache();
        sim_->setUnsupported(0, kGetPort);
        page.RefreshPage();
        ASSERT_FALSE(page.portSupported());
      }
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AT_INPUT_MODE), c.mode));
      EXPECT_EQ(visible(page, IDC_AT_IP), c.ip);
      EXPECT_EQ(visible(page, IDC_AT_TYPE), c.type);
      EXPECT_EQ(visible(page, IDC_AT_TYPE2), c.type2);
      EXPECT_EQ(visible(page, IDC_AT_PORT), c.portEdit);
      EXPECT_EQ(visible(page, IDC_AT_CARD_START), c.frame);
      EXPECT_EQ(visible(page, IDC_AT_CODE), c.frame);
      EXPECT_EQ(visible(page, IDC_AT_CODE2), c.compact);
      EXPECT_EQ(visible(page, IDC_AT_IP_LABEL), c.ipLabelShown);
      if (c.ipLabel) EXPECT_EQ(label(page, IDC_AT_IP_LABEL), c.ipLabel);
      if (c.frameLabel) EXPECT_EQ(label(page, IDC_AT_FRAME_LABEL), c.frameLabel);
    }
  });
}

TEST_F(AtmInfo, Type90HasNoPortDecodersAreRefused) {
  sim_->setUnsupported(0, kGetPort, false);
  login(90);
  run([&](CDlgRemoteCfg& host, CSubDlgATMInfoCfg& page) {
    EXPECT_TRUE(page.IsWindowEnabled());
    EXPECT_FALSE(page.portSupported());
    EXPECT_FALSE(logged(2, "MVNET_GetATMPortCFG"));  // not even asked
    g_DeviceTable[0].deviceType = 4;  // a decoder
    page.ForgetCache();
    host.UpdatePage(6);
    EXPECT_FALSE(page.IsWindowEnabled());
  });
}

TEST_F(AtmInfo, CodesSurviveTypeSwitchesAndASaveAsksForARestart) {
  login();
  run([&](CDlgRemoteCfg& host, CSubDlgATMInfoCfg& page) {
    page.SetDlgItemText(IDC_AT_CODE, "Q1");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AT_TRADE), 2));
    page.SetDlgItemText(IDC_AT_CODE, "D3");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AT_TRADE), 0));
    CString t;
    page.GetDlgItemText(IDC_AT_CODE, t);
    EXPECT_EQ(t, CString("Q1"));
    page.SetDlgItemInt(IDC_AT_CARD_START, 17);
    click(page, IDC_AT_OK);
    EXPECT_TRUE(page.changed());
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.需要重启后方生效");
    ASSERT_EQ(writes(kSetFrameFormat).size(), 1u);
    // Nothing changed: nothing sent, and still the restart text.
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(writes(kSetFrameFormat).size(), 1u);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.需要重启后方生效");
  });
  const auto f = sim_->record(0, kGetFrameFormat, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + kFfCodes)), "Q1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + kFfCodes + 2 * kFfCodeSize)), "D3");
  EXPECT_EQ(rd32(f.data() + kFfCardStart), 17u);
}

}  // namespace
