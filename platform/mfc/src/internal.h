// Internals shared by the layer's sources: the widget records behind HWNDs, the window widget of
// dialogs and frames, and helpers to send notifications to a control's parent.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QMenuBar;

#include <mfc/dialog.h>
#include <mfc/menu.h>
#include <mfc/sight.h>
#include <mfc/wnd.h>

class QContextMenuEvent;
class QDropEvent;
class QKeyEvent;
class QPainter;

namespace mfc {

// The picture layer of a window: pictures presented by libraries through platform/gdi's window
// sinks (widget_sink.h).
class WidgetSink;

// One per widget that has an HWND. Several CWnd objects may view one widget (the object a dialog
// made for a control and a member bound with DDX_Control); `current` receives its messages.
struct WidgetRecord {
  QWidget* widget = nullptr;
  HWND hwnd = nullptr;
  UINT id = 0;
  Kind kind = Kind::Frame;
  DWORD flags = 0;
  CWnd* current = nullptr;
  std::vector<CWnd*> views;
  std::unique_ptr<QImage> canvas;  // what GetDC drew outside painting
  uint64_t canvasWipe = 0;         // see canvasWipes(); changes whenever the canvas is wiped
  QPainter* painting = nullptr;    // the painter of the paint in progress
  CImageList* imageList = nullptr;
  std::shared_ptr<WidgetSink> sink;  // windows of this layer (dialogs, frames) only
  bool quiet = false;  // no notifications while the layer itself changes the control
  // A static, group box or picture frame of a template: mouse input over it is its parent's.
  bool mouseTransparent = false;
  // A top-level window in full screen (ShowWindowFullScreen): what leaving it gives back.
  struct FullScreen {
    QRect normal;                              // the place and size it had
    std::vector<QPointer<QWidget>> above;      // the program's windows that lay above it, lowest first
  };
  std::unique_ptr<FullScreen> fullScreen;
};

struct WndState {
  QPointer<QWidget> widget;
  bool ownsWidget = false;
};

WidgetRecord* recordOf(const QWidget* w);
WidgetRecord* recordOf(HWND hwnd);
WidgetRecord* recordOf(const CWnd* wnd);
// Gives w an HWND and a record, with `holder` as its first view.
WidgetRecord* registerWidget(QWidget* w, CWnd* holder, UINT id, Kind kind, DWORD flags);
// Makes wnd a view of w (it receives w's messages from now on).
void addView(WidgetRecord* rec, CWnd* wnd);
void removeView(CWnd* wnd);
// The nearest CWnd at or above w.
CWnd* wndAtOrAbove(const QWidget* w);

// Sends WM_COMMAND (code) from a control to its parent, after the control's own reflection entry.
void sendCommand(QWidget* control, UINT code);
// Sends WM_NOTIFY from a control to its parent; returns the handler's result.
LRESULT sendNotify(QWidget* control, NMHDR* header);
// Sends WM_HSCROLL / WM_VSCROLL from a slider or spin to its parent.
void sendScroll(QWidget* control, bool vertical, UINT code, int pos);

// The drawing layer of a window (created at the widget's size).
QImage* canvasOf(WidgetRecord* rec);
// A new value for WidgetRecord::canvasWipe, never given before.
uint64_t nextCanvasWipe();

// Dialogs and plain child windows.
class WindowWidget : public QWidget {
 public:
  WindowWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

 protected:
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool focusNextPrevChild(bool next) override;
};

// The dialog manager's tab order of a top-level window: its controls in creation order, a child
// window's (a pane's, a page's) at that window's place, whatever the depth. A control of this
// layer made of several Qt widgets is one stop; a radio group is one stop, its checked button.
// The stop after (before, with forward false) the one holding `from`, round; skipping hidden and
// disabled windows and controls. Null when the window has none.
QWidget* nextTabStop(QWidget* top, QWidget* from, bool forward);
// The first stop inside `within` (a pane or page), null for none. Neither answers a control out
// of sight (mfc/sight.h).
QWidget* firstTabStop(QWidget* within);

// Installs the filter that keeps the focus and clicks off what is out of sight, once.
void installCoverFilter();

// The virtual key of a key event (0 for keys the system's dialogs never see).
UINT virtualKeyOf(const QKeyEvent* e);

// Whether the top-level window `owner` owns w (directly or through the windows between).
bool ownedBy(const QWidget* owner, const QWidget* w);
// The window that takes what is meant for the top-level window `top`: the modal dialog that blocks
// it, else `top` itself (as Windows' safe owner of a box is the last active popup).
QWidget* unblockedWindow(QWidget* top);
// The window that something opened for `top` with no owner named belongs to, as Windows' last
// active popup: the window top owns (or top itself) that was activated last, or the modal window
// that blocks it.
QWidget* lastActivePopup(QWidget* top);
// A shown top-level window is about to be destroyed: when it is the active one, its owner (else
// the window active before it) is activated again, with its control that had the focus.
void windowGoing(QWidget* w);

// What the layer delivers, for the keyboard check (platform/mfc/testing): every key message as
// PreTranslateMessage first sees it and every message a window procedure takes. Empty unless the
// check watches. True for a menu command the check chose only to see it arrive: the window
// procedure does not run it.
bool noteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
struct Delivered {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT code;  // WM_NOTIFY: the notification
  UINT from;  // WM_NOTIFY: the control's ID
};
// Starts (on) or ends a record of what noteMessage sees; several may be open at once.
void watchMessages(std::vector<Delivered>* log, bool on);
// Menu commands that noteMessage lets arrive but not run (null: none).
void holdCommands(const std::set<UINT>* ids);

// Gives a drop to a window's drop handling (WM_DROPFILES) as a drop the window system ran would
// come; false where the window takes no drops. For the test hand: Qt delivers drops only inside a
// drag it runs itself.
bool dropOn(QWidget* window, QDropEvent* drop);

// Installs the input filter (PreTranslateMessage, mouse and key messages) once.
void installInputFilter();
// Asks the X server to repeat a held key by presses alone (XKB's detectable auto-repeat); false
// where there is no X server or it cannot.
bool detectableAutoRepeat();
// Whether the server says the key of X key code `code` is down now; nullopt where it cannot tell.
std::optional<bool> xKeyDown(quint32 code);
// DefWindowProc of key messages: the context-menu keys, menu mode by F10 or Alt alone, Alt+letter
// and Alt+F4. Nonzero when the key was taken.
LRESULT defaultKey(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// DefWindowProc of WM_CONTEXTMENU: a child passes it to its parent; see input.cpp for a tree or
// list opened by a key.
LRESULT defaultContextMenu(CWnd* wnd, WPARAM wParam, LPARAM lParam);

// An edit's own menu for a menu event to it (or to a text edit's viewport): shown, its choice
// done; false when the target is no edit.
bool editMenu(QObject* target, const QContextMenuEvent& e);
// Menu mode on a top-level window's menu bar: its first menu highlighted, or, for a letter, the
// menu whose caption has '&' before that letter opened. False without a bar or such a menu.
bool enterMenuMode(CWnd* window, UINT letter);
// Leaves a bar's menu mode as Esc does: nothing highlighted, the keyboard back to the control that
// had it before (else to the window). Nothing when the bar does not have the keyboard.
void leaveMenuMode(QMenuBar* bar);
// Closes every open menu and leaves menu mode (F10 or Alt alone in an open menu).
void leaveMenus();
// While it lives GetCursorPos and GetMessagePos answer `screen` (a handler for a right click run by
// a key reads the place of the item).
class CursorAt {
 public:
  explicit CursorAt(QPoint screen);
  ~CursorAt();
  CursorAt(const CursorAt&) = delete;
  CursorAt& operator=(const CursorAt&) = delete;

 private:
  std::optional<QPoint> previous_;
};
// Wakes the GUI thread to run a target's queued messages.
void postWake(HWND hwnd);
// Runs job on the GUI thread, from any thread.
void postToGuiThread(std::function<void()> job);

// Places a control in its parent's client coordinates as MoveWindow does (a drop-down combo's
// height is that of its dropped list).
void placeControl(QWidget* w, const QRect& r);

// Creates the widget of a template control.
QWidget* createControlWidget(const ControlTemplate& t, QWidget* parent);
std::unique_ptr<CWnd> makeControlObject(Kind kind);
void setControlText(WidgetRecord* rec, const QString& text);
QString controlText(const WidgetRecord* rec);

QString toQ(const char* s);
std::string fromQ(const QString& s);

}  // namespace mfc
