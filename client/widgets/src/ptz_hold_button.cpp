#include <widgets/ptz_hold_button.h>

#include <shell/device_commands.h>

namespace client {

BEGIN_MESSAGE_MAP(PtzHoldButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_KILLFOCUS()
  ON_WM_CAPTURECHANGED()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

PtzHoldButton::~PtzHoldButton() = default;

void PtzHoldButton::OnLButtonDown(UINT, CPoint) {
  if (!HasCommand()) return;
  held_ = true;
  SendPtz(0);
}

// A second press within the double-click time comes as a double click: it holds as any press.
void PtzHoldButton::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void PtzHoldButton::OnLButtonUp(UINT, CPoint) {
  // A hold that already ended (the focus or the mouse went) sends no second stop.
  if (!HasCommand() || !held_) return;
  held_ = false;
  if (!SendPtz(1)) OnStopFailed();
}

BOOL PtzHoldButton::PreTranslateMessage(MSG* msg) {
  if (msg->wParam != VK_SPACE || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP))
    return CButton::PreTranslateMessage(msg);
  const bool repeat = (HIWORD(msg->lParam) & 0x4000) != 0;
  if (msg->message == WM_KEYDOWN && !repeat && !held_)
    OnLButtonDown(0, CPoint(0, 0));
  else if (msg->message == WM_KEYUP && held_)
    OnLButtonUp(0, CPoint(0, 0));
  return FALSE;  // the button still shows itself pressed and released
}

void PtzHoldButton::ReleaseIfHeld() {
  if (!held_) return;
  held_ = false;
  SendPtz(1);
}

// The window goes with the button held: nobody will release it.
void PtzHoldButton::OnDestroy() { ReleaseIfHeld(); }

// The key or the mouse that holds it now goes elsewhere: its release will not come here.
void PtzHoldButton::OnKillFocus(CWnd*) { ReleaseIfHeld(); }
void PtzHoldButton::OnCaptureChanged(CWnd*) { ReleaseIfHeld(); }

const char* PtzCommandName(int command) {
  for (const auto& c : kPTZButtonCommands)
    if (c.command == command) return c.name;
  return nullptr;
}

}  // namespace client
