// WIFI配置: the access points the device sees (read only), its wireless interface (addresses,
// SSID, work mode, none / WEP / WPA security) and the mode of its network port. The dialog closes
// at once when the device cannot read any of the three records.
#pragma once

#include <mfc/mfc.h>

#include <mvnet/device_records.h>

#include "config_resource.h"
#include "device_settings_dialogs.h"

class CDlgWifiCfg : public CDeviceSettingsDialog {
 public:
  CDlgWifiCfg() : CDeviceSettingsDialog(IDD_DLG_WIFI_CFG) {}
  MVNET_AP_INFO_LIST m_apList{};
  MVNET_WIFI_CFG m_wifi{};
  MVNET_WIFI_WORKMODE m_workMode{};

  void OnBtnRefresh();
  void OnDblclkApList(NMHDR* nm, LRESULT* result);
  void OnSelchangeSecurity();
  void OnCheckDhcp();
  void OnBtnSave();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  // The access points into the list; false when the read failed.
  bool listAccessPoints();
  void showSecurity();
  void show(UINT id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
  }
};
