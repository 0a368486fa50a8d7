// The real window used through the X server (tests run under cmake/run-under-xvfb.sh): keys and
// the pointer go where the server sends them (testsupport::x11), and each helper returns once Qt
// has taken what it sent, so that what the window did with it is done. The pointer is parked off
// the window between uses.
#pragma once

#include <mfc/mfc.h>

#include <mfc/server_clicks.h>
#include <testsupport/x_server.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <sstream>
#include <string>

#include <xcb/xcb.h>

namespace rwx {

namespace x11 = testsupport::x11;

// Counts what the server delivered: the releases of keys other than modifiers, and pointer
// button releases and moves. An event passed on from a child to its parent is counted once.
class Arrivals : public QObject {
 public:
  static Arrivals& get() {
    static Arrivals* a = [] {
      auto* made = new Arrivals;
      qApp->installEventFilter(made);
      return made;
    }();
    return *a;
  }
  int keyReleases = 0, buttonReleases = 0, moves = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (!e->spontaneous()) return false;
    const auto type = e->type();
    if (type != QEvent::KeyRelease && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) return false;
    // The same event object with the same kind and time is one delivery passed on (the objects
    // of later events may lie at the same address).
    const Stamp s{e, type, static_cast<QInputEvent*>(e)->timestamp()};
    if (s.event == last_.event && s.type == last_.type && s.time == last_.time) return false;
    last_ = s;
    if (type == QEvent::KeyRelease) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) ++keyReleases;
    } else if (type == QEvent::MouseButtonRelease) {
      ++buttonReleases;
    } else {
      ++moves;
    }
    return false;
  }

 private:
  struct Stamp {
    const QEvent* event = nullptr;
    QEvent::Type type = QEvent::None;
    quint64 time = 0;
  };
  Stamp last_;
};

using mfc::simulate::ServerClicks;

// Presses the keys (xdotool names, space separated: "Tab", "shift+Tab Down") and waits until Qt
// has taken each one's release; then what they posted is handled. False when they did not arrive.
inline bool keys(const std::string& names, int timeoutMs = 3000) {
  Arrivals& a = Arrivals::get();
  std::istringstream in(names);
  int count = 0;
  for (std::string k; in >> k;) ++count;
  const int want = a.keyReleases + count;
  x11::keys(names);
  const bool arrived = mfc::pumpUntil([&] { return a.keyReleases >= want; }, timeoutMs);
  mfc::processEvents();
  return arrived;
}

inline unsigned long xid(CWnd& w) { return w.widget() ? static_cast<unsigned long>(w.widget()->window()->winId()) : 0; }

// Whether the server gives the keyboard to the window of `w` and Qt's focus is in that window.
inline bool hasKeyboard(CWnd& w, int timeoutMs = 5000) {
  return mfc::pumpUntil(
      [&] {
        QWidget* f = QApplication::focusWidget();
        return w.widget() && x11::inputFocus() == xid(w) && f && f->window() == w.widget()->window();
      },
      timeoutMs);
}

// A point of a widget on the screen (`local` in its own coordinates).
inline QPoint onScreen(QWidget* w, QPoint local) { return w->mapToGlobal(local); }

// Waits until Qt has taken `count` more button releases than `before`.
inline bool released(int before, int count = 1) {
  Arrivals& a = Arrivals::get();
  const bool ok = mfc::pumpUntil([&] { return a.buttonReleases >= before + count; }, 3000);
  mfc::processEvents();
  return ok;
}

// A left click at a point of a widget (its middle by default), then the pointer parked.
inline bool click(CWnd& c, const POINT* local = nullptr) {
  QWidget* w = c.widget();
  if (!w || !w->isVisible()) return false;
  const QPoint p = onScreen(w, local ? QPoint(local->x, local->y) : w->rect().center());
  const int before = Arrivals::get().buttonReleases;
  x11::click(p.x(), p.y());
  const bool ok = released(before);
  x11::parkPointer();
  return ok;
}

// A drag as a hand does it (x11::drag): the button pressed at `from`, the pointer moved to `to`
// in `steps` steps, the button let go there (points in `w`'s coordinates), each event taken by Qt
// before the next; then the pointer is parked.
inline bool drag(QWidget* w, QPoint from, QPoint to, int steps = 8) {
  Arrivals& a = Arrivals::get();
  const QPoint f = onScreen(w, from), t = onScreen(w, to);
  const int before = a.buttonReleases;
  int moves = a.moves;
  x11::drag(f.x(), f.y(), t.x(), t.y(), steps, [&] {
    mfc::pumpUntil([&] { return a.moves > moves || a.buttonReleases > before; }, 300);
    moves = a.moves;
    mfc::processEvents();
  });
  const bool ok = released(before);
  x11::parkPointer();
  return ok;
}

}  // namespace rwx
