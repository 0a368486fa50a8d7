/*
 * Runs two dialogs over a channel's records. The first edits a video-loss block lent by its opener
 * through m_pVideoLoss, hands the day and handling controls to CChannelAlarmDialog, and ends with
 * IDOK once they are stored. The second keeps its own copy of the text record in m_record: it
 * reads the record from the device on opening, moves one area at a time between record and
 * controls with showArea and storeArea, and sends the whole record back on 确定.
 */
#include "dlg_remote_video_lost.h"

#include <config/field_text.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>

using namespace mfc;
using namespace client::config;
using namespace mvnet::chanrec;

namespace {

// The constructor repeats these five ids in the same order, and the message map names 1185 again,
// so a changed id has to change in all three places.
constexpr UINT kLossHandling[5] = {1182, 1183, 1184, 1185, 1089};

// Assembled in a function because the handling and schedule controls come from shared helpers; the
// ids passed here are the ones the message map and the constructor use.
DialogTemplate videoLossTemplate() {
  DialogTemplate t{IDD_DLG_REMOTE_VIDEO_IN_LOST, "视频丢失报警", 680, 380, Units::Pixels, 0, {
    {IDC_VL_OK, Kind::DefButton, "确定", 440, 335, 100, 28, 0},
    {IDC_VL_EXIT, Kind::Button, "退出", 560, 335, 100, 28, 0},
  }};
  for (auto& c : HandlingControls(360, 10, kLossHandling, 1121)) t.controls.push_back(c);
  for (auto& c : ScheduleControls(10, 10, 1156, 1157, 1490, 1491)) t.controls.push_back(c);
  return t;
}
const DialogTemplateRegistrar kVideoLossTemplate(videoLossTemplate());

MFC_DIALOG_TEMPLATE({IDD_DLG_REMOTE_SHOW_STRING, "叠加字符", 420, 230, Units::Pixels, 0, {
  {0, Kind::GroupBox, "区域设置", 5, 5, 410, 170, 0},
  {0, Kind::Static, "显示区域", 15, 27, 70, 20, 0},
  {IDC_SS_AREA, Kind::DropList, "1\n2\n3\n4\n5\n6\n7\n8", 90, 25, 80, 24, 0},
  {IDC_SS_SHOW, Kind::Check, "显示字符", 190, 27, 100, 20, 0},
  {0, Kind::Static, "X坐标", 15, 62, 50, 20, 0},
  {IDC_SS_X, Kind::Edit, "", 70, 60, 70, 22, kNumber},
  {0, Kind::Static, "Y坐标", 160, 62, 50, 20, 0},
  {IDC_SS_Y, Kind::Edit, "", 215, 60, 70, 22, kNumber},
  {0, Kind::Static, "叠加字符", 15, 97, 70, 20, 0},
  {IDC_SS_TEXT, Kind::Edit, "", 90, 95, 310, 22, 0},
  {IDC_SS_STORE, Kind::Button, "设置", 300, 135, 100, 26, 0},
  {IDC_SS_OK, Kind::DefButton, "确定", 200, 190, 90, 28, 0},
  {IDC_SS_CANCEL, Kind::Button, "取消", 310, 190, 90, 28, 0},
}});

}  // namespace

// --- video loss ---

BEGIN_MESSAGE_MAP(CDlgRemoteVideoInLost, CDialog)
  ON_BN_CLICKED(IDC_VL_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_VL_EXIT, OnBtnExit)
  ON_BN_CLICKED(1185, OnCheckAlarmOut)
  ON_BN_CLICKED(1490, OnBtnConfirmDay)
  ON_BN_CLICKED(1491, OnBtnCopyDay)
  ON_CBN_SELCHANGE(1156, OnSelchangeDay)
  ON_NOTIFY(NM_CLICK, 1121, OnClickAlarmTree)
  ON_NOTIFY(TVN_KEYDOWN, 1121, OnClickAlarmTree)
END_MESSAGE_MAP()

CDlgRemoteVideoInLost::CDlgRemoteVideoInLost()
    : CChannelAlarmDialog(IDD_DLG_REMOTE_VIDEO_IN_LOST, {1156, 1157, 1490, 1491, {1182, 1183, 1184, 1185, 1089}, 1121}) {}

BOOL CDlgRemoteVideoInLost::OnInitDialog() {
  CDialog::OnInitDialog();
  // With no block to edit the dialog ends at once, before the pointer arithmetic below could start
  // from null.
  if (!m_pVideoLoss) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // Both pointers lead into the opener's block, so that memory must outlive the dialog. They are
  // set before initAlarmParts, which takes no arguments and has to find them in place.
  m_pHandling = m_pVideoLoss + kVlHandling;
  m_pSchedule = m_pVideoLoss + kVlSchedule;
  initAlarmParts();
  return TRUE;
}

void CDlgRemoteVideoInLost::OnBtnOk() {
  // A day that is not confirmed keeps the dialog open and leaves the handling unstored.
  if (!confirmDay()) return;
  storeHandling();
  EndDialog(IDOK);
}

void CDlgRemoteVideoInLost::OnBtnExit() { EndDialog(IDCANCEL); }

// --- OSD texts ---

BEGIN_MESSAGE_MAP(CDlgRemoteShowString, CDialog)
  ON_CBN_SELCHANGE(IDC_SS_AREA, OnSelchangeArea)
  ON_BN_CLICKED(IDC_SS_SHOW, OnCheckShow)
  ON_BN_CLICKED(IDC_SS_STORE, OnBtnStore)
  ON_BN_CLICKED(IDC_SS_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_SS_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

CDlgRemoteShowString::CDlgRemoteShowString() : CDialog(IDD_DLG_REMOTE_SHOW_STRING) {}

// GetCurSel gives -1 when nothing is selected; that and any index past the last area become 0, so
// the result can always be used as an offset into m_record.
int CDlgRemoteShowString::area() {
  const int k = static_cast<CComboBox*>(GetDlgItem(IDC_SS_AREA))->GetCurSel();
  return k >= 0 && k < kShowStringAreas ? k : 0;
}

BOOL CDlgRemoteShowString::OnInitDialog() {
  CDialog::OnInitDialog();
  static_cast<CComboBox*>(GetDlgItem(IDC_SS_AREA))->SetCurSel(0);
  DWORD got = 0;
  // A call that succeeds but returns fewer bytes than the record counts as a failure too.
  if (MVNET_GetDVRConfig(m_lLoginID, MVNET_GET_SHOWSTRING_V30, m_lDeviceChannel, m_record,
                         sizeof(m_record), &got) &&
      got == sizeof(m_record)) {
    showArea(0);
    return TRUE;
  }
  // Clears whatever a failed or short read left behind, so showArea below shows blank fields
  // instead of a partial record.
  std::fill(std::begin(m_record), std::end(m_record), uint8_t{0});
  if (g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_GET_SHOWSTRING_V30");
  // A record not read is never sent.
  GetDlgItem(IDC_SS_OK)->EnableWindow(FALSE);
  client::langBox("获取字符参数失败", "Failure to obtain character parameters", this);
  showArea(0);
  return TRUE;
}

// Loads area k from m_record into the controls. m_shownArea and the form watch are updated last,
// so later edits are measured against exactly what was loaded here.
void CDlgRemoteShowString::showArea(int k) {
  const uint8_t* a = m_record + showStringArea(k);
  const bool show = rd16(a + kSsShow) != 0;
  CheckDlgButton(IDC_SS_SHOW, show ? BST_CHECKED : BST_UNCHECKED);
  for (UINT id : {IDC_SS_TEXT, IDC_SS_X, IDC_SS_Y}) GetDlgItem(id)->EnableWindow(show);
  SetDlgItemText(IDC_SS_TEXT, FieldText(a + kSsText, kSsTextSize).c_str());
  SetDlgItemInt(IDC_SS_X, rd16(a + kSsX), FALSE);
  SetDlgItemInt(IDC_SS_Y, rd16(a + kSsY), FALSE);
  m_shownArea = k;
  m_areaForm.keep(*this);
}

// The combo box already holds the new choice when this runs, while m_shownArea still names the
// area whose controls are on screen. If LeaveShownItem returns false, the controls are not
// reloaded.
void CDlgRemoteShowString::OnSelchangeArea() {
  auto* areas = static_cast<CComboBox*>(GetDlgItem(IDC_SS_AREA));
  if (!client::config::LeaveShownItem(*areas, m_shownArea, m_areaForm.edited(*this), "设置", "Set",
                                      [this] { return storeArea(); }, this))
    return;
  showArea(area());
}

// Only enables or greys the fields; the flag reaches the record in storeArea.
void CDlgRemoteShowString::OnCheckShow() {
  const bool show = IsDlgButtonChecked(IDC_SS_SHOW) == BST_CHECKED;
  for (UINT id : {IDC_SS_TEXT, IDC_SS_X, IDC_SS_Y}) GetDlgItem(id)->EnableWindow(show);
}

// The WORD members set the limit: 65535 is accepted, 70000 makes UpdateData(TRUE) fail.
// CDialog::OnInitDialog also runs this the other way and puts 0 in both boxes, which showArea then
// overwrites.
void CDlgRemoteShowString::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_SS_X, m_x);
  DDX_Text(dx, IDC_SS_Y, m_y);
}

void CDlgRemoteShowString::OnBtnStore() { storeArea(); }

bool CDlgRemoteShowString::storeArea() {
  // A position beyond its 16-bit field is refused, not cut.
  if (!UpdateData(TRUE)) return false;
  // Writes to m_shownArea, not area(): during an area change the combo box already points at the
  // next one.
  uint8_t* a = m_record + showStringArea(m_shownArea);
  wr16(a + kSsShow, IsDlgButtonChecked(IDC_SS_SHOW) == BST_CHECKED ? 1 : 0);
  CString text;
  GetDlgItemText(IDC_SS_TEXT, text);
  // The length field takes the count SetFieldText returns, not the length of the typed text.
  const size_t n = SetFieldText(a + kSsText, kSsTextSize, text.GetString());
  wr16(a + kSsLength, static_cast<uint16_t>(n));
  wr16(a + kSsX, m_x);
  wr16(a + kSsY, m_y);
  // The stored values become the new baseline, so changing area right after a store finds nothing
  // edited.
  m_areaForm.keep(*this);
  return true;
}

// Stores the shown area first, then sends all areas in one call. The dialog stays open whether the
// device accepts the record or not; 取消 closes it.
void CDlgRemoteShowString::OnBtnOk() {
  if (!storeArea()) return;
  if (MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_SHOWSTRING_V30, m_lDeviceChannel, m_record, sizeof(m_record))) {
    if (g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_SET_SHOWSTRING_V30");
    return;
  }
  if (g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_SET_SHOWSTRING_V30");
  client::langBox("设置字符参数失败", "Failure to set character parameters", this);
}

void CDlgRemoteShowString::OnBtnCancel() { EndDialog(IDCANCEL); }
