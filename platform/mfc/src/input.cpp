// Input as window messages: every mouse and key event for a widget of this layer becomes a MSG
// for the nearest window, passes PreTranslateMessage of that window and each of its parents, and
// then reaches the window's message map (dialogs and frames) or the control's own handling.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWindow>

#include <vector>

#include <win/clock.h>

#include "internal.h"

namespace mfc {

namespace {

QPoint gCursor;
Qt::KeyboardModifiers gModifiers;
Qt::MouseButtons gButtons;
bool gKeyDown[256] = {};

UINT virtualKey(const QKeyEvent* e) {
  int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<UINT>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<UINT>('0' + (k - Qt::Key_0));
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    default: return 0;
  }
}

}  // namespace

UINT virtualKeyOf(const QKeyEvent* e) { return virtualKey(e); }

namespace {

UINT mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  UINT f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

UINT mouseMessage(const QMouseEvent* e) {
  bool right = e->button() == Qt::RightButton;
  switch (e->type()) {
    case QEvent::MouseButtonPress: return right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    case QEvent::MouseButtonRelease: return right ? WM_RBUTTONUP : WM_LBUTTONUP;
    case QEvent::MouseButtonDblClick: return right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
    case QEvent::MouseMove: return WM_MOUSEMOVE;
    default: return 0;
  }
}

class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return mouse(o, static_cast<QMouseEvent*>(e));
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return key(o, static_cast<QKeyEvent*>(e));
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        focus(o, e->type() == QEvent::FocusIn);
        return false;
      default:
        return false;
    }
  }

 private:
  // Qt hands an unhandled input event on to the parent widget; the message was already made then.
  // The same event object, kind, time and place mean the same input.
  struct Stamp {
    const QEvent* event = nullptr;
    QEvent::Type type = QEvent::None;
    quint64 time = 0;
    QPointF where;
    int key = 0;
    bool operator==(const Stamp&) const = default;
  };
  bool seen(const Stamp& s) {
    if (s == last_) return true;
    last_ = s;
    return false;
  }

  // The window of this layer that input for w belongs to: none when a window of another kind
  // (a message box, a menu, a combo's drop-down list) lies in between.
  static CWnd* inputTarget(const QWidget* w) {
    for (; w != nullptr; w = w->parentWidget()) {
      if (WidgetRecord* rec = recordOf(w); rec != nullptr && rec->current != nullptr) return rec->current;
      if (w->isWindow()) return nullptr;
    }
    return nullptr;
  }

  static bool preTranslate(CWnd* target, MSG* msg) {
    noteMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // Each window from the target up to its top-level window may consume the message. An owned
    // window's input is its own: the walk stops there and the message goes on to the target (on
    // Windows the tool window's own dialog handling takes what is meant for its controls).
    for (CWnd* w = target; w != nullptr; w = w->GetParent()) {
      if (w->PreTranslateMessage(msg)) return true;
      if (recordOf(msg->hwnd) == nullptr) return true;  // the window went away meanwhile
      QWidget* qw = w->widget();
      if (qw == nullptr || qw->isWindow()) break;
    }
    return false;
  }

  bool mouse(QObject* o, QMouseEvent* e) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || !w->isWidgetType()) return false;
    gCursor = e->globalPosition().toPoint();
    gModifiers = e->modifiers();
    gButtons = e->buttons();
    if (seen(Stamp{e, e->type(), e->timestamp(), e->globalPosition(), static_cast<int>(e->buttons())})) return false;
    // A template's static, frame or group box takes no mouse input: Qt hands the event on to the
    // window below, whose message it is, at that point in its client coordinates.
    if (WidgetRecord* own = recordOf(w); own != nullptr && own->mouseTransparent) return false;
    CWnd* target = inputTarget(w);
    if (target == nullptr) return false;
    WidgetRecord* rec = recordOf(target);
    UINT message = mouseMessage(e);
    if (message == 0 || rec == nullptr) return false;
    QPoint local = rec->widget->mapFromGlobal(e->globalPosition().toPoint());
    MSG msg{rec->hwnd, message, mouseFlags(e->buttons(), e->modifiers()), MAKELPARAM(local.x(), local.y()),
            static_cast<DWORD>(win::clock::tickMs()), POINT{gCursor.x(), gCursor.y()}};
    if (preTranslate(target, &msg)) return true;
    CWnd* now = CWnd::FromHandle(msg.hwnd);
    if (now == nullptr) return true;
    now->WindowProc(msg.message, msg.wParam, msg.lParam);
    // Dialogs and frames are this layer's own windows: the message was their whole handling.
    // Controls go on with Qt's handling (a subclass handler saw the message first).
    return dynamic_cast<WindowWidget*>(rec->widget) != nullptr && rec->widget == w;
  }

  bool key(QObject* o, QKeyEvent* e) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr) return false;
    gModifiers = e->modifiers();
    UINT vk = virtualKey(e);
    if (vk != 0 && vk < 256) gKeyDown[vk] = e->type() == QEvent::KeyPress;
    if (seen(Stamp{e, e->type(), e->timestamp(), QPointF(), e->key() | (e->isAutoRepeat() ? 1 << 30 : 0)})) return false;
    CWnd* target = inputTarget(w);
    if (target == nullptr || vk == 0) return false;
    WidgetRecord* rec = recordOf(target);
    if (rec == nullptr) return false;
    UINT message = e->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
    LPARAM lp = MAKELPARAM(e->isAutoRepeat() ? 2 : 1, e->isAutoRepeat() ? 0x4000 : 0);
    MSG msg{rec->hwnd, message, vk, lp, static_cast<DWORD>(win::clock::tickMs()), POINT{gCursor.x(), gCursor.y()}};
    if (preTranslate(target, &msg)) return true;
    CWnd* now = CWnd::FromHandle(msg.hwnd);
    if (now == nullptr) return true;
    if (dynamic_cast<WindowWidget*>(rec->widget) != nullptr) now->WindowProc(msg.message, msg.wParam, msg.lParam);
    return false;
  }

  static void focus(QObject* o, bool in) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr) return;
    WidgetRecord* rec = recordOf(w);
    if (rec == nullptr) return;
    if (qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QPlainTextEdit*>(w) != nullptr) {
      sendCommand(w, in ? EN_SETFOCUS : EN_KILLFOCUS);
    }
  }

  Stamp last_;
};

}  // namespace

// --- activation -----------------------------------------------------------------------------------
// Windows activates a top-level window it shows (modal dialogs, modeless ones, message boxes,
// choosers) and gives the keyboard focus to its first tab-stop control or the one its set-up chose;
// when an active window goes, its owner is activated again and its control that had the focus has
// it again. A window manager would do part of it; without one the X focus follows the pointer, so
// the layer asks for the activation itself (on xcb without a window manager Qt then sets the X
// input focus).

bool ownedBy(const QWidget* owner, const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
    p = p->window();
    if (p == owner) return true;
  }
  return false;
}

QWidget* unblockedWindow(QWidget* top) {
  QWidget* modal = QApplication::activeModalWidget();
  if (top == nullptr || modal == nullptr || modal == top || !modal->isVisible() || ownedBy(modal, top)) return top;
  return modal;
}

namespace {

// Whether a shown top-level window takes the activation: not menus, drop-down lists or tips, nor
// windows shown without activating.
bool takesActivation(const QWidget* w) {
  if (w == nullptr || !w->isWindow() || w->windowHandle() == nullptr) return false;
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
    case Qt::ForeignWindow: return false;
    default: break;
  }
  const Qt::WindowFlags f = w->windowFlags();
  return !w->testAttribute(Qt::WA_ShowWithoutActivating) && !(f & Qt::WindowDoesNotAcceptFocus) &&
         !(f & Qt::WindowTransparentForInput) && !(f & Qt::X11BypassWindowManagerHint);
}

class ActivationFilter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::Show && t != QEvent::Hide && t != QEvent::WindowActivate) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || !w->isWindow()) return false;
    if (t == QEvent::WindowActivate) {
      remember(w);
    } else if (t == QEvent::Show) {
      shown(w);
    } else {
      going(w);
    }
    return false;
  }

  void shown(QWidget* w) {
    if (!takesActivation(w)) return;
    // A window a modal dialog blocks stays behind it (a modal window itself is not yet counted).
    if (w->windowModality() == Qt::NonModal && unblockedWindow(w) != w) return;
    requested_ = w;
    w->activateWindow();
  }

  // An active window is hidden or destroyed: its owner, else the window active before it.
  void going(QWidget* w) {
    if (QApplication::activeWindow() != w && requested_ != w) return;
    requested_ = nullptr;
    QWidget* next = nullptr;
    if (QWidget* owner = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr;
        owner != nullptr && owner->isVisible() && !owner->isMinimized())
      next = owner;
    for (auto it = history_.rbegin(); next == nullptr && it != history_.rend(); ++it)
      if (!it->isNull() && *it != w && (*it)->isVisible() && !(*it)->isMinimized() && takesActivation(*it)) next = *it;
    // A window a modal dialog blocks hands it on to that dialog, as a disabled owner does (the
    // going window blocks nothing any more).
    if (QWidget* u = unblockedWindow(next); u != w) next = u;
    if (next == nullptr || next == w) return;
    requested_ = next;
    next->activateWindow();
  }

 private:
  void remember(QWidget* w) {
    std::erase_if(history_, [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; });
    history_.emplace_back(w);
  }

  std::vector<QPointer<QWidget>> history_;  // the windows activated, latest last
  QPointer<QWidget> requested_;             // the window last asked to be active
};

ActivationFilter* gActivation = nullptr;

void installActivationFilter() {
  gActivation = new ActivationFilter;
  QCoreApplication::instance()->installEventFilter(gActivation);
}
Q_COREAPP_STARTUP_FUNCTION(installActivationFilter)

}  // namespace

void windowGoing(QWidget* w) {
  if (gActivation != nullptr && w != nullptr && w->isWindow() && w->isVisible()) gActivation->going(w);
}

void installInputFilter() {
  static InputFilter* filter = nullptr;
  if (filter != nullptr || QCoreApplication::instance() == nullptr) return;
  filter = new InputFilter;
  QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace mfc

BOOL GetCursorPos(LPPOINT p) {
  if (p == nullptr) return FALSE;
  *p = POINT{mfc::gCursor.x(), mfc::gCursor.y()};
  return TRUE;
}

DWORD GetMessagePos() {
  return MAKELONG(static_cast<WORD>(mfc::gCursor.x()), static_cast<WORD>(mfc::gCursor.y()));
}

SHORT GetKeyState(int vk) {
  bool down = false;
  switch (vk) {
    case VK_CONTROL: down = (mfc::gModifiers & Qt::ControlModifier) != 0; break;
    case VK_SHIFT: down = (mfc::gModifiers & Qt::ShiftModifier) != 0; break;
    case VK_MENU: down = (mfc::gModifiers & Qt::AltModifier) != 0; break;
    case VK_LBUTTON: down = (mfc::gButtons & Qt::LeftButton) != 0; break;
    case VK_RBUTTON: down = (mfc::gButtons & Qt::RightButton) != 0; break;
    default: down = vk > 0 && vk < 256 && mfc::gKeyDown[vk]; break;
  }
  return down ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }
