// The user's mouse on a page: each event goes to the widget under the pointer, as Qt's own
// dispatch picks it, so statics and frames over the page meet the input as on screen.
#pragma once

#include <mfc/mfc.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <mfc/check_boxes.h>
#include <mfc/simulate.h>

namespace pane_test {

inline void mouseAt(CWnd& window, QEvent::Type type, POINT at, Qt::MouseButtons buttons) {
  QWidget* top = window.widget();
  if (top == nullptr) return;
  QWidget* w = top->childAt(QPoint(at.x, at.y));
  if (w == nullptr) w = top;
  const QPoint local = w->mapFrom(top, QPoint(at.x, at.y));
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A left double click at a point of the window's client area.
inline void doubleClickAt(CWnd& window, POINT at) {
  mouseAt(window, QEvent::MouseButtonPress, at, Qt::LeftButton);
  mouseAt(window, QEvent::MouseButtonRelease, at, Qt::NoButton);
  mouseAt(window, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
  mouseAt(window, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

}  // namespace pane_test
