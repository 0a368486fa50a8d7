/*
 * Shows a device's account table one entry at a time and sends it back as a whole. RefreshPage
 * reads the table and selects entry 0 for the administrator, or else the entry named like the
 * login; showUser then fills the controls from that entry. OnBtnApply checks the controls, writes
 * them into the entry and marks the record, and WritePageParams sends a marked record only while
 * the login it was read under still holds. Channel ticks take a longer way: the trees work on
 * m_local and m_remote, which hold one right type each and are copied into the entry before
 * another type is loaded.
 */
#include "sub_dlg_user_cfg.h"

#include <config/channel_codes.h>
#include <config/device_fields.h>
#include <config/field_text.h>

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "page_helpers.h"
#include "check_tree.h"

using namespace mfc;
using namespace client::config;
using namespace mvnet::chanrec;

namespace {

// One check box per right: offset is the byte of the account entry that holds it, and the control
// ID is computed from the same number, so the two cannot drift apart.
struct Right {
  size_t offset;
  const char* text;
};
constexpr Right kLocalRights[] = {{48, "本地云台控制"}, {49, "本地录像"}, {50, "本地回放"},
                                  {51, "本地设置参数"}, {52, "本地查看状态、日志"},
                                  {53, "升级、格式化"}, {55, "本地IP接入配置"}, {56, "本地备份"},
                                  {57, "本地重启、关机"}};
constexpr Right kRemoteRights[] = {{80, "云台控制"}, {81, "远程手动录像"}, {82, "远程回放"},
                                   {83, "设置参数"}, {84, "查看状态、日志"}, {85, "升级、格式化"},
                                   {86, "语音对讲"}, {87, "网络预览"}, {88, "报警上传、输出"},
                                   {89, "远程控制本地输出"}, {90, "远程控制串口"},
                                   {92, "远程IP接入配置"}, {93, "远程重启、关机"}};
// IDs follow the byte offset, not the position in the table: 48 gives the first ID and 55 the
// first plus 7. Offset 54 has no entry, so its ID stays unused, as does the one for 91 on the
// remote side. A right added below the base offset would wrap to a wrong ID.
constexpr UINT localRightId(size_t offset) { return IDC_UC_LOCAL_RIGHT0 + UINT(offset - 48); }
constexpr UINT remoteRightId(size_t offset) { return IDC_UC_REMOTE_RIGHT0 + UINT(offset - 80); }

// A channel right type: its array in the entry, the right byte that governs it, and whether it
// is a PTZ right (no IP channels).
struct ChannelType {
  size_t array;
  size_t right;
  bool ptz;
};
// The order must match the lines of the type lists in userControls, because the list's selection
// is used directly as the index here. Local selection 2 is 云台控制: channel array at 432, governed by
// right byte 48. Each array is 64 bytes, one per channel slot, so this one ends before 496, where
// a remote array starts.
constexpr ChannelType kLocalTypes[4] = {{176, 50, false}, {304, 49, false}, {432, 48, true}, {560, 56, false}};
constexpr ChannelType kRemoteTypes[4] = {{240, 82, false}, {112, 87, false}, {368, 81, false}, {496, 80, true}};
// The first three are offsets in the account entry; kNameShown is a length, the part of the name
// field that the page reads and writes. The six address bytes from 768 end right before the
// priority byte at 774.
constexpr size_t kAllowedIp = 624, kAllowedMac = 768, kPriority = 774, kNameShown = 16;

std::vector<ControlTemplate> userControls() {
  std::vector<ControlTemplate> c = {
      {0, Kind::Static, "用户", 15, 15, 60, 20, 0},
      {IDC_UC_USER, Kind::DropList, "", 80, 13, 130, 24, 0},
      {0, Kind::Static, "用户名称", 225, 15, 70, 20, 0},
      {IDC_UC_NAME, Kind::Edit, "", 300, 13, 130, 22, 0},
      {0, Kind::Static, "优先级", 445, 15, 60, 20, 0},
      {IDC_UC_PRIORITY, Kind::DropList, "", 510, 13, 120, 24, kDisabled},
      {0, Kind::Static, "密码", 15, 45, 60, 20, 0},
      {IDC_UC_PASSWORD, Kind::Password, "", 80, 43, 130, 22, 0},
      {0, Kind::Static, "确认密码", 225, 45, 70, 20, 0},
      {IDC_UC_CONFIRM, Kind::Password, "", 300, 43, 130, 22, 0},
      {0, Kind::Static, "允许IP地址", 15, 75, 70, 20, 0},
      {IDC_UC_IP, Kind::Edit, "", 90, 73, 140, 22, 0},
      {0, Kind::Static, "允许物理地址", 245, 75, 90, 20, 0},
      {0, Kind::GroupBox, "设备本地权限", 5, 105, 370, 200, 0},
      {0, Kind::GroupBox, "客户端远程权限", 385, 105, 370, 240, 0},
      {IDC_UC_LOCAL_TYPE, Kind::DropList, "本地回放\n本地录像\n云台控制\n本地备份", 15, 310, 120, 24, 0},
      {IDC_UC_LOCAL_CHANNELS, Kind::Button, "设置通道状态", 145, 310, 110, 24, kHidden | kDisabled},
      {IDC_UC_LOCAL_TREE, Kind::Tree, "", 15, 340, 240, 150, kCheckBoxes},
      {IDC_UC_REMOTE_TYPE, Kind::DropList, "远程回放\n远程预览\n远程手动录像\n远程云台控制", 395, 350, 120, 24, 0},
      {IDC_UC_REMOTE_CHANNELS, Kind::Button, "设置通道状态", 525, 350, 110, 24, kHidden | kDisabled},
      {IDC_UC_REMOTE_TREE, Kind::Tree, "", 395, 380, 240, 110, kCheckBoxes},
      {IDC_UC_APPLY, Kind::Button, "确定", 655, 460, 90, 28, 0},
  };
  for (int i = 0; i < 6; ++i)
    c.push_back({IDC_UC_MAC0 + UINT(i), Kind::Edit, "", 340 + i * 40, 73, 32, 22, 0});
  // Rights fill two columns row by row: k = 3 gives column 1, row 1, so x = 15 + 180 and y = 125 +
  // 30. The 13 remote rights need seven rows, which is why their group box is taller.
  int k = 0;
  for (const auto& r : kLocalRights) {
    c.push_back({localRightId(r.offset), Kind::Check, r.text, 15 + (k % 2) * 180, 125 + (k / 2) * 30, 175, 22, 0});
    ++k;
  }
  k = 0;
  for (const auto& r : kRemoteRights) {
    c.push_back({remoteRightId(r.offset), Kind::Check, r.text, 395 + (k % 2) * 180, 125 + (k / 2) * 30, 175, 22, 0});
    ++k;
  }
  return c;
}

}  // namespace

MFC_DIALOG_TEMPLATE({IDD_SUB_DLG_USER_CFG, "用户配置", 760, 520, Units::Pixels, kChildDialog, userControls()});

// Only the eight rights named in kLocalTypes and kRemoteTypes report clicks, since ticking one of
// them decides whether its channel tree may be changed. The other rights are simply read in
// OnBtnApply. Trees report both mouse clicks and keys, as a tick can be changed either way.
BEGIN_MESSAGE_MAP(CSubDlgUserCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_UC_USER, OnSelchangeUser)
  ON_CBN_SELCHANGE(IDC_UC_LOCAL_TYPE, OnSelchangeLocalType)
  ON_CBN_SELCHANGE(IDC_UC_REMOTE_TYPE, OnSelchangeRemoteType)
  ON_NOTIFY(NM_CLICK, IDC_UC_LOCAL_TREE, OnClickLocalTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_UC_LOCAL_TREE, OnClickLocalTree)
  ON_NOTIFY(NM_CLICK, IDC_UC_REMOTE_TREE, OnClickRemoteTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_UC_REMOTE_TREE, OnClickRemoteTree)
  ON_BN_CLICKED(localRightId(50), OnCheckLocalRight)
  ON_BN_CLICKED(localRightId(49), OnCheckLocalRight)
  ON_BN_CLICKED(localRightId(48), OnCheckLocalRight)
  ON_BN_CLICKED(localRightId(56), OnCheckLocalRight)
  ON_BN_CLICKED(remoteRightId(82), OnCheckRemoteRight)
  ON_BN_CLICKED(remoteRightId(87), OnCheckRemoteRight)
  ON_BN_CLICKED(remoteRightId(81), OnCheckRemoteRight)
  ON_BN_CLICKED(remoteRightId(80), OnCheckRemoteRight)
  ON_BN_CLICKED(IDC_UC_APPLY, OnBtnApply)
END_MESSAGE_MAP()

CSubDlgUserCfg::CSubDlgUserCfg() : CDialog(IDD_SUB_DLG_USER_CFG), m_treeForm({IDC_UC_LOCAL_TREE, IDC_UC_REMOTE_TREE}) {
  // The account list and the two type lists are left out on purpose: choosing there changes what
  // is shown, not the account. The trees have a watch of their own because takeType refills them
  // and must restart that watch alone.
  std::vector<UINT> ids = {IDC_UC_NAME, IDC_UC_PASSWORD, IDC_UC_CONFIRM, IDC_UC_IP, IDC_UC_PRIORITY};
  for (int i = 0; i < 6; ++i) ids.push_back(IDC_UC_MAC0 + UINT(i));
  for (const auto& r : kLocalRights) ids.push_back(localRightId(r.offset));
  for (const auto& r : kRemoteRights) ids.push_back(remoteRightId(r.offset));
  m_form = client::config::FormWatch(std::move(ids));
}

// Makes the present state the one that later edits are measured against. Call it only when the
// controls and the record agree, after showing an account or after storing one; called earlier, it
// would hide pending edits.
void CSubDlgUserCfg::keepForm() {
  m_form.keep(*this);
  m_treeForm.keep(*this);
  m_print = BytesPrint(m_record.data(), m_record.kSize);
  m_kept = m_record.bytes;
}

// The channel ticks a right type left kept in the record without marking go too: a save after 否
// sends none of them.
void CSubDlgUserCfg::DropUnappliedEdits() {
  // The whole table goes back to the last kept bytes, not just the account shown. Accounts already
  // stored with 确定 are unaffected, because OnBtnApply ends with keepForm and so is part of those
  // bytes.
  if (m_iCurUser < 0 || !m_record.valid) return;
  if (BytesPrint(m_record.data(), m_record.kSize) != m_print) m_record.bytes = m_kept;
}

// The print covers what the two watches miss: after a tick is changed and another right type
// chosen, the tree watch starts afresh, and only the record's bytes still tell of the change.
bool CSubDlgUserCfg::UnappliedEdits() {
  if (m_iCurUser < 0 || !m_record.valid) return false;
  return m_form.edited(*this) || m_treeForm.edited(*this) || BytesPrint(m_record.data(), m_record.kSize) != m_print;
}

// OnBtnApply returns no result, so success is read from what is left over: a refused check returns
// before keepForm, and the refused edit still counts as unapplied.
bool CSubDlgUserCfg::ApplyEdits() {
  OnBtnApply();
  return !UnappliedEdits();
}

BOOL CSubDlgUserCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  FitToTab(*this);
  CComboBox* users = combo(IDC_UC_USER);
  users->AddString("超级用户");
  // The position in this list is the index of the entry in the table, with entry 0 added above as
  // 超级用户. showUser and OnSelchangeUser rely on that, so the items must stay in this order.
  for (int i = 1; i < kUserCount; ++i) {
    char t[16];
    std::snprintf(t, sizeof(t), "用户%d", i);
    users->AddString(t);
  }
  return TRUE;
}

// --- read ---

BOOL CSubDlgUserCfg::ReadPageParams() {
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  // Cleared before the first early return, so that a missing device or one without a login leaves
  // no account selected from the previous read.
  m_record = {};
  m_readFailed = false;
  m_iCurUser = -1;
  if (!d) return FALSE;
  if (d->loginId < 0) {
    m_iChanCount = 0;
    return FALSE;
  }
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  m_iStartChan = d->startChannel;
  m_iChanCount = d->channelCount;
  m_iDeviceType = d->deviceType;
  // Decided by the login's name alone, which must be exactly "admin". showUser and enableTree take
  // from it which accounts can be chosen and which fields can be changed.
  m_admin = FieldText(reinterpret_cast<const uint8_t*>(d->userName), sizeof(d->userName)) == "admin";
  for (UINT id : {IDC_UC_NAME, IDC_UC_PASSWORD, IDC_UC_CONFIRM, IDC_UC_IP}) SetDlgItemText(id, "");
  for (int i = 0; i < 6; ++i) SetDlgItemText(IDC_UC_MAC0 + UINT(i), "");
  combo(IDC_UC_USER)->SetCurSel(-1);
  const bool ok = ReadRecord(m_record, {m_iDeviceIndex, m_lLoginID}, MVNET_GET_USERCFG_V30, 0);
  if (!ok) {
    m_readFailed = true;
    main->AddLog(m_iDeviceIndex, 2, "MVNET_GET_USERCFG_V30");
    client::langBox("获取用户参数失败！", "Get User Parameter failed", this);
    return FALSE;
  }
  return TRUE;
}

void CSubDlgUserCfg::RefreshPage() {
  if (!ReadPageParams()) {
    m_iDeviceIndex = -1;
    // Nothing read for the device shown: no account, rights or channels of another one stay.
    combo(IDC_UC_USER)->SetCurSel(-1);
    showUser();
    EnableWindow(FALSE);
    return;
  }
  EnableWindow(TRUE);
  int user = -1;
  if (m_admin) {
    user = 0;
  } else {
    const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
    const std::string me = FieldText(reinterpret_cast<const uint8_t*>(d->userName), sizeof(d->userName));
    // An empty login name is kept from matching, as it would otherwise pick the first entry
    // without a name. With no match user stays -1, and showUser then shows an empty page with 确定
    // disabled.
    for (int i = 0; i < kUserCount && user < 0; ++i)
      if (!me.empty() && FieldText(entry(i) + kUserName, kNameShown) == me) user = i;
  }
  combo(IDC_UC_USER)->SetCurSel(user);
  showUser();
}

// --- show ---

void CSubDlgUserCfg::OnSelchangeUser() {
  // What the user changed for the account shown so far is applied to it, dropped, or kept with
  // that account shown again, as the user answers.
  if (m_iCurUser >= 0 && m_record.valid && (m_form.edited(*this) || m_treeForm.edited(*this))) {
    // The list has already moved to the new account here, but m_iCurUser still names the old one,
    // so OnBtnApply writes to the entry the edits were made for. On a refusal or a cancel the list
    // is set back to match the controls, which were not refilled.
    switch (AskApplyBeforeShowingAgain(this)) {
      case IDYES:
        OnBtnApply();
        if (m_form.edited(*this) || m_treeForm.edited(*this)) {  // a check refused: the page said why
          combo(IDC_UC_USER)->SetCurSel(m_iCurUser);
          return;
        }
        break;
      case IDNO: break;
      default: combo(IDC_UC_USER)->SetCurSel(m_iCurUser); return;
    }
  }
  showUser();
}

void CSubDlgUserCfg::showUser() {
  const int sel = combo(IDC_UC_USER)->GetCurSel();
  // From here on m_iCurUser is either a valid index into a valid record or -1. The other methods
  // test only for a negative value before calling entry, so this range check protects them too.
  m_iCurUser = m_record.valid && sel >= 0 && sel < kUserCount ? sel : -1;
  enable(IDC_UC_APPLY, m_iCurUser >= 0);
  if (m_iCurUser < 0) {
    // No account of this login in the table: nothing to show or change.
    for (UINT id : {IDC_UC_NAME, IDC_UC_PASSWORD, IDC_UC_CONFIRM, IDC_UC_IP}) SetDlgItemText(id, "");
    for (int i = 0; i < 6; ++i) SetDlgItemText(IDC_UC_MAC0 + UINT(i), "");
    for (const auto& r : kLocalRights) CheckDlgButton(localRightId(r.offset), BST_UNCHECKED);
    for (const auto& r : kRemoteRights) CheckDlgButton(remoteRightId(r.offset), BST_UNCHECKED);
    combo(IDC_UC_PRIORITY)->ResetContent();
    for (UINT id : {IDC_UC_NAME, IDC_UC_PRIORITY}) enable(id, false);
    // Only the administrator may look at other accounts.
    if (!m_admin) enable(IDC_UC_USER, false);
    for (const auto& r : kLocalRights) enable(localRightId(r.offset), false);
    for (const auto& r : kRemoteRights) enable(remoteRightId(r.offset), false);
    m_localEditable = m_remoteEditable = false;
    // Runs after m_iCurUser became -1, which makes fillTree empty and disable both trees.
    for (bool local : {true, false}) fillTree(local);
    return;
  }
  const uint8_t* e = entry(m_iCurUser);
  SetDlgItemText(IDC_UC_NAME, FieldText(e + kUserName, kNameShown).c_str());
  // Both boxes get the stored password, so that applying some other change passes the comparison
  // in OnBtnApply without retyping it.
  const std::string password = FieldText(e + kUserPassword, kUserPasswordSize);
  SetDlgItemText(IDC_UC_PASSWORD, password.c_str());
  SetDlgItemText(IDC_UC_CONFIRM, password.c_str());
  SetDlgItemText(IDC_UC_IP, FieldText(e + kAllowedIp, 16).c_str());
  for (int i = 0; i < 6; ++i) {
    char t[4];
    // Always two digits, as OnBtnApply accepts nothing else: a byte of 10 shows as "0a". Two
    // digits and the terminator fit the four bytes.
    std::snprintf(t, sizeof(t), "%02x", e[kAllowedMac + i]);
    SetDlgItemText(IDC_UC_MAC0 + UINT(i), t);
  }
  for (const auto& r : kLocalRights) CheckDlgButton(localRightId(r.offset), e[r.offset] ? BST_CHECKED : BST_UNCHECKED);
  for (const auto& r : kRemoteRights) CheckDlgButton(remoteRightId(r.offset), e[r.offset] ? BST_CHECKED : BST_UNCHECKED);
  // The type and the states loaded below must change together. keepChannels writes the states into
  // the array of the current type, so a leftover type would put one right's channels over
  // another's.
  m_iLocalType = m_iRemoteType = 0;
  combo(IDC_UC_LOCAL_TYPE)->SetCurSel(0);
  combo(IDC_UC_REMOTE_TYPE)->SetCurSel(0);
  for (int i = 0; i < 64; ++i) {
    m_local[i] = e[kLocalTypes[0].array + i];
    m_remote[i] = e[kRemoteTypes[0].array + i];
  }
  CComboBox* priority = combo(IDC_UC_PRIORITY);
  priority->ResetContent();
  // Device types up to 70 get no priorities to choose from; the list then stays empty, except for
  // the single line added for the administrator's own account.
  const bool priorities = m_iDeviceType > 70;
  if (priorities) {
    priority->AddString("普通用户");
    priority->AddString("管理员");
  }
  priority->EnableWindow(priorities);
  // Three cases follow: the administrator on entry 0, the administrator on another account, and
  // any other login. Only the second opens the name, the priority and the rights for changes.
  const bool adminOwn = m_admin && m_iCurUser == 0;
  const bool adminOther = m_admin && m_iCurUser != 0;
  if (adminOwn) priority->AddString("管理员");
  enable(IDC_UC_NAME, adminOther);
  enable(IDC_UC_USER, m_admin);
  if (!adminOther) priority->EnableWindow(FALSE);
  for (const auto& r : kLocalRights) enable(localRightId(r.offset), adminOther);
  for (const auto& r : kRemoteRights) enable(remoteRightId(r.offset), adminOther);
  // Password and allowed addresses stay editable for every login.
  for (UINT id : {IDC_UC_PASSWORD, IDC_UC_CONFIRM, IDC_UC_IP}) enable(id, true);
  for (int i = 0; i < 6; ++i) enable(IDC_UC_MAC0 + UINT(i), true);
  // A stored priority beyond the list selects nothing. With an empty list a byte of 1 gives -1,
  // and OnBtnApply then leaves that byte as it is.
  priority->SetCurSel(e[kPriority] < priority->GetCount() ? e[kPriority] : -1);
  // enableTree reads the governing check boxes, so this has to follow their filling above.
  // keepForm comes last, or the filling itself would count as an edit.
  for (bool local : {true, false}) {
    enableTree(local);
    fillTree(local);
  }
  keepForm();
}

// Sets only the flag that the click handlers pass to CheckTree as read-only. The tree window is
// not disabled for it, so a login that may not change the channels can still look through them.
void CSubDlgUserCfg::enableTree(bool local) {
  const ChannelType& t = local ? kLocalTypes[m_iLocalType] : kRemoteTypes[m_iRemoteType];
  const UINT check = local ? localRightId(t.right) : remoteRightId(t.right);
  const bool on = m_admin && m_iCurUser > 0 && IsDlgButtonChecked(check) == BST_CHECKED;
  (local ? m_localEditable : m_remoteEditable) = on;
}

void CSubDlgUserCfg::fillTree(bool local) {
  auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(local ? IDC_UC_LOCAL_TREE : IDC_UC_REMOTE_TREE));
  tree->DeleteAllItems();
  if (m_iChanCount <= 0 || m_iCurUser < 0) {
    tree->EnableWindow(FALSE);
    return;
  }
  tree->EnableWindow(TRUE);
  const bool ptz = local ? kLocalTypes[m_iLocalType].ptz : kRemoteTypes[m_iRemoteType].ptz;
  const int32_t* states = local ? m_local : m_remote;
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  HTREEITEM last = nullptr;
  // Slots below the channel count carry their own number; from 32 on, IP channels carry the slot
  // plus 1000, and PTZ types leave them out. With 16 channels, slot 5 gives 5, slot 33 gives 1033,
  // and slot 20 is skipped even if enabled. The states are indexed by the slot itself in both
  // cases.
  for (int slot = 0; slot < kChannelSlots; ++slot) {
    if (!d || !d->channels[slot].enabled) continue;
    int data;
    if (slot < m_iChanCount)
      data = slot;
    else if (slot >= 32 && !ptz)
      data = slot + 1000;
    else
      continue;
    last = tree->InsertItem(ChannelItemName(m_iStartChan, slot).c_str());
    tree->SetItemData(last, static_cast<DWORD_PTR>(data));
    tree->SetCheck(last, states[slot] == 1);
  }
  tree->Expand(tree->GetRootItem(), TVE_EXPAND);
  if (last) tree->SelectItem(last);
}

// --- channel rights ---

void CSubDlgUserCfg::keepChannels(bool local) {
  if (m_iCurUser < 0) return;
  uint8_t* e = entry(m_iCurUser);
  const ChannelType& t = local ? kLocalTypes[m_iLocalType] : kRemoteTypes[m_iRemoteType];
  const int32_t* states = local ? m_local : m_remote;
  for (int i = 0; i < 64; ++i) e[t.array + i] = states[i] ? 1 : 0;
}

// The order matters: the states are stored under the old type before the type changes. Going from
// local type 0 to 2 writes m_local to bytes 176 to 239, then loads it from 432 to 495. A click on
// a governing right comes here too; the type then stays the same, and the gain is that enableTree
// sees the new tick.
void CSubDlgUserCfg::takeType(bool local) {
  if (m_iCurUser < 0) return;
  keepChannels(local);
  const int sel = combo(local ? IDC_UC_LOCAL_TYPE : IDC_UC_REMOTE_TYPE)->GetCurSel();
  int& type = local ? m_iLocalType : m_iRemoteType;
  type = sel >= 0 && sel < 4 ? sel : 0;
  const ChannelType& t = local ? kLocalTypes[type] : kRemoteTypes[type];
  int32_t* states = local ? m_local : m_remote;
  const uint8_t* e = entry(m_iCurUser);
  for (int i = 0; i < 64; ++i) states[i] = e[t.array + i];
  enableTree(local);
  fillTree(local);
  // Only the tree watch restarts, since the tree now shows other channels. Pending edits in the
  // text fields and rights remain known to m_form.
  m_treeForm.keep(*this);
}

void CSubDlgUserCfg::OnSelchangeLocalType() { takeType(true); }
void CSubDlgUserCfg::OnSelchangeRemoteType() { takeType(false); }
void CSubDlgUserCfg::OnCheckLocalRight() { takeType(true); }
void CSubDlgUserCfg::OnCheckRemoteRight() { takeType(false); }

void CSubDlgUserCfg::OnClickLocalTree(NMHDR* nm, LRESULT* result) {
  CheckTree t(*static_cast<CTreeCtrl*>(GetDlgItem(IDC_UC_LOCAL_TREE)));
  t.setReadOnly(!m_localEditable);
  // The states array is passed along with the tree so that ticks reach m_local, which is what
  // keepChannels stores; 64 is its length.
  t.onNotify(nm, m_local, 64);
  if (result) *result = 0;
}

void CSubDlgUserCfg::OnClickRemoteTree(NMHDR* nm, LRESULT* result) {
  CheckTree t(*static_cast<CTreeCtrl*>(GetDlgItem(IDC_UC_REMOTE_TREE)));
  t.setReadOnly(!m_remoteEditable);
  t.onNotify(nm, m_remote, 64);
  if (result) *result = 0;
}

// --- apply and save ---

void CSubDlgUserCfg::OnBtnApply() {
  if (m_iCurUser < 0 || !m_record.valid) return;
  CString password, confirm, name, ip;
  GetDlgItemText(IDC_UC_PASSWORD, password);
  GetDlgItemText(IDC_UC_CONFIRM, confirm);
  GetDlgItemText(IDC_UC_NAME, name);
  GetDlgItemText(IDC_UC_IP, ip);
  if (password.str() != confirm.str())
    return client::langBox("密码与确认密码不一致", "Password and Confirm Password inconsistent", this);
  const auto address = AddressText(ip.str());
  if (!address) return client::langBox("非法的IP地址", "Illegal IP address", this);
  uint8_t mac[6];
  for (int i = 0; i < 6; ++i) {
    CString part;
    GetDlgItemText(IDC_UC_MAC0 + UINT(i), part);
    const std::string& p = part.str();
    // Exactly two hex digits are required, so "a" and "0g" are refused. The value therefore cannot
    // exceed 255, and the cast below loses nothing.
    if (p.size() != 2 || !std::isxdigit(static_cast<unsigned char>(p[0])) ||
        !std::isxdigit(static_cast<unsigned char>(p[1])))
      return client::langBox("非法的物理地址", "Illegal MAC address", this);
    mac[i] = static_cast<uint8_t>(std::strtoul(p.c_str(), nullptr, 16));
  }
  // Stores the two types on show. Ticks made under other types are already in the entry, put there
  // by takeType when the type was changed.
  keepChannels(true);
  keepChannels(false);
  uint8_t* e = entry(m_iCurUser);
  // A new name leaves nothing of the old one behind, also past the 16 bytes the page shows.
  if (FieldText(e + kUserName, kNameShown) != name.str()) {
    std::memset(e + kUserName, 0, kUserNameSize);
    SetFieldText(e + kUserName, kNameShown, name.str());
  }
  SetFieldText(e + kUserPassword, kUserPasswordSize, password.str());
  SetFieldText(e + kAllowedIp, 16, *address);
  std::memcpy(e + kAllowedMac, mac, 6);
  const int priority = combo(IDC_UC_PRIORITY)->GetCurSel();
  if (priority >= 0) e[kPriority] = static_cast<uint8_t>(priority);
  // A right is stored as 1 or 0; a byte that held another non-zero value was shown ticked and
  // becomes 1.
  for (const auto& r : kLocalRights) e[r.offset] = IsDlgButtonChecked(localRightId(r.offset)) == BST_CHECKED;
  for (const auto& r : kRemoteRights) e[r.offset] = IsDlgButtonChecked(remoteRightId(r.offset)) == BST_CHECKED;
  // The mark is what lets WritePageParams send the table. keepForm then takes the stored state as
  // the new baseline, so a later 否 does not undo it.
  m_record.changed = true;
  keepForm();
}

bool CSubDlgUserCfg::WritePageParams() {
  client::MainWindow* main = g_pMainDlg;
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  if (!main) return false;
  // The device index may still exist but under a new login, so the login ID is compared as well; a
  // table read earlier must not overwrite accounts read under another login.
  if (!d || d->loginId != m_lLoginID) {
    // The record belongs to an earlier login: say so and show what this login reads.
    client::langBox("设置用户参数失败！", "Set User Parameter failed", this);
    RefreshPage();
    return false;
  }
  // With nothing marked there is nothing to send, and that counts as success unless the last read
  // failed.
  if (!m_record.sendableFor({m_iDeviceIndex, m_lLoginID})) return !m_readFailed;
  // Sends the full table in one call, so changes applied to several accounts go out together.
  if (!MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_USERCFG_V30, 0, m_record.data(),
                          static_cast<DWORD>(m_record.kSize))) {
    main->AddLog(m_iDeviceIndex, 2, "MVNET_SET_USERCFG_V30");
    client::langBox("设置用户参数失败！", "Set User Parameter failed", this);
    return false;
  }
  // Cleared only after the device accepted the table; after a failure the mark stays and the next
  // save sends it again.
  m_record.changed = false;
  return true;
}
