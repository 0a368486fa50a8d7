// Logo upload (template 322): a bitmap file sent as the logo of one decode channel, with its
// place and two display options; the logo shown or hidden.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "decoder_resource.h"

class CDlgUploadLogo : public CDialog {
 public:
  explicit CDlgUploadLogo(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;

  CComboBox m_comboDecChan;
  CEdit m_editPath;
  CEdit m_editX, m_editY;
  CButton m_checkFlash, m_checkTranslucent;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter ends nothing here (no one action is its, and what was typed stays): 退出 and Esc close.
  void OnOK() override {}
  void OnBtnBrowse();
  void OnBtnUpload();
  void OnBtnShow();
  void OnBtnHide();
  void OnBtnExit();
  DECLARE_MESSAGE_MAP()

 private:
  void switchLogo(DWORD onOff, const char* success);
};
