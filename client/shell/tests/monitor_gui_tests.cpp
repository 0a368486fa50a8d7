// The main window crossing onto the second monitor while the playback pane shows its remote-file
// or by-time page: the page's player follows; without a playback nothing moves and the flag stays.
#include "main_window_fixture.h"

#include <Movira.h>
#include <dlg_playback.h>

namespace {

class SecondMonitor : public mwtest::SimMainWindowTest {};

TEST_F(SecondMonitor, ThePlaybackPlayerFollowsAndNoPlaybackEndsTheHandling) {
  auto dev = mwtest::simDevice("mon", 1);
  dev.recordings = {[] {
    mvdevsim::Recording r;
    r.channel = 1;
    r.start = DEVICE_TIME{2026, 12, 16, 8, 0, 0};
    r.seconds = 4;
    return r;
  }()};
  start({dev});
  sim_->recordings(0).file("ch01_20261216080000");  // made before the request that plays it
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    DEVICE_RECORD& d = mwtest::simEntry(0, sim_->port(0));
    MVNET_DEVICEINFO_V30 info{};
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_->port(0), "admin", "12345", &info);
    ASSERT_GE(d.loginId, 0);
    d.startChannel = 1;
    mw.m_iCurDeviceIndex = 0;
    mw.m_iCurChanIndex = 0;
    dlg.OnBtnPlaybackPage();
    CDlgPlayBack& pane = *mw.m_pDlgPlayBack;
    ASSERT_GE(Movik_GetDDrawDeviceTotalNums(), 1);

    RECT home{};
    dlg.GetWindowRect(&home);
    const int w = home.right - home.left, h = home.bottom - home.top;
    auto moveTo = [&](int x) {
      dlg.MoveWindow(x, home.top, w, h);
      dlg.dispatch(WM_MOVE, 0, 0);
    };
    auto logged = [&](const std::string& prefix) {
      for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
        if (std::string(mw.m_listOperation.GetItemText(i, 3).GetString()).rfind(prefix, 0) == 0) return true;
      return false;
    };
    // The remote-file and by-time pages without a playback: nothing moves, the flag stays.
    for (int page : {0, 2}) {
      SCOPED_TRACE(page);
      pane.m_tabPlayBack.SetCurSel(page);
      LRESULT r = 0;
      pane.OnSelChangeTab(nullptr, &r);
      ASSERT_EQ(pane.currentPage(), page);
      moveTo(mw.m_iScreenWidth + 10);
      EXPECT_EQ(mw.m_iSecondMonitor, 0);
      moveTo(home.left);
      mfc::processEvents(50);
      EXPECT_FALSE(logged("lTmpHandle is"));
    }

    CDlgPlayRemoteTime& p = pane.m_dlgPlayRemoteTime;
    p.RefreshPage();
    p.m_ctDateStart = p.m_ctTimeStart = CTime(2026, 12, 16, 8, 0, 0);
    p.m_ctDateStop = p.m_ctTimeStop = CTime(2026, 12, 16, 8, 0, 4);
    p.UpdateData(FALSE);
    p.OnBtnPlay();
    ASSERT_GE(p.m_lPlayHandle, 0);
    const int port = MVNET_GetPlayBackPlayerIndex(p.m_lPlayHandle);
    moveTo(mw.m_iScreenWidth + 20);
    EXPECT_EQ(mw.m_iSecondMonitor, 1);
    EXPECT_TRUE(mwtest::waitFor([&] { return logged("lTmpHandle is " + std::to_string(port)); }));
    moveTo(home.left);
    EXPECT_EQ(mw.m_iSecondMonitor, 0);
    p.StopPlay();
  });
}

}  // namespace
