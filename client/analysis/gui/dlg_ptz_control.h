// PTZ by press and hold: CPTZCmdButton knows its command and its target (a running preview, or a
// device and channel) and sends start and stop through the main window's PTZ command;
// CDlgPTZControl (494, "云台控制") is the small modal dialog of ten such buttons on its opener's
// preview.
#pragma once

#include <mfc/mfc.h>
#include <widgets/ptz_hold_button.h>

#include "analysis_resource.h"

class CPTZCmdButton : public client::PtzHoldButton {
 public:
  // Set by the owner before use; -1 = none.
  int m_lRealHandle = -1;  // the preview the command acts on
  int m_iChanIndex = -1;   // the target channel, used without a preview
  int m_iPTZCmd = -1;      // the command code (11..16, 21..24)
  int m_iDevIndex = -1;    // the target device, used without a preview

 protected:
  BOOL SendPtz(int stop) override;
  void OnStopFailed() override;
  bool HasCommand() const override;
};

class CDlgPTZControl : public CDialog {
 public:
  explicit CDlgPTZControl(LONG realHandle = -1);
  LONG m_lRealHandle;
  CPTZCmdButton m_btn[10];  // in the order of kPTZControls

  // The dialog's buttons and their commands.
  struct Control {
    int id;
    int command;
  };
  static const Control kPTZControls[10];

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()
};
