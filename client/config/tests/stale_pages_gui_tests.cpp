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

}  // namespace
}  // namespace devpages
