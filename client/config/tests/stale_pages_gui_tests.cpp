// The device-wide pages when what they hold is stale: a save after the device logged in again,
// addresses of a device without DHCP after one with it, and a login the user table does not know.
#include "device_pages_fixture.h"

#include <mvnet/device_records.h>

#include <algorithm>

namespace devpages {
namespace {

namespace net = mvnet::netcfg;

class StalePages : public DevicePages {};

// A page applied under one login and saved after the device logged in again says that the save
// failed, sends nothing, and reads the device again, so that the next save goes out.
TEST_F(StalePages, ASaveAfterAReloginShowsThePagesFailureAndReadsAgain) {
  start();
  const struct {
    int tab;
    UINT apply;
    const char* box;
    uint32_t command;
  } cases[] = {
      {0, IDC_DC_APPLY, "参数保存失败", MVNET_SET_NETCFG_V30},
      {4, IDC_UC_APPLY, "设置用户参数失败！", MVNET_SET_USERCFG_V30},
      {5, IDC_EX_APPLY, "参数保存失败", MVNET_SET_EXCEPTIONCFG_V30},
  };
  for (const auto& c : cases) {
    login(0);
    run([&](CDlgRemoteCfg& host) {
      showTab(host, c.tab);
      CDialog* page = c.tab == 0   ? static_cast<CDialog*>(&host.m_subDlgDeviceCfg)
                      : c.tab == 4 ? static_cast<CDialog*>(&host.m_subDlgUserCfg)
                                   : static_cast<CDialog*>(&host.m_subDlgExceptionCfg);
      click(*page, c.apply);
      login(0);  // the device is logged in again: another login ID
      sim_->clearConfigWrites(0);
      click(host, IDC_BTN_SAVE_PARAM);
      EXPECT_EQ(lastBox(), c.box) << c.tab;
      EXPECT_TRUE(written(0).empty()) << c.tab;
      EXPECT_TRUE(page->IsWindowEnabled()) << c.tab;
      // Read again for the new login: an apply and a save now reach the device.
      click(*page, c.apply);
      click(host, IDC_BTN_SAVE_PARAM);
      EXPECT_EQ(lastBox(), "参数保存成功.") << c.tab;
      const auto w = written(0);
      EXPECT_NE(std::find(w.begin(), w.end(), c.command), w.end()) << c.tab;
    });
  }
}

// The IP fields follow the DHCP check only where the device has DHCP; without it they can be typed.
TEST_F(StalePages, ADeviceWithoutDhcpHasItsAddressesEditableAfterOneWithDhcpOn) {
  auto withDhcp = testsupport::simDevice("dhcp", 4);
  auto noDhcp = testsupport::simDevice("nodhcp", 4);
  start({withDhcp, noDhcp});
  auto setDhcp = [&](size_t device, uint8_t value) {
    auto r = sim_->record(device, MVNET_GET_NETCFG_V30, 0);
    r[net::kDhcp] = value;
    ASSERT_TRUE(sim_->setRecord(device, MVNET_GET_NETCFG_V30, 0, r));
  };
  setDhcp(0, 1);
  setDhcp(1, net::kNoDhcp);
  login(0);
  login(1);
  const UINT ipFields[] = {IDC_DC_IP, IDC_DC_MASK, IDC_DC_GATEWAY, IDC_DC_DNS1, IDC_DC_DNS2};
  run([&](CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    main_.curDevice = 0;
    showTab(host, 0);
    EXPECT_TRUE(enabled(page, IDC_DC_DHCP));
    for (UINT id : ipFields) EXPECT_FALSE(enabled(page, id)) << id;
    main_.curDevice = 1;
    showTab(host, 0);
    EXPECT_FALSE(enabled(page, IDC_DC_DHCP));
    for (UINT id : ipFields) EXPECT_TRUE(enabled(page, id)) << id;
    // An apply keeps the device's "no DHCP" as read.
    page.SetDlgItemText(IDC_DC_GATEWAY, "10.0.0.1");
    click(page, IDC_DC_APPLY);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(lastBox(), "参数保存成功.");
  });
  const auto sent = lastWrite(1, MVNET_SET_NETCFG_V30);
  ASSERT_EQ(sent.size(), size_t(net::kSize));
  EXPECT_EQ(sent[net::kDhcp], net::kNoDhcp);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data() + net::kGateway)), "10.0.0.1");
}

// A login whose name is not in the table sees no account and cannot pick another one.
TEST_F(StalePages, ALoginTheUserTableDoesNotKnowCannotPickAnotherAccount) {
  start();
  login(0, "guest", "guest1");
  std::snprintf(g_DeviceTable[0].userName, sizeof(g_DeviceTable[0].userName), "nobody");
  run([&](CDlgRemoteCfg& host) {
    showTab(host, 4);
    CSubDlgUserCfg& page = host.m_subDlgUserCfg;
    EXPECT_EQ(page.currentUser(), -1);
    EXPECT_FALSE(enabled(page, IDC_UC_USER));
    EXPECT_EQ(combo(page, IDC_UC_USER)->GetCurSel(), -1);
  });
}

}  // namespace
}  // namespace devpages
