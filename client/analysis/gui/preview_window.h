// What the analysis dialogs do alike with their live preview: the preview control fitted in its
// place, a blocked live view opened into it, its size given to the drawing state; the open dialog
// the draw callback finds is open_dialog.h's.
#pragma once

#include <mutex>

#include <gdi/gdi.h>
#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/open_dialog.h>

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

}  // namespace client::analysis
