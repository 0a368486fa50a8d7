// The controls' own keys and drags as a person gives them: keys and the pointer through the X
// server (xdotool), the pointer parked off the window between drags, each control in a small
// dialog shown at its real size (run under cmake/run-under-xvfb.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyleOptionSlider>

#include <string>
#include <vector>

#include <mfc/check_list.h>
#include <mfc/mfc.h>
#include <testsupport/x_server.h>

namespace {

namespace x11 = testsupport::x11;
using mfc::Kind;

class XControls : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    x11::parkPointer();
  }
};

// The dialog shown at a fixed place, holding the X input focus and Qt's.
::testing::AssertionResult openWithKeyboard(CDialog& d, UINT id) {
  if (!d.Create(id, nullptr)) return ::testing::AssertionFailure() << "dialog " << id << " not created";
  d.SetWindowPos(nullptr, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  d.ShowWindow(SW_SHOW);
  QWidget* w = d.widget();
  const bool ok = mfc::pumpUntil(
      [&] {
        QWidget* f = QApplication::focusWidget();
        return x11::inputFocus() == static_cast<unsigned long>(w->winId()) && f != nullptr && f->window() == w;
      },
      5000);
  if (!ok) return ::testing::AssertionFailure() << "the dialog has no keyboard";
  return ::testing::AssertionSuccess();
}

int focusId() {
  CWnd* f = CWnd::GetFocus();
  return f != nullptr ? f->GetDlgCtrlID() : 0;
}

// Keys through the server; the ones in `names` one after another, each given time to arrive.
void press(const std::string& names) {
  x11::keys(names);
  mfc::processEvents(30);
}

bool focusBecomes(int id) { return mfc::pumpUntil([&] { return focusId() == id; }, 3000); }

// --- tab stops ------------------------------------------------------------------------------------

constexpr UINT kStopsDialog = 9801;
constexpr UINT kFirst = 1001;
constexpr UINT kReport = 1002;
constexpr UINT kTree = 1003;
constexpr UINT kListBox = 1004;
constexpr UINT kCheckList = 1005;
constexpr UINT kIp = 1006;
constexpr UINT kDate = 1007;
constexpr UINT kSlider = 1008;
constexpr UINT kDrop = 1009;
// clang-format off
MFC_DIALOG_TEMPLATE({kStopsDialog, "stops", 640, 300, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kReport, Kind::Report, "", 10, 40, 200, 110, 0},
  {kTree, Kind::Tree, "", 220, 40, 130, 110, 0},
  {kListBox, Kind::ListBox, "一\n二\n三", 360, 40, 120, 110, 0},
  {kCheckList, Kind::ListBox, "", 490, 40, 120, 110, 0},
  {kIp, Kind::IPAddress, "", 10, 160, 160, 24, 0},
  {kDate, Kind::Date, "", 180, 160, 120, 24, 0},
  {kSlider, Kind::Slider, "", 310, 160, 200, 30, 0},
  {kDrop, Kind::DropList, "a\nb", 10, 200, 120, 100, 0},
  {IDOK, Kind::DefButton, "确定", 10, 260, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 100, 260, 80, 26, 0},
}});
// clang-format on

class StopsDlg : public CDialog {
 public:
  StopsDlg() : CDialog(kStopsDialog) {}
  CListCtrl report;
  CTreeCtrl tree;
  CListBox list;
  CCheckListBox checks;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kReport, report);
    DDX_Control(dx, kTree, tree);
    DDX_Control(dx, kListBox, list);
    DDX_Control(dx, kCheckList, checks);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    report.InsertColumn(0, "名称", LVCFMT_LEFT, 90);
    report.InsertColumn(1, "值", LVCFMT_LEFT, 90);
    for (int i = 0; i < 4; ++i) {
      report.InsertItem(i, ("行" + std::to_string(i)).c_str());
      report.SetItemText(i, 1, "v");
    }
    report.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    HTREEITEM root = tree.InsertItem("根", 0, 0);
    tree.InsertItem("子", 0, 0, root);
    tree.SelectItem(root);
    list.SetCurSel(2);
    checks.AddString("甲");
    checks.AddString("乙");
    checks.SetCurSel(1);
    return TRUE;
  }
};

// Tab and Shift+Tab go from each control to the next and previous tab stop and round: a report
// list, a tree, list boxes, an IP address control (one stop for its four fields) and a date picker
// (one stop for its fields) keep none of them, and the rows chosen stay chosen.
TEST_F(XControls, TabAndShiftTabGoFromStopToStopAndLeaveTheChosenRowsAlone) {
  StopsDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kStopsDialog));
  ASSERT_EQ(focusId(), static_cast<int>(kFirst));
  const std::vector<int> order{kReport, kTree, kListBox, kCheckList, kIp, kDate, kSlider, kDrop, IDOK, IDCANCEL, kFirst};
  std::vector<int> forward, backward;
  for (size_t i = 0; i < order.size(); ++i) {
    press("Tab");
    focusBecomes(order[i]);
    forward.push_back(focusId());
  }
  EXPECT_EQ(forward, order);
  for (size_t i = order.size() - 1; i-- > 0;) {
    press("shift+Tab");
    focusBecomes(order[i]);
    backward.push_back(focusId());
  }
  press("shift+Tab");
  focusBecomes(kFirst);
  backward.push_back(focusId());
  const std::vector<int> reversed{IDCANCEL, IDOK, kDrop, kSlider, kDate, kIp, kCheckList, kListBox, kTree, kReport, kFirst};
  EXPECT_EQ(backward, reversed);
  EXPECT_EQ(d.report.GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(d.report.GetNextItem(1, LVNI_SELECTED), -1);
  EXPECT_EQ(d.report.GetNextItem(-1, LVNI_FOCUSED), 1);
  EXPECT_EQ(d.tree.GetSelectedItem(), d.tree.GetRootItem());
  EXPECT_EQ(d.list.GetCurSel(), 2);
  EXPECT_EQ(d.checks.GetCurSel(), 1);
  d.DestroyWindow();
}

}  // namespace
