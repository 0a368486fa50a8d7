// What the remote-file and event pages share: a playback of the network library in the page's
// video area, driven by the same buttons (play / pause / normal speed, slow, fast, one frame,
// sound, volume on release, capture, save and stop saving) with the same log lines.
#pragma once

#include <mfc/mfc.h>
#include <MVNetSDK.h>

class CPlaybackPage : public CDialog {
 public:
  explicit CPlaybackPage(UINT templateId) : CDialog(templateId) {}

  // Starts the page's playback when none runs; else pauses, resumes or goes back to normal speed.
  void OnBtnPlay();
  void OnBtnSlow();
  void OnBtnFast();
  void OnBtnStep();
  void OnBtnSound();
  void OnBtnCapture();
  void OnBtnSave();
  void OnBtnStopSave();
  void OnReleaseVolume(NMHDR* nm, LRESULT* result);
  // While paused, every repaint of a control shows the held picture again.
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  int m_iDeviceIndex = -1;
  int m_iChanIndex = -1;
  int m_iChanNum = 0;
  LONG m_lPlayHandle = -1;
  BOOL m_bPaused = FALSE;
  BOOL m_bStepping = FALSE;
  BOOL m_bSpeedChanged = FALSE;
  BOOL m_bSound = FALSE;
  BOOL m_bSaving = FALSE;
  CButton m_btnPlay, m_btnSound;
  CSliderCtrl m_sliderVolume;

 protected:
  enum class PlayControls { First, Stopped, Playing };
  virtual void setPlayControls(PlayControls state) = 0;
  // The play button with no playback: the page's own start.
  virtual void startPlayback() = 0;
  // The name of the channel at the page's channel index ("" without one).
  const char* channelName() const;
};
