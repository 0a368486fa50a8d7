#include "dlg_play_remote_time.h"

#include <gdi/window.h>
#include <playback/remote_files.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <Movira.h>

#include <cstdio>
#include <cstring>

#include "play_page_text.h"
#include "playback_actions.h"

using client::langBox;
using client::playback::deviceTime;
using client::playback::setText;

namespace {

constexpr int kByTimeVideoW = 600, kByTimeVideoH = 460;
constexpr int kByTimeSideX = 615;

// The step and to-the-beginning buttons stay hidden and disabled: playback by time has no
// action for them.
MFC_DIALOG_TEMPLATE({IDD_DLG_PLAY_REMOTE_TIME, "", 933, 530, mfc::Units::Pixels, mfc::kChildDialog, {
    {IDC_PT_STATIC_VIDEO, mfc::Kind::Frame, "", 5, 5, kByTimeVideoW, kByTimeVideoH, mfc::kBorder},
    {IDC_PT_BTN_PLAY, mfc::Kind::Button, "播放", 5, 475, 54, 26, 0},
    {IDC_PT_BTN_STOP, mfc::Kind::Button, "停止", 62, 475, 54, 26, 0},
    {IDC_PT_BTN_SLOW, mfc::Kind::Button, "慢放", 119, 475, 54, 26, 0},
    {IDC_PT_BTN_FAST, mfc::Kind::Button, "快放", 176, 475, 54, 26, 0},
    {IDC_PT_BTN_TO_START, mfc::Kind::Button, "<", 233, 475, 30, 26, mfc::kHidden | mfc::kDisabled},
    {IDC_PT_BTN_STEP, mfc::Kind::Button, ">", 266, 475, 30, 26, mfc::kHidden | mfc::kDisabled},
    {IDC_PT_BTN_CAPTURE, mfc::Kind::Button, "抓图", 299, 475, 54, 26, 0},
    {IDC_PT_BTN_SOUND, mfc::Kind::Button, "声音", 356, 475, 54, 26, 0},
    {IDC_PT_SLIDER_VOLUME, mfc::Kind::Slider, "", 413, 475, 120, 24, mfc::kNoTickMarks},
    {IDC_PT_LABEL_START, mfc::Kind::Static, "开始时间", kByTimeSideX, 8, 65, 20, 0},
    {IDC_PT_DATE_START, mfc::Kind::Date, "", kByTimeSideX + 70, 5, 110, 24, 0},
    {IDC_PT_TIME_START, mfc::Kind::Time, "", kByTimeSideX + 185, 5, 90, 24, 0},
    {IDC_PT_LABEL_STOP, mfc::Kind::Static, "结束时间", kByTimeSideX, 38, 65, 20, 0},
    {IDC_PT_DATE_STOP, mfc::Kind::Date, "", kByTimeSideX + 70, 35, 110, 24, 0},
    {IDC_PT_TIME_STOP, mfc::Kind::Time, "", kByTimeSideX + 185, 35, 90, 24, 0},
    {IDC_PT_BTN_DOWNLOAD, mfc::Kind::Button, "下载", kByTimeSideX, 70, 80, 26, 0},
    {IDC_PT_BTN_SAVE, mfc::Kind::Button, "保存", kByTimeSideX + 85, 70, 80, 26, 0},
}});

// Every control but the video area: nothing but the picture shows in full screen.
const std::vector<UINT> kByTimeHiddenInFullScreen = {
    IDC_PT_LABEL_START, IDC_PT_DATE_START,  IDC_PT_TIME_START, IDC_PT_LABEL_STOP,   IDC_PT_DATE_STOP,
    IDC_PT_TIME_STOP,   IDC_PT_BTN_PLAY,    IDC_PT_BTN_STOP,   IDC_PT_BTN_SLOW,     IDC_PT_BTN_FAST,
    IDC_PT_BTN_STEP,    IDC_PT_BTN_TO_START, IDC_PT_BTN_CAPTURE, IDC_PT_BTN_SOUND,  IDC_PT_SLIDER_VOLUME,
    IDC_PT_BTN_DOWNLOAD, IDC_PT_BTN_SAVE};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPlayRemoteTime, CDialog)
  ON_BN_CLICKED(IDC_PT_BTN_PLAY, OnBtnPlay)
  ON_BN_CLICKED(IDC_PT_BTN_STOP, OnBtnStop)
  ON_BN_CLICKED(IDC_PT_BTN_SLOW, OnBtnSlow)
  ON_BN_CLICKED(IDC_PT_BTN_FAST, OnBtnFast)
  ON_BN_CLICKED(IDC_PT_BTN_CAPTURE, OnBtnCapture)
  ON_BN_CLICKED(IDC_PT_BTN_SOUND, OnBtnSound)
  ON_BN_CLICKED(IDC_PT_BTN_SAVE, OnBtnSave)
  ON_BN_CLICKED(IDC_PT_BTN_DOWNLOAD, OnBtnDownload)
  ON_WM_HSCROLL()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgPlayRemoteTime::CDlgPlayRemoteTime() : CDialog(IDD_DLG_PLAY_REMOTE_TIME) {}
CDlgPlayRemoteTime::~CDlgPlayRemoteTime() = default;

void CDlgPlayRemoteTime::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_PT_DATE_START, m_dateStart);
  DDX_Control(dx, IDC_PT_TIME_START, m_timeStart);
  DDX_Control(dx, IDC_PT_DATE_STOP, m_dateStop);
  DDX_Control(dx, IDC_PT_TIME_STOP, m_timeStop);
  DDX_Control(dx, IDC_PT_SLIDER_VOLUME, m_sliderVolume);
  DDX_Control(dx, IDC_PT_BTN_PLAY, m_btnPlay);
  DDX_Control(dx, IDC_PT_BTN_STOP, m_btnStop);
  DDX_Control(dx, IDC_PT_BTN_SLOW, m_btnSlow);
  DDX_Control(dx, IDC_PT_BTN_FAST, m_btnFast);
  DDX_Control(dx, IDC_PT_BTN_STEP, m_btnStep);
  DDX_Control(dx, IDC_PT_BTN_TO_START, m_btnToStart);
  DDX_Control(dx, IDC_PT_BTN_SOUND, m_btnSound);
  DDX_Control(dx, IDC_PT_BTN_CAPTURE, m_btnCapture);
  DDX_Control(dx, IDC_PT_BTN_DOWNLOAD, m_btnDownload);
  DDX_Control(dx, IDC_PT_BTN_SAVE, m_btnSave);
  DDX_DateTimeCtrl(dx, IDC_PT_DATE_START, m_ctDateStart);
  DDX_DateTimeCtrl(dx, IDC_PT_TIME_START, m_ctTimeStart);
  DDX_DateTimeCtrl(dx, IDC_PT_DATE_STOP, m_ctDateStop);
  DDX_DateTimeCtrl(dx, IDC_PT_TIME_STOP, m_ctTimeStop);
}

BOOL CDlgPlayRemoteTime::OnInitDialog() {
  CDialog::OnInitDialog();
  setPlayControls(PlayControls::First);
  m_btnDownload.EnableWindow(FALSE);  // until the first refresh
  m_btnSave.EnableWindow(FALSE);
  m_bPaused = m_bDownloading = m_bSaving = m_bSound = m_bFullScreen = FALSE;
  client::playback::setToday(m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop);
  m_sliderVolume.SetRange(1, 100);
  m_sliderVolume.SetPos(50);
  m_lPlayHandle = m_lDownloadHandle = -1;
  m_iStartChannel = 0;
  m_hPlayWnd = GetDlgItem(IDC_PT_STATIC_VIDEO)->GetSafeHwnd();
  m_fullScreen.init(*this, IDC_PT_STATIC_VIDEO);
  UpdateData(FALSE);
  return TRUE;
}

const char* CDlgPlayRemoteTime::channelName() const {
  return client::playback::channelNameOf(m_iDeviceIndex, m_iChanIndex);
}

BOOL CDlgPlayRemoteTime::RefreshPage() {
  const int device = g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  if (!d) return FALSE;  // the controls keep what they show
  int channel = g_pMainDlg->GetCurChanIndex();
  if (channel == -1) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "set the channel index = 0");
    channel = 0;
  }
  m_btnPlay.EnableWindow(TRUE);
  m_btnDownload.EnableWindow(TRUE);
  m_btnSave.EnableWindow(TRUE);
  if (m_iDeviceIndex == -1 || m_iDeviceIndex != device) m_iChanIndex = -1;
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  m_iStartChannel = d->startChannel;
  if (channel != m_iChanIndex) {
    m_iChanIndex = channel;
    m_iChanNum = m_iStartChannel + channel;
    if (m_lPlayHandle >= 0) StopPlay();
  }
  return TRUE;
}

// --- playback -----------------------------------------------------------------------------

void CDlgPlayRemoteTime::setPlayControls(PlayControls state) {
  client::playback::showSpanControls(state == PlayControls::First, state == PlayControls::Playing, m_bSound,
                                     {&m_btnStop, &m_btnFast, &m_btnSlow, &m_btnStep, &m_btnToStart,
                                      &m_btnCapture},
                                     m_btnPlay, m_btnSound, m_sliderVolume);
}

void CDlgPlayRemoteTime::OnBtnPlay() {
  UpdateData(TRUE);
  if (m_lPlayHandle < 0) {
    m_iChanNum = m_iStartChannel + m_iChanIndex;
    DEVICE_TIME start = deviceTime(m_ctDateStart, m_ctTimeStart);
    DEVICE_TIME stop = deviceTime(m_ctDateStop, m_ctTimeStop);
    m_lPlayHandle = client::playback::startPlayByTime(*this, m_lLoginID, m_iDeviceIndex, m_iChanNum, start,
                                                     stop, m_hPlayWnd, m_sliderVolume, &m_bSound);
    if (m_lPlayHandle >= 0) setPlayControls(PlayControls::Playing);
    return;
  }
  if (m_bPaused) {
    if (MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYRESTART, 0, nullptr)) {
      g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_PLAYRESTART");
      m_bPaused = FALSE;
      setPlayControls(PlayControls::Playing);
    }
    return;
  }
  if (MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYPAUSE, 0, nullptr)) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_PLAYPAUSE");
    m_bPaused = TRUE;
    setText(m_btnPlay, "播放", "Play");
    m_btnPlay.EnableWindow(TRUE);
  }
}

void CDlgPlayRemoteTime::OnBtnStop() { StopPlay(); }

void CDlgPlayRemoteTime::OnBtnSlow() { MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYSLOW, 0, nullptr); }

void CDlgPlayRemoteTime::OnBtnFast() { MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYFAST, 0, nullptr); }

void CDlgPlayRemoteTime::OnBtnCapture() {
  client::playback::capturePicture(m_lPlayHandle, m_iDeviceIndex, m_iChanNum);
}

void CDlgPlayRemoteTime::OnBtnSound() {
  if (m_lPlayHandle < 0) return;
  const auto on = client::playback::switchSound(m_lPlayHandle, m_iDeviceIndex, !m_bSound, channelName());
  if (!on) return;
  m_bSound = *on;
  setText(m_btnSound, m_bSound ? "声音" : "静音", m_bSound ? "Sound" : "Mute");
}

void CDlgPlayRemoteTime::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // Every move of the volume slider, also while it is dragged.
  if (reinterpret_cast<CWnd*>(bar) != &m_sliderVolume || m_lPlayHandle < 0) return;
  client::playback::sendVolume(m_lPlayHandle, m_iDeviceIndex, m_sliderVolume.GetPos(), channelName());
}

void CDlgPlayRemoteTime::OnBtnSave() {
  if (m_bSaving) {
    endSaving();
    return;
  }
  CFileDialog dlg(FALSE, "*.mp4", "SavefileByTime.mp4", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "All File(*.*)|*.*||", this);
  if (dlg.DoModal() != IDOK) return;
  std::string path = dlg.GetPathName().GetString();
  if (MVNET_PlayBackSaveData(m_lPlayHandle, path.data())) {
    m_bSaving = TRUE;
    setText(m_btnSave, "停止保存", "Stop saving");
  }
}

void CDlgPlayRemoteTime::endSaving() {
  MVNET_StopPlayBackSave(m_lPlayHandle);
  m_bSaving = FALSE;
  setText(m_btnSave, "保存", "Save");
}

HBRUSH CDlgPlayRemoteTime::OnCtlColor(CDC*, CWnd*, UINT) {
  if (m_lPlayHandle >= 0 && m_bPaused && !MVNET_RefreshPlay(m_lPlayHandle))
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_RefreshPlay");
  return nullptr;
}

void CDlgPlayRemoteTime::OnLButtonDblClk(UINT, CPoint point) {
  // In full screen the video area covers the screen, so any double click there leaves it.
  if (m_lPlayHandle >= 0)
    m_fullScreen.doubleClick(*this, point, m_hContainer, m_hTab, kByTimeHiddenInFullScreen, m_bFullScreen);
}

bool CDlgPlayRemoteTime::FlipFullScreen() {
  if (m_lPlayHandle < 0) return false;
  m_fullScreen.flip(*this, m_hContainer, m_hTab, kByTimeHiddenInFullScreen, m_bFullScreen);
  return true;
}

void CDlgPlayRemoteTime::StopPlay() {
  if (m_lPlayHandle >= 0) {
    m_fullScreen.stop(*this, m_hContainer, m_hTab, m_bFullScreen);
    if (m_bSaving) endSaving();
    const int port = MVNET_GetPlayBackPlayerIndex(m_lPlayHandle);
    if (port >= 0) Movik_SetDecCallBack(port, nullptr);
    MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYSTOPAUDIO, 0, nullptr);
    MVNET_StopPlayBack(m_lPlayHandle);
    m_lPlayHandle = -1;
    // The video area shows its background again; the span keeps what the user typed, also when
    // timer 12 ends the playback.
    if (m_hPlayWnd) gdi::clearWindowPicture(m_hPlayWnd);
    Invalidate();
    KillTimer(kByTimePlayTimer);
  }
  m_bSound = FALSE;
  m_bPaused = FALSE;
  setPlayControls(PlayControls::Stopped);
}

// --- download -----------------------------------------------------------------------------

void CDlgPlayRemoteTime::OnBtnDownload() {
  UpdateData(TRUE);
  CreateLocalDirs();
  if (m_bDownloading) {
    endDownload();
    KillTimer(kByTimeDownloadTimer);
    Invalidate();
    UpdateData(FALSE);
    return;
  }
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  if (!d) return;
  DEVICE_TIME start = deviceTime(m_ctDateStart, m_ctTimeStart);
  DEVICE_TIME stop = deviceTime(m_ctDateStop, m_ctTimeStop);
  m_szDownloadName = client::playback::downloadLocalName(
      LOCAL_SETTINGS.downloadDir, std::string(d->address, strnlen(d->address, sizeof(d->address))),
      m_iChanNum, client::playback::timeText(start), client::playback::timeText(stop));
  std::string local = m_szDownloadName;
  m_lDownloadHandle = MVNET_GetFileByTime(m_lLoginID, m_iChanNum, &start, &stop, local.data());
  if (m_lDownloadHandle >= 0) {
    MVNET_PlayBackControl(m_lDownloadHandle, MVNET_PLAYSTART, 0, nullptr);
    setText(m_btnDownload, "停止下载", "Stop Download");
    m_bDownloading = TRUE;
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_GetFileByTime file[%s]", m_szDownloadName.c_str());
    SetTimer(kByTimeDownloadTimer, 1000);
  } else {
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_GetFileByTime file[%s]", m_szDownloadName.c_str());
    langBox("按时间下载失败", "download by time failed", this);
  }
  UpdateData(FALSE);
}

void CDlgPlayRemoteTime::endDownload() {
  MVNET_StopGetFile(m_lDownloadHandle);
  m_lDownloadHandle = -1;
  m_bDownloading = FALSE;
  setText(m_btnDownload, "下载", "Download");
}

void CDlgPlayRemoteTime::StopDownloadAtExit() {
  if (!m_bDownloading) return;
  if (g_pMainDlg)
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "Download of %s stopped at exit", m_szDownloadName.c_str());
  endDownload();
  KillTimer(kByTimeDownloadTimer);
}

void CDlgPlayRemoteTime::OnTimer(UINT_PTR id) {
  if (id == kByTimeDownloadTimer) {
    if (!m_bDownloading) return;
    DWORD pos = 0;
    MVNET_PlayBackControl(m_lDownloadHandle, MVNET_PLAYGETPOS, 0, &pos);
    if (pos > 100) {
      endDownload();
      langBox("由于网络原因或DVR忙,下载异常终止!",
              " Due to network reasons or DVR is busy, download abnormal termination", this);
    } else if (pos == 100) {
      endDownload();
      langBox("按时间下载结束", "download by time over", this);
    }
    return;
  }
  if (id == kByTimePlayTimer && m_lPlayHandle >= 0)
    client::playback::tickPlayByTime(*this, m_lPlayHandle, m_iDeviceIndex, [this] { StopPlay(); });
}

void CDlgPlayRemoteTime::OnDestroy() {
  KillTimer(kByTimeDownloadTimer);
  KillTimer(kByTimePlayTimer);
}
