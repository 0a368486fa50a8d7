/*
 * Captures a still from a running preview, shows it with calibration boxes drawn over it, and
 * exchanges those boxes with the device. The opener sets the login, device, channel and preview
 * handle before DoModal, because OnInitDialog captures at once. The record read from the device
 * stays in m_struCalibration, while the mouse edits a separate block, m_struWork, which redraw
 * paints. Nothing drawn reaches the device until OnBtnSet copies that block back into the record
 * and sends it.
 */
#include "dlg_pdc_calibration.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <analysis/norm_shapes.h>
#include <analysis/pdc_calibration.h>
#include <shell/alarm_proc.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>
#include <win/files.h>

#include "preview_mouse.h"

using namespace mfc;
using namespace client::analysis;

namespace {

mfc::DialogTemplate calibrationTemplate() {
  using K = Kind;
  std::vector<ControlTemplate> c = {
      {IDC_PDC_PICTURE, K::Frame, "", 10, 10, 352, 288, 0},
      {IDC_PDC_CHK_VERIFY, K::Check, "标定校验(按Ctrl点击画面,校验效果)", 380, 16, 280, 20, 0},
      {IDC_PDC_CHK_DRAW, K::Check, "画图(按Ctrl键,画矩形,单击右键清空重画)", 380, 44, 280, 20, 0},
      {IDC_PDC_BTN_SET_CALIBRATION, K::Button, "设置", 380, 80, 80, 26, 0},
      {IDC_PDC_BTN_RECAPTURE, K::Button, "重新抓图", 470, 80, 90, 26, 0},
      {IDCANCEL, K::Button, "退出", 580, 270, 80, 26, 0},
  };
  return {IDD_DLG_PDC_CALIBRATION, "人数标定", 680, 310, Units::Pixels, 0, std::move(c)};
}
const mfc::DialogTemplateRegistrar kCalibrationTemplate(calibrationTemplate());

constexpr COLORREF kFrameColour = RGB(0, 255, 0);

// Waits for a file to appear, looking every few milliseconds, up to timeoutMs.
bool waitForFile(const std::string& path, int timeoutMs) {
  // A steady clock keeps the wait the same length when the system time is changed meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The file is tested before the deadline, so a timeout of 0 still gets one look, and a file
    // that appears during the last sleep is still found.
    if (GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string CalibrationPictureName(const char* dir, const char* address, int channel, const SYSTEMTIME& t,
                                   DWORD tick) {
  const std::string safe = client::SafeFileNamePart(address ? address : "", 128);
  char name[512];
  // Channel 3 is written as "03" and 7:08:09 as "070809"; the tick tells apart two captures made
  // within the same second. A name longer than the buffer is cut at 511 bytes.
  std::snprintf(name, sizeof(name), "%s\\JPEG_%s_%02d_%4d%02d%02d_%02d%02d%02d_%d.bmp", dir ? dir : "",
                safe.c_str(), channel, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                static_cast<int>(tick));
  return name;
}

BEGIN_MESSAGE_MAP(CDlgPDCCalibration, CDialog)
  ON_WM_PAINT()
  ON_BN_CLICKED(IDC_PDC_CHK_VERIFY, OnChkVerify)
  ON_BN_CLICKED(IDC_PDC_CHK_DRAW, OnChkDraw)
  ON_BN_CLICKED(IDC_PDC_BTN_SET_CALIBRATION, OnBtnSet)
  ON_BN_CLICKED(IDC_PDC_BTN_RECAPTURE, OnBtnRecapture)
END_MESSAGE_MAP()

CDlgPDCCalibration::CDlgPDCCalibration() : CDialog(IDD_DLG_PDC_CALIBRATION, nullptr) {}

// PreTranslateMessage reads m_bVerify and m_bDraw, not the check boxes, so a click on either box
// takes effect only once its handler has called UpdateData(TRUE).
void CDlgPDCCalibration::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PDC_PICTURE, m_pictureStatic);
  DDX_Check(dx, IDC_PDC_CHK_VERIFY, m_bVerify);
  DDX_Check(dx, IDC_PDC_CHK_DRAW, m_bDraw);
}

// The channel is the one argument passed on, so the format must hold exactly one %d.
void CDlgPDCCalibration::log(BOOL ok, const char* format) {
  if (g_pMainDlg != nullptr) g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, format, static_cast<int>(channel));
}

// The still picture into the picture folder, named by device address, channel and time.
bool CDlgPDCCalibration::capture() {
  char dir[160];
  std::snprintf(dir, sizeof(dir), "%s\\", LOCAL_SETTINGS.pictureDir);
  const DWORD attr = GetFileAttributes(dir);
  // CreateDirectory makes one level only, so the parent of the picture folder must already exist.
  if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) CreateDirectory(dir, nullptr);
  const DEVICE_RECORD* dev = client::MainWindow::Device(deviceIndex);
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string path =
      CalibrationPictureName(LOCAL_SETTINGS.pictureDir, dev ? dev->address : "", static_cast<int>(channel), now,
                             GetTickCount());
  // Whatever the address held, the picture lands in the picture folder.
  auto hostDir = win::toHostPath(LOCAL_SETTINGS.pictureDir);
  auto hostFile = win::toHostPath(path);
  // The comparison works on the path text. An address part that brought in a separator would give
  // the file a deeper parent, and the capture is then not tried but reported as failed.
  const bool inFolder = hostDir && hostFile &&
                        std::filesystem::path(*hostFile).parent_path().lexically_normal() ==
                            std::filesystem::path(*hostDir).lexically_normal();
  // The SDK call gets a writable, zero-terminated copy, which leaves path unchanged for the log
  // and for m_picturePath.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  if (inFolder && MVNET_CapturePicture(realHandle, name.data())) {
    if (g_pMainDlg != nullptr) g_pMainDlg->AddLog(deviceIndex, 1, "MVNET_CapturePicture file[%s]", path.c_str());
    // Set only after a successful capture. When the first capture fails the path stays empty, and
    // loadPicture returns at once instead of waiting out kPictureWaitMs.
    m_picturePath = path;
    return true;
  }
  if (g_pMainDlg != nullptr) g_pMainDlg->AddLog(deviceIndex, 2, "MVNET_CapturePicture");
  client::langBox("bmp抓图失败!", "Failed to capture the bmp picture!", this);
  return false;
}

bool CDlgPDCCalibration::loadPicture() {
  if (m_picturePath.empty() || !waitForFile(m_picturePath, kPictureWaitMs)) return false;
  return m_picture.Load(m_picturePath.c_str()) != FALSE;
}

BOOL CDlgPDCCalibration::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!capture()) client::langBox("抓图失败", "Capture failed", this);
  // The dialog stays open here with m_bCalibrationRead still false, so OnBtnSet will refuse to
  // write.
  if (!loadPicture()) return TRUE;  // no picture: nothing to calibrate on
  m_struCalibration = {};
  DWORD returned = 0;
  m_bCalibrationRead = MVNET_GetDVRConfig(loginId, MVNET_GET_CALIBRATION, channel, &m_struCalibration,
                                          sizeof(m_struCalibration), &returned) != FALSE;
  log(m_bCalibrationRead, "MVNET_GET_CALIBRATION m_lChannel[%d] ");
  if (!m_bCalibrationRead) {
    // A failed read may have filled part of the record, so it is cleared again before the work
    // block is taken from it.
    m_struCalibration = {};
    client::langBox("获取标定校验失败", "Failed to get the calibration", this);
  }
  m_struWork = BoundedCalibration(m_struCalibration.block);
  redraw();
  // Drawing is on from the start; UpdateData(FALSE) then ticks the box to match.
  m_bDraw = 1;
  UpdateData(FALSE);
  return TRUE;
}

// --- painting -------------------------------------------------------------------------------

void CDlgPDCCalibration::redraw() {
  if (m_pictureStatic.GetSafeHwnd() == nullptr) return;
  RECT rc;
  m_pictureStatic.GetClientRect(&rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  CClientDC dc(&m_pictureStatic);
  // The picture covers the whole control and so wipes the earlier frames; the boxes must be drawn
  // after it.
  m_picture.Render(dc, 0, 0, w, h);
  CBrush green(kFrameColour);
  RECT frame;
  // rectCount is capped so that the index stays inside the array. Frames are worked out from the
  // control's present size on each pass, and a box that CalibrationFrame rejects is left out.
  for (int i = 0; i < std::min<int>(m_struWork.rectCount, kMaxCalibrationRects); ++i)
    if (CalibrationFrame(m_struWork.rects[i], w, h, &frame)) dc.FrameRect(&frame, &green);
  if (m_bAnswerShown && CalibrationFrame(m_verifyAnswer, w, h, &frame)) dc.FrameRect(&frame, &green);
}

void CDlgPDCCalibration::OnPaint() {
  // Constructing the CPaintDC validates the update region; without it Windows would keep sending
  // WM_PAINT. The drawing itself goes to the picture control through redraw's own DC.
  CPaintDC dc(this);
  redraw();
}

// --- mouse ----------------------------------------------------------------------------------

BOOL CDlgPDCCalibration::PreTranslateMessage(MSG* msg) {
  const UINT m = msg->message;
  if (m != WM_LBUTTONDOWN && m != WM_MOUSEMOVE && m != WM_LBUTTONUP && m != WM_RBUTTONDOWN)
    return CDialog::PreTranslateMessage(msg);
  if (m == WM_LBUTTONUP) {
    // Releasing the button ends the drag wherever the cursor is and whether or not Ctrl is held,
    // so a drag that left the picture does not resume on re-entry.
    m_bDrawing = false;
    return CDialog::PreTranslateMessage(msg);
  }
  if (m == WM_RBUTTONDOWN) {
    // Clears the work block only; the device keeps its boxes until OnBtnSet.
    ClearCalibration(m_struWork);
    redraw();
    return CDialog::PreTranslateMessage(msg);
  }
  bool inside = false, ctrl = false;
  NORM_POINT at{};
  ReadCursorOn(m_pictureStatic, &inside, &at, &ctrl);
  if (!inside || !ctrl) return CDialog::PreTranslateMessage(msg);
  if (m == WM_LBUTTONDOWN) {
    // Verify is tested first because m_bDraw can still be set while verify mode is on: OnChkVerify
    // disables the draw box but does not clear it.
    if (m_bVerify) {
      m_verifyPoint = at;
      NORM_RECT answer{};
      // A failed check shows no box rather than the last one.
      m_bAnswerShown = MVNET_VerifyCalibration(loginId, mvnet::layout::kVerifyCalibrationBox, channel,
                                               &m_verifyPoint, sizeof(m_verifyPoint), &answer,
                                               sizeof(answer)) != FALSE;
      m_verifyAnswer = m_bAnswerShown ? answer : NORM_RECT{};
      redraw();
    } else if (m_bDraw && StartCalibrationRect(m_struWork, at)) {
      // Set only when a box was really started, so that after a refused start the mouse moves do
      // not drag an earlier box.
      m_bDrawing = true;
      redraw();
    }
  } else if (m_bDrawing && m_bDraw) {
    DragCalibrationRect(m_struWork, at);
    redraw();
  }
  return CDialog::PreTranslateMessage(msg);
}

// --- buttons --------------------------------------------------------------------------------

void CDlgPDCCalibration::OnChkVerify() {
  if (!UpdateData(TRUE)) return;
  // The disabled box keeps its tick, so drawing resumes when verify is switched off.
  GetDlgItem(IDC_PDC_CHK_DRAW)->EnableWindow(!m_bVerify);
  Invalidate();
  redraw();
}

void CDlgPDCCalibration::OnChkDraw() { if (!UpdateData(TRUE)) return; }

void CDlgPDCCalibration::OnBtnSet() {
  if (!UpdateData(TRUE)) return;
  // After a failed read the record is all zeros, and sending it would overwrite the device's other
  // settings.
  if (!m_bCalibrationRead) {
    client::langBox("获取标定校验失败", "Failed to get the calibration", this);
    return;
  }
  m_struCalibration.enable = 1;
  m_struCalibration.calibType = 1;
  // Only the enable flag, the type and this block are replaced; the other fields go back as they
  // were read.
  m_struCalibration.block = m_struWork;
  const BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_CALIBRATION, channel, &m_struCalibration,
                                     sizeof(m_struCalibration));
  log(ok, "MVNET_SET_CALIBRATION m_lChannel[%d] ");
  if (ok) client::langBox("设置标定成功", "Calibration set", this);
  else client::langBox("设置标定失败", "Failed to set the calibration", this);
}

// m_struWork is not reset, so the boxes already drawn appear on the new picture. A failed capture
// has shown its own message.
void CDlgPDCCalibration::OnBtnRecapture() {
  if (!capture()) return;
  if (!loadPicture()) {
    client::langBox("重新装载图片失败!", "Failed to load the picture again!", this);
    return;
  }
  Invalidate();
  redraw();
}
