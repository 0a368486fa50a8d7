/*
 * Implements the player's side windows, which read and set playback through the Movik calls on a
 * port number given at construction; the watermark window polls WatermarkBuffer instead. Templates
 * give the controls, and OnInitDialog fills them after the base class has run. The locate, colour
 * and watermark windows leave closing to their owner by posting it a message. In the region
 * window, mouse and slider input change one RegionState, and Apply then draws the frame and hands
 * the marked part of the picture to the owner's holder. A new picture size needs Reset first and
 * LayoutAndAttach after it.
 */
#include "tool_dialogs.h"

#include <Movira.h>

#include <QWidget>

#include <algorithm>
#include <cstdio>

#include <mfc/prompt.h>

#include "geometry.h"
#include "player_dlg.h"

using namespace mfc;

namespace player {

MFC_DIALOG_TEMPLATE({IDD_STATISTICS, "统计信息", 380, 330, Units::Pixels, 0, {
  {IDC_STAT_LIST, Kind::Report, "", 10, 10, 360, 270, 0},
  {IDC_STAT_REFRESH, Kind::Button, "刷新", 200, 290, 80, 26, 0},
  {IDOK, Kind::DefButton, "退出", 290, 290, 80, 26, 0},
}});

MFC_DIALOG_TEMPLATE({IDD_LOCATE, "文件定位", 300, 210, Units::Pixels, 0, {
  {0, Kind::GroupBox, "选择方式", 10, 8, 130, 70, 0},
  {IDC_LOC_FRAME, Kind::Radio, "帧号", 20, 28, 100, 20, kGroup | kChecked},
  {IDC_LOC_TIME, Kind::Radio, "时间", 20, 50, 100, 20, 0},
  {0, Kind::GroupBox, "文件范围", 150, 8, 140, 70, 0},
  {IDC_LOC_RANGE, Kind::Static, "", 158, 26, 128, 48, 0},
  {0, Kind::Static, "帧号或时间", 10, 96, 90, 20, 0},
  {IDC_LOC_VALUE, Kind::Edit, "0", 100, 94, 190, 22, kNumber},
  // 定位 is the default: Enter after the number typed locates (the window stays open).
  {IDC_LOC_GO, Kind::DefButton, "定位", 120, 160, 80, 26, 0},
  {IDOK, Kind::Button, "退出", 210, 160, 80, 26, 0},
}});

MFC_DIALOG_TEMPLATE({IDD_VIDEOCTRL, "视频控制", 220, 240, Units::Pixels, 0, {
  {IDC_VC_ICON1, Kind::Button, "", 12, 8, 32, 32, 0},
  {IDC_VC_ICON2, Kind::Button, "", 62, 8, 32, 32, 0},
  {IDC_VC_ICON3, Kind::Button, "", 112, 8, 32, 32, 0},
  {IDC_VC_ICON4, Kind::Button, "", 162, 8, 32, 32, 0},
  {IDC_VC_BRIGHTNESS, Kind::Slider, "", 16, 46, 24, 140, kVertical},
  {IDC_VC_CONTRAST, Kind::Slider, "", 66, 46, 24, 140, kVertical},
  {IDC_VC_SATURATION, Kind::Slider, "", 116, 46, 24, 140, kVertical},
  {IDC_VC_HUE, Kind::Slider, "", 166, 46, 24, 140, kVertical},
  {IDC_VC_RESET, Kind::Button, "重置", 70, 200, 80, 26, 0},
}});

MFC_DIALOG_TEMPLATE({IDD_WATERMARK, "水印信息", 300, 230, Units::Pixels, 0, {
  {0, Kind::Static, "Mac", 10, 10, 80, 20, 0},
  {IDC_WM_MAC, Kind::Static, " ", 100, 10, 190, 20, 0},
  {0, Kind::Static, "DeviceSN", 10, 40, 80, 20, 0},
  {IDC_WM_SN, Kind::Static, " ", 100, 40, 190, 20, 0},
  {0, Kind::Static, "Chan", 10, 70, 80, 20, 0},
  {IDC_WM_CHAN, Kind::Static, " ", 100, 70, 190, 20, 0},
  {0, Kind::Static, "GTime", 10, 100, 80, 20, 0},
  {IDC_WM_TIME, Kind::Static, " ", 100, 100, 190, 20, 0},
  {0, Kind::Static, "DeviceInfo", 10, 130, 80, 20, 0},
  {IDC_WM_INFO, Kind::Static, " ", 100, 130, 190, 20, 0},
  {0, Kind::Static, "DeviceType", 10, 160, 80, 20, 0},
  {IDC_WM_TYPE, Kind::Static, " ", 100, 160, 190, 20, 0},
  {IDC_WM_CLOSE, Kind::Button, "关闭", 210, 194, 80, 26, 0},
}});

// Controls placed at 0, 0 get their real place from layoutNavigatorNow once the client size is
// known.
MFC_DIALOG_TEMPLATE({IDD_REGION, "区域显示", 360, 380, Units::Pixels, 0, {
  {IDC_RG_NAVIGATOR, Kind::Frame, "", 2, 2, 352, 288, 0},
  {IDC_RG_ZOOMLABEL, Kind::Static, "Zoom:", 0, 0, 40, 20, 0},
  {IDC_RG_ZOOMEDIT, Kind::Edit, "100", 0, 0, 35, 15, kReadOnly},
  {IDC_RG_PERCENT, Kind::Static, "%", 0, 0, 30, 20, 0},
  {IDC_RG_SMALL, Kind::Frame, "", 0, 0, 16, 16, 0},
  {IDC_RG_ZOOM, Kind::Slider, "", 0, 0, 90, 20, kNoTickMarks},
  {IDC_RG_LARGE, Kind::Frame, "", 0, 0, 16, 16, 0},
  {IDOK, Kind::DefButton, "播放", 0, 0, 70, 20, 0},
  {IDC_RG_DEFAULT, Kind::Button, "缺省值", 0, 0, 70, 20, 0},
}});

// --- statistics ---

BEGIN_MESSAGE_MAP(CDlgStatistics, CDialog)
  ON_BN_CLICKED(IDC_STAT_REFRESH, Refresh)
END_MESSAGE_MAP()

CDlgStatistics::CDlgStatistics(CPlayerDlg* owner, int port) : CDialog(IDD_STATISTICS, owner), owner_(owner), port_(port) {}

void CDlgStatistics::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, IDC_STAT_LIST, list); }

BOOL CDlgStatistics::OnInitDialog() {
  CDialog::OnInitDialog();
  list.InsertColumn(0, "选项", LVCFMT_LEFT, 200);
  list.InsertColumn(1, "值", LVCFMT_LEFT, 150);
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  const LONG d = Movik_GetDDrawDeviceTotalNums();
  // Appends one fixed row and counts it, so that rowCount ends up as the index where the refreshed
  // values begin.
  auto row = [&](const char* label, const char* value) {
    const int r = list.InsertItem(list.GetItemCount(), label);
    list.SetItemText(r, 1, value);
    ++rowCount;
  };
  char buf[64];
  if (d > 0) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(d));
    row("显卡数", buf);
    // The library counts devices from 1, while the labels shown count from 0.
    for (LONG i = 1; i <= d; ++i) {
      char description[50] = {}, driver[50] = {};
      RECT monitor{};
      Movik_GetDDrawDeviceInfo(i, description, driver, &monitor);
      std::snprintf(buf, sizeof buf, "----显示设备<%d>", static_cast<int>(i - 1));
      row(buf, description);
      std::snprintf(buf, sizeof buf, "----驱动<%d>", static_cast<int>(i - 1));
      row(buf, driver);
    }
  } else {
    row("只有主显示设备", "none");
  }
  // Order matters: with labelsDone still 0 this first refresh inserts the nine label rows, and
  // later ones only rewrite their values. Two devices make 1 + 2 x 2 = 5 fixed rows, so the values
  // sit in rows 5 to 13; with no device they sit in rows 1 to 9.
  Refresh();
  labelsDone = 1;
  return TRUE;
}

void CDlgStatistics::Refresh() {
  static const char* kLabels[9] = {"是否是覆盖表面", "总播放链表缓冲(帧)", "音量", "图像质量", "当前时钟",
                                   "当前视频缓冲帧数(帧)", "当前音频缓冲帧数(帧)", "当前视频源缓冲大小(流方式)",
                                   "当前音频源缓冲大小(流方式)"};
  const DWORD video = Movik_GetBufferValue(port_, 3), audio = Movik_GetBufferValue(port_, 4);
  const DWORD videoSource = Movik_GetBufferValue(port_, 1), audioSource = Movik_GetBufferValue(port_, 2);
  char values[9][64];
  if (Movik_GetOverlayMode(port_)) std::snprintf(values[0], 64, "是   关键色:0x%X", static_cast<unsigned>(Movik_GetColorKey(port_)));
  else std::snprintf(values[0], 64, "否");
  std::snprintf(values[1], 64, "%d", static_cast<int>(Movik_GetDisplayBuf(port_)));
  std::snprintf(values[2], 64, "%x", static_cast<unsigned>(Movik_GetVolume(port_) & 0xFFFF));
  BOOL high = 0;
  Movik_GetPictureQuality(port_, &high);
  std::snprintf(values[3], 64, "%s", high ? "高" : "低");
  DWORD type = 0;
  Movik_GetTimerType(port_, &type, nullptr);
  std::snprintf(values[4], 64, "%s", type == 1 ? "TIMER_1" : "TIMER_2");
  std::snprintf(values[5], 64, "%d", static_cast<int>(video));
  std::snprintf(values[6], 64, "%d", static_cast<int>(audio));
  std::snprintf(values[7], 64, "%d", static_cast<int>(videoSource));
  std::snprintf(values[8], 64, "%d", static_cast<int>(audioSource));
  for (int i = 0; i < 9; ++i) {
    if (!labelsDone) list.InsertItem(rowCount + i, kLabels[i]);
    list.SetItemText(rowCount + i, 1, values[i]);
  }
}

// --- file locate ---

BEGIN_MESSAGE_MAP(CDlgFileLocate, CDialog)
  ON_BN_CLICKED(IDC_LOC_GO, OnGo)
END_MESSAGE_MAP()

CDlgFileLocate::CDlgFileLocate(CPlayerDlg* owner, int port) : CDialog(IDD_LOCATE, owner), owner_(owner), port_(port) {}

void CDlgFileLocate::DoDataExchange(CDataExchange* dx) {
  DDX_Radio(dx, IDC_LOC_FRAME, mode);
  DDX_Text(dx, IDC_LOC_VALUE, value);
}

BOOL CDlgFileLocate::OnInitDialog() {
  CDialog::OnInitDialog();
  fileSeconds = static_cast<int>(Movik_GetFileTime(port_));
  fileFrames = Movik_GetFileTotalFrames(port_);
  char text[160];
  // Frames count from 0, so 250 frames are shown as 0-249; the seconds run up to the file time
  // itself.
  std::snprintf(text, sizeof text, "帧数范围(帧):%d-%d\r\n时间范围(秒):%d-%d\r\n", 0, static_cast<int>(fileFrames) - 1, 0,
                fileSeconds);
  SetDlgItemText(IDC_LOC_RANGE, text);
  return TRUE;
}

// Jumps to the number typed and reports whether it was in range; a refused number brings a message
// box and no jump. With 250 frames, 249 is accepted and 250 refused.
bool CDlgFileLocate::Locate() {
  if (mode == 0) {
    if (value < fileFrames) {
      Movik_SetCurrentFrameNum(port_, value);
      return true;
    }
    MessageBox("输入帧数超出范围!");
    return false;
  }
  // The end second itself is accepted. The max keeps a negative file time from turning into a huge
  // unsigned limit.
  if (value > static_cast<UINT>(std::max(fileSeconds, 0))) {
    MessageBox("输入时间超出范围!");
    return false;
  }
  // The call takes milliseconds: 12 typed seconds become 12000.
  Movik_SetPlayedTimeEx(port_, value * 1000u);
  return true;
}

void CDlgFileLocate::OnGo() {
  if (!UpdateData(TRUE)) return;
  Locate();
}

void CDlgFileLocate::OnOK() {
  // Posted, not sent, so this handler can return before the owner acts on the window.
  if (owner_ != nullptr) owner_->PostMessage(WM_LOCATE_CLOSED, 0, 0);
  else CDialog::OnOK();
}

void CDlgFileLocate::OnCancel() { OnOK(); }

// --- video control ---

BEGIN_MESSAGE_MAP(CDlgVideoControl, CDialog)
  ON_WM_VSCROLL()
  ON_WM_CLOSE()
  ON_BN_CLICKED(IDC_VC_RESET, Reset)
END_MESSAGE_MAP()

CDlgVideoControl::CDlgVideoControl(CPlayerDlg* owner, int port) : CDialog(IDD_VIDEOCTRL, owner), owner_(owner), port_(port) {}

void CDlgVideoControl::DoDataExchange(CDataExchange* dx) {
  for (int i = 0; i < 4; ++i) {
    DDX_Control(dx, static_cast<int>(IDC_VC_BRIGHTNESS) + i, sliders[i]);
    DDX_Control(dx, static_cast<int>(IDC_VC_ICON1) + i, icons[i]);
  }
}

BOOL CDlgVideoControl::OnInitDialog() {
  CDialog::OnInitDialog();
  for (auto& s : sliders) s.SetRange(0, 128);
  int b = 64, c = 64, s = 64, h = 64;
  Movik_GetColor(port_, 0, &b, &c, &s, &h);
  sliders[0].SetPos(b);                                  // 1039 brightness
  sliders[1].SetPos(c);                                  // 1040 contrast
  sliders[IDC_VC_SATURATION - IDC_VC_BRIGHTNESS].SetPos(s);  // 1042
  sliders[IDC_VC_HUE - IDC_VC_BRIGHTNESS].SetPos(h);         // 1041
  for (int i = 0; i < 4; ++i) icons[i].SetIcon(186 + i, 0);
  return TRUE;
}

// Sends all four positions at once, because the call sets the colours together, with the same
// second argument as the read in OnInitDialog.
void CDlgVideoControl::Apply() {
  Movik_SetColor(port_, 0, sliders[0].GetPos(), sliders[1].GetPos(), sliders[IDC_VC_SATURATION - IDC_VC_BRIGHTNESS].GetPos(),
                 sliders[IDC_VC_HUE - IDC_VC_BRIGHTNESS].GetPos());
}

void CDlgVideoControl::OnVScroll(UINT, UINT, CScrollBar* bar) {
  if (bar == nullptr) return;
  for (auto& s : sliders)
    if (s.m_hWnd == bar->m_hWnd) Apply();
}

void CDlgVideoControl::Reset() {
  for (auto& s : sliders) s.SetPos(64);
  Movik_SetColor(port_, 0, 64, 64, 64, 64);
}

void CDlgVideoControl::OnClose() {
  if (owner_ != nullptr) owner_->PostMessage(WM_VIDEOCTRL_CLOSED, 0, 0);
  else CDialog::OnClose();
}

// Enter (the window has no OK button) closes it as Esc does: the values are set as the sliders
// move, and a window only hidden would leave 视频设置 greyed for good.
void CDlgVideoControl::OnOK() { OnClose(); }
void CDlgVideoControl::OnCancel() { OnClose(); }

// --- watermark ---

BEGIN_MESSAGE_MAP(CDlgWatermark, CDialog)
  ON_WM_TIMER()
  ON_WM_CLOSE()
  ON_BN_CLICKED(IDC_WM_CLOSE, OnClose)
END_MESSAGE_MAP()

CDlgWatermark::CDlgWatermark(CPlayerDlg* owner) : CDialog(IDD_WATERMARK, owner), owner_(owner) {}

CDlgWatermark::~CDlgWatermark() {
  // A virtual call from a destructor stays in this class, so this runs the DestroyWindow below and
  // the timer is stopped too.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CDlgWatermark::OnInitDialog() {
  CDialog::OnInitDialog();
  if (QWidget* w = widget()) {
    w->setStyleSheet("background: black; color: white;");
    w->setAutoFillBackground(true);
  }
  // A second timer is not started while one runs. The buffer is read about ten times a second.
  if (timerId == 0) timerId = SetTimer(WATERMARK_TIMER, 100);
  return TRUE;
}

// Esc and Enter close nothing here; the close button (and Space on it) does.
BOOL CDlgWatermark::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

BOOL CDlgWatermark::DestroyWindow() {
  if (timerId != 0) KillTimer(WATERMARK_TIMER);
  timerId = 0;
  return CDialog::DestroyWindow();
}

void CDlgWatermark::Blank() {
  for (UINT id : {IDC_WM_MAC, IDC_WM_SN, IDC_WM_CHAN, IDC_WM_TIME, IDC_WM_INFO, IDC_WM_TYPE}) SetDlgItemText(static_cast<int>(id), " ");
}

// Shows the 17 bytes read from the buffer: 0 to 3 the packed time, 4 to 7 the serial number, 8 to
// 13 the Mac, then type, info and channel in bytes 14, 15 and 16. The timer calls it, so new data
// appears without further action.
void CDlgWatermark::Show() {
  BYTE r[17];
  WatermarkBuffer::read(r);
  uint32_t t = 0;
  std::memcpy(&t, r, 4);
  // A time of zero counts as nothing to show, and the fields keep their last text.
  if (t == 0) return;
  int32_t serial = 0;
  std::memcpy(&serial, r + 4, 4);
  char buf[64];
  // From the top, the 32 bits hold 6 for the year since 2000, 4 for the month, 5 for the day, 5
  // for the hour and 6 each for minutes and seconds. Six year bits reach 2063; a value of 10 there
  // is 2010.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%-02d %02d:%02d:%02d", static_cast<int>((t >> 26) + 2000),
                static_cast<int>((t >> 22) & 15), static_cast<int>((t >> 17) & 31), static_cast<int>((t >> 12) & 31),
                static_cast<int>((t >> 6) & 63), static_cast<int>(t & 63));
  SetDlgItemText(IDC_WM_TIME, buf);
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", r[8], r[9], r[10], r[11], r[12], r[13]);
  SetDlgItemText(IDC_WM_MAC, buf);
  std::snprintf(buf, sizeof buf, "%d", serial);
  SetDlgItemText(IDC_WM_SN, buf);
  std::snprintf(buf, sizeof buf, "%d", r[15]);
  SetDlgItemText(IDC_WM_INFO, buf);
  std::snprintf(buf, sizeof buf, "%d", r[16]);
  SetDlgItemText(IDC_WM_CHAN, buf);
  std::snprintf(buf, sizeof buf, "%d", r[14]);
  SetDlgItemText(IDC_WM_TYPE, buf);
}

void CDlgWatermark::OnTimer(UINT_PTR id) {
  if (id == WATERMARK_TIMER) Show();
}

void CDlgWatermark::OnClose() {
  if (owner_ != nullptr) owner_->PostMessage(WM_WATERMARK_CLOSED, 0, 0);
  else CDialog::OnClose();
}

void CDlgWatermark::OnCancel() { OnClose(); }

// --- region display ---

BEGIN_MESSAGE_MAP(CDlgRegionDisplay, CDialog)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_HSCROLL()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_BN_CLICKED(IDC_RG_DEFAULT, OnDefault)
  ON_MESSAGE(WM_MOVE, OnMoved)
END_MESSAGE_MAP()

CDlgRegionDisplay::CDlgRegionDisplay(CPlayerDlg* owner, int port) : CDialog(IDD_REGION, owner), owner_(owner), port_(port) {}

CDlgRegionDisplay::~CDlgRegionDisplay() {
  if (m_hWnd != nullptr) DestroyWindow();
}

void CDlgRegionDisplay::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_RG_NAVIGATOR, navigator);
  DDX_Control(dx, IDC_RG_ZOOM, zoomSlider);
  DDX_Text(dx, IDC_RG_ZOOMEDIT, zoomEdit);
}

BOOL CDlgRegionDisplay::OnInitDialog() {
  CDialog::OnInitDialog();
  // The slider starts at 0 for a zoom of 100 percent, so 100 is taken off here and added in
  // OnHScroll: 250 percent is position 150.
  zoomSlider.SetRange(0, 1000);
  zoomSlider.SetPos(region.zoom - 100);
  // The navigator's picture shows until region 1 is drawn there; the zoom ends show theirs.
  showBitmap(&navigator, IDB_NAVIGATOR, true);
  showBitmap(GetDlgItem(IDC_RG_SMALL), IDB_ZOOM_SMALL, true);
  showBitmap(GetDlgItem(IDC_RG_LARGE), IDB_ZOOM_LARGE, true);
  // Its window is never made smaller than 280 x 350, frame and caption included.
  if (QWidget* w = widget()) {
    RECT outer{}, inner{};
    GetWindowRect(&outer);
    GetClientRect(&inner);
    // Qt's minimum size leaves out the window frame, so the frame is taken off: borders of 8 x 30
    // in total leave a minimum of 272 x 320.
    const int frameX = (outer.right - outer.left) - (inner.right - inner.left);
    const int frameY = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    w->setMinimumSize(std::max(0, 280 - frameX), std::max(0, 350 - frameY));
  }
  isOpen = true;
  editing = true;
  return TRUE;
}

BOOL CDlgRegionDisplay::DestroyWindow() {
  // Has to come before the window goes: the last argument 0 with no window handle ends the drawing
  // of region 1 into the navigator, which is about to be destroyed.
  Movik_SetDisplayRegion(port_, 1, &navRegion, nullptr, 0);
  isOpen = false;
  return CDialog::DestroyWindow();
}

void CDlgRegionDisplay::Reset(int height, int width) {
  resetRegion(region, height, width);
  navRegion = RECT{0, 0, width, height};
  zoomEdit = 100;
  // Reset may run before the window exists; zoomEdit then carries the 100 into the control when it
  // opens.
  if (m_hWnd != nullptr) SetDlgItemInt(IDC_RG_ZOOMEDIT, 100, FALSE);
}

void CDlgRegionDisplay::layoutNavigatorNow() {
  if (navigator.m_hWnd == nullptr) return;
  RECT c;
  GetClientRect(&c);
  RECT nav;
  if (!layoutNavigator(region, c.right, c.bottom, &nav)) return;
  navigator.MoveWindow(&nav);
  const int a = c.right - 4;
  // The control rows start from the left edge of the navigator. A client 356 wide with a navigator
  // of 352 gives a = 352, x0 = 2 and x1 = 2 + 17 + 125 = 144, with the slider at 164 and the large
  // icon at 254.
  const int x0 = (c.right - region.navWidth) / 2, y = c.bottom - 70;
  GetDlgItem(IDC_RG_ZOOMLABEL)->MoveWindow(x0, y, 40, 20);
  GetDlgItem(IDC_RG_ZOOMEDIT)->MoveWindow(x0 + 40, y, 35, 15);
  GetDlgItem(IDC_RG_PERCENT)->MoveWindow(x0 + 75, y, 30, 20);
  const int x1 = x0 + a / 20 + 125;
  GetDlgItem(IDC_RG_SMALL)->MoveWindow(x1, y, 16, 16);
  zoomSlider.MoveWindow(x1 + 20, y, 90, 20);
  GetDlgItem(IDC_RG_LARGE)->MoveWindow(x1 + 110, y, 16, 16);
  GetDlgItem(IDOK)->MoveWindow(x0 + 5, c.bottom - 40, 70, 20);
  GetDlgItem(IDC_RG_DEFAULT)->MoveWindow(x0 + a / 20 + 130, c.bottom - 40, 70, 20);
}

// The navigator gets its size first and gives up its still picture, then region 1 is attached to
// it with the full picture. The refresh asks for a redraw at once, without waiting for the next
// frame.
void CDlgRegionDisplay::LayoutAndAttach() {
  layoutNavigatorNow();
  showBitmap(&navigator, IDB_NAVIGATOR, false);
  Movik_SetDisplayRegion(port_, 1, &navRegion, navigator.m_hWnd, 1);
  Movik_RefreshPlayEx(port_, 1);
}

// Locks or unlocks the frame. While it is locked, frame drawing, clicks and drags return early, so
// the frame cannot move; the caption of the OK button names what its next press does.
void CDlgRegionDisplay::SetEditing(bool on) {
  editing = on;
  if (!on) wipeFrame();
  zoomSlider.EnableWindow(on);
  if (CWnd* d = GetDlgItem(IDC_RG_DEFAULT)) d->EnableWindow(on);
  SetDlgItemText(IDOK, on ? "播放" : "设置");
}

// What is drawn on the navigator stays there until the navigator is invalidated: the picture
// shown in it does not cover it as it does on screen under Windows. So the frame drawn last is
// wiped before a frame elsewhere is drawn, and when the frame is locked. A frame drawn again in
// place (each paint) wipes nothing, so painting never asks for another paint.
void CDlgRegionDisplay::wipeFrame() {
  if (navigator.m_hWnd != nullptr && drawnFrame_.right > drawnFrame_.left) navigator.Invalidate(FALSE);
  drawnFrame_ = RECT{};
}

void CDlgRegionDisplay::DrawFrame() {
  if (!editing || navigator.m_hWnd == nullptr) return;
  // frameRect can also push the centre in region back inside, so even a paint may change that
  // state.
  const RECT r = frameRect(region);
  if (r.left != drawnFrame_.left || r.top != drawnFrame_.top || r.right != drawnFrame_.right || r.bottom != drawnFrame_.bottom)
    wipeFrame();
  drawnFrame_ = r;
  CClientDC dc(&navigator);
  CBrush red(RGB(255, 0, 0));
  dc.FrameRect(&r, &red);
}

// Brings a changed region to the screen and to the player. The frame is drawn after the refresh so
// that the navigator's new picture does not cover it, and the marked part goes to the main
// picture's holder when there is one.
void CDlgRegionDisplay::Apply() {
  RedrawWindow();
  Movik_RefreshPlayEx(port_, 1);
  DrawFrame();
  const RECT p = pictureRect(region);
  if (owner_ != nullptr && owner_->holder) owner_->holder->SetDisplayRegion(p.left, p.top, p.right, p.bottom);
}

void CDlgRegionDisplay::OnOK() {
  if (owner_ == nullptr) return;
  if (editing) {
    SetEditing(false);
    owner_->PostMessage(WM_REGION_PLAY, 0, 0);
  } else {
    SetEditing(true);
    owner_->PostMessage(WM_REGION_PLAY, 1, 0);
  }
}

// Cancel and the close box only hide the window; the region stays until the menu turns it off.
void CDlgRegionDisplay::OnCancel() { ShowWindow(SW_HIDE); }

void CDlgRegionDisplay::OnSize(UINT, int, int) { layoutNavigatorNow(); }

void CDlgRegionDisplay::OnPaint() {
  // Has to be created even though nothing draws with it: it marks the window as painted, and
  // without it the paint message would keep coming.
  CPaintDC dc(this);
  Movik_RefreshPlayEx(port_, 1);
  DrawFrame();
}

// The navigator shows on the display device its window is on (the same 2 x 2 grid as the main
// window's).
LRESULT CDlgRegionDisplay::OnMoved(WPARAM, LPARAM) {
  RECT r;
  GetWindowRect(&r);
  if (r.left < 0 || owner_ == nullptr) return 0;
  const int index = displayDeviceOf(r, owner_->screenWidth, owner_->screenHeight, nullptr);
  // The index counts from 0 and the library from 1. device_ changes only on success, so a refused
  // switch is tried again at the next move.
  if (index != device_ && Movik_GetDDrawDeviceTotalNums() != 0 &&
      Movik_SetDDrawDeviceEx(port_, 1, static_cast<DWORD>(index + 1)))
    device_ = index;
  return 0;
}

void CDlgRegionDisplay::OnHScroll(UINT, UINT, CScrollBar* bar) {
  if (bar == nullptr || bar->m_hWnd != zoomSlider.m_hWnd) return;
  region.zoom = zoomSlider.GetPos() + 100;
  zoomEdit = static_cast<UINT>(region.zoom);
  SetDlgItemInt(IDC_RG_ZOOMEDIT, zoomEdit, FALSE);
  Apply();
}

// The centre is not set here: at 100 percent the frame fills the navigator, and frameRect moves
// the centre to the middle by itself during Apply.
void CDlgRegionDisplay::OnDefault() {
  region.zoom = 100;
  zoomEdit = 100;
  SetDlgItemInt(IDC_RG_ZOOMEDIT, 100, FALSE);
  Apply();
  zoomSlider.SetPos(0);
}

void CDlgRegionDisplay::OnLButtonDown(UINT, CPoint p) {
  if (!editing) return;
  RECT nav;
  navigator.GetWindowRect(&nav);
  ScreenToClient(&nav);
  if (!PtInRect(&nav, POINT{p.x, p.y})) {
    Apply();
    return;
  }
  const POINT inNav{p.x - nav.left, p.y - nav.top};
  const RECT f = frameRect(region);
  // Inside the frame a drag begins and nothing moves yet; outside it the centre jumps to the
  // point.
  if (PtInRect(&f, inNav)) {
    dragAnchor_ = inNav;
    return;
  }
  moveCentreTo(region, inNav);
  Apply();
}

void CDlgRegionDisplay::OnMouseMove(UINT flags, CPoint p) {
  if (!editing || (flags & MK_LBUTTON) == 0) return;
  RECT nav;
  navigator.GetWindowRect(&nav);
  ScreenToClient(&nav);
  const POINT inNav{p.x - nav.left, p.y - nav.top};
  const RECT f = frameRect(region);
  if (!PtInRect(&f, inNav)) return;
  dragBy(region, inNav.x - dragAnchor_.x, inNav.y - dragAnchor_.y);
  // The anchor follows the pointer, so each move adds only the new distance: from 100 to 105 and
  // then 112 the centre shifts by 5 and then 7.
  dragAnchor_ = inNav;
  Apply();
}

}  // namespace player
