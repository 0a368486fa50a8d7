// What the layer delivers, recorded for the keyboard check (platform/mfc/testing) while it watches.
#include <algorithm>
#include <set>
#include <vector>

#include "internal.h"

namespace mfc {

namespace {
// A rule may open a dialog whose check watches too: every open record takes each message.
std::vector<std::vector<Delivered>*> gWatches;
// The menu commands the menu rule chooses by Enter: seen arriving, never run.
const std::set<UINT>* gHeldCommands = nullptr;
}  // namespace

void watchMessages(std::vector<Delivered>* log, bool on) {
  if (on)
    gWatches.push_back(log);
  else
    std::erase(gWatches, log);
}

void holdCommands(const std::set<UINT>* ids) { gHeldCommands = ids; }

bool noteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool held = gHeldCommands != nullptr && message == WM_COMMAND && lParam == 0 && HIWORD(wParam) == 0 &&
                    gHeldCommands->count(LOWORD(wParam)) != 0;
  if (gWatches.empty()) return held;
  UINT code = 0, from = 0;
  if (message == WM_NOTIFY && lParam != 0) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    code = nm->code;
    from = static_cast<UINT>(nm->idFrom);
  }
  for (auto* w : gWatches) w->push_back(Delivered{hwnd, message, wParam, lParam, code, from});
  return held;
}

}  // namespace mfc
