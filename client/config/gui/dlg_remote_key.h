// The device's front panel (dialog 259 "DVR面板控制"): each button presses the same key on the
// device, the PTZ group starts and stops a movement through the panel, and two buttons lock and
// unlock the device's own panel.
#pragma once

#include <mfc/mfc.h>

class CDlgRemoteKey : public CDialog {
 public:
  CDlgRemoteKey();
  LONG m_lLoginID = -1;  // set by the opener
  int m_iPtzFunction = -1;  // the radio chosen, -1 none

  void OnKey(UINT id);
  void OnBtnPtzStart();
  void OnBtnPtzStop();
  void OnBtnLock();
  void OnBtnUnlock();
  void OnBtnExit();

 protected:
  // Enter does nothing: the panel has no one action it could mean, and it never ends the dialog
  // as if confirmed.
  void OnOK() override {}
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void ptz(bool start);
};
