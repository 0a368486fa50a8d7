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
#include "page_helpers.h"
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
  // The chosen server type's fields, enabled as the type has them; filled from its entry unless
  // `keepTyped` and the fields hold what the user typed (a tick of 启用域名解析 again).
  void showDdnsType(bool keepTyped = false);
  // DDNS 确定's store; false (its box shown) when a check refused.
  bool storeDdns();
  int m_ddnsShownType = -1;  // the type whose entry the fields show
  // Signed decimal; nothing for an empty or non-numeric text.
  std::optional<long long> signedNumber(UINT id);
  bool m_ntpRead = false, m_ddnsRead = false, m_emailRead = false;
  // Each section's controls as last shown or taken by its 确定 (DDNS's switch and server type
  // apart from the fields a type shows): what 保存参数 would not send.
  client::config::FormWatch m_pppoeForm{{IDC_AN_PPPOE_ON, IDC_AN_PPPOE_USER, IDC_AN_PPPOE_PASSWORD,
                                         IDC_AN_PPPOE_CONFIRM}};
  client::config::FormWatch m_ntpForm{{IDC_AN_NTP_ON, IDC_AN_NTP_SERVER, IDC_AN_NTP_INTERVAL, IDC_AN_NTP_HOURS,
                                       IDC_AN_NTP_MINUTES, IDC_AN_NTP_PORT}};
  client::config::FormWatch m_ddnsForm{{IDC_AN_DDNS_ON, IDC_AN_DDNS_TYPE}};
  client::config::FormWatch m_ddnsFields{{IDC_AN_DDNS_USER, IDC_AN_DDNS_PASSWORD, IDC_AN_DDNS_CONFIRM,
                                          IDC_AN_DDNS_DEVICE_DOMAIN, IDC_AN_DDNS_SERVER_DOMAIN, IDC_AN_DDNS_PORT}};
  client::config::FormWatch m_mailForm{{IDC_AN_MAIL_ACCOUNT, IDC_AN_MAIL_PASSWORD, IDC_AN_MAIL_CONFIRM,
                                        IDC_AN_MAIL_SENDER, IDC_AN_MAIL_ADDRESS, IDC_AN_MAIL_SMTP,
                                        IDC_AN_MAIL_SMTP_PORT, IDC_AN_MAIL_RECEIVERS, IDC_AN_MAIL_ATTACH,
                                        IDC_AN_MAIL_AUTH, IDC_AN_MAIL_SSL, IDC_AN_MAIL_INTERVAL}};
  bool pppoeEdited() { return pppoe() != nullptr && m_pppoeForm.edited(*this); }
  bool ntpEdited() { return m_ntpRead && m_ntpForm.edited(*this); }
  bool ddnsEdited() { return m_ddnsRead && (m_ddnsForm.edited(*this) || m_ddnsFields.edited(*this)); }
  bool mailEdited() { return m_emailRead && m_mailForm.edited(*this); }
};
