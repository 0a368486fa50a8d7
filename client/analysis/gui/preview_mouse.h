// The mouse messages a rule preview's drawing takes, as the pre-translation hook sees them: the
// message, whether a Control key is down, and where the cursor lies on the preview.
#pragma once

#include <mfc/mfc.h>

#include <analysis/norm_shapes.h>
#include <analysis/polygon_editor.h>

namespace client::analysis {

struct PreviewMouse {
  MouseMessage message = MouseMessage::Move;
  bool ctrl = false;
  bool inside = false;
  NORM_POINT at{};  // normalised, when inside
};

// False for any other message.
inline bool ReadPreviewMouse(const MSG* msg, const CWnd& preview, PreviewMouse* out) {
  switch (msg->message) {
    case WM_MOUSEMOVE: out->message = MouseMessage::Move; break;
    case WM_LBUTTONDOWN: out->message = MouseMessage::LeftDown; break;
    case WM_RBUTTONDOWN: out->message = MouseMessage::RightDown; break;
    default: return false;
  }
  RECT rc;
  preview.GetWindowRect(&rc);
  POINT cursor;
  GetCursorPos(&cursor);
  out->inside = Normalise(rc, cursor, &out->at);
  out->ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  return true;
}

}  // namespace client::analysis
