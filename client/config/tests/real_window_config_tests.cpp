// The remote configuration in the real main window at its real size, against the device
// simulator, used only through input: on each saving tab a value is changed and applied, 保存参数
// is pressed, 刷新 reads the page again from the device, and the device's record holds the value.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <config_resource.h>
#include <dlg_local_config.h>
#include <dlg_remote_cfg.h>
#include <dlg_remote_hide.h>
#include <dlg_remote_motion_detect.h>

#include <mvnet/channel_records.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "real_window.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;

class RealWindowConfig : public mwtest::SimMainWindowTest {
 protected:
  // The user types into an edit of a page, where it is shown.
  static void typeInto(CDialog& page, UINT id, const char* text) {
    CWnd* edit = page.GetDlgItem(id);
    ASSERT_NE(edit, nullptr);
    QWidget* w = edit->widget();
    ASSERT_TRUE(w->isVisible()) << id;
    QWidget* top = w->window();
    ASSERT_TRUE(rw::reaches(top, rw::rectIn(w, top).center(), w)) << id;
    rw::clickControl(edit);
    sim::typeText(static_cast<CEdit*>(edit), text);
  }
  static std::string text(CDialog& page, UINT id) {
    CString t;
    page.GetDlgItemText(id, t);
    return t.GetString();
  }
  bool recordHolds(uint32_t command, int channel, const std::string& value) const {
    const auto r = sim_->record(0, command, channel);
    return std::search(r.begin(), r.end(), value.begin(), value.end()) != r.end();
  }
  // Device 0 logged in by a click in the tree, then 配置 and 远程配置: the host as shown.
  static CDlgRemoteCfg* openRemoteConfig(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    [&] {
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
      ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
      ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_CONFIG));
      ASSERT_TRUE(rw::clickItem(*mw.m_pDlgConfigAll, IDC_CA_REMOTE));
    }();
    return mw.m_pDlgRemoteCfg;
  }
  bool saved() const {
    for (const auto& b : prompts_.boxTexts())
      if (b.rfind("参数保存成功", 0) == 0) return true;
    return false;
  }
};

TEST_F(RealWindowConfig, EachSavingTabKeepsWhatTheUserChangedOnTheDevice) {
  mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
  device.alarmIn = 2;
  device.alarmOut = 2;
  start({device});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    CDlgRemoteCfg* shown = nullptr;
    ASSERT_NO_FATAL_FAILURE(shown = openRemoteConfig(dlg));
    CDlgRemoteCfg& host = *shown;
    auto* tab = static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG));

    // Edits whose text the device keeps in a record.
    const struct {
      int tab;
      CDialog& page;
      UINT edit, apply;
      const char* value;
      uint32_t command;
      int channel;  // the record's channel on the device (-1: no text record to look into)
    } cases[] = {
        {0, host.m_subDlgDeviceCfg, IDC_DC_NAME, IDC_DC_APPLY, "lobby", MVNET_GET_DEVICECFG, 0},
        {1, host.m_subDlgChanCfg, IDC_CC_NAME, IDC_CC_SET_CHANNEL, "gate", MVNET_GET_PICCFG_V30, 1},
        {2, host.m_subDlgSerialCfg, IDC_SC_ADDRESS, IDC_SC_SET_485, "7", 0, -1},
        {3, host.m_subDlgAlarmCfg, IDC_AC_IN_NAME, IDC_AC_IN_OK, "door", MVNET_GET_ALARMINCFG_V30, 0},
        {4, host.m_subDlgUserCfg, IDC_UC_IP, IDC_UC_APPLY, "10.0.0.9", MVNET_GET_USERCFG_V30, 0},
        {6, host.m_subDlgATMInfoCfg, IDC_AT_IP, IDC_AT_OK, "10.1.1.20", 0, -1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE("tab " + std::to_string(c.tab));
      ASSERT_TRUE(rw::clickTab(*tab, c.tab));
      ASSERT_TRUE(mwtest::waitFor([&] { return c.page.IsWindowVisible() != FALSE; }));
      typeInto(c.page, c.edit, c.value);
      ASSERT_TRUE(rw::clickItem(c.page, c.apply));
      prompts_.boxes.clear();
      sim_->clearConfigWrites(0);
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
      EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
      EXPECT_FALSE(sim_->configWrites(0).empty());
      if (c.channel >= 0) EXPECT_TRUE(recordHolds(c.command, c.channel, c.value));
      // 刷新 reads the page again from the device.
      typeInto(c.page, c.edit, "");
      ASSERT_TRUE(rw::clickItem(host, IDC_BTN_REFRESH));
      EXPECT_EQ(text(c.page, c.edit), c.value);
    }

    // The exception page's 声音警告 box for its first type, ticked by a click.
    ASSERT_TRUE(rw::clickTab(*tab, 5));
    CSubDlgExceptionCfg& ex = host.m_subDlgExceptionCfg;
    const UINT before = ex.IsDlgButtonChecked(IDC_EX_SOUND);
    ASSERT_TRUE(rw::clickItem(ex, IDC_EX_SOUND));
    ASSERT_NE(ex.IsDlgButtonChecked(IDC_EX_SOUND), before);
    ASSERT_TRUE(rw::clickItem(ex, IDC_EX_APPLY));
    prompts_.boxes.clear();
    sim_->clearConfigWrites(0);
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_FALSE(sim_->configWrites(0).empty());
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_REFRESH));
    EXPECT_NE(ex.IsDlgButtonChecked(IDC_EX_SOUND), before);
  });
}

// A drag with Ctrl held over a dialog's picture (points in the dialog's client coordinates); the
// picture frame, a static control, passes the mouse on to the dialog under it.
void dragWithCtrl(CDialog& dlg, POINT from, POINT to) {
  sim::press(&dlg, from, sim::Button::Left, sim::kCtrl);
  sim::move(&dlg, to, sim::kCtrl, true);
  sim::release(&dlg, to, sim::Button::Left, sim::kCtrl);
}

void expectWhole(CDialog& d) {
  const auto faults = rw::layoutFaults(d.widget());
  EXPECT_TRUE(faults.empty()) << d.GetWindowTextString().GetString() << ::testing::PrintToString(faults);
  // And every text whole in its control, list titles included.
  RECT room;
  d.GetClientRect(&room);
  const auto cut = sim::layoutFaults(d, room);
  EXPECT_TRUE(cut.empty()) << d.GetWindowTextString().GetString() << ::testing::PrintToString(cut);
}

TEST_F(RealWindowConfig, MotionMaskAndTamperAreasDrawnWithCtrlAreSaved) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  const auto before = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    CDlgRemoteCfg* shown = nullptr;
    ASSERT_NO_FATAL_FAILURE(shown = openRemoteConfig(dlg));
    CDlgRemoteCfg& host = *shown;
    ASSERT_TRUE(rw::clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), 1));
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    ASSERT_TRUE(mwtest::waitFor([&] { return page.IsWindowVisible() != FALSE; }));

    // Motion: cells (2, 3) to (4, 5) of the 16-pixel grid over the picture.
    if (page.IsDlgButtonChecked(IDC_CC_MOTION_ON) != BST_CHECKED) ASSERT_TRUE(rw::clickItem(page, IDC_CC_MOTION_ON));
    prompts_.onModal[IDD_DLG_REMOTE_MOTION_DETECT] = [&](CDialog& d) {
      expectWhole(d);
      ASSERT_TRUE(rw::clickItem(d, IDC_MD_SET));
      dragWithCtrl(d, {10 + 3 * 16 + 4, 10 + 2 * 16 + 4}, {10 + 6 * 16 + 4, 10 + 5 * 16 + 4});
      ASSERT_TRUE(rw::clickItem(d, IDC_MD_OK));
      ASSERT_TRUE(rw::clickItem(d, IDC_MD_EXIT));
    };
    ASSERT_TRUE(rw::clickItem(page, IDC_CC_MOTION_SET));

    // The first privacy mask on the half-size picture, then the tamper area: each dialog opens
    // with its check on, its drawing is started, a box is dragged with Ctrl, kept and closed.
    struct AreaDialog {
      UINT on, open, dialog, set, ok, close;
    };
    const AreaDialog areas[] = {
        {IDC_CC_MASK_ON, IDC_CC_MASK_SET, IDD_DLG_REMOTE_HIDE_AREA, IDC_HA_SET, IDC_HA_OK, IDC_HA_CANCEL},
        {IDC_CC_TAMPER_ON, IDC_CC_TAMPER_SET, IDD_DLG_REMOTE_HIDE_ALARM, IDC_TA_SET, IDC_TA_OK, IDC_TA_EXIT},
    };
    for (const AreaDialog& a : areas) {
      if (page.IsDlgButtonChecked(a.on) != BST_CHECKED) ASSERT_TRUE(rw::clickItem(page, a.on));
      prompts_.onModal[a.dialog] = [&](CDialog& d) {
        expectWhole(d);
        ASSERT_TRUE(mwtest::waitFor([&] { return d.GetDlgItem(a.set)->IsWindowEnabled() != FALSE; }));
        ASSERT_TRUE(rw::clickItem(d, a.set));
        dragWithCtrl(d, {26, 26}, {90, 58});
        ASSERT_TRUE(rw::clickItem(d, a.ok));
        ASSERT_TRUE(rw::clickItem(d, a.close));
      };
      ASSERT_TRUE(rw::clickItem(page, a.open));
    }

    ASSERT_TRUE(rw::clickItem(page, IDC_CC_SET_CHANNEL));
    prompts_.boxes.clear();
    ASSERT_TRUE(rw::clickItem(host, IDC_BTN_SAVE_PARAM));
    EXPECT_TRUE(saved()) << ::testing::PrintToString(prompts_.boxTexts());
  });
  using namespace mvnet::chanrec;
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
  for (int r = 0; r < kMotionRows; ++r)
    for (int c = 0; c < kMotionColumns; ++c) {
      const bool in = r >= 2 && r <= 4 && c >= 3 && c <= 5;
      EXPECT_EQ(pic[kPicMotion + r * kMotionColumns + c], in ? 1 : 0) << r << "," << c;
    }
  EXPECT_EQ(pic[kPicMotion + kMdOn], 1);
  EXPECT_EQ(rd16(pic.data() + kPicMasks), 32);
  EXPECT_EQ(rd16(pic.data() + kPicMasks + 2), 32);
  EXPECT_EQ(rd16(pic.data() + kPicMasks + 4), 128);
  EXPECT_EQ(rd16(pic.data() + kPicMasks + 6), 64);
  EXPECT_NE(std::vector<uint8_t>(pic.begin() + kPicTamper + kTaX, pic.begin() + kPicTamper + kTaH + 2),
            std::vector<uint8_t>(before.begin() + kPicTamper + kTaX, before.begin() + kPicTamper + kTaH + 2));
  EXPECT_GT(rd16(pic.data() + kPicTamper + kTaW), 0);
}

}  // namespace
