/*
 * Lets the user switch analysis on four ATM rows and edit the foreign-object rule of one channel,
 * with the areas drawn over a live picture. OnInitDialog fills the rows from the control record,
 * picks the detection channel from them, then reads that channel's rule and starts the preview;
 * with no such channel the rule part stays idle. Edits gather in m_schedule, m_draw and the bound
 * members, and OnBtnSetRule folds them into m_rule and sends it, while OnBtnSetCtrl sends the rows
 * separately. Mouse handling changes m_draw under Lock(), and FaceDrawCallback copies it under the
 * same lock before painting.
 */
#include "dlg_face_recognition.h"

#include <algorithm>
#include <cstring>

#include <analysis/norm_shapes.h>
#include <analysis/overlay_geometry.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include "preview_mouse.h"
#include "preview_window.h"
#include "rule_dialog_parts.h"
#include "rule_painter.h"

using namespace mfc;
using namespace client::analysis;

namespace {

// FaceDrawCallback is static and registered with user data 0, so this pointer is how it reaches
// the dialog. It is set in OnInitDialog and handed to ForgetOpenDialog by both close and the
// destructor.
CDlgFaceRecognition* g_pFaceDlg = nullptr;  // under CDlgFaceRecognition::Lock()

constexpr COLORREF kDetectColour = 0x00FF00;  // RGB(0, 255, 0)
// A COLORREF keeps red in its lowest byte, then green, then blue, so 0x00FFFF is red plus green.
constexpr COLORREF kEntryColour = 0x00FFFF;   // RGB(255, 255, 0)
// Shown when the rule cannot be read at start-up, and again when the user tries to send a rule
// that was not read.
constexpr const char* kReadFailed = "获取异物粘贴失败";

// Lays the dialog out in pixels: a heading line, the ATM rows made in a loop, then the fixed
// controls. Labels share id 0 because no code looks them up.
mfc::DialogTemplate faceTemplate() {
  using K = Kind;
  std::vector<ControlTemplate> c = {
      {0, K::Static, "启用", 10, 8, 50, 18, 0},
      {0, K::Static, "通道类型", 70, 8, 90, 18, 0},
      {0, K::Static, "ATM通道模式", 170, 8, 120, 18, 0},
      {0, K::Static, "码流含智能信息", 300, 8, 110, 18, 0},
  };
  for (int r = 0; r < CDlgFaceRecognition::kRows; ++r) {
    // Rows fall at y 30, 58, 86 and 114; the button that sends them sits at 142, where a fifth row
    // would start, so raising kRows means moving what lies below.
    const int y = 30 + 28 * r;
    auto id = [](int v) { return static_cast<UINT>(v); };
    // The check and type ids run on from a base, one per row, while the mode and stream ids come
    // from tables. The message map and DoDataExchange count on the same numbering.
    c.push_back({id(IDC_CHK_ATM_ROW_ENABLE + r), K::Check, "启用", 10, y + 2, 55, 20, 0});
    c.push_back({id(IDC_CMB_ATM_ROW_TYPE + r), K::DropList, "", 70, y, 90, 100, 0});
    c.push_back({id(kAtmRowModeIds[r]), K::DropList, "", 170, y, 120, 100, 0});
    c.push_back({id(kAtmRowStreamIds[r]), K::DropList, "否\n是", 300, y, 70, 100, 0});
  }
  // Several lists are stored by item position, so their order is part of the data: the weekday is
  // the schedule's day index, the area type goes into DETECT_AREA::type, and picture size and
  // quality are sent as their index. The copy list has the whole week first, which shifts Monday
  // to 1.
  const std::vector<ControlTemplate> rest = {
      {IDC_BTN_ATM_SET_CTRL, K::Button, "设置", 380, 142, 50, 24, 0},
      {IDC_PIC_PREVIEW, K::Frame, "", 10, 176, 352, 288, 0},
      {0, K::Static, "按Ctrl键画监测区域（蓝色为检测区域黄色为进入区域）", 10, 470, 420, 20, 0},
      {0, K::Static, "请选择所画的监测类型", 10, 496, 150, 20, 0},
      {IDC_CMB_ATM_AREA_TYPE, K::DropList, "检测区域\n进入区域", 165, 494, 100, 30, 0},
      {0, K::Static, "日期", 450, 10, 40, 20, 0},
      {IDC_CMB_WEEKDAY, K::DropList, "星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天", 495, 8, 90, 200, 0},
      {0, K::Static, "时间段1", 450, 40, 60, 20, 0},
      {IDC_EDIT_HOUR11, K::Edit, "", 515, 38, 34, 22, kNumber},
      {IDC_EDIT_MIN11, K::Edit, "", 553, 38, 34, 22, kNumber},
      {IDC_EDIT_HOUR12, K::Edit, "", 600, 38, 34, 22, kNumber},
      {IDC_EDIT_MIN12, K::Edit, "", 638, 38, 34, 22, kNumber},
      {0, K::Static, "时间段2", 450, 66, 60, 20, 0},
      {IDC_EDIT_HOUR21, K::Edit, "", 515, 64, 34, 22, kNumber},
      {IDC_EDIT_MIN21, K::Edit, "", 553, 64, 34, 22, kNumber},
      {IDC_EDIT_HOUR22, K::Edit, "", 600, 64, 34, 22, kNumber},
      {IDC_EDIT_MIN22, K::Edit, "", 638, 64, 34, 22, kNumber},
      {IDC_BTN_TIME_OK, K::Button, "确定", 685, 50, 50, 24, 0},
      {0, K::Static, "复制到", 450, 96, 50, 20, 0},
      {IDC_CMB_COPY_WEEKDAY, K::DropList, "整个星期\n星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天",
       505, 94, 90, 220, 0},
      {IDC_BTN_DAY_COPY, K::Button, "复制", 605, 94, 50, 24, 0},
      {IDC_CHK_MONITOR_ALARM, K::Check, "监视器上警告", 450, 130, 110, 20, 0},
      {IDC_CHK_VOICE_ALARM, K::Check, "声音警告", 565, 130, 90, 20, 0},
      {IDC_CHK_UPLOAD_CENTER, K::Check, "上传中心", 660, 130, 90, 20, 0},
      {IDC_CHK_EMAIL_JPEG, K::Check, "Email jpeg", 755, 130, 100, 20, 0},
      {IDC_CHK_ALARM_OUT, K::Check, "触发报警输出:", 450, 156, 120, 20, 0},
      {IDC_LIST_ALARM_OUT, K::ListBox, "", 450, 180, 150, 150, 0},
      {0, K::Static, "录像通道", 620, 156, 80, 20, 0},
      {IDC_LIST_RECORD_CHAN, K::ListBox, "", 620, 180, 150, 150, 0},
      {0, K::Static, "图片上传中心", 450, 344, 100, 20, 0},
      {IDC_CMB_PIC_UPLOAD, K::DropList, "否\n是", 555, 342, 80, 100, 0},
      {0, K::Static, "图片分辨率", 450, 372, 100, 20, 0},
      {IDC_CMB_PIC_SIZE, K::DropList, "CIF\nQCIF\nD1\nUXG\nSVGA\nHD720p\nVGA", 555, 370, 80, 200, 0},
      {0, K::Static, "图片质量", 450, 400, 100, 20, 0},
      {IDC_CMB_PIC_QUALITY, K::DropList, "最好\n较好\n一般", 555, 398, 80, 100, 0},
      {IDC_BTN_ATM_SET_RULE, K::Button, "设置", 700, 430, 60, 26, 0},
      {IDCANCEL, K::Button, "退出", 780, 494, 60, 26, 0},
  };
  c.insert(c.end(), rest.begin(), rest.end());
  return {IDD_DLG_FACE_RECOGNITION, "人脸识别", 860, 530, Units::Pixels, 0, std::move(c)};
}
// Being a namespace-scope object, it registers the template during static initialisation, without
// a call from the dialog.
const mfc::DialogTemplateRegistrar kFaceTemplate(faceTemplate());

// Gives the value attached to the selected item, or the caller's fallback when nothing is
// selected. OnBtnSetCtrl passes the entry's present value, so an atmMode of 1 with no item
// selected goes back as 1.
int selectedData(const CComboBox& combo, int none) {
  const int sel = combo.GetCurSel();
  return sel >= 0 ? static_cast<int>(combo.GetItemData(sel)) : none;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgFaceRecognition, CDialog)
  ON_BN_CLICKED(IDC_CHK_ATM_ROW_ENABLE, OnChkRowEnable)
  ON_BN_CLICKED(IDC_CHK_ATM_ROW_ENABLE + 1, OnChkRowEnable)
  ON_BN_CLICKED(IDC_CHK_ATM_ROW_ENABLE + 2, OnChkRowEnable)
  ON_BN_CLICKED(IDC_CHK_ATM_ROW_ENABLE + 3, OnChkRowEnable)
  ON_BN_CLICKED(IDC_CHK_ALARM_OUT, OnChkAlarmOut)
  ON_CBN_SELCHANGE(IDC_CMB_WEEKDAY, OnSelchangeDay)
  ON_BN_CLICKED(IDC_BTN_TIME_OK, OnBtnTimeOk)
  ON_BN_CLICKED(IDC_BTN_DAY_COPY, OnBtnDayCopy)
  ON_BN_CLICKED(IDC_BTN_ATM_SET_RULE, OnBtnSetRule)
  ON_BN_CLICKED(IDC_BTN_ATM_SET_CTRL, OnBtnSetCtrl)
  ON_BN_CLICKED(IDCANCEL, OnBtnExit)
END_MESSAGE_MAP()

std::mutex& CDlgFaceRecognition::Lock() {
  // A function-local static is built once, on first use, even when two threads arrive together, so
  // the display thread and the dialog share one mutex.
  static std::mutex m;
  return m;
}

CDlgFaceRecognition::CDlgFaceRecognition() : CDlgVcaBase(IDD_DLG_FACE_RECOGNITION) {}

// The dialog is forgotten before the preview stops, so a late callback does not copy from an
// object being destroyed. After close the handle is already -1 and nothing is stopped twice.
CDlgFaceRecognition::~CDlgFaceRecognition() {
  ForgetOpenDialog(Lock(), g_pFaceDlg, this);
  if (m_lPlayHandle >= 0) MVNET_StopRealPlay(m_lPlayHandle);
}

void CDlgFaceRecognition::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  for (int r = 0; r < kRows; ++r) {
    DDX_Control(dx, IDC_CMB_ATM_ROW_TYPE + r, m_comboType[r]);
    DDX_Control(dx, kAtmRowModeIds[r], m_comboMode[r]);
    DDX_Control(dx, kAtmRowStreamIds[r], m_comboStream[r]);
    DDX_Check(dx, IDC_CHK_ATM_ROW_ENABLE + r, m_bRowEnable[r]);
  }
  DDX_Control(dx, IDC_CMB_ATM_AREA_TYPE, m_comboAreaType);
  DDX_Control(dx, IDC_CMB_WEEKDAY, m_comboDay);
  DDX_Control(dx, IDC_CMB_COPY_WEEKDAY, m_comboCopyDay);
  DDX_Control(dx, IDC_CMB_PIC_UPLOAD, m_comboPicUpload);
  DDX_Control(dx, IDC_CMB_PIC_SIZE, m_comboPicSize);
  DDX_Control(dx, IDC_CMB_PIC_QUALITY, m_comboPicQuality);
  DDX_Control(dx, IDC_LIST_RECORD_CHAN, m_listRecordChan);
  DDX_Control(dx, IDC_LIST_ALARM_OUT, m_listAlarmOut);
  DDX_Control(dx, IDC_PIC_PREVIEW, m_preview);
  // The five handling checks are bound by consecutive ids; showRule and OnChkAlarmOut take slot 3
  // as the alarm output check.
  for (int i = 0; i < 5; ++i) DDX_Check(dx, IDC_CHK_MONITOR_ALARM + i, m_bHandle[i]);
  DDX_DaySegments(dx, m_day);
}

void CDlgFaceRecognition::logCall(BOOL ok, const char* text) { LogVcaCall(deviceIndex, ok, text, 0); }

// Points into m_VcaCtrlCfg itself, so writing through the result changes the record that
// OnBtnSetCtrl sends. Rows count from 0 but the offset helper is given row + 1: row 0 asks for
// entry 1, row 3 for entry 4.
MVNET_VCA_CTRL_ENTRY* CDlgFaceRecognition::entry(int row) {
  return reinterpret_cast<MVNET_VCA_CTRL_ENTRY*>(m_VcaCtrlCfg.data +
                                                 mvnet::layout::vcaCtrlEntryOffset(row + 1));
}

// --- start-up -------------------------------------------------------------------------------

BOOL CDlgFaceRecognition::OnInitDialog() {
  // The base call comes first because it binds the control members through DoDataExchange; the
  // combos below are unusable before that.
  CDialog::OnInitDialog();
  m_preview.GetWindowRect(&m_previewScreenRect);
  {
    // Pointer and preview size are set under one lock, so a callback that finds the dialog also
    // finds the size it scales the areas to.
    std::lock_guard lk(Lock());
    g_pFaceDlg = this;
    m_draw.width = m_previewScreenRect.right - m_previewScreenRect.left;
    m_draw.height = m_previewScreenRect.bottom - m_previewScreenRect.top;
  }
  // With no device record the count stays 0 and the alarm output list is filled for no outputs.
  if (const DEVICE_RECORD* dev = client::MainWindow::Device(deviceIndex))
    m_iAlarmOutCount = ClampCount(dev->alarmOutCount, kMaxAlarmOutputs);
  for (int r = 0; r < kRows; ++r) {
    // The device's values travel as item data, not as list positions: type 5, and modes 0 and 2.
    m_comboType[r].SetItemData(m_comboType[r].AddString("ATM"), 5);
    m_comboMode[r].SetItemData(m_comboMode[r].AddString("ATM 异物粘贴"), 0);
    m_comboMode[r].SetItemData(m_comboMode[r].AddString("ATM 人脸"), 2);
    const MVNET_VCA_CTRL_ENTRY* e = entry(r);
    m_bRowEnable[r] = e->enable ? 1 : 0;
    m_comboStream[r].SetCurSel(e->streamWithVca ? 1 : 0);
    SelectItemData(m_comboType[r], e->vcaType, 1);
    SelectItemData(m_comboMode[r], e->atmMode, 10);
  }
  // The checks must show the record before OnChkRowEnable runs, since it reads them back from the
  // screen. The other way round, it would overwrite m_bRowEnable with the still empty checks.
  UpdateData(FALSE);
  OnChkRowEnable();
  // The foreign-object channel: the last enabled ATM row in that mode.
  for (int r = 0; r < kRows; ++r) {
    const MVNET_VCA_CTRL_ENTRY* e = entry(r);
    // A later row replaces an earlier one: with startChannel 1 and rows 0 and 2 both qualifying,
    // the result is channel 3.
    if (e->enable && e->vcaType == 5 && e->atmMode == 0) m_iDetectChannel = startChannel + r;
  }
  // Without a detection channel the dialog still opens for the row switches, but no rule is read,
  // no preview starts and drawing is ignored.
  if (m_iDetectChannel < 0) return TRUE;
  DWORD returned = 0;
  m_bRuleRead = MVNET_GetDVRConfig(loginId, MVNET_GET_DETECT_RULECFG, m_iDetectChannel, &m_rule,
                                   sizeof(m_rule), &returned) != FALSE;
  logCall(m_bRuleRead, "MVNET_GET_DETECT_RULECFG");
  if (!m_bRuleRead) {
    // Whatever a failed call left in the record is dropped, so the form shows an empty rule;
    // m_bRuleRead stays false and keeps OnBtnSetRule from sending it.
    m_rule = {};
    AfxMessageBox(kReadFailed);
  }
  showRule();
  startPreview();
  return TRUE;
}

void CDlgFaceRecognition::showRule() {
  m_comboDay.SetCurSel(0);
  m_comboCopyDay.SetCurSel(0);
  // Day edits and copies work on m_schedule; m_rule keeps the schedule as read until OnBtnSetRule
  // copies it back.
  std::memcpy(m_schedule, m_rule.schedule, sizeof(m_schedule));
  m_shownDay = 0;
  ShowDay(m_schedule, 0, m_day);
  HandleChecks(m_rule.handleType, m_bHandle);
  FillCheckList(m_listAlarmOut, "输出%d", m_iAlarmOutCount, m_rule.alarmOut);
  m_listAlarmOut.EnableWindow(m_bHandle[3] != 0);
  FillCheckList(m_listRecordChan, "通道%d", ClampCount(channelCount, kMaxRecordChannels), m_rule.recordChan);
  m_comboPicUpload.SetCurSel(m_rule.picUpload ? 1 : 0);
  // A value beyond the list falls back to the first item, which is then what gets sent: 9 shows as
  // CIF and goes back as 0.
  m_comboPicSize.SetCurSel(m_rule.picResolution < 7 ? m_rule.picResolution : 0);
  m_comboPicQuality.SetCurSel(m_rule.picQuality < 3 ? m_rule.picQuality : 0);
  {
    std::lock_guard lk(Lock());
    m_draw.count = ClampCount(m_rule.areaNum, kMaxDetectAreas);
    std::copy(std::begin(m_rule.areas), std::end(m_rule.areas), m_draw.areas);
  }
  m_comboAreaType.SetCurSel(0);
  // Puts the members filled above, such as the day's times and the handling checks, on the screen
  // in one go.
  UpdateData(FALSE);
}

// Needs m_iDetectChannel to be set. If only the callback registration fails, the picture keeps
// running and the areas are simply not framed on it.
void CDlgFaceRecognition::startPreview() {
  m_lPlayHandle = StartLivePreview(loginId, m_iDetectChannel, m_preview);
  if (m_lPlayHandle < 0) {
    AfxMessageBox("预览失败");
    return;
  }
  if (!MVNET_RigisterDrawFun(m_lPlayHandle, FaceDrawCallback, 0)) {
    logCall(FALSE, "MVNET_RigisterDrawFun Fail");
    AfxMessageBox("设置预览画图回调失败");
  }
}

void CDlgFaceRecognition::close() {
  // The message box below runs its own message loop, so a second exit request can arrive while the
  // first is in progress; the flag turns it away.
  if (m_bClosed) return;
  m_bClosed = true;
  // Forgetting comes before stopping, so a callback that still arrives finds a null pointer and
  // returns. This function holds no lock during the stop call, as the callback itself needs
  // Lock().
  ForgetOpenDialog(Lock(), g_pFaceDlg, this);
  if (m_lPlayHandle >= 0) {
    if (!MVNET_StopRealPlay(m_lPlayHandle)) AfxMessageBox("停止预览失败");
    m_lPlayHandle = -1;
  }
  EndDialog(IDCANCEL);
}

void CDlgFaceRecognition::OnCancel() { close(); }
void CDlgFaceRecognition::OnBtnExit() { close(); }

// --- switches -------------------------------------------------------------------------------

// Only the rows' checks: a schedule field that fails its check is the rule's to report.
void CDlgFaceRecognition::OnChkRowEnable() {
  for (int r = 0; r < kRows; ++r) {
    m_bRowEnable[r] = IsDlgButtonChecked(IDC_CHK_ATM_ROW_ENABLE + r) == BST_CHECKED ? 1 : 0;
    // A greyed combo keeps its selection, so OnBtnSetCtrl still writes the type and mode of a row
    // that is switched off.
    m_comboType[r].EnableWindow(m_bRowEnable[r] != 0);
    m_comboMode[r].EnableWindow(m_bRowEnable[r] != 0);
    m_comboStream[r].EnableWindow(m_bRowEnable[r] != 0);
  }
}

// Overwrites the rows' fields in the record given by the opener and sends the whole record, so
// everything else in it goes back unchanged. The detection channel found at start-up is not worked
// out again here.
void CDlgFaceRecognition::OnBtnSetCtrl() {
  if (!UpdateData(TRUE)) return;  // the failed check has shown its box
  for (int r = 0; r < kRows; ++r) {
    MVNET_VCA_CTRL_ENTRY* e = entry(r);
    e->enable = m_bRowEnable[r] ? 1 : 0;
    // GetCurSel gives -1 when nothing is selected; max turns that into 0 before the cast, which
    // would otherwise make 255 of it.
    e->streamWithVca = static_cast<uint8_t>(std::max(0, m_comboStream[r].GetCurSel()));
    e->vcaType = static_cast<uint8_t>(selectedData(m_comboType[r], e->vcaType));
    e->atmMode = static_cast<uint8_t>(selectedData(m_comboMode[r], e->atmMode));
  }
  const BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_VCA_CTRLCFG, 0, &m_VcaCtrlCfg, sizeof(m_VcaCtrlCfg));
  logCall(ok, "MVNET_SET_VCA_CTRLCFG");
  AfxMessageBox(ok ? "设置智能控制成功" : "设置智能控制失败");
}

// --- schedule, handling, the rule -----------------------------------------------------------

void CDlgFaceRecognition::OnChkAlarmOut() {
  if (!readFormForCheck(IDC_CHK_ALARM_OUT, m_bHandle[3])) return;
  // Greying the list does not clear its ticks, and OnBtnSetRule collects them whether or not the
  // check is set.
  m_listAlarmOut.EnableWindow(m_bHandle[3] != 0);
}

// A day change fills the time edits with that day (times typed for the day left are kept or
// dropped as the user says); what else was ticked or typed stays.
void CDlgFaceRecognition::OnSelchangeDay() {
  // m_shownDay must still be the day being left here, because the typed times belong to it; it
  // moves to the new day only after this succeeds.
  if (!readFormForCombo(m_comboDay, m_shownDay, DayEdits(m_schedule, m_shownDay, m_day, this))) return;
  m_shownDay = std::clamp(m_comboDay.GetCurSel(), 0, kScheduleDays - 1);
  ShowDay(m_schedule, m_shownDay, m_day);
  showOnly([&](CDataExchange* dx) { DDX_DaySegments(dx, m_day); });
}

// Stores the typed times in m_schedule only; the device gets them when the rule is sent.
void CDlgFaceRecognition::OnBtnTimeOk() {
  if (!UpdateData(TRUE)) return;
  StoreEditedDay(m_schedule, m_shownDay, m_day, this);
}

void CDlgFaceRecognition::OnBtnDayCopy() {
  // The source is the day as m_schedule holds it, so times still only in the edits are not part of
  // the copy.
  CopyDay(m_schedule, m_shownDay, std::max(0, m_comboCopyDay.GetCurSel()));
}

void CDlgFaceRecognition::OnBtnSetRule() {
  if (m_iDetectChannel < 0) return;  // no foreign-object channel, no rule
  // A rule never read is not written over the device's.
  if (!m_bRuleRead) {
    AfxMessageBox(kReadFailed);
    return;
  }
  if (!UpdateData(TRUE)) return;
  // Each combo index is sent as the value itself, with no selection counting as 0.
  m_rule.picUpload = static_cast<uint8_t>(std::max(0, m_comboPicUpload.GetCurSel()));
  m_rule.picResolution = static_cast<uint16_t>(std::max(0, m_comboPicSize.GetCurSel()));
  m_rule.picQuality = static_cast<uint16_t>(std::max(0, m_comboPicQuality.GetCurSel()));
  m_rule.handleType = HandleBits(m_bHandle);
  ReadCheckList(m_listAlarmOut, m_iAlarmOutCount, m_rule.alarmOut);
  DaySegments shown;
  std::copy(std::begin(m_day), std::end(m_day), shown.v);
  // The shown day's times are taken from the edits here, so they are sent even if the time button
  // was not pressed. This has to precede the memcpy into m_rule.
  StoreDay(m_schedule, m_shownDay, shown);
  std::memcpy(m_rule.schedule, m_schedule, sizeof(m_schedule));
  ReadCheckList(m_listRecordChan, ClampCount(channelCount, kMaxRecordChannels), m_rule.recordChan);
  {
    // The lock covers just the copy and is released before the device call, so painting does not
    // wait for the network.
    std::lock_guard lk(Lock());
    m_rule.areaNum = static_cast<uint8_t>(m_draw.count);
    std::copy(std::begin(m_draw.areas), std::end(m_draw.areas), m_rule.areas);
  }
  const BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_DETECT_RULECFG, m_iDetectChannel, &m_rule, sizeof(m_rule));
  logCall(ok, "MVNET_SET_DETECT_RULECFG");
  AfxMessageBox(ok ? "设置异物粘贴成功" : "设置异物粘贴失败");
}

// --- drawing areas --------------------------------------------------------------------------

BOOL CDlgFaceRecognition::PreTranslateMessage(MSG* msg) {
  // Mouse messages are examined before they are dispatched to the child window under the cursor.
  // Returning TRUE swallows a message; anything not used for drawing goes on to the base class.
  const UINT m = msg->message;
  if (m != WM_LBUTTONDOWN && m != WM_MOUSEMOVE && m != WM_LBUTTONUP && m != WM_RBUTTONDOWN)
    return CDialog::PreTranslateMessage(msg);
  // Handled before the Ctrl and position tests, so a release ends the drawing even outside the
  // preview or with Ctrl already up.
  if (m == WM_LBUTTONUP) {
    m_bDrawing = m_bRefused = false;
    return CDialog::PreTranslateMessage(msg);
  }
  bool inside = false, ctrl = false;
  NORM_POINT at{};
  ReadCursorOn(m_preview, &inside, &at, &ctrl);
  // A drag that leaves the picture or loses Ctrl keeps its last size and carries on when both
  // return, as long as no release was seen.
  if (!ctrl || !inside || m_iDetectChannel < 0) return CDialog::PreTranslateMessage(msg);
  if (m == WM_LBUTTONDOWN) {
    if (m_bRefused) return TRUE;
    // The result is carried out of the locked block because the message box waits for the user,
    // and the display thread would block on the lock all that time.
    bool full;
    {
      std::lock_guard lk(Lock());
      full = m_draw.count >= kMaxDetectAreas;
      if (!full) {
        const int type = std::max(0, m_comboAreaType.GetCurSel());
        // The area starts at the pressed point with no size and counts at once: with two areas
        // present it becomes areas[2] and the count 3, which is how the moves below find it.
        m_draw.areas[m_draw.count++] = {at.x, at.y, 0, 0, static_cast<uint8_t>(type), {}};
      }
    }
    if (full) {
      // Set before the box opens, since the box pumps messages and another press could come
      // through here meanwhile.
      m_bRefused = true;
      AfxMessageBox("最多有8个监测区域");
      return TRUE;
    }
    m_bDrawing = true;
    return TRUE;
  }
  if (m == WM_MOUSEMOVE) {
    if (!m_bDrawing) return CDialog::PreTranslateMessage(msg);
    std::lock_guard lk(Lock());
    if (m_draw.count > 0) {
      DETECT_AREA& a = m_draw.areas[m_draw.count - 1];
      // The pressed corner stays in x and y, and each move replaces the size with the distance
      // from it.
      a.width = at.x - a.x;
      a.height = at.y - a.y;
    }
    return TRUE;
  }
  // Ctrl + right click: every area goes.
  std::lock_guard lk(Lock());
  // This empties only the dialog's copy; the device keeps its areas until OnBtnSetRule sends the
  // count of 0.
  m_draw.count = 0;
  std::fill(std::begin(m_draw.areas), std::end(m_draw.areas), DETECT_AREA{});
  return TRUE;
}

void CDlgFaceRecognition::FaceDrawCallback(LONG, HDC dc, DWORD) {
  // Painting works on a copy, so the lock is held briefly and the dialog may change or go away
  // while the frames are drawn.
  DrawState st;
  {
    std::lock_guard lk(Lock());
    if (g_pFaceDlg == nullptr) return;
    st = g_pFaceDlg->m_draw;
  }
  BeginOverlay(dc);
  for (int i = 0; i < st.count && i < kMaxDetectAreas; ++i) {
    const DETECT_AREA& a = st.areas[i];
    // Only types 0 and 1 have a colour; an area read from the device with another type is left
    // unframed but still goes back with the rule.
    if (a.type > 1) continue;
    RECT box;
    // The area is scaled to the preview size noted at start-up; one that gives no box is skipped
    // and the rest are still drawn.
    if (!PlanSizeBox({a.x, a.y, a.width, a.height}, st.width, st.height, &box)) continue;
    PaintSizeBoxes(dc, &box, 1, a.type == 0 ? kDetectColour : kEntryColour);
  }
}
