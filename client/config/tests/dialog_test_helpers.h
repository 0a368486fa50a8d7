// What the configuration dialogs' tests ask of controls, of the simulator's journal of writes,
// of the boxes shown and of the log lines written.
#pragma once

#include <fake_main_window.h>

#include <mfc/mfc.h>
#include <mfc/prompt.h>
#include <mfc/check_boxes.h>
#include <mfc/simulate.h>

#include <QTableWidget>
#include <mvdevsim/sim.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cfgtest {

inline void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
inline CComboBox* combo(CDialog& d, UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); }
inline bool enabled(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
// The user's click on the check box of a report list's row; false when the row shows no box.
inline bool clickListBox(CListCtrl* list, int row) {
  auto* t = list != nullptr ? dynamic_cast<QTableWidget*>(list->widget()) : nullptr;
  if (t == nullptr || row < 0 || row >= t->rowCount()) return false;
  t->scrollToItem(t->item(row, 0));
  const int y = t->viewport()->mapTo(t, t->visualRect(t->model()->index(row, 0)).center()).y();
  for (int x = 0; x < t->width(); ++x) {
    UINT flags = 0;
    if (list->HitTest(CPoint(x, y), &flags) == row && (flags & LVHT_ONITEMSTATEICON) != 0) {
      mfc::simulate::click(list, POINT{x + 2, y});
      return true;
    }
  }
  return false;
}
// The writes of one command that reached device 0, in order.
inline std::vector<mvdevsim::ConfigWrite> writes(const mvdevsim::Simulator& sim, uint32_t command) {
  auto w = sim.configWrites(0);
  w.erase(std::remove_if(w.begin(), w.end(), [&](const auto& x) { return x.command != command; }), w.end());
  return w;
}
inline bool boxShown(const mfc::ScriptedPrompts& prompts, const std::string& text) {
  auto t = prompts.boxTexts();
  return std::find(t.begin(), t.end(), text) != t.end();
}
inline bool logged(const client::testing::FakeMainWindow& main, int level, const std::string& text) {
  return std::any_of(main.logs.begin(), main.logs.end(),
                     [&](const auto& l) { return l.level == level && l.text == text; });
}

}  // namespace cfgtest
