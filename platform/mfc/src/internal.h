// Internals shared by the layer's sources: the widget records behind HWNDs, the window widget of
// dialogs and frames, and helpers to send notifications to a control's parent.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include <mfc/dialog.h>
#include <mfc/menu.h>
#include <mfc/wnd.h>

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
};

// The virtual key of a key event (0 for keys the system's dialogs never see).
UINT virtualKeyOf(const QKeyEvent* e);

// Whether the top-level window `owner` owns w (directly or through the windows between).
bool ownedBy(const QWidget* owner, const QWidget* w);
// The window that takes what is meant for the top-level window `top`: the modal dialog that blocks
// it, else `top` itself (as Windows' safe owner of a box is the last active popup).
QWidget* unblockedWindow(QWidget* top);
// A shown top-level window is about to be destroyed: when it is the active one, its owner (else
// the window active before it) is activated again, with its control that had the focus.
void windowGoing(QWidget* w);

// What the layer delivers, for the keyboard check: every key message as PreTranslateMessage first
// sees it and every message a window procedure takes. Empty unless the check watches.
void noteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Installs the input filter (PreTranslateMessage, mouse and key messages) once.
void installInputFilter();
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
