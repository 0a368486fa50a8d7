// Firmware upgrade (dialog 254 "远程升级"): sends a firmware file to the device and follows the
// upgrade every 500 ms until the device reports its end; also sets the library's network
// environment.
#pragma once

#include <mfc/mfc.h>

#include <string>

class CDlgUpgrade : public CDialog {
 public:
  CDlgUpgrade();
  int m_iDeviceIndex = -1;  // set by the opener
  LONG m_lLoginID = -1;
  std::string m_csFile = "c:\\fwpack";
  std::string m_csStatus;
  LONG m_lUpgradeHandle = -1;
  BOOL m_bUpgrading = FALSE;
  UINT_PTR m_nTimer = 0;

  void OnBtnSetNetEnv();
  void OnBtnBrowse();
  void OnBtnUpgrade();
  void OnBtnExit();
  void OnTimer(UINT_PTR id);
  void UpgradeTimer();

 protected:
  // Enter does nothing: a firmware write starts only by its click; it never ends the dialog as if
  // confirmed.
  void OnOK() override {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnCancel() override;
  DECLARE_MESSAGE_MAP()

 private:
  void enableButtons(bool on);
  void showStatus();
};
