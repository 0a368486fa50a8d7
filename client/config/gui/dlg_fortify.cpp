/*
 * Toggles the arming of the checked devices. The state lives in the global device table: a
 * negative alarmHandle means not armed, so one press can arm some of the checked devices and
 * disarm others. OnInitDialog builds the tree, m_checks follows its notifications, and OnBtnArm
 * walks the checked rows, logging each result.
 */
#include "dlg_fortify.h"

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>

#include "tools_resource.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_FORTIFY, "布防/撤防", 300, 380, Units::Pixels, 0, {
  {IDC_FT_TREE, Kind::Tree, "", 10, 10, 280, 300, kCheckBoxes | kLinesAtRoot | kShowSelAlways},
  {IDC_FT_ARM, Kind::DefButton, "布防/撤防", 10, 330, 130, 28, 0},
  {IDC_FT_EXIT, Kind::Button, "退出", 160, 330, 130, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgFortify, CDialog)
  ON_NOTIFY(NM_CLICK, IDC_FT_TREE, OnClickTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_FT_TREE, OnClickTree)
  ON_BN_CLICKED(IDC_FT_ARM, OnBtnArm)
  ON_BN_CLICKED(IDC_FT_EXIT, OnBtnExit)
END_MESSAGE_MAP()

CDlgFortify::CDlgFortify() : CDialog(IDD_DLG_FORTIFY) {}

void CDlgFortify::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_FT_TREE, m_tree);
}

BOOL CDlgFortify::OnInitDialog() {
  CDialog::OnInitDialog();
  // Needs the tree control that the base call has just attached through DoDataExchange.
  m_checks.build("所有设备");
  return TRUE;
}

void CDlgFortify::OnClickTree(NMHDR* nm, LRESULT* result) {
  m_checks.onNotify(nm);
  *result = 0;
}

void CDlgFortify::OnBtnArm() {
  client::MainWindow* main = g_pMainDlg;
  auto log = [&](int d, int level, const char* text) {
    if (main) main->AddLog(d, level, "%s", text);
  };
  for (const auto& c : m_checks.checked()) {
    // A reference, not a copy: the new handle must land in the shared table, where the next press
    // looks for it.
    DEVICE_RECORD& dev = g_DeviceTable[c.deviceIndex];
    if (dev.alarmHandle < 0) {
      dev.alarmHandle = MVNET_SetupAlarmChan_V30(dev.loginId);
      if (dev.alarmHandle != -1) {
        log(c.deviceIndex, 1, "MVNET_SetupAlarmChan_V30");
      } else {
        m_tree.SetItemImage(c.item, 0, 0);
        log(c.deviceIndex, 2, "MVNET_SetupAlarmChan_V30");
        client::langBox("报警设防失败", "Arm failed", this);
      }
    } else if (MVNET_CloseAlarmChan_V30(dev.alarmHandle)) {
      log(c.deviceIndex, 1, "MVNET_CloseAlarmChan_V30");
      // Cleared only after a successful close. After a failed one the handle stays, so the device
      // still counts as armed and the next press tries again.
      dev.alarmHandle = -1;
    } else {
      m_tree.SetItemImage(c.item, 1, 1);
      log(c.deviceIndex, 2, "MVNET_CloseAlarmChan_V30");
      client::langBox("报警撤防失败", "Disarm failed", this);
    }
  }
  // Set on each run of the button, even when no device was checked or a call failed.
  m_bChanged = TRUE;
  client::langBox("布防撤防完成!", "Arm/Disarm finished!", this);
}

void CDlgFortify::OnBtnExit() { EndDialog(IDCANCEL); }
