// The main window as the user sees it at its real size: what of a page is cut off or covered,
// and input delivered to whatever widget lies under the pointer (what a covering control would
// receive instead of the control meant).
#pragma once

#include <mfc/mfc.h>
#include <mfc/simulate.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QWidget>

#include <string>
#include <vector>

namespace rw {

// The part of a widget the user sees as the control: a drop-down combo shows its field only (the
// rest of its template height is its list's).
inline QSize shownSize(QWidget* w) {
  QSize s = w->size();
  if (auto* c = qobject_cast<QComboBox*>(w)) s.setHeight(std::min(s.height(), c->sizeHint().height()));
  return s;
}

inline QRect rectIn(QWidget* w, QWidget* top) { return QRect(w->mapTo(top, QPoint(0, 0)), shownSize(w)); }

inline std::string describe(QWidget* w, QWidget* top) {
  std::string text;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text().toStdString();
  else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text().toStdString();
  else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title().toStdString();
  const QRect r = rectIn(w, top);
  return std::string(w->metaObject()->className()) + " \"" + text + "\" at " + std::to_string(r.x()) + "," +
         std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// Controls the user works with (their inner widgets, e.g. a date edit's line edit, are theirs).
inline bool isInput(QWidget* w) {
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
         qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w);
}

inline bool insideInput(QWidget* w, QWidget* top) {
  for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    if (isInput(p)) return true;
  return false;
}

// The widget a click at `p` (top's coordinates) reaches.
inline QWidget* widgetAt(QWidget* top, QPoint p) {
  QWidget* hit = top->childAt(p);
  return hit ? hit : top;
}

inline bool reaches(QWidget* top, QPoint p, QWidget* w) {
  QWidget* hit = widgetAt(top, p);
  return hit == w || w->isAncestorOf(hit);
}

// Where the user clicks a control: its middle; on a check box or radio button, its box.
inline QPoint clickPoint(QWidget* w, QWidget* top) {
  const QRect r = rectIn(w, top);
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return QPoint(r.left() + 8, r.center().y());
  return r.center();
}

// Whether what lies over a control where it is clicked is a whole pane or page over it (the window's
// own controls beside the video area lie under the configuration and playback panes).
inline bool underPane(QWidget* top, QWidget* w, const QRect& r) {
  QWidget* cover = widgetAt(top, clickPoint(w, top));
  while (cover->parentWidget() && !cover->parentWidget()->isAncestorOf(w)) cover = cover->parentWidget();
  if (cover == top || cover->isAncestorOf(w) || isInput(cover) || qobject_cast<QLabel*>(cover) ||
      qobject_cast<QGroupBox*>(cover))
    return false;
  // A pane holds controls of its own; a bare frame (a video area) does not.
  return !cover->findChildren<QAbstractButton*>().isEmpty() && rectIn(cover, top).contains(r);
}

// What the user cannot see whole or cannot reach on the window as shown: every visible widget
// lies inside its parent (so inside the window), and a click at the centre of every visible,
// enabled control reaches that control.
// Widgets below `skipUnder` are left out.
inline std::vector<std::string> layoutFaults(QWidget* top, QWidget* skipUnder = nullptr) {
  std::vector<std::string> faults;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisible()) continue;
    if (skipUnder && skipUnder->isAncestorOf(w)) continue;
    QWidget* parent = w->parentWidget();
    if (insideInput(w, top)) continue;  // a control's own parts are the control's business
    if (!parent->rect().contains(QRect(w->pos(), shownSize(w))))
      faults.push_back("cut off: " + describe(w, top) + " in " + describe(parent, top));
    if (isInput(w) && w->isEnabled() && !qobject_cast<QTabBar*>(w)) {
      const QRect r = rectIn(w, top);
      const QPoint p = clickPoint(w, top);
      if (!reaches(top, p, w) && !underPane(top, w, r))
        faults.push_back("covered: " + describe(w, top) + " by " + describe(widgetAt(top, p), top));
    }
  }
  return faults;
}

inline void sendMouse(QWidget* to, QEvent::Type type, QPoint local, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods) {
  QMouseEvent e(type, QPointF(local), QPointF(to->mapToGlobal(local)), Qt::LeftButton, buttons, mods);
  QApplication::sendEvent(to, &e);
}

// A left click at a point of the window, delivered to the widget under it.
inline void clickAt(QWidget* top, QPoint p, Qt::KeyboardModifiers mods = {}) {
  QWidget* hit = widgetAt(top, p);
  const QPoint local = hit->mapFrom(top, p);
  sendMouse(hit, QEvent::MouseButtonPress, local, Qt::LeftButton, mods);
  // The press may have hidden or moved what was hit; the release goes where the press went.
  sendMouse(hit, QEvent::MouseButtonRelease, local, Qt::NoButton, mods);
}

inline QWidget* topOf(CWnd* w) {
  QWidget* q = w->widget();
  return q ? q->window() : nullptr;
}

// The user clicks a control; false (and no click) when it is hidden, cut off at that point, or
// covered there by another widget.
inline bool clickControl(CWnd* c) {
  QWidget* w = c ? c->widget() : nullptr;
  if (!w || !w->isVisible()) return false;
  QWidget* top = w->window();
  const QPoint p = clickPoint(w, top);
  if (!reaches(top, p, w)) return false;
  clickAt(top, p);
  return true;
}

inline bool clickItem(CWnd& dialog, int id) { return clickControl(dialog.GetDlgItem(id)); }

// The user clicks tab `index` of a tab control; false when the tab is not reachable.
inline bool clickTab(CTabCtrl& tab, int index) {
  QWidget* w = tab.widget();
  if (!w || !w->isVisible()) return false;
  auto* bar = w->findChild<QTabBar*>();
  if (!bar || index < 0 || index >= bar->count()) return false;
  QWidget* top = w->window();
  const QPoint p = bar->mapTo(top, bar->tabRect(index).center());
  if (!reaches(top, p, bar)) return false;
  clickAt(top, p);
  return true;
}

// The user presses the thumb, drags it to 60 % and holds it there over a tick of the page's timer
// (seen as a new text of `timeText`), then lets go. The thumb stays where it is held; its value
// then.
inline int holdThumbOverATickAndRelease(CSliderCtrl& slider, CWnd* timeText) {
  namespace sim = mfc::simulate;
  sim::press(&slider, sim::sliderThumb(slider));
  const POINT to = sim::sliderPointOf(slider, 60);
  sim::move(&slider, to, 0, true);
  const int held = slider.GetPos();
  EXPECT_GE(held, 55);
  const CString text = timeText->GetWindowTextString();
  EXPECT_TRUE(mfc::pumpUntil([&] { return timeText->GetWindowTextString() != text; }, 5000));
  EXPECT_EQ(slider.GetPos(), held) << "the thumb the user holds";
  sim::release(&slider, to);
  mfc::processEvents(20);
  return held;
}

}  // namespace rw
