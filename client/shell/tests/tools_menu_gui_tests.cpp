// The main window's device-tool items open their dialogs with the selected device, the arming
// dialog's change shows in the tree, and the channel menu's JPEG抓图 needs a channel.
#include <commands_resource.h>
#include <mirovar_dlg.h>
#include <resource.h>
#include <dlg_check_time.h>
#include <dlg_config_file.h>
#include <dlg_fortify.h>
#include <dlg_jpeg_snatch_config.h>
#include <dlg_remote_key.h>
#include <dlg_upgrade.h>
#include <tools_resource.h>

#include <shell/device_login.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <algorithm>
#include <functional>

namespace {

namespace sim = mfc::simulate;

// id has to name a button that exists in d, since the result of GetDlgItem is cast and used
// directly.
void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(static_cast<int>(id)))->Click(); }

class ToolMenus : public mwtest::SimMainWindowTest {
 protected:
  // Counts over the whole test, not since the last click, so a 1 in the second loop below also
  // confirms that the first loop opened nothing.
  size_t shown(UINT id) {
    return static_cast<size_t>(std::count(prompts_.modalDialogs.begin(), prompts_.modalDialogs.end(), id));
  }
};

TEST_F(ToolMenus, EachItemOpensItsDialogForTheSelectedDevice) {
  start({testsupport::simDevice("dev", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    // Both loops go through this table, so the same clicks are made before and after a device is
    // selected in the tree.
    const struct {
      UINT menu;
      UINT button;
      UINT dialog;
    } items[] = {
        {ID_MENU_CHECK_TIME, IDC_BTN_MANAGE, IDD_DLG_CHECK_TIME},
        {ID_MENU_UPGRADE, IDC_BTN_MANAGE, IDD_DLG_UPGRADE},
        {ID_MENU_FORTIFY, IDC_BTN_MANAGE, IDD_DLG_FORTIFY},
        {ID_MENU_REMOTE_KEY, IDC_BTN_OTHER, IDD_DLG_REMOTE_KEY},
        {ID_MENU_CONFIG_FILE, IDC_BTN_OTHER, IDD_DLG_CONFIG_FILE},
    };
    // Without a device selected nothing opens.
    for (const auto& i : items) {
      // Queued before the click, because the menu needs its answer while the click is still being
      // handled.
      prompts_.menuAnswers.push_back(i.menu);
      click(dlg, i.button);
      EXPECT_EQ(shown(i.dialog), 0u) << i.dialog;
    }
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    // Read after the click on the device's item, by which time the device has to be logged in; the
    // handlers below compare their dialog's login with it.
    const LONG login = g_DeviceTable[0].loginId;
    ASSERT_GE(login, 0);
    prompts_.onModal[IDD_DLG_UPGRADE] = [&](CDialog& d) {
      EXPECT_EQ(static_cast<CDlgUpgrade&>(d).m_iDeviceIndex, 0);
      EXPECT_EQ(static_cast<CDlgUpgrade&>(d).m_lLoginID, login);
      d.EndDialog(IDCANCEL);
    };
    prompts_.onModal[IDD_DLG_REMOTE_KEY] = [&](CDialog& d) {
      EXPECT_EQ(static_cast<CDlgRemoteKey&>(d).m_lLoginID, login);
      click(d, IDC_RK_FIRST_KEY);
      d.EndDialog(IDCANCEL);
    };
    // Arming the device from its dialog shows in its tree icon.
    prompts_.onModal[IDD_DLG_FORTIFY] = [&](CDialog& d) {
      auto& f = static_cast<CDlgFortify&>(d);
      // The first child of the root is clicked before the arm button, so that there is a selection
      // to arm.
      ASSERT_TRUE(sim::clickTreeItem(&f.m_tree, f.m_tree.GetChildItem(f.m_tree.GetRootItem())));
      click(d, IDC_FT_ARM);
      d.EndDialog(IDCANCEL);
    };
    for (const auto& i : items) {
      prompts_.menuAnswers.push_back(i.menu);
      click(dlg, i.button);
      EXPECT_EQ(shown(i.dialog), 1u) << i.dialog;
    }
    // Equality with a one-element list also fails if the key arrived twice or if another key came
    // with it.
    EXPECT_EQ(sim_->keyLog(0), std::vector<int>{1});
    ASSERT_GE(g_DeviceTable[0].alarmHandle, 0);
    const int armedIcon = client::DeviceTreeIcon(true, true, false);
    // The icon may change only after further messages are handled, so they are pumped for up to
    // 5000 ms, and the item is looked up anew on each try.
    EXPECT_TRUE(mfc::pumpUntil([&] {
      int image = -1, selected = -1;
      mw.m_treeDevice.GetItemImage(dlg.FindDeviceItem(0), image, selected);
      return image == armedIcon;
    }, 5000));
  });
}

TEST_F(ToolMenus, TheChannelMenusJpegItemOpensTheCaptureForThatChannel) {
  start({testsupport::simDevice("dev", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    mw.m_treeDevice.Expand(dlg.FindDeviceItem(0), TVE_EXPAND);
    HTREEITEM channel = mw.m_treeDevice.GetChildItem(dlg.FindDeviceItem(0));
    ASSERT_TRUE(channel);
    // One step past the first child gives the second channel, index 1. A dialog that took the
    // first channel regardless would fail the check below.
    channel = mw.m_treeDevice.GetNextSiblingItem(channel);
    prompts_.onModal[IDD_DLG_JPEG_SNATCH] = [&](CDialog& d) {
      // Compares addresses: the dialog has to hold the record's own channel, not a copy of it.
      EXPECT_EQ(static_cast<CDlgJPEGSnatchConfig&>(d).m_pChannel, &g_DeviceTable[0].channels[1]);
      d.EndDialog(IDCANCEL);
    };
    prompts_.menuAnswers.push_back(ID_MENU_JPEG);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, channel, sim::Button::Right));
    EXPECT_EQ(shown(IDD_DLG_JPEG_SNATCH), 1u);
  });
}

}  // namespace
