// The alarm page's two dialogs on one alarm input's record (MVNET_ALARMINCFG_V30, in the page's
// memory): its handling (bits, outputs, record channels, arming schedule) and its PTZ linkage
// (per channel a preset, cruise or track to call). Neither talks to the device.
#pragma once

#include <mfc/mfc.h>

#include <cstdint>

#include "alarm_resource.h"
#include "channel_alarm_dialog.h"

class CDlgRemoteAlarmInHandle : public client::config::CChannelAlarmDialog {
 public:
  CDlgRemoteAlarmInHandle();
  uint8_t* m_pAlarmIn = nullptr;  // the input's record
  int m_iChanCount = 0;
  int m_iStartChan = 0;
  int32_t m_records[64] = {};  // record channel flags

  void OnBtnDayOk();
  void OnClickRecordTree(NMHDR* nm, LRESULT* result);
  void OnBtnOk();
  void OnBtnExit();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};

class CDlgRemoteAlarmInPtzInvoke : public CDialog {
 public:
  CDlgRemoteAlarmInPtzInvoke();
  uint8_t* m_pAlarmIn = nullptr;
  int m_iChanCount = 0;
  int m_iStartChan = 0;
  int m_iDeviceIndex = -1;

  // Numbers run 1..255; a spin past either end wraps to the other.
  static int SpinStep(int value, int delta);

  void OnSelchangeChannel();
  void OnRadio(UINT id);
  void OnRadioPreset() { OnRadio(IDC_AP_PRESET_ON); }
  void OnRadioCruise() { OnRadio(IDC_AP_CRUISE_ON); }
  void OnRadioTrack() { OnRadio(IDC_AP_TRACK_ON); }
  void OnSpin(UINT edit, NMHDR* nm, LRESULT* result);
  void OnSpinPreset(NMHDR* nm, LRESULT* r) { OnSpin(IDC_AP_PRESET, nm, r); }
  void OnSpinCruise(NMHDR* nm, LRESULT* r) { OnSpin(IDC_AP_CRUISE, nm, r); }
  void OnSpinTrack(NMHDR* nm, LRESULT* r) { OnSpin(IDC_AP_TRACK, nm, r); }
  void OnBtnOk();
  void OnBtnCancel();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  void showChannel(int channel);
  void enableNumbers();
  // The shown channel's calls and numbers into the record, as 确定 stores them.
  void storeChannel(int channel);
  int m_iCurChan = -1;
  int m_iShownItem = -1;  // the channel list's item shown
  // The shown channel's controls as shown: what another channel would drop.
  client::config::FormWatch m_channelForm{{IDC_AP_PRESET_ON, IDC_AP_CRUISE_ON, IDC_AP_TRACK_ON, IDC_AP_PRESET,
                                           IDC_AP_CRUISE, IDC_AP_TRACK}};
};
