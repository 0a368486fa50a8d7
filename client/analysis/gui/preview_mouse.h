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

// Where the cursor is on `area` (normalised when inside) and whether a Control key is down.
inline void ReadCursorOn(const CWnd& area, bool* inside, NORM_POINT* at, bool* ctrl) {
  RECT rc;
  area.GetWindowRect(&rc);
  POINT cursor;
  GetCursorPos(&cursor);
  *inside = Normalise(rc, cursor, at);
  *ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
}

// False for any other message.
inline bool ReadPreviewMouse(const MSG* msg, const CWnd& preview, PreviewMouse* out) {
  switch (msg->message) {
    case WM_MOUSEMOVE: out->message = MouseMessage::Move; break;
    case WM_LBUTTONDOWN: out->message = MouseMessage::LeftDown; break;
    case WM_RBUTTONDOWN: out->message = MouseMessage::RightDown; break;
    default: return false;
  }
  ReadCursorOn(preview, &out->inside, &out->at, &out->ctrl);
  return true;
}

}  // namespace client::analysis
