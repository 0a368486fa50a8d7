// What a person cannot see takes no keyboard, as keys and clicks through the X server find it
// (cmake/run-under-xvfb.sh), the pointer parked off the window: a button wholly covered by a window
// above it (a pane, an enlarged list, a picture over the whole window) is no tab stop either way,
// the focus it had when the cover came goes to the cover, or to no control where the cover takes
// none, and then Esc still reaches the window and a click on its place presses nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <string>
#include <vector>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

#include "x_keyboard.h"

namespace cover {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kCoverDlg = 9961;
constexpr UINT kPaneDlg = 9962;
constexpr UINT kFirst = 1601, kUnder = 1602, kLast = 1603, kList = 1604, kPicture = 1605, kPaneButton = 1606;
// The list and the picture come after the button in the template, so they lie above it.
// clang-format off
MFC_DIALOG_TEMPLATE({kCoverDlg, "遮盖", 400, 300, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Button, "第一", 10, 10, 80, 26, 0},
  {kUnder, Kind::Button, "被盖", 10, 60, 80, 26, 0},
  {kLast, Kind::Button, "最后", 10, 250, 80, 26, 0},
  {kList, Kind::Report, "", 0, 40, 200, 80, mfc::kHidden},
  {kPicture, Kind::Static, "", 0, 0, 400, 300, mfc::kHidden},
}});
MFC_DIALOG_TEMPLATE({kPaneDlg, "", 200, 100, mfc::Units::Pixels, mfc::kChildDialog, {
  {kPaneButton, Kind::Button, "窗格", 100, 10, 80, 26, 0},
}});
// clang-format on

class CoverDlg : public CDialog {
 public:
  CoverDlg() : CDialog(kCoverDlg) {}
  CDialog pane{kPaneDlg};
  int underPressed = 0, cancels = 0;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    pane.Create(kPaneDlg, this);  // created last: above the window's own controls
    pane.SetWindowPos(nullptr, 0, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
  }
  void OnUnder() { ++underPressed; }
  void OnCancel() override { ++cancels; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CoverDlg, CDialog)
  ON_BN_CLICKED(kUnder, OnUnder)
END_MESSAGE_MAP()

std::string focusName(CoverDlg& d) {
  if (x11::inputFocus() != static_cast<unsigned long>(d.widget()->winId())) return "X focus elsewhere";
  CWnd* f = CWnd::GetFocus();
  if (f == nullptr) return "none";
  switch (f->GetDlgCtrlID()) {
    case kFirst: return "first";
    case kUnder: return "under";
    case kLast: return "last";
    case kList: return "list";
    case kPaneButton: return "pane";
    default: return "id " + std::to_string(f->GetDlgCtrlID());
  }
}

struct Cover {
  const char* name;
  UINT id;              // the window shown over the button
  const char* takes;    // where the button's focus goes
  std::vector<std::string> tab, backTab;  // the stops from there on, round
};

class Covered : public xkeyboard::Test, public ::testing::WithParamInterface<Cover> {
 protected:
  void SetUp() override {
    xkeyboard::Test::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(dlg.Create(kCoverDlg, nullptr));
    dlg.SetWindowPos(nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(hasKeyboard(dlg.widget())) << focusDescription();
  }
  void TearDown() override { dlg.DestroyWindow(); }
  CWnd* coverWindow(UINT id) { return id == kPaneDlg ? static_cast<CWnd*>(&dlg.pane) : dlg.GetDlgItem(id); }
  // The focus after each press of `key`, each press waited for by the focus moving.
  std::vector<std::string> walk(const std::string& key, size_t presses) {
    std::vector<std::string> seen;
    for (size_t i = 0; i < presses; ++i) {
      const std::string before = focusName(dlg);
      x11::keys(key);
      mfc::pumpUntil([&] { return focusName(dlg) != before; }, 1500);
      seen.push_back(focusName(dlg));
    }
    return seen;
  }
  // Esc reaches the window: every key sent before it has been taken by then.
  ::testing::AssertionResult escReachesTheWindow() {
    const int before = dlg.cancels;
    x11::keys("Escape");
    if (mfc::pumpUntil([&] { return dlg.cancels == before + 1; }, 5000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no IDCANCEL; focus " << focusName(dlg);
  }
  CoverDlg dlg;
};

TEST_P(Covered, TheCoveredButtonGivesUpTheFocusAndNoKeyOrClickReachesIt) {
  const Cover& c = GetParam();
  // Without the cover the button is a stop.
  ASSERT_EQ(focusName(dlg), "first");
  EXPECT_EQ(walk("Tab", 1), (std::vector<std::string>{"under"}));

  // The cover comes while the button has the focus.
  coverWindow(c.id)->ShowWindow(SW_SHOW);
  EXPECT_TRUE(mfc::pumpUntil([&] { return focusName(dlg) == c.takes; }, 5000)) << "focus " << focusName(dlg);

  EXPECT_EQ(walk("Tab", c.tab.size()), c.tab);
  EXPECT_EQ(walk("shift+Tab", c.backTab.size()), c.backTab);
  EXPECT_TRUE(escReachesTheWindow());

  // A click where the button lies reaches the cover, not the button.
  QWidget* under = dlg.GetDlgItem(kUnder)->widget();
  const QPoint at = under->mapToGlobal(under->rect().center());
  x11::click(at.x(), at.y());
  x11::parkPointer();
  EXPECT_TRUE(escReachesTheWindow());
  EXPECT_EQ(dlg.underPressed, 0);
  EXPECT_NE(focusName(dlg), "under");

  // Gone again, the button is a stop again.
  coverWindow(c.id)->ShowWindow(SW_HIDE);
  dlg.GetDlgItem(kFirst)->SetFocus();
  EXPECT_EQ(walk("Tab", 1), (std::vector<std::string>{"under"}));
}

INSTANTIATE_TEST_SUITE_P(
    Covers, Covered,
    ::testing::Values(
        // A pane above the window's controls: its button takes the focus; Tab finds it at the
        // pane's place, the end of the window's order.
        Cover{"Pane", kPaneDlg, "pane", {"first", "last", "pane"}, {"last", "first", "pane"}},
        // An enlarged list over the button: the list takes the focus.
        Cover{"List", kList, "list", {"first", "last", "list"}, {"last", "first", "list"}},
        // A picture over the whole window takes no focus: no control has it, and no Tab finds one.
        Cover{"Picture", kPicture, "none", {"none", "none"}, {"none", "none"}}),
    [](const ::testing::TestParamInfo<Cover>& info) { return std::string(info.param.name); });

}  // namespace cover
