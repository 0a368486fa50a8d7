/*
 * Drives a camera's pan, tilt and lens while a button is held. kPTZControls pairs each button with
 * its command code; DoDataExchange() binds the buttons in that order and OnInitDialog() gives each
 * its code and the opener's preview handle. The base button asks HasCommand() and calls SendPtz(),
 * which passes the command on to the main window.
 */
#include "dlg_ptz_control.h"

#include <shell/main_window.h>

using namespace mfc;

// 关闭 ends it where no window manager gives it a title bar (the PTZ buttons act on press and
// release only).
MFC_DIALOG_TEMPLATE({IDD_DLG_PTZ_CONTROL, "云台控制", 170, 262, Units::Pixels, 0, {
  {0, Kind::GroupBox, "云台控制", 5, 5, 160, 220, 0},
  {IDC_BTN_PTZ_UP, Kind::Button, "上", 65, 22, 40, 26, 0},
  {IDC_BTN_PTZ_LEFT, Kind::Button, "左", 20, 52, 40, 26, 0},
  {IDC_BTN_PTZ_RIGHT, Kind::Button, "右", 110, 52, 40, 26, 0},
  {IDC_BTN_PTZ_DOWN, Kind::Button, "下", 65, 82, 40, 26, 0},
  {0, Kind::Static, "调焦", 15, 120, 40, 20, 0},
  {IDC_BTN_ZOOM_IN, Kind::Button, "缩", 60, 117, 40, 24, 0},
  {IDC_BTN_ZOOM_OUT, Kind::Button, "伸", 110, 117, 40, 24, 0},
  {0, Kind::Static, "聚焦", 15, 150, 40, 20, 0},
  {IDC_BTN_FOCUS_NEAR, Kind::Button, "近", 60, 147, 40, 24, 0},
  {IDC_BTN_FOCUS_FAR, Kind::Button, "远", 110, 147, 40, 24, 0},
  {0, Kind::Static, "光圈", 15, 180, 40, 20, 0},
  {IDC_BTN_IRIS_OPEN, Kind::Button, "大", 60, 177, 40, 24, 0},
  {IDC_BTN_IRIS_CLOSE, Kind::Button, "小", 110, 177, 40, 24, 0},
  {IDCANCEL, Kind::Button, "关闭", 45, 230, 80, 26, 0},
}});

// A code PtzCommandName() has no name for, such as the initial -1, counts as no command.
bool CPTZCmdButton::HasCommand() const { return client::PtzCommandName(m_iPTZCmd) != nullptr; }

BOOL CPTZCmdButton::SendPtz(int stop) {
  const char* name = client::PtzCommandName(m_iPTZCmd);
  if (name == nullptr || g_pMainDlg == nullptr) return FALSE;
  return g_pMainDlg->PTZControlCmd(m_lRealHandle, m_iDevIndex, m_iChanIndex, m_iPTZCmd, stop, name);
}

void CPTZCmdButton::OnStopFailed() { MessageBox("云台控制失败"); }

// Row i belongs to m_btn[i], and both loops below run over ten rows, so a new button needs the
// table, the array and the loops changed together.
const CDlgPTZControl::Control CDlgPTZControl::kPTZControls[10] = {
    {IDC_BTN_PTZ_UP, 21},     {IDC_BTN_PTZ_DOWN, 22},   {IDC_BTN_PTZ_LEFT, 23},
    {IDC_BTN_PTZ_RIGHT, 24},  {IDC_BTN_ZOOM_IN, 11},    {IDC_BTN_ZOOM_OUT, 12},
    {IDC_BTN_FOCUS_NEAR, 13}, {IDC_BTN_FOCUS_FAR, 14},  {IDC_BTN_IRIS_OPEN, 15},
    {IDC_BTN_IRIS_CLOSE, 16},
};

BEGIN_MESSAGE_MAP(CDlgPTZControl, CDialog)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

// Hidden, the dialog's buttons get no release: a held one stops now.
void CDlgPTZControl::OnShowWindow(BOOL show, UINT) {
  if (show) return;
  for (CPTZCmdButton& b : m_btn) b.ReleaseIfHeld();
}

CDlgPTZControl::CDlgPTZControl(LONG realHandle) : CDialog(IDD_DLG_PTZ_CONTROL, nullptr), m_lRealHandle(realHandle) {}

void CDlgPTZControl::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  for (int i = 0; i < 10; ++i) DDX_Control(dx, kPTZControls[i].id, m_btn[i]);
}

BOOL CDlgPTZControl::OnInitDialog() {
  // The base call runs the data exchange, so the buttons are bound before they get their commands.
  // Device and channel stay -1, as these buttons act on the preview.
  CDialog::OnInitDialog();
  for (int i = 0; i < 10; ++i) {
    m_btn[i].m_iPTZCmd = kPTZControls[i].command;
    m_btn[i].m_lRealHandle = static_cast<int>(m_lRealHandle);
  }
  return TRUE;
}
