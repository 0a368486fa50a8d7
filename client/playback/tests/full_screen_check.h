// What the user sees of a full-screen picture: it covers the screen and nothing else shows over
// it; and, afterwards, every control of the window is back as it was.
#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <string>
#include <vector>

namespace fullscreen {

// The screen the window is on, in global coordinates.
inline QRect screenOf(QWidget* top) {
  QScreen* s = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect();
}

// Faults of a full screen showing `picture`: the picture not covering the screen, or another
// widget seen at a point of the screen (a grid of points 20 pixels apart and the edges).
inline std::vector<std::string> faults(QWidget* top, QWidget* picture) {
  std::vector<std::string> out;
  const QRect screen = screenOf(top);
  const QRect shown(picture->mapToGlobal(QPoint(0, 0)), picture->size());
  auto text = [](const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  };
  if (!picture->isVisible()) out.push_back("picture hidden");
  if (!shown.contains(screen)) out.push_back("picture " + text(shown) + " does not cover the screen " + text(screen));
  const QRect window(top->mapToGlobal(QPoint(0, 0)), top->size());
  if (!window.contains(screen)) out.push_back("window " + text(window) + " does not cover the screen " + text(screen));
  std::vector<int> xs, ys;
  for (int x = screen.left(); x < screen.right(); x += 20) xs.push_back(x);
  for (int y = screen.top(); y < screen.bottom(); y += 20) ys.push_back(y);
  xs.push_back(screen.right());
  ys.push_back(screen.bottom());
  int reported = 0;
  for (int y : ys)
    for (int x : xs) {
      const QPoint local = top->mapFromGlobal(QPoint(x, y));
      QWidget* hit = top->childAt(local);
      if (hit == picture || (hit && picture->isAncestorOf(hit))) continue;
      if (reported++ < 8)
        out.push_back("at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                      (hit ? std::string(hit->metaObject()->className()) + " " + hit->objectName().toStdString()
                           : std::string("the window itself")));
    }
  return out;
}

// Every widget of the window with whether it shows and where: the same before and after a full
// screen means every control is back.
struct Shown {
  QWidget* widget;
  bool visible;
  QRect rect;
  bool operator==(const Shown&) const = default;
};
inline std::vector<Shown> shown(QWidget* top) {
  std::vector<Shown> out;
  out.push_back({top, top->isVisible(), QRect(top->mapToGlobal(QPoint(0, 0)), top->size())});
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (w->isWindow()) continue;
    // A list's own scroll bars and viewport follow its rows, not the window's layout.
    bool part = false;
    for (QWidget* p = w->parentWidget(); p && p != top && !part; p = p->parentWidget())
      part = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
    if (!part) out.push_back({w, w->isVisible(), QRect(w->mapTo(top, QPoint(0, 0)), w->size())});
  }
  return out;
}
inline std::vector<std::string> differences(const std::vector<Shown>& before, const std::vector<Shown>& after) {
  std::vector<std::string> out;
  if (before.size() != after.size()) out.push_back("widget count changed");
  for (size_t i = 0; i < before.size() && i < after.size() && out.size() < 8; ++i)
    if ((before[i].visible || after[i].visible) && !(before[i] == after[i]))
      out.push_back(std::string(before[i].widget->metaObject()->className()) + " changed: visible " +
                    std::to_string(before[i].visible) + "->" + std::to_string(after[i].visible) + " at " +
                    std::to_string(before[i].rect.x()) + "," + std::to_string(before[i].rect.y()) + " " +
                    std::to_string(before[i].rect.width()) + "x" + std::to_string(before[i].rect.height()) +
                    " -> " + std::to_string(after[i].rect.x()) + "," + std::to_string(after[i].rect.y()) + " " +
                    std::to_string(after[i].rect.width()) + "x" + std::to_string(after[i].rect.height()));
  return out;
}

}  // namespace fullscreen
