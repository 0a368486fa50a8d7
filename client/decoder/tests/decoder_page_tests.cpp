#include <sub_dlg_mat_dec_cfg.h>

#include <fake_main_window.h>

#include <gtest/gtest.h>

namespace {

constexpr UINT kHost = 9101;
MFC_DIALOG_TEMPLATE({kHost, "host", 800, 600, mfc::Units::Pixels, 0, {}});

TEST(DecoderPage, RefreshFollowsTheCurrentDevice) {
  mfc::ensureApplication();
  ResetClientRecords();
  client::testing::FakeMainWindow main;
  DEVICE_RECORD& d = g_DeviceTable[1];
  d.deviceIndex = 1;
  d.loginId = 7;
  d.channelCount = 3;
  d.startChannel = 33;
  mfc::ScriptedPrompts prompts;
  prompts.onModal[kHost] = [&](CDialog& host) {
    CSubDlgMatDecCfg page;
    ASSERT_TRUE(page.Create(IDD_SUB_DLG_MAT_DEC_CFG, &host));
    EXPECT_EQ(page.m_lLoginID, -1);
    const struct {
      int current;
      int type;
      bool enabled;
      int items;
    } cases[] = {{-1, 4, false, 0}, {1, 3, false, 0}, {1, 4, true, 3}, {1, 102, true, 3}};
    for (const auto& c : cases) {
      main.curDevice = c.current;
      d.deviceType = c.type;
      page.m_listDecChan.ResetContent();
      page.EnableWindow(!c.enabled);
      page.RefreshPage();
      EXPECT_EQ(page.IsWindowEnabled() != 0, c.enabled) << c.current << "/" << c.type;
      EXPECT_EQ(page.m_listDecChan.GetCount(), c.items) << c.current << "/" << c.type;
      EXPECT_EQ(page.m_listDecChan2.GetCount(), c.items);
    }
    EXPECT_EQ(page.m_lLoginID, 7);  // copied whether or not the device is logged in
    EXPECT_EQ(page.m_iDecChanNum, 3);
    CString first;
    page.m_listDecChan.GetText(0, first);
    EXPECT_EQ(first, CString("通道 33"));
    page.DestroyWindow();
    host.EndDialog(IDOK);
  };
  CDialog host(kHost);
  EXPECT_EQ(host.DoModal(), IDOK);
}

}  // namespace
