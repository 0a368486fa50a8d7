/*
 * Sends one picked date and time to the checked devices. OnInitDialog seeds both pickers and
 * builds the tree, whose clicks and key presses go to m_checks; that helper later hands
 * OnBtnCheckTime the list of checked rows. The button copies the pickers into a single DEVICE_TIME
 * and sends it device by device, so a failure on one does not stop the rest. One closing message
 * tells whether any device failed, and the log tells which.
 */
#include "dlg_check_time.h"

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>

#include "tools_resource.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_CHECK_TIME, "设备校时", 420, 380, Units::Pixels, 0, {
  {IDC_CT_TREE, Kind::Tree, "", 10, 10, 240, 360, kCheckBoxes | kLinesAtRoot | kShowSelAlways},
  {0, Kind::Static, "日期", 265, 15, 60, 20, 0},
  {IDC_CT_DATE, Kind::Date, "", 265, 38, 140, 24, 0},
  {0, Kind::Static, "时间", 265, 75, 60, 20, 0},
  {IDC_CT_TIME, Kind::Time, "", 265, 98, 140, 24, 0},
  {IDC_CT_CHECK, Kind::DefButton, "校时", 265, 290, 140, 28, 0},
  {IDC_CT_EXIT, Kind::Button, "退出", 265, 330, 140, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgCheckTime, CDialog)
  ON_NOTIFY(NM_CLICK, IDC_CT_TREE, OnClickTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_CT_TREE, OnClickTree)
  ON_BN_CLICKED(IDC_CT_CHECK, OnBtnCheckTime)
  ON_BN_CLICKED(IDC_CT_EXIT, OnBtnExit)
END_MESSAGE_MAP()

CDlgCheckTime::CDlgCheckTime() : CDialog(IDD_DLG_CHECK_TIME) {}

void CDlgCheckTime::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_CT_TREE, m_tree);
  DDX_DateTimeCtrl(dx, IDC_CT_DATE, m_date);
  DDX_DateTimeCtrl(dx, IDC_CT_TIME, m_time);
}

BOOL CDlgCheckTime::OnInitDialog() {
  // Set before the base call, whose data exchange copies both members into the pickers; set after
  // it, they would not show the current time.
  m_date = m_time = CTime::GetCurrentTime();
  CDialog::OnInitDialog();
  // The tree control is attached by the base call's data exchange, so the rows can be built only
  // now.
  m_checks.build("All Devices");
  return TRUE;
}

void CDlgCheckTime::OnClickTree(NMHDR* nm, LRESULT* result) {
  m_checks.onNotify(nm);
  *result = 0;
}

void CDlgCheckTime::OnBtnCheckTime() {
  UpdateData(TRUE);
  DEVICE_TIME t{};
  t.year = static_cast<uint32_t>(m_date.GetYear());
  t.month = static_cast<uint32_t>(m_date.GetMonth());
  t.day = static_cast<uint32_t>(m_date.GetDay());
  t.hour = static_cast<uint32_t>(m_time.GetHour());
  t.minute = static_cast<uint32_t>(m_time.GetMinute());
  t.second = static_cast<uint32_t>(m_time.GetSecond());
  bool failed = false;
  client::MainWindow* main = g_pMainDlg;
  for (const auto& c : m_checks.checked()) {
    const DEVICE_RECORD& dev = g_DeviceTable[c.deviceIndex];
    // A device logged out since the tree was built is a failure, not a call with no login.
    if (dev.loginId >= 0 && MVNET_SetDVRConfig(dev.loginId, MVNET_SET_TIMECFG, 0, &t, sizeof(t))) {
      if (main) main->AddLog(c.deviceIndex, 1, "MVNET_SET_TIMECFG");
    } else {
      // A failed device's row gets image 0, which marks it in the tree when the closing message
      // names no device.
      m_tree.SetItemImage(c.item, 0, 0);
      if (main) main->AddLog(c.deviceIndex, 2, "MVNET_SET_TIMECFG");
      failed = true;
    }
  }
  if (failed)
    client::langBox("校时失败!", "check time fail!", this);
  else
    client::langBox("校时完成!", "check time succ!", this);
}

void CDlgCheckTime::OnBtnExit() { EndDialog(IDCANCEL); }
