/*
 * Shows a device's wireless settings and nearby access points, and writes the edited settings
 * back. OnInitDialog reads the port mode, the access point list and the wireless record, then
 * turns record bytes into control contents; combo indexes stand for the numeric field values, so
 * item order is part of the record format. Choosing an access point only fills controls, and
 * nothing reaches the device until OnBtnSave. That method checks the input first, then patches the
 * records kept from the read and sends both, so bytes without a control go back as they were
 * received. Saving leaves the dialog open.
 */
#include "dlg_wifi_cfg.h"

#include <config/device_fields.h>
#include <config/field_text.h>

#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace mfc;
using namespace client::config;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

namespace {
namespace wifi {
// Byte offsets into the wireless record, followed by the sizes of its key slots. The WEP and WPA
// layouts share the bytes from 148 on: kAuth and kWpaLength are both 148, kKeyLength and kWpaKey
// both 152. The value at kSecurity therefore decides which set may be read or written; mixing them
// would take a key's characters for numbers.
constexpr size_t kIp = 4, kMask = 20, kMac = 36, kDhcp = 44, kAuto = 48, kDns1 = 52, kDns2 = 68, kThird = 84,
                 kSsid = 108, kWorkMode = 140, kSecurity = 144, kAuth = 148, kKeyLength = 152,
                 kKeyType = 156, kActiveKey = 160, kKeys = 164, kKeySize = 33, kWpaLength = 148,
                 kWpaKey = 152, kWpaKeySize = 63;
}
// Shown for security index 1 and hidden otherwise. A new WEP control has to be added here as well
// as to the template, or showSecurity will not switch it. IDC_WF_ACTIVE_KEY is in neither list, so
// it stays visible in every mode.
constexpr UINT kWepItems[] = {IDC_WF_WEP_HINT, IDC_WF_WEP_GROUP, IDC_WF_AUTH_LABEL, IDC_WF_AUTH,
                              IDC_WF_KEY_LENGTH_LABEL, IDC_WF_KEY_LENGTH, IDC_WF_KEY_TYPE_LABEL,
                              IDC_WF_KEY_TYPE, IDC_WF_KEY_LABEL0, IDC_WF_KEY_LABEL0 + 1,
                              IDC_WF_KEY_LABEL0 + 2, IDC_WF_KEY_LABEL0 + 3, IDC_WF_KEY0,
                              IDC_WF_KEY0 + 1, IDC_WF_KEY0 + 2, IDC_WF_KEY0 + 3};
// The counterpart for security index 2.
constexpr UINT kWpaItems[] = {IDC_WF_WPA_HINT, IDC_WF_WPA_LENGTH_LABEL, IDC_WF_WPA_LENGTH,
                              IDC_WF_WPA_KEY_LABEL, IDC_WF_WPA_KEY};
// The lengths named in this text are the ones OnBtnSave enforces through kLengths, so the two have
// to change together.
constexpr const char* kWepHint =
    "选择64位密钥需输入16进制数字符10个，或者ASCII码字符5个。选择128位密钥需输入16进制数字符26个，"
    "或者ASCII码字符13个。选择152位密钥需输入16进制数字符32个，或者ASCII码字符16个。";

// Builds the control list for the dialog template. The WEP and WPA controls occupy the same area
// below y = 325, which is why both sets start as kHidden and showSecurity later reveals at most
// one of them.
std::vector<ControlTemplate> wifiControls() {
  std::vector<ControlTemplate> c = {
      {IDC_WF_AP_LIST, Kind::Report, "", 10, 10, 540, 150, 0},
      {0, Kind::Static, "无线AP数量：", 560, 12, 90, 20, 0},
      {IDC_WF_AP_COUNT, Kind::Edit, "", 655, 10, 60, 22, kReadOnly},
      {IDC_WF_REFRESH, Kind::Button, "刷新", 655, 40, 60, 26, 0},
      {0, Kind::Static, "IP地址：", 10, 177, 80, 20, 0},
      {IDC_WF_IP, Kind::Edit, "", 95, 175, 140, 22, 0},
      {0, Kind::Static, "掩码：", 245, 177, 60, 20, 0},
      {IDC_WF_MASK, Kind::Edit, "", 310, 175, 140, 22, 0},
      {0, Kind::Static, "物理地址：", 460, 177, 70, 20, 0},
      {IDC_WF_MAC, Kind::Edit, "", 535, 175, 180, 22, kDisabled},
      {IDC_WF_DHCP, Kind::Check, "启动DHCP", 10, 207, 100, 20, 0},
      {IDC_WF_AUTO, Kind::Check, "自动获取", 120, 207, 100, 20, 0},
      {0, Kind::Static, "首选DNS：", 10, 237, 80, 20, 0},
      {IDC_WF_DNS1, Kind::Edit, "", 95, 235, 140, 22, 0},
      {0, Kind::Static, "备用DNS：", 245, 237, 60, 20, 0},
      {IDC_WF_DNS2, Kind::Edit, "", 310, 235, 140, 22, 0},
      {0, Kind::Static, "网卡地址：", 460, 237, 70, 20, 0},
      {IDC_WF_THIRD, Kind::Edit, "", 535, 235, 180, 22, 0},
      {0, Kind::Static, "SSID：", 10, 267, 80, 20, 0},
      {IDC_WF_SSID, Kind::Edit, "", 95, 265, 140, 22, 0},
      {0, Kind::Static, "工作模式：", 245, 267, 60, 20, 0},
      {IDC_WF_WORK_MODE, Kind::DropList, "", 310, 265, 140, 24, 0},
      {0, Kind::Static, "网口工作模式：", 460, 267, 90, 20, 0},
      {IDC_WF_PORT_MODE, Kind::DropList, "", 555, 265, 160, 24, 0},
      {0, Kind::Static, "安全类型", 10, 297, 80, 20, 0},
      {IDC_WF_SECURITY, Kind::DropList, "", 95, 295, 140, 24, 0},
      {0, Kind::Static, "激活密码：", 245, 297, 60, 20, 0},
      {IDC_WF_ACTIVE_KEY, Kind::DropList, "1\n2\n3\n4", 310, 295, 80, 24, 0},
      {IDC_WF_WEP_GROUP, Kind::GroupBox, "wep", 5, 325, 715, 175, kHidden},
      {IDC_WF_WEP_HINT, Kind::Static, kWepHint, 15, 345, 695, 36, kHidden},
      {IDC_WF_AUTH_LABEL, Kind::Static, "认证模式：", 15, 387, 70, 20, kHidden},
      {IDC_WF_AUTH, Kind::DropList, "", 90, 385, 120, 24, kHidden},
      {IDC_WF_KEY_LENGTH_LABEL, Kind::Static, "密钥长度：", 225, 387, 70, 20, kHidden},
      {IDC_WF_KEY_LENGTH, Kind::DropList, "", 300, 385, 90, 24, kHidden},
      {IDC_WF_KEY_TYPE_LABEL, Kind::Static, "密钥类型：", 405, 387, 70, 20, kHidden},
      {IDC_WF_KEY_TYPE, Kind::DropList, "16进制\nASCII", 480, 385, 100, 24, kHidden},
      {IDC_WF_WPA_HINT, Kind::Static, "加密字符长度最短为8，最长为63", 15, 345, 400, 20, kHidden},
      {IDC_WF_WPA_LENGTH_LABEL, Kind::Static, "字符长度：", 15, 377, 70, 20, kHidden},
      {IDC_WF_WPA_LENGTH, Kind::Edit, "", 90, 375, 60, 22, kNumber | kHidden},
      {IDC_WF_WPA_KEY_LABEL, Kind::Static, "psk密码：", 165, 377, 70, 20, kHidden},
      {IDC_WF_WPA_KEY, Kind::Password, "", 240, 375, 300, 22, kHidden},
      // Enter saves what was typed, as the dialog's one action; it never ends the dialog unsaved.
      {IDC_WF_SAVE, Kind::DefButton, "保存参数", 530, 510, 90, 28, 0},
      {IDCANCEL, Kind::Button, "取消", 630, 510, 90, 28, 0},
  };
  // Lays the four keys out in two columns and two rows: k % 2 picks the column and k / 2 the row.
  // For k = 3 the label lands at x = 15 + 350 = 365, y = 420 + 30 = 450, and its edit at x = 430,
  // y = 448. Label and edit IDs must stay consecutive, as they are computed from the first one.
  for (int k = 0; k < 4; ++k) {
    static const char* labels[4] = {"密钥1：", "密钥2：", "密钥3：", "密钥4："};
    c.push_back({IDC_WF_KEY_LABEL0 + UINT(k), Kind::Static, labels[k], 15 + (k % 2) * 350, 420 + (k / 2) * 30, 60, 20, kHidden});
    c.push_back({IDC_WF_KEY0 + UINT(k), Kind::Password, "", 80 + (k % 2) * 350, 418 + (k / 2) * 30, 270, 22, kHidden});
  }
  return c;
}
}  // namespace

MFC_DIALOG_TEMPLATE({IDD_DLG_WIFI_CFG, "WIFI配置", 730, 550, Units::Pixels, 0, wifiControls()});

BEGIN_MESSAGE_MAP(CDlgWifiCfg, CDialog)
  ON_BN_CLICKED(IDC_WF_REFRESH, OnBtnRefresh)
  ON_NOTIFY(NM_DBLCLK, IDC_WF_AP_LIST, OnDblclkApList)
  ON_NOTIFY(NM_RETURN, IDC_WF_AP_LIST, OnDblclkApList)  // Enter on a row takes it, as a double-click
  ON_CBN_SELCHANGE(IDC_WF_SECURITY, OnSelchangeSecurity)
  ON_BN_CLICKED(IDC_WF_DHCP, OnCheckDhcp)
  ON_BN_CLICKED(IDC_WF_SAVE, OnBtnSave)
END_MESSAGE_MAP()

BOOL CDlgWifiCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Appends the items in the order given. The combos have to be filled before the record is shown,
  // since SetCurSel can only select an item that already exists.
  auto fill = [&](UINT id, std::initializer_list<const char*> items) {
    for (const char* t : items) combo(id)->AddString(t);
  };
  fill(IDC_WF_WORK_MODE, {"manage", "ad-hoc"});
  fill(IDC_WF_PORT_MODE, {"Auto Switch", "Wire Mode"});
  // The index is the value of the security field: 0 none, 1 WEP, 2 WPA. The comparisons with 1 and
  // 2 in this dialog rely on this order.
  fill(IDC_WF_SECURITY, {"None", "wep", "wpa-psk"});
  fill(IDC_WF_AUTH, {"Open mode", "Share mode"});
  // The index, not the number of bits, is what the record stores, and it also selects the row of
  // kLengths in OnBtnSave.
  fill(IDC_WF_KEY_LENGTH, {"64", "128", "152"});
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_WF_AP_LIST));
  list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // "Signal Strength" needs more than 80 pixels in this font; SSID gives up what it takes.
  const std::pair<const char*, int> columns[] = {{"SSID", 125},           {"Work Mode", 90}, {"Safety Type", 90},
                                                 {"Channel", 60},         {"Signal Strength", 105},
                                                 {"rate", 60}};
  int col = 0;
  // Column order matters: listAccessPoints fills the cells by number and OnDblclkApList reads
  // columns 0 to 2 back. The widths add up to 530, within the list's 540 pixels.
  for (auto [t, w] : columns) list->InsertColumn(col++, t, LVCFMT_LEFT, w);

  // The first record the device cannot give ends the dialog.
  const bool ok = getRecord(MVNET_GET_WIFI_WORKMODE, 0, &m_workMode, sizeof(m_workMode)) &&
                  listAccessPoints() && getRecord(MVNET_GET_WIFI_CFG, 0, &m_wifi, sizeof(m_wifi));
  // The reads are chained with &&, so the first failure skips the rest. Returning here leaves
  // m_readOk unset by this method and the controls without record values.
  if (!ok) {
    client::langBox("Device doesn't support this.", "Device doesn't support this.", this);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_readOk = true;
  // The port mode is the 32-bit value at offset 4 of its record. The second argument of
  // FieldToCombo equals the number of items the combo was given, here and in the calls below.
  combo(IDC_WF_PORT_MODE)->SetCurSel(FieldToCombo(rd32(m_workMode.data + 4), 2));
  const uint8_t* w = m_wifi.data;
  auto address = [&](UINT id, size_t offset) { SetDlgItemText(id, FieldText(w + offset, 16).c_str()); };
  address(IDC_WF_IP, wifi::kIp);
  address(IDC_WF_MASK, wifi::kMask);
  address(IDC_WF_DNS1, wifi::kDns1);
  address(IDC_WF_DNS2, wifi::kDns2);
  address(IDC_WF_THIRD, wifi::kThird);
  char mac[32];
  // Bytes are printed in hex without leading zeros, so 0x0a appears as "a". Six bytes need at most
  // 6 * 2 digits, 5 colons and the terminator, 18 characters, which fits the buffer. The edit is
  // disabled and OnBtnSave never writes these bytes.
  std::snprintf(mac, sizeof(mac), "%x:%x:%x:%x:%x:%x", w[wifi::kMac], w[wifi::kMac + 1], w[wifi::kMac + 2],
                w[wifi::kMac + 3], w[wifi::kMac + 4], w[wifi::kMac + 5]);
  SetDlgItemText(IDC_WF_MAC, mac);
  CheckDlgButton(IDC_WF_DHCP, rd32(w + wifi::kDhcp) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_WF_AUTO, rd32(w + wifi::kAuto) ? BST_CHECKED : BST_UNCHECKED);
  // Called by hand because the enabled state of the automatic box depends on the DHCP tick just
  // set from the record.
  OnCheckDhcp();
  SetDlgItemText(IDC_WF_SSID, FieldText(w + wifi::kSsid, 32).c_str());
  combo(IDC_WF_WORK_MODE)->SetCurSel(FieldToCombo(rd32(w + wifi::kWorkMode), 2));
  const uint32_t security = rd32(w + wifi::kSecurity);
  combo(IDC_WF_SECURITY)->SetCurSel(FieldToCombo(security, 3));
  // Only the layout matching the security value is decoded. With WPA, for instance, offset 152
  // holds the start of the key text and not a WEP key length, so the controls of the other mode
  // stay as they are.
  if (security == 1) {
    combo(IDC_WF_AUTH)->SetCurSel(FieldToCombo(rd32(w + wifi::kAuth), 2));
    combo(IDC_WF_KEY_LENGTH)->SetCurSel(FieldToCombo(rd32(w + wifi::kKeyLength), 3));
    combo(IDC_WF_KEY_TYPE)->SetCurSel(FieldToCombo(rd32(w + wifi::kKeyType), 2));
    combo(IDC_WF_ACTIVE_KEY)->SetCurSel(FieldToCombo(rd32(w + wifi::kActiveKey), 4));
    for (int k = 0; k < 4; ++k)
      SetDlgItemText(IDC_WF_KEY0 + UINT(k), FieldText(w + wifi::kKeys + k * wifi::kKeySize, wifi::kKeySize).c_str());
  } else if (security == 2) {
    SetDlgItemInt(IDC_WF_WPA_LENGTH, rd32(w + wifi::kWpaLength), FALSE);
    SetDlgItemText(IDC_WF_WPA_KEY, FieldText(w + wifi::kWpaKey, wifi::kWpaKeySize).c_str());
  }
  // Has to follow the selection of the security combo, because the visible set is taken from that
  // combo and not from the record.
  showSecurity();
  return TRUE;
}

// Empties the list and zeroes m_apList before reading, so a failed read cannot leave rows from the
// previous one on screen. OnInitDialog and OnBtnRefresh both use it, and each decides for itself
// what a false result means.
bool CDlgWifiCfg::listAccessPoints() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_WF_AP_LIST));
  list->DeleteAllItems();
  m_apList = {};
  if (!getRecord(MVNET_GET_AP_INFO_LIST, 0, &m_apList, sizeof(m_apList))) return false;
  uint8_t* r = m_apList.data;
  const uint32_t count = rd32(r + mvnet::aplist::kCount);
  // More points than the list holds: the count is outside input and nothing is listed.
  if (count > uint32_t(mvnet::aplist::kMaxEntries)) {
    // Brings the stored count down to the capacity, so m_apList no longer claims more entries than
    // fit. The result is still true because the read itself worked, and the dialog therefore stays
    // open with an empty list.
    wr32(r + mvnet::aplist::kCount, mvnet::aplist::kMaxEntries);
    SetDlgItemInt(IDC_WF_AP_COUNT, 0, FALSE);
    return true;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Entries have a fixed size and follow each other from kEntries; the check above keeps i below
    // kMaxEntries. Within an entry the name takes the first 32 bytes, the mode is at 32 and the
    // security type at 36.
    const uint8_t* e = r + mvnet::aplist::kEntries + i * mvnet::aplist::kEntrySize;
    const int row = list->InsertItem(static_cast<int>(i), FieldText(e, 32).c_str());
    const uint32_t mode = rd32(e + 32), security = rd32(e + 36);
    // An unknown mode gives an empty cell, while an unknown security type is shown as "None".
    // OnDblclkApList compares these exact words, so changing them here means changing them there.
    list->SetItemText(row, 1, mode == 0 ? "manage" : mode == 1 ? "ad-hoc" : "");
    list->SetItemText(row, 2, security == 1 ? "wep" : security == 2 ? "wpa-psk" : "None");
    // Three consecutive 32-bit values at offsets 40, 44 and 48 go to columns 3, 4 and 5 as plain
    // decimal numbers.
    for (int c = 0; c < 3; ++c) list->SetItemText(row, 3 + c, std::to_string(rd32(e + 40 + 4 * c)).c_str());
  }
  SetDlgItemInt(IDC_WF_AP_COUNT, count, FALSE);
  return true;
}

// Reads only the access point list again; the edits for the wireless settings keep what the user
// typed. On failure the save button is disabled, in contrast to OnInitDialog, which closes the
// dialog.
void CDlgWifiCfg::OnBtnRefresh() {
  if (!listAccessPoints()) {
    log(2, "MVNET_GET_AP_INFO_LIST");
    client::langBox("MVNET_GET_AP_INFO_LIST Err!", "MVNET_GET_AP_INFO_LIST Err!", this);
    enable(IDC_WF_SAVE, false);
  }
}

// Copies name, mode and security from the selected row into the edit controls, taking them from
// the cell texts and not from m_apList. Any mode text other than "manage" selects index 1. Keys
// are not touched, so the user still has to enter them.
void CDlgWifiCfg::OnDblclkApList(NMHDR*, LRESULT* result) {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_WF_AP_LIST));
  POSITION pos = list->GetFirstSelectedItemPosition();
  // The notification can arrive with no row selected, for example after a double-click on the
  // empty part of the list; the controls then stay as they are.
  if (pos) {
    const int row = list->GetNextSelectedItem(pos);
    SetDlgItemText(IDC_WF_SSID, list->GetItemText(row, 0));
    combo(IDC_WF_WORK_MODE)->SetCurSel(list->GetItemText(row, 1).str() == "manage" ? 0 : 1);
    const std::string s = list->GetItemText(row, 2).str();
    combo(IDC_WF_SECURITY)->SetCurSel(s == "wpa-psk" ? 2 : s == "wep" ? 1 : 0);
    // Called directly because SetCurSel does not send a selection change notification, so
    // OnSelchangeSecurity would not run.
    showSecurity();
  }
  if (result) *result = 0;
}

void CDlgWifiCfg::OnSelchangeSecurity() { showSecurity(); }

// With index 0, or -1 for no selection, both comparisons are false and both sets are hidden.
void CDlgWifiCfg::showSecurity() {
  const int s = combo(IDC_WF_SECURITY)->GetCurSel();
  for (UINT id : kWepItems) show(id, s == 1);
  for (UINT id : kWpaItems) show(id, s == 2);
}

// Only enables or disables the automatic box. Its tick is kept, and OnBtnSave stores that tick
// whatever the DHCP box says.
void CDlgWifiCfg::OnCheckDhcp() { enable(IDC_WF_AUTO, IsDlgButtonChecked(IDC_WF_DHCP) == BST_CHECKED); }

void CDlgWifiCfg::OnBtnSave() {
  if (!m_readOk) return;
  // Every check before anything is stored, so a refused save leaves the record as read.
  struct Address {
    UINT id;
    size_t offset;
    std::string value;
  } addresses[] = {{IDC_WF_IP, wifi::kIp, {}},
                   {IDC_WF_DNS1, wifi::kDns1, {}},
                   {IDC_WF_DNS2, wifi::kDns2, {}},
                   {IDC_WF_THIRD, wifi::kThird, {}},
                   {IDC_WF_MASK, wifi::kMask, {}}};
  for (auto& a : addresses) {
    // An empty result means the text was refused. The returned value, not the typed text, is kept
    // for storing, and one refused address ends the save before any record changes.
    auto v = AddressText(text(a.id));
    if (!v) return client::langBox("非法的IP地址", "Illegal IP address", this);
    a.value = *v;
  }
  // A combo without a selection gives -1. The WEP branch refuses that for its four combos before
  // keyLength and active serve as indexes and before the values are cast to unsigned.
  const int security = combo(IDC_WF_SECURITY)->GetCurSel();
  const int auth = combo(IDC_WF_AUTH)->GetCurSel();
  const int keyLength = combo(IDC_WF_KEY_LENGTH)->GetCurSel();
  const int keyType = combo(IDC_WF_KEY_TYPE)->GetCurSel();
  const int active = combo(IDC_WF_ACTIVE_KEY)->GetCurSel();
  long long wpaLength = 0;
  if (security == 1) {
    if (auth < 0) return client::langBox("Please select verification mode.", "Please select verification mode.", this);
    if (keyLength < 0) return client::langBox("Please select key's length", "Please select key's length", this);
    if (keyType < 0) return client::langBox("Please select key's type", "Please select key's type", this);
    if (active < 0) return client::langBox("Please activate one key", "Please activate one key", this);
    // Only the active key's length is checked.
    static const struct {
      size_t hex, ascii;
      const char* hexText;
      const char* asciiText;
    } kLengths[3] = {
        {10, 5, "64 bits Hex number, please input 10 Hex number and can't be all 0",
         "64 bits ASCII code, please input 5 characters."},
        {26, 13, "128 bits Hex number, please input 26 Hex number and can't be all 0",
         "128 bits ASCII code, please input 13 characters"},
        {32, 16, "152 bits Hex number, please input 32 Hex number and can't be all 0",
         "152 bits ASCII code, please input 16 characters"},
    };
    const auto& l = kLengths[keyLength];
    // Example: key length index 1 is 128 bits, so a hex key needs 26 characters and an ASCII key
    // 13. The size counts the characters of the text, two hex digits standing for one byte.
    const size_t got = text(IDC_WF_KEY0 + UINT(active)).size();
    if (keyType == 0 && got != l.hex) return client::langBox(l.hexText, l.hexText, this);
    if (keyType == 1 && got != l.ascii) return client::langBox(l.asciiText, l.asciiText, this);
  } else if (security == 2) {
    wpaLength = number(IDC_WF_WPA_LENGTH);
    if (wpaLength < 8 || wpaLength > 63)
      return client::langBox("Character length should be 8~63", "Character length should be 8~63", this);
    // The length typed by the user must equal the size of the key text, since both are stored as
    // separate fields.
    if (text(IDC_WF_WPA_KEY).size() != size_t(wpaLength))
      return client::langBox("Character length is not correct", "Character length is not correct", this);
  }

  uint8_t* w = m_wifi.data;
  // These start from the values already in the records and are passed to ComboToField by
  // reference, so a field it leaves alone is written back unchanged.
  uint32_t portMode = rd32(m_workMode.data + 4), workMode = rd32(w + wifi::kWorkMode),
           securityField = rd32(w + wifi::kSecurity);
  ComboToField(combo(IDC_WF_PORT_MODE)->GetCurSel(), portMode);
  ComboToField(combo(IDC_WF_WORK_MODE)->GetCurSel(), workMode);
  ComboToField(security, securityField);
  wr32(m_workMode.data + 4, portMode);
  wr32(w + wifi::kWorkMode, workMode);
  wr32(w + wifi::kSecurity, securityField);
  SetFieldText(w + wifi::kSsid, 32, text(IDC_WF_SSID));
  wr32(w + wifi::kDhcp, IsDlgButtonChecked(IDC_WF_DHCP) == BST_CHECKED);
  wr32(w + wifi::kAuto, IsDlgButtonChecked(IDC_WF_AUTO) == BST_CHECKED);
  for (const auto& a : addresses) SetFieldText(w + a.offset, 16, a.value);
  // Writes only the layout that belongs to the chosen security, as both share the same bytes. With
  // "None" the shared area keeps what it held.
  if (security == 1) {
    wr32(w + wifi::kAuth, uint32_t(auth));
    wr32(w + wifi::kKeyLength, uint32_t(keyLength));
    wr32(w + wifi::kKeyType, uint32_t(keyType));
    wr32(w + wifi::kActiveKey, uint32_t(active));
    // Stores all four keys, not just the active one. Key k starts at 164 + 33 * k, so the third (k
    // = 2) is at 230.
    for (int k = 0; k < 4; ++k)
      SetFieldText(w + wifi::kKeys + k * wifi::kKeySize, wifi::kKeySize, text(IDC_WF_KEY0 + UINT(k)));
  } else if (security == 2) {
    wr32(w + wifi::kWpaLength, uint32_t(wpaLength));
    SetFieldText(w + wifi::kWpaKey, wifi::kWpaKeySize, text(IDC_WF_WPA_KEY));
  }
  // A failure is logged and reported but does not return, so the second record is still sent.
  if (!setRecord(MVNET_SET_WIFI_CFG, 0, &m_wifi, sizeof(m_wifi))) {
    log(2, "MVNET_SET_WIFI_CFG");
    const std::string t = lastErrorText("Failed to config server info: MVNET_SET_WIFI_CFG = %d \n");
    client::langBox(t.c_str(), t.c_str(), this);
  }
  // The port mode goes out whatever the wireless record gave.
  if (!setRecord(MVNET_SET_WIFI_WORKMODE, 0, &m_workMode, sizeof(m_workMode))) {
    const std::string t = lastErrorText("Failed to cinfig server info: MVNET_SET_WIFI_WORKMODE = %d \n");
    client::langBox(t.c_str(), t.c_str(), this);
  }
}
