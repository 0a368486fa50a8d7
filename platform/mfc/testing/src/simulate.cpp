#include <mfc/simulate.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "internal.h"
#include "widgets.h"

// Qt's own entry points for platform input, exported for test drivers: the event goes the way a
// window system event goes (top-level window, childAt, implicit grab, popups, modal blocking,
// double-click detection, shortcuts).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace mfc::simulate {

namespace {

Qt::KeyboardModifiers mods(UINT m) {
  Qt::KeyboardModifiers k;
  if (m & MK_CONTROL) k |= Qt::ControlModifier;
  if (m & MK_SHIFT) k |= Qt::ShiftModifier;
  return k;
}

Qt::MouseButton qtButton(Button b) { return b == Button::Left ? Qt::LeftButton : Qt::RightButton; }

// --- which window is on top ----------------------------------------------------------------------
// The offscreen platform keeps no stacking order (and its screen is smaller than the main window),
// so the order is kept here as Windows keeps it: a window comes to the top when it is shown, raised
// or activated; an owned window stays above its owner; stay-on-top windows above all others.

std::vector<QPointer<QWidget>>& stacking() {
  static std::vector<QPointer<QWidget>> order;
  return order;
}

class StackingFilter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto t = e->type();
    if (t != QEvent::Show && t != QEvent::ZOrderChange && t != QEvent::WindowActivate) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || !w->isWindow()) return false;
    auto& order = stacking();
    std::erase_if(order, [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; });
    order.emplace_back(w);
    return false;
  }
};

void installStackingFilter() { QCoreApplication::instance()->installEventFilter(new StackingFilter); }
Q_COREAPP_STARTUP_FUNCTION(installStackingFilter)

int stackRank(const QWidget* w) {
  const auto& order = stacking();
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == w) return static_cast<int>(i) + 1;
  }
  return 0;  // shown before the order was kept
}

bool takesMouse(const QWidget* w, const QPoint& global) {
  return w->isVisible() && !w->isMinimized() && w->windowHandle() != nullptr &&
         !w->testAttribute(Qt::WA_TransparentForMouseEvents) &&
         !(w->windowFlags() & Qt::WindowTransparentForInput) && w->windowType() != Qt::ToolTip &&
         w->windowHandle()->geometry().contains(global);  // the window system's place: a state
                                                           // change (full screen) moves it first
}

// The top-level window that a click at a screen point lands on.
QWidget* topLevelAt(const QPoint& global) {
  if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && takesMouse(popup, global)) return popup;
  std::vector<QWidget*> hits;
  const auto all = QApplication::topLevelWidgets();
  for (QWidget* w : all) {
    if (takesMouse(w, global)) hits.push_back(w);
  }
  if (hits.empty()) return nullptr;
  auto above = [&](QWidget* a, QWidget* b) {  // a lies above b
    bool ta = (a->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
    bool tb = (b->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
    if (ta != tb) return ta;
    if (mfc::ownedBy(b, a)) return true;
    if (mfc::ownedBy(a, b)) return false;
    return stackRank(a) > stackRank(b);
  };
  QWidget* top = hits.front();
  for (QWidget* w : hits) {
    if (above(w, top)) top = w;
  }
  for (bool changed = true; changed;) {  // an owned window stays above its owner whatever the order
    changed = false;
    for (QWidget* w : hits) {
      if (w != top && mfc::ownedBy(top, w)) {
        top = w;
        changed = true;
      }
    }
  }
  return top;
}

// --- mouse -----------------------------------------------------------------------------------------

int gTime = 100000;               // event time in ms, as the window system stamps it
Qt::MouseButtons gHeld;           // buttons the hand holds down
QPointer<QWindow> gGrab;          // the window that took the press while a button is held

// Clicks apart in time, so that two separate clicks never make a double click.
void pauseBeforeClick() { gTime += QApplication::doubleClickInterval() + 100; }

void activateOnPress(QWidget* top) {
  // A press activates the window under it, as the window manager does; never past a modal dialog.
  if (top->windowType() == Qt::Popup || top->isActiveWindow()) return;
  if (top->testAttribute(Qt::WA_ShowWithoutActivating) || (top->windowFlags() & Qt::WindowDoesNotAcceptFocus)) return;
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != top && !mfc::ownedBy(modal, top)) return;
  top->activateWindow();
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  if (QApplication::activeWindow() != top) QApplication::setActiveWindow(top);
  QT_WARNING_POP
}

void mouseAt(QPoint global, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons state, UINT m) {
  QWindow* window = nullptr;
  bool grabbed = gGrab != nullptr && (type == QEvent::MouseButtonRelease || (type == QEvent::MouseMove && gHeld != Qt::NoButton));
  if (grabbed) {
    window = gGrab;
  } else {
    QWidget* top = topLevelAt(global);
    if (top == nullptr) return;  // nothing of this program under the pointer
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      activateOnPress(top);
      if (gHeld == Qt::NoButton) gGrab = top->windowHandle();
    }
    window = top->windowHandle();
  }
  if (window == nullptr) return;
  if (type == QEvent::MouseButtonPress) gHeld |= button;
  if (type == QEvent::MouseButtonRelease) gHeld &= ~button;
  QPointF local = window->mapFromGlobal(global);
  qt_handleMouseEvent(window, local, QPointF(global), state, button, type, mods(m), ++gTime);
  if (gHeld == Qt::NoButton) gGrab = nullptr;
}

QPoint globalOf(CWnd* wnd, POINT at) {
  QWidget* w = wnd != nullptr ? wnd->widget() : nullptr;
  return w != nullptr ? w->mapToGlobal(QPoint(at.x, at.y)) : QPoint(-100000, -100000);
}

void pressAt(QPoint g, Qt::MouseButton b, UINT m) {
  mouseAt(g, QEvent::MouseButtonPress, b, gHeld | b, m);
}

void releaseAt(QPoint g, Qt::MouseButton b, UINT m) { mouseAt(g, QEvent::MouseButtonRelease, b, gHeld & ~b, m); }

void clickAt(QPoint g, Qt::MouseButton b, UINT m) {
  pauseBeforeClick();
  pressAt(g, b, m);
  releaseAt(g, b, m);
}

// --- keys ------------------------------------------------------------------------------------------

int qtKey(UINT vk) {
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

// The window that keyboard input goes to: the one holding the focus, else the active one.
QWindow* keyWindow(CWnd* fallback) {
  QWidget* top = nullptr;
  if (QWidget* popup = QApplication::activePopupWidget()) top = popup;
  if (top == nullptr && QApplication::focusWidget() != nullptr) top = QApplication::focusWidget()->window();
  if (top == nullptr) top = QApplication::activeWindow();
  if (top == nullptr && fallback != nullptr && fallback->widget() != nullptr) top = fallback->widget()->window();
  return top != nullptr ? top->windowHandle() : nullptr;
}

void keyEvent(CWnd* fallback, QEvent::Type type, int key, Qt::KeyboardModifiers m, const QString& text) {
  QWindow* w = keyWindow(fallback);
  if (w == nullptr) return;
  qt_handleKeyEvent(w, type, key, m, text, false, 1);
}

// A key with the modifiers held around it, as a keyboard sends them.
void keyStroke(CWnd* fallback, int key, Qt::KeyboardModifiers m, const QString& text) {
  Qt::KeyboardModifiers held;
  if (m & Qt::ControlModifier) keyEvent(fallback, QEvent::KeyPress, Qt::Key_Control, held |= Qt::ControlModifier, {});
  if (m & Qt::ShiftModifier) keyEvent(fallback, QEvent::KeyPress, Qt::Key_Shift, held |= Qt::ShiftModifier, {});
  keyEvent(fallback, QEvent::KeyPress, key, m, text);
  keyEvent(fallback, QEvent::KeyRelease, key, m, text);
  if (m & Qt::ShiftModifier) keyEvent(fallback, QEvent::KeyRelease, Qt::Key_Shift, held &= ~Qt::ShiftModifier, {});
  if (m & Qt::ControlModifier) keyEvent(fallback, QEvent::KeyRelease, Qt::Key_Control, held &= ~Qt::ControlModifier, {});
}

QString keyText(UINT vk, UINT m) {
  if (m & MK_CONTROL) return {};
  if (vk >= 'A' && vk <= 'Z') return QString(QChar((m & MK_SHIFT) ? vk : vk - 'A' + 'a'));
  if (vk >= '0' && vk <= '9') return QString(QChar(vk));
  if (vk == VK_SPACE) return QStringLiteral(" ");
  if (vk == VK_OEM_PERIOD) return QStringLiteral(".");
  return {};
}

// The key a character is typed with (Qt's key codes are the upper-case Latin-1 codes).
int charKey(char32_t c) {
  if (c >= 'a' && c <= 'z') return Qt::Key_A + static_cast<int>(c - 'a');
  if (c >= 0x20 && c < 0x7f) return static_cast<int>(c);
  return Qt::Key_unknown;
}

}  // namespace

void press(CWnd* wnd, POINT at, Button b, UINT m) {
  pauseBeforeClick();
  pressAt(globalOf(wnd, at), qtButton(b), m);
}
void release(CWnd* wnd, POINT at, Button b, UINT m) { releaseAt(globalOf(wnd, at), qtButton(b), m); }

void click(CWnd* wnd, POINT at, Button b, UINT m) { clickAt(globalOf(wnd, at), qtButton(b), m); }

void doubleClick(CWnd* wnd, POINT at, Button b, UINT m) {
  // Two clicks within the double-click time: the window system turns the second press into the
  // double click.
  QPoint g = globalOf(wnd, at);
  clickAt(g, qtButton(b), m);
  pressAt(g, qtButton(b), m);
  releaseAt(g, qtButton(b), m);
}

void move(CWnd* wnd, POINT to, UINT m, bool leftDown) {
  Qt::MouseButtons state = (gHeld & ~Qt::MouseButtons(Qt::LeftButton)) | (leftDown ? Qt::LeftButton : Qt::NoButton);
  mouseAt(globalOf(wnd, to), QEvent::MouseMove, Qt::NoButton, state, m);
}

void key(CWnd* wnd, UINT vk, UINT m) {
  int k = qtKey(vk);
  if (k == 0) return;
  keyStroke(wnd, k, mods(m), keyText(vk, m));
}

bool clickControl(CWnd* parent, int id, Button b, UINT m) {
  CWnd* control = parent != nullptr ? parent->GetDlgItem(id) : nullptr;
  QWidget* w = control != nullptr ? control->widget() : nullptr;
  if (w == nullptr || !w->isVisible()) return false;
  click(control, POINT{w->width() / 2, w->height() / 2}, b, m);
  return true;
}

namespace {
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
  click(tree, POINT{tree->widget()->width() / 2, tree->widget()->height() - 3}, b);
}

bool clickListItem(CListCtrl* list, int item, Button b, bool dbl) {
  auto* t = list != nullptr ? dynamic_cast<QTableWidget*>(list->widget()) : nullptr;
  if (t == nullptr || item < 0 || item >= t->rowCount()) return false;
  t->scrollToItem(t->item(item, 0));
  int column = 0;
  while (column < t->columnCount() - 1 && t->columnWidth(column) == 0) ++column;  // a hidden first column
  QRect r = t->visualRect(t->model()->index(item, column));
  QPoint p = t->viewport()->mapTo(t, r.center());
  dbl ? doubleClick(list, POINT{p.x(), p.y()}, b) : click(list, POINT{p.x(), p.y()}, b);
  return true;
}

bool clickListHeader(CListCtrl* list, int column) {
  auto* t = list != nullptr ? dynamic_cast<QTableWidget*>(list->widget()) : nullptr;
  if (t == nullptr || column < 0 || column >= t->columnCount() || !t->isVisible()) return false;
  QHeaderView* h = t->horizontalHeader();
  if (h->isHidden() || h->sectionSize(column) == 0) return false;
  // As the user does, the list is scrolled sideways first to bring the column into sight.
  if (const int top = t->rowAt(0); top >= 0) t->scrollTo(t->model()->index(top, column));
  const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
  if (x < 0 || x >= h->viewport()->width()) return false;  // out of sight
  const QPoint p = h->viewport()->mapTo(t, QPoint(x, h->height() / 2));
  click(list, POINT{p.x(), p.y()});
  return true;
}

namespace {
QStyleOptionSlider sliderOption(QSlider* s) {
  QStyleOptionSlider o;
  o.initFrom(s);
  o.orientation = s->orientation();
  o.minimum = s->minimum();
  o.maximum = s->maximum();
  o.sliderPosition = s->sliderPosition();
  o.sliderValue = s->value();
  o.singleStep = s->singleStep();
  o.pageStep = s->pageStep();
  o.tickPosition = s->tickPosition();
  o.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  return o;
}
}  // namespace

POINT sliderThumb(CSliderCtrl& slider) {
  auto* s = qobject_cast<QSlider*>(slider.widget());
  if (s == nullptr) return POINT{};
  const QStyleOptionSlider o = sliderOption(s);
  const QPoint c = s->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, s).center();
  return POINT{c.x(), c.y()};
}

POINT sliderPointOf(CSliderCtrl& slider, int value) {
  auto* s = qobject_cast<QSlider*>(slider.widget());
  if (s == nullptr) return POINT{};
  const QStyleOptionSlider o = sliderOption(s);
  const QRect groove = s->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove, s);
  const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, s);
  const int span = groove.width() - handle.width();
  const int x = groove.x() + handle.width() / 2 +
                QStyle::sliderPositionFromValue(s->minimum(), s->maximum(), value, span);
  return POINT{x, handle.center().y()};
}

bool chooseComboItem(CComboBox* combo, int index) {
  auto* c = combo != nullptr ? dynamic_cast<QComboBox*>(combo->widget()) : nullptr;
  if (c == nullptr || index < 0 || index >= c->count()) return false;
  // Open the list with a click on the field (on the arrow when the field is an edit).
  QPoint at = c->rect().center();
  if (c->isEditable()) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    at = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, c).center();
  }
  clickAt(c->mapToGlobal(at), Qt::LeftButton, 0);
  QAbstractItemView* view = c->view();
  QWidget* popup = QApplication::activePopupWidget();
  if (view == nullptr || popup == nullptr || !popup->isAncestorOf(view)) return false;
  // Walk the open list to the item with the arrow keys and take it with Enter, as a user does
  // from the keyboard (the list's place on screen is settled only once it has been painted).
  int at0 = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
  for (int guard = 0; at0 != index && guard < 2 * c->count() + 2; ++guard) {
    keyStroke(combo, at0 < index ? Qt::Key_Down : Qt::Key_Up, {}, {});
    const int now = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
    if (now == at0) break;  // an item that cannot be chosen stops the walk
    at0 = now;
  }
  if (at0 == index) keyStroke(combo, Qt::Key_Return, {}, {});
  if (QApplication::activePopupWidget() == popup) key(combo, VK_ESCAPE);  // the item was not taken
  return c->currentIndex() == index;
}

void typeText(CEdit* edit, const char* text) {
  QWidget* w = edit != nullptr ? edit->widget() : nullptr;
  if (w == nullptr) return;
  // Click into the field, select what it holds and type over it.
  click(edit, POINT{w->width() / 2, w->height() / 2});
  keyStroke(edit, Qt::Key_A, Qt::ControlModifier, {});
  QString s = QString::fromUtf8(text != nullptr ? text : "");
  if (s.isEmpty()) {
    keyStroke(edit, Qt::Key_Delete, {}, {});
    return;
  }
  for (char32_t c : s.toUcs4()) {
    if (c == '\r') continue;
    if (c == '\n') {
      keyStroke(edit, Qt::Key_Return, {}, QStringLiteral("\r"));
      continue;
    }
    QString t = QString::fromUcs4(&c, 1);
    bool upper = c >= 'A' && c <= 'Z';
    keyStroke(edit, charKey(c), upper ? Qt::ShiftModifier : Qt::KeyboardModifiers(), t);
  }
}

CWnd* windowOf(const QWidget* widget) { return mfc::wndAtOrAbove(widget); }

void dropFiles(CWnd* window, const std::vector<std::string>& paths, POINT at) {
  QWidget* w = window != nullptr ? window->widget() : nullptr;
  if (w == nullptr) return;
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
  data.setUrls(urls);
  QDropEvent drop(QPointF(at.x, at.y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  mfc::dropOn(w, &drop);
}

std::vector<UINT> programTemplates(const char* program) {
  std::vector<UINT> ids;
  std::string cmd(kListTemplatesVariable);
  cmd.append("=1 QT_QPA_PLATFORM=offscreen '").append(program).append("'");
  FILE* out = popen(cmd.c_str(), "r");
  if (out == nullptr) return ids;
  char word[32];
  unsigned id = 0;
  while (std::fscanf(out, "%31s %u", word, &id) == 2)
    if (std::string(word) == "template") ids.push_back(id);
  pclose(out);
  return ids;
}

namespace {

// Whether `text` laid out in `room` with these flags stays inside it; a line that overruns only by
// its font's descent below the last baseline still reads whole.
bool textFits(const QFontMetrics& m, const QRect& room, int flags, const QString& text) {
  if (text.isEmpty()) return true;
  const QRect needs = m.boundingRect(QRect(0, 0, room.width(), 1 << 16), flags & ~Qt::AlignVertical_Mask, text);
  return needs.width() <= room.width() && needs.height() - m.descent() <= room.height();
}

// The width a combo box gives the text of its field: the style's edit field less the margins its
// label (or line edit) keeps.
int comboTextWidth(QComboBox* combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  return field.width() - (combo->isEditable() ? 4 : 2);
}

}  // namespace

std::vector<std::string> layoutFaults(CDialog& dialog, RECT roomRect) {
  std::vector<std::string> faults;
  QWidget* top = dialog.widget();
  if (top == nullptr) return faults;
  const QRect room(QPoint(roomRect.left, roomRect.top), QPoint(roomRect.right - 1, roomRect.bottom - 1));
  const std::string dlgId = std::to_string(dialog.templateId());
  struct Shown {
    int id;
    Kind kind;
    QWidget* w;
    QRect field;  // a drop-down counts as its field: a field too tall is a fault of its own
  };
  std::vector<Shown> shown;
  auto where = [](const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  };
  // The controls are made in template order; labels and group boxes share their ID.
  const DialogTemplate* tmpl = findDialogTemplate(dialog.templateId());
  const auto& controls = dialog.controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    CWnd* c = controls[i];
    QWidget* w = c->widget();
    if (w == nullptr || !w->isVisibleTo(top) || w->width() <= 0 || w->height() <= 0) continue;
    const int id = c->GetDlgCtrlID();
    const ControlTemplate* t = nullptr;
    if (tmpl != nullptr && i < tmpl->controls.size() && static_cast<int>(tmpl->controls[i].id) == id) {
      t = &tmpl->controls[i];
    } else {
      t = dialog.controlTemplate(id);
    }
    if (t == nullptr) continue;
    const std::string name = dlgId + " " + std::to_string(id) + ": ";
    shown.push_back(Shown{id, t->kind, w, w->geometry()});
    if (!room.contains(w->geometry())) {
      faults.push_back("outside " + name + where(w->geometry()) + " not in " + where(room));
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      // A button's caption is one line per line of its text, in the room beside its box or
      // inside its frame.
      const QRect space(0, 0, b->width() - (b->isCheckable() ? 20 : 4), b->height());
      if (!textFits(b->fontMetrics(), space, Qt::AlignCenter, b->text()))
        faults.push_back("caption " + name + b->text().toStdString());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      // A label wraps at word breaks (between any two CJK characters): every line must be as
      // wide as the label at most and all lines as high as it.
      const int flags = static_cast<int>(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
      if (!textFits(l->fontMetrics(), l->contentsRect(), flags, l->text()))
        faults.push_back("caption " + name + l->text().toStdString());
    }
    if (auto* table = qobject_cast<QTableWidget*>(w); table != nullptr && !table->horizontalHeader()->isHidden()) {
      // A report list's column titles are read whole (a column of width 0 is hidden on purpose).
      QHeaderView* header = table->horizontalHeader();
      const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      for (int k = 0; k < table->columnCount(); ++k) {
        const QTableWidgetItem* h = table->horizontalHeaderItem(k);
        const int width = header->sectionSize(k);
        if (h == nullptr || width <= 0) continue;
        const int needs = header->fontMetrics().horizontalAdvance(h->text()) + margin;
        if (needs > width)
          faults.push_back("column " + name + "\"" + h->text().toStdString() + "\" needs " + std::to_string(needs) +
                           " px, the column is " + std::to_string(width));
      }
    }
    if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr) {
      // Whichever item the user chooses is shown whole in the field.
      const int room = comboTextWidth(combo);
      for (int k = 0; k < combo->count(); ++k) {
        const QString item = combo->itemText(k);
        const int needs = combo->fontMetrics().horizontalAdvance(item);
        if (needs > room)
          faults.push_back("item " + name + "\"" + item.toStdString() + "\" needs " + std::to_string(needs) +
                           " px, the field shows " + std::to_string(room));
      }
    }
    if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && (t->kind == Kind::DropList || t->kind == Kind::Combo)) {
      // Half a line of slack: the field's height is the font's, give or take its frame.
      const int needs = combo->sizeHint().height() + combo->fontMetrics().height() / 2;
      if (combo->height() > needs) {
        faults.push_back("combo " + name + "field " + std::to_string(combo->height()) + " px high, the font needs " +
                         std::to_string(needs));
        shown.back().field.setHeight(combo->sizeHint().height());
      }
    }
  }
  auto holds = [](Kind k) { return k == Kind::Tab || k == Kind::Frame; };
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Shown& a = shown[i];
      const Shown& b = shown[j];
      if (a.kind == Kind::GroupBox || b.kind == Kind::GroupBox) continue;
      const QRect ra = a.field;
      const QRect rb = b.field;
      if (!ra.intersects(rb)) continue;
      if ((holds(a.kind) && ra.contains(rb)) || (holds(b.kind) && rb.contains(ra))) continue;
      faults.push_back("overlap " + dlgId + " " + std::to_string(a.id) + ": " + where(ra) + " and " +
                       std::to_string(b.id) + " at " + where(rb));
    }
  }
  return faults;
}

}  // namespace mfc::simulate
