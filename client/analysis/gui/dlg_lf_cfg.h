// The master-slave calibration dialog (336, "LF配置"): the master camera's and the slave dome's
// previews side by side, the dome steered with its buttons or by a Ctrl-click on its preview,
// four to six calibration points each pairing a spot of the master picture (Ctrl-click) with
// the dome's position, the master-slave switch, the tracking mode and the write of the
// calibration. A plain click on the master picture in manual mode sends the dome there.
//
// The calibration and the tracking mode are written only after they were read.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "dome_preview.h"
#include "dome_resource.h"
#include "vca_base.h"

class CDlgLFCfg : public CDlgVcaBase {
 public:
  CDlgLFCfg();
  ~CDlgLFCfg() override;

  // --- state (tests read it) ---
  int m_iMasterChan = 1, m_iSlaveChan = 2;
  LONG m_lMasterHandle = -1, m_lSlaveHandle = -1;
  MVNET_TRACK_MODE m_trackMode{};
  MVNET_TRACK_CFG m_trackCfg{};
  MVNET_TRACK_CFG m_trackSent{};  // the calibration as the device last read or took it
  MVNET_TRACK_POINT m_curPoint{};
  bool m_bModeRead = false, m_bTrackRead = false;
  float m_fX = 0, m_fY = 0;
  int m_bLfEnable = 0;
  int m_iPointShown = 0;  // the calibration point the X and Y edits show
  CComboBox m_comboCount, m_comboIndex;
  CStatic m_master, m_slave;
  client::analysis::DomePtzButtons m_btnPtz;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}
  void OnDestroy();

  void OnBtnMasterPreview();
  void OnBtnSlavePreview();
  void OnBtnAddPoint();
  void OnBtnOk();
  void OnSelchangePointIndex();
  void OnSelchangePointCount();
  void OnChkLfEnable();
  void OnRadioManual();
  void OnRadioAlarm();
  void OnRadioTarget();
  DECLARE_MESSAGE_MAP()

 private:
  void showMode();
  bool readMode();
  void writeMode(uint8_t mode);
  void readPtzInto(MVNET_TRACK_POINT& point);
  void showPoint(int index);
  void showCount();
  void stopPreviews();
  bool pointMarked() const;
  bool storeShownPoint();
  bool writeTrack();
  Edits pointEdits();
  Edits calibrationEdits();
  void logf(BOOL ok, const char* format, ...);
};
