// What a person cannot see takes no keyboard: a control hidden, or wholly covered by a window above
// it in its top-level window, is no tab stop, takes no focus and gets no click. The focus that a
// cover comes over moves to the cover (or its first tab stop), else leaves the window with no
// control focused; so Tab finds no stop there and Esc still reaches the window.
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "internal.h"

namespace mfc {

namespace {
// The part of w's area not clipped away by its parents, in its top-level window's coordinates.
QRect shownArea(const QWidget* w) {
  const QWidget* top = w->window();
  QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget())
    r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
  return r;
}

// A group box only draws a frame and its title: what lies under it shows through.
bool seeThrough(const QWidget* w) {
  if (qobject_cast<const QGroupBox*>(w) != nullptr) return true;
  const WidgetRecord* rec = recordOf(w);
  return rec != nullptr && rec->kind == Kind::GroupBox;
}

// The window at or inside `s` (shown, s itself shown) that hides `area` whole: s, when it paints
// its area, else the topmost of its children that does.
QWidget* hiding(QWidget* s, const QRect& area) {
  const QWidget* top = s->window();
  if (!QRect(s->mapTo(top, QPoint(0, 0)), s->size()).contains(area)) return nullptr;
  if (!seeThrough(s)) return s;
  const QObjectList& kids = s->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    auto* c = qobject_cast<QWidget*>(*it);
    if (c == nullptr || c->isWindow() || c->isHidden()) continue;
    if (QWidget* h = hiding(c, area)) return h;
  }
  return nullptr;
}
}  // namespace

QWidget* coverOf(const QWidget* w) {
  if (w == nullptr || w->isWindow() || !w->isVisible()) return nullptr;
  const QRect area = shownArea(w);
  if (area.isEmpty()) return nullptr;
  const QWidget* top = w->window();
  // Qt stacks siblings in the order of their parent's children, the last on top.
  for (const QWidget* a = w; a != top; a = a->parentWidget()) {
    const QObjectList& kids = a->parentWidget()->children();
    const qsizetype at = kids.indexOf(const_cast<QWidget*>(a));
    for (qsizetype i = kids.size() - 1; i > at; --i) {
      auto* s = qobject_cast<QWidget*>(kids[i]);
      if (s == nullptr || s->isWindow() || s->isHidden()) continue;
      if (QWidget* h = hiding(s, area)) return h;
    }
  }
  return nullptr;
}

bool outOfSight(const QWidget* w) { return w != nullptr && (!w->isVisible() || coverOf(w) != nullptr); }

namespace {
bool inLayerWindow(const QWidget* w) { return w != nullptr && recordOf(w->window()) != nullptr; }

// The control a person sees that takes the focus from the covered `from`: the cover itself or its
// first tab stop; null where none takes it.
QWidget* focusFromCover(QWidget* cover) {
  for (QWidget* c = cover; c != nullptr; c = coverOf(c)) {
    QWidget* takes = c;
    while (takes->focusProxy() != nullptr) takes = takes->focusProxy();
    if (c->isEnabled() && (takes->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !outOfSight(takes)) return takes;
    if (QWidget* stop = firstTabStop(c)) return stop;
  }
  return nullptr;
}

class CoverFilter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
        // A layout changes by several moves at once (a full screen grows a window, then its page,
        // then its picture): the focus is judged once they are all done.
        if (auto* w = qobject_cast<QWidget*>(o); w != nullptr && !w->isWindow() && !pending_ && inLayerWindow(w)) {
          pending_ = true;
          QMetaObject::invokeMethod(this, [this] { settle(); }, Qt::QueuedConnection);
        }
        return false;
      case QEvent::FocusIn:
        return focusIn(qobject_cast<QWidget*>(o), static_cast<QFocusEvent*>(e)->reason());
      case QEvent::FocusOut:
        // The covered control that was refused the focus never had it.
        return o == refused_;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
        return key(qobject_cast<QWidget*>(o), e);
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return mouse(qobject_cast<QWidget*>(o), static_cast<QMouseEvent*>(e));
      default:
        return false;
    }
  }

 private:
  // The focus that a cover came over goes to what a person sees.
  void settle() {
    pending_ = false;
    QWidget* f = QApplication::focusWidget();
    if (f != nullptr && inLayerWindow(f) && outOfSight(f)) giveUp(f, Qt::OtherFocusReason, false);
  }

  void giveUp(QWidget* f, Qt::FocusReason reason, bool refusing) {
    if (busy_) return;
    busy_ = true;
    QPointer<QWidget> was = f;
    QWidget* cover = coverOf(f);
    QWidget* to = cover != nullptr ? focusFromCover(cover) : nullptr;
    if (refusing) refused_ = f;
    if (to != nullptr && to != f) {
      to->setFocus(reason);
    } else if (!was.isNull() && was->hasFocus()) {
      // None takes it: the window keeps the keyboard itself, with no control focused.
      was->clearFocus();
    }
    refused_ = nullptr;
    busy_ = false;
  }

  bool focusIn(QWidget* w, Qt::FocusReason reason) {
    if (busy_ || w == nullptr || w->isWindow() || !inLayerWindow(w) || !outOfSight(w)) return false;
    giveUp(w, reason, true);
    return true;
  }

  // A key that comes while a cover's move is still to be judged goes where the focus is then.
  bool key(QWidget* w, QEvent* e) {
    if (!pending_ || w == nullptr) return false;
    settle();
    QWidget* now = QApplication::focusWidget();
    if (now == nullptr) now = QApplication::activeWindow();
    if (now == nullptr || now == w) return false;
    QCoreApplication::sendEvent(now, e);
    return true;
  }

  // A click that Qt passes through a picture onto a control under it is the picture's.
  bool mouse(QWidget* w, QMouseEvent* e) {
    if (w == nullptr || w->isWindow() || !inLayerWindow(w)) return false;
    QWidget* cover = coverOf(w);
    if (cover == nullptr) return false;
    const QPointF global = e->globalPosition();
    QMouseEvent moved(e->type(), cover->mapFromGlobal(global), e->scenePosition(), global, e->button(), e->buttons(),
                      e->modifiers(), e->pointingDevice());
    moved.setTimestamp(e->timestamp());
    QCoreApplication::sendEvent(cover, &moved);
    return true;
  }

  bool pending_ = false;
  bool busy_ = false;
  QWidget* refused_ = nullptr;
};
}  // namespace

void installCoverFilter() {
  static CoverFilter* filter = nullptr;
  if (filter != nullptr || QCoreApplication::instance() == nullptr) return;
  filter = new CoverFilter;
  QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace mfc
