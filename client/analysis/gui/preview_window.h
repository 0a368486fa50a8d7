// What the analysis dialogs do alike with their live preview: the preview control fitted in its
// place, a blocked live view opened into it, its size given to the drawing state, the open dialog
// the draw callback finds kept and let go, and one callback's overlay planned under the lock and painted
// outside it.
#pragma once

#include <mutex>

#include <gdi/gdi.h>
#include <mfc/mfc.h>

#include <MVNetSDK.h>

namespace client::analysis {

// The preview control moved to the 4:3 rectangle that fits where the template put it.
void FitPreview(CWnd& dialog, CWnd& preview);
// A blocked live view (link mode 0, no multicast) of the channel into the window.
LONG StartLivePreview(LONG loginId, int channel, const CWnd& window);

// The preview's screen rectangle kept, and its size given to the drawing state (under the lock).
template <class DrawState>
void MeasurePreview(const CWnd& preview, RECT& screen, std::mutex& lock, DrawState& st) {
  preview.GetWindowRect(&screen);
  std::lock_guard lk(lock);
  st.width = screen.right - screen.left;
  st.height = screen.bottom - screen.top;
}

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
template <class Dialog, class PlanOf, class Paint>
void PaintOpenDialog(std::mutex& lock, Dialog* const& open, HDC dc, UINT promptMessage, PlanOf planOf,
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
