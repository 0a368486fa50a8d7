/*
 * Asks a device for the people counts of one span and lists them while a background worker fetches
 * them. OnBtnSearch() opens the find and hands its handle to a PeopleFlowSearch, which posts
 * WM_PDC_SEARCH when it has events; takeEvents() turns those into list rows and state text on the
 * GUI thread. A non-null m_search marks a running search and blocks a second one. A search ends
 * through its Finished event or through stopWorker(), and m_bStopping settles which of the two
 * releases the worker.
 */
#include "dlg_pdc_search.h"

#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

using namespace mfc;
using namespace client::analysis;

namespace {

mfc::DialogTemplate searchTemplate() {
  using K = Kind;
  // The state text starts hidden; takeEvents() shows it on Busy and hides it on a Finished event
  // with `ended` set.
  std::vector<ControlTemplate> c = {
      {0, K::Static, "开始时间", 10, 14, 70, 20, 0},
      {IDC_PDC_DATE_START, K::Date, "", 85, 10, 120, 24, 0},
      {IDC_PDC_TIME_START, K::Time, "", 210, 10, 100, 24, 0},
      {0, K::Static, "结束时间", 330, 14, 70, 20, 0},
      {IDC_PDC_DATE_END, K::Date, "", 405, 10, 120, 24, 0},
      {IDC_PDC_TIME_END, K::Time, "", 530, 10, 100, 24, 0},
      {IDC_PDC_LIST_FLOW, K::Report, "", 10, 44, 520, 300, 0},
      {IDC_PDC_STATIC_STATE, K::Static, "搜索状态...", 10, 352, 200, 20, kHidden},
      {IDC_PDC_BTN_SEARCH, K::Button, "搜索", 545, 60, 90, 26, 0},
      {IDC_PDC_BTN_EXIT, K::Button, "退出", 545, 96, 90, 26, 0},
  };
  return {IDD_DLG_PDC_SEARCH, "人流量统计查询", 650, 380, Units::Pixels, 0, std::move(c)};
}
const mfc::DialogTemplateRegistrar kSearchTemplate(searchTemplate());

// The day comes from one picker and the clock time from the other, so the time picker's own date
// is dropped: 2024-05-03 with 08:30:00 gives {2024, 5, 3, 8, 30, 0}.
DEVICE_TIME deviceTime(const CTime& date, const CTime& time) {
  return {static_cast<uint32_t>(date.GetYear()), static_cast<uint32_t>(date.GetMonth()),
          static_cast<uint32_t>(date.GetDay()),  static_cast<uint32_t>(time.GetHour()),
          static_cast<uint32_t>(time.GetMinute()), static_cast<uint32_t>(time.GetSecond())};
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPDCSearch, CDialog)
  ON_BN_CLICKED(IDC_PDC_BTN_SEARCH, OnBtnSearch)
  ON_BN_CLICKED(IDC_PDC_BTN_EXIT, OnBtnExit)
  ON_MESSAGE(WM_PDC_SEARCH, OnSearchEvents)
END_MESSAGE_MAP()

CDlgPDCSearch::CDlgPDCSearch() : CDialog(IDD_DLG_PDC_SEARCH, nullptr) {}

CDlgPDCSearch::~CDlgPDCSearch() {
  // However the dialog went, no worker outlives it unasked (its destructor asks and waits).
  m_search.reset();
}

void CDlgPDCSearch::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PDC_LIST_FLOW, m_list);
  DDX_Control(dx, IDC_PDC_DATE_START, m_startDate);
  DDX_Control(dx, IDC_PDC_TIME_START, m_startTime);
  DDX_Control(dx, IDC_PDC_DATE_END, m_endDate);
  DDX_Control(dx, IDC_PDC_TIME_END, m_endTime);
  DDX_Control(dx, IDC_PDC_BTN_SEARCH, m_btnSearch);
}

BOOL CDlgPDCSearch::OnInitDialog() {
  CDialog::OnInitDialog();
  // One reading of the clock serves both ends, so the default span stays within one day even when
  // the dialog opens around midnight.
  const CTime now = CTime::GetCurrentTime();
  const CTime dayStart(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
  const CTime dayEnd(now.GetYear(), now.GetMonth(), now.GetDay(), 23, 59, 59);
  m_startDate.SetTime(dayStart);
  m_startTime.SetTime(dayStart);
  m_endDate.SetTime(dayEnd);
  m_endTime.SetTime(dayEnd);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // A report list shows its first column's cells at the left whatever the format asks; the
  // header says the same, so the numbers stand under it.
  m_list.InsertColumn(0, "序号", LVCFMT_LEFT, 60);
  m_list.InsertColumn(1, "开始时间", LVCFMT_LEFT, 140);
  m_list.InsertColumn(2, "结束时间", LVCFMT_LEFT, 140);
  m_list.InsertColumn(3, "离开人数", LVCFMT_LEFT, 80);
  m_list.InsertColumn(4, "进入人数", LVCFMT_LEFT, 80);
  return TRUE;
}

void CDlgPDCSearch::OnBtnSearch() {
  if (m_search) return;  // one search at a time
  CTime sd, st, ed, et;
  m_startDate.GetTime(sd);
  m_startTime.GetTime(st);
  m_endDate.GetTime(ed);
  m_endTime.GetTime(et);
  DEVICE_TIME start = deviceTime(sd, st), end = deviceTime(ed, et);
  m_lFindHandle = MVNET_FindPDCInfo(loginId, channel, &start, &end);
  if (m_lFindHandle < 0) {
    if (g_pMainDlg != nullptr) g_pMainDlg->AddLog(deviceIndex, 2, "MVNET_FindPDCInfo");
    client::langBox("搜索人数统计信息失败", "Failed to search the people counts", this);
    return;
  }
  // The list is cleared only once the device has accepted the search, so a refused one leaves the
  // earlier rows standing.
  m_iRows = 0;
  m_list.DeleteAllItems();
  // The worker's callbacks hold copies of both handles and so never read the dialog's members from
  // their thread.
  const LONG handle = m_lFindHandle;
  const HWND self = GetSafeHwnd();
  try {
    m_search = std::make_unique<PeopleFlowSearch>(
        [handle](MVNET_PDC_QUERY* q) { return MVNET_FindNextPDCInfo(handle, q); },
        [handle] { MVNET_FindLogClose_V30(handle); },
        // A stale window handle is refused, so a worker left behind posts to nobody.
        [self] { ::PostMessage(self, WM_PDC_SEARCH, 0, 0); });
  } catch (const std::system_error&) {
    // No worker started, so nobody else will close the find handle; m_search is still null and the
    // button works again.
    MVNET_FindLogClose_V30(handle);
    m_lFindHandle = -1;
    client::langBox("打开线程失败", "Failed to start the search thread", this);
  }
}

LRESULT CDlgPDCSearch::OnSearchEvents(WPARAM, LPARAM) {
  takeEvents();
  return 0;
}

void CDlgPDCSearch::takeEvents() {
  // A post can arrive after the worker was released, with nothing left to take.
  if (!m_search) return;
  for (FlowEvent& e : m_search->take()) {
    switch (e.kind) {
      case FlowEvent::Row: {
        const int i = m_list.InsertItem(m_list.GetItemCount(), e.row.number.c_str());
        m_list.SetItemText(i, 1, e.row.start.c_str());
        m_list.SetItemText(i, 2, e.row.end.c_str());
        m_list.SetItemText(i, 3, e.row.leaving.c_str());
        m_list.SetItemText(i, 4, e.row.entering.c_str());
        ++m_iRows;
        break;
      }
      case FlowEvent::Busy:
        SetDlgItemText(IDC_PDC_STATIC_STATE, kFlowBusyText);
        GetDlgItem(IDC_PDC_STATIC_STATE)->ShowWindow(SW_SHOW);
        break;
      case FlowEvent::Finished:
        m_btnSearch.SetWindowText(kFlowSearchButton);
        if (e.ended) GetDlgItem(IDC_PDC_STATIC_STATE)->ShowWindow(SW_HIDE);
        // The box runs its own message loop, where a further post may lead back here, so m_search
        // is tested again afterwards.
        if (e.showBox && !m_bStopping) AfxMessageBox(e.message.c_str());
        // The worker closes the search itself and ends right after this.
        if (!m_bStopping && m_search) {
          m_search->join(kStopWaitMs, nullptr);
          m_search.reset();
          m_lFindHandle = -1;
        }
        return;
    }
  }
}

// Asks the worker to stop and waits for its end, while messages (its posts among them) still run.
void CDlgPDCSearch::stopWorker() {
  if (!m_search) return;
  // While messages are pumped below, a Finished event must neither show its box nor release the
  // worker this function is still joining.
  m_bStopping = true;
  m_search->requestStop();
  if (!m_search->join(kStopWaitMs, [] { mfc::processEvents(5); })) {
    if (g_pMainDlg != nullptr) g_pMainDlg->AddLog(deviceIndex, 2, "people-flow search did not stop");
  }
  // A timeout above is only logged; releasing the worker here still waits for its end.
  m_search.reset();
  m_lFindHandle = -1;
  m_bStopping = false;
}

void CDlgPDCSearch::OnBtnExit() {
  // The worker goes first, while the window its posts are addressed to still exists.
  stopWorker();
  EndDialog(IDCANCEL);
}

void CDlgPDCSearch::OnCancel() { OnBtnExit(); }
