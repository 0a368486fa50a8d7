// The test hand: input lands where the window system would send it (the top-level window under
// the point, the deepest control there), a press keeps the mouse, keys go to the focused control,
// and combo items and text are chosen and typed as a user does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include <mfc/mfc.h>
#include <mfc/simulate.h>

namespace {

constexpr UINT kHandDialog = 9201;
constexpr UINT kHandTool = 9202;
constexpr UINT kGo = 1101;
constexpr UINT kDigits = 1102;
constexpr UINT kChoice = 1103;
constexpr UINT kText = 1104;
constexpr UINT kToolButton = 1105;
constexpr UINT kTextDialog = 9203;

using mfc::Kind;
// clang-format off
MFC_DIALOG_TEMPLATE({kHandDialog, "手", 400, 300, mfc::Units::Pixels, 0, {
  {kGo, Kind::Button, "执行", 20, 20, 80, 26, 0},
  {kDigits, Kind::Edit, "", 20, 60, 120, 22, mfc::kNumber},
  {kChoice, Kind::DropList, "一\n二\n三", 20, 100, 120, 22, 0},
  {kText, Kind::Edit, "旧", 20, 140, 120, 22, 0},
}});
MFC_DIALOG_TEMPLATE({kHandTool, "工具", 120, 80, mfc::Units::Pixels, 0, {
  {kToolButton, Kind::Button, "工具键", 10, 10, 80, 26, 0},
}});
// Each text control twice: first cut, then with the room its text needs.
MFC_DIALOG_TEMPLATE({kTextDialog, "文字", 400, 300, mfc::Units::Pixels, 0, {
  {1201, Kind::DropList, "动测|报警\n动测&报警", 10, 10, 50, 22, 0},
  {1202, Kind::DropList, "动测|报警\n动测&报警", 10, 40, 100, 22, 0},
  {1203, Kind::Static, "smtp端口", 10, 70, 50, 20, 0},
  {1204, Kind::Static, "smtp端口", 10, 100, 70, 20, 0},
  {1205, Kind::Static, "接收者EMAIL信息限3人", 10, 130, 60, 20, 0},
  {1206, Kind::Static, "接收者EMAIL信息限3人", 10, 160, 60, 70, 0},
  {1207, Kind::Check, "需要发送附件", 200, 10, 60, 20, 0},
  {1208, Kind::Check, "需要发送附件", 200, 40, 110, 20, 0},
  {1209, Kind::Combo, "Sunday", 200, 70, 50, 22, 0},
  {1210, Kind::Combo, "Sunday", 200, 100, 90, 22, 0},
}});
// clang-format on

std::vector<std::string> gSeen;

class HandDlg : public CDialog {
 public:
  explicit HandDlg(UINT id = kHandDialog, CWnd* parent = nullptr) : CDialog(id, parent) {}
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    const char* name = nullptr;
    switch (msg) {
      case WM_LBUTTONDOWN: name = "down"; break;
      case WM_LBUTTONUP: name = "up"; break;
      case WM_LBUTTONDBLCLK: name = "dblclk"; break;
      case WM_MOUSEMOVE: name = (wp & MK_LBUTTON) ? "drag" : nullptr; break;
      default: break;
    }
    if (name != nullptr) gSeen.push_back(prefix() + name);
    return CDialog::WindowProc(msg, wp, lp);
  }
  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    const UINT code = HIWORD(wp);
    const UINT id = LOWORD(wp);
    if (code == BN_CLICKED && (id == kGo || id == kToolButton)) gSeen.push_back(prefix() + "clicked " + std::to_string(id));
    if (code == CBN_DROPDOWN) gSeen.push_back("dropdown");
    if (code == CBN_SELCHANGE) gSeen.push_back("selchange " + std::to_string(choice().GetCurSel()));
    if (code == EN_CHANGE && id == kDigits) gSeen.push_back("change");
    return CDialog::OnCommand(wp, lp);
  }
  CComboBox& choice() { return *static_cast<CComboBox*>(GetDlgItem(kChoice)); }
  CEdit& edit(UINT id) { return *static_cast<CEdit*>(GetDlgItem(id)); }
  POINT centreOf(UINT id) {
    CRect r;
    GetDlgItem(id)->GetWindowRect(&r);
    ScreenToClient(&r);
    return POINT{r.CenterPoint().x, r.CenterPoint().y};
  }

 private:
  std::string prefix() const { return tool_ ? "tool " : ""; }

 public:
  bool tool_ = false;
};

struct Hand : ::testing::Test {
  mfc::ScriptedPrompts prompts;
  HandDlg dlg;
  void SetUp() override {
    gSeen.clear();
    ASSERT_TRUE(dlg.Create(kHandDialog, nullptr));
    dlg.ShowWindow(SW_SHOW);
    dlg.MoveWindow(100, 100, 400, 300);
    mfc::processEvents(20);
  }
  void TearDown() override { dlg.DestroyWindow(); }
};

TEST_F(Hand, AClickGivenInTheDialogReachesTheControlUnderThePoint) {
  mfc::simulate::click(&dlg, dlg.centreOf(kGo));
  EXPECT_EQ(gSeen, std::vector<std::string>{"clicked 1101"});
  gSeen.clear();
  mfc::simulate::click(&dlg, POINT{300, 250});  // the dialog's own blank area
  EXPECT_EQ(gSeen, (std::vector<std::string>{"down", "up"}));
  EXPECT_TRUE(mfc::simulate::clickControl(&dlg, kGo));
  EXPECT_FALSE(mfc::simulate::clickControl(&dlg, 4242));
}

TEST_F(Hand, AnOwnedWindowOverTheDialogTakesTheClickAndAHiddenOneDoesNot) {
  HandDlg tool(kHandTool, &dlg);
  tool.tool_ = true;
  ASSERT_TRUE(tool.Create(kHandTool, &dlg));
  CRect r;
  dlg.GetDlgItem(kGo)->GetWindowRect(&r);
  tool.MoveWindow(r.left - 10, r.top - 10, 120, 80);  // its button lies over the dialog's
  tool.ShowWindow(SW_SHOW);
  mfc::processEvents(20);
  mfc::simulate::click(&dlg, dlg.centreOf(kGo));
  EXPECT_EQ(gSeen, std::vector<std::string>{"tool clicked 1105"});
  gSeen.clear();
  tool.ShowWindow(SW_HIDE);
  mfc::processEvents(20);
  mfc::simulate::click(&dlg, dlg.centreOf(kGo));
  EXPECT_EQ(gSeen, std::vector<std::string>{"clicked 1101"});
  tool.DestroyWindow();
}

TEST_F(Hand, ThePressKeepsTheMouseAndTwoQuickClicksAreADoubleClick) {
  // Pressed on the dialog, dragged over the button, released there: the dialog has it all and
  // the button is not clicked.
  mfc::simulate::press(&dlg, POINT{300, 250});
  mfc::simulate::move(&dlg, POINT{200, 100}, 0, true);
  mfc::simulate::move(&dlg, dlg.centreOf(kGo), 0, true);
  mfc::simulate::release(&dlg, dlg.centreOf(kGo));
  EXPECT_EQ(gSeen, (std::vector<std::string>{"down", "drag", "drag", "up"}));
  // Pressed on the button and released outside it: not a click either.
  gSeen.clear();
  mfc::simulate::press(&dlg, dlg.centreOf(kGo));
  mfc::simulate::move(&dlg, POINT{300, 250}, 0, true);
  mfc::simulate::release(&dlg, POINT{300, 250});
  EXPECT_EQ(std::count(gSeen.begin(), gSeen.end(), "clicked 1101"), 0);
  EXPECT_EQ(std::count(gSeen.begin(), gSeen.end(), "down"), 0);
  gSeen.clear();
  mfc::simulate::doubleClick(&dlg, POINT{300, 250});
  EXPECT_EQ(gSeen, (std::vector<std::string>{"down", "up", "dblclk", "up"}));
  gSeen.clear();
  mfc::simulate::click(&dlg, POINT{300, 250});
  mfc::simulate::click(&dlg, POINT{300, 250});  // two separate clicks stay two clicks
  EXPECT_EQ(gSeen, (std::vector<std::string>{"down", "up", "down", "up"}));
}

TEST_F(Hand, KeysAndTextGoThroughTheFocusedControlAndItsRules) {
  mfc::simulate::typeText(&dlg.edit(kDigits), "12ab3");
  CString s;
  dlg.edit(kDigits).GetWindowText(s);
  EXPECT_EQ(s, "123");  // the digits-only field refuses the letters as it does for a user
  EXPECT_EQ(std::count(gSeen.begin(), gSeen.end(), "change"), 3);
  // The key goes to the focused field, whatever window the test names.
  HandDlg other;
  ASSERT_TRUE(other.Create(kHandDialog, nullptr));
  mfc::simulate::key(&other, '4');
  dlg.edit(kDigits).GetWindowText(s);
  EXPECT_EQ(s, "1234");
  other.DestroyWindow();
  mfc::simulate::typeText(&dlg.edit(kText), "新的 Text");
  dlg.edit(kText).GetWindowText(s);
  EXPECT_EQ(s, "新的 Text");  // what it held is replaced
  mfc::simulate::typeText(&dlg.edit(kText), "");
  dlg.edit(kText).GetWindowText(s);
  EXPECT_EQ(s, "");
}

TEST_F(Hand, AComboItemIsChosenFromItsOpenedList) {
  CComboBox& c = dlg.choice();
  EXPECT_TRUE(mfc::simulate::chooseComboItem(&c, 2));
  EXPECT_EQ(gSeen, (std::vector<std::string>{"dropdown", "selchange 2"}));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // the list closed
  gSeen.clear();
  c.EnableWindow(FALSE);  // a user cannot open a disabled combo (the dialog gets the click)
  EXPECT_FALSE(mfc::simulate::chooseComboItem(&c, 0));
  EXPECT_EQ(c.GetCurSel(), 2);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"down", "up"}));
}

// The layout check reads the text: a drop list's items against its field, a label's lines
// (word-wrapped too) and a button's caption against their room.
TEST(LayoutFaults, TextCutInItsControlIsFoundAndTextWithRoomIsNot) {
  mfc::ensureApplication();
  CDialog d(kTextDialog);
  ASSERT_TRUE(d.Create(kTextDialog, nullptr));
  std::vector<std::string> faults = mfc::simulate::layoutFaults(d, RECT{0, 0, 400, 300});
  d.DestroyWindow();
  std::vector<std::string> cut;
  for (const std::string& f : faults) cut.push_back(f.substr(0, f.find(':')));
  std::sort(cut.begin(), cut.end());
  cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
  EXPECT_EQ(cut, (std::vector<std::string>{"caption 9203 1203", "caption 9203 1205", "caption 9203 1207",
                                            "item 9203 1201", "item 9203 1209"}))
      << ::testing::PrintToString(faults);
}

}  // namespace
