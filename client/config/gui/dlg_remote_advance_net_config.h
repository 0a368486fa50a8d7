// 高级网络配置: PPPoE (a block of the device page's network record, saved through the page at
// once), NTP, dynamic DNS and e-mail notification (each its own record, read when the dialog
// opens and sent by 保存参数 only when that read succeeded). Each section's 确定 copies its
// controls into its record; bytes no control edits go back as read.
#pragma once

#include <mfc/mfc.h>

#include <mvnet/device_records.h>

#include <optional>
#include <string>

#include "config_resource.h"
#include "device_settings_dialogs.h"

class CSubDlgDeviceCfg;

class CDlgRemoteEmailAddReceiver : public CDialog {
 public:
  CDlgRemoteEmailAddReceiver() : CDialog(IDD_DLG_EMAIL_ADD_RECEIVER) {}
  std::string m_name, m_address;  // handed back on OK
  void OnOK() override;
};

class CDlgRemoteAdvanceNetConfig : public CDeviceSettingsDialog {
 public:
  CDlgRemoteAdvanceNetConfig() : CDeviceSettingsDialog(IDD_DLG_ADVANCE_NET_CONFIG) {}
  static constexpr size_t kDdnsEntry = 4, kDdnsEntrySize = 188;
  static constexpr int kMaxReceivers = 3;

  CSubDlgDeviceCfg* m_pPage = nullptr;  // set before DoModal: the PPPoE block's owner
  MVNET_NTPCFG m_ntp{};
  MVNET_DDNSCFG_V30 m_ddns{};
  MVNET_EMAILCFG_V30 m_email{};
  bool ntpRead() const { return m_ntpRead; }
  bool ddnsRead() const { return m_ddnsRead; }
  bool emailRead() const { return m_emailRead; }

  void OnBtnPppoeOk();
  void OnBtnNtpOk();
  void OnBtnDdnsOk();
  void OnBtnMailOk();
  void OnBtnAddReceiver();
  void OnBtnDeleteReceiver();
  void OnCheckPppoe();
  void OnCheckNtp();
  void OnCheckDdns();
  void OnSelchangeDdnsType();
  void OnBtnSave();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  uint8_t* pppoe();
  uint8_t* ddnsEntry(int type) { return m_ddns.data + kDdnsEntry + size_t(type) * kDdnsEntrySize; }
  bool checked(UINT id) { return IsDlgButtonChecked(id) == BST_CHECKED; }
  void showPppoe();
  void enableNtp();
  void showDdnsType();
  // Signed decimal; nothing for an empty or non-numeric text.
  std::optional<long long> signedNumber(UINT id);
  bool m_ntpRead = false, m_ddnsRead = false, m_emailRead = false;
};
