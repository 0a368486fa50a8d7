/*
 * Edits one channel's motion block in place through m_pMotion, which the caller sets before
 * opening the dialog. In set mode the mouse draws up to four rectangles, and OnBtnOk has
 * FillMotionGrid put them into the stored grid; show mode draws the grid as stored. Handling,
 * alarm outputs and schedule are run by CChannelAlarmDialog on pointers into the same block.
 * Record channels wait in m_recordChannels until OK, which writes but does not close the dialog.
 */
#include "dlg_remote_motion_detect.h"

#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <mvnet/channel_records.h>

#include <algorithm>

using namespace mfc;
using namespace client::config;
using namespace mvnet::chanrec;

namespace {

// The constructor repeats these ids in the same order, and the message map ties 1185 to
// OnCheckAlarmOut, so they have to change together.
constexpr UINT kHandling[5] = {1182, 1183, 1184, 1185, 1089};

DialogTemplate motionTemplate() {
  DialogTemplate t{IDD_DLG_REMOTE_MOTION_DETECT, "移动侦测设置", 720, 670, Units::Pixels, 0, {
    {IDC_MD_VIDEO, Kind::Frame, "", 10, 10, 352, 288, kBorder},
    {IDC_MD_SHOW, Kind::Check, "显示移动侦测区域", 10, 305, 160, 22, kDisabled},
    {IDC_MD_SET, Kind::Check, "设置移动侦测区域", 180, 305, 160, 22, kDisabled},
    {0, Kind::Static, "注：按“Ctrl”键拖动鼠标选择区域", 10, 330, 340, 20, 0},
    {0, Kind::Static, "灵敏度", 380, 12, 60, 20, 0},
    {IDC_MD_SENSITIVITY, Kind::DropList, "关闭\n0--最低\n1\n2\n3\n4\n5--最高", 445, 10, 120, 24, 0},
    {0, Kind::Static, "区域精确度", 380, 42, 60, 20, kHidden},
    {IDC_MD_PRECISION, Kind::DropList, "32*32\n64*64\n96*96", 445, 40, 120, 24, kHidden},
    {0, Kind::GroupBox, "触发录像通道", 380, 250, 320, 120, 0},
    {IDC_MD_RECORD_TREE, Kind::Tree, "", 390, 270, 300, 90, kCheckBoxes},
    {IDC_MD_OK, Kind::DefButton, "确定", 450, 600, 100, 28, kDisabled},
    {IDC_MD_EXIT, Kind::Button, "退出", 570, 600, 100, 28, 0},
  }};
  for (auto& c : HandlingControls(380, 72, kHandling, 1121)) t.controls.push_back(c);
  for (auto& c : ScheduleControls(10, 355, 1030, 1029, 1488, 1489)) t.controls.push_back(c);
  return t;
}
const DialogTemplateRegistrar kMotionTemplate(motionTemplate());

}  // namespace

BEGIN_MESSAGE_MAP(CDlgRemoteMotionDetect, CDialog)
  ON_BN_CLICKED(IDC_MD_SHOW, OnCheckShow)
  ON_BN_CLICKED(IDC_MD_SET, OnCheckSet)
  ON_BN_CLICKED(IDC_MD_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_MD_EXIT, OnBtnExit)
  ON_BN_CLICKED(1185, OnCheckAlarmOut)
  ON_BN_CLICKED(1488, OnBtnConfirmDay)
  ON_BN_CLICKED(1489, OnBtnCopyDay)
  ON_CBN_SELCHANGE(1030, OnSelchangeDay)
  ON_CBN_SELCHANGE(IDC_MD_PRECISION, OnSelchangePrecision)
  ON_NOTIFY(NM_CLICK, 1121, OnClickAlarmTree)
  ON_NOTIFY(TVN_KEYDOWN, 1121, OnClickAlarmTree)
  ON_NOTIFY(NM_CLICK, IDC_MD_RECORD_TREE, OnClickRecordTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_MD_RECORD_TREE, OnClickRecordTree)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgRemoteMotionDetect::CDlgRemoteMotionDetect()
    : CChannelAlarmDialog(IDD_DLG_REMOTE_MOTION_DETECT, {1030, 1029, 1488, 1489, {1182, 1183, 1184, 1185, 1089}, 1121}) {}

CDlgRemoteMotionDetect::~CDlgRemoteMotionDetect() { m_preview.stop(); }

BOOL CDlgRemoteMotionDetect::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without a block the dialog ends before any offset is used, and its OK button is still
  // disabled.
  if (!m_pMotion) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_pHandling = m_pMotion + kMdHandling;
  m_pSchedule = m_pMotion + kMdSchedule;
  const uint8_t s = m_pMotion[kMdSensitivity];
  // The off value shows item 0 and levels 0 to 5 show items 1 to 6, so a stored 3 selects item 4.
  // Any other value selects nothing, and OnBtnOk then leaves the byte as it was.
  static_cast<CComboBox*>(GetDlgItem(IDC_MD_SENSITIVITY))->SetCurSel(s == kSensitivityOff ? 0 : s <= 5 ? s + 1 : -1);
  m_iCellSize = 16;
  if (!m_preview.start(IDC_MD_VIDEO, m_lLoginID, m_lDeviceChannel)) {
    if (g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_RealPlay");
    client::langBox("网络连接失败!", "Connect failed!", this);
  }
  m_bSetting = m_bAreaChanged = false;
  initAlarmParts();
  // Tree clicks change this copy, so the block keeps its record channels until OK.
  for (int i = 0; i < 64; ++i) m_recordChannels[i] = m_pMotion[kMdRecordChannels + i];
  if (auto* t = static_cast<CTreeCtrl*>(GetDlgItem(IDC_MD_RECORD_TREE)))
    FillRecordChannelTree(*t, m_iDeviceIndex, m_recordChannels);
  for (UINT id : {IDC_MD_SHOW, IDC_MD_SET, IDC_MD_OK}) GetDlgItem(id)->EnableWindow(TRUE);
  return TRUE;
}

// Reads the block and not the dragged rectangles, so a drag shows up here only after OnBtnOk has
// stored it.
PreviewDrawArea::Shapes CDlgRemoteMotionDetect::cellShapes() const {
  return MotionCellShapes(m_pMotion, m_iCellSize, PreviewDrawArea::kWidth, PreviewDrawArea::kHeight);
}

void CDlgRemoteMotionDetect::showDrag() {
  PreviewDrawArea::Shapes s;
  s.edges.assign(m_drawn, m_drawn + m_iCount);
  m_preview.setShapes(std::move(s));
}

void CDlgRemoteMotionDetect::OnCheckShow() {
  if (!m_preview.running()) return;
  if (IsDlgButtonChecked(IDC_MD_SET) == BST_CHECKED) {
    CheckDlgButton(IDC_MD_SET, BST_UNCHECKED);
    // Leaving set mode keeps the rectangles and m_bAreaChanged, so OK still applies what was
    // drawn.
    m_bSetting = false;
  }
  if (IsDlgButtonChecked(IDC_MD_SHOW) == BST_CHECKED) {
    m_preview.setShapes(cellShapes());
    m_preview.drawAfterPause();
  } else {
    m_preview.drawNone();
  }
}

void CDlgRemoteMotionDetect::OnCheckSet() {
  if (!m_preview.running()) return;
  if (IsDlgButtonChecked(IDC_MD_SHOW) == BST_CHECKED) CheckDlgButton(IDC_MD_SHOW, BST_UNCHECKED);
  m_preview.drawNone();
  if (IsDlgButtonChecked(IDC_MD_SET) == BST_CHECKED) {
    // A new round of drawing starts with no rectangles. From here on OK rewrites the grid, even if
    // nothing is drawn.
    m_iCount = 0;
    m_bSetting = true;
    m_bAreaChanged = true;
  } else {
    m_bSetting = false;
  }
}

POINT CDlgRemoteMotionDetect::snapped(CPoint mouse) const {
  POINT p = PreviewPoint(mouse);
  // Rounds down to a cell corner: 120 becomes 112 with cells of 16, and 96 with cells of 32.
  return {p.x / m_iCellSize * m_iCellSize, p.y / m_iCellSize * m_iCellSize};
}

void CDlgRemoteMotionDetect::OnLButtonDown(UINT flags, CPoint point) {
  if (!m_bSetting || !(flags & MK_CONTROL)) return;
  // When four are drawn, the next press reuses slot 0 and the count drops to 1, so the other three
  // are given up.
  const int k = m_iCount < 4 ? m_iCount : 0;
  const POINT p = snapped(point);
  m_stored[k] = {p.x, p.y, p.x, p.y};
  m_drawn[k] = {p.x, p.y, p.x + 1, p.y + 1};
  m_iCount = k + 1;
  showDrag();
  m_preview.drawNow();
}

void CDlgRemoteMotionDetect::OnMouseMove(UINT flags, CPoint point) {
  // The count check keeps m_iCount - 1 from going below 0 when Ctrl joins a press that began
  // without it.
  if (!m_bSetting || !(flags & MK_CONTROL) || !(flags & MK_LBUTTON) || m_iCount == 0) return;
  const POINT p = snapped(point);
  m_stored[m_iCount - 1].right = m_drawn[m_iCount - 1].right = p.x;
  m_stored[m_iCount - 1].bottom = m_drawn[m_iCount - 1].bottom = p.y;
  showDrag();
}

void CDlgRemoteMotionDetect::OnTimer(UINT_PTR id) { m_preview.onTimer(id); }

void CDlgRemoteMotionDetect::OnSelchangePrecision() {
  static const int kCells[] = {8, 16, 32};
  const int p = static_cast<CComboBox*>(GetDlgItem(IDC_MD_PRECISION))->GetCurSel();
  // Falls back to 16 when nothing is selected; the size must never be 0, since snapped() divides
  // by it.
  m_iCellSize = p >= 0 && p < 3 ? kCells[p] : 16;
}

void CDlgRemoteMotionDetect::OnClickRecordTree(NMHDR* nm, LRESULT* result) {
  if (auto* t = static_cast<CTreeCtrl*>(GetDlgItem(IDC_MD_RECORD_TREE))) CheckTree(*t).onNotify(nm, m_recordChannels, 64);
  // A result of 0 lets the tree go on with its own handling of the click or key.
  if (result) *result = 0;
}

void CDlgRemoteMotionDetect::OnBtnOk() {
  // Confirming the shown day comes first, so a refused day stops this handler before it writes
  // anything itself.
  if (!confirmDay()) return;
  // If set mode was never entered, the grid bytes stay exactly as read.
  if (m_bAreaChanged) {
    FillMotionGrid(m_pMotion, m_stored, m_iCount, m_iCellSize);
  }
  const int s = static_cast<CComboBox*>(GetDlgItem(IDC_MD_SENSITIVITY))->GetCurSel();
  // The reverse of the mapping in OnInitDialog: item 4 is stored as 3.
  if (s >= 0) m_pMotion[kMdSensitivity] = s == 0 ? kSensitivityOff : static_cast<uint8_t>(s - 1);
  // The precision list is hidden and never chosen: byte 6146 stays as read.
  storeHandling();
  // Any nonzero entry is stored as 1.
  for (int i = 0; i < 64; ++i) m_pMotion[kMdRecordChannels + i] = m_recordChannels[i] ? 1 : 0;
  // What show mode draws follows the stored grid.
  if (IsDlgButtonChecked(IDC_MD_SHOW) == BST_CHECKED) m_preview.setShapes(cellShapes());
}

void CDlgRemoteMotionDetect::OnBtnExit() {
  m_preview.stop();
  // IDOK tells the opener to go on with the block; edits made after the last OK are not in it.
  EndDialog(IDOK);
}

void CDlgRemoteMotionDetect::OnCancel() {
  m_preview.stop();
  CDialog::OnCancel();
}
