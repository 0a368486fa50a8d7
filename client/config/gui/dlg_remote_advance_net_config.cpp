/*
 * Edits a device's PPPoE, NTP, DDNS and e-mail settings as raw records with fixed byte offsets.
 * OnInitDialog reads the last three from the device into members, while the PPPoE bytes belong to
 * the network record of the page behind m_pPage. Each section's 确定 checks its controls and copies
 * them into its record; PPPoE is then handed on at once through SavePppoe, the others wait for
 * OnBtnSave. The form objects keep what a section showed when last loaded or stored, so that
 * OnBtnSave can ask about edits not yet taken. A record that could not be read is neither editable
 * nor sent.
 */
#include "dlg_remote_advance_net_config.h"

#include <config/device_fields.h>
#include <config/field_text.h>

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include <cstdlib>
#include <cstring>

#include "sub_dlg_device_cfg.h"

using namespace mfc;
using namespace client::config;
using mvnet::chanrec::rd16;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr16;
using mvnet::chanrec::wr32;

// --- the receiver dialog ---

MFC_DIALOG_TEMPLATE({IDD_DLG_EMAIL_ADD_RECEIVER, "添加邮件接收方", 340, 140, Units::Pixels, 0, {
  {0, Kind::Static, "接收方帐号", 20, 22, 100, 20, 0},
  {IDC_AR_NAME, Kind::Edit, "", 125, 20, 190, 22, 0},
  {0, Kind::Static, "接收方EMAIL地址", 20, 55, 100, 20, 0},
  {IDC_AR_ADDRESS, Kind::Edit, "", 125, 53, 190, 22, 0},
  {IDOK, Kind::DefButton, "确定", 125, 95, 90, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 225, 95, 90, 28, 0},
}});

// A refused entry returns without EndDialog, so the dialog stays open with the typed text. m_name
// and m_address are set only when both checks pass, and the caller reads them only after IDOK.
void CDlgRemoteEmailAddReceiver::OnOK() {
  CString name, address;
  GetDlgItemText(IDC_AR_NAME, name);
  GetDlgItemText(IDC_AR_ADDRESS, address);
  if (name.IsEmpty()) return client::langBox("姓名不能为空", "Name should not be empty", this);
  if (!IsValidEmailAddress(address.str())) return client::langBox("Email地址非法!", "Email address illegal!", this);
  m_name = name.str();
  m_address = address.str();
  EndDialog(IDOK);
}

// --- the dialog ---

namespace {
namespace ntp {
// Byte positions in m_ntp.data. The interval is a 16-bit value at 64 and 65, so the switch follows
// at 66; the two time offsets take one byte each, and the port is 16 bits again.
constexpr size_t kServer = 0, kServerSize = 64, kInterval = 64, kOn = 66, kHours = 67, kMinutes = 68, kPort = 70;
}
namespace ddns {
// Two different bases: kOn and kType count from the start of the record, the others from the start
// of one type's entry as ddnsEntry returns it. That is why kOn and kUser can both be 0.
constexpr size_t kOn = 0, kType = 1, kUser = 0, kPassword = 32, kDeviceDomain = 48, kServerDomain = 112, kPort = 176;
}
namespace mail {
// Byte positions in m_email.data. kReceiverName is the width of a receiver's name and also the
// offset of the address behind it: 32 + 48 = 80 bytes per receiver. Three of them from 244 end at
// 244 + 3 * 80 = 484, where kAttach starts.
constexpr size_t kAccount = 4, kPassword = 36, kSender = 68, kAddress = 100, kSmtp = 148, kPop3 = 196,
                 kReceivers = 244, kReceiverSize = 80, kReceiverName = 32, kReceiverAddress = 48,
                 kAttach = 484, kAuth = 485, kInterval = 486, kSsl = 487, kSmtpPort = 488;
}
// Offsets from the pointer pppoe() returns, not from the start of the page's network record. The
// switch is a 32-bit value, so the user name starts at 4.
constexpr size_t kPppoeOn = 0, kPppoeUser = 4, kPppoePassword = 36, kPppoeAddress = 52;
// The switch is not in this list: it has to stay usable while the fields are disabled, or NTP
// could not be turned on again.
constexpr UINT kNtpFields[] = {IDC_AN_NTP_SERVER, IDC_AN_NTP_INTERVAL, IDC_AN_NTP_HOURS, IDC_AN_NTP_MINUTES,
                               IDC_AN_NTP_PORT};
// The type list is absent because showDdnsType enables it on its own, before it knows which fields
// the type uses.
constexpr UINT kDdnsFields[] = {IDC_AN_DDNS_USER, IDC_AN_DDNS_PASSWORD, IDC_AN_DDNS_CONFIRM,
                                IDC_AN_DDNS_DEVICE_DOMAIN, IDC_AN_DDNS_SERVER_DOMAIN, IDC_AN_DDNS_PORT};
constexpr UINT kMailControls[] = {IDC_AN_MAIL_RECEIVERS, IDC_AN_MAIL_INTERVAL, IDC_AN_MAIL_ATTACH,
                                  IDC_AN_MAIL_AUTH, IDC_AN_MAIL_ACCOUNT, IDC_AN_MAIL_PASSWORD,
                                  IDC_AN_MAIL_CONFIRM, IDC_AN_MAIL_SENDER, IDC_AN_MAIL_ADDRESS,
                                  IDC_AN_MAIL_SMTP, IDC_AN_MAIL_POP3, IDC_AN_MAIL_ADD,
                                  IDC_AN_MAIL_DELETE, IDC_AN_MAIL_OK, IDC_AN_MAIL_SSL,
                                  IDC_AN_MAIL_SMTP_PORT};

// A text field written over a record as read: the whole field cleared, the text cut to leave a
// terminator.
void putText(uint8_t* field, size_t width, const std::string& text) {
  // Clearing first removes the tail of a longer old text. With width 16 the text may use bytes 0
  // to 14, and byte 15 stays 0.
  std::memset(field, 0, width);
  SetFieldText(field, width - 1, text);
}
}  // namespace

MFC_DIALOG_TEMPLATE({IDD_DLG_ADVANCE_NET_CONFIG, "高级网络配置", 780, 560, Units::Pixels, 0, {
  {0, Kind::GroupBox, "PPPoE", 5, 5, 380, 150, 0},
  {IDC_AN_PPPOE_ON, Kind::Check, "启用PPPoE", 15, 25, 120, 20, 0},
  {0, Kind::Static, "用户名", 15, 52, 80, 20, 0},
  {IDC_AN_PPPOE_USER, Kind::Edit, "", 100, 50, 150, 22, 0},
  {0, Kind::Static, "密码", 15, 80, 80, 20, 0},
  {IDC_AN_PPPOE_PASSWORD, Kind::Password, "", 100, 78, 150, 22, 0},
  {0, Kind::Static, "确认密码", 15, 108, 80, 20, 0},
  {IDC_AN_PPPOE_CONFIRM, Kind::Password, "", 100, 106, 150, 22, 0},
  {0, Kind::Static, "PPPoE地址", 15, 130, 80, 20, 0},
  {IDC_AN_PPPOE_ADDRESS, Kind::Edit, "", 100, 128, 150, 22, kReadOnly},
  {IDC_AN_PPPOE_OK, Kind::Button, "确定", 290, 120, 80, 26, 0},
  {0, Kind::GroupBox, "NTP", 5, 160, 380, 180, 0},
  {IDC_AN_NTP_ON, Kind::Check, "启用NTP校时", 15, 180, 120, 20, 0},
  {0, Kind::Static, "NTP服务器域名或IP地址", 15, 207, 150, 20, 0},
  {IDC_AN_NTP_SERVER, Kind::Edit, "", 170, 205, 200, 22, 0},
  {0, Kind::Static, "调整时间间隔", 15, 235, 150, 20, 0},
  {IDC_AN_NTP_INTERVAL, Kind::Edit, "", 170, 233, 80, 22, kNumber},
  {0, Kind::Static, "与国际标准时间时差", 15, 263, 150, 20, 0},
  {IDC_AN_NTP_HOURS, Kind::Edit, "", 170, 261, 50, 22, 0},
  {IDC_AN_NTP_MINUTES, Kind::Edit, "", 230, 261, 50, 22, 0},
  {0, Kind::Static, "分钟", 285, 263, 40, 20, 0},
  {0, Kind::Static, "NTP端口", 15, 291, 150, 20, 0},
  {IDC_AN_NTP_PORT, Kind::Edit, "", 170, 289, 80, 22, kNumber},
  {IDC_AN_NTP_OK, Kind::Button, "确定", 290, 305, 80, 26, 0},
  {0, Kind::GroupBox, "DDNS", 5, 345, 380, 205, 0},
  {IDC_AN_DDNS_ON, Kind::Check, "启用域名解析", 15, 365, 120, 20, 0},
  {0, Kind::Static, "服务器类型", 150, 367, 80, 20, 0},
  {IDC_AN_DDNS_TYPE, Kind::DropList, "", 235, 365, 140, 24, 0},
  {0, Kind::Static, "用户名", 15, 395, 80, 20, 0},
  {IDC_AN_DDNS_USER, Kind::Edit, "", 100, 393, 100, 22, 0},
  {0, Kind::Static, "用户密码", 205, 395, 60, 20, 0},
  {IDC_AN_DDNS_PASSWORD, Kind::Password, "", 270, 393, 100, 22, 0},
  {0, Kind::Static, "确认密码", 205, 423, 60, 20, 0},
  {IDC_AN_DDNS_CONFIRM, Kind::Password, "", 270, 421, 100, 22, 0},
  {0, Kind::Static, "设备域名", 15, 451, 80, 20, 0},
  {IDC_AN_DDNS_DEVICE_DOMAIN, Kind::Edit, "", 100, 449, 270, 22, 0},
  {0, Kind::Static, "服务器域名", 15, 479, 80, 20, 0},
  {IDC_AN_DDNS_SERVER_DOMAIN, Kind::Edit, "", 100, 477, 270, 22, 0},
  {0, Kind::Static, "端口", 15, 507, 80, 20, 0},
  {IDC_AN_DDNS_PORT, Kind::Edit, "", 100, 505, 80, 22, kNumber},
  {IDC_AN_DDNS_OK, Kind::Button, "确定", 290, 515, 80, 26, 0},
  {0, Kind::GroupBox, "EMAIL", 395, 5, 380, 500, 0},
  {0, Kind::Static, "帐户名", 405, 27, 90, 20, 0},
  {IDC_AN_MAIL_ACCOUNT, Kind::Edit, "", 500, 25, 260, 22, 0},
  {0, Kind::Static, "帐户密码", 405, 55, 90, 20, 0},
  {IDC_AN_MAIL_PASSWORD, Kind::Password, "", 500, 53, 120, 22, 0},
  {0, Kind::Static, "确认密码", 625, 55, 55, 20, 0},
  {IDC_AN_MAIL_CONFIRM, Kind::Password, "", 680, 53, 80, 22, 0},
  {0, Kind::Static, "发送者名称", 405, 83, 90, 20, 0},
  {IDC_AN_MAIL_SENDER, Kind::Edit, "", 500, 81, 260, 22, 0},
  {0, Kind::Static, "EMAIL地址", 405, 111, 90, 20, 0},
  {IDC_AN_MAIL_ADDRESS, Kind::Edit, "", 500, 109, 260, 22, 0},
  {0, Kind::Static, "smtp服务器", 405, 139, 90, 20, 0},
  {IDC_AN_MAIL_SMTP, Kind::Edit, "", 500, 137, 140, 22, 0},
  {0, Kind::Static, "smtp端口", 645, 139, 68, 20, 0},
  {IDC_AN_MAIL_SMTP_PORT, Kind::Edit, "", 715, 137, 45, 22, kNumber},
  {IDC_AN_MAIL_POP3, Kind::Edit, "", 500, 165, 160, 22, kHidden},
  {0, Kind::Static, "接收者EMAIL信息（限3人）", 405, 195, 200, 20, 0},
  {IDC_AN_MAIL_RECEIVERS, Kind::Report, "", 405, 218, 355, 120, 0},
  {IDC_AN_MAIL_ADD, Kind::Button, "添加", 405, 345, 80, 26, 0},
  {IDC_AN_MAIL_DELETE, Kind::Button, "删除", 495, 345, 80, 26, 0},
  {IDC_AN_MAIL_ATTACH, Kind::Check, "需要发送附件", 405, 380, 150, 20, 0},
  {IDC_AN_MAIL_AUTH, Kind::Check, "服务器需要认证", 565, 380, 150, 20, 0},
  {IDC_AN_MAIL_SSL, Kind::Check, "启用SSL", 405, 408, 150, 20, 0},
  {0, Kind::Static, "邮件发送时间间隔", 405, 438, 120, 20, 0},
  {IDC_AN_MAIL_INTERVAL, Kind::DropList, "2\n3\n4\n5", 530, 436, 60, 24, 0},
  {0, Kind::Static, "秒", 595, 438, 30, 20, 0},
  {IDC_AN_MAIL_TEST, Kind::Button, "邮件测试", 585, 470, 80, 26, kHidden},
  {IDC_AN_MAIL_OK, Kind::Button, "确定", 675, 470, 80, 26, 0},
  {IDC_AN_SAVE, Kind::DefButton, "保存参数", 575, 520, 90, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 675, 520, 90, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgRemoteAdvanceNetConfig, CDialog)
  ON_BN_CLICKED(IDC_AN_PPPOE_OK, OnBtnPppoeOk)
  ON_BN_CLICKED(IDC_AN_NTP_OK, OnBtnNtpOk)
  ON_BN_CLICKED(IDC_AN_DDNS_OK, OnBtnDdnsOk)
  ON_BN_CLICKED(IDC_AN_MAIL_OK, OnBtnMailOk)
  ON_BN_CLICKED(IDC_AN_MAIL_ADD, OnBtnAddReceiver)
  ON_BN_CLICKED(IDC_AN_MAIL_DELETE, OnBtnDeleteReceiver)
  ON_BN_CLICKED(IDC_AN_PPPOE_ON, OnCheckPppoe)
  ON_BN_CLICKED(IDC_AN_NTP_ON, OnCheckNtp)
  ON_BN_CLICKED(IDC_AN_DDNS_ON, OnCheckDdns)
  ON_CBN_SELCHANGE(IDC_AN_DDNS_TYPE, OnSelchangeDdnsType)
  ON_BN_CLICKED(IDC_AN_SAVE, OnBtnSave)
END_MESSAGE_MAP()

uint8_t* CDlgRemoteAdvanceNetConfig::pppoe() {
  // Null means the section has no record to work on, and callers test for it. Otherwise the
  // pointer leads into the page's own record, so a write through it changes the page's data
  // directly.
  if (!m_pPage || !m_pPage->netRecord().valid) return nullptr;
  return m_pPage->netRecord().data() + mvnet::netcfg::kPppoe;
}

std::optional<long long> CDlgRemoteAdvanceNetConfig::signedNumber(UINT id) {
  const std::string t = text(id);
  // Six characters at most keep strtoll far from overflow, and number fields that need a sign fit
  // easily.
  if (t.empty() || t.size() > 6) return std::nullopt;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  // The whole text has to be a number: "-8" gives -8, "8x" stops at the x and gives nothing. A
  // lone "-" is refused too, since strtoll then consumes nothing and end stays on the sign.
  if (*end != '\0') return std::nullopt;
  return v;
}

BOOL CDlgRemoteAdvanceNetConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  // PPPoE: only over a network record the page read.
  showPppoe();

  m_ntp = {};
  m_ntpRead = getRecord(MVNET_GET_NTPCFG, 0, &m_ntp, sizeof(m_ntp));
  log(m_ntpRead ? 1 : 2, "MVNET_GET_NTPCFG");
  // Without a record read, both the switch and 确定 stay disabled, so the cleared m_ntp cannot be
  // edited. OnBtnSave tests the same flag before sending.
  enable(IDC_AN_NTP_ON, m_ntpRead);
  enable(IDC_AN_NTP_OK, m_ntpRead);
  if (m_ntpRead) {
    CheckDlgButton(IDC_AN_NTP_ON, m_ntp.data[ntp::kOn] ? BST_CHECKED : BST_UNCHECKED);
    // A record with NTP off leaves the fields blank; its values stay in m_ntp until 确定 is pressed
    // with the switch on.
    if (m_ntp.data[ntp::kOn]) {
      SetDlgItemText(IDC_AN_NTP_SERVER, FieldText(m_ntp.data + ntp::kServer, ntp::kServerSize).c_str());
      SetDlgItemInt(IDC_AN_NTP_INTERVAL, rd16(m_ntp.data + ntp::kInterval), FALSE);
      // The offset is a signed byte. Through int8_t the byte 0xF8 shows as -8; without the cast it
      // would show as 248.
      SetDlgItemInt(IDC_AN_NTP_HOURS, static_cast<UINT>(static_cast<int8_t>(m_ntp.data[ntp::kHours])), TRUE);
      SetDlgItemInt(IDC_AN_NTP_MINUTES, static_cast<UINT>(static_cast<int8_t>(m_ntp.data[ntp::kMinutes])), TRUE);
      SetDlgItemInt(IDC_AN_NTP_PORT, rd16(m_ntp.data + ntp::kPort), FALSE);
    }
  }
  enableNtp();

  m_ddnsRead = getRecord(MVNET_GET_DDNSCFG_V30, 0, &m_ddns, sizeof(m_ddns));
  log(m_ddnsRead ? 1 : 2, "MVNET_GET_DDNSCFG_V30");
  enable(IDC_AN_DDNS_ON, m_ddnsRead);
  enable(IDC_AN_DDNS_OK, m_ddnsRead);
  if (m_ddnsRead) {
    CheckDlgButton(IDC_AN_DDNS_ON, m_ddns.data[ddns::kOn] ? BST_CHECKED : BST_UNCHECKED);
    // The order matters: the list index is the type number that showDdnsType and storeDdns compare
    // with and that picks the entry in the record.
    for (const char* t : {"Orvane", "DynDNS", "PeanutHull", "xw3322"}) combo(IDC_AN_DDNS_TYPE)->AddString(t);
    combo(IDC_AN_DDNS_TYPE)->SetCurSel(FieldToCombo(m_ddns.data[ddns::kType], 4));
  }
  showDdnsType();

  m_email = {};
  m_emailRead = getRecord(MVNET_GET_EMAILCFG_V30, 0, &m_email, sizeof(m_email));
  log(m_emailRead ? 1 : 2, "MVNET_GET_EMAILCFG_V30");
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_AN_MAIL_RECEIVERS));
  list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  list->InsertColumn(0, "接收方姓名", LVCFMT_LEFT, 90);
  list->InsertColumn(1, "接收方Email地址", LVCFMT_LEFT, 200);
  // The receiver columns are set up above in either case; after a failed read the whole section is
  // disabled, its 确定 included.
  if (!m_emailRead) {
    for (UINT id : kMailControls) enable(id, false);
  } else {
    const uint8_t* e = m_email.data;
    combo(IDC_AN_MAIL_INTERVAL)->SetCurSel(FieldToCombo(e[mail::kInterval], 4));
    SetDlgItemText(IDC_AN_MAIL_SENDER, FieldText(e + mail::kSender, 32).c_str());
    SetDlgItemText(IDC_AN_MAIL_ADDRESS, FieldText(e + mail::kAddress, 48).c_str());
    const std::string account = FieldText(e + mail::kAccount, 32);
    SetDlgItemText(IDC_AN_MAIL_ACCOUNT, account.c_str());
    // A password stored without an account is not shown. OnBtnMailOk refuses that combination, so
    // showing it would block 确定 until the user cleared it.
    if (!account.empty()) {
      const std::string pw = FieldText(e + mail::kPassword, 16);
      SetDlgItemText(IDC_AN_MAIL_PASSWORD, pw.c_str());
      SetDlgItemText(IDC_AN_MAIL_CONFIRM, pw.c_str());
    }
    for (int r = 0; r < kMaxReceivers; ++r) {
      const uint8_t* rec = e + mail::kReceivers + size_t(r) * mail::kReceiverSize;
      const std::string name = FieldText(rec, mail::kReceiverName);
      // Empty slots get no row, so rows and slots can differ. Receivers in slots 0 and 2 become
      // rows 0 and 1, and the next 确定 stores them in slots 0 and 1.
      if (name.empty()) continue;
      const int row = list->InsertItem(list->GetItemCount(), name.c_str());
      list->SetItemText(row, 1, FieldText(rec + mail::kReceiverName, mail::kReceiverAddress).c_str());
    }
    CheckDlgButton(IDC_AN_MAIL_ATTACH, e[mail::kAttach] == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AN_MAIL_AUTH, e[mail::kAuth] == 1 ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_AN_MAIL_SMTP, FieldText(e + mail::kSmtp, 48).c_str());
    CheckDlgButton(IDC_AN_MAIL_SSL, e[mail::kSsl] ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(IDC_AN_MAIL_SMTP_PORT, rd16(e + mail::kSmtpPort), FALSE);
  }
  // Taken after all controls are filled, or the filling itself would count as an edit. PPPoE is
  // missing here because showPppoe keeps its own form.
  m_ntpForm.keep(*this);
  m_ddnsForm.keep(*this);
  m_mailForm.keep(*this);
  return TRUE;
}

// --- PPPoE ---

void CDlgRemoteAdvanceNetConfig::showPppoe() {
  const uint8_t* p = pppoe();
  for (UINT id : {IDC_AN_PPPOE_ON, IDC_AN_PPPOE_OK}) enable(id, p != nullptr);
  // With no record p is null, which gives an unticked switch and, through OnCheckPppoe, disabled
  // fields.
  const bool on = p && rd32(p + kPppoeOn) != 0;
  CheckDlgButton(IDC_AN_PPPOE_ON, on ? BST_CHECKED : BST_UNCHECKED);
  // Setting the check from code sends no click message, so the handler that enables the fields is
  // called by hand.
  OnCheckPppoe();
  if (on) {
    SetDlgItemText(IDC_AN_PPPOE_USER, FieldText(p + kPppoeUser, 32).c_str());
    const std::string pw = FieldText(p + kPppoePassword, 16);
    SetDlgItemText(IDC_AN_PPPOE_PASSWORD, pw.c_str());
    SetDlgItemText(IDC_AN_PPPOE_CONFIRM, pw.c_str());
    SetDlgItemText(IDC_AN_PPPOE_ADDRESS, FieldText(p + kPppoeAddress, 16).c_str());
  }
  m_pppoeForm.keep(*this);
}

void CDlgRemoteAdvanceNetConfig::OnCheckPppoe() {
  // The tick alone is not enough: the fields also need a record to be stored in. The address edit
  // is not switched here, being read-only.
  const bool on = pppoe() && checked(IDC_AN_PPPOE_ON);
  for (UINT id : {IDC_AN_PPPOE_USER, IDC_AN_PPPOE_PASSWORD, IDC_AN_PPPOE_CONFIRM}) enable(id, on);
}

void CDlgRemoteAdvanceNetConfig::OnBtnPppoeOk() {
  uint8_t* p = pppoe();
  if (!p) return;
  if (text(IDC_AN_PPPOE_PASSWORD) != text(IDC_AN_PPPOE_CONFIRM))
    return client::langBox("密码与确认密码不一致!", "Password and Confirm Password inconsistent!", this);
  const bool on = checked(IDC_AN_PPPOE_ON);
  wr32(p + kPppoeOn, on ? 1 : 0);
  // Switching PPPoE off changes only the flag. The user name, password and address in the record
  // survive for the next time it is switched on.
  if (on) {
    SetFieldText(p + kPppoeUser, 32, text(IDC_AN_PPPOE_USER));
    SetFieldText(p + kPppoePassword, 16, text(IDC_AN_PPPOE_PASSWORD));
    SetFieldText(p + kPppoeAddress, 16, text(IDC_AN_PPPOE_ADDRESS));
  }
  m_pppoeForm.keep(*this);
  // Unlike the other sections, PPPoE does not wait for 保存参数, and OnBtnSave sends no PPPoE record
  // itself.
  m_pPage->SavePppoe();
}

// --- NTP ---

void CDlgRemoteAdvanceNetConfig::enableNtp() {
  const bool on = m_ntpRead && checked(IDC_AN_NTP_ON);
  for (UINT id : kNtpFields) enable(id, on);
}

void CDlgRemoteAdvanceNetConfig::OnCheckNtp() { enableNtp(); }

void CDlgRemoteAdvanceNetConfig::OnBtnNtpOk() {
  if (!m_ntpRead) return;
  // Offsets left empty count as 0.
  const auto hours = text(IDC_AN_NTP_HOURS).empty() ? std::optional<long long>(0) : signedNumber(IDC_AN_NTP_HOURS);
  const auto minutes = text(IDC_AN_NTP_MINUTES).empty() ? std::optional<long long>(0) : signedNumber(IDC_AN_NTP_MINUTES);
  // Whole hours from -12 to 13 and minutes from 0 to 59 are accepted. The test runs before
  // anything is written and also when NTP is off. An offset of 5 hours 30 minutes is entered as 5
  // and 30.
  if (!hours || !minutes || *hours < -12 || *hours > 13 || *minutes < 0 || *minutes > 59)
    return client::langBox("时差输入有误!", "Time Zone Error!", this);
  const bool on = checked(IDC_AN_NTP_ON);
  if (on) {
    const long long port = number(IDC_AN_NTP_PORT);
    const long long interval = number(IDC_AN_NTP_INTERVAL);
    if (!ValidPort(port)) return client::langBox("非法的NTP端口号", "Illegal NTP port number", this);
    // The field has 16 bits. Without this limit the cast below would turn 65536 into 0.
    if (interval < 0 || interval > 65535)
      return client::langBox("非法的校时间隔", "Illegal adjustment interval", this);
    SetFieldText(m_ntp.data + ntp::kServer, ntp::kServerSize, text(IDC_AN_NTP_SERVER));
    wr16(m_ntp.data + ntp::kInterval, static_cast<uint16_t>(interval));
    // The reverse of the cast in OnInitDialog: -8 is stored as the byte 0xF8.
    m_ntp.data[ntp::kHours] = static_cast<uint8_t>(static_cast<int8_t>(*hours));
    m_ntp.data[ntp::kMinutes] = static_cast<uint8_t>(*minutes);
    wr16(m_ntp.data + ntp::kPort, static_cast<uint16_t>(port));
  }
  // Written in both cases; with NTP off it is the only byte changed, so the server and the times
  // stay in the record.
  m_ntp.data[ntp::kOn] = on ? 1 : 0;
  m_ntpForm.keep(*this);
}

// --- DDNS ---

void CDlgRemoteAdvanceNetConfig::OnCheckDdns() { showDdnsType(true); }

void CDlgRemoteAdvanceNetConfig::OnSelchangeDdnsType() {
  // The list already holds the new type here, so the question is about m_ddnsShownType, whose
  // values the fields still show. storeDdns is handed over as the way to apply them; on false the
  // fields are not refilled.
  if (!LeaveShownItem(*combo(IDC_AN_DDNS_TYPE), m_ddnsShownType, m_ddnsFields.edited(*this), "确定", "OK",
                      [this] { return storeDdns(); }, this))
    return;
  showDdnsType();
}

void CDlgRemoteAdvanceNetConfig::showDdnsType(bool keepTyped) {
  const bool on = m_ddnsRead && checked(IDC_AN_DDNS_ON);
  enable(IDC_AN_DDNS_TYPE, on);
  if (!on) {
    // The fields are disabled but not cleared, and m_ddnsShownType stays, so text typed before the
    // switch was turned off is still there when it is turned on again.
    for (UINT id : kDdnsFields) enable(id, false);
    return;
  }
  const int type = combo(IDC_AN_DDNS_TYPE)->GetCurSel();
  if (type < 0 || type > 3) return;
  // False only when the switch is toggled over edits of the type still shown. For example, a user
  // name typed under type 1 survives unticking and ticking: the controls are enabled again but not
  // refilled from the record.
  const bool fill = !(keepTyped && type == m_ddnsShownType && m_ddnsFields.edited(*this));
  const uint8_t* e = ddnsEntry(type);
  auto put = [&](UINT id, size_t offset, size_t width, bool enabled) {
    if (fill) SetDlgItemText(id, FieldText(e + offset, width).c_str());
    enable(id, enabled);
  };
  auto blank = [&](UINT id) {
    if (fill) SetDlgItemText(id, "");
    enable(id, false);
  };
  // Only type 1 has an editable port. The server domain is editable for types 0 and 1 and merely
  // shown for 2 and 3.
  const bool full = type == 1;
  put(IDC_AN_DDNS_SERVER_DOMAIN, ddns::kServerDomain, 64, type == 0 || full);
  if (type == 0) {
    // Type 0 uses no account and no device domain. As these edits are blanked, storeDdns writes
    // empty texts for them into the entry of type 0.
    for (UINT id : {IDC_AN_DDNS_USER, IDC_AN_DDNS_PASSWORD, IDC_AN_DDNS_CONFIRM, IDC_AN_DDNS_DEVICE_DOMAIN}) blank(id);
  } else {
    put(IDC_AN_DDNS_USER, ddns::kUser, 32, true);
    put(IDC_AN_DDNS_PASSWORD, ddns::kPassword, 16, true);
    put(IDC_AN_DDNS_CONFIRM, ddns::kPassword, 16, true);
    // Type 2 shows its device domain too, so that 确定 keeps it.
    put(IDC_AN_DDNS_DEVICE_DOMAIN, ddns::kDeviceDomain, 64, true);
  }
  enable(IDC_AN_DDNS_PORT, full);
  // Leaves before the fields are kept, so that text still waiting to be taken goes on counting as
  // edited.
  if (!fill) return;
  // Types 2 and 3 show port 0 whatever their entry holds, and storeDdns takes the number from this
  // edit.
  SetDlgItemInt(IDC_AN_DDNS_PORT, type <= 1 ? rd16(e + ddns::kPort) : 0, FALSE);
  m_ddnsShownType = type;
  m_ddnsFields.keep(*this);
}

void CDlgRemoteAdvanceNetConfig::OnBtnDdnsOk() { storeDdns(); }

// False means a check failed and a box said why, with the record untouched. A record never read
// gives true, as there is nothing to store.
bool CDlgRemoteAdvanceNetConfig::storeDdns() {
  if (!m_ddnsRead) return true;
  const bool on = checked(IDC_AN_DDNS_ON);
  const int type = combo(IDC_AN_DDNS_TYPE)->GetCurSel();
  if (on && text(IDC_AN_DDNS_PASSWORD) != text(IDC_AN_DDNS_CONFIRM)) {
    client::langBox("DDNS帐户密码不匹配", "DDNS account password does not match", this);
    return false;
  }
  const long long port = number(IDC_AN_DDNS_PORT);
  // An enabled port edit belongs to type 1 and needs a valid port. For the other types the number
  // only has to fit 16 bits, so the 0 shown for types 2 and 3 passes.
  const bool portEdited = GetDlgItem(IDC_AN_DDNS_PORT)->IsWindowEnabled();
  if (on && type >= 0 && type <= 3 && (portEdited ? !ValidPort(port) : port < 0 || port > 65535)) {
    client::langBox("非法的DDNS端口号", "Illegal DDNS port number", this);
    return false;
  }
  // The switch and the type are stored even when DDNS is off; the account fields below are not.
  m_ddns.data[ddns::kOn] = on ? 1 : 0;
  ComboToField(type, m_ddns.data[ddns::kType]);
  m_ddnsForm.keep(*this);
  m_ddnsFields.keep(*this);  // what a switched-off DDNS shows is not taken, nor lost
  if (!on || type < 0 || type > 3) return true;
  // Only the entry of the selected type is written, so the accounts of the other types stay in the
  // record.
  uint8_t* e = ddnsEntry(type);
  SetFieldText(e + ddns::kServerDomain, 64, text(IDC_AN_DDNS_SERVER_DOMAIN));
  wr16(e + ddns::kPort, static_cast<uint16_t>(port));
  SetFieldText(e + ddns::kUser, 32, text(IDC_AN_DDNS_USER));
  SetFieldText(e + ddns::kPassword, 16, text(IDC_AN_DDNS_PASSWORD));
  SetFieldText(e + ddns::kDeviceDomain, 64, text(IDC_AN_DDNS_DEVICE_DOMAIN));
  return true;
}

// --- e-mail ---

void CDlgRemoteAdvanceNetConfig::OnBtnMailOk() {
  if (!m_emailRead) return;
  const std::string address = text(IDC_AN_MAIL_ADDRESS);
  if (!address.empty() && !IsValidEmailAddress(address))
    return client::langBox("Email地址有误", "Email Address error", this);
  const std::string password = text(IDC_AN_MAIL_PASSWORD);
  if (password != text(IDC_AN_MAIL_CONFIRM))
    return client::langBox("Email帐户密码不匹配", "Email account password does not match", this);
  // The mail section is refused as well while DDNS is on and its two passwords differ.
  if (m_ddnsRead && checked(IDC_AN_DDNS_ON) && text(IDC_AN_DDNS_PASSWORD) != text(IDC_AN_DDNS_CONFIRM))
    return client::langBox("DDNS帐户密码不匹配", "DDNS account password does not match", this);
  const std::string account = text(IDC_AN_MAIL_ACCOUNT);
  if (!password.empty() && account.empty())
    return client::langBox("Email帐户名不能为空", "Email account name should not be empty", this);
  // A server needs a port to be reached on; without one the device's port (0 when no mail is set
  // up) goes back as shown.
  const long long smtpPort = number(IDC_AN_MAIL_SMTP_PORT);
  const bool server = !text(IDC_AN_MAIL_SMTP).empty();
  if (server ? !ValidPort(smtpPort) : smtpPort < 0 || smtpPort > 65535)
    return client::langBox("非法的smtp端口号", "Illegal SMTP port number", this);
  // All checks lie above this line, so a refused 确定 leaves the record as it was.
  uint8_t* e = m_email.data;
  // The first four bytes of the record hold its own size.
  wr32(e, sizeof(m_email));
  putText(e + mail::kAccount, 32, account);
  putText(e + mail::kPassword, 16, password);
  putText(e + mail::kSender, 32, text(IDC_AN_MAIL_SENDER));
  putText(e + mail::kAddress, 48, address);
  putText(e + mail::kSmtp, 48, text(IDC_AN_MAIL_SMTP));
  // The POP3 edit is hidden and not read; the field goes out empty.
  putText(e + mail::kPop3, 48, "");
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_AN_MAIL_RECEIVERS));
  for (int r = 0; r < kMaxReceivers; ++r) {
    uint8_t* rec = e + mail::kReceivers + size_t(r) * mail::kReceiverSize;
    // Slots beyond the last row are written empty, which is how a deleted receiver leaves the
    // record: with one row left, slots 1 and 2 are cleared.
    const bool used = r < list->GetItemCount();
    putText(rec, mail::kReceiverName, used ? list->GetItemText(r, 0).str() : "");
    putText(rec + mail::kReceiverName, mail::kReceiverAddress, used ? list->GetItemText(r, 1).str() : "");
  }
  e[mail::kAttach] = checked(IDC_AN_MAIL_ATTACH) ? 1 : 0;
  e[mail::kAuth] = checked(IDC_AN_MAIL_AUTH) ? 1 : 0;
  const int interval = combo(IDC_AN_MAIL_INTERVAL)->GetCurSel();
  // The list index is stored, not the seconds: choosing "4", the third item, stores 2. No
  // selection stores 0, the first item.
  e[mail::kInterval] = static_cast<uint8_t>(interval < 0 ? 0 : interval);
  e[mail::kSsl] = checked(IDC_AN_MAIL_SSL) ? 1 : 0;
  wr16(e + mail::kSmtpPort, static_cast<uint16_t>(smtpPort));
  m_mailForm.keep(*this);
}

void CDlgRemoteAdvanceNetConfig::OnBtnAddReceiver() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_AN_MAIL_RECEIVERS));
  // The record has no slot for a further row, and OnBtnMailOk stores only the first kMaxReceivers
  // rows.
  if (list->GetItemCount() >= kMaxReceivers)
    return client::langBox("目前只支持3个接收端!", "Now only support 3 receivers!", this);
  CDlgRemoteEmailAddReceiver dlg;
  if (dlg.DoModal() != IDOK) return;
  // The new row exists only in the list until the section's 确定 copies the rows into m_email.
  const int row = list->InsertItem(list->GetItemCount(), dlg.m_name.c_str());
  list->SetItemText(row, 1, dlg.m_address.c_str());
}

void CDlgRemoteAdvanceNetConfig::OnBtnDeleteReceiver() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_AN_MAIL_RECEIVERS));
  POSITION pos = list->GetFirstSelectedItemPosition();
  if (!pos) return;
  // Removes the first selected row from the list only; the rows below move up, and the record
  // follows at the next 确定.
  list->DeleteItem(list->GetNextSelectedItem(pos));
}

// --- save ---

void CDlgRemoteAdvanceNetConfig::OnBtnSave() {
  // The records go out as their 确定 left them: what a section shows beyond that is asked about.
  bool dropped = false;
  if (pppoeEdited() || ntpEdited() || ddnsEdited() || mailEdited()) {
    const int answer = client::config::AskApplyFirst(this);
    if (answer == IDCANCEL) return;
    if (answer == IDYES) {
      // Each section is tested again so that only edited ones are applied. A successful 确定 keeps
      // its form anew, which makes its edited test false; a refused one leaves it true, and the
      // test after these calls stops the save.
      if (pppoeEdited()) OnBtnPppoeOk();
      if (ntpEdited()) OnBtnNtpOk();
      if (ddnsEdited()) OnBtnDdnsOk();
      if (mailEdited()) OnBtnMailOk();
      // A check refused (its box said why): nothing is sent.
      if (pppoeEdited() || ntpEdited() || ddnsEdited() || mailEdited()) return;
    }
    // After a "no" the records still go out, without the edits shown, and the closing message says
    // so.
    dropped = answer == IDNO;
  }
  bool failed = false;
  // A failed NTP or DDNS write does not stop the records after it; it is remembered so that no
  // success is reported at the end.
  if (m_ntpRead) {
    const bool ok = setRecord(MVNET_SET_NTPCFG, 0, &m_ntp, sizeof(m_ntp));
    log(ok ? 1 : 2, "MVNET_SET_NTPCFG");
    if (!ok) {
      failed = true;
      client::langBox("NTP参数保存失败!", "NTP configure error!", this);
    }
  }
  if (m_ddnsRead) {
    const bool ok = setRecord(MVNET_SET_DDNSCFG_V30, 0, &m_ddns, sizeof(m_ddns));
    log(ok ? 1 : 2, "MVNET_SET_DDNSCFG_V30");
    if (!ok) {
      failed = true;
      client::langBox("DDNS参数保存失败!", "DDNS configure save error!", this);
    }
  }
  if (m_emailRead) {
    const bool ok = setRecord(MVNET_SET_EMAILCFG_V30, 0, &m_email, sizeof(m_email));
    log(ok ? 1 : 2, "MVNET_SET_EMAILCFG_V30");
    // The e-mail record is the last one, so returning here skips nothing but the success message.
    if (!ok) return client::langBox("Email参数保存失败!", "Email configure save error!", this);
  }
  if (failed) return;
  if (dropped)
    client::langBox("参数保存成功!页面上未按“确定”应用的修改没有保存", "save successfully! The changes not applied with OK were not saved",
                    this);
  else
    client::langBox("参数保存成功!", "save successfully!", this);
}
