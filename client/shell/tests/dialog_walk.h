// What the window walks share (the layout check and the keyboard check): the dialogs living in the
// main window with the room their hosts leave them, every layout a dialog takes as the user goes
// through its lists, tab clicks and the simulated devices of the walks.
#pragma once

#include <mfc/simulate.h>

#include <QRect>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <mvdevsim/sim.h>

namespace walk {

namespace sim = mfc::simulate;

// Every dialog of the layer inside `top` (shown or not) with the part of it its hosts leave visible.
inline void collectLiveDialogs(QWidget* top, std::map<CDialog*, RECT>* rooms) {
  for (QWidget* w : top->findChildren<QWidget*>()) {
    auto* d = dynamic_cast<CDialog*>(sim::windowOf(w));
    if (d == nullptr || d->widget() != w || d->templateId() == 0) continue;
    QRect room = w->rect();
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
      room &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
      if (p == top) break;
    }
    (*rooms)[d] = RECT{room.left(), room.top(), room.left() + room.width(), room.top() + room.height()};
  }
}

// The room a live dialog has in `top` now.
inline RECT liveRoom(QWidget* top, CDialog& d) {
  std::map<CDialog*, RECT> r;
  collectLiveDialogs(top, &r);
  return r[&d];
}

inline RECT clientRoom(CDialog& d) {
  RECT r{};
  d.GetClientRect(&r);
  return r;
}

// What a walk does in each layout: the dialog, the room it has, the layout's name.
using Visit = std::function<void(CDialog&, RECT, const std::string&)>;

// Every layout a dialog takes as the user goes through the items of `lists`: each item of the
// first list and, with it chosen, every item of the next, and so on; a list not shown or not
// enabled in a layout is passed over there.
inline void walkLayouts(CDialog& d, const std::function<RECT()>& room, std::vector<int> lists, const std::string& layout,
                        const Visit& visit) {
  mfc::processEvents(10);
  visit(d, room(), layout);
  if (lists.empty()) return;
  const int id = lists.front();
  lists.erase(lists.begin());
  auto* c = static_cast<CComboBox*>(d.GetDlgItem(id));
  if (c == nullptr || c->widget() == nullptr || !c->widget()->isVisible() || !c->IsWindowEnabled()) {
    walkLayouts(d, room, lists, layout, visit);
    return;
  }
  const int chosen = c->GetCurSel();
  for (int i = 0; i < c->GetCount(); ++i) {
    const std::string here = layout + " list " + std::to_string(id) + " item " + std::to_string(i);
    EXPECT_TRUE(sim::chooseComboItem(c, i)) << here;
    walkLayouts(d, room, lists, here, visit);
  }
  if (chosen >= 0) sim::chooseComboItem(c, chosen);
}

inline mvdevsim::DeviceConfig analyser(const char* name, int type, int channels, int vcaChannels) {
  mvdevsim::DeviceConfig d = testsupport::simDevice(name, channels, type);
  d.vcaChannels = vcaChannels;
  d.alarmOut = type == 62 || type == 63 ? 2 : 0;
  d.sceneStartSeconds = 10 * 3600;
  return d;
}

// The user clicks tab `index` of a tab control.
inline bool clickTab(CTabCtrl& tab, int index) {
  auto* bar = tab.widget() != nullptr ? tab.widget()->findChild<QTabBar*>() : nullptr;
  if (bar == nullptr || index < 0 || index >= bar->count()) return false;
  const QPoint p = bar->mapTo(tab.widget(), bar->tabRect(index).center());
  sim::click(&tab, POINT{p.x(), p.y()});
  mfc::processEvents(20);
  return true;
}

}  // namespace walk
