// The layer as a user meets it: input sent to the widget under the pointer (what Qt's own
// dispatch picks), with the placement and notification rules of the Windows controls.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

#include "test_dialogs.h"

namespace {

using mfc::Kind;
constexpr UINT kComboDialog = 9101;
constexpr UINT kCombo = 1101;
constexpr UINT kBelow = 1102;
constexpr UINT kMoved = 1103;

// clang-format off
MFC_DIALOG_TEMPLATE({kComboDialog, "combo", 300, 260, mfc::Units::Pixels, 0, {
  {kBelow, Kind::Button, "below", 10, 40, 120, 24, 0},
  {kCombo, Kind::DropList, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl", 10, 10, 120, 110, 0},
  {kMoved, Kind::DropList, "x\ny", 150, 10, 120, 24, 0},
}});
// clang-format on

// The widget Qt's dispatch gives a mouse event at a point of a window (the deepest child that
// takes mouse input there), and the point in its coordinates.
QWidget* userWidgetAt(QWidget* top, QPoint at, QPoint* local) {
  QWidget* w = top->childAt(at);
  if (w == nullptr) w = top;
  *local = w->mapFrom(top, at);
  return w;
}

void userMouse(QWidget* top, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton,
             Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton) {
  QPoint local;
  QWidget* w = userWidgetAt(top, at, &local);
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), type == QEvent::MouseMove ? Qt::NoButton : button,
                buttons, mods);
  QApplication::sendEvent(w, &e);
}

void userClick(QWidget* top, QPoint at, Qt::KeyboardModifiers mods = {}) {
  userMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
  userMouse(top, QEvent::MouseButtonRelease, at, Qt::NoButton, mods);
}

void userDoubleClick(QWidget* top, QPoint at) {
  userClick(top, at);
  userMouse(top, QEvent::MouseButtonDblClick, at);
  userMouse(top, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

class ComboDlg : public CDialog {
 public:
  ComboDlg() : CDialog(kComboDialog) {}
  int belowClicks = 0;
  void OnBelow() { ++belowClicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ComboDlg, CDialog)
  ON_BN_CLICKED(kBelow, OnBelow)
END_MESSAGE_MAP()

TEST(DropDownCombo, TheGivenHeightIsTheListsAndTheFieldCoversNoNeighbour) {
  mfc::ScriptedPrompts prompts;
  ComboDlg dlg;
  ASSERT_TRUE(dlg.Create(kComboDialog, nullptr));
  dlg.ShowWindow(SW_SHOW);
  auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(kCombo));
  auto* field = dynamic_cast<QComboBox*>(combo->widget());
  ASSERT_NE(field, nullptr);
  CRect r;
  combo->GetWindowRect(&r);
  EXPECT_LE(r.Height(), field->sizeHint().height());
  EXPECT_LT(r.Height(), 30);

  // The button laid below the field, under the combo's given height, takes the click.
  userClick(dlg.widget(), QPoint(60, 52));
  EXPECT_EQ(dlg.belowClicks, 1);

  // The dropped list is bounded by the given height.
  combo->ShowDropDown(TRUE);
  QWidget* popup = field->view()->window();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_LE(popup->height(), 110 - r.Height());
  EXPECT_GE(popup->height(), field->view()->sizeHintForRow(0));
  combo->ShowDropDown(FALSE);

  // MoveWindow and SetWindowPos give the list's height too.
  CWnd* moved = dlg.GetDlgItem(kMoved);
  moved->MoveWindow(150, 60, 120, 200);
  CRect m;
  moved->GetWindowRect(&m);
  EXPECT_EQ(m.Height(), r.Height());
  EXPECT_EQ(m.Width(), 120);
  moved->SetWindowPos(nullptr, 150, 100, 100, 300, SWP_NOZORDER);
  moved->GetWindowRect(&m);
  EXPECT_EQ(m.Height(), r.Height());
  EXPECT_EQ(m.Width(), 100);
  dlg.DestroyWindow();
}


}  // namespace
