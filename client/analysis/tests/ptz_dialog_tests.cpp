// The PTZ dialog's press-and-hold buttons against the simulator: start on press, stop on
// release, nothing for a button without a command, a stop when the release never comes.
#include <dlg_ptz_control.h>

#include <mfc/simulate.h>

#include "analysis_fixture.h"

namespace {

namespace sim = mfc::simulate;
using namespace analysis_test;

class PtzDialog : public AnalysisDialogTest {
 protected:
  // The main window's PTZ command on a live handle, as the real one sends it.
  struct Main : client::testing::FakeMainWindow {
    BOOL PTZControlCmd(LONG handle, int d, int c, int command, int stop, const char* name) override {
      FakeMainWindow::PTZControlCmd(handle, d, c, command, stop, name);
      return handle >= 0 ? MVNET_PTZControl(handle, static_cast<DWORD>(command), static_cast<DWORD>(stop)) : FALSE;
    }
  };
  void SetUp() override {
    AnalysisDialogTest::SetUp();
    MVNET_CLIENTINFO info{1, 0, nullptr, nullptr};
    handle_ = MVNET_RealPlay_V30(login_, &info, nullptr, nullptr, TRUE);
    ASSERT_GE(handle_, 0);
  }
  void TearDown() override {
    MVNET_StopRealPlay(handle_);
    AnalysisDialogTest::TearDown();
  }
  void run(LONG handle, const std::function<void(CDlgPTZControl&)>& body) {
    prompts_.onModal[IDD_DLG_PTZ_CONTROL] = [&](CDialog& d) {
      body(static_cast<CDlgPTZControl&>(d));
      d.EndDialog(IDOK);
    };
    CDlgPTZControl dlg(handle);
    dlg.DoModal();
  }
  static CWnd* item(CDialog& d, int id) { return d.GetDlgItem(id); }
  std::vector<mvdevsim::PtzAction> controls() {
    std::vector<mvdevsim::PtzAction> out;
    for (const auto& a : sim_.ptz(0, 1).actions)
      if (a.kind == mvdevsim::PtzAction::Control) out.push_back(a);
    return out;
  }
  Main mainPtz_;  // replaces the fixture's main window as g_pMainDlg
  LONG handle_ = -1;
};

TEST_F(PtzDialog, ButtonWithoutCommandSendsNothing) {
  run(handle_, [&](CDlgPTZControl& d) {
    d.m_btn[0].m_iPTZCmd = -1;
    sim::click(item(d, IDC_BTN_PTZ_UP), {10, 10});
  });
  EXPECT_TRUE(mainPtz_.ptzCommands.empty());
  EXPECT_TRUE(prompts_.boxes.empty());
}

TEST_F(PtzDialog, ALostReleaseStops) {
  run(handle_, [&](CDlgPTZControl& d) {
    sim::press(item(d, IDC_BTN_PTZ_RIGHT), {10, 10});
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.ptz(0, 1).moving == 24; }));
  });  // the dialog goes with the button held
  auto c = controls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].command, 24);
  EXPECT_EQ(c[1].stop, 1);
  EXPECT_EQ(sim_.ptz(0, 1).moving, 0);
}

TEST_F(PtzDialog, HidingTheDialogStopsAHeldButton) {
  run(handle_, [&](CDlgPTZControl& d) {
    sim::press(item(d, IDC_BTN_FOCUS_FAR), {10, 10});
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.ptz(0, 1).moving == 14; }));
    d.ShowWindow(SW_HIDE);
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.ptz(0, 1).moving == 0; }));
  });
  EXPECT_EQ(controls().size(), 2u) << "one stop, not a second at the close";
}

TEST_F(PtzDialog, NoPreviewAndNoTargetReportsTheFailedStop) {
  run(-1, [&](CDlgPTZControl& d) { sim::click(item(d, IDC_BTN_ZOOM_IN), {10, 10}); });
  ASSERT_EQ(mainPtz_.ptzCommands.size(), 2u);
  EXPECT_EQ(mainPtz_.ptzCommands[1].command, 11);
  ASSERT_EQ(prompts_.boxTexts().size(), 1u);
  EXPECT_EQ(prompts_.boxTexts()[0], "云台控制失败");
}

}  // namespace
