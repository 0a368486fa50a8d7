// Input as window messages: every mouse and key event for a widget of this layer becomes a MSG
// for the nearest window, passes PreTranslateMessage of that window and each of its parents, and
// then reaches the window's message map (dialogs and frames) or the control's own handling.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <mfc/window_extras.h>
#include <win/clock.h>

#include "internal.h"
#include "widgets.h"

namespace mfc {

namespace {

QPoint gCursor;
std::optional<QPoint> gCursorOverride;  // the place GetCursorPos answers while the layer runs a handler for it
Qt::KeyboardModifiers gModifiers;
Qt::MouseButtons gButtons;
bool gKeyDown[256] = {};
// Alt went down with no other key or button since: its release puts the window in menu mode.
bool gAltAlone = false;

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
    case Qt::Key_Menu: return VK_APPS;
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

bool takesActivation(const QWidget* w);

class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    captureEvent(o, e);
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return mouse(o, static_cast<QMouseEvent*>(e));
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return key(o, static_cast<QKeyEvent*>(e));
      case QEvent::ShortcutOverride:
        asked(static_cast<QKeyEvent*>(e));
        holdAsked(o, static_cast<QKeyEvent*>(e));
        return false;
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        focus(o, static_cast<QFocusEvent*>(e));
        return false;
      case QEvent::ContextMenu:
        // The Menu key's own menu event: the key's WM_CONTEXTMENU stands for it (an edit's menu
        // comes from there).
        if (static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard && e->spontaneous()) return true;
        return editMenu(o, *static_cast<QContextMenuEvent*>(e));
      case QEvent::ApplicationDeactivate:
        // The keys held now are released where this program does not hear it; one still down when
        // a window of this program has the keyboard again is not that window's.
        for (const auto& [code, hold] : held_)
          if (!isModifier(hold.vk)) ignored_.insert(code);
        held_.clear();
        std::fill(std::begin(gKeyDown), std::end(gKeyDown), false);
        gAltAlone = false;
        return false;
      case QEvent::ApplicationActivate:
        // A key the server has up went up while another program had the keyboard, unless its
        // events are still on their way here: those tell it in their order.
        std::erase_if(ignored_, [this](quint32 code) { return !onItsWay(code) && !xKeyDown(code).value_or(false); });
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
    if (e->type() != QEvent::MouseMove) gAltAlone = false;
    if (seen(Stamp{e, e->type(), e->timestamp(), e->globalPosition(), static_cast<int>(e->buttons())})) return false;
    // Its own release ends the capture without a word, as the button's release does on Windows.
    if (e->type() == QEvent::MouseButtonRelease && e->buttons() == Qt::NoButton) {
      capture_ = nullptr;
      captureHwnd_ = nullptr;
    }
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
    // The window pressed has the mouse until the last button is let go; its handler may already
    // give it up (by opening a window).
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK) {
      if (WidgetRecord* pressed = recordOf(now); pressed != nullptr && pressed->widget != capture_) {
        loseCapture(pressed->hwnd);
        capture_ = pressed->widget;
        captureHwnd_ = pressed->hwnd;
      }
    }
    now->WindowProc(msg.message, msg.wParam, msg.lParam);
    // Dialogs and frames are this layer's own windows: the message was their whole handling.
    // Controls go on with Qt's handling (a subclass handler saw the message first).
    return dynamic_cast<WindowWidget*>(rec->widget) != nullptr && rec->widget == w;
  }

  // The key of an event as the keyboard has it: X's key code, else the virtual key.
  static quint32 keyCode(const QKeyEvent* e, UINT vk) {
    return e->nativeScanCode() != 0 ? e->nativeScanCode() : 0x10000u | vk;
  }

  // Qt's own handling of a key the window did not take. A repeat Qt did not mark (X's detectable
  // auto-repeat sends presses only) goes on as a marked copy, so that every widget takes a held
  // key as one hold: a button clicks once at the release, a slider ends its move once.
  bool passOn(QObject* o, QKeyEvent* e, bool repeat) {
    if (!repeat || e->isAutoRepeat()) return false;
    QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(), e->nativeModifiers(),
                   e->text(), true, e->count(), e->device());
    copy.setTimestamp(e->timestamp());
    const QKeyEvent* outer = resent_;
    resent_ = &copy;
    QCoreApplication::sendEvent(o, &copy);
    resent_ = outer;
    return true;
  }

  // Keys that act once per press: Enter, Esc and Space, but for a control that takes them as text
  // (Space in an edit, Enter in a multi-line edit), where repeating is their use.
  static bool actsOnce(UINT vk, const QWidget* w) {
    if (vk == VK_ESCAPE) return true;
    if (vk == VK_RETURN) return qobject_cast<const QPlainTextEdit*>(w) == nullptr && !w->inherits("QTextEdit");
    if (vk == VK_SPACE) return !w->testAttribute(Qt::WA_InputMethodEnabled);
    return false;
  }

  static bool isModifier(UINT vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }

  // The server's key events as they come, before Qt delivers them: Qt reads all that is there
  // before it delivers any, so a release read may follow a repeat not yet delivered. The one
  // delivered now settles the events before it: the releases among them that Qt dropped (for a
  // window a modal one blocks) are keys that went up before this event, not after it.
  std::vector<quint32> droppedReleasesBefore(quint32 code, bool press, quint64 time) {
    std::vector<quint32> up;
    const auto it = std::find_if(native_.begin(), native_.end(), [&](const NativeKey& k) {
      return k.code == code && k.press == press && k.time == static_cast<quint32>(time);
    });
    if (it == native_.end()) return up;
    for (auto k = native_.begin(); k != it; ++k)
      if (!k->press) up.push_back(k->code);
    native_.erase(native_.begin(), it + 1);
    return up;
  }
  bool onItsWay(quint32 code) const {
    return std::any_of(native_.begin(), native_.end(), [code](const NativeKey& k) { return k.code == code; });
  }

  // Qt asks the focused widget about a key (ShortcutOverride) before it hands it the press. A
  // window that takes the key there (a drop-down list choosing its row) may run a loop (a message
  // box) that takes later keys; the press that Qt hands on after is then late.
  struct Asked {
    int key = 0;
    quint64 time = 0;
    quint64 keysBefore = 0;  // key events taken when it was asked about
  };
  void asked(const QKeyEvent* e) {
    for (const Asked& a : asked_)
      if (a.key == e->key() && a.time == e->timestamp()) return;  // the same question on its way to a parent
    if (asked_.size() >= 8) asked_.erase(asked_.begin());  // ones whose press never came (a shortcut took them)
    asked_.push_back(Asked{e->key(), e->timestamp(), keysTaken_});
  }
  // A key held down from Qt's question on: the window asked may act on the key then (the dropped
  // list's choice) and open a box before the press is delivered, and the box must not take the
  // repeats of that hold for presses of its own.
  void holdAsked(QObject* o, const QKeyEvent* e) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || e->isAutoRepeat()) return;
    const UINT vk = virtualKey(e);
    const quint32 code = keyCode(e, vk);
    if (isModifier(vk) || held_.count(code) != 0 || ignored_.count(code) != 0) return;
    // Only a key of the keyboard (one the server sent) is held.
    const bool fromServer = std::any_of(native_.begin(), native_.end(), [&](const NativeKey& k) {
      return k.code == code && k.press && k.time == static_cast<quint32>(e->timestamp());
    });
    if (fromServer) held_[code] = Hold{w->window(), vk, e->timestamp()};
  }
  bool late(const QKeyEvent* e) {
    for (auto it = asked_.begin(); it != asked_.end(); ++it) {
      if (it->key != e->key() || it->time != e->timestamp()) continue;
      const bool keysBetween = it->keysBefore != keysTaken_;
      asked_.erase(it);
      return keysBetween;
    }
    return false;
  }

  UINT menuKeyInMenuMode_ = 0;  // F10 or Alt, pressed while the bar had the keyboard
  int movedKey_ = 0;             // a key that reached a closed menu, sent on to movedTo_
  QPointer<QWidget> movedTo_;
  bool key(QObject* o, QKeyEvent* e) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || e == resent_) return false;
    if (seen(Stamp{e, e->type(), e->timestamp(), QPointF(), e->key() | (e->isAutoRepeat() ? 1 << 30 : 0)})) return false;
    // A key typed while a menu closes is on its way to the menu's window: it belongs where the
    // keyboard is now (the bar, the menu opened next, or the control given the keyboard back), as
    // in Windows' menu loop; Esc Esc at typing speed closes the menu and then leaves menu mode. Its
    // release follows it there. A repeat is not moved: a hold stays with the window it went down in.
    if (e->spontaneous() && qobject_cast<QMenu*>(w) != nullptr && !w->isVisible()) {
      const bool press = e->type() == QEvent::KeyPress;
      QWidget* to = nullptr;
      if (press && !e->isAutoRepeat()) {
        to = QApplication::activePopupWidget();
        if (to == nullptr) to = QApplication::focusWidget();
        movedKey_ = to != nullptr && to != w ? e->key() : 0;
        movedTo_ = to;
      } else if (!press && e->key() == movedKey_) {
        to = movedTo_;
        movedKey_ = 0;
        const quint32 code = keyCode(e, virtualKey(e));
        held_.erase(code);
        ignored_.erase(code);
      }
      if (to != nullptr && to != w) {
        QKeyEvent moved(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                        e->nativeModifiers(), e->text(), e->isAutoRepeat(), e->count());
        moved.setTimestamp(e->timestamp());
        QCoreApplication::sendEvent(to, &moved);
        return true;
      }
      if (press) return true;
    }
    // A press that comes after other keys were taken since Qt asked about it: the window that took
    // it at that question ran a loop meanwhile (a drop-down list's choice that showed a box). The
    // press was that window's: no key for the window that has the keyboard now, nor a second
    // choice in the list (one press, one action).
    const bool wasLate = e->type() == QEvent::KeyPress && e->spontaneous() && late(e);
    ++keysTaken_;
    if (wasLate) return true;
    gModifiers = e->modifiers();
    const bool press = e->type() == QEvent::KeyPress;
    const UINT vk = virtualKey(e);
    const quint32 code = keyCode(e, vk);
    // While a key is held X repeats it: as a press each time (detectable auto-repeat), or as a
    // release and a press that Qt marks. A repeat's release is no key-up: the key is still down.
    // Only the keyboard's own keys are holds; a key the program sends itself is one press.
    const bool real = e->spontaneous();
    // A release Qt did not deliver (its window was blocked by a modal one): the key went up.
    if (real) {
      for (quint32 up : droppedReleasesBefore(code, press, e->timestamp())) {
        held_.erase(up);
        ignored_.erase(up);
      }
    }
    const auto down = real ? held_.find(code) : held_.end();
    // The press whose question began the hold is its first, not a repeat.
    const bool repeat = e->isAutoRepeat() || (press && down != held_.end() && down->second.since != e->timestamp());
    if (!press && e->isAutoRepeat()) return false;
    // A hold belongs to the window it went down in. A window that opened, or took the keyboard
    // back, while the key was down does not take it, its repeats nor its release: no box or dialog
    // acts on the hold that opened or closed it. (Modifiers do nothing alone and pass; a menu or
    // drop-down list takes the arrows that walk from one to the next.)
    QWidget* top = w->window();
    bool ignored = real && ignored_.count(code) != 0;
    if (!ignored && down != held_.end() && down->second.window != top && !isModifier(vk) &&
        top->windowType() != Qt::Popup) {
      ignored_.insert(code);
      ignored = true;
    }
    if (real && press && !ignored) {
      held_[code] = Hold{top, vk, e->timestamp()};
    } else if (real && !press) {
      held_.erase(code);
      ignored_.erase(code);
    }
    if (vk != 0 && vk < 256) gKeyDown[vk] = press;
    if (ignored) {
      held_.erase(code);
      if (vk == VK_MENU) gAltAlone = false;
      return true;
    }
    if (press && !repeat) gAltAlone = vk == VK_MENU;
    // A repeat of a key that acts once goes to the windows' PreTranslateMessage (a window that takes
    // every key-down sees the hold), not to the controls' own handling.
    const bool once = repeat && press && actsOnce(vk, w);
    CWnd* target = inputTarget(w);
    // In menu mode the menu bar has the keyboard: the menu's own loop takes the keys. The key that
    // entered it (F10, Alt alone) leaves it at its release, as Esc does; Space does nothing there.
    if (auto* bar = qobject_cast<QMenuBar*>(w); bar != nullptr) {
      if (press && !repeat && (vk == VK_F10 || vk == VK_MENU)) menuKeyInMenuMode_ = vk;
      if (!press && vk != 0 && vk == menuKeyInMenuMode_) {
        menuKeyInMenuMode_ = 0;
        if (vk == VK_F10 || gAltAlone) {
          gAltAlone = false;
          mfc::leaveMenuMode(bar);
        }
        return true;
      }
      if (vk == VK_SPACE) return true;
      if (vk == VK_F10) return true;
      target = nullptr;
    } else if (auto* menu = qobject_cast<QMenu*>(w); menu != nullptr && menu->isVisible()) {
      // An open menu (of the bar or a context menu): F10 or Alt alone closes every menu and leaves
      // menu mode, as Windows' menu loop ends; Space does nothing there.
      if (press && !repeat && (vk == VK_F10 || vk == VK_MENU)) {
        menuKeyInMenuMode_ = vk;
        return true;
      }
      if (!press && vk != 0 && vk == menuKeyInMenuMode_) {
        menuKeyInMenuMode_ = 0;
        if (vk == VK_F10 || gAltAlone) {
          gAltAlone = false;
          mfc::leaveMenus();
        }
        return true;
      }
      if (vk == VK_SPACE || vk == VK_F10) return true;
      target = nullptr;
    } else if (!press && vk != 0 && vk == menuKeyInMenuMode_) {
      // Qt left the bar's keyboard mode at the press already: the release is menu mode's still,
      // not a key that enters it again.
      menuKeyInMenuMode_ = 0;
      if (vk == VK_MENU) gAltAlone = false;
      return true;
    } else if (press && !repeat) {
      menuKeyInMenuMode_ = 0;
    }
    if (target == nullptr || vk == 0) return once || passOn(o, e, repeat);
    WidgetRecord* rec = recordOf(target);
    if (rec == nullptr) return once || passOn(o, e, repeat);
    // F10, and keys while Alt (without Ctrl) is down, Alt itself too, are system keys.
    const bool alt = vk == VK_MENU || (e->modifiers() & Qt::AltModifier) != 0;
    const bool system = vk == VK_F10 || (alt && (e->modifiers() & Qt::ControlModifier) == 0);
    const UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1, the scan code, Alt's context bit, the previous state and the transition.
    DWORD flags = 1;
    if (e->nativeScanCode() > 8) flags |= ((e->nativeScanCode() - 8) & 0xFF) << 16;
    if (alt && system) flags |= 1u << 29;
    if (!press || repeat) flags |= 1u << 30;
    if (!press) flags |= 1u << 31;
    MSG msg{rec->hwnd, message, vk, static_cast<LPARAM>(flags), static_cast<DWORD>(win::clock::tickMs()),
            POINT{gCursor.x(), gCursor.y()}};
    QPointer<QObject> alive = o;
    if (preTranslate(target, &msg)) return true;
    CWnd* now = CWnd::FromHandle(msg.hwnd);
    if (now == nullptr) return true;
    // Windows of this layer take every key in their map; a control's keys are Qt's, but for the
    // system and context-menu keys, whose default handling (menu mode, the context menu, closing)
    // is the window's.
    const bool window = dynamic_cast<WindowWidget*>(rec->widget) != nullptr;
    if (window || system || vk == VK_APPS) {
      if (now->WindowProc(msg.message, msg.wParam, msg.lParam) != 0) return true;
    }
    if (alive.isNull() || once) return true;
    return passOn(o, e, repeat);
  }

  // WM_KILLFOCUS to the window that loses the focus, naming the one that gains it, and WM_SETFOCUS
  // to that one, naming the other; an edit's parent hears EN_KILLFOCUS / EN_SETFOCUS after. A menu
  // or drop-down list taking the keyboard for a while moves no focus, as on Windows.
  void focus(QObject* o, QFocusEvent* e) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr) return;
    const bool in = e->type() == QEvent::FocusIn;
    if (!in) focusLeft_ = w;
    WidgetRecord* rec = recordOf(w);
    if (rec == nullptr) return;
    if (e->reason() != Qt::PopupFocusReason && rec->current != nullptr) {
      QWidget* other = in ? focusLeft_.data() : QApplication::focusWidget();
      WidgetRecord* otherRec = other != nullptr && other != w ? recordOf(other) : nullptr;
      const HWND hwnd = rec->hwnd;
      rec->current->WindowProc(in ? WM_SETFOCUS : WM_KILLFOCUS,
                               reinterpret_cast<WPARAM>(otherRec != nullptr ? otherRec->hwnd : nullptr), 0);
      // A control that has the mouse gives it up with the focus.
      if (!in && w == capture_ && recordOf(hwnd) != nullptr) loseCapture(nullptr);
      rec = recordOf(hwnd);
      if (rec == nullptr) return;
    }
    if (qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QPlainTextEdit*>(w) != nullptr) {
      sendCommand(w, in ? EN_SETFOCUS : EN_KILLFOCUS);
    }
  }

  // --- the mouse capture ---
  // Qt keeps a pressed widget's mouse until the release; on Windows the window that has the capture
  // hears WM_CAPTURECHANGED when it loses it some other way. Here it does when the focus leaves it
  // by a key, a window opens, or it is hidden, disabled or deactivated while the button is down.
  void captureEvent(QObject* o, QEvent* e) {
    if (capture_.isNull()) return;
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr) return;
    switch (e->type()) {
      case QEvent::Hide:
        if (w == capture_) loseCapture(nullptr);
        break;
      case QEvent::EnabledChange:
        if (w == capture_ && !w->isEnabled()) loseCapture(nullptr);
        break;
      case QEvent::WindowDeactivate:
        if (w == capture_->window()) loseCapture(nullptr);
        break;
      case QEvent::Show:
        if (w->isWindow() && w != capture_->window() && (takesActivation(w) || w->windowType() == Qt::Popup))
          loseCapture(recordOf(w) != nullptr ? recordOf(w)->hwnd : nullptr);
        break;
      case QEvent::FocusIn: {
        // The focus moved to another control by a key or by the program (a control that takes no
        // focus keeps the mouse while its window is activated).
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        if (w != capture_ && !capture_->isAncestorOf(w) && why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
          loseCapture(nullptr);
        break;
      }
      case QEvent::ApplicationDeactivate: loseCapture(nullptr); break;
      default: break;
    }
  }

  void loseCapture(HWND to) {
    const HWND had = captureHwnd_;
    capture_ = nullptr;
    captureHwnd_ = nullptr;
    if (WidgetRecord* rec = recordOf(had); rec != nullptr && rec->current != nullptr)
      rec->current->WindowProc(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(to));
  }

  Stamp last_;
  QPointer<QWidget> focusLeft_;  // the widget that lost the focus last
  QPointer<QWidget> capture_;    // the widget pressed, while a button is down
  HWND captureHwnd_ = nullptr;
  struct Hold {
    QPointer<QWidget> window;  // the top-level window the key went down in
    UINT vk = 0;
    quint64 since = 0;  // the time of the press that began it
  };
  std::map<quint32, Hold> held_;  // keys down now (keyCode)
  std::set<quint32> ignored_;     // keys down that went down for another window
  std::vector<Asked> asked_;  // the keys Qt asked about whose press has not come yet
  quint64 keysTaken_ = 0;     // key events taken so far

 public:
  struct NativeKey {
    quint32 code = 0;
    bool press = false;
    quint32 time = 0;  // the server's, as the event Qt makes of it has it
  };
  // The server's key events read and not yet delivered (or dropped for a window a modal one
  // blocks), oldest first; a long run of dropped ones is cut, its releases taken as come.
  std::deque<NativeKey> native_;
  void nativeKey(const NativeKey& k) {
    if (native_.size() >= 256) {
      if (!native_.front().press) {
        held_.erase(native_.front().code);
        ignored_.erase(native_.front().code);
      }
      native_.pop_front();
    }
    native_.push_back(k);
  }
  const QKeyEvent* resent_ = nullptr;  // the marked copy of a repeat on its way through Qt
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
  static constexpr const char* kBlocked = "mfcBlockedByModal";  // Qt's WindowBlocked, till WindowUnblocked

 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::Show && t != QEvent::Hide && t != QEvent::WindowActivate && t != QEvent::WindowBlocked &&
        t != QEvent::WindowUnblocked)
      return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || !w->isWindow()) return false;
    if (t == QEvent::WindowBlocked || t == QEvent::WindowUnblocked) {
      w->setProperty(kBlocked, t == QEvent::WindowBlocked);
    } else if (t == QEvent::WindowActivate) {
      activated(w);
    } else if (t == QEvent::Show) {
      shown(w);
    } else {
      going(w);
    }
    return false;
  }

  // A click on a window a modal dialog blocks activates it on the X server (Qt asks for the
  // focus at a press): on Windows that window is disabled and the dialog keeps the keyboard, so
  // the dialog (or the window it opened last) has it back at once.
  void activated(QWidget* w) {
    if (QWidget* u = unblockedWindow(w); w->property(kBlocked).toBool() && u != w && u != nullptr && u->isVisible()) {
      request(lastActivePopup(u));
      return;
    }
    remember(w);
  }

  void shown(QWidget* w) {
    if (!takesActivation(w)) return;
    // A window a modal dialog blocks stays behind it (a modal window itself is not yet counted).
    if (w->windowModality() == Qt::NonModal && unblockedWindow(w) != w) return;
    request(w);
  }

  // The window owned by `top` (or top itself) that was active last, its activation asked for or
  // done; a modal window that blocks it stands for it.
  QWidget* lastActivePopup(QWidget* top) {
    QWidget* found = top;
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
      QWidget* w = it->data();
      if (w != nullptr && w->isVisible() && takesActivation(w) && (w == top || ownedBy(top, w))) {
        found = w;
        break;
      }
    }
    return unblockedWindow(found);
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
    request(next);
  }

 private:
  // Asks for w's activation; until it comes, w counts as the window active last.
  void request(QWidget* w) {
    requested_ = w;
    remember(w);
    w->activateWindow();
  }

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

QWidget* lastActivePopup(QWidget* top) {
  if (gActivation == nullptr || top == nullptr) return top;
  return gActivation->lastActivePopup(top);
}

void windowGoing(QWidget* w) {
  if (gActivation != nullptr && w != nullptr && w->isWindow() && w->isVisible()) gActivation->going(w);
}

namespace {
// X's key events as they come from the server: an xcb event's first byte is its type (2 a key
// press, 3 a release), its second the key code, bytes 4 to 7 the server's time.
class NativeKeys : public QAbstractNativeEventFilter {
 public:
  explicit NativeKeys(InputFilter* filter) : filter_(filter) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* bytes = static_cast<const uint8_t*>(message);
    const int kind = bytes[0] & 0x7F;
    if (kind != 2 && kind != 3) return false;
    quint32 time = 0;
    std::memcpy(&time, bytes + 4, sizeof time);
    filter_->nativeKey({bytes[1], kind == 2, time});
    return false;
  }

 private:
  InputFilter* filter_;
};
}  // namespace

void installInputFilter() {
  static InputFilter* filter = nullptr;
  if (filter != nullptr || QCoreApplication::instance() == nullptr) return;
  filter = new InputFilter;
  QCoreApplication::instance()->installEventFilter(filter);
  QCoreApplication::instance()->installNativeEventFilter(new NativeKeys(filter));
  // A held key's releases in between would otherwise reach the filter first.
  detectableAutoRepeat();
}

LRESULT defaultKey(CWnd* wnd, UINT message, WPARAM wParam, LPARAM) {
  if (wnd == nullptr || wnd->widget() == nullptr) return 0;
  const UINT vk = static_cast<UINT>(wParam);
  const bool shift = (gModifiers & Qt::ShiftModifier) != 0;
  QWidget* topWidget = wnd->widget()->window();
  CWnd* top = wndAtOrAbove(topWidget);
  auto contextMenu = [&] {
    wnd->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd->m_hWnd), MAKELPARAM(-1, -1));
    return 1;
  };
  if (message == WM_KEYDOWN) return vk == VK_APPS && !gModifiers.testAnyFlags(Qt::AltModifier | Qt::ControlModifier) ? contextMenu() : 0;
  if (message == WM_SYSKEYDOWN) {
    if (vk == VK_F10 && shift) return contextMenu();
    if (vk == VK_F10) return 1;  // menu mode comes at its release
    if (vk == VK_F4 && (gModifiers & Qt::AltModifier) && top != nullptr) {
      top->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
      return 1;
    }
    if (((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) && top != nullptr && menuBarOf(top) != nullptr) {
      top->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(vk));
      return 1;
    }
    return 0;
  }
  if (message == WM_SYSKEYUP) {
    const bool alone = vk == VK_MENU && gAltAlone;
    gAltAlone = false;
    if ((alone || (vk == VK_F10 && !shift)) && top != nullptr && menuBarOf(top) != nullptr) {
      top->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 1;
    }
  }
  return 0;
}

namespace {

// Whether a window from w's parent up to its top-level window handles WM_CONTEXTMENU.
bool contextMenuHandledAbove(const CWnd* w) {
  for (CWnd* p = w->GetParent(); p != nullptr; p = p->GetParent()) {
    if (p->handlesMessage(WM_CONTEXTMENU)) return true;
    if (p->widget() == nullptr || p->widget()->isWindow()) break;
  }
  return false;
}

// The right click of a tree or report list, run for a context-menu key: at the centre of the
// focused item (the control's centre without one), which GetCursorPos and GetMessagePos answer
// meanwhile, so the menu its owner builds for a right click opens at the item.
LRESULT rightClickByKeys(WidgetRecord* rec) {
  QWidget* control = rec->widget;
  QPoint screen = control->mapToGlobal(control->rect().center());
  if (auto* tree = dynamic_cast<TreeWidget*>(control)) {
    if (QTreeWidgetItem* item = tree->currentItem()) {
      tree->scrollToItem(item);
      screen = tree->viewport()->mapToGlobal(tree->visualItemRect(item).center());
    }
    CursorAt at(screen);
    NMHDR hdr{};
    hdr.code = NM_RCLICK;
    return sendNotify(tree, &hdr) + 1;
  }
  auto* list = dynamic_cast<ReportWidget*>(control);
  if (list == nullptr) return 0;
  const int row = list->currentRow();
  NMITEMACTIVATE nm{};
  nm.hdr.code = NM_RCLICK;
  nm.iItem = row;
  if (QTableWidgetItem* item = row >= 0 ? list->item(row, std::max(0, list->currentColumn())) : nullptr) {
    list->scrollToItem(item);
    const QRect r = list->visualItemRect(item);
    screen = list->viewport()->mapToGlobal(r.center());
    nm.iSubItem = std::max(0, list->currentColumn());
  }
  const QPoint client = list->mapFromGlobal(screen);
  nm.ptAction = POINT{client.x(), client.y()};
  CursorAt at(screen);
  return sendNotify(list, &nm.hdr) + 1;
}

}  // namespace

LRESULT defaultContextMenu(CWnd* wnd, WPARAM wParam, LPARAM lParam) {
  WidgetRecord* rec = recordOf(wnd);
  if (rec == nullptr || rec->widget == nullptr || rec->widget->isWindow()) return 0;
  const bool byKey = lParam == MAKELPARAM(-1, -1);
  // An edit has a menu of its own, at its caret for a key.
  if (qobject_cast<QLineEdit*>(rec->widget) != nullptr || qobject_cast<QPlainTextEdit*>(rec->widget) != nullptr) {
    QPoint local = rec->widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    if (!byKey) local = rec->widget->mapFromGlobal(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    QContextMenuEvent menu(byKey ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse, local,
                           rec->widget->mapToGlobal(local));
    QCoreApplication::sendEvent(rec->widget, &menu);
    return 1;
  }
  // A tree or list sends no NM_RCLICK for a key; its owner that handles only the right click
  // would leave a keyboard user without its menu, so the layer runs that handler.
  if (byKey && reinterpret_cast<HWND>(wParam) == wnd->m_hWnd && (rec->kind == Kind::Tree || rec->kind == Kind::Report) &&
      wnd->notifyHandled(NM_RCLICK) && !contextMenuHandledAbove(wnd))
    return rightClickByKeys(rec);
  CWnd* parent = wnd->GetParent();
  return parent != nullptr ? parent->SendMessage(WM_CONTEXTMENU, wParam, lParam) : 0;
}

CursorAt::CursorAt(QPoint screen) : previous_(gCursorOverride) { gCursorOverride = screen; }
CursorAt::~CursorAt() { gCursorOverride = previous_; }

}  // namespace mfc

BOOL GetCursorPos(LPPOINT p) {
  if (p == nullptr) return FALSE;
  const QPoint at = mfc::gCursorOverride.value_or(mfc::gCursor);
  *p = POINT{at.x(), at.y()};
  return TRUE;
}

DWORD GetMessagePos() {
  const QPoint at = mfc::gCursorOverride.value_or(mfc::gCursor);
  return MAKELONG(static_cast<WORD>(at.x()), static_cast<WORD>(at.y()));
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
