// The device log search (dialog 252, "日志查询"): the log the device selected in the main
// window's tree keeps, chosen by query mode, major and minor type, a span and SMART entries
// only. The search runs on its own thread (one entry per library call); rows reach the dialog by
// a posted message, its boxes show on the GUI thread. A double click shows a row's description
// and puts it on the clipboard.
#pragma once

#include <mfc/mfc.h>
#include <playback/device_log.h>

#include <memory>

#include "playlog_resource.h"

class CDlgLogSearch : public CDialog {
 public:
  explicit CDlgLogSearch(CWnd* parent = nullptr);
  ~CDlgLogSearch() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnCancel() override;

  void OnBtnSearch();
  void OnBtnExit();
  void OnDblClickList(NMHDR* nm, LRESULT* result);
  void OnDestroy();
  LRESULT OnSearchResults(WPARAM, LPARAM);

  // Takes the main window's current device: 0 when there is none or it is not logged in (the
  // search controls are disabled then), 1 otherwise.
  int CheckInitParam();

  CComboBox m_comboMode, m_comboMajor, m_comboMinor;
  CDateTimeCtrl m_dateStart, m_timeStart, m_dateStop, m_timeStop;
  CListCtrl m_listLog;
  CTime m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop;
  BOOL m_bSmart = FALSE;
  CString m_csDeviceName, m_csDeviceIP;

  int m_iDeviceIndex = -1;
  LONG m_lLoginID = -1;
  int m_iMode = 2;
  int m_iMajorType = 0;
  int m_iMinorType = 0;
  BOOL m_bSearching = FALSE;
  LONG m_lLogHandle = -1;
  int m_iRowCount = 0;

  DECLARE_MESSAGE_MAP()

 private:
  void enableSearch(BOOL on);
  void showSearching();
  void stopSearch();
  void endSearch(client::playback::LogSearch::Result::Kind kind);

  std::unique_ptr<client::playback::LogSearch> m_search;
};

// The open dialog (set when it opens, cleared when it goes).
extern CDlgLogSearch* g_pDlgLogSearch;
