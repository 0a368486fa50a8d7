// What the remote-file and event pages share: a playback of the network library in the page's
// video area, driven by the same buttons (play / pause / normal speed, slow, fast, one frame,
// sound, volume on release, capture, save and stop saving) with the same log lines.
#pragma once

#include <mfc/mfc.h>
#include <MVNetSDK.h>
#include <shell/client_records.h>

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
  LONG m_lLoginID = -1;
  int m_iDeviceType = 0;
  int m_iStartChannel = 0;
  int m_iChanCount = 0;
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
  // Ends saving and the playback, each logged, when one runs (then playbackEnded() tidies the
  // page's own display, `timer` is killed and the picture cleared), and shows the controls
  // stopped.
  void stopPlayback(UINT_PTR timer);
  // A refresh's start: the main window's current device, taken with the page's data (nullptr
  // when there is none: then the page shows its data), and its channel in *channel (-1 becomes
  // 0, logged). *newDevice: another device than before (the channel index is forgotten).
  const DEVICE_RECORD* takeDevice(int* channel, bool* newDevice);
  virtual void playbackEnded() {}
  // The window the playback draws into.
  virtual HWND playWindow() const = 0;
  // The video area shows its background again, not the last picture of a playback.
  void clearPicture() const;
};
