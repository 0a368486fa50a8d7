// The preview control pane beside the grid: PTZ buttons and speed, picture sliders, presets,
// cruise routes and tracks; the PTZ command helpers the pane and the analysis dialogs use; and
// the preset and cruise dialogs.
#pragma once

#include <mfc/mfc.h>
#include <widgets/ptz_hold_button.h>

#include <cstdint>

#include <MVNetSDK.h>
#include <shell/alarm_proc.h>  // g_lVoiceComHandle

#include "commands_resource.h"
#include "resource.h"

// The PTZ helpers: by the live handle when it is not negative (presets, cruises and tracks only
// while the library decodes), else by the device's login and channel number. They return the
// library's result, or 0 without a call when the device is not logged in or the channel is
// negative.
BOOL PTZControlCmd(LONG realHandle, int deviceIndex, int channelIndex, int command, int stop,
                   const char* name);
BOOL PresetCommand(LONG realHandle, int deviceIndex, int channelIndex, int command, int preset,
                   const char* name);
BOOL CruiseCommand(LONG realHandle, int deviceIndex, int channelIndex, int command, BYTE route,
                   BYTE point, WORD input, const char* name);
BOOL TrackCommand(LONG realHandle, int deviceIndex, int channelIndex, int command,
                  const char* name);


// A PTZ button: pressed it starts its command on the selected window's camera, released (or
// gone while held) it stops it.
class CPTZButton : public client::PtzHoldButton {
 public:
  CPTZButton();
  int m_iCommandIndex;
  LONG m_lRealHandle = -1;

 protected:
  BOOL SendPtz(int stop) override;
  void OnStopFailed() override;
  bool HasCommand() const override;
};

class CDlgOutputCtrl : public CDialog {
 public:
  CDlgOutputCtrl();
  int m_iPTZSpeed = 0;  // 0 the device's default speed, else 1..7
  CSliderCtrl m_sliderVolume;
  CSliderCtrl m_sliderHue;
  CSliderCtrl m_sliderSaturation;
  CSliderCtrl m_sliderContrast;
  CSliderCtrl m_sliderBrightness;
  CComboBox m_comboPreset;
  CComboBox m_comboCruise;
  CComboBox m_comboPTZSpeed;
  CPTZButton m_btnPTZ[10];  // up, down, left, right, zoom in/out, focus near/far, iris open/close
  int m_iCruiseRoute = 0;

  // Shows the selected window's picture values and the volume.
  void ShowWindowParams(int windowIndex);

  void OnSelSpeed();
  void OnBtnDefault();
  void OnBtnPresetCall();
  void OnBtnPresetSet();
  void OnBtnCruiseCall();
  void OnSelCruise();
  void OnBtnCruiseSet();
  void OnBtnTrackStart();
  void OnBtnTrackStop();
  void OnBtnTrackRun();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};

// Presets (dialog 273 "预置点设置").
class CDlgPTZPreset : public CDialog {
 public:
  CDlgPTZPreset() : CDialog(IDD_DLG_PTZ_PRESET) {}

  void OnBtnAdd();
  void OnBtnDelete();
  void OnBtnAutoPanTran();
  void OnBtnAutoPan();
  void OnBtnLight();
  void OnBtnWiper();

 protected:
  BOOL OnInitDialog() override;
  // Enter closes nothing: the dialog's buttons act, Esc closes it.
  void OnOK() override {}
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  int selected() const;
  bool m_bWiperOn = false;
};

// Cruise routes (dialog 423).
class CDlgPTZCruise : public CDialog {
 public:
  CDlgPTZCruise() : CDialog(IDD_DLG_PTZ_CRUISE) {}
  LONG m_lRealHandle = -1;
  int m_iRoute = 1;
  int m_iPoint = 1;
  int m_iPreset = 1;
  int m_iDwell = 2;
  int m_iSpeed = 30;
  BOOL m_bRouteRead = FALSE;
  MVNET_CRUISE_RET m_CruiseRet = {};

  void OnSelRoute();
  void OnSelPoint();
  void OnBtnAddPoint();
  void OnBtnDeletePoint();

 protected:
  BOOL OnInitDialog() override;
  // Enter closes nothing: the chosen point stays for "添加巡航点", Esc closes the dialog.
  void OnOK() override {}
  DECLARE_MESSAGE_MAP()

 private:
  void readRoute();
  void showPoint(int preset, int dwell, int speed);
  int sel(UINT id) const;
};
