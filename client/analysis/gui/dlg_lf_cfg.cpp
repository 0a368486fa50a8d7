/*
 * Pairs spots in a master channel's picture with positions of a dome on a slave channel, and sets
 * which tracking mode the device runs. Starting the master preview is the entry step: it reads the
 * mode and the calibration, and both are refused for sending until that has worked. A point is
 * built up in m_curPoint by mouse clicks, stored into m_trackCfg by the add button and sent with
 * the rest by writeTrack. m_trackSent holds the calibration last read or accepted, and comparing
 * against it shows whether anything is unsent.
 */
#include "dlg_lf_cfg.h"

#include "preview_window.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <analysis/dome_geometry.h>
#include <shell/main_window.h>

using namespace mfc;
using namespace client::analysis;

namespace {

// Lays out the two pictures side by side with their controls below. The count list starts greyed
// and is enabled by OnBtnAddPoint once enough points are stored; its first item is 4, so an item's
// index plus kMinTrackPoints is the count.
mfc::DialogTemplate lfTemplate() {
  using K = Kind;
  std::vector<ControlTemplate> c = {
      {IDC_PIC_MASTER, K::Frame, "", 10, 10, 352, 288, 0},
      {IDC_PIC_SLAVE, K::Frame, "", 372, 10, 352, 288, 0},
      {0, K::Static, "主通道", 10, 310, 50, 20, 0},
      {IDC_EDIT_MASTER_CHAN, K::Edit, "", 60, 308, 40, 22, kNumber},
      {IDC_BTN_MASTER_PREVIEW, K::Button, "开始预览", 110, 306, 80, 26, 0},
      {0, K::Static, "X", 200, 310, 15, 20, 0},
      {IDC_EDIT_POINT_X, K::Edit, "", 215, 308, 60, 22, kReadOnly},
      {0, K::Static, "Y", 280, 310, 15, 20, 0},
      {IDC_EDIT_POINT_Y, K::Edit, "", 295, 308, 60, 22, kReadOnly},
      {0, K::Static, "按住ctrl设置标定点", 10, 336, 200, 20, 0},
      {0, K::Static, "从通道", 372, 310, 50, 20, 0},
      {IDC_EDIT_SLAVE_CHAN, K::Edit, "", 422, 308, 40, 22, kNumber},
      {IDC_BTN_SLAVE_PREVIEW, K::Button, "开始预览", 472, 306, 80, 26, 0},
      {0, K::Static, "（按Ctrl点击球机预览，可移至中心点）", 372, 336, 352, 20, 0},
      {0, K::GroupBox, "LF标定", 10, 362, 350, 110, 0},
      {IDC_CHK_LF_ENABLE, K::Check, "LF使能", 20, 382, 100, 22, 0},
      {0, K::Static, "标定点数", 20, 410, 70, 20, 0},
      {IDC_CMB_POINT_COUNT, K::DropList, "4\n5\n6", 90, 408, 60, 100, kDisabled},
      {0, K::Static, "标定点序号", 170, 410, 80, 20, 0},
      {IDC_CMB_POINT_INDEX, K::DropList, "1\n2\n3\n4\n5\n6", 250, 408, 60, 170, 0},
      {IDC_BTN_ADD_POINT, K::Button, "添加标定点", 20, 438, 100, 26, 0},
      {IDC_BTN_LF_OK, K::Button, "确定", 250, 438, 70, 26, 0},
      {0, K::GroupBox, "LF跟踪模式", 372, 362, 150, 110, 0},
      {IDC_RADIO_MANUAL, K::Radio, "手动控制", 382, 382, 120, 22, kGroup},
      {IDC_RADIO_ALARM_TRACK, K::Radio, "报警跟踪", 382, 408, 120, 22, 0},
      {IDC_RADIO_TARGET_TRACK, K::Radio, "目标跟踪", 382, 434, 120, 22, 0},
      {IDCANCEL, K::Button, "退出", 650, 484, 70, 26, 0},
  };
  // The dome control rows come from a shared helper, placed from x 560, y 362.
  for (const ControlTemplate& r : DomePtzRows(560, 362)) c.push_back(r);
  return {IDD_DLG_LF_CFG, "LF配置", 735, 515, Units::Pixels, 0, std::move(c)};
}
const mfc::DialogTemplateRegistrar kLfTemplate(lfTemplate());

// Ordered by mode value: showMode compares the index in this table with the mode the device
// reported.
constexpr int kRadios[] = {IDC_RADIO_MANUAL, IDC_RADIO_ALARM_TRACK, IDC_RADIO_TARGET_TRACK};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgLFCfg, CDialog)
  ON_BN_CLICKED(IDC_BTN_MASTER_PREVIEW, OnBtnMasterPreview)
  ON_BN_CLICKED(IDC_BTN_SLAVE_PREVIEW, OnBtnSlavePreview)
  ON_BN_CLICKED(IDC_BTN_ADD_POINT, OnBtnAddPoint)
  ON_BN_CLICKED(IDC_BTN_LF_OK, OnBtnOk)
  ON_CBN_SELCHANGE(IDC_CMB_POINT_INDEX, OnSelchangePointIndex)
  ON_CBN_SELCHANGE(IDC_CMB_POINT_COUNT, OnSelchangePointCount)
  ON_BN_CLICKED(IDC_CHK_LF_ENABLE, OnChkLfEnable)
  ON_BN_CLICKED(IDC_RADIO_MANUAL, OnRadioManual)
  ON_BN_CLICKED(IDC_RADIO_ALARM_TRACK, OnRadioAlarm)
  ON_BN_CLICKED(IDC_RADIO_TARGET_TRACK, OnRadioTarget)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgLFCfg::CDlgLFCfg() : CDlgVcaBase(IDD_DLG_LF_CFG) {}
// stopPreviews may already have run from OnCancel or OnDestroy; it skips handles that are -1, so
// repeating it does no harm.
CDlgLFCfg::~CDlgLFCfg() { stopPreviews(); }

void CDlgLFCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PIC_MASTER, m_master);
  DDX_Control(dx, IDC_PIC_SLAVE, m_slave);
  DDX_Control(dx, IDC_CMB_POINT_COUNT, m_comboCount);
  DDX_Control(dx, IDC_CMB_POINT_INDEX, m_comboIndex);
  BindDomePtz(dx, m_btnPtz);
  DDX_Text(dx, IDC_EDIT_MASTER_CHAN, m_iMasterChan);
  DDX_Text(dx, IDC_EDIT_SLAVE_CHAN, m_iSlaveChan);
  // The coordinates are for display: the edits are read-only and a point is stored from
  // m_curPoint, so reading the form does not alter it.
  DDX_Text(dx, IDC_EDIT_POINT_X, m_fX);
  DDX_Text(dx, IDC_EDIT_POINT_Y, m_fY);
  DDX_Check(dx, IDC_CHK_LF_ENABLE, m_bLfEnable);
}

// Formats into a 160-byte buffer, where vsnprintf cuts longer text and still ends it with a zero.
// Without a main window there is nowhere to log and the call does nothing.
void CDlgLFCfg::logf(BOOL ok, const char* format, ...) {
  if (g_pMainDlg == nullptr) return;
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // The finished text is passed as an argument to "%s", so a percent sign in it is not taken for a
  // format.
  g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, "%s", text);
}

BOOL CDlgLFCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Nothing is read from the device at start-up; mode and calibration arrive with
  // OnBtnMasterPreview.
  InitDomePtz(m_btnPtz);
  UpdateData(FALSE);
  return TRUE;
}

// --- tracking mode -----------------------------------------------------------------------

// Each mode with a radio checks it; any other checks none, so no radio claims a mode the
// device does not have.
void CDlgLFCfg::showMode() {
  for (int m = 0; m < 3; ++m)
    CheckDlgButton(kRadios[m], m_bModeRead && m_trackMode.mode == m ? BST_CHECKED : BST_UNCHECKED);
}

// Reads into a local first, so a failed call leaves m_trackMode and the radios as they were. On
// success it refreshes the radios itself, and callers need not.
bool CDlgLFCfg::readMode() {
  MVNET_TRACK_MODE mode{};
  const BOOL ok = MVNET_GetTrackMode(loginId, m_iMasterChan, &mode);
  logf(ok, "MVNET_GetTrackMode");
  if (!ok) return false;
  m_trackMode = mode;
  m_bModeRead = true;
  static const char* const kModeLogs[] = {"MVNET_GetTrackMode MANUAL_CTRL",
                                          "MVNET_GetTrackMode ALARM_TRACK",
                                          "MVNET_GetTrackMode TARGET_TRACK"};
  // The name table ends at target tracking; the test keeps a higher mode from indexing past it,
  // and such a mode is accepted without a name in the log.
  if (mode.mode <= kTrackTarget) logf(TRUE, "%s", kModeLogs[mode.mode]);
  showMode();
  return true;
}

// The click has already ticked the new radio, so each way out sets the radios again from the mode
// held. m_trackMode takes the new mode only once the device has accepted it.
void CDlgLFCfg::writeMode(uint8_t mode) {
  if (!UpdateData(TRUE)) {  // the failed check has shown its box; the radios show the mode held
    showMode();
    return;
  }
  if (!m_bModeRead) {
    MessageBox("Get track mode failed");
    showMode();
    return;
  }
  // Starting from the record as read changes the mode alone and sends its other fields, such as x
  // and y, back as they were.
  MVNET_TRACK_MODE next = m_trackMode;
  next.mode = mode;
  const BOOL ok = MVNET_SetTrackMode(loginId, m_iMasterChan, &next);
  logf(ok, "MVNET_SetTrackMode");
  if (ok) {
    m_trackMode = next;
    showMode();
    return;
  }
  MessageBox("Set track mode failed");
  // After a refusal the device is asked what it really runs; if that fails too, the radios return
  // to the last mode known.
  if (!readMode()) showMode();
}

void CDlgLFCfg::OnRadioManual() { writeMode(kTrackManual); }
void CDlgLFCfg::OnRadioAlarm() { writeMode(kTrackAlarm); }
// Target tracking is set like the other two modes, so that the radio ticked is always the mode
// the device runs.
void CDlgLFCfg::OnRadioTarget() { writeMode(kTrackTarget); }

// --- previews ----------------------------------------------------------------------------

void CDlgLFCfg::OnBtnMasterPreview() {
  // Reading the calibration again drops points added or marked and not yet sent.
  if (!settleEdits(calibrationEdits())) return;
  if (!readMode()) {
    MessageBox("Get track mode failed");
    return;
  }
  m_comboIndex.SetCurSel(0);
  // Read into a local so that a failed call leaves the calibration held, with its unsent changes,
  // untouched.
  MVNET_TRACK_CFG track{};
  DWORD returned = 0;
  const BOOL ok = MVNET_GetDVRConfig(loginId, MVNET_GET_TRACK_CFG, m_iMasterChan, &track,
                                     sizeof(track), &returned);
  if (ok) logf(TRUE, "MVNET_GET_TRACK_CFG %d num%d", track.enable, track.pointNum);
  else logf(FALSE, "MVNET_GET_TRACK_CFG %d", m_iMasterChan);
  if (!ok) {
    MessageBox("Get calibration failed");
    return;
  }
  // Both copies start equal, so nothing counts as unsent until a point, the count, the switch or
  // the slave channel changes.
  m_trackCfg = m_trackSent = track;
  m_bTrackRead = true;
  m_bLfEnable = track.enable ? 1 : 0;
  // A device's count outside 4..6 shows as the nearest one offered.
  showCount();
  // The slave channel and the switch must be in their members before showPoint, whose
  // UpdateData(FALSE) writes the whole form.
  m_iSlaveChan = track.slaveChannel;
  showPoint(0);

  // One master view at a time.
  if (m_lMasterHandle >= 0) {
    MVNET_StopRealPlay(m_lMasterHandle);
    m_lMasterHandle = -1;
  }
  m_lMasterHandle = StartLivePreview(loginId, m_iMasterChan, m_master);
  if (m_lMasterHandle < 0 && g_pMainDlg)
    g_pMainDlg->AddLog(-1, 2, "MVNET_RealPlay_V30 ch%d", m_iMasterChan);
}

void CDlgLFCfg::OnBtnSlavePreview() {
  if (!UpdateData(TRUE)) return;
  // The dome buttons work through the slave handle, so they are released while it is still valid
  // and get the new handle at the end, a negative one if the preview did not start.
  ReleaseDomePtz(m_btnPtz);
  if (m_lSlaveHandle >= 0) {
    MVNET_StopRealPlay(m_lSlaveHandle);
    m_lSlaveHandle = -1;
  }
  m_lSlaveHandle = StartLivePreview(loginId, m_iSlaveChan, m_slave);
  if (m_lSlaveHandle < 0 && g_pMainDlg)
    g_pMainDlg->AddLog(-1, 2, "MVNET_RealPlay_V30 ch%d", m_iSlaveChan);
  SetDomePtzHandle(m_btnPtz, m_lSlaveHandle);
}

void CDlgLFCfg::stopPreviews() {
  ReleaseDomePtz(m_btnPtz);
  // Looping over addresses lets the -1 land in the members, which is what makes a second call
  // harmless.
  for (LONG* h : {&m_lMasterHandle, &m_lSlaveHandle}) {
    if (*h < 0) continue;
    MVNET_StopRealPlay(*h);
    *h = -1;
  }
  SetDomePtzHandle(m_btnPtz, -1);
}

void CDlgLFCfg::OnCancel() {
  // Previews stop before the base class ends the dialog, while their picture windows still exist.
  stopPreviews();
  CDialog::OnCancel();
}

// Covers a window that is destroyed without passing through OnCancel.
void CDlgLFCfg::OnDestroy() { stopPreviews(); }

// --- calibration points ------------------------------------------------------------------

// The dome's position into the point; a failed read leaves the point's position as it was.
void CDlgLFCfg::readPtzInto(MVNET_TRACK_POINT& point) {
  MVNET_PTZPOS pos{};
  DWORD returned = 0;
  // The position is read from the slave channel, unlike the mode and calibration calls, which go
  // to the master.
  const BOOL ok = MVNET_GetDVRConfig(loginId, MVNET_GET_PTZPOS, m_iSlaveChan, &pos, sizeof(pos), &returned);
  if (!ok) {
    logf(FALSE, "MVNET_GET_PTZPOS");
    return;
  }
  logf(TRUE, "MVNET_GET_PTZPOS %d t%d z%d", pos.pan, pos.tilt, pos.zoom);
  point.ptzPos = pos;
}

// The count the track configuration holds, the one "确定" sends; a count outside the combo's
// items shows none.
void CDlgLFCfg::showCount() {
  const int n = m_trackCfg.pointNum;
  // The list starts at the lowest count: with 4 as the minimum, 5 points select item 1, while 9
  // gives -1 and clears the selection.
  m_comboCount.SetCurSel(n >= kMinTrackPoints && n <= kMaxTrackPoints ? n - kMinTrackPoints : -1);
}

// Makes the given point the one being edited by copying it into m_curPoint, which drops any mark
// not yet stored. It then rewrites the whole form from the members, so typed channels must have
// been taken in before the call.
void CDlgLFCfg::showPoint(int index) {
  m_iPointShown = std::clamp(index, 0, kMaxTrackPoints - 1);
  m_curPoint = m_trackCfg.points[m_iPointShown];
  m_fX = m_curPoint.x;
  m_fY = m_curPoint.y;
  UpdateData(FALSE);
}

// A spot marked in the master picture or a dome position read, for the point shown, that
// "添加标定点" has not stored yet.
bool CDlgLFCfg::pointMarked() const {
  // One comparison covers both the spot and the dome position, since showPoint and storing leave
  // the two copies equal. The clamp in showPoint keeps the index inside the array.
  const MVNET_TRACK_POINT& stored = m_trackCfg.points[m_iPointShown];
  return std::memcmp(&stored, &m_curPoint, sizeof(stored)) != 0;
}

// Keeps the marked point as the point shown, as "添加标定点" would, without moving on.
bool CDlgLFCfg::storeShownPoint() {
  // The dome is asked again at the moment of storing. If that fails, the point is stored with the
  // position it already had, and the result is true either way.
  readPtzInto(m_curPoint);
  m_trackCfg.points[m_iPointShown] = m_curPoint;
  return true;
}

// A pair of callbacks: the first tells whether the shown point has unstored changes, the second
// stores them. Both capture this, so they must not outlive the dialog.
CDlgVcaBase::Edits CDlgLFCfg::pointEdits() {
  return {[this] { return pointMarked(); }, [this] { return storeShownPoint(); }};
}

CDlgVcaBase::Edits CDlgLFCfg::calibrationEdits() {
  return {[this] {
            // Before a calibration has been read there is nothing to lose. The slave channel is
            // compared on its own because writeTrack is what copies it into m_trackCfg.
            return m_bTrackRead && (pointMarked() || m_iSlaveChan != m_trackSent.slaveChannel ||
                                    std::memcmp(&m_trackCfg, &m_trackSent, sizeof(m_trackCfg)) != 0);
          },
          [this] {
            // The marked point has to be in m_trackCfg before it is sent. An unmarked one is left
            // alone, since storing reads the dome again and would replace a good position with
            // wherever it points now.
            if (pointMarked()) storeShownPoint();
            return writeTrack();
          }};
}

void CDlgLFCfg::OnSelchangePointIndex() {
  // m_iPointShown still names the point being left, so a mark is kept for that point before the
  // new one is shown.
  if (!readFormForCombo(m_comboIndex, m_iPointShown, pointEdits())) return;
  const int i = m_comboIndex.GetCurSel();
  if (i >= 0) showPoint(i);
}

void CDlgLFCfg::OnSelchangePointCount() {
  const int i = m_comboCount.GetCurSel();
  // Item 0 stands for the minimum, so with a minimum of 4 item 2 stores 6. The device learns of it
  // when the calibration is sent.
  if (i >= 0) m_trackCfg.pointNum = static_cast<uint8_t>(i + kMinTrackPoints);
}

void CDlgLFCfg::OnChkLfEnable() {
  if (!readFormForCheck(IDC_CHK_LF_ENABLE, m_bLfEnable)) return;
  m_trackCfg.enable = m_bLfEnable ? 1 : 0;
}

// Stores the marked spot with the dome's position at this moment, then moves to the next point.
// The dome must therefore be aimed before the button is pressed.
void CDlgLFCfg::OnBtnAddPoint() {
  if (!UpdateData(TRUE)) return;
  const int i = m_comboIndex.GetCurSel();
  if (i < 0 || i >= kMaxTrackPoints) return;
  readPtzInto(m_curPoint);
  m_trackCfg.points[i] = m_curPoint;
  int next = i + 1;
  // After the last point the index wraps to the first. Storing index 3, the fourth point, unlocks
  // the count list and goes on to index 4.
  if (i == kMaxTrackPoints - 1) {
    next = 0;
  } else if (i == 3 || i == 4) {
    // Four points make a calibration: from now on the count may be chosen. The count sent
    // changes only when it is chosen, and the combo shows the one that will be sent.
    m_comboCount.EnableWindow(TRUE);
    showCount();
  }
  // Setting the selection from code sends no change notification, so showPoint is called by hand
  // to keep the shown point in step with the list.
  m_comboIndex.SetCurSel(next);
  showPoint(next);
}

void CDlgLFCfg::OnBtnOk() {
  if (!UpdateData(TRUE)) return;
  if (!m_bTrackRead) {
    MessageBox("Get calibration failed");
    return;
  }
  // Sends the stored points; a spot marked but not added stays in m_curPoint and is not part of
  // it.
  writeTrack();
}

bool CDlgLFCfg::writeTrack() {
  // Clamped before narrowing to a byte: a typed 300 becomes 255, where the cast alone would wrap
  // it to 44.
  m_trackCfg.slaveChannel = static_cast<uint8_t>(std::clamp(m_iSlaveChan, 0, 255));
  const BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_TRACK_CFG, m_iMasterChan, &m_trackCfg,
                                     sizeof(m_trackCfg));
  if (ok) logf(TRUE, "MVNET_SET_TRACK_CFG %d num%d", m_trackCfg.enable, m_trackCfg.pointNum);
  else logf(FALSE, "MVNET_SET_TRACK_CFG %d", m_iMasterChan);
  // Moves on only after the device accepts, so after a failure calibrationEdits still reports the
  // changes as unsent.
  if (ok) m_trackSent = m_trackCfg;
  return ok;
}

// --- the mouse on the previews -----------------------------------------------------------

BOOL CDlgLFCfg::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_LBUTTONDOWN && msg->message != WM_LBUTTONUP)
    return CDialog::PreTranslateMessage(msg);
  // The high bit tells whether Ctrl is down at this moment.
  const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  POINT cursor;
  // Cursor and window rectangles are both in screen coordinates, so they can be compared directly,
  // whichever child the message was for.
  GetCursorPos(&cursor);
  RECT master, slave;
  m_master.GetWindowRect(&master);
  m_slave.GetWindowRect(&slave);
  double x = 0, y = 0;
  if (msg->message == WM_LBUTTONDOWN && FractionIn(master, cursor, &x, &y)) {
    if (ctrl) {
      // With Ctrl, a press in the master picture marks the spot for the point shown; it stays in
      // m_curPoint until stored.
      m_curPoint.x = CutToThousandths(x);
      m_curPoint.y = CutToThousandths(y);
      m_fX = m_curPoint.x;
      m_fY = m_curPoint.y;
      // Only the point's edits: a channel being typed stays.
      showOnly([&](CDataExchange* dx) {
        DDX_Text(dx, IDC_EDIT_POINT_X, m_fX);
        DDX_Text(dx, IDC_EDIT_POINT_Y, m_fY);
      });
    } else if (m_bModeRead && m_trackMode.mode == kTrackManual) {
      // Without Ctrl, a press in manual mode sends the clicked spot to the device at once, as
      // fractions of the picture, and keeps it only if accepted.
      MVNET_TRACK_MODE next = m_trackMode;
      next.x = static_cast<float>(x);
      next.y = static_cast<float>(y);
      const BOOL ok = MVNET_SetTrackMode(loginId, m_iMasterChan, &next);
      logf(ok, "MVNET_SetTrackMode");
      if (ok) m_trackMode = next;
      else MessageBox("Set track mode failed");
    }
  } else if (msg->message == WM_LBUTTONUP && ctrl && FractionIn(slave, cursor, &x, &y)) {
    // The dome is centred on the release of the button, and only while the slave preview runs,
    // because the zoom call works on its handle.
    if (m_lSlaveHandle >= 0) {
      SEL_ZOOM_FRAME f = CentreZoomFrame(slave, cursor);
      logf(MVNET_PTZSelZoomIn(m_lSlaveHandle, &f), "MVNET_PTZSelZoomIn");
    }
    // Puts the dome's position into the point being edited, which marks it as changed;
    // OnBtnAddPoint reads it afresh before storing.
    readPtzInto(m_curPoint);
  }
  // The message goes on to the base class even when it was used here, so the controls still get
  // their clicks.
  return CDialog::PreTranslateMessage(msg);
}
