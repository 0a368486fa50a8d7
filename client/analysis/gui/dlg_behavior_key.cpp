/*
 * Turns the typed key and value into one SDK read or write for the chosen channel. The template
 * registers itself when the program loads, so the constructor passes only its ID. Both buttons
 * pull the text into the members, parse it, call the SDK with loginId and channel and log the
 * outcome; a successful read then puts the value back into its box.
 */
#include "dlg_behavior_key.h"

#include <cstdio>

#include <analysis/behavior_key.h>
#include <shell/main_window.h>

using namespace mfc;
using namespace client::analysis;

namespace {

mfc::DialogTemplate keyTemplate() {
  using K = Kind;
  return {IDD_DLG_BEHAVIOR_KEY, "关键字设置", 380, 180, Units::Pixels, 0, {
      {0, K::Static, "选择关键字", 10, 14, 80, 20, 0},
      {IDC_CMB_KEY_NAME, K::DropList,
       "目标检测灵敏度\n背景更新速度\n场景变化检测最小值\n是否抑制车头灯\n能检测出的最小目标大小\n"
       "目标生成速度\n目标消失后继续跟踪时间\n目标消失后继续跟踪距离\n多个目标交错时，目标的融合速度\n"
       "重复运动抑制\n光影变化抑制开关\n轨迹输出模式\n检测区域变化阈值\n恢复默认关键字参数",
       95, 12, 270, 360, 0},
      {0, K::Static, "关键字", 10, 50, 80, 20, 0},
      {IDC_EDIT_KEY, K::Edit, "", 95, 48, 80, 22, 0},
      {0, K::Static, "值", 190, 50, 30, 20, 0},
      {IDC_EDIT_KEY_VALUE, K::Edit, "", 220, 48, 145, 22, 0},
      {IDC_BTN_GET_KEY, K::Button, "获取", 95, 100, 80, 26, 0},
      {IDOK, K::DefButton, "设置", 190, 100, 80, 26, 0},
      {IDCANCEL, K::Button, "退出", 285, 100, 80, 26, 0},
  }};
}
const mfc::DialogTemplateRegistrar kKeyTemplate(keyTemplate());

}  // namespace

BEGIN_MESSAGE_MAP(CDlgBehaviorKey, CDialog)
  ON_BN_CLICKED(IDC_BTN_GET_KEY, OnBtnGet)
END_MESSAGE_MAP()

CDlgBehaviorKey::CDlgBehaviorKey() : CDlgVcaBase(IDD_DLG_BEHAVIOR_KEY) {}

void CDlgBehaviorKey::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_CMB_KEY_NAME, m_comboName);
  DDX_Text(dx, IDC_EDIT_KEY, m_csKey);
  DDX_Text(dx, IDC_EDIT_KEY_VALUE, m_csValue);
}

BOOL CDlgBehaviorKey::OnInitDialog() {
  CDialog::OnInitDialog();
  UpdateData(FALSE);
  return TRUE;
}

// The format needs one %d, which channel fills. The outcome is logged as 1 for success and 2 for
// failure, and without a main window nothing is logged.
void CDlgBehaviorKey::log(BOOL ok, const char* format) {
  if (g_pMainDlg) g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, format, channel);
}

void CDlgBehaviorKey::OnBtnGet() {
  if (!UpdateData(TRUE)) return;
  uint32_t key = 0;
  DWORD value = 0;
  // Text that does not parse ends here, before the device is asked, so it shows the failure box
  // but leaves no log entry.
  if (!ParseBehaviorKey(m_csKey, &key)) {
    MessageBox("获取关键字失败");
    return;
  }
  const BOOL ok = MVNET_GetBehaviorParamKey(loginId, channel, key, &value);
  log(ok, "MVNET_GetBehaviorParamKey %d");
  if (!ok) {
    MessageBox("获取关键字失败");
    return;
  }
  m_csValue.Format("%u", static_cast<unsigned>(value));
  UpdateData(FALSE);
}

void CDlgBehaviorKey::OnOK() {
  if (!UpdateData(TRUE)) return;
  uint32_t key = 0, value = 0;
  // Both fields must parse before anything is sent; a bad value alone stops the write.
  if (!ParseBehaviorKey(m_csKey, &key) || !ParseKeyValue(m_csValue, &value)) {
    MessageBox("设置关键字失败");
    return;
  }
  const BOOL ok = MVNET_SetBehaviorParamKey(loginId, channel, key, value);
  log(ok, "MVNET_SetBehaviorParamKey %d");
  // CDialog::OnOK is not called, because it would close the dialog.
  MessageBox(ok ? "设置关键字成功" : "设置关键字失败");
}
