/*
 * Runs one library playback for a page, held in m_lPlayHandle (-1 for none) with flags for pause,
 * step, speed, sound and saving. takeDevice fills the device fields that later calls and log lines
 * use. The play button has the derived page start a playback when none runs; otherwise pressPlay
 * decides, and its result updates flags and controls. stopPlayback gives the handle up and leads
 * back to the stopped controls.
 */
#include "playback_page.h"

#include <gdi/window.h>
#include <shell/main_window.h>

#include "play_page_text.h"
#include "playback_actions.h"

using client::playback::PlayPress;
using client::playback::setText;

const char* CPlaybackPage::channelName() const {
  return client::playback::channelNameOf(m_iDeviceIndex, m_iChanIndex);
}

// On nullptr neither *channel nor *newDevice is written, so the caller must test the result first.
const DEVICE_RECORD* CPlaybackPage::takeDevice(int* channel, bool* newDevice) {
  const int device = g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  if (!d) return nullptr;  // the controls keep what they show
  *newDevice = m_iDeviceIndex == -1 || m_iDeviceIndex != device;
  // The comparison has to precede the assignment of m_iDeviceIndex below, or a change of device
  // would go unnoticed.
  if (*newDevice) m_iChanIndex = -1;
  *channel = g_pMainDlg->GetCurChanIndex();
  if (*channel == -1) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "set the channel index = 0");
    *channel = 0;
  }
  // Brings the user's input into the members first, so that a later UpdateData(FALSE) doesn't put
  // older values back.
  UpdateData(TRUE);
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  m_iChanCount = d->channelCount;
  m_iDeviceType = d->deviceType;
  m_iStartChannel = d->startChannel;
  return d;
}

void CPlaybackPage::stopPlayback(UINT_PTR timer) {
  if (m_lPlayHandle >= 0) {
    // Saving works on the playback's handle, so it ends before the playback does.
    if (m_bSaving) {
      const BOOL ok = MVNET_StopPlayBackSave(m_lPlayHandle);
      g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_StopPlayBackSave");
      if (ok) m_bSaving = FALSE;
    }
    const BOOL ok = MVNET_StopPlayBack(m_lPlayHandle);
    g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_StopPlayBack");
    m_bSaving = FALSE;
    // The handle is given up even when the library refused the stop, and before playbackEnded(),
    // which therefore already sees no playback.
    m_lPlayHandle = -1;
    playbackEnded();
    KillTimer(timer);
    // Only what the stop changed is set (by playbackEnded): the search span and the other inputs
    // keep what the user typed, also when a timer ends the playback.
    clearPicture();
    Invalidate();
  }
  // Reached without a playback too, so a stop always leaves the controls in the stopped state.
  m_bPaused = FALSE;
  m_bStepping = FALSE;
  setPlayControls(PlayControls::Stopped);
}

void CPlaybackPage::clearPicture() const {
  if (HWND w = playWindow()) gdi::clearWindowPicture(w);
}

void CPlaybackPage::OnBtnPlay() {
  if (m_lPlayHandle < 0) {
    startPlayback();
    return;
  }
  switch (client::playback::pressPlay(m_lPlayHandle, m_iDeviceIndex, m_bPaused, m_bStepping || m_bSpeedChanged,
                                      true)) {
    case PlayPress::Resumed:
      m_bPaused = FALSE;
      setPlayControls(PlayControls::Playing);
      break;
    case PlayPress::Normal:
      // One return to normal speed ends both stepping and a changed speed.
      m_bStepping = m_bSpeedChanged = FALSE;
      setPlayControls(PlayControls::Playing);
      break;
    case PlayPress::Paused:
      m_bPaused = TRUE;
      setText(m_btnPlay, "播放", "Play");
      m_btnPlay.EnableWindow(TRUE);
      break;
    // The flags stay as they were, so the next press tries the same command again.
    case PlayPress::Failed:
      break;
  }
}

void CPlaybackPage::OnBtnSlow() {
  const BOOL ok = MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYSLOW, 0, nullptr);
  g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_PLAYSLOW");
  if (ok) m_bSpeedChanged = TRUE;
}

void CPlaybackPage::OnBtnFast() {
  const BOOL ok = MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYFAST, 0, nullptr);
  g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_PLAYFAST");
  // Slow followed by fast still leaves the flag set, so the next play press asks for normal speed
  // instead of pausing.
  if (ok) m_bSpeedChanged = TRUE;
}

void CPlaybackPage::OnBtnStep() {
  if (!MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYFRAME, 0, nullptr)) return;
  setText(m_btnPlay, "播放", "Play");
  m_btnPlay.EnableWindow(TRUE);
  // Makes the next play press send MVNET_PLAYNORMAL; while m_bPaused is set, resuming comes first.
  m_bStepping = TRUE;
  g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_PLAYFRAME");
}

void CPlaybackPage::OnBtnSound() {
  const auto on = client::playback::switchSound(m_lPlayHandle, m_iDeviceIndex, !m_bSound, channelName());
  // Tests for a refusal, not for sound off: a successful switch-off holds false and goes on.
  if (!on) return;
  m_bSound = *on;
  setText(m_btnSound, m_bSound ? "声音" : "静音", m_bSound ? "Sound" : "Mute");
  m_sliderVolume.EnableWindow(m_bSound);
}

void CPlaybackPage::OnBtnCapture() {
  client::playback::capturePicture(m_lPlayHandle, m_iDeviceIndex, m_iChanNum);
}

void CPlaybackPage::OnBtnSave() {
  // A cancelled or refused save leaves the flag alone, so a saving already running still counts.
  if (client::playback::saveStream(*this, m_lPlayHandle, m_iDeviceIndex)) m_bSaving = TRUE;
}

void CPlaybackPage::OnBtnStopSave() {
  if (!m_bSaving) return;
  client::playback::stopSaving(*this, m_lPlayHandle);
  // Cleared after a failed stop too, so stopPlayback doesn't try to end the saving again.
  m_bSaving = FALSE;
}

void CPlaybackPage::OnReleaseVolume(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  if (m_lPlayHandle >= 0)
    client::playback::sendVolume(m_lPlayHandle, m_iDeviceIndex, m_sliderVolume.GetPos(), channelName());
}

HBRUSH CPlaybackPage::OnCtlColor(CDC*, CWnd*, UINT) {
  // The order of the tests keeps the library call to a paused playback with a valid handle.
  if (m_lPlayHandle >= 0 && m_bPaused && !MVNET_RefreshPlay(m_lPlayHandle))
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_RefreshPlay");
  return nullptr;
}
