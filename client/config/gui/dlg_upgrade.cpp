/*
 * Starts a firmware upgrade and follows it with a window timer. OnBtnUpgrade checks the path and
 * the file, keeps the handle from MVNET_Upgrade and raises m_bUpgrading; each tick then runs
 * UpgradeTimer, which updates the bar and status until the state is no longer 2, closes the handle
 * and enables the buttons again. While the flag is up, OnBtnExit refuses to close the dialog. The
 * timer itself runs on after an upgrade ends, with ticks that return at once, until the dialog is
 * left.
 */
#include "dlg_upgrade.h"

#include <config/device_tools.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <win/files.h>

#include <cstdio>

#include "tools_resource.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_UPGRADE, "远程升级", 480, 230, Units::Pixels, 0, {
  {0, Kind::Static, "网络环境", 15, 18, 70, 20, 0},
  {IDC_UG_NET_ENV, Kind::DropList, "LAN\nWAN", 95, 15, 120, 24, 0},
  {IDC_UG_SET_ENV, Kind::Button, "设置网络环境", 230, 13, 130, 28, 0},
  {0, Kind::Static, "升级文件", 15, 60, 70, 20, 0},
  {IDC_UG_FILE, Kind::Edit, "", 95, 57, 270, 24, 0},
  {IDC_UG_BROWSE, Kind::Button, "浏览", 375, 55, 90, 28, 0},
  {IDC_UG_STATUS, Kind::Static, "", 15, 100, 450, 20, kHidden},
  {IDC_UG_PROGRESS, Kind::Progress, "", 15, 128, 450, 20, kHidden},
  {IDC_UG_UPGRADE, Kind::Button, "升级", 270, 180, 90, 28, 0},
  {IDC_UG_EXIT, Kind::Button, "退出", 375, 180, 90, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgUpgrade, CDialog)
  ON_BN_CLICKED(IDC_UG_SET_ENV, OnBtnSetNetEnv)
  ON_BN_CLICKED(IDC_UG_BROWSE, OnBtnBrowse)
  ON_BN_CLICKED(IDC_UG_UPGRADE, OnBtnUpgrade)
  ON_BN_CLICKED(IDC_UG_EXIT, OnBtnExit)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgUpgrade::CDlgUpgrade() : CDialog(IDD_DLG_UPGRADE) {}

void CDlgUpgrade::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_UG_FILE, m_csFile);
  DDX_Text(dx, IDC_UG_STATUS, m_csStatus);
}

BOOL CDlgUpgrade::OnInitDialog() {
  // Set before the base call, whose UpdateData(FALSE) copies the path into the edit box.
  m_csFile = "c:\\fwpack";
  CDialog::OnInitDialog();
  m_bUpgrading = FALSE;
  auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_UG_PROGRESS));
  bar->SetRange(0, 100);
  bar->SetPos(0);
  bar->ShowWindow(SW_HIDE);
  static_cast<CComboBox*>(GetDlgItem(IDC_UG_NET_ENV))->SetCurSel(0);
  return TRUE;
}

// 设置网络环境 is not in the list and stays usable during an upgrade.
void CDlgUpgrade::enableButtons(bool on) {
  for (UINT id : {IDC_UG_UPGRADE, IDC_UG_EXIT, IDC_UG_BROWSE}) GetDlgItem(id)->EnableWindow(on);
}

void CDlgUpgrade::OnBtnSetNetEnv() {
  UpdateData(TRUE);
  const int env = static_cast<CComboBox*>(GetDlgItem(IDC_UG_NET_ENV))->GetCurSel();
  client::MainWindow* main = g_pMainDlg;
  // The list index is passed as the environment value: LAN is 0, WAN is 1. With nothing selected
  // the index is -1, and the failure branch runs without a library call.
  if (env >= 0 && MVNET_SetNetworkEnvironment(static_cast<DWORD>(env))) {
    if (main) main->AddLog(m_iDeviceIndex, 1, "MVNET_SetNetworkEnvironment[%d]", env);
  } else {
    if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_SetNetworkEnvironment[%d]", env);
    client::langBox("设置网络环境", "Set up the network environment!", this);
  }
}

void CDlgUpgrade::OnBtnBrowse() {
  CFileDialog dlg(TRUE, "*.*", "fwpack", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "All File(*.*)|*.*||", this);
  if (dlg.DoModal() != IDOK) return;
  m_csFile = dlg.GetPathName().GetString();
  // The box has to change along with the member, because OnBtnUpgrade reads m_csFile back from it.
  SetDlgItemText(IDC_UG_FILE, m_csFile.c_str());
}

void CDlgUpgrade::OnBtnUpgrade() {
  UpdateData(TRUE);
  // The library takes the path in 100 bytes: a longer one is refused here, not cut.
  if (m_csFile.size() > client::config::kMaxFirmwarePath)
    return client::langBox("文件路径过长!", "The file path is too long!", this);
  char path[100] = {};
  // std::string::copy writes no terminator; the zero-filled array and the byte held back supply
  // it.
  m_csFile.copy(path, sizeof(path) - 1);
  FILE* file = win::openFile(path, "rb");
  if (!file) return client::langBox("打开文件失败或无此文件", "Open file failed or no this file", this);
  // Reading one byte is enough to tell an empty file. The file is opened only for these checks and
  // closed before the library gets the path.
  const bool empty = std::fgetc(file) == EOF;
  std::fclose(file);
  if (empty) return client::langBox("升级文件为空", "Upgrade file is empty", this);
  m_lUpgradeHandle = MVNET_Upgrade(m_lLoginID, path);
  client::MainWindow* main = g_pMainDlg;
  // A negative handle means the upgrade did not start. Nothing in the dialog has changed yet, so
  // the user can simply try again.
  if (m_lUpgradeHandle < 0) {
    if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_Upgrade");
    client::langBox("升级失败", "Upgrade failed", this);
    return;
  }
  GetDlgItem(IDC_UG_STATUS)->ShowWindow(SW_SHOW);
  enableButtons(false);
  auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_UG_PROGRESS));
  bar->SetPos(0);
  bar->ShowWindow(SW_SHOW);
  char status[128];
  SelectLangText(status, "状态：正在升级服务器，请等待......", "Status: Server is upgrading, please wait......");
  m_csStatus = status;
  m_bUpgrading = TRUE;
  // A second upgrade in the same dialog reuses the timer id, which replaces the running timer
  // instead of adding another.
  m_nTimer = SetTimer(kUpgradeTimer, 500);
  UpdateData(FALSE);
}

void CDlgUpgrade::OnTimer(UINT_PTR id) {
  if (id == kUpgradeTimer) UpgradeTimer();
}

void CDlgUpgrade::UpgradeTimer() {
  if (!m_bUpgrading) return;
  client::MainWindow* main = g_pMainDlg;
  // State and progress are both read while the handle is still open; it is closed further down
  // once the state shows the end.
  const int state = MVNET_GetUpgradeState(m_lUpgradeHandle);
  const int progress = MVNET_GetUpgradeProgress(m_lUpgradeHandle);
  if (main) main->AddLog(m_iDeviceIndex, 1, "MVNET_GetUpgradeProgress= [%d]", progress);
  auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_UG_PROGRESS));
  // Zero or a negative value leaves the bar where it was.
  if (progress > 0) bar->SetPos(progress);
  char status[128];
  // State 2 means still running; every other value is treated as the end and passed to upgradeEnd
  // for its text, bar and box.
  if (state == 2) {
    SelectLangText(status, "状态：正在升级设备，请等待......", "Status: Device is upgrading, please wait......");
    m_csStatus = status;
    showStatus();
    return;
  }
  // The upgrade has ended: the flag and the handle go before any box, so a tick that comes while
  // a box is open finds nothing to do.
  m_bUpgrading = FALSE;
  // A failed close is only logged; the handle is given up either way.
  if (!MVNET_CloseUpgradeHandle(m_lUpgradeHandle) && main)
    main->AddLog(m_iDeviceIndex, 2, "MVNET_CloseUpgradeHandle");
  m_lUpgradeHandle = -1;
  const client::config::UpgradeEnd end = client::config::upgradeEnd(state);
  // Without a text for this end state, the last status stays on screen.
  if (end.status) {
    SelectLangText(status, end.status, end.statusEnglish);
    m_csStatus = status;
  }
  if (end.barFull) bar->SetPos(100);
  showStatus();
  enableButtons(true);
  if (end.failureBox) client::langBox("升级失败", "Upgrade failed", this);
}

// The poll shows only its own state: what the user types into 升级文件 meanwhile stays.
void CDlgUpgrade::showStatus() { SetDlgItemText(IDC_UG_STATUS, m_csStatus.c_str()); }

void CDlgUpgrade::OnBtnExit() {
  if (m_bUpgrading) return;  // the device is upgrading: the dialog stays until it ends
  // m_nTimer is still 0 when no upgrade was started, and then there is no timer to kill.
  if (m_nTimer) KillTimer(m_nTimer);
  m_nTimer = 0;
  EndDialog(IDCANCEL);
}

// Esc takes the same path as 退出; the base class version would end the dialog even in the middle of
// an upgrade.
void CDlgUpgrade::OnCancel() { OnBtnExit(); }
