/*
 * Moves a dialog's preview control into a fitted rectangle and opens a live view tied to a given
 * window's handle.
 */
#include "preview_window.h"

#include <analysis/norm_shapes.h>

namespace client::analysis {

void FitPreview(CWnd& dialog, CWnd& preview) {
  RECT r;
  preview.GetWindowRect(&r);
  // MoveWindow places a child in its parent's client coordinates, so the screen rectangle is
  // converted first.
  dialog.ScreenToClient(&r);
  const RECT fitted = FitPreviewRect(r);
  preview.MoveWindow(&fitted);
}

LONG StartLivePreview(LONG loginId, int channel, const CWnd& window) {
  MVNET_CLIENTINFO info{};
  info.channel = channel;
  info.linkMode = 0;
  info.window = window.GetSafeHwnd();
  info.multicastIP = nullptr;
  return MVNET_RealPlay_V30(loginId, &info, nullptr, nullptr, TRUE);
}

}  // namespace client::analysis
