// JPEG capture on the device (dialog 267 "JPEG抓图"): asks the device for a JPEG picture of one
// channel, saved in the local picture folder, and keeps the chosen size and quality in the
// channel's record for the next time.
#pragma once

#include <mfc/mfc.h>

#include <shell/client_records.h>

class CDlgJPEGSnatchConfig : public CDialog {
 public:
  CDlgJPEGSnatchConfig();
  ~CDlgJPEGSnatchConfig() override;
  CHANNEL_RECORD* m_pChannel = nullptr;  // set by the opener
  int m_iPicSize = 0;
  int m_iPicQuality = 2;

  void OnBtnCapture();
  void OnBtnCancel();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
