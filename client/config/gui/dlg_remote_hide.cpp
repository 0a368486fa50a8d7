/*
 * Runs two dialogs that mark rectangles over a channel's live preview: up to four privacy masks,
 * and one tamper area with its alarm handling and schedule. Each turns the stored rectangles into
 * preview pixels when it opens, then switches between a show mode and a set mode whose check boxes
 * exclude each other. The mouse changes a rectangle only in set mode, and the OK handlers write
 * the result back to bytes without closing the dialog. The mask dialog works on its own copy in
 * m_masks, while the alarm dialog writes straight through m_pTamper, which the caller sets before
 * opening it.
 */
#include "dlg_remote_hide.h"

#include <widgets/lang_message_box.h>

#include <mvnet/channel_records.h>

#include <algorithm>

using namespace mfc;
using namespace client::config;
using namespace mvnet::chanrec;

namespace client::config {

// The far edges are halved as sums, not as width and height, so odd values lose nothing extra: x =
// 101, w = 101 gives left 50 and right 202 / 2 = 101, where halving w alone would end at 100.
RECT MaskToPreview(const uint8_t* p) {
  const int x = rd16(p), y = rd16(p + 2), w = rd16(p + 4), h = rd16(p + 6);
  return {x / 2, y / 2, (x + w) / 2, (y + h) / 2};
}

// A drag may run up or to the left, so the edges are sorted first: from x = 160 back to x = 32 is
// stored as X = 64 and W = 256. An empty rectangle stores a width and height of 0.
void PreviewToMask(RECT r, uint8_t* p) {
  const int left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const int top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  wr16(p, static_cast<uint16_t>(2 * left));
  wr16(p + 2, static_cast<uint16_t>(2 * top));
  wr16(p + 4, static_cast<uint16_t>(2 * (right - left)));
  wr16(p + 6, static_cast<uint16_t>(2 * (bottom - top)));
}

}  // namespace client::config

namespace {

// The point of a mouse position: held within the preview, rounded down to 16 pixels.
POINT gridPoint(CPoint mouse) {
  POINT p = PreviewPoint(mouse);
  // Integer division drops the remainder: 100 becomes 96. After the doubling in PreviewToMask,
  // drawn corners are stored as multiples of 32.
  return {p.x / 16 * 16, p.y / 16 * 16};
}

const char* const kNote = "注：按“Ctrl”键拖动鼠标选择区域";

// The two check boxes start disabled and OnInitDialog enables them; 确认 also starts disabled and
// follows the set box.
MFC_DIALOG_TEMPLATE({IDD_DLG_REMOTE_HIDE_AREA, "遮挡区域配置", 380, 420, Units::Pixels, 0, {
  {IDC_HA_VIDEO, Kind::Frame, "", 10, 10, 352, 288, kBorder},
  {IDC_HA_SHOW, Kind::Check, "显示遮盖区域", 10, 305, 150, 22, kDisabled},
  {IDC_HA_SET, Kind::Check, "设置遮盖区域", 180, 305, 150, 22, kDisabled},
  {0, Kind::Static, kNote, 10, 332, 340, 20, 0},
  {IDC_HA_OK, Kind::DefButton, "确认", 150, 370, 90, 28, kDisabled},
  {IDC_HA_CANCEL, Kind::Button, "取消", 260, 370, 90, 28, 0},
}});

// The constructor below passes the same five ids in the same order to CChannelAlarmDialog, and the
// message map ties 1026 to OnCheckAlarmOut. A changed id has to change in all these places.
constexpr UINT kTamperHandling[5] = {1025, 1183, 1027, 1026, 1089};

DialogTemplate tamperTemplate() {
  DialogTemplate t{IDD_DLG_REMOTE_HIDE_ALARM, "遮挡报警设置", 720, 670, Units::Pixels, 0, {
    {IDC_HA_VIDEO, Kind::Frame, "", 10, 10, 352, 288, kBorder},
    {IDC_TA_SHOW, Kind::Check, "显示遮挡报警区域", 10, 305, 160, 22, kDisabled},
    {IDC_TA_SET, Kind::Check, "设置遮挡报警区域", 180, 305, 160, 22, kDisabled},
    {0, Kind::Static, kNote, 10, 330, 340, 20, 0},
    {0, Kind::Static, "灵敏度：", 380, 12, 60, 20, 0},
    {IDC_TA_SENSITIVITY, Kind::DropList, "低灵敏度\n中灵敏度\n高灵敏度", 445, 10, 120, 24, 0},
    {IDC_TA_OK, Kind::DefButton, "确认", 450, 600, 100, 28, 0},
    {IDC_TA_EXIT, Kind::Button, "退出", 570, 600, 100, 28, 0},
  }};
  for (auto& c : HandlingControls(380, 72, kTamperHandling, 1121)) t.controls.push_back(c);
  for (auto& c : ScheduleControls(10, 355, 1156, 1157, 1486, 1487)) t.controls.push_back(c);
  return t;
}
const DialogTemplateRegistrar kTamperTemplate(tamperTemplate());

}  // namespace

// --- privacy masks ---

BEGIN_MESSAGE_MAP(CDlgRemoteHideArea, CDialog)
  ON_BN_CLICKED(IDC_HA_SHOW, OnCheckShow)
  ON_BN_CLICKED(IDC_HA_SET, OnCheckSet)
  ON_BN_CLICKED(IDC_HA_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_HA_CANCEL, OnBtnCancel)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgRemoteHideArea::CDlgRemoteHideArea() : CDialog(IDD_DLG_REMOTE_HIDE_AREA) {}
// Covers a dialog destroyed without its button or Esc; after OnBtnCancel or OnCancel this is a
// second stop().
CDlgRemoteHideArea::~CDlgRemoteHideArea() { m_preview.stop(); }

BOOL CDlgRemoteHideArea::OnInitDialog() {
  CDialog::OnInitDialog();
  // Each mask takes 8 bytes, so k = 2 reads bytes 16 to 23. m_rects is what gets stored, m_drawn
  // what is outlined during a drag.
  for (int k = 0; k < 4; ++k) m_rects[k] = m_drawn[k] = MaskToPreview(m_masks + 8 * k);
  m_iCount = 4;
  // A failed start leaves the dialog open; the check handlers ask running() before they do
  // anything.
  if (!m_preview.start(IDC_HA_VIDEO, m_lLoginID, m_lDeviceChannel))
    client::langBox("网络连接失败", "Network connection failure", this);
  m_bSetting = false;
  GetDlgItem(IDC_HA_SHOW)->EnableWindow(TRUE);
  GetDlgItem(IDC_HA_SET)->EnableWindow(TRUE);
  return TRUE;
}

void CDlgRemoteHideArea::OnCheckShow() {
  if (!m_preview.running()) return;
  // Showing ends set mode and disables 确认. Rectangles drawn but not confirmed stay in m_rects and
  // are still shown, but entering set mode again clears them.
  if (IsDlgButtonChecked(IDC_HA_SET) == BST_CHECKED) {
    CheckDlgButton(IDC_HA_SET, BST_UNCHECKED);
    m_bSetting = false;
    GetDlgItem(IDC_HA_OK)->EnableWindow(FALSE);
  }
  if (IsDlgButtonChecked(IDC_HA_SHOW) == BST_CHECKED) {
    PreviewDrawArea::Shapes s;
    s.fills.assign(m_rects, m_rects + m_iCount);
    m_preview.setShapes(std::move(s));
    m_preview.drawAfterPause();
  } else {
    m_preview.drawNone();
  }
}

void CDlgRemoteHideArea::OnCheckSet() {
  if (!m_preview.running()) return;
  if (IsDlgButtonChecked(IDC_HA_SHOW) == BST_CHECKED) CheckDlgButton(IDC_HA_SHOW, BST_UNCHECKED);
  m_preview.drawNone();
  const bool on = IsDlgButtonChecked(IDC_HA_SET) == BST_CHECKED;
  m_bSetting = on;
  GetDlgItem(IDC_HA_OK)->EnableWindow(on);
  // Set mode starts from nothing, so the new rectangles replace the old masks instead of adding to
  // them. 确认 pressed before any drag stores four empty masks.
  if (on) {
    m_iCount = 0;
    std::fill(std::begin(m_rects), std::end(m_rects), RECT{});
  }
}

void CDlgRemoteHideArea::OnLButtonDown(UINT flags, CPoint point) {
  if (!m_bSetting || !(flags & MK_CONTROL)) return;
  const POINT p = gridPoint(point);
  // A fifth rectangle starts over: with m_iCount at 4, k is 0 and the count falls to 1, so the
  // other three are no longer drawn or stored.
  const int k = m_iCount < 4 ? m_iCount : 0;
  m_rects[k] = {p.x, p.y, p.x, p.y};
  // The stored rectangle starts empty, but the drawn one gets one pixel each way so that there is
  // an outline to draw at once.
  m_drawn[k] = {p.x, p.y, p.x + 1, p.y + 1};
  m_iCount = k + 1;
  PreviewDrawArea::Shapes s;
  s.edges.assign(m_drawn, m_drawn + m_iCount);
  m_preview.setShapes(std::move(s));
  m_preview.drawNow();
}

void CDlgRemoteHideArea::OnMouseMove(UINT flags, CPoint point) {
  // With no rectangle begun, m_iCount - 1 would index before the arrays. That can happen when Ctrl
  // is pressed only after the mouse button.
  if (!m_bSetting || !(flags & MK_CONTROL) || !(flags & MK_LBUTTON) || m_iCount == 0) return;
  const POINT p = gridPoint(point);
  m_rects[m_iCount - 1].right = m_drawn[m_iCount - 1].right = p.x;
  m_rects[m_iCount - 1].bottom = m_drawn[m_iCount - 1].bottom = p.y;
  PreviewDrawArea::Shapes s;
  s.edges.assign(m_drawn, m_drawn + m_iCount);
  m_preview.setShapes(std::move(s));
}

void CDlgRemoteHideArea::OnTimer(UINT_PTR id) { m_preview.onTimer(id); }

void CDlgRemoteHideArea::OnBtnOk() {
  // Clearing first leaves unused slots empty: with two rectangles, bytes 0 to 15 are written and
  // 16 to 31 stay 0.
  std::fill(std::begin(m_masks), std::end(m_masks), uint8_t{0});
  for (int k = 0; k < m_iCount && k < 4; ++k) PreviewToMask(m_rects[k], m_masks + 8 * k);
}

void CDlgRemoteHideArea::OnBtnCancel() {
  m_preview.stop();
  // This ends with IDOK so that the opener takes m_masks, which holds only what 确认 has put there.
  // Esc goes through OnCancel instead, and the confirmed masks are then not taken.
  EndDialog(IDOK);
}

void CDlgRemoteHideArea::OnCancel() {
  m_preview.stop();
  CDialog::OnCancel();
}

// --- tamper alarm ---

BEGIN_MESSAGE_MAP(CDlgRemoteHideAlarm, CDialog)
  ON_BN_CLICKED(IDC_TA_SHOW, OnCheckShow)
  ON_BN_CLICKED(IDC_TA_SET, OnCheckSet)
  ON_BN_CLICKED(IDC_TA_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_TA_EXIT, OnBtnExit)
  ON_BN_CLICKED(1026, OnCheckAlarmOut)
  ON_BN_CLICKED(1486, OnBtnConfirmDay)
  ON_BN_CLICKED(1487, OnBtnCopyDay)
  ON_CBN_SELCHANGE(1156, OnSelchangeDay)
  ON_NOTIFY(NM_CLICK, 1121, OnClickAlarmTree)
  ON_NOTIFY(TVN_KEYDOWN, 1121, OnClickAlarmTree)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgRemoteHideAlarm::CDlgRemoteHideAlarm()
    : CChannelAlarmDialog(IDD_DLG_REMOTE_HIDE_ALARM, {1156, 1157, 1486, 1487, {1025, 1183, 1027, 1026, 1089}, 1121}) {}
CDlgRemoteHideAlarm::~CDlgRemoteHideAlarm() { m_preview.stop(); }

BOOL CDlgRemoteHideAlarm::OnInitDialog() {
  CDialog::OnInitDialog();
  // The block pointer is checked before any offset is added to it.
  if (!m_pTamper) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // These point into the caller's block and are not copies, so the block must outlive the dialog.
  // They are set before initAlarmParts() runs.
  m_pHandling = m_pTamper + kTaHandling;
  m_pSchedule = m_pTamper + kTaSchedule;
  m_area = m_drawn = MaskToPreview(m_pTamper + kTaX);
  if (!m_preview.start(IDC_HA_VIDEO, m_lLoginID, m_lDeviceChannel))
    client::langBox("网络连接失败", "Network connection failure", this);
  m_bSetting = false;
  GetDlgItem(IDC_TA_SHOW)->EnableWindow(TRUE);
  GetDlgItem(IDC_TA_SET)->EnableWindow(TRUE);
  initAlarmParts();
  const uint32_t on = rd32(m_pTamper + kTaOn);
  // Stored values 1 to 3 choose items 0 to 2; any other value, 0 included, shows the first item.
  static_cast<CComboBox*>(GetDlgItem(IDC_TA_SENSITIVITY))->SetCurSel(on >= 1 && on <= 3 ? int(on) - 1 : 0);
  return TRUE;
}

void CDlgRemoteHideAlarm::OnCheckShow() {
  if (!m_preview.running()) return;
  if (IsDlgButtonChecked(IDC_TA_SET) == BST_CHECKED) {
    CheckDlgButton(IDC_TA_SET, BST_UNCHECKED);
    m_bSetting = false;
    GetDlgItem(IDC_TA_OK)->EnableWindow(FALSE);
  }
  if (IsDlgButtonChecked(IDC_TA_SHOW) == BST_CHECKED) {
    m_preview.setShapes({{m_area}, {}});
    m_preview.drawAfterPause();
  } else {
    m_preview.drawNone();
  }
}

void CDlgRemoteHideAlarm::OnCheckSet() {
  if (!m_preview.running()) return;
  if (IsDlgButtonChecked(IDC_TA_SHOW) == BST_CHECKED) CheckDlgButton(IDC_TA_SHOW, BST_UNCHECKED);
  // Unlike the mask dialog, entering set mode keeps m_area, so confirming without a drag writes
  // back the area that was loaded.
  m_preview.drawNone();
  m_bSetting = IsDlgButtonChecked(IDC_TA_SET) == BST_CHECKED;
  GetDlgItem(IDC_TA_OK)->EnableWindow(m_bSetting);
}

void CDlgRemoteHideAlarm::OnLButtonDown(UINT flags, CPoint point) {
  if (!m_bSetting || !(flags & MK_CONTROL)) return;
  const POINT p = gridPoint(point);
  // There is one area only, so each new press replaces it.
  m_area = {p.x, p.y, p.x, p.y};
  m_drawn = {p.x, p.y, p.x + 1, p.y + 1};
  m_preview.setShapes({{m_drawn}, {}});
  m_preview.drawNow();
}

void CDlgRemoteHideAlarm::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bSetting || !(flags & MK_CONTROL) || !(flags & MK_LBUTTON)) return;
  const POINT p = gridPoint(point);
  m_area.right = m_drawn.right = p.x;
  m_area.bottom = m_drawn.bottom = p.y;
  m_preview.setShapes({{m_drawn}, {}});
}

void CDlgRemoteHideAlarm::OnTimer(UINT_PTR id) { m_preview.onTimer(id); }

void CDlgRemoteHideAlarm::OnBtnOk() {
  // The shown day is confirmed first; if that fails, this handler writes neither area, sensitivity
  // nor handling.
  if (!confirmDay()) return;
  PreviewToMask(m_area, m_pTamper + kTaX);
  const int s = static_cast<CComboBox*>(GetDlgItem(IDC_TA_SENSITIVITY))->GetCurSel();
  // Item 2 is stored as 3; with nothing selected the stored value stays.
  if (s >= 0) wr32(m_pTamper + kTaOn, static_cast<uint32_t>(s + 1));
  storeHandling();
}

void CDlgRemoteHideAlarm::OnBtnExit() {
  m_preview.stop();
  EndDialog(IDOK);
}

// Values that OnBtnOk has already written stay in the block; closing undoes nothing.
void CDlgRemoteHideAlarm::OnCancel() {
  m_preview.stop();
  CDialog::OnCancel();
}
