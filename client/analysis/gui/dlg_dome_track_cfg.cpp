/*
 * Drives a dome's live preview, tracking mode and calibration from copies of the device's records.
 * Opening the dialog reads both records and fills the controls from them. Each change is made on a
 * copy of the stored record, sent to the device, and followed by a refresh of the controls from
 * what is stored. The preview handle ties the rest together: below zero means no preview, and the
 * PTZ buttons and the Ctrl-click depend on it.
 */
#include "dlg_dome_track_cfg.h"

#include "preview_window.h"
#include <analysis/dome_geometry.h>
#include <shell/main_window.h>

using namespace mfc;
using namespace client::analysis;

namespace {

mfc::DialogTemplate domeTrackTemplate() {
  using K = Kind;
  std::vector<ControlTemplate> c = {
      {IDC_PIC_PREVIEW, K::Frame, "", 10, 10, 352, 288, 0},
      {0, K::Static, "（按Ctrl点击球机预览，可移至中心点）", 10, 302, 352, 20, 0},
      {IDC_BTN_DOME_PREVIEW, K::Button, "开始预览", 10, 328, 90, 26, 0},
      {0, K::GroupBox, "跟踪模式", 375, 10, 170, 80, 0},
      {IDC_RADIO_ALARM_TRACK, K::Radio, "报警跟踪", 385, 30, 140, 22, kGroup},
      {IDC_RADIO_TARGET_TRACK, K::Radio, "目标跟踪", 385, 56, 140, 22, 0},
      {0, K::GroupBox, "球机标定", 375, 100, 170, 80, 0},
      {IDC_CHK_CALIBRATION, K::Check, "标定使能", 385, 120, 140, 22, 0},
      {IDC_BTN_SET_CALIBRATION, K::Button, "设置标定", 385, 148, 90, 26, 0},
      {IDCANCEL, K::Button, "退出", 455, 328, 90, 26, 0},
  };
  for (const ControlTemplate& r : DomePtzRows(390, 195)) c.push_back(r);
  return {IDD_DLG_DOME_TRACK_CFG, "球机跟踪配置", 560, 370, Units::Pixels, 0, std::move(c)};
}
const mfc::DialogTemplateRegistrar kDomeTrackTemplate(domeTrackTemplate());

}  // namespace

BEGIN_MESSAGE_MAP(CDlgDomeTrackCfg, CDialog)
  ON_BN_CLICKED(IDC_BTN_DOME_PREVIEW, OnBtnPreview)
  ON_BN_CLICKED(IDC_RADIO_ALARM_TRACK, OnRadioAlarmTrack)
  ON_BN_CLICKED(IDC_RADIO_TARGET_TRACK, OnRadioTargetTrack)
  ON_BN_CLICKED(IDC_CHK_CALIBRATION, OnChkCalibration)
  ON_BN_CLICKED(IDC_BTN_SET_CALIBRATION, OnBtnSetCalibration)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgDomeTrackCfg::CDlgDomeTrackCfg() : CDlgVcaBase(IDD_DLG_DOME_TRACK_CFG) {}
CDlgDomeTrackCfg::~CDlgDomeTrackCfg() { stopPreview(); }

// The two radios are not bound here. showMode sets them from m_trackMode, so UpdateData leaves
// them alone.
void CDlgDomeTrackCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PIC_PREVIEW, m_preview);
  BindDomePtz(dx, m_btnPtz);
  DDX_Check(dx, IDC_CHK_CALIBRATION, m_bCalibration);
}

void CDlgDomeTrackCfg::log(BOOL ok, const char* text) {
  if (g_pMainDlg) g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, "%s", text);
}

BOOL CDlgDomeTrackCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  InitDomePtz(m_btnPtz);
  m_bTrackRead = ReadTrackCfg(loginId, m_iChannel, deviceIndex, m_trackCfg, *this);
  // Read into a local first, so a failed call leaves m_trackMode as it was, and m_bModeRead then
  // blocks later writes.
  MVNET_TRACK_MODE mode{};
  m_bModeRead = MVNET_GetTrackMode(loginId, m_iChannel, &mode) != FALSE;
  log(m_bModeRead, "MVNET_GetTrackMode");
  if (m_bModeRead) m_trackMode = mode;
  else MessageBox("获取球机跟踪模式失败");
  showMode();
  m_bCalibration = m_trackCfg.enable ? 1 : 0;
  UpdateData(FALSE);
  return TRUE;
}

// Alarm tracking and target tracking have their radios; any other mode checks neither.
void CDlgDomeTrackCfg::showMode() {
  CheckDlgButton(IDC_RADIO_ALARM_TRACK, m_trackMode.mode == kTrackAlarm ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_RADIO_TARGET_TRACK, m_trackMode.mode == kTrackTarget ? BST_CHECKED : BST_UNCHECKED);
}

// --- preview -----------------------------------------------------------------------------

void CDlgDomeTrackCfg::stopPreview() {
  // OnCancel, OnDestroy and the destructor can all come here for one preview; once the handle is
  // -1 the later calls return at once.
  if (m_lPlayHandle < 0) return;
  ReleaseDomePtz(m_btnPtz);
  // The handle is dropped only when the SDK confirms the stop. After a failure it is kept and
  // handed back to the PTZ buttons, so the preview stays usable and the stop can be tried again.
  if (MVNET_StopRealPlay(m_lPlayHandle)) m_lPlayHandle = -1;
  SetDomePtzHandle(m_btnPtz, m_lPlayHandle);
}

void CDlgDomeTrackCfg::OnBtnPreview() {
  if (m_lPlayHandle < 0) {
    m_lPlayHandle = StartLivePreview(loginId, m_iChannel, m_preview);
    log(m_lPlayHandle >= 0, "MVNET_RealPlay_V30");
    if (m_lPlayHandle < 0) {
      MessageBox("预览失败");
      return;
    }
    GetDlgItem(IDC_BTN_DOME_PREVIEW)->SetWindowText("停止预览");
    SetDomePtzHandle(m_btnPtz, m_lPlayHandle);
    return;
  }
  stopPreview();
  // A handle that is still valid means the stop failed, so the button keeps its stop caption.
  if (m_lPlayHandle >= 0) return;
  GetDlgItem(IDC_BTN_DOME_PREVIEW)->SetWindowText("开始预览");
  Invalidate();
}

// Ctrl and a left click on the running preview: the dome turns to bring that spot to its centre.
BOOL CDlgDomeTrackCfg::PreTranslateMessage(MSG* msg) {
  // The click is caught before it is dispatched to whichever control lies under the cursor. The
  // 0x8000 bit of GetAsyncKeyState tells that Ctrl is down at this moment.
  if (msg->message == WM_LBUTTONUP && m_lPlayHandle >= 0 &&
      (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0) {
    RECT rc;
    m_preview.GetWindowRect(&rc);
    POINT cursor;
    GetCursorPos(&cursor);
    double x, y;
    // Rectangle and cursor are both in screen coordinates, so they compare directly. Only the yes
    // or no answer is used; x and y are not needed afterwards.
    if (FractionIn(rc, cursor, &x, &y)) {
      SEL_ZOOM_FRAME f = CentreZoomFrame(rc, cursor);
      log(MVNET_PTZSelZoomIn(m_lPlayHandle, &f), "MVNET_PTZSelZoomIn");
      // The click is consumed even if the zoom call failed; the log holds the result.
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

// --- tracking ----------------------------------------------------------------------------

void CDlgDomeTrackCfg::writeMode(uint8_t mode) {
  // The record sent is the stored one with only its mode replaced. Without a successful read its
  // other fields would be mere zeros, so the write is refused.
  if (!m_bModeRead) {
    MessageBox("获取球机跟踪模式失败");
    showMode();
    return;
  }
  MVNET_TRACK_MODE next = m_trackMode;
  next.mode = mode;
  BOOL ok = MVNET_SetTrackMode(loginId, m_iChannel, &next);
  log(ok, "MVNET_SetTrackMode");
  if (ok) m_trackMode = next;
  else MessageBox("设置球机跟踪模式失败");
  // The click has already moved the radio, so it is set again from the stored mode. If a switch
  // from alarm to target tracking fails, m_trackMode still says kTrackAlarm and the alarm radio is
  // checked again.
  showMode();
}

void CDlgDomeTrackCfg::OnRadioAlarmTrack() { writeMode(kTrackAlarm); }
void CDlgDomeTrackCfg::OnRadioTargetTrack() { writeMode(kTrackTarget); }

void CDlgDomeTrackCfg::writeTrack(MVNET_TRACK_CFG next) {
  WriteTrackCfg(loginId, m_iChannel, deviceIndex, m_bTrackRead, next, m_trackCfg, *this);
  // The box follows the stored record, not the click, so a write that did not change m_trackCfg
  // puts the tick back.
  m_bCalibration = m_trackCfg.enable ? 1 : 0;
  UpdateData(FALSE);
}

void CDlgDomeTrackCfg::OnChkCalibration() {
  if (!UpdateData(TRUE)) return;
  MVNET_TRACK_CFG next = m_trackCfg;
  next.enable = m_bCalibration ? 1 : 0;
  // Switching calibration on or off must not also order a new calibration, whatever the stored
  // copy holds in this field.
  next.calibrateNow = 0;
  writeTrack(next);
}

void CDlgDomeTrackCfg::OnBtnSetCalibration() {
  // The enable flag comes from the stored record; the check box is not read here.
  MVNET_TRACK_CFG next = m_trackCfg;
  next.calibrateNow = 1;
  writeTrack(next);
}

void CDlgDomeTrackCfg::OnCancel() {
  // Stops the preview while the dialog's window and controls still exist.
  stopPreview();
  CDialog::OnCancel();
}

// Covers a window destroyed without passing through OnCancel.
void CDlgDomeTrackCfg::OnDestroy() { stopPreview(); }
