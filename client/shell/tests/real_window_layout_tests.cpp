// Every page of the main window at its real size (950 x 700) with a simulated device logged in,
// opened as the user opens it: each control is whole inside the window and a click at its
// middle reaches it.
#include <mirovar_dlg.h>

#include <dlg_local_config.h>
#include <dlg_playback.h>
#include <dlg_remote_cfg.h>
#include <commands_resource.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "real_window.h"

#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;

class RealWindowPages : public mwtest::SimMainWindowTest {};

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += "\n  " + l;
  return s;
}

TEST_F(RealWindowPages, EveryPageIsWholeAndReachable) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    QWidget* top = dlg.widget();
    ASSERT_EQ(top->size(), QSize(950, 700));
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
    auto check = [&](const std::string& page) {
      mfc::processEvents(30);
      // The preview windows follow the grid's own cell geometry (checked where the grid is).
      const auto faults = rw::layoutFaults(top, dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA)->widget());
      EXPECT_TRUE(faults.empty()) << page << ":" << joined(faults);
    };
    check("preview");

    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(rw::clickItem(*mw.m_pDlgConfigAll, IDC_CA_REMOTE));
    ASSERT_TRUE(mw.m_pDlgRemoteCfg->IsWindowVisible());
    auto* tab = static_cast<CTabCtrl*>(mw.m_pDlgRemoteCfg->GetDlgItem(IDC_TAB_REMOTE_CFG));
    for (int t = 0; t < tab->GetItemCount(); ++t) {
      ASSERT_TRUE(rw::clickTab(*tab, t)) << t;
      ASSERT_EQ(tab->GetCurSel(), t);
      check("remote configuration tab " + std::to_string(t));
      prompts_.boxes.clear();
    }
    for (UINT pane : {IDC_CA_LOCAL, IDC_CA_IP_ACCESS, IDC_CA_HARDDISK}) {
      ASSERT_TRUE(rw::clickItem(*mw.m_pDlgConfigAll, pane));
      check("configuration pane " + std::to_string(pane));
    }

    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_PLAYBACK));
    ASSERT_TRUE(mw.m_pDlgPlayBack->IsWindowVisible());
    auto* pages = static_cast<CTabCtrl*>(mw.m_pDlgPlayBack->GetDlgItem(IDC_PB_TAB_PLAYBACK));
    for (int t = 0; t < pages->GetItemCount(); ++t) {
      ASSERT_TRUE(rw::clickTab(*pages, t)) << t;
      check("playback page " + std::to_string(t));
    }
  });
}

}  // namespace
