// Page 0 of the playback pane: searches the record files of a channel of the device chosen in
// the main window's tree, lists them, downloads, locks or unlocks one, and plays one in its video
// area through the network library (which decodes and shows it there).
#pragma once

#include <playback/remote_files.h>
#include <shell/client_records.h>
#include <widgets/held_slider.h>

#include <memory>
#include <string>
#include <vector>

#include "play_page.h"
#include "playback_page.h"
#include "playback_resource.h"

class CDlgPlayRemoteFile : public CPlaybackPage, public PlayPage {
 public:
  CDlgPlayRemoteFile();
  ~CDlgPlayRemoteFile() override;

  // --- the page interface ---
  BOOL RefreshPage() override;
  void StopPlay() override;
  LONG PlaybackHandle() const override { return m_lPlayHandle; }

  // Stops a running download at exit (the container's StopAllPlayback leaves it running).
  void StopDownloadAtExit();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // --- commands (the buttons', lists' and sliders' handlers) ---
  void OnBtnSearch();
  void OnBtnDownload();
  void OnBtnLock();
  void OnCheckByCard();
  void OnClickList(NMHDR* nm, LRESULT* result);
  void OnDblClickList(NMHDR* nm, LRESULT* result);
  void OnRowChanged(NMHDR* nm, LRESULT* result);
  void OnReturnList(NMHDR* nm, LRESULT* result);
  void OnBtnStop();
  void OnBtnToStart();
  void OnReleaseProgress(NMHDR* nm, LRESULT* result);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  LRESULT OnSearchResults(WPARAM, LPARAM);

  // --- controls ---
  CComboBox m_comboChannel, m_comboFileType, m_comboLockState;
  CDateTimeCtrl m_dateStart, m_timeStart, m_dateStop, m_timeStop;
  CListCtrl m_listFile;
  CProgressCtrl m_progressDownload;
  client::HeldSlider m_sliderProgress;
  CButton m_btnStop, m_btnSlow, m_btnFast, m_btnStep, m_btnToStart, m_btnCapture;

  // --- state ---
  CTime m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop;
  int m_bByCard = 0;
  CString m_csCardNum;
  BOOL m_bSearching = FALSE;
  int m_iRowCount = 0;
  int m_iSelectedRow = -1;
  uint32_t m_dwFileSize = 0;
  std::string m_szFileName;
  std::string m_szPlayingName;  // the file that plays: the time text names it, whatever is chosen
  int m_iTreeChanIndex = -1;     // the tree's channel at the last refresh (a search may take another)
  BOOL m_bListsFilled = FALSE;   // the record-type list is that of the by-card flag set
  BOOL m_bDownloading = FALSE;
  LONG m_lDownloadHandle = -1;
  std::string m_szDownloadName;
  // The device and channel a running download was started on, named in its log lines (the page
  // may have moved on to another since: the download does not depend on the list).
  int m_iDownloadDeviceIndex = -1, m_iDownloadChanIndex = -1;
  CString m_csDownloadStatus;
  CString m_csFileSizeText, m_csFileNameText;
  // Rows as listed: size and lock flag beside each row (not packed into the item data).
  std::vector<client::playback::FileRow> m_rows;

  BOOL m_bTotalsRead = FALSE;
  DWORD m_dwTotalTime = 0, m_dwTotalFrames = 0;
  int m_iTotalHours = 0, m_iTotalMinutes = 0, m_iTotalSeconds = 0;
  UINT m_dwStartOffset = 0;
  HWND m_hPlayWnd = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  void setPlayControls(PlayControls state) override;
  HWND playWindow() const override { return m_hPlayWnd; }
  // The position slider and the play time cleared.
  void playbackEnded() override;
  // Plays the selected row by name.
  void startPlayback() override;
  // Takes a row as the chosen file (lock button, size, name, play usable).
  void chooseRow(int row);
  void fillChannelList(const DEVICE_RECORD& d);
  void fillFileTypeList();
  void stopSearch();
  void endSearch(client::playback::FileSearch::Result::Kind kind);
  void stopDownload(const char* statusChinese, const char* statusEnglish);
  void setRowLock(int row, uint8_t locked);
  int selectedRow() const;
  // One control code on the playback, logged at 1 or 2 with `what`; the result.
  BOOL control(DWORD code, DWORD input, const char* what, DWORD* out = nullptr);

  std::unique_ptr<client::playback::FileSearch> m_search;
};

// The page, for whoever must reach it without a pointer of its own (set by its initialisation).
extern CDlgPlayRemoteFile* g_pDlgPlayRemoteFile;
