/*
 * Plays mouse and keyboard input into the widgets behind the MFC-style windows by building Qt
 * events and sending them directly, so the handlers have run by the time a call returns. Tree and
 * list helpers first turn an item into a point in the control's own coordinates, then go through
 * the same click path as a bare point. Combo boxes and line edits are changed through their
 * widget's methods instead of through events. Helpers that return a bool give false when the
 * control or item can't be reached.
 */
#include <mfc/simulate.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTreeWidget>

#include "widgets.h"

namespace mfc::simulate {

namespace {

Qt::KeyboardModifiers mods(UINT m) {
  Qt::KeyboardModifiers k;
  if (m & MK_CONTROL) k |= Qt::ControlModifier;
  if (m & MK_SHIFT) k |= Qt::ShiftModifier;
  return k;
}

Qt::MouseButton qtButton(Button b) { return b == Button::Left ? Qt::LeftButton : Qt::RightButton; }

// The widget that receives mouse input at a point of the window (an item view's viewport).
QWidget* receiverAt(QWidget* w, QPoint& at) {
  // Item views handle mouse events on their viewport, whose origin can lie inside the frame and
  // below a header, so the point is remapped as well as the receiver.
  if (auto* view = qobject_cast<QAbstractScrollArea*>(w)) {
    at = view->viewport()->mapFrom(w, at);
    return view->viewport();
  }
  return w;
}

// A window without a widget is skipped silently. The button is the one that caused the event,
// while buttons are those held once it has happened, so a release passes none and a move names no
// causing button.
void mouse(CWnd* wnd, QEvent::Type type, POINT at, Qt::MouseButton button, Qt::MouseButtons buttons, UINT m) {
  QWidget* w = wnd != nullptr ? wnd->widget() : nullptr;
  if (w == nullptr) return;
  QPoint p(at.x, at.y);
  QWidget* r = receiverAt(w, p);
  QMouseEvent e(type, QPointF(p), QPointF(r->mapToGlobal(p)), button, buttons, mods(m));
  QApplication::sendEvent(r, &e);
}

int qtKey(UINT vk) {
  // Letters and digits map by offset, so 'C' gives Key_A + 2. Codes not handled here give 0, and
  // key() still sends its two events with that value.
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
  if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
  switch (vk) {
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_RETURN: return Qt::Key_Return;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_SPACE: return Qt::Key_Space;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_OEM_PERIOD: return Qt::Key_Period;
    default: return 0;
  }
}

}  // namespace

void press(CWnd* wnd, POINT at, Button b, UINT m) { mouse(wnd, QEvent::MouseButtonPress, at, qtButton(b), qtButton(b), m); }
void release(CWnd* wnd, POINT at, Button b, UINT m) { mouse(wnd, QEvent::MouseButtonRelease, at, qtButton(b), Qt::NoButton, m); }

void click(CWnd* wnd, POINT at, Button b, UINT m) {
  press(wnd, at, b, m);
  release(wnd, at, b, m);
}

// Follows the order Qt delivers: press, release, double-click in place of a second press, then the
// final release.
void doubleClick(CWnd* wnd, POINT at, Button b, UINT m) {
  click(wnd, at, b, m);
  mouse(wnd, QEvent::MouseButtonDblClick, at, qtButton(b), qtButton(b), m);
  release(wnd, at, b, m);
}

void move(CWnd* wnd, POINT to, UINT m, bool leftDown) {
  mouse(wnd, QEvent::MouseMove, to, Qt::NoButton, leftDown ? Qt::LeftButton : Qt::NoButton, m);
}

void key(CWnd* wnd, UINT vk, UINT m) {
  QWidget* w = wnd != nullptr ? wnd->widget() : nullptr;
  if (w == nullptr) return;
  QWidget* target = QApplication::focusWidget();
  // Keys go to the focused widget only when it lies inside this window; otherwise the window's own
  // widget gets them, so focus elsewhere doesn't divert the input.
  if (target == nullptr || !w->isAncestorOf(target)) target = w;
  QKeyEvent down(QEvent::KeyPress, qtKey(vk), mods(m));
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, qtKey(vk), mods(m));
  QApplication::sendEvent(target, &up);
}

namespace {
// Finds a point by probing the row's middle line pixel by pixel from the left until the hit test
// reports the wanted part of this item. A row from 20 to 36 is probed at y = 28. It fails when no
// pixel matches, for example when a check box is asked for and the row shows none.
bool treePoint(CTreeCtrl* tree, HTREEITEM item, bool onCheckBox, POINT* out) {
  RECT r{};
  if (tree == nullptr || !tree->GetItemRect(item, &r, FALSE)) return false;
  int y = (r.top + r.bottom) / 2;
  for (int x = r.left; x < r.right; ++x) {
    UINT flags = 0;
    if (tree->HitTest(CPoint(x, y), &flags) != item) continue;
    bool box = (flags & TVHT_ONITEMSTATEICON) != 0;
    bool label = (flags & TVHT_ONITEMLABEL) != 0;
    if ((onCheckBox && box) || (!onCheckBox && label)) {
      *out = POINT{x, y};
      return true;
    }
  }
  return false;
}
}  // namespace

bool clickTreeItem(CTreeCtrl* tree, HTREEITEM item, Button b, bool onCheckBox) {
  POINT p{};
  if (!treePoint(tree, item, onCheckBox, &p)) return false;
  click(tree, p, b);
  return true;
}

bool doubleClickTreeItem(CTreeCtrl* tree, HTREEITEM item) {
  POINT p{};
  if (!treePoint(tree, item, false, &p)) return false;
  doubleClick(tree, p);
  return true;
}

void clickTreeBlank(CTreeCtrl* tree, Button b) {
  if (tree == nullptr || tree->widget() == nullptr) return;
  // Takes the middle of the width, 3 pixels above the bottom edge: (100, 97) in a 200 by 100 tree.
  // No hit test is made, so the rows must end above that point.
  click(tree, POINT{tree->widget()->width() / 2, tree->widget()->height() - 3}, b);
}

bool clickListItem(CListCtrl* list, int item, Button b, bool dbl) {
  auto* t = list != nullptr ? dynamic_cast<QTableWidget*>(list->widget()) : nullptr;
  if (t == nullptr || item < 0 || item >= t->rowCount()) return false;
  // Scroll first: the cell rectangle read below depends on the scroll position.
  t->scrollToItem(t->item(item, 0));
  int column = 0;
  while (column < t->columnCount() - 1 && t->columnWidth(column) == 0) ++column;  // a hidden first column
  QRect r = t->visualRect(t->model()->index(item, column));
  // The rectangle is in viewport coordinates, but mouse() expects the widget's and maps back to
  // the viewport itself.
  QPoint p = t->viewport()->mapTo(t, r.center());
  dbl ? doubleClick(list, POINT{p.x(), p.y()}, b) : click(list, POINT{p.x(), p.y()}, b);
  return true;
}

bool chooseComboItem(CComboBox* combo, int index) {
  auto* c = combo != nullptr ? dynamic_cast<QComboBox*>(combo->widget()) : nullptr;
  if (c == nullptr || index < 0 || index >= c->count()) return false;
  if (c->currentIndex() == index) return true;  // choosing the shown item changes nothing
  c->setCurrentIndex(index);  // signals on: this is the user's change
  return true;
}

void typeText(CEdit* edit, const char* text) {
  auto* e = edit != nullptr ? dynamic_cast<QLineEdit*>(edit->widget()) : nullptr;
  if (e == nullptr) {
    if (edit != nullptr) edit->SetWindowText(text);
    return;
  }
  // Clearing and then inserting puts the new text through the line edit's validator and length
  // limit. Null text just leaves the field empty.
  e->clear();
  e->insert(QString::fromUtf8(text != nullptr ? text : ""));
}

}  // namespace mfc::simulate
