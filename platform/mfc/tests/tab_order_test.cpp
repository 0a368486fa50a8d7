// The tab order of a main window with panes in it, as a person's Tab, Shift+Tab, Ctrl+Tab and
// arrows find it through the X server (cmake/run-under-xvfb.sh), the pointer parked off the window:
// a pane created inside the window is entered by Tab, its controls standing at the pane's place,
// a tab control's pages at the control's place; hidden and disabled windows are skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

#include "x_keyboard.h"

namespace taborder {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kMainDlg = 9951;
constexpr UINT kHostDlg = 9952;
constexpr UINT kPageOneDlg = 9953;
constexpr UINT kPageTwoDlg = 9954;
constexpr UINT kHiddenPaneDlg = 9955;
constexpr UINT kDisabledPaneDlg = 9956;
constexpr UINT kTree = 1501, kSearch = 1502;
constexpr UINT kTabs = 1511, kSave = 1512, kRefresh = 1513;
constexpr UINT kName = 1521, kPort = 1522, kSerial = 1523, kOff = 1524, kGone = 1525, kBaud = 1526, kAddr = 1527;
constexpr UINT kPaneEdit = 1531;
// clang-format off
MFC_DIALOG_TEMPLATE({kMainDlg, "主窗口", 900, 560, mfc::Units::Pixels, 0, {
  {kTree, Kind::Tree, "", 10, 10, 180, 300, 0},
  {kSearch, Kind::Button, "查找", 10, 320, 80, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kHostDlg, "", 680, 520, mfc::Units::Pixels, mfc::kChildDialog, {
  {kTabs, Kind::Tab, "", 0, 0, 678, 480, 0},
  {kSave, Kind::DefButton, "保存参数", 480, 488, 90, 26, 0},
  {kRefresh, Kind::Button, "刷新", 580, 488, 90, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kPageOneDlg, "", 660, 440, mfc::Units::Pixels, mfc::kChildDialog, {
  {0, Kind::Static, "设备名称", 10, 12, 80, 20, 0},
  {kName, Kind::Edit, "", 100, 10, 160, 22, 0},
  {kPort, Kind::Edit, "", 100, 40, 160, 22, 0},
}});
MFC_DIALOG_TEMPLATE({kPageTwoDlg, "", 660, 440, mfc::Units::Pixels, mfc::kChildDialog, {
  {kOff, Kind::Edit, "", 100, 10, 160, 22, mfc::kDisabled},
  {kGone, Kind::Edit, "", 100, 40, 160, 22, mfc::kHidden},
  {kSerial, Kind::Edit, "", 100, 70, 160, 22, 0},
  {kBaud, Kind::DropList, "2400\n9600", 100, 100, 160, 120, 0},
  {kAddr, Kind::IPAddress, "", 100, 130, 160, 22, 0},
}});
MFC_DIALOG_TEMPLATE({kHiddenPaneDlg, "", 300, 100, mfc::Units::Pixels, mfc::kChildDialog, {
  {kPaneEdit, Kind::Edit, "", 10, 10, 160, 22, 0},
}});
MFC_DIALOG_TEMPLATE({kDisabledPaneDlg, "", 300, 100, mfc::Units::Pixels, mfc::kChildDialog, {
  {kPaneEdit, Kind::Edit, "", 10, 10, 160, 22, 0},
}});
// clang-format on

// A host of two pages, children of its tab control, each shown when its tab is chosen.
class HostDlg : public CDialog {
 public:
  HostDlg() : CDialog(kHostDlg) {}
  CDialog pages[2] = {CDialog(kPageOneDlg), CDialog(kPageTwoDlg)};
  CTabCtrl* tabs() { return static_cast<CTabCtrl*>(GetDlgItem(kTabs)); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    tabs()->InsertItem(0, "设备参数配置");
    tabs()->InsertItem(1, "串口参数配置");
    for (int i = 0; i < 2; ++i) {
      pages[i].Create(i == 0 ? kPageOneDlg : kPageTwoDlg, tabs());
      pages[i].SetWindowPos(nullptr, 4, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    showPage(0);
    return TRUE;
  }
  void showPage(int index) {
    for (int i = 0; i < 2; ++i) pages[i].ShowWindow(i == index ? SW_SHOW : SW_HIDE);
  }
  void OnSelChange(NMHDR*, LRESULT* result) {
    showPage(tabs()->GetCurSel());
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HostDlg, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, kTabs, OnSelChange)
END_MESSAGE_MAP()

// The main window creates its panes after its own controls: the host, shown, and two panes that
// are not in use, one hidden and one disabled.
class MainDlg : public CDialog {
 public:
  MainDlg() : CDialog(kMainDlg) {}
  HostDlg host;
  CDialog hiddenPane{kHiddenPaneDlg}, disabledPane{kDisabledPaneDlg};
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    host.Create(kHostDlg, this);
    host.SetWindowPos(nullptr, 200, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    host.ShowWindow(SW_SHOW);
    hiddenPane.Create(kHiddenPaneDlg, this);
    disabledPane.Create(kDisabledPaneDlg, this);
    disabledPane.SetWindowPos(nullptr, 10, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    disabledPane.ShowWindow(SW_SHOW);
    disabledPane.EnableWindow(FALSE);
    return TRUE;
  }
};

// The name of the control that has the focus (X's focus being in the main window).
std::string focusName(MainDlg& main) {
  if (x11::inputFocus() != static_cast<unsigned long>(main.widget()->winId())) return "X focus elsewhere";
  CWnd* f = CWnd::GetFocus();
  QWidget* qf = QApplication::focusWidget();
  if (f == nullptr) return "none";
  if (f == main.host.tabs() || (qf != nullptr && qf->parentWidget() == main.host.tabs()->widget())) return "tabs";
  switch (f->GetDlgCtrlID()) {
    case kTree: return "tree";
    case kSearch: return "search";
    case kSave: return "save";
    case kRefresh: return "refresh";
    case kName: return "name";
    case kPort: return "port";
    case kSerial: return "serial";
    case kBaud: return "baud";
    case kAddr: return "addr";
    case kPaneEdit: return "pane";
    case kOff: return "off";
    case kGone: return "gone";
    default: return "id " + std::to_string(f->GetDlgCtrlID());
  }
}

// The focus after each of the keys, one key at a time.
std::vector<std::string> walk(MainDlg& main, const std::string& key, int presses) {
  std::vector<std::string> seen;
  for (int i = 0; i < presses; ++i) {
    const std::string before = focusName(main);
    x11::keys(key);
    // The key has arrived once the focus moved (or after a while, for a key that moves nothing).
    mfc::pumpUntil([&] { return focusName(main) != before; }, 1500);
    seen.push_back(focusName(main));
  }
  return seen;
}

class TabOrder : public xkeyboard::Test {
 protected:
  void SetUp() override {
    xkeyboard::Test::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(main.Create(kMainDlg, nullptr));
    main.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    main.ShowWindow(SW_SHOW);
    ASSERT_TRUE(hasKeyboard(main.widget())) << focusDescription();
    ASSERT_EQ(focusName(main), "tree");
  }
  void TearDown() override { main.DestroyWindow(); }
  MainDlg main;
};

// Tab goes from the window's own controls into the pane at its place, through the tab row and the
// shown page's controls to the pane's buttons, and comes round; Shift+Tab goes back the same way.
// Hidden and disabled windows and controls are skipped.
TEST_F(TabOrder, TabEntersThePanesAndThePageAtTheirPlaceAndComesRound) {
  EXPECT_EQ(walk(main, "Tab", 7),
            (std::vector<std::string>{"search", "tabs", "name", "port", "save", "refresh", "tree"}));
  EXPECT_EQ(walk(main, "shift+Tab", 7),
            (std::vector<std::string>{"refresh", "save", "port", "name", "tabs", "search", "tree"}));
}

// Ctrl+Tab turns the page and keeps the keyboard in the sheet: on the new page's first tab stop,
// and a second Ctrl+Tab turns it again; from the tab row it stays on the row, as do the arrows.
TEST_F(TabOrder, CtrlTabAndTheArrowsTurnThePagesAndKeepTheKeyboardInTheSheet) {
  walk(main, "Tab", 4);
  ASSERT_EQ(focusName(main), "port");
  EXPECT_EQ(walk(main, "ctrl+Tab", 2), (std::vector<std::string>{"serial", "name"}));
  EXPECT_EQ(main.host.tabs()->GetCurSel(), 0);
  EXPECT_EQ(walk(main, "ctrl+shift+Tab", 1), (std::vector<std::string>{"serial"}));
  EXPECT_EQ(main.host.tabs()->GetCurSel(), 1);
  // The second page's order: its one usable edit, its list and its address, then the host's
  // buttons. Tab leaves the address from whichever of its fields has the caret.
  EXPECT_EQ(walk(main, "Tab", 2), (std::vector<std::string>{"baud", "addr"}));
  x11::type("10.1.2");
  EXPECT_EQ(walk(main, "Tab", 2), (std::vector<std::string>{"save", "refresh"}));
  EXPECT_EQ(walk(main, "shift+Tab", 5), (std::vector<std::string>{"save", "addr", "baud", "serial", "tabs"}));

  // From the row: Ctrl+Tab and the arrows turn the page, the focus stays on the row.
  x11::keys("ctrl+Tab");
  ASSERT_TRUE(mfc::pumpUntil([&] { return main.host.tabs()->GetCurSel() == 0; }, 3000));
  EXPECT_EQ(focusName(main), "tabs");
  x11::keys("Right");
  ASSERT_TRUE(mfc::pumpUntil([&] { return main.host.tabs()->GetCurSel() == 1; }, 3000));
  EXPECT_EQ(focusName(main), "tabs");
  x11::keys("Left");
  ASSERT_TRUE(mfc::pumpUntil([&] { return main.host.tabs()->GetCurSel() == 0; }, 3000));
  EXPECT_EQ(focusName(main), "tabs");
  EXPECT_EQ(walk(main, "Tab", 1), (std::vector<std::string>{"name"}));
  // What is typed reaches the control Tab reached.
  EXPECT_TRUE(typesInto(main.host.pages[0].GetDlgItem(kName), "IPC", "IPC"));
}

}  // namespace taborder
