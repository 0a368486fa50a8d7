// The main window's 串口透传 (transparent serial) and ATM配置 items, and the serial channel they
// leave open stopped at logout, against the device simulator.
#include <commands_resource.h>
#include <mirovar_dlg.h>
#include <atm_resource.h>
#include <dlg_atm_config.h>
#include <dlg_serial_trans.h>
#include <port_resource.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <algorithm>
#include <functional>

namespace {

namespace sim = mfc::simulate;

// Picks entries from the main window's "other" menu and checks the dialogs they open for the
// selected device. Answers to menus and handlers for modal dialogs are queued in prompts_ before
// the click that needs them, because the click runs the menu and the dialog to their end before it
// returns. Device state is read from g_DeviceTable, and the simulator confirms the serial link
// from the other side.
void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(static_cast<int>(id)))->Click(); }

class PortMenus : public mwtest::SimMainWindowTest {
 protected:
  void run(const std::function<void(CMirovarDlg&)>& check) {
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  void loginAndSelect(CMirovarDlg& dlg, int d) {
    auto mw = mwtest::fields(dlg);
    // The click both selects the item and logs the device in; the login must be complete when it
    // returns, as nothing waits here.
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(d)));
    ASSERT_GE(g_DeviceTable[d].loginId, 0);
  }
  // Counts the openings over the whole test, so an expected value includes earlier ones.
  size_t shown(UINT id) { return static_cast<size_t>(std::count(prompts_.modalDialogs.begin(), prompts_.modalDialogs.end(), id)); }
};

TEST_F(PortMenus, TransparentSerialOpensForTheDeviceAndLogoutStopsItsChannel) {
  start({testsupport::simDevice("dev", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  run([&](CMirovarDlg& dlg) {
    // No device selected: nothing opens.
    prompts_.menuAnswers.push_back(ID_MENU_SERIAL_TRANS);
    click(dlg, IDC_BTN_OTHER);
    EXPECT_EQ(shown(IDD_DLG_SERIAL_TRANS), 0u);
    loginAndSelect(dlg, 0);
    prompts_.onModal[IDD_DLG_SERIAL_TRANS] = [&](CDialog& trans) {
      EXPECT_EQ(static_cast<CDlgSerialTrans&>(trans).m_iDeviceIndex, 0);
      // Starting and then leaving the dialog must keep the channel open: its handle stays in the
      // device table, where logout finds it.
      click(trans, IDC_ST_START);
      click(trans, IDC_ST_EXIT);
    };
    prompts_.menuAnswers.push_back(ID_MENU_SERIAL_TRANS);
    click(dlg, IDC_BTN_OTHER);
    EXPECT_EQ(shown(IDD_DLG_SERIAL_TRANS), 1u);
    ASSERT_GE(g_DeviceTable[0].serialHandle, 0);
    // The simulator notices the link with a delay, so it is polled for up to 5000 ms, here and
    // after the logout.
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_->serialLinks(0) == 1; }, 5000));
    // The channel outlives the dialog, not the login.
    prompts_.menuAnswers.push_back(ID_MENU_LOGOUT);
    auto mw = mwtest::fields(dlg);
    // The right click opens the item's menu, which takes the logout answer queued above.
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0), sim::Button::Right));
    EXPECT_EQ(g_DeviceTable[0].loginId, -1);
    EXPECT_EQ(g_DeviceTable[0].serialHandle, -1);
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_->serialLinks(0) == 0; }, 5000));
  });
}

TEST_F(PortMenus, AtmConfigurationOpensForTheDevice) {
  start({testsupport::simDevice("dev", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  run([&](CMirovarDlg& dlg) {
    loginAndSelect(dlg, 0);
    prompts_.onModal[IDD_DLG_ATM_CONFIG] = [&](CDialog& atm) {
      auto& a = static_cast<CDlgATMConfig&>(atm);
      EXPECT_EQ(a.m_iDeviceIndex, 0);
      EXPECT_EQ(a.m_lLoginID, g_DeviceTable[0].loginId);
      EXPECT_EQ(a.m_iChanCount, 4);
      // The overlay list has one row for each of the four channels.
      EXPECT_EQ(static_cast<CListCtrl*>(atm.GetDlgItem(IDC_AM_OVERLAY))->GetItemCount(), 4);
      click(atm, IDCANCEL);
    };
    prompts_.menuAnswers.push_back(ID_MENU_ATM);
    click(dlg, IDC_BTN_OTHER);
    EXPECT_EQ(shown(IDD_DLG_ATM_CONFIG), 1u);
  });
}

}  // namespace
