/*
 * Binds Win32-style windows to Qt widgets. A registered widget has one WidgetRecord, found by
 * widget or by HWND, which lists the CWnd objects viewing it and the current one that gets its
 * messages. Qt events become WindowProc calls, which search the message maps from derived to base
 * class and end in DefWindowProc; control notifications go to the parent, which offers them to the
 * child first. Drawing goes to the live painter of a paint event or to a canvas image kept in the
 * record and laid on top at each paint. A record dies with its widget, so a record pointer can't
 * be trusted after a handler has run.
 */
#include <QAbstractButton>
#include <QButtonGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#ifdef MFC_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

#include <gdi/window.h>
#include <win/timer.h>

#include <mfc/controls.h>

#include "internal.h"
#include "widget_sink.h"

namespace mfc {

namespace {

// Kept for the whole process: widgets destroyed during exit still find their records.
std::unordered_map<const QWidget*, std::unique_ptr<WidgetRecord>>& records() {
  static auto* m = new std::unordered_map<const QWidget*, std::unique_ptr<WidgetRecord>>;
  return *m;
}
// A second index over the same records. It holds plain pointers into what records() owns, so an
// entry has to go before the owning one does.
std::unordered_map<HWND, WidgetRecord*>& byHandle() {
  static auto* m = new std::unordered_map<HWND, WidgetRecord*>;
  return *m;
}

// Runs while the widget is being destroyed, so w serves as a map key and is not dereferenced. The
// views outlive the widget: each loses its handle and its ownership, and later calls on it find no
// window.
void forgetWidget(const QWidget* w) {
  auto it = records().find(w);
  if (it == records().end()) return;
  WidgetRecord* rec = it->second.get();
  for (CWnd* v : rec->views) {
    v->m_hWnd = nullptr;
    if (v->state() != nullptr) {
      v->state()->widget = nullptr;
      v->state()->ownsWidget = false;
    }
  }
  // The record goes last: rec points into records(), and the three steps before it still read
  // rec->hwnd.
  byHandle().erase(rec->hwnd);
  gdi::setWindowSink(rec->hwnd, nullptr);
  win::destroyTarget(rec->hwnd);
  records().erase(it);
}

// Delivers wake-ups on the GUI thread.
class Dispatcher : public QObject {
 public:
  // QEvent::User is 1000 and 0x4D46 is 19782, so the type is 20782, inside the range Qt leaves to
  // applications (up to 65535).
  static constexpr QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 0x4D46);
  // Carries the handle and not a pointer, since the window may be gone by the time the event is
  // delivered.
  struct WakeEvent : QEvent {
    explicit WakeEvent(HWND h) : QEvent(kWake), hwnd(h) {}
    HWND hwnd;
  };
  bool event(QEvent* e) override {
    if (e->type() != kWake) return QObject::event(e);
    win::dispatchPending(static_cast<WakeEvent*>(e)->hwnd);
    return true;
  }
};

Dispatcher* dispatcher() {
  // Lives as long as the process: library threads may still post after windows are gone.
  static Dispatcher* d = [] {
    auto* obj = new Dispatcher;
    // The first call may come from another thread, and a QObject gets its events in the thread it
    // belongs to. Moving it to the application's thread makes wake-ups run there whoever asked
    // first.
    if (QCoreApplication::instance() != nullptr) obj->moveToThread(QCoreApplication::instance()->thread());
    return obj;
  }();
  return d;
}

}  // namespace

// Callable from any thread: postEvent is thread-safe and takes over the event.
void postWake(HWND hwnd) { QCoreApplication::postEvent(dispatcher(), new Dispatcher::WakeEvent(hwnd)); }

// Queued even when called on the GUI thread, so the job runs from the event loop and not inside
// the caller.
void postToGuiThread(std::function<void()> job) {
  QMetaObject::invokeMethod(dispatcher(), std::move(job), Qt::QueuedConnection);
}

WidgetRecord* recordOf(const QWidget* w) {
  auto it = records().find(w);
  return it != records().end() ? it->second.get() : nullptr;
}

WidgetRecord* recordOf(HWND hwnd) {
  auto it = byHandle().find(hwnd);
  return it != byHandle().end() ? it->second : nullptr;
}

// The widget pointer in the state clears itself when the widget dies, so a CWnd that outlived its
// window gives null here.
WidgetRecord* recordOf(const CWnd* wnd) {
  if (wnd == nullptr || wnd->state() == nullptr || wnd->state()->widget.isNull()) return nullptr;
  return recordOf(wnd->state()->widget.data());
}

// Makes the record, the message target behind its HWND and, for this layer's own windows, the
// picture sink, then ties their end to the widget's. The holder may be null: the record then
// exists without a view, and messages to it return 0 until addView names one.
WidgetRecord* registerWidget(QWidget* w, CWnd* holder, UINT id, Kind kind, DWORD flags) {
  installInputFilter();
  installCoverFilter();
  (void)dispatcher();
  auto rec = std::make_unique<WidgetRecord>();
  rec->widget = w;
  rec->id = id;
  rec->kind = kind;
  rec->flags = flags;
  win::TargetOptions options;
  // The wake callback has to be handed over before createTarget returns the handle it needs. The
  // shared cell bridges that gap: it holds null until the store below, and a wake in between is
  // dropped. It is atomic because a wake may come from another thread.
  auto cell = std::make_shared<std::atomic<HWND>>(nullptr);
  options.wake = [cell] {
    HWND h = cell->load();
    if (h != nullptr) postWake(h);
  };
  // Looks the CWnd up at delivery, so a posted message reaches whichever view is current then, and
  // a handle without one answers 0.
  options.handler = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    CWnd* target = CWnd::FromHandle(h);
    return target != nullptr ? target->WindowProc(msg, wp, lp) : 0;
  };
  rec->hwnd = win::createTarget(std::move(options));
  cell->store(rec->hwnd);
  // Stays valid after the unique_ptr is moved into the map, as the record itself does not move.
  WidgetRecord* raw = rec.get();
  byHandle()[raw->hwnd] = raw;
  // Plain Qt controls get no sink; code that uses rec->sink has to test it first.
  if (dynamic_cast<WindowWidget*>(w) != nullptr) {
    raw->sink = std::make_shared<WidgetSink>(raw->hwnd);
    raw->sink->updateGeometry(w);
    gdi::setWindowSink(raw->hwnd, raw->sink);
  }
  records()[w] = std::move(rec);
  // The lambda keeps the bare address for the lookup; the connection ends with the widget.
  QObject::connect(w, &QObject::destroyed, [w] { forgetWidget(w); });
  if (holder != nullptr) addView(raw, holder);
  return raw;
}

// The view added last becomes current and gets the messages. Removing it first keeps a CWnd from
// standing in two records, or twice in one when it is added again.
void addView(WidgetRecord* rec, CWnd* wnd) {
  if (rec == nullptr || wnd == nullptr) return;
  removeView(wnd);
  rec->views.push_back(wnd);
  rec->current = wnd;
  wnd->m_hWnd = rec->hwnd;
  wnd->state()->widget = rec->widget;
}

// Detaches the object and leaves the widget alive. If the current view goes, the oldest remaining
// one takes over: from {A, B, C} with C current, removing C makes A current.
void removeView(CWnd* wnd) {
  WidgetRecord* rec = recordOf(wnd);
  if (rec == nullptr) return;
  std::erase(rec->views, wnd);
  if (rec->current == wnd) rec->current = rec->views.empty() ? nullptr : rec->views.front();
  wnd->m_hWnd = nullptr;
  wnd->state()->widget = nullptr;
}

// Climbs through Qt widgets that have no record or no view. The climb does not stop at a top-level
// window, so for a dialog without a view of its own the answer can be the window that owns it.
CWnd* wndAtOrAbove(const QWidget* w) {
  for (; w != nullptr; w = w->parentWidget()) {
    if (WidgetRecord* rec = recordOf(w); rec != nullptr && rec->current != nullptr) return rec->current;
  }
  return nullptr;
}

namespace {
// Fills in *rec even when it returns null, so callers can tell a control without a parent (rec
// usable) from one that must stay silent (no record, quiet, or no view).
CWnd* ownerOf(QWidget* control, WidgetRecord** rec) {
  *rec = recordOf(control);
  if (*rec == nullptr || (*rec)->quiet || (*rec)->current == nullptr) return nullptr;
  return (*rec)->current->GetParent();
}
}  // namespace

// Calls the handler directly, before returning. The id goes in the low word and the code in the
// high one: id 1001 (0x3E9) with code 1 gives 0x000103E9.
void sendCommand(QWidget* control, UINT code) {
  WidgetRecord* rec = nullptr;
  CWnd* parent = ownerOf(control, &rec);
  if (rec == nullptr || rec->quiet || rec->current == nullptr) return;
  WPARAM wp = MAKEWPARAM(static_cast<int>(rec->id), static_cast<int>(code));
  LPARAM lp = reinterpret_cast<LPARAM>(rec->hwnd);
  // A window without a parent gets its own command. OnCommand then sees itself as the sender and
  // skips the reflection.
  if (parent != nullptr) {
    parent->WindowProc(WM_COMMAND, wp, lp);
  } else {
    LRESULT r = 0;
    rec->current->WindowProc(WM_COMMAND, wp, lp);
    (void)r;
  }
}

// The caller sets header->code; the sender fields are filled in here. The header needs to live
// only for the call, as the handler runs before this returns. A quiet control answers 0.
LRESULT sendNotify(QWidget* control, NMHDR* header) {
  WidgetRecord* rec = nullptr;
  CWnd* parent = ownerOf(control, &rec);
  if (rec == nullptr || rec->quiet || rec->current == nullptr) return 0;
  header->hwndFrom = rec->hwnd;
  header->idFrom = rec->id;
  WPARAM wp = rec->id;
  LPARAM lp = reinterpret_cast<LPARAM>(header);
  if (parent == nullptr) return rec->current->WindowProc(WM_NOTIFY, wp, lp);
  return parent->WindowProc(WM_NOTIFY, wp, lp);
}

// Unlike commands and notifications, a scroll without a parent is dropped. The position travels in
// the high word, which OnWndMsg reads back as 16 bits, so 0 to 65535 is what gets through.
void sendScroll(QWidget* control, bool vertical, UINT code, int pos) {
  WidgetRecord* rec = nullptr;
  CWnd* parent = ownerOf(control, &rec);
  if (parent == nullptr) return;
  parent->WindowProc(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), pos),
                     reinterpret_cast<LPARAM>(rec->hwnd));
}

// Numbers start at 1 and are shared by all windows, which leaves 0 free to mean that a record has
// none yet.
uint64_t nextCanvasWipe() {
  static std::atomic<uint64_t> wipes{0};
  return ++wipes;
}

// Gives a window its number on the first question, so 0 comes back just for a CWnd without a
// record. Two equal answers mean the canvas was not cleared in between.
uint64_t canvasWipes(const CWnd* wnd) {
  WidgetRecord* rec = recordOf(wnd);
  if (rec == nullptr) return 0;
  if (rec->canvasWipe == 0) rec->canvasWipe = nextCanvasWipe();
  return rec->canvasWipe;
}

// Creates the canvas on first use and replaces it when the widget's size has changed, so the
// pointer holds only until the next call after a resize. The old picture stays at the top left:
// going from 200 to 300 pixels wide keeps columns 0 to 199 and leaves 200 to 299 transparent.
QImage* canvasOf(WidgetRecord* rec) {
  QSize size = rec->widget->size();
  // An empty widget still gets one pixel, because a QImage of size zero is null and can't be
  // painted on.
  if (size.isEmpty()) size = QSize(1, 1);
  // A first canvas counts as a wipe, a resized one does not, since its content is carried over.
  if (!rec->canvas) rec->canvasWipe = nextCanvasWipe();
  if (!rec->canvas || rec->canvas->size() != size) {
    auto img = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    img->fill(Qt::transparent);
    if (rec->canvas) {
      QPainter p(img.get());
      p.drawImage(0, 0, *rec->canvas);
    }
    rec->canvas = std::move(img);
  }
  return rec->canvas.get();
}

// Null text is refused and leaves the clipboard as it was; an empty string is set.
bool setClipboardText(const char* text) {
  QClipboard* c = QGuiApplication::clipboard();
  if (c == nullptr || text == nullptr) return false;
  c->setText(QString::fromUtf8(text));
  return true;
}

// Text on the Win32 side is UTF-8. Null becomes a null QString, which Qt treats as empty.
QString toQ(const char* s) { return s != nullptr ? QString::fromUtf8(s) : QString(); }
std::string fromQ(const QString& s) { return s.toUtf8().toStdString(); }

// Paints from bottom to top: background, live picture, sunken border, the WM_PAINT handler's
// drawing, and last the canvas.
void WindowWidget::paintEvent(QPaintEvent*) {
  WidgetRecord* rec = recordOf(this);
  QPainter painter(this);
  CWnd* wnd = rec != nullptr ? rec->current : nullptr;
  if (wnd == nullptr) return;
  RECT all{0, 0, width(), height()};
  // Background: the window's control-colour brush, else the palette. A live picture over the whole
  // window hides it: no need to ask for it or fill it first.
  if (!rec->sink || !rec->sink->coversOpaque(rect())) {
    HDC dc = gdi::createPainterDC(&painter);
    CDC cdc(dc);
    // The handler gets a CDC pointer in wParam, not an HDC; the CtlColor case in OnWndMsg casts it
    // back the same way. An answer of 0 means no brush.
    LRESULT brush = wnd->WindowProc(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(&cdc), reinterpret_cast<LPARAM>(rec->hwnd));
    if (brush != 0) {
      // Without a brush the palette fills the window, except for a bordered child, which is left
      // unfilled.
      FillRect(dc, &all, reinterpret_cast<HBRUSH>(brush));
    } else if (isWindow() || (rec->flags & kBorder) == 0) {
      painter.fillRect(rect(), palette().window());
    }
    gdi::releaseDC(dc);
  }
  if (rec->sink) {
    // Geometry is brought up to date before drawing, so the picture is placed for the present
    // size.
    rec->sink->updateGeometry(this);
    rec->sink->draw(painter, rect());
  }
  if (rec->flags & kBorder) {
    HDC edge = gdi::createPainterDC(&painter);
    DrawEdge(edge, &all, EDGE_SUNKEN, BF_RECT);
    gdi::releaseDC(edge);
  }
  // While painting is set, a CPaintDC on this window draws straight through this painter. The old
  // value is put back afterwards so that a paint nested in another does not clear it too early.
  QPainter* previous = rec->painting;
  rec->painting = &painter;
  wnd->WindowProc(WM_PAINT, 0, 0);
  // The handler may have destroyed the window. The lookup uses the address alone, and a missing
  // record ends the paint before rec is touched again.
  if ((rec = recordOf(this)) == nullptr) return;
  rec->painting = previous;
  // Drawn last, so what was drawn through a client DC stays above the handler's output until
  // InvalidateRect clears it.
  if (rec->canvas) painter.drawImage(0, 0, *rec->canvas);
}

// Ignoring the event stops Qt from closing the window by itself; WM_CLOSE decides. By default it
// ends in DestroyWindow, which deletes this widget, so nothing may follow the call.
void WindowWidget::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->current != nullptr) {
    rec->current->WindowProc(WM_CLOSE, 0, 0);
  }
}

// The sink is updated first, so the handler already finds it at the new place. The record is
// looked up afresh for each of the two steps.
void WindowWidget::moveEvent(QMoveEvent*) {
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->sink) rec->sink->updateGeometry(this);
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->current != nullptr) {
    rec->current->WindowProc(WM_MOVE, 0, MAKELPARAM(x(), y()));
  }
}

// wParam is 0 whatever caused the resize, so a handler can't learn from it that the window was
// maximised.
void WindowWidget::resizeEvent(QResizeEvent*) {
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->sink) rec->sink->updateGeometry(this);
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->current != nullptr) {
    rec->current->WindowProc(WM_SIZE, 0, MAKELPARAM(width(), height()));
  }
}

// Qt also sends this when the window system shows the window again, such as after minimising, so
// WM_SHOWWINDOW can arrive without a ShowWindow call.
void WindowWidget::showEvent(QShowEvent*) {
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->sink) rec->sink->updateGeometry(this);
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->current != nullptr) {
    rec->current->WindowProc(WM_SHOWWINDOW, TRUE, 0);
  }
}

// Hiding a parent brings this to its visible children too, so they get WM_SHOWWINDOW with FALSE
// though nobody hid them directly.
void WindowWidget::hideEvent(QHideEvent*) {
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->sink) rec->sink->updateGeometry(this);
  if (WidgetRecord* rec = recordOf(this); rec != nullptr && rec->current != nullptr) {
    rec->current->WindowProc(WM_SHOWWINDOW, FALSE, 0);
  }
}

namespace {
// One entry of the flat list tabStops builds, parents before their children. Widgets that are no
// stops stay in it so that nextTabStop can find where the focus is when it rests on one of them.
struct TabStop {
  QWidget* widget;
  bool stop;    // a tab stop; else a widget in between, which only marks a place in the order
  bool usable;  // shown and enabled, with every window up to the top-level one
};

// Asks the widget that would really get the focus, at the end of the proxy chain. The mask is
// needed because policies such as StrongFocus contain the Tab bit among others.
bool takesTab(const QWidget* w) {
  while (w->focusProxy() != nullptr) w = w->focusProxy();
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// A radio button that stands for its group in the tab order: the checked one, else the first.
bool standsForGroup(QWidget* w) {
  // Anything but a grouped radio button stands for itself. In a group A, B, C with B checked just
  // B is a stop; with none checked it is A.
  auto* radio = qobject_cast<QRadioButton*>(w);
  QButtonGroup* group = radio != nullptr ? radio->group() : nullptr;
  if (group == nullptr || group->buttons().isEmpty()) return true;
  if (QAbstractButton* checked = group->checkedButton()) return checked == radio;
  return group->buttons().front() == radio;
}

// The widgets under `parent` in creation order, each marked a stop or not. Inside a control only
// this layer's windows (a tab control's pages) are entered; the control's own Qt parts are not
// stops of their own.
void collectTabStops(QWidget* parent, bool usable, bool windowsOnly, std::vector<TabStop>& out) {
  // Qt moves a child within this list on raise() and lower(), so restacking a control also changes
  // its place in the tab order.
  for (QObject* o : parent->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    // A child that is a window of its own, such as an owned dialog, has its own tab order.
    if (c == nullptr || c->isWindow()) continue;
    const bool isWindow = dynamic_cast<WindowWidget*>(c) != nullptr;
    if (windowsOnly && !isWindow) continue;
    // Hidden or disabled passes down to everything below. isHidden looks at the widget's own flag
    // and not at whether it is on the screen, so the order can be worked out before the top-level
    // window is shown.
    const bool u = usable && !c->isHidden() && c->isEnabled();
    const bool stop = !isWindow && takesTab(c);
    out.push_back({c, stop && standsForGroup(c), u});
    // A widget that takes Tab passes its stop flag as windowsOnly, so its inner Qt parts stay out
    // of the list. A container that takes no Tab is searched in full.
    collectTabStops(c, u, stop, out);
  }
}

std::vector<TabStop> tabStops(QWidget* within) {
  std::vector<TabStop> out;
  collectTabStops(within, true, false, out);
  return out;
}
}  // namespace

// Searches round in a circle from the place of the focus and returns null when no stop is usable
// and in sight. A lone stop finds itself, as the last step comes back to the start.
QWidget* nextTabStop(QWidget* top, QWidget* from, bool forward) {
  const std::vector<TabStop> order = tabStops(top);
  const int n = static_cast<int>(order.size());
  // The place of `from`: the widget itself or the nearest one above it in the order (a control
  // made of several widgets; a field that is no stop of its own); a radio of a group stands at
  // its group's stop.
  int at = -1;
  for (QWidget* f = from; f != nullptr && f != top && at < 0; f = f->parentWidget()) {
    // Any member of a group maps to the one stop its group has, so Tab leaves the group in one
    // step even from a button that is not checked.
    if (auto* radio = qobject_cast<QRadioButton*>(f); radio != nullptr && radio->group() != nullptr)
      for (int i = 0; i < n && at < 0; ++i)
        if (order[i].stop && radio->group()->buttons().contains(qobject_cast<QAbstractButton*>(order[i].widget))) at = i;
    for (int i = 0; i < n && at < 0; ++i)
      if (order[i].widget == f) at = i;
  }
  for (int step = 1; step <= n; ++step) {
    // Without a starting place the search runs from the first entry forward or from the last
    // backward. Otherwise it wraps: with 5 entries, at 1 and 3 steps back, (1 - 3) % 5 is -2, and
    // adding 5 gives entry 3. The second modulo brings sums of 5 or more back into range.
    const int i = at < 0 ? (forward ? step - 1 : n - step) : ((at + (forward ? step : -step)) % n + n) % n;
    if (order[i].stop && order[i].usable && !outOfSight(order[i].widget)) return order[i].widget;
  }
  return nullptr;
}

QWidget* firstTabStop(QWidget* within) {
  for (const TabStop& s : tabStops(within))
    if (s.stop && s.usable && !outOfSight(s.widget)) return s.widget;
  return nullptr;
}

// Tab and Shift+Tab in a top-level window take the dialog manager's order; a pane passes them on
// to its window, so that no child dialog keeps the keyboard inside it.
bool WindowWidget::focusNextPrevChild(bool next) {
  if (!isWindow()) return QWidget::focusNextPrevChild(next);
  QWidget* to = nextTabStop(this, focusWidget(), next);
  // Where every stop is out of sight Tab finds none; Qt's own chain would reach them.
  if (to == nullptr) {
    // Returning true claims the key and leaves the focus where it is. A window without a single
    // stop goes on to Qt's own chain.
    for (const TabStop& s : tabStops(this))
      if (s.stop) return true;
    return QWidget::focusNextPrevChild(next);
  }
  to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// The order of the tests matters: a top-level widget takes the text as its title whatever its
// class. A combo box that can't be edited ignores the text, and a class not listed keeps it in a
// property.
void setControlText(WidgetRecord* rec, const QString& text) {
  QWidget* w = rec->widget;
  if (w->isWindow()) {
    w->setWindowTitle(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
  } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
    pe->setPlainText(text);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) c->setEditText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(text);
  } else {
    w->setProperty("mfcText", text);
    // An IP address control is told through a second property. controlText reads its text from
    // mfcIpText, which is not written here.
    if (rec->kind == Kind::IPAddress) w->setProperty("mfcSetText", text);
  }
}

// The counterpart of setControlText, with the same order of tests. A combo box answers with its
// current text even when it is not editable, though the setter leaves such a box alone.
QString controlText(const WidgetRecord* rec) {
  QWidget* w = rec->widget;
  if (w->isWindow()) return w->windowTitle();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) return pe->toPlainText();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (rec->kind == Kind::IPAddress) return w->property("mfcIpText").toString();
  return w->property("mfcText").toString();
}

}  // namespace mfc

using mfc::recordOf;
using mfc::WidgetRecord;

// --- GDI object wrappers -----------------------------------------------------------------------

BOOL CGdiObject::DeleteObject() {
  // The handle is cleared whatever the deletion answers, so a second call returns FALSE and does
  // not delete twice.
  if (m_hObject == nullptr) return FALSE;
  BOOL ok = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return ok;
}

// Frees the pen held before, so one wrapper can be reused for several pens. After a failure it
// holds none.
BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  DeleteObject();
  m_hObject = ::CreatePen(style, width, color);
  return m_hObject != nullptr;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  DeleteObject();
  m_hObject = ::CreateSolidBrush(color);
  return m_hObject != nullptr;
}

// One wrapper per thread, rebound by each call: the pointer is good until the next FromHandle on
// the same thread and must be neither kept nor deleted. The selection fields are reset so that
// nothing from the last DC is put back into this one.
CDC* CDC::FromHandle(HDC dc) {
  thread_local CDC wrapper;
  wrapper.m_hDC = dc;
  wrapper.pen_ = nullptr;
  wrapper.brush_ = nullptr;
  wrapper.originalPen_ = nullptr;
  wrapper.originalBrush_ = nullptr;
  return &wrapper;
}

// Leaves this object without a DC, so releasing it becomes the caller's duty.
HDC CDC::Detach() { return std::exchange(m_hDC, nullptr); }

// Remembers the DC's first pen, so that passing null puts it back. The first call returns null
// because no CPen was selected before, and handing that null back later restores the original, as
// the usual save-and-restore code expects. Null before any selection falls back to the black stock
// pen.
CPen* CDC::SelectObject(CPen* pen) {
  HGDIOBJ target = pen != nullptr ? pen->m_hObject : originalPen_;
  if (target == nullptr) target = GetStockObject(BLACK_PEN);
  HGDIOBJ old = ::SelectObject(m_hDC, target);
  if (originalPen_ == nullptr) originalPen_ = old;
  return std::exchange(pen_, pen);
}

// Works as the pen version does, with the white stock brush as the fallback.
CBrush* CDC::SelectObject(CBrush* brush) {
  HGDIOBJ target = brush != nullptr ? brush->m_hObject : originalBrush_;
  if (target == nullptr) target = GetStockObject(WHITE_BRUSH);
  HGDIOBJ old = ::SelectObject(m_hDC, target);
  if (originalBrush_ == nullptr) originalBrush_ = old;
  return std::exchange(brush_, brush);
}

// Bypasses pen_ and brush_: after a raw selection the next CPen or CBrush one still returns the
// wrapper known before it.
HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
HGDIOBJ CDC::SelectStockObject(int which) { return ::SelectObject(m_hDC, GetStockObject(which)); }

CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}
BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
BOOL CDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
BOOL CDC::Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
BOOL CDC::Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
BOOL CDC::Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
void CDC::FillRect(const RECT* r, CBrush* brush) {
  if (brush != nullptr) ::FillRect(m_hDC, r, static_cast<HBRUSH>(brush->m_hObject));
}
void CDC::FillSolidRect(const RECT* r, COLORREF color) {
  // The brush lives for this one fill; every call makes and deletes its own.
  HBRUSH b = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, r, b);
  ::DeleteObject(b);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  // Turns a size into edges that are not part of the rectangle: x 10 with cx 5 covers columns 10
  // to 14.
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}
void CDC::FrameRect(const RECT* r, CBrush* brush) {
  if (brush != nullptr) ::FrameRect(m_hDC, r, static_cast<HBRUSH>(brush->m_hObject));
}
void CDC::Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left lines stop one pixel short, so the top-right and bottom-left corners take the
  // other colour. For 0,0,10,10 they cover 0 to 8, while the right and bottom lines at 9 run from
  // 0 to 9.
  FillSolidRect(r->left, r->top, r->right - r->left - 1, 1, topLeft);
  FillSolidRect(r->left, r->top, 1, r->bottom - r->top - 1, topLeft);
  FillSolidRect(r->right - 1, r->top, 1, r->bottom - r->top, bottomRight);
  FillSolidRect(r->left, r->bottom - 1, r->right - r->left, 1, bottomRight);
}
BOOL CDC::DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
BOOL CDC::TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text, text.GetLength()); }
int CDC::DrawText(const CString& text, LPRECT r, UINT format) {
  return ::DrawText(m_hDC, text, text.GetLength(), r, format);
}
CSize CDC::GetTextExtent(const CString& text) const {
  SIZE s{};
  GetTextExtentPoint32(m_hDC, text, text.GetLength(), &s);
  return CSize(s.cx, s.cy);
}
COLORREF CDC::SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
COLORREF CDC::SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
int CDC::SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }

// Draws through the running paint event's painter when there is one, else onto the canvas, so code
// that makes a paint DC outside WM_PAINT still gets its drawing kept. Without a record no DC is
// made.
CPaintDC::CPaintDC(CWnd* wnd) : wnd_(wnd) {
  WidgetRecord* rec = recordOf(wnd);
  if (rec == nullptr) return;
  if (rec->painting != nullptr) {
    m_hDC = gdi::createPainterDC(rec->painting);
  } else {
    m_hDC = gdi::createImageDC(mfc::canvasOf(rec));
  }
}

CPaintDC::~CPaintDC() {
  WidgetRecord* rec = recordOf(wnd_);
  // Asks again which surface was used, so the object has to end in the same paint phase in which
  // it began. Drawing on the canvas needs an update to reach the screen; drawing through the
  // painter is there already.
  bool onCanvas = rec != nullptr && rec->painting == nullptr;
  gdi::releaseDC(m_hDC);
  if (onCanvas) rec->widget->update();
}

CClientDC::CClientDC(CWnd* wnd) : wnd_(wnd) {
  // Goes to the canvas even during WM_PAINT, so the drawing lasts over later paints until the area
  // is invalidated.
  if (WidgetRecord* rec = recordOf(wnd)) m_hDC = gdi::createImageDC(mfc::canvasOf(rec));
}

CClientDC::~CClientDC() {
  gdi::releaseDC(m_hDC);
  // Only schedules a paint: Qt merges several short-lived DCs into one.
  if (WidgetRecord* rec = recordOf(wnd_)) rec->widget->update();
}

// --- CWnd --------------------------------------------------------------------------------------

CWnd::CWnd() : state_(std::make_unique<mfc::WndState>()) {}

// An owner takes the widget with it, a mere view just detaches. No WM_DESTROY is sent on this way;
// DestroyWindow does that.
CWnd::~CWnd() {
  if (state_->ownsWidget && !state_->widget.isNull()) {
    destroyWidget();
  } else {
    mfc::removeView(this);
  }
}

// Gives the current view, which need not be the object that created the window. No temporary
// object is made for a handle without a view; the answer is null.
CWnd* CWnd::FromHandle(HWND hWnd) {
  WidgetRecord* rec = recordOf(hWnd);
  return rec != nullptr ? rec->current : nullptr;
}

// Makes this object the widget's owner, so the widget goes with it unless DestroyWindow was there
// first.
void CWnd::createFor(QWidget* w, UINT id) {
  mfc::registerWidget(w, this, id, mfc::Kind::Frame, 0);
  state_->ownsWidget = true;
}

void CWnd::destroyWidget() {
  QWidget* w = state_->widget.data();
  // Told while the widget is still whole. Ownership is dropped before the delete, so nothing run
  // by the deletion can start a second one from here.
  mfc::windowGoing(w);
  state_->ownsWidget = false;
  delete w;  // the record goes with it (and every view loses its HWND)
}

BOOL CWnd::CreateChild(CWnd* parent, UINT id, const RECT& rect, BOOL visible) {
  // Refuses an object that already has a window, which would otherwise lose its hold on the first
  // widget.
  if (m_hWnd != nullptr || parent == nullptr || parent->widget() == nullptr) return FALSE;
  auto* w = new mfc::WindowWidget(parent->widget(), Qt::Widget);
  w->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  // Registered before it is shown, so the first show event finds the record and WM_SHOWWINDOW
  // reaches this object.
  createFor(w, id);
  w->setVisible(visible != 0);
  return TRUE;
}

// Sends WM_DESTROY to the window and then to everything below it while all the widgets still
// exist, deletes the widget with its children, and calls PostNcDestroy at the end. A second call
// finds no widget and returns FALSE.
BOOL CWnd::DestroyWindow() {
  if (state_->widget.isNull()) return FALSE;
  WindowProc(WM_DESTROY, 0, 0);
  // Children first hear of it too, as on Windows.
  const auto children = state_->widget->findChildren<QWidget*>();
  // The list is taken after the window's own handler has run, so children that handler removed are
  // not in it.
  for (QWidget* c : children) {
    if (WidgetRecord* rec = recordOf(c); rec != nullptr && rec->current != nullptr) {
      rec->current->WindowProc(WM_DESTROY, 0, 0);
    }
  }
  // Both ways delete the widget: an attached view that asks for destruction ends the window for
  // its owner as well.
  if (state_->ownsWidget) {
    destroyWidget();
  } else {
    mfc::windowGoing(state_->widget.data());
    delete state_->widget.data();
  }
  // Last on purpose: MFC classes commonly delete themselves in PostNcDestroy, so no member may be
  // used after it.
  PostNcDestroy();
  return TRUE;
}

// Makes this object the current view of a widget that is already registered, so messages come here
// from now on. It does not own the widget: its destructor hands the messages back to an earlier
// view.
bool CWnd::attachToWidget(QWidget* w) {
  WidgetRecord* rec = recordOf(w);
  if (rec == nullptr) return false;
  mfc::addView(rec, this);
  state_->ownsWidget = false;
  return true;
}

QWidget* CWnd::widget() const { return state_->widget.data(); }

// A direct call on the caller's thread with no queue in between. Without a window it answers 0.
LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_hWnd == nullptr) return 0;
  return WindowProc(msg, wParam, lParam);
}

// Goes through the window's message queue and comes back by the handler set in registerWidget, so
// the CWnd current at delivery gets it.
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapseMs, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// The root of every map chain: no base and a lone End entry, which is where the searches below
// stop.
const mfc::MsgMap* CWnd::GetThisMessageMap() {
  static const mfc::MsgEntry kEntries[] = {{0, 0, 0, 0, mfc::Sig::End, nullptr}};
  static const mfc::MsgMap kMap = {nullptr, kEntries};
  return &kMap;
}

const mfc::MsgMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

// Both ends belong to the range; an entry for one id has the same value in both.
bool idMatches(const mfc::MsgEntry& e, UINT id) { return id >= e.firstId && id <= e.lastId; }

template <typename Fn>
Fn as(mfc::Pmf p) {
  // Member pointers are stored under one common type and must be cast back to their exact type
  // before the call. The entry's sig tells which type that is, so a case that casts to another
  // signature is undefined behaviour.
  return reinterpret_cast<Fn>(p);
}

}  // namespace

// Asks whether a handler exists without calling it, by the same walk and id test as OnWndMsg.
bool CWnd::handlesNotify(UINT code, UINT id) const {
  for (const mfc::MsgMap* map = GetMessageMap(); map != nullptr; map = map->base != nullptr ? map->base() : nullptr)
    for (const mfc::MsgEntry* e = map->entries; e->sig != mfc::Sig::End; ++e)
      if (e->message == WM_NOTIFY && e->code == code && idMatches(*e, id) &&
          (e->sig == mfc::Sig::Notify || e->sig == mfc::Sig::NotifyRange))
        return true;
  return false;
}

// No id is compared, as a reflected notification is about the control that owns the map.
bool CWnd::reflectsNotify(UINT code) const {
  for (const mfc::MsgMap* map = GetMessageMap(); map != nullptr; map = map->base != nullptr ? map->base() : nullptr)
    for (const mfc::MsgEntry* e = map->entries; e->sig != mfc::Sig::End; ++e)
      if (e->message == WM_NOTIFY && e->code == code && e->sig == mfc::Sig::ReflectNotify) return true;
  return false;
}

// Commands and notifications never count here: for those a matching message number says nothing
// without the code and the id.
bool CWnd::handlesMessage(UINT msg) const {
  for (const mfc::MsgMap* map = GetMessageMap(); map != nullptr; map = map->base != nullptr ? map->base() : nullptr)
    for (const mfc::MsgEntry* e = map->entries; e->sig != mfc::Sig::End; ++e)
      if (e->message == msg && msg != WM_COMMAND && msg != WM_NOTIFY) return true;
  return false;
}

// Follows the order a notification would take: the control's own reflected entries, then the
// parent's. It looks at message maps alone, and a control without a parent can answer yes just
// through reflection.
bool CWnd::notifyHandled(UINT code) const {
  WidgetRecord* rec = recordOf(this);
  if (rec == nullptr || rec->current == nullptr) return false;
  if (rec->current->reflectsNotify(code)) return true;
  CWnd* parent = rec->current->GetParent();
  return parent != nullptr && parent->handlesNotify(code, rec->id);
}

// Walks from the most derived map to the base, and the first matching entry ends the search. The
// return value says that a handler ran, not what it answered; *result stays 0 for handlers that
// return nothing.
bool CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  for (const mfc::MsgMap* map = GetMessageMap(); map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
    for (const mfc::MsgEntry* e = map->entries; e->sig != mfc::Sig::End; ++e) {
      if (e->message != msg) continue;
      switch (e->sig) {
        case mfc::Sig::Command:
        case mfc::Sig::CommandRange: {
          UINT id = LOWORD(wParam);
          // The continue moves on to the next entry, so several entries for WM_COMMAND can differ
          // by code or id alone. Menu commands come with code 0, as the menu bar posts them.
          if (e->code != HIWORD(wParam) || !idMatches(*e, id)) continue;
          if (e->sig == mfc::Sig::Command) {
            (this->*as<void (CWnd::*)()>(e->pfn))();
          } else {
            (this->*as<void (CWnd::*)(UINT)>(e->pfn))(id);
          }
          return true;
        }
        case mfc::Sig::Notify:
        case mfc::Sig::NotifyRange: {
          auto* nm = reinterpret_cast<NMHDR*>(lParam);
          // A range handler gets the id as an argument as well, since it can't tell from the entry
          // which control spoke.
          if (nm == nullptr || e->code != nm->code || !idMatches(*e, static_cast<UINT>(nm->idFrom))) continue;
          if (e->sig == mfc::Sig::Notify) {
            (this->*as<void (CWnd::*)(NMHDR*, LRESULT*)>(e->pfn))(nm, result);
          } else {
            (this->*as<void (CWnd::*)(UINT, NMHDR*, LRESULT*)>(e->pfn))(static_cast<UINT>(nm->idFrom), nm, result);
          }
          return true;
        }
        case mfc::Sig::ReflectCommand:
        case mfc::Sig::ReflectNotify:
          continue;  // only through reflect()
        case mfc::Sig::Message:
          *result = (this->*as<LRESULT (CWnd::*)(WPARAM, LPARAM)>(e->pfn))(wParam, lParam);
          return true;
        case mfc::Sig::Timer:
          (this->*as<void (CWnd::*)(UINT_PTR)>(e->pfn))(static_cast<UINT_PTR>(wParam));
          return true;
        // The coordinates are read as signed 16-bit values, so 0xFFFF arrives as -1, a point just
        // left of or above the window.
        case mfc::Sig::Mouse:
          (this->*as<void (CWnd::*)(UINT, CPoint)>(e->pfn))(static_cast<UINT>(wParam),
                                                            CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
          return true;
        // The low word of lParam is the repeat count, the high word the key flags.
        case mfc::Sig::Key:
          (this->*as<void (CWnd::*)(UINT, UINT, UINT)>(e->pfn))(static_cast<UINT>(wParam), LOWORD(lParam),
                                                                HIWORD(lParam));
          return true;
        case mfc::Sig::Scroll:
          (this->*as<void (CWnd::*)(UINT, UINT, CScrollBar*)>(e->pfn))(LOWORD(wParam), HIWORD(wParam),
                                                                       CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
          return true;
        // wParam must be a CDC pointer, which paintEvent supplies. The window passes itself as the
        // window to be coloured.
        case mfc::Sig::CtlColor:
          *result = reinterpret_cast<LRESULT>((this->*as<HBRUSH (CWnd::*)(CDC*, CWnd*, UINT)>(e->pfn))(
              reinterpret_cast<CDC*>(wParam), this, CTLCOLOR_DLG));
          return true;
        case mfc::Sig::Size:
          (this->*as<void (CWnd::*)(UINT, int, int)>(e->pfn))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
          return true;
        case mfc::Sig::ShowWindow:
          (this->*as<void (CWnd::*)(BOOL, UINT)>(e->pfn))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
          return true;
        case mfc::Sig::Void:
          (this->*as<void (CWnd::*)()>(e->pfn))();
          return true;
        case mfc::Sig::ContextMenu:
          (this->*as<void (CWnd::*)(CWnd*, CPoint)>(e->pfn))(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                                                            CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
          return true;
        // WM_CAPTURECHANGED names the other window in lParam; the other messages of this shape do
        // so in wParam.
        case mfc::Sig::Wnd:
          (this->*as<void (CWnd::*)(CWnd*)>(e->pfn))(
              CWnd::FromHandle(reinterpret_cast<HWND>(msg == WM_CAPTURECHANGED ? static_cast<WPARAM>(lParam) : wParam)));
          return true;
        case mfc::Sig::End:
          break;
      }
    }
  }
  return false;
}

// Called by the parent on the control that sent the message, so that a control class can deal with
// its own notifications. True keeps the parent's map from being searched.
bool CWnd::reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  for (const mfc::MsgMap* map = GetMessageMap(); map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
    for (const mfc::MsgEntry* e = map->entries; e->sig != mfc::Sig::End; ++e) {
      if (e->message != msg) continue;
      if (e->sig == mfc::Sig::ReflectCommand && msg == WM_COMMAND && e->code == HIWORD(wParam)) {
        (this->*as<void (CWnd::*)()>(e->pfn))();
        return true;
      }
      if (e->sig == mfc::Sig::ReflectNotify && msg == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm == nullptr || nm->code != e->code) continue;
        (this->*as<void (CWnd::*)(NMHDR*, LRESULT*)>(e->pfn))(nm, result);
        return true;
      }
    }
  }
  return false;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  // A menu command has lParam 0, which finds no child. The test against this covers a window
  // without a parent, which sendCommand makes the receiver of its own command.
  if (CWnd* child = CWnd::FromHandle(reinterpret_cast<HWND>(lParam)); child != nullptr && child != this) {
    if (child->reflect(WM_COMMAND, wParam, lParam, &r)) return TRUE;
  }
  return OnWndMsg(WM_COMMAND, wParam, lParam, &r) ? TRUE : FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (nm == nullptr) return FALSE;
  // The same order as for commands: the sender first, then this window's map. Either handler's
  // answer goes back to sendNotify through result.
  if (CWnd* child = CWnd::FromHandle(nm->hwndFrom); child != nullptr && child != this) {
    if (child->reflect(WM_NOTIFY, wParam, lParam, result)) return TRUE;
  }
  return OnWndMsg(WM_NOTIFY, wParam, lParam, result) ? TRUE : FALSE;
}

// The single entry for sent, posted and Qt-born messages. Messages noteMessage takes go no
// further. Commands and notifications go through OnCommand and OnNotify, everything else straight
// to the maps, and what nobody handled ends in DefWindowProc.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Keys are noted at input.
  if ((msg < WM_KEYDOWN || msg > 0x0109) && mfc::noteMessage(m_hWnd, msg, wParam, lParam)) return 0;
  LRESULT result = 0;
  if (msg == WM_COMMAND) {
    // A handled command answers 0 whatever its handler did; notifications pass their result on.
    if (OnCommand(wParam, lParam)) return 0;
    return DefWindowProc(msg, wParam, lParam);
  }
  if (msg == WM_NOTIFY) {
    if (OnNotify(wParam, lParam, &result)) return result;
    return DefWindowProc(msg, wParam, lParam);
  }
  if (OnWndMsg(msg, wParam, lParam, &result)) return result;
  return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE: OnClose(); return 0;
    // Menu mode, the context-menu keys and Alt+F4 (nonzero: the key was taken).
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return mfc::defaultKey(this, msg, wParam, lParam);
    case WM_SYSCOMMAND:
      // The low four bits of a system command belong to the system and are masked off: 0xF063
      // still counts as SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Sent as a message and not destroyed here, so a WM_CLOSE handler can refuse.
        SendMessage(WM_CLOSE, 0, 0);
        return 1;
      }
      // lParam is the menu letter, or 0 for the first usable menu. It has to be upper case, as
      // enterMenuMode compares it with an upper-cased mnemonic. 1 tells the caller that the bar
      // took the keyboard.
      if ((wParam & 0xFFF0) == SC_KEYMENU) return mfc::enterMenuMode(this, static_cast<UINT>(lParam)) ? 1 : 0;
      return 0;
    // A child passes it on to its parent.
    case WM_CONTEXTMENU: return mfc::defaultContextMenu(this, wParam, lParam);
    default: return 0;
  }
}

void CWnd::OnClose() { DestroyWindow(); }

CWnd* CWnd::GetParent() const {
  QWidget* w = widget();
  if (w == nullptr) return nullptr;
  // Starts above the widget, so a window never finds itself. Qt containers without a record are
  // skipped, and for an owned top-level window the answer is its owner.
  return mfc::wndAtOrAbove(w->parentWidget());
}

namespace {
// The child windows of this layer under `parent`, lowest first (Qt keeps children in stacking
// order).
std::vector<CWnd*> layerChildren(const QWidget* parent) {
  std::vector<CWnd*> out;
  if (parent == nullptr) return out;
  for (QObject* o : parent->children()) {
    auto* cw = qobject_cast<QWidget*>(o);
    if (cw == nullptr || cw->isWindow()) continue;
    if (WidgetRecord* rec = recordOf(cw); rec != nullptr && rec->current != nullptr) out.push_back(rec->current);
  }
  return out;
}
}  // namespace

// Win32 counts siblings from the top, the list runs from the bottom, so the directions turn round.
// With A, B, C and C on top, the first is C, the one after B is A and the one before B is C.
CWnd* CWnd::GetWindow(UINT cmd) const {
  QWidget* w = widget();
  if (w == nullptr) return nullptr;
  // Comes before the top-level test: such a window has children to list but no siblings.
  if (cmd == GW_CHILD) {
    const auto children = layerChildren(w);
    return children.empty() ? nullptr : children.back();
  }
  if (w->isWindow()) return nullptr;
  const auto siblings = layerChildren(w->parentWidget());
  if (siblings.empty()) return nullptr;
  // The list holds current views. An object that is just an older view of its widget is not found,
  // and has neither a next nor a previous window.
  const auto at = std::find(siblings.begin(), siblings.end(), this);
  switch (cmd) {
    case GW_HWNDFIRST: return siblings.back();
    case GW_HWNDLAST: return siblings.front();
    case GW_HWNDNEXT: return at == siblings.end() || at == siblings.begin() ? nullptr : *(at - 1);
    case GW_HWNDPREV: return at == siblings.end() || at + 1 == siblings.end() ? nullptr : *(at + 1);
    default: return nullptr;
  }
}

CWnd* CWnd::GetDlgItem(int id) const {
  QWidget* w = widget();
  if (w == nullptr) return nullptr;
  // Direct children first (the dialog's own controls), then deeper ones.
  for (QObject* o : w->children()) {
    auto* cw = qobject_cast<QWidget*>(o);
    // With duplicate ids the child lowest in the stacking wins. The answer is null as well when
    // that child has no view.
    if (WidgetRecord* rec = cw != nullptr ? recordOf(cw) : nullptr; rec != nullptr && rec->id == static_cast<UINT>(id)) {
      return rec->current;
    }
  }
  return nullptr;
}

int CWnd::GetDlgCtrlID() const {
  WidgetRecord* rec = recordOf(this);
  return rec != nullptr ? static_cast<int>(rec->id) : 0;
}

void CWnd::SetDlgCtrlID(int id) {
  // Takes effect at once: the next command or notification of the control carries the new id.
  if (WidgetRecord* rec = recordOf(this)) rec->id = static_cast<UINT>(id);
}

void CWnd::SetWindowText(const char* text) {
  if (WidgetRecord* rec = recordOf(this)) mfc::setControlText(rec, mfc::toQ(text));
}

void CWnd::GetWindowText(CString& text) const { text = GetWindowTextString(); }

// Copies at most size - 1 bytes and always ends them with a zero. The return value leaves the zero
// out: a buffer of 5 for "Hello!" gets "Hell" and returns 4.
int CWnd::GetWindowText(char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  std::string s = GetWindowTextString().str();
  size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int CWnd::GetWindowTextLength() const { return GetWindowTextString().GetLength(); }

CString CWnd::GetWindowTextString() const {
  WidgetRecord* rec = recordOf(this);
  return rec != nullptr ? CString(mfc::fromQ(mfc::controlText(rec))) : CString();
}

BOOL CWnd::EnableWindow(BOOL enable) {
  QWidget* w = widget();
  if (w == nullptr) return FALSE;
  // Returns the state before the call, as Win32 does: TRUE if it was disabled. Qt counts a child
  // of a disabled parent as disabled too.
  BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
  w->setEnabled(enable != 0);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  QWidget* w = widget();
  return w != nullptr && w->isEnabled();
}

BOOL CWnd::ShowWindow(int cmd) {
  QWidget* w = widget();
  if (w == nullptr) return FALSE;
  // The returned state counts a child as visible when it is not hidden itself, even while its
  // parent is not on the screen.
  BOOL wasVisible = w->isVisible() || (!w->isWindow() && !w->isHidden());
  switch (cmd) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: w->showMinimized(); break;
    case SW_RESTORE: w->showNormal(); break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: {
      // Shown where it is in the stacking, without taking the activation.
      const bool before = w->testAttribute(Qt::WA_ShowWithoutActivating);
      // Qt reads the attribute while showing, so it is set around the call and then put back; left
      // on, it would keep later shows from activating the window.
      w->setAttribute(Qt::WA_ShowWithoutActivating, true);
      w->show();
      w->setAttribute(Qt::WA_ShowWithoutActivating, before);
      break;
    }
    default: w->show(); break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* w = widget();
  return w != nullptr && w->isVisible();
}

CWnd* CWnd::SetFocus() {
  // Asked before the focus moves, to return the window that had it.
  CWnd* old = GetFocus();
  if (QWidget* w = widget()) w->setFocus(Qt::OtherFocusReason);
  return old;
}

// The focus often sits on an inner part of a control; the nearest registered window above it is
// the answer.
CWnd* CWnd::GetFocus() { return mfc::wndAtOrAbove(QApplication::focusWidget()); }

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  QWidget* w = widget();
  if (w == nullptr) return;
  // Negative sizes become 0 here, so callers may pass the difference of reversed edges.
  mfc::placeControl(w, QRect(x, y, std::max(0, width), std::max(0, height)));
  if (repaint) w->update();
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  if (rect != nullptr) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  QWidget* w = widget();
  if (w == nullptr) return FALSE;
  // Starts from the present geometry, so whichever of position and size is flagged as unchanged
  // keeps its value. Just a call that sets the size goes through placeControl.
  QRect g = w->geometry();
  if ((flags & SWP_NOMOVE) == 0) g.moveTo(x, y);
  if ((flags & SWP_NOSIZE) == 0) {
    g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
    mfc::placeControl(w, g);
  } else {
    w->setGeometry(g);
  }
  if ((flags & SWP_NOZORDER) == 0) {
    // HWND_TOP, HWND_TOPMOST and HWND_BOTTOM are special numbers and not CWnd objects, so they are
    // compared as integers before insertAfter is used as a pointer. HWND_TOPMOST raises the window
    // once; the lasting flag is set by mfc::setTopmost.
    auto h = reinterpret_cast<uintptr_t>(insertAfter);
    if (insertAfter == nullptr || h == reinterpret_cast<uintptr_t>(HWND_TOP) ||
        h == reinterpret_cast<uintptr_t>(HWND_TOPMOST)) {
      w->raise();
    } else if (h == reinterpret_cast<uintptr_t>(HWND_BOTTOM)) {
      w->lower();
    } else if (insertAfter->widget() != nullptr && insertAfter->widget()->parentWidget() == w->parentWidget()) {
      // Qt can stack a widget only under a sibling, hence the test for the same parent; a window
      // with another parent leaves the order alone.
      w->stackUnder(insertAfter->widget());
    }
  }
  // Comes after placing and stacking, so the window first appears where it belongs.
  if (flags & SWP_SHOWWINDOW) w->show();
  if (flags & SWP_HIDEWINDOW) w->hide();
  return TRUE;
}

void CWnd::GetWindowRect(LPRECT rect) const {
  QWidget* w = widget();
  if (rect == nullptr) return;
  if (w == nullptr) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  // Measures the widget itself, without the frame a window manager draws. The right and bottom
  // edges lie one past the last pixel: left 100 and width 50 give right 150.
  QPoint tl = w->mapToGlobal(QPoint(0, 0));
  *rect = RECT{tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height()};
}

void CWnd::GetClientRect(LPRECT rect) const {
  QWidget* w = widget();
  if (rect == nullptr) return;
  *rect = w != nullptr ? RECT{0, 0, w->width(), w->height()} : RECT{0, 0, 0, 0};
}

// Without a window the point is left as it was.
void CWnd::ScreenToClient(LPPOINT p) const {
  QWidget* w = widget();
  if (w == nullptr || p == nullptr) return;
  QPoint q = w->mapFromGlobal(QPoint(p->x, p->y));
  *p = POINT{q.x(), q.y()};
}

void CWnd::ScreenToClient(LPRECT r) const {
  if (r == nullptr) return;
  // The two corners are mapped one by one, which keeps the size, as the mapping is a shift.
  POINT a{r->left, r->top};
  POINT b{r->right, r->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(LPPOINT p) const {
  QWidget* w = widget();
  if (w == nullptr || p == nullptr) return;
  QPoint q = w->mapToGlobal(QPoint(p->x, p->y));
  *p = POINT{q.x(), q.y()};
}

void CWnd::ClientToScreen(LPRECT r) const {
  if (r == nullptr) return;
  POINT a{r->left, r->top};
  POINT b{r->right, r->bottom};
  ClientToScreen(&a);
  ClientToScreen(&b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  QWidget* w = widget();
  if (w == nullptr) return;
  QRect area;
  // The owner given wins over the parent; without either, the primary screen is the area to centre
  // in.
  CWnd* owner = alternateOwner != nullptr ? alternateOwner : GetParent();
  if (owner != nullptr && owner->widget() != nullptr) {
    QWidget* o = owner->widget();
    area = QRect(o->mapToGlobal(QPoint(0, 0)), o->size());
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    area = s->geometry();
  }
  // QRect's centre of a 1000 by 800 area at 0,0 is 499,399, so a 400 by 300 window lands at
  // 299,249.
  QPoint centre = area.center() - QPoint(w->width() / 2, w->height() / 2);
  if (w->isWindow()) {
    // A window stays on the screen, its top-left corner first.
    QScreen* s = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    if (s != nullptr) {
      const QRect avail = s->availableGeometry();
      // The right limit is applied first and the left last, so a window wider than the screen
      // still shows its left edge. QRect's right() is the last pixel inside, hence the + 1: with 0
      // to 1919 free and a width of 400, x is at most 1520.
      centre.setX(std::max(avail.left(), std::min(centre.x(), avail.right() + 1 - w->width())));
      centre.setY(std::max(avail.top(), std::min(centre.y(), avail.bottom() + 1 - w->height())));
    }
  }
  // The position was worked out on the screen, but move() on a child expects its parent's
  // coordinates.
  if (w->parentWidget() != nullptr && !w->isWindow()) centre = w->parentWidget()->mapFromGlobal(centre);
  w->move(centre);
}

namespace {

#ifdef MFC_HAVE_XCB
// The root's child that holds an X window: the window itself, or a window manager's frame.
xcb_window_t rootChild(xcb_connection_t* c, xcb_window_t w, xcb_window_t* root) {
  // Climbs one parent per round until the parent is the root. Returns 0 when a window has
  // vanished, for the root itself, or after 16 levels, so the walk ends in any case. *root is
  // filled in by each reply.
  for (int depth = 0; depth < 16 && w != 0; ++depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (tree == nullptr) return 0;
    const xcb_window_t parent = tree->parent;
    *root = tree->root;
    // Replies from xcb are allocated with malloc and belong to the caller.
    std::free(tree);
    if (parent == *root) return w;
    w = parent;
  }
  return 0;
}
#endif

// The program's shown top-level windows that lie above w, lowest first: on an X server as the
// server stacks them; elsewhere (no stacking to ask) the windows w owns.
std::vector<QPointer<QWidget>> windowsAbove(QWidget* w) {
  // Weak pointers, because ShowWindowFullScreen keeps the list until full screen ends and any of
  // these windows may be deleted by then.
  std::vector<QPointer<QWidget>> out;
  std::vector<QWidget*> others;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t != w && t->isVisible() && t->windowHandle() != nullptr && t->windowType() != Qt::Popup &&
        t->windowType() != Qt::ToolTip)
      others.push_back(t);
#ifdef MFC_HAVE_XCB
  // Only Qt's xcb platform talks to the server (the offscreen one may offer the interface
  // without a connection).
  auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                  ? qApp->nativeInterface<QNativeInterface::QX11Application>()
                  : nullptr;
  if (xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr; c != nullptr) {
    xcb_window_t root = 0;
    const xcb_window_t mine = rootChild(c, static_cast<xcb_window_t>(w->winId()), &root);
    // The root lists window-manager frames and not the program's own windows, so each widget is
    // filed under the root child that holds it.
    std::map<xcb_window_t, QWidget*> ours;
    for (QWidget* t : others) {
      xcb_window_t r = 0;
      if (xcb_window_t x = rootChild(c, static_cast<xcb_window_t>(t->winId()), &r); x != 0) ours[x] = t;
    }
    // Needs the root found by the rootChild call for this window, so that call has to come first.
    xcb_query_tree_reply_t* tree = mine != 0 ? xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr) : nullptr;
    if (tree != nullptr) {
      const xcb_window_t* children = xcb_query_tree_children(tree);  // bottom to top
      // Children listed before this window lie below it. From A, mine, B, C, with A and B ours,
      // the result is B alone: A comes too early and C belongs to another program.
      bool past = false;
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == mine) past = true;
        else if (auto it = ours.find(children[i]); past && it != ours.end()) out.emplace_back(it->second);
      }
      std::free(tree);
      return out;
    }
  }
#endif
  // Also reached on an X server when the window's place could not be found or the query failed.
  for (QWidget* t : others)
    if (mfc::ownedBy(w, t)) out.emplace_back(t);
  return out;
}

}  // namespace

BOOL CWnd::ShowWindowFullScreen(BOOL on) {
  QWidget* w = widget();
  WidgetRecord* rec = recordOf(this);
  if (w == nullptr || rec == nullptr) return FALSE;
  if (!w->isWindow()) return FALSE;
  if (on) {
    QScreen* s = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) return FALSE;
    // A second call with TRUE keeps the first saved state; otherwise the full-screen geometry
    // would be stored as the normal one.
    if (!rec->fullScreen) {
      rec->fullScreen = std::make_unique<WidgetRecord::FullScreen>();
      // A maximised window saves its normal geometry, and leaving full screen brings it back at
      // that size and not maximised.
      rec->fullScreen->normal = w->isMaximized() ? w->normalGeometry() : w->geometry();
      // Has to be asked before showFullScreen and raise() change the stacking.
      rec->fullScreen->above = windowsAbove(w);
    }
    // A window manager takes the window off its frame and over its panels; without one the
    // state changes nothing, so the window also takes the whole screen (not the work area) and
    // the top of the stacking itself. The windows it owns stay above it, as owned windows do.
    w->showFullScreen();
    w->setGeometry(s->geometry());
    w->raise();
    // Raised from the lowest up, so they keep their order among themselves. Ownership is asked
    // again, as it may have changed since the list was made.
    for (const QPointer<QWidget>& t : rec->fullScreen->above)
      if (!t.isNull() && t->isVisible() && mfc::ownedBy(w, t)) t->raise();
  } else {
    // Nothing saved means that this function did not start full screen, or that SetWindowPlacement
    // has dropped the state since. A window Qt still has in full screen is brought back all the
    // same.
    if (!rec->fullScreen) {
      if (w->isFullScreen()) w->showNormal();
      return TRUE;
    }
    // Moved out of the record first, so handlers run by showNormal already find the window out of
    // full screen.
    const std::unique_ptr<WidgetRecord::FullScreen> saved = std::move(rec->fullScreen);
    w->showNormal();
    w->setGeometry(saved->normal);
    // What lay above the window before lies above it again, in its order.
    for (const QPointer<QWidget>& t : saved->above)
      if (!t.isNull() && t->isVisible()) t->raise();
  }
  return TRUE;
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* p) const {
  QWidget* w = widget();
  if (w == nullptr || p == nullptr) return FALSE;
  // For a top-level window the normal geometry is the one to return to after maximising. It can be
  // empty, and then the present geometry stands in.
  QRect g = w->isWindow() ? w->normalGeometry() : w->geometry();
  if (g.isEmpty()) g = w->geometry();
  *p = WINDOWPLACEMENT{sizeof(WINDOWPLACEMENT), 0, static_cast<UINT>(w->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL),
                       POINT{0, 0}, POINT{0, 0}, RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}};
  return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* p) {
  QWidget* w = widget();
  if (w == nullptr || p == nullptr) return FALSE;
  const RECT& r = p->rcNormalPosition;
  if (WidgetRecord* rec = recordOf(this); rec != nullptr) rec->fullScreen.reset();  // the placement given wins
  // Must come before setGeometry: the rectangle then becomes the normal geometry that a following
  // showMaximized returns to.
  if (w->isFullScreen() || w->isMaximized()) w->showNormal();
  w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (p->showCmd == SW_HIDE) {
    w->hide();
  } else if (p->showCmd == SW_SHOWMAXIMIZED) {
    // A top-level window is shown for any command but SW_HIDE, while a child that was hidden stays
    // hidden.
    w->showMaximized();
  } else if (w->isWindow() || !w->isHidden()) {
    w->show();
  }
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  WidgetRecord* rec = recordOf(this);
  if (rec == nullptr) return FALSE;
  // The one style with an effect is the check boxes of a tree; anything else is accepted with TRUE
  // and ignored. With the bit in both masks, add wins. The cast relies on a window of kind Tree
  // being viewed by a CTreeCtrl.
  if (rec->kind == mfc::Kind::Tree && ((remove | add) & TVS_CHECKBOXES) != 0) {
    static_cast<CTreeCtrl*>(this)->SetCheckBoxes((add & TVS_CHECKBOXES) != 0);
  }
  return TRUE;
}

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

// Erases the canvas in the area, so earlier client-DC drawing vanishes there, and schedules a
// paint. A null rect means the whole window. The wipe number changes even for a small area.
void CWnd::InvalidateRect(const RECT* rect, BOOL) {
  WidgetRecord* rec = recordOf(this);
  if (rec == nullptr) return;
  QWidget* w = rec->widget;
  QRect area = rect != nullptr ? QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top)
                               : w->rect();
  if (rec->canvas) {
    QPainter p(rec->canvas.get());
    // Filling with a transparent colour in the normal mode would change nothing; the clear mode
    // really empties the pixels.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(area, Qt::transparent);
    rec->canvasWipe = mfc::nextCanvasWipe();
  }
  w->update(area);
  // Windows repaint what lies above the invalidated area: siblings stacked over this window.
  if (QWidget* parent = w->parentWidget(); parent != nullptr && !w->isWindow()) {
    // Siblings have their geometry in the parent's coordinates: an area at 0,0 in a window placed
    // at 50,20 is compared at 50,20. Those after this window in the list lie above it, and each
    // that touches the area is repainted whole.
    QRect inParent = area.translated(w->pos());
    bool above = false;
    for (QObject* o : parent->children()) {
      auto* sib = qobject_cast<QWidget*>(o);
      if (sib == nullptr) continue;
      if (sib == w) {
        above = true;
        continue;
      }
      if (above && !sib->isWindow() && sib->isVisible() && sib->geometry().intersects(inParent)) sib->update();
    }
  }
}

void CWnd::UpdateWindow() {
  // Paints before returning, unlike update(), so WM_PAINT has been handled when the caller goes
  // on.
  if (QWidget* w = widget()) w->repaint();
}

BOOL CWnd::RedrawWindow(const RECT* rect, void*, UINT flags) {
  if (widget() == nullptr) return FALSE;
  // Invalidating comes first, so an immediate update already shows the erased area.
  if (flags & (RDW_INVALIDATE | RDW_ERASE)) InvalidateRect(rect, TRUE);
  if (flags & RDW_UPDATENOW) UpdateWindow();
  return TRUE;
}

CDC* CWnd::GetDC() {
  WidgetRecord* rec = recordOf(this);
  if (rec == nullptr) return nullptr;
  // The caller has to give the CDC back to ReleaseDC, which deletes it. It draws on the canvas,
  // and the result is shown after the release.
  return new CDC(gdi::createImageDC(mfc::canvasOf(rec)));
}

int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  // The HDC is read before its wrapper is deleted. The update then brings the drawing to the
  // screen, if the window still exists.
  gdi::releaseDC(dc->m_hDC);
  delete dc;
  if (QWidget* w = widget()) w->update();
  return 1;
}

// --- global window functions -------------------------------------------------------------------

BOOL ShowWindow(HWND hWnd, int cmd) {
  // The global functions from here on find the current CWnd and call its method, so both spellings
  // behave alike. A handle without a CWnd fails with FALSE.
  CWnd* w = CWnd::FromHandle(hWnd);
  return w != nullptr ? w->ShowWindow(cmd) : FALSE;
}
BOOL IsWindowVisible(HWND hWnd) {
  CWnd* w = CWnd::FromHandle(hWnd);
  return w != nullptr ? w->IsWindowVisible() : FALSE;
}
BOOL EnableWindow(HWND hWnd, BOOL enable) {
  CWnd* w = CWnd::FromHandle(hWnd);
  return w != nullptr ? w->EnableWindow(enable) : FALSE;
}
BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  CWnd* w = CWnd::FromHandle(hWnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  w->GetClientRect(rect);
  return TRUE;
}
BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  CWnd* w = CWnd::FromHandle(hWnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  w->GetWindowRect(rect);
  return TRUE;
}
BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) {
  CWnd* w = CWnd::FromHandle(hWnd);
  if (w == nullptr) return FALSE;
  w->InvalidateRect(rect, erase);
  return TRUE;
}
BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
  CWnd* w = CWnd::FromHandle(hWnd);
  if (w == nullptr) return FALSE;
  w->MoveWindow(x, y, width, height, repaint);
  return TRUE;
}
BOOL SetWindowText(HWND hWnd, LPCSTR text) {
  CWnd* w = CWnd::FromHandle(hWnd);
  if (w == nullptr) return FALSE;
  w->SetWindowText(text);
  return TRUE;
}
HDC GetDC(HWND hWnd) {
  // Needs the record alone, so it works for a window without a view too. A null handle gives null
  // and not a DC for the screen.
  WidgetRecord* rec = recordOf(hWnd);
  return rec != nullptr ? gdi::createImageDC(mfc::canvasOf(rec)) : nullptr;
}
int ReleaseDC(HWND hWnd, HDC dc) {
  // The DC is released even if its window has gone; only the repaint needs the record.
  gdi::releaseDC(dc);
  if (WidgetRecord* rec = recordOf(hWnd)) rec->widget->update();
  return 1;
}
int GetSystemMetrics(int index) {
  QScreen* s = QGuiApplication::primaryScreen();
  if (s == nullptr) return 0;
  // Two metrics are known, the width and height of the primary screen; any other index gives 0.
  if (index == SM_CXSCREEN) return s->geometry().width();
  if (index == SM_CYSCREEN) return s->geometry().height();
  return 0;
}
BOOL PtInRect(const RECT* r, POINT p) {
  // The left and top edges belong to the rectangle, the right and bottom do not: in 0 to 10, 9 is
  // inside and 10 is not, so a point is never in two adjoining rectangles.
  return r != nullptr && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (r == nullptr) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (r == nullptr) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (r == nullptr) return FALSE;
  // Each side moves by the amount given, so the width grows by twice dx: 10 to 20 with dx 2
  // becomes 8 to 22. Negative values shrink the rectangle and may turn its edges round, which
  // IsRectEmpty reports as empty.
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* r) { return r == nullptr || r->right <= r->left || r->bottom <= r->top; }
