/*
 * Shows and edits how a device handles its faults: one record is read whole, shown one fault type
 * at a time, changed in memory and sent back whole. RefreshPage goes through ReadPageParams, which
 * reads only when the cached record no longer fits, and then showType spreads the entry of m_iType
 * over the checks and the output tree. applyTo takes the controls back into the entry and marks
 * the record for WritePageParams. The controls hold one type's edits, so these are settled before
 * another type is shown.
 */
#include "sub_dlg_exception_cfg.h"

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include "page_helpers.h"
#include "channel_alarm_dialog.h"
#include "check_tree.h"

using namespace mfc;
using namespace client::config;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

MFC_DIALOG_TEMPLATE({IDD_SUB_DLG_EXCEPTION_CFG, "异常信息", 760, 520, Units::Pixels, kChildDialog, {
  {0, Kind::Static, "异常类型", 20, 22, 80, 20, 0},
  {IDC_EX_TYPE, Kind::DropList, "", 105, 20, 220, 24, 0},
  {0, Kind::GroupBox, "异常处理方式", 15, 60, 420, 260, 0},
  {IDC_EX_MONITOR, Kind::Check, "监视器上警告", 30, 85, 150, 22, 0},
  {IDC_EX_SOUND, Kind::Check, "声音警告", 30, 115, 150, 22, 0},
  {IDC_EX_UPLOAD, Kind::Check, "上传中心", 30, 145, 150, 22, 0},
  {IDC_EX_ALARM_OUT, Kind::Check, "触发报警输出:", 30, 175, 150, 22, 0},
  {IDC_EX_EMAIL, Kind::Check, "发送邮件", 30, 205, 150, 22, 0},
  {IDC_EX_TREE, Kind::Tree, "", 200, 85, 210, 220, kCheckBoxes | kDisabled},
  {IDC_EX_APPLY, Kind::Button, "确定", 335, 335, 100, 28, 0},
}});

BEGIN_MESSAGE_MAP(CSubDlgExceptionCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_EX_TYPE, OnSelchangeType)
  ON_BN_CLICKED(IDC_EX_ALARM_OUT, OnCheckAlarmOut)
  ON_NOTIFY(NM_CLICK, IDC_EX_TREE, OnClickTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_EX_TREE, OnClickTree)
  ON_BN_CLICKED(IDC_EX_APPLY, OnBtnApply)
END_MESSAGE_MAP()

namespace {
// The position is the bit number in the handling word: 0 monitor, 1 sound, 2 upload, 3 alarm
// output, 4 e-mail. Reordering the array changes what is read from and written to the record.
constexpr UINT kChecks[5] = {IDC_EX_MONITOR, IDC_EX_SOUND, IDC_EX_UPLOAD, IDC_EX_ALARM_OUT, IDC_EX_EMAIL};
}  // namespace

// The form: the five checks and the output tree's ticks.
CSubDlgExceptionCfg::CSubDlgExceptionCfg()
    : CDialog(IDD_SUB_DLG_EXCEPTION_CFG),
      m_form({IDC_EX_MONITOR, IDC_EX_SOUND, IDC_EX_UPLOAD, IDC_EX_ALARM_OUT, IDC_EX_EMAIL, IDC_EX_TREE}) {}

// Edits can sit in two places: in controls that differ from what was last shown or applied, and in
// record bytes that differ from the last print, since record() lets callers write into the record
// directly.
bool CSubDlgExceptionCfg::UnappliedEdits() {
  if (!m_record.valid || m_record.key != key()) return false;
  return m_form.edited(*this) || BytesPrint(m_record.data(), m_record.kSize) != m_print;
}

bool CSubDlgExceptionCfg::ApplyEdits() {
  OnBtnApply();
  return !UnappliedEdits();
}

BOOL CSubDlgExceptionCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  FitToTab(*this);
  auto* types = static_cast<CComboBox*>(GetDlgItem(IDC_EX_TYPE));
  // The eighth item has no text and edits entry 7.
  for (const char* t : {"硬盘满", "硬盘出错", "网线断", "IP 地址冲突", "非法访问",
                        "输入/输出视频制式不匹配", "视频信号异常", ""})
    types->AddString(t);
  return TRUE;
}

BOOL CSubDlgExceptionCfg::ReadPageParams() {
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  if (!d) return FALSE;
  // ForgetCache only sets the held index to -1, which makes this test fail and the record be read
  // again.
  if (device == m_iDeviceIndex && d->loginId == m_lLoginID && m_lLoginID >= 0 && m_record.valid)
    return TRUE;
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  static_cast<CComboBox*>(GetDlgItem(IDC_EX_TYPE))->SetCurSel(-1);
  for (UINT id : kChecks) CheckDlgButton(id, BST_UNCHECKED);
  // Whatever was applied before belonged to another key.
  m_record = {};
  m_readFailed = false;
  // The controls and the old record are already cleared here, so a device without a login shows
  // nothing of the one before.
  if (m_lLoginID < 0) return FALSE;
  m_iType = 0;
  static_cast<CComboBox*>(GetDlgItem(IDC_EX_TYPE))->SetCurSel(0);
  const bool ok = ReadRecord(m_record, key(), MVNET_GET_EXCEPTIONCFG_V30, 0);
  if (!ok) {
    m_readFailed = true;
    main->AddLog(m_iDeviceIndex, 2, "MVNET_GET_EXCEPTIONCFG_V30");
    client::langBox("获取异常配置失败", "Get exception configure failed", this);
    return FALSE;
  }
  m_print = BytesPrint(m_record.data(), m_record.kSize);
  return TRUE;
}

void CSubDlgExceptionCfg::RefreshPage() {
  if (!ReadPageParams()) {
    // Nothing read for the device shown: no handling or outputs of another one stay.
    static_cast<CComboBox*>(GetDlgItem(IDC_EX_TYPE))->SetCurSel(-1);
    for (UINT id : kChecks) CheckDlgButton(id, BST_UNCHECKED);
    auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(IDC_EX_TREE));
    tree->DeleteAllItems();
    tree->EnableWindow(FALSE);
    EnableWindow(FALSE);
    return;
  }
  EnableWindow(TRUE);
  // With a cached record m_iType is still the type last shown, so coming back to the page keeps
  // the place; a fresh read has set it to 0.
  static_cast<CComboBox*>(GetDlgItem(IDC_EX_TYPE))->SetCurSel(m_iType);
  showType();
}

void CSubDlgExceptionCfg::showType() {
  // Entries follow a 4-byte head and take 100 bytes each: type 2 starts at 4 + 2 * 100 = 204 with
  // its handling word, and its 96 output bytes run from 208 to 303.
  const uint8_t* e = entry(m_iType);
  const uint32_t handling = rd32(e);
  for (int b = 0; b < 5; ++b) CheckDlgButton(kChecks[b], (handling >> b) & 1 ? BST_CHECKED : BST_UNCHECKED);
  GetDlgItem(IDC_EX_TREE)->EnableWindow((handling & 0x8) != 0);
  for (int i = 0; i < 96; ++i) m_outputs[i] = e[kOutputs + i] ? 1 : 0;
  fillTree();
  // Taken last, once the checks and the tree show the entry; taken earlier, filling them would
  // count as an edit.
  m_form.keep(*this);
}

void CSubDlgExceptionCfg::fillTree() {
  FillAlarmOutputTree(*static_cast<CTreeCtrl*>(GetDlgItem(IDC_EX_TREE)), m_iDeviceIndex, m_outputs);
}

void CSubDlgExceptionCfg::keepOutputs() {
  uint8_t* e = entry(m_iType);
  for (int i = 0; i < 96; ++i) e[kOutputs + i] = m_outputs[i] ? 1 : 0;
}

void CSubDlgExceptionCfg::OnSelchangeType() {
  if (!m_record.valid) return;
  auto* types = static_cast<CComboBox*>(GetDlgItem(IDC_EX_TYPE));
  const int t = types->GetCurSel();
  // What the user changed for the type shown so far is applied to it, dropped, or kept with that
  // type shown again, as the user answers.
  if (m_record.key == key() && m_form.edited(*this)) {
    // The list already stands on the new type while the checks and ticks still belong to m_iType,
    // so the edits go to m_iType and not to the list's selection.
    switch (AskApplyBeforeShowingAgain(this)) {
      case IDYES: applyTo(m_iType); break;
      case IDNO: break;
      default: types->SetCurSel(m_iType); return;
    }
  }
  m_iType = t >= 0 && t < kTypes ? t : 0;
  showType();
}

void CSubDlgExceptionCfg::OnCheckAlarmOut() {
  GetDlgItem(IDC_EX_TREE)->EnableWindow(IsDlgButtonChecked(IDC_EX_ALARM_OUT) == BST_CHECKED);
}

void CSubDlgExceptionCfg::OnClickTree(NMHDR* nm, LRESULT* result) {
  auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(IDC_EX_TREE));
  if (tree->IsWindowEnabled()) CheckTree(*tree).onNotify(nm, m_outputs, 96);
  if (result) *result = 0;
}

void CSubDlgExceptionCfg::OnBtnApply() {
  if (!m_record.valid || m_record.key != key()) return;
  const int t = static_cast<CComboBox*>(GetDlgItem(IDC_EX_TYPE))->GetCurSel();
  applyTo(t >= 0 && t < kTypes ? t : m_iType);
}

void CSubDlgExceptionCfg::applyTo(int type) {
  m_iType = type;
  // The word is built anew from the five checks: sound and e-mail alone give (1 << 1) | (1 << 4) =
  // 0x12.
  uint32_t handling = 0;
  for (int b = 0; b < 5; ++b)
    if (IsDlgButtonChecked(kChecks[b]) == BST_CHECKED) handling |= 1u << b;
  wr32(entry(m_iType), handling);
  keepOutputs();
  m_record.changed = true;
  // Form and print both move to the applied state, so UnappliedEdits turns false.
  m_form.keep(*this);
  m_print = BytesPrint(m_record.data(), m_record.kSize);
}

bool CSubDlgExceptionCfg::WritePageParams() {
  client::MainWindow* main = g_pMainDlg;
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  if (!main) return false;
  if (!d || d->loginId != m_lLoginID) {
    // The record belongs to an earlier login: say so and show what this login reads.
    client::langBox("参数保存失败", "Save parameter failed", this);
    ForgetCache();
    RefreshPage();
    return false;
  }
  // Having nothing marked counts as success, except after a failed read, which is passed on as a
  // failure.
  if (!m_record.sendableFor(key())) return !m_readFailed;
  if (!MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_EXCEPTIONCFG_V30, 0, m_record.data(),
                          static_cast<DWORD>(m_record.kSize))) {
    main->AddLog(m_iDeviceIndex, 2, "MVNET_SET_EXCEPTIONCFG_V30");
    client::langBox("参数保存失败", "Save parameter failed", this);
    return false;
  }
  // Cleared only once the device took the record, so after a failed send the next save tries
  // again.
  m_record.changed = false;
  return true;
}
