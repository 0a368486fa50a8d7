// The main window's way into the device log search (menu 日志查询) and the local-file page's
// player on a monitor change, on the real main window (offscreen) against the device simulator.
#include <commands_resource.h>
#include <dlg_log_search.h>
#include <dlg_playback.h>
#include <mirovar_dlg.h>

#include <Movira.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

namespace {

namespace sim = mfc::simulate;

// Both tests run inside the modal main window: the check passed to run executes while the window
// is up, and runMainWindow ends the window once the check returns.
class LogSearchMenu : public mwtest::SimMainWindowTest {
 protected:
  void run(const std::function<void(CMirovarDlg&)>& check) {
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  // Clicking the tree item is what logs the device in, so loginId is checked straight afterwards;
  // 0 counts as a valid handle. A failed ASSERT returns from this helper only, not from the
  // calling test.
  void loginAndSelect(CMirovarDlg& dlg, int d) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(d)));
    ASSERT_GE(g_DeviceTable[d].loginId, 0);
  }
};

TEST_F(LogSearchMenu, TheManageMenuOpensTheSelectedDevicesLog) {
  start({testsupport::simDevice("logdev", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  run([&](CMirovarDlg& dlg) {
    loginAndSelect(dlg, 0);
    std::vector<std::vector<std::string>> rows;
    CString address;
    // The hook and the menu answer must both be in place before the click, because the log dialog
    // runs modally inside it. The hook copies out what it needs, as the dialog is gone when the
    // checks run.
    prompts_.onModal[IDD_DLG_LOG_SEARCH] = [&](CDialog& d) {
      auto& log = static_cast<CDlgLogSearch&>(d);
      address = log.m_csDeviceIP;
      log.m_comboMode.SetCurSel(0);  // every entry, whatever the clock says
      log.OnBtnSearch();
      // The search finishes while messages are pumped, so the list is read only after m_bSearching
      // has dropped.
      ASSERT_TRUE(mfc::pumpUntil([&] { return !log.m_bSearching; }));
      for (int i = 0; i < log.m_listLog.GetItemCount(); ++i)
        rows.push_back({log.m_listLog.GetItemText(i, 3).GetString(), log.m_listLog.GetItemText(i, 4).GetString()});
      log.OnBtnExit();
    };
    prompts_.menuAnswers.push_back(ID_MENU_LOG_SEARCH);
    static_cast<CButton*>(dlg.GetDlgItem(IDC_BTN_MANAGE))->Click();
    EXPECT_EQ(std::string(address.GetString()), g_DeviceTable[0].address);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0], "REMOTE_LOGIN");
    // rfind with position 0 tests for a prefix, leaving the text after the bracket open.
    EXPECT_EQ(rows[0][1].rfind("127.0.0.1-[", 0), 0u) << rows[0][1];
  });
}

TEST_F(LogSearchMenu, TheLocalFilePagesPortFollowsTheMonitor) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    dlg.ShowPage(client::MainPage::Playback);
    mw.m_pDlgPlayBack->m_iCurPage = 1;
    mw.m_pDlgPlayBack->ShowCurrentPage();
    RECT r{};
    dlg.GetWindowRect(&r);
    // Ten pixels past the first screen's width puts the whole window beyond it, at its old size: a
    // width of 1920 gives x = 1930.
    dlg.MoveWindow(mw.m_iScreenWidth + 10, r.top, r.right - r.left, r.bottom - r.top);
    ASSERT_TRUE(mwtest::waitFor([&] { return mw.m_iSecondMonitor == 1; }));
    char line[64];
    // The expected text takes its number from the same library call, so it holds for whatever
    // monitor count the machine reports.
    std::snprintf(line, sizeof(line), "iTmpMonitorNum is %d", static_cast<int>(Movik_GetDDrawDeviceTotalNums()));
    EXPECT_TRUE(mwtest::waitFor([&] { return mwtest::operationLogged(dlg, "SUCC", line); }));
    dlg.MoveWindow(0, 0, r.right - r.left, r.bottom - r.top);
    EXPECT_TRUE(mwtest::waitFor([&] { return mw.m_iSecondMonitor == 0; }));
  });
}

}  // namespace
