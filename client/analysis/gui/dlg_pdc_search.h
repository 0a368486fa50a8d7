// The people-flow query (491, "人流量统计查询"): the counting periods of one analysis channel in a
// span, listed as the worker receives them. The worker never touches the dialog: its rows, the
// busy text and its end come through a queue the dialog takes on WM_PDC_SEARCH. Every way out
// (退出, Esc, the title bar) asks it to stop and waits for its end while messages still run.
#pragma once

#include <memory>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/pdc_flow_search.h>

#include "pdc_resource.h"

class CDlgPDCSearch : public CDialog {
 public:
  CDlgPDCSearch();
  ~CDlgPDCSearch() override;

  // Given by the opener.
  LONG loginId = -1;
  LONG channel = -1;
  int deviceIndex = -1;

  // --- state (tests read it) ---
  LONG m_lFindHandle = -1;
  int m_iRows = 0;
  std::unique_ptr<client::analysis::PeopleFlowSearch> m_search;  // the worker, while one runs
  CListCtrl m_list;
  CDateTimeCtrl m_startDate, m_startTime, m_endDate, m_endTime;
  CButton m_btnSearch;

  // The longest wait for a stopping worker.
  static constexpr int kStopWaitMs = 15000;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override {}
  void OnCancel() override;
  void OnBtnSearch();
  void OnBtnExit();
  LRESULT OnSearchEvents(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void stopWorker();
  void takeEvents();
  bool m_bStopping = false;
};
