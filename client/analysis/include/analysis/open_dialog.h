// The open dialog a draw callback paints through: one process-wide pointer per dialog kind,
// published and let go by the GUI thread and read by the library's display thread, both under
// the dialog kind's lock.
#pragma once

#include <mutex>

namespace client::analysis {

// The draw callback finds `self` from now on (under the lock).
template <class Dialog>
void KeepOpenDialog(std::mutex& lock, Dialog*& open, Dialog* self) {
  std::lock_guard lk(lock);
  open = self;
}

// The draw callback finds the dialog no more, if it is `self` (under the lock): once this
// returns, a callback that starts cannot reach it.
template <class Dialog>
void ForgetOpenDialog(std::mutex& lock, Dialog*& open, const Dialog* self) {
  std::lock_guard lk(lock);
  if (open == self) open = nullptr;
}

// One draw callback: the open dialog's plan made under the lock (its boxes posted to it as
// promptMessage), then painted outside the lock; nothing without an open dialog.
template <class Dialog, class Dc, class Message, class PlanOf, class Paint>
void PaintOpenDialog(std::mutex& lock, Dialog* const& open, Dc dc, Message promptMessage, PlanOf planOf,
                     Paint paint) {
  decltype(planOf(*open)) plan;
  {
    std::lock_guard lk(lock);
    Dialog* d = open;
    if (d == nullptr) return;
    plan = planOf(*d);
    if (plan.postPrompt) d->PostMessage(promptMessage);
  }
  paint(dc, plan);
}

}  // namespace client::analysis
