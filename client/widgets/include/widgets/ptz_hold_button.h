// The press-and-hold PTZ button every PTZ pane shares: pressing starts the movement, releasing
// stops it, and a release that never comes (the button goes, or loses the focus or the mouse,
// while held) still stops it, so a camera is never left turning. Space held on the focused button
// holds it as the mouse does.
#pragma once

#include <mfc/mfc.h>

namespace client {

class PtzHoldButton : public CButton {
 public:
  ~PtzHoldButton() override;
  bool held() const { return held_; }
  // The release that will not come (the owner hides): stops a held movement.
  void ReleaseIfHeld();

 protected:
  // Sends the start (stop 0) or the stop (1); the result of the command, FALSE when there was
  // nothing to send.
  virtual BOOL SendPtz(int stop) = 0;
  // A stop the user released for failed.
  virtual void OnStopFailed() {}
  // Whether a release sends anything (a button without a command stays silent).
  virtual bool HasCommand() const = 0;
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  // Space: its first key-down presses, its key-up releases (the keys reach a control here).
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnDestroy();
  void OnKillFocus(CWnd* next);
  void OnCaptureChanged(CWnd* taker);
  DECLARE_MESSAGE_MAP()

 private:
  bool held_ = false;
};

// The name of a PTZ command code of the buttons ("PAN_LEFT" for 23), or null for another code.
const char* PtzCommandName(int command);

}  // namespace client
