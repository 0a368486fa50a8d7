// Page 2 of the playback pane: plays one channel's recordings between two times in its video
// area (the network library fetches, decodes and shows them), downloads the same span into one
// local file, and shows the playback full screen on a double click.
#pragma once

#include <shell/client_records.h>

#include <string>

#include "page_full_screen.h"
#include "play_page.h"
#include "play_time_event_resource.h"

class CDlgPlayRemoteTime : public CDialog, public PlayPage {
 public:
  CDlgPlayRemoteTime();
  ~CDlgPlayRemoteTime() override;

  // --- the page interface ---
  BOOL RefreshPage() override;
  void StopPlay() override;
  LONG PlaybackHandle() const override { return m_lPlayHandle; }
  bool InFullScreen() const override { return m_bFullScreen != FALSE; }
  bool FlipFullScreen() override;

  // Stops a running download at exit (the container's StopAllPlayback leaves it running).
  void StopDownloadAtExit();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // --- commands ---
  void OnBtnPlay();
  void OnBtnStop();
  void OnBtnSlow();
  void OnBtnFast();
  void OnBtnCapture();
  void OnBtnSound();
  void OnBtnSave();
  void OnBtnDownload();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnLButtonDblClk(UINT flags, CPoint point);
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  void OnTimer(UINT_PTR id);
  void OnDestroy();

  // --- controls ---
  CDateTimeCtrl m_dateStart, m_timeStart, m_dateStop, m_timeStop;
  CSliderCtrl m_sliderVolume;
  CButton m_btnPlay, m_btnStop, m_btnSlow, m_btnFast, m_btnStep, m_btnToStart, m_btnSound,
      m_btnCapture, m_btnDownload, m_btnSave;

  // --- state ---
  int m_iDeviceIndex = -1;
  int m_iChanIndex = -1;
  LONG m_lLoginID = -1;
  int m_iStartChannel = 0;
  int m_iChanNum = 0;
  CTime m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop;
  LONG m_lPlayHandle = -1;
  BOOL m_bPaused = FALSE;
  BOOL m_bSound = FALSE;
  BOOL m_bSaving = FALSE;
  BOOL m_bDownloading = FALSE;
  LONG m_lDownloadHandle = -1;
  std::string m_szDownloadName;
  BOOL m_bFullScreen = FALSE;
  HWND m_hPlayWnd = nullptr;
  PageFullScreen m_fullScreen;

  DECLARE_MESSAGE_MAP()

 private:
  enum class PlayControls { First, Stopped, Playing };
  void setPlayControls(PlayControls state);
  // Ends saving the stream; the save button reads "保存" again.
  void endSaving();
  void endDownload();
  const char* channelName() const;
};
