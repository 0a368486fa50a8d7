// What the configuration dialogs' tests ask of controls, of the simulator's journal of writes,
// of the boxes shown and of the log lines written.
#pragma once

#include <fake_main_window.h>

#include <mfc/mfc.h>
#include <mfc/prompt.h>
#include <mvdevsim/sim.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cfgtest {

inline void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
inline CComboBox* combo(CDialog& d, UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); }
inline bool enabled(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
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
