/*
 * Takes a picture size and quality from two lists and has the device deliver one JPEG of a channel
 * under a file name built here. The opener sets m_pChannel first; without it the button does
 * nothing. OnInitDialog copies the record's last choices into the members, DoDataExchange moves
 * them between members and lists, and OnBtnCapture reads them back, stores them and makes the SDK
 * call.
 */
#include "dlg_jpeg_snatch_config.h"

#include <config/device_tools.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <win/clock.h>
#include <win/files.h>

#include <string>

#include "tools_resource.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_JPEG_SNATCH, "JPEG抓图", 330, 150, Units::Pixels, 0, {
  {0, Kind::Static, "图片大小", 15, 20, 80, 20, 0},
  {IDC_JS_SIZE, Kind::DropList,
   "CIF\nQCIF\n4CIF\nUXGA(1600x1200)\nSVGA(800x600)\nHD720p(1280x720)\nVGA(640*480)\nXVGA\nHD900p", 100, 17, 200,
   24, 0},
  {0, Kind::Static, "图片质量", 15, 58, 80, 20, 0},
  {IDC_JS_QUALITY, Kind::DropList, "Best\nBetter\nNormal", 100, 55, 200, 24, 0},
  {IDC_JS_CAPTURE, Kind::DefButton, "抓图", 100, 100, 90, 28, 0},
  {IDC_JS_CANCEL, Kind::Button, "取消", 210, 100, 90, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgJPEGSnatchConfig, CDialog)
  ON_BN_CLICKED(IDC_JS_CAPTURE, OnBtnCapture)
  ON_BN_CLICKED(IDC_JS_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

CDlgJPEGSnatchConfig::CDlgJPEGSnatchConfig() : CDialog(IDD_DLG_JPEG_SNATCH) {}

CDlgJPEGSnatchConfig::~CDlgJPEGSnatchConfig() { m_pChannel = nullptr; }

void CDlgJPEGSnatchConfig::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_JS_SIZE, m_iPicSize);
  DDX_CBIndex(dx, IDC_JS_QUALITY, m_iPicQuality);
}

BOOL CDlgJPEGSnatchConfig::OnInitDialog() {
  // Must come before the base call, which runs UpdateData(FALSE) and so puts these members into
  // the lists.
  if (m_pChannel) {
    m_iPicSize = m_pChannel->jpegSize;
    m_iPicQuality = m_pChannel->jpegQuality;
  }
  CDialog::OnInitDialog();
  return TRUE;
}

void CDlgJPEGSnatchConfig::OnBtnCapture() {
  if (!m_pChannel) return;
  UpdateData(TRUE);
  CHANNEL_RECORD& ch = *m_pChannel;
  // Stored before the device lookup and the capture, so the choices are remembered even if either
  // fails.
  ch.jpegSize = m_iPicSize;
  ch.jpegQuality = m_iPicQuality;
  const DEVICE_RECORD* dev = client::MainWindow::Device(ch.deviceIndex);
  if (!dev) return;
  const std::string folder = LOCAL_SETTINGS.pictureDir;
  const DWORD attributes = GetFileAttributes((folder + "\\").c_str());
  // Tests the folder bit too, as a path can exist without being a folder. CreateDirectory makes
  // only the last level.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    CreateDirectory(folder.c_str(), nullptr);
  MVNET_JPEGPARA para{};
  // No selection sends the first item's code, as the lists start there.
  para.wPicSize = static_cast<WORD>(ch.jpegSize < 0 ? 0 : ch.jpegSize);
  para.wPicQuality = static_cast<WORD>(ch.jpegQuality < 0 ? 0 : ch.jpegQuality);
  SYSTEMTIME t;
  GetLocalTime(&t);
  // The SDK counts from the device's first channel: start 1 and index 0 give channel 1.
  const int channel = dev->startChannel + ch.channelIndex;
  std::string file = client::config::jpegFileName(folder, dev->address, channel, t, GetTickCount());
  if (LOCAL_SETTINGS.useDecodeCard) return;
  client::MainWindow* main = g_pMainDlg;
  // An empty file name skips the call and is reported as a failed capture.
  if (!file.empty() && MVNET_CaptureJPEGPicture(dev->loginId, channel, &para, file.data())) {
    if (main) main->AddLog(ch.deviceIndex, 1, "MVNET_CaptureJPEGPicture file[%s]", file.c_str());
    const std::string text = "JPEG capture succ " + file + "!";
    client::langBox(text.c_str(), text.c_str(), this);
  } else {
    if (main) main->AddLog(ch.deviceIndex, 2, "MVNET_CaptureJPEGPicture");
    client::langBox("JPEG capture failed!", "JPEG capture failed!", this);
  }
}

void CDlgJPEGSnatchConfig::OnBtnCancel() { EndDialog(IDCANCEL); }
