// The preview test dialog (313 "测试") and the record format dialog (323).
#pragma once

#include <mfc/mfc.h>

#include <cstdint>

#include <MVNetSDK.h>

#include "commands_resource.h"

class CDlgTest : public CDialog {
 public:
  explicit CDlgTest(int deviceIndex) : CDialog(IDD_DLG_TEST), m_iDeviceIndex(deviceIndex) {}
  int m_iDeviceIndex;
  MVNET_PREVIEWCFG_V30 m_PreviewCfg = {};
  MVNET_AUXOUTCFG_V30 m_AuxOutCfg = {};
  int m_iInt1 = 0;
  int m_iInt2 = 0;
  CString m_csString3;
  CString m_csString4;
  // The preview and auxiliary records were read from this device (a write sends only those).
  bool m_bRecordsRead = false;

  void OnBtnGetAlarmOut();
  void OnBtnGetPreviewAux();
  void OnBtnSetPreviewAux();
  void OnBtnDecodeMode();
  void OnBtnSoundShare();
  void OnBtnStandardCB();
  void OnBtnSdkLog();
  void OnBtnRecordFormat();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter closes nothing: the numbers typed stay for the buttons that send them; Esc closes.
  void OnOK() override {}
  DECLARE_MESSAGE_MAP()

 private:
  LONG loginId() const;
  void showDecodeMode();
};

class CDlgRecordFormatCfg : public CDialog {
 public:
  CDlgRecordFormatCfg() : CDialog(IDD_DLG_RECORD_FORMAT) {}

 protected:
  void OnBtnSave();
  void OnBtnCancel() { EndDialog(IDCANCEL); }
  DECLARE_MESSAGE_MAP()
};
