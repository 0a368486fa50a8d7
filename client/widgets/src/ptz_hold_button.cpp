#include <widgets/ptz_hold_button.h>

#include <shell/device_commands.h>

namespace client {

BEGIN_MESSAGE_MAP(PtzHoldButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

PtzHoldButton::~PtzHoldButton() = default;

void PtzHoldButton::OnLButtonDown(UINT, CPoint) {
  if (!HasCommand()) return;
  held_ = true;
  SendPtz(0);
}

void PtzHoldButton::OnLButtonUp(UINT, CPoint) {
  if (!HasCommand()) return;
  held_ = false;
  if (!SendPtz(1)) OnStopFailed();
}

void PtzHoldButton::ReleaseIfHeld() {
  if (!held_) return;
  held_ = false;
  SendPtz(1);
}

// The window goes with the button held: nobody will release it.
void PtzHoldButton::OnDestroy() { ReleaseIfHeld(); }

const char* PtzCommandName(int command) {
  for (const auto& c : kPTZButtonCommands)
    if (c.command == command) return c.name;
  return nullptr;
}

}  // namespace client
