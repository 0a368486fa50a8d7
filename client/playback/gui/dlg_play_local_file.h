// Page 1 of the playback pane: finds the client's own recordings and downloads on the local
// drives for the device (or channel) chosen in the main window's tree, lists and deletes them,
// and plays one in its video area on the player's fixed local-file port, with pause, speed,
// frame steps both ways, sound, volume, seeking, a BMP of the shown picture and full screen.
#pragma once

#include <playback/local_files.h>
#include <widgets/held_slider.h>

#include <atomic>
#include <mutex>
#include <string>

#include "page_full_screen.h"
#include "play_page.h"
#include "playlog_resource.h"

class CDlgPlayLocalFile : public CDialog, public PlayPage {
 public:
  CDlgPlayLocalFile();
  ~CDlgPlayLocalFile() override;

  // --- the page interface ---
  BOOL RefreshPage() override;
  void StopPlay() override;
  LONG PlaybackHandle() const override { return -1; }  // plays on the fixed port, no handle
  bool InFullScreen() const override { return m_bFullScreen != FALSE; }
  bool FlipFullScreen() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // --- commands ---
  void OnBtnSearch();
  void OnBtnDelete();
  void OnBtnDeleteAll();
  void OnBtnPlay();
  void OnBtnStop();
  void OnBtnSlow();
  void OnBtnFast();
  void OnBtnCapture();
  void OnBtnStepBack();
  void OnBtnStep();
  void OnBtnSound();
  void OnDblClickList(NMHDR* nm, LRESULT* result);
  void OnReturnList(NMHDR* nm, LRESULT* result);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnReleaseProgress(NMHDR* nm, LRESULT* result);
  void OnReleaseVolume(NMHDR* nm, LRESULT* result);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnPaint();
  void OnDestroy();
  LRESULT OnFileIndexed(WPARAM, LPARAM);
  LRESULT OnFileEnd(WPARAM, LPARAM);

  // --- controls ---
  CComboBox m_comboFileType;
  CDateTimeCtrl m_dateStart, m_timeStart, m_dateStop, m_timeStop;
  CListCtrl m_listFile;
  client::HeldSlider m_sliderProgress;
  CSliderCtrl m_sliderVolume;
  CButton m_btnPlay, m_btnStop, m_btnSlow, m_btnFast, m_btnCapture, m_btnStepBack, m_btnStep,
      m_btnSound;

  // --- state ---
  BOOL m_bAllFiles = FALSE;
  int m_iChanIndex = -1;
  int m_iDeviceIndex = -1;
  int m_iSnapshotChannel = 0;
  LONG m_lLoginID = -1;
  int m_iStartChannel = 0;
  int m_iChanCount = 0;
  int m_iIPChanCount = 0;
  BOOL m_bPlaying = FALSE;
  BOOL m_bPaused = FALSE;
  BOOL m_bSound = FALSE;
  DWORD m_dwTotalTime = 0;
  BOOL m_bStepping = FALSE;
  BOOL m_bStepBackReady = FALSE;
  HWND m_hPlayWnd = nullptr;
  BOOL m_bFullScreen = FALSE;
  BOOL m_bRefreshed = FALSE;        // a refresh has taken a device
  int m_iRefreshedChannel = -1;     // the tree's channel at that refresh
  int m_iNextRow = -1;
  std::string m_szDeviceAddress;
  CTime m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop;
  PageFullScreen m_fullScreen;

  DECLARE_MESSAGE_MAP()

 private:
  enum class Controls { NothingToPlay, StoppedWithFiles, Playing };
  void setControls(Controls state);
  bool openSelected();
  void togglePause();
  void step(bool back);
  void setSound(bool on);
  int selectedRow() const;
  bool deleteRow(int row);
  int box(const std::string& text, const char* caption, UINT type);

  // Publishes what the display callback names a snapshot by (it runs on the player's thread).
  void publishCaptureNaming();
};

// The page (set by its initialisation, read by the player's callbacks).
extern CDlgPlayLocalFile* g_pDlgPlayLocalFile;
// One request for a BMP of the next shown picture; the display callback takes it.
extern std::atomic<bool> g_bLocalCapture;
