// The dome tracking dialog (493, "球机跟踪配置") of a dome that analyses: its live picture with
// pan, tilt and zoom buttons, the tracking mode (alarm or target tracking), the calibration
// switch and the command that makes the dome take its current position as the calibration. A
// Ctrl-click on the preview brings the clicked spot to the dome's centre.
//
// Records are written only after they were read, and the dialog's copies change only when a
// write succeeds, so the controls always show what the device holds.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "dome_preview.h"
#include "dome_resource.h"
#include "vca_base.h"

class CDlgDomeTrackCfg : public CDlgVcaBase {
 public:
  CDlgDomeTrackCfg();
  ~CDlgDomeTrackCfg() override;

  // --- state (tests read it) ---
  int m_iChannel = -1;
  LONG m_lPlayHandle = -1;
  MVNET_TRACK_CFG m_trackCfg{};
  MVNET_TRACK_MODE m_trackMode{};
  bool m_bTrackRead = false, m_bModeRead = false;
  int m_bCalibration = 0;
  client::analysis::DomePtzButtons m_btnPtz;
  CStatic m_preview;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}
  void OnDestroy();

  void OnBtnPreview();
  void OnRadioAlarmTrack();
  void OnRadioTargetTrack();
  void OnChkCalibration();
  void OnBtnSetCalibration();
  DECLARE_MESSAGE_MAP()

 private:
  void log(BOOL ok, const char* text);
  void showMode();
  void writeMode(uint8_t mode);
  void writeTrack(MVNET_TRACK_CFG next);
  void stopPreview();
};
