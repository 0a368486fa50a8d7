/*
 * Builds a remote panel from two key tables and turns its clicks into MVNET_ClickKey calls on
 * m_lLoginID. A control's place in panelKeys() or ptzKeys() is also its offset from the first id,
 * so building and handling depend on the same table order. The PTZ radios only choose a row; the
 * start and stop buttons send that row's codes. Lock and unlock are separate calls, and their
 * results go to the main window's log.
 */
#include "dlg_remote_key.h"

#include <config/device_tools.h>
#include <shell/main_window.h>

#include <MVNetSDK.h>

#include "tools_resource.h"

using namespace mfc;
using client::config::panelKeys;
using client::config::ptzKeys;

namespace {

std::vector<ControlTemplate> controls() {
  std::vector<ControlTemplate> c;
  c.push_back({0, Kind::GroupBox, "远程面板按钮", 10, 8, 420, 250, 0});
  const auto keys = panelKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    // Six keys to a row: key 8 falls in column 2, row 1, at x = 156 and y = 66.
    const int col = static_cast<int>(i % 6), row = static_cast<int>(i / 6);
    c.push_back({IDC_RK_FIRST_KEY + static_cast<UINT>(i), Kind::Button, keys[i].text, 20 + col * 68, 30 + row * 36,
                 62, 28, 0});
  }
  c.push_back({0, Kind::GroupBox, "云台控制", 440, 8, 200, 250, 0});
  const auto ptz = ptzKeys();
  for (size_t i = 0; i < ptz.size(); ++i) {
    const int col = static_cast<int>(i % 2), row = static_cast<int>(i / 2);
    // Only the first radio opens a group, and the start button opens the next one, so DDX_Radio
    // counts just these radios.
    c.push_back({IDC_RK_FIRST_PTZ + static_cast<UINT>(i), Kind::Radio, ptz[i].text, 450 + col * 90, 30 + row * 30,
                 85, 24, i == 0 ? kGroup : 0u});
  }
  c.push_back({IDC_RK_PTZ_START, Kind::Button, "开始", 450, 190, 85, 28, kGroup});
  c.push_back({IDC_RK_PTZ_STOP, Kind::Button, "停止", 540, 190, 85, 28, 0});
  c.push_back({IDC_RK_LOCK, Kind::Button, "本地面板加锁", 20, 270, 130, 28, 0});
  c.push_back({IDC_RK_UNLOCK, Kind::Button, "本地面板解锁", 160, 270, 130, 28, 0});
  c.push_back({IDC_RK_EXIT, Kind::Button, "退出", 540, 270, 90, 28, 0});
  return c;
}

// controls() runs during static initialisation, so both key tables must be usable by then.
const DialogTemplateRegistrar kTemplate({IDD_DLG_REMOTE_KEY, "DVR面板控制", 650, 310, Units::Pixels, 0, controls()});

int currentDevice() { return g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1; }

}  // namespace

// The range routes 40 ids, so a panel key past the fortieth would get no handler.
BEGIN_MESSAGE_MAP(CDlgRemoteKey, CDialog)
  ON_COMMAND_RANGE(IDC_RK_FIRST_KEY, IDC_RK_FIRST_KEY + 39, OnKey)
  ON_BN_CLICKED(IDC_RK_PTZ_START, OnBtnPtzStart)
  ON_BN_CLICKED(IDC_RK_PTZ_STOP, OnBtnPtzStop)
  ON_BN_CLICKED(IDC_RK_LOCK, OnBtnLock)
  ON_BN_CLICKED(IDC_RK_UNLOCK, OnBtnUnlock)
  ON_BN_CLICKED(IDC_RK_EXIT, OnBtnExit)
END_MESSAGE_MAP()

CDlgRemoteKey::CDlgRemoteKey() : CDialog(IDD_DLG_REMOTE_KEY) {}

void CDlgRemoteKey::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Radio(dx, IDC_RK_FIRST_PTZ, m_iPtzFunction);
}

void CDlgRemoteKey::OnKey(UINT id) {
  const size_t i = id - IDC_RK_FIRST_KEY;
  if (i >= panelKeys().size()) return;
  UpdateData(TRUE);
  MVNET_ClickKey(m_lLoginID, panelKeys()[i].code);
}

void CDlgRemoteKey::ptz(bool start) {
  UpdateData(TRUE);
  // -1 means that no radio is chosen; nothing is sent then.
  if (m_iPtzFunction < 0 || m_iPtzFunction >= static_cast<int>(ptzKeys().size())) return;
  const auto& k = ptzKeys()[static_cast<size_t>(m_iPtzFunction)];
  MVNET_ClickKey(m_lLoginID, start ? k.start : k.stop);
}

void CDlgRemoteKey::OnBtnPtzStart() { ptz(true); }
void CDlgRemoteKey::OnBtnPtzStop() { ptz(false); }

void CDlgRemoteKey::OnBtnLock() {
  const BOOL done = MVNET_LockPanel(m_lLoginID);
  // The log gets 1 for success and 2 for failure, filed under the main window's current device.
  if (g_pMainDlg) g_pMainDlg->AddLog(currentDevice(), done ? 1 : 2, "MVNET_LockPanel");
}

void CDlgRemoteKey::OnBtnUnlock() {
  const BOOL done = MVNET_UnLockPanel(m_lLoginID);
  if (g_pMainDlg) g_pMainDlg->AddLog(currentDevice(), done ? 1 : 2, "MVNET_UnLockPanel");
}

void CDlgRemoteKey::OnBtnExit() { EndDialog(IDCANCEL); }
