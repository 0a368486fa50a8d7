// The main window's way to the IP-channel access and disk panes (button bar and tree clicks on
// the configuration page refresh them) and its format and device state commands, against the
// device simulator.
#include <commands_resource.h>
#include <dlg_format_hd.h>
#include <dlg_local_config.h>
#include <ipdisk_resource.h>
#include <mirovar_dlg.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

namespace {

namespace sim = mfc::simulate;

void click(CDialog& d, UINT id) { EXPECT_TRUE(mfc::simulate::clickControl(&d, static_cast<int>(id))) << id; }

class IpDiskCommands : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    SimMainWindowTest::SetUp();
    auto nvr = testsupport::simDevice("nvr", 4);
    nvr.deviceType = 81;
    nvr.ipChannels = 2;
    nvr.disks = 3;
    start({nvr});
    mwtest::namedSimEntry(0, sim_->port(0));
  }
  void run(const std::function<void(CMirovarDlg&)>& check) {
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  size_t reads(uint32_t command) {
    size_t n = 0;
    for (const auto& e : sim_->events(0))
      if (e.kind == mvdevsim::Event::GetConfig && e.command == command) ++n;
    return n;
  }
};

TEST_F(IpDiskCommands, ThePanesRefreshFromTheButtonBarAndTreeClicks) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    click(dlg, IDC_BTN_CONFIG);
    click(*mw.m_pDlgConfigAll, IDC_CA_IP_ACCESS);
    EXPECT_TRUE(mw.m_pDlgIPAccess->IsWindowVisible());
    EXPECT_TRUE(mw.m_pDlgIPAccess->IsWindowEnabled());
    auto* ipList = static_cast<CListCtrl*>(mw.m_pDlgIPAccess->GetDlgItem(IDC_IA_LIST));
    EXPECT_EQ(ipList->GetItemCount(), 6);
    click(*mw.m_pDlgConfigAll, IDC_CA_HARDDISK);
    EXPECT_TRUE(mw.m_pDlgHardDiskCfg->IsWindowVisible());
    EXPECT_FALSE(mw.m_pDlgIPAccess->IsWindowVisible());
    EXPECT_EQ(static_cast<CListCtrl*>(mw.m_pDlgHardDiskCfg->GetDlgItem(IDC_HD_LIST))->GetItemCount(), 3);
    // The configuration buttons stand where the tree was: the user goes back to the preview,
    // clicks the device and comes back to the pane, which reads again.
    const size_t before = reads(MVNET_GET_HDCFG);
    click(*mw.m_pDlgConfigAll, IDC_CA_PREVIEW);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    click(dlg, IDC_BTN_CONFIG);
    EXPECT_TRUE(mw.m_pDlgHardDiskCfg->IsWindowVisible());
    EXPECT_EQ(reads(MVNET_GET_HDCFG), before + 1);
  });
}

TEST_F(IpDiskCommands, FormatAndDeviceStateOpenTheirDialogsForTheSelectedDevice) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    int disks = -1, diskRows = -1;
    prompts_.onModal[IDD_DLG_FORMAT_HD] = [&](CDialog& d) {
      disks = static_cast<CComboBox*>(d.GetDlgItem(IDC_FH_DISK))->GetCount();
      click(d, IDC_FH_EXIT);
    };
    prompts_.onModal[IDD_DLG_DEVICE_STATE] = [&](CDialog& d) {
      diskRows = static_cast<CListCtrl*>(d.GetDlgItem(IDC_WS_DISKS))->GetItemCount();
      click(d, IDC_WS_EXIT);
    };
    prompts_.menuAnswers.push_back(ID_MENU_FORMAT);
    click(dlg, IDC_BTN_MANAGE);
    prompts_.menuAnswers.push_back(ID_MENU_DEVICE_STATE);
    click(dlg, IDC_BTN_MANAGE);
    EXPECT_EQ(disks, 4);  // all disks and three
    EXPECT_EQ(diskRows, 33);
  });
}

}  // namespace
