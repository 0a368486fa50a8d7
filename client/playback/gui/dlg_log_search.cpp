/*
 * Searches the log of a device and lists the entries while a worker fetches them. The search
 * button opens a find on the device and hands its handle to m_search; the worker's callback posts
 * WM_LOG_SEARCH_RESULTS, so the list is filled on the window's own thread. A search ends with a
 * result that is not a row, when the worker has closed the find itself, or with stopSearch from
 * the same button, and m_bSearching tells which of the two a press means. Exit, cancel and
 * destruction of the window all stop the worker.
 */
#include "dlg_log_search.h"

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <cstring>

#include "play_page_text.h"

using client::langBox;
using client::playback::lang;
using client::playback::deviceTime;
using client::playback::LogRow;
using client::playback::LogSearch;
using client::playback::setText;

// Set when the dialog initialises and cleared by its destructor; the dialog is not owned through
// it.
CDlgLogSearch* g_pDlgLogSearch = nullptr;

namespace {

// Wide enough for the columns below with the description beside them.
MFC_DIALOG_TEMPLATE({IDD_DLG_LOG_SEARCH, "日志查询", 960, 560, mfc::Units::Pixels, 0, {
    {IDC_LOG_LABEL_NAME, mfc::Kind::Static, "设备节点名称", 10, 12, 90, 20, 0},
    {IDC_LOG_STATIC_DEVICE_NAME, mfc::Kind::Static, "", 105, 12, 200, 20, 0},
    {IDC_LOG_LABEL_IP, mfc::Kind::Static, "设备ip地址", 320, 12, 80, 20, 0},
    {IDC_LOG_STATIC_DEVICE_IP, mfc::Kind::Static, "", 405, 12, 200, 20, 0},
    {IDC_LOG_LABEL_MODE, mfc::Kind::Static, "查询类型", 10, 42, 60, 20, 0},
    {IDC_LOG_COMBO_MODE, mfc::Kind::DropList, "", 75, 40, 120, 200, 0},
    {IDC_LOG_LABEL_MAJOR, mfc::Kind::Static, "主类型", 210, 42, 50, 20, 0},
    {IDC_LOG_COMBO_MAJOR, mfc::Kind::DropList, "", 265, 40, 110, 200, 0},
    {IDC_LOG_LABEL_MINOR, mfc::Kind::Static, "次类型", 390, 42, 50, 20, 0},
    {IDC_LOG_COMBO_MINOR, mfc::Kind::DropList, "", 445, 40, 200, 300, 0},
    {IDC_LOG_CHK_SMART, mfc::Kind::Check, "硬盘smart信息", 660, 40, 130, 24, 0},
    {IDC_LOG_LABEL_START, mfc::Kind::Static, "开始时间", 10, 74, 60, 20, 0},
    {IDC_LOG_DATE_START, mfc::Kind::Date, "", 75, 72, 110, 24, 0},
    {IDC_LOG_TIME_START, mfc::Kind::Time, "", 190, 72, 90, 24, 0},
    {IDC_LOG_LABEL_STOP, mfc::Kind::Static, "结束时间", 300, 74, 60, 20, 0},
    {IDC_LOG_DATE_STOP, mfc::Kind::Date, "", 365, 72, 110, 24, 0},
    {IDC_LOG_TIME_STOP, mfc::Kind::Time, "", 480, 72, 90, 24, 0},
    // The default button: Enter searches (or stops the search) rather than ending the dialog.
    {IDC_LOG_BTN_SEARCH, mfc::Kind::DefButton, "搜索日志", 590, 70, 90, 28, 0},
    {IDC_LOG_BTN_EXIT, mfc::Kind::Button, "退出", 690, 70, 90, 28, 0},
    {IDC_LOG_LIST, mfc::Kind::Report, "", 10, 106, 940, 410, mfc::kShowSelAlways},
    {IDC_LOG_STATIC_STATUS, mfc::Kind::Static, "搜索状态...", 10, 525, 300, 20, mfc::kHidden},
}});

}  // namespace

BEGIN_MESSAGE_MAP(CDlgLogSearch, CDialog)
  ON_BN_CLICKED(IDC_LOG_BTN_SEARCH, OnBtnSearch)
  ON_BN_CLICKED(IDC_LOG_BTN_EXIT, OnBtnExit)
  ON_NOTIFY(NM_DBLCLK, IDC_LOG_LIST, OnDblClickList)
  ON_NOTIFY(NM_RETURN, IDC_LOG_LIST, OnDblClickList)  // Enter on a row shows it as a double click
  ON_WM_DESTROY()
  ON_MESSAGE(WM_LOG_SEARCH_RESULTS, OnSearchResults)
END_MESSAGE_MAP()

CDlgLogSearch::CDlgLogSearch(CWnd* parent) : CDialog(IDD_DLG_LOG_SEARCH, parent) {}

CDlgLogSearch::~CDlgLogSearch() {
  m_search.reset();  // joins (or leaves behind, bounded) the worker
  // Cleared only if it still points here, so a dialog opened later keeps its entry.
  if (g_pDlgLogSearch == this) g_pDlgLogSearch = nullptr;
}

// The combos for mode and major type are bound twice, as controls and as selected indices. The
// minor type has no index here, because OnBtnSearch needs the code stored with the item and not
// its position.
void CDlgLogSearch::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_LOG_COMBO_MODE, m_comboMode);
  DDX_Control(dx, IDC_LOG_COMBO_MAJOR, m_comboMajor);
  DDX_Control(dx, IDC_LOG_COMBO_MINOR, m_comboMinor);
  DDX_Control(dx, IDC_LOG_DATE_START, m_dateStart);
  DDX_Control(dx, IDC_LOG_TIME_START, m_timeStart);
  DDX_Control(dx, IDC_LOG_DATE_STOP, m_dateStop);
  DDX_Control(dx, IDC_LOG_TIME_STOP, m_timeStop);
  DDX_Control(dx, IDC_LOG_LIST, m_listLog);
  DDX_DateTimeCtrl(dx, IDC_LOG_DATE_START, m_ctDateStart);
  DDX_DateTimeCtrl(dx, IDC_LOG_TIME_START, m_ctTimeStart);
  DDX_DateTimeCtrl(dx, IDC_LOG_DATE_STOP, m_ctDateStop);
  DDX_DateTimeCtrl(dx, IDC_LOG_TIME_STOP, m_ctTimeStop);
  DDX_Check(dx, IDC_LOG_CHK_SMART, m_bSmart);
  DDX_Text(dx, IDC_LOG_STATIC_DEVICE_NAME, m_csDeviceName);
  DDX_Text(dx, IDC_LOG_STATIC_DEVICE_IP, m_csDeviceIP);
  DDX_CBIndex(dx, IDC_LOG_COMBO_MODE, m_iMode);
  DDX_CBIndex(dx, IDC_LOG_COMBO_MAJOR, m_iMajorType);
}

BOOL CDlgLogSearch::OnInitDialog() {
  // Runs the first data exchange, which attaches the control members; the list and combos cannot
  // be used before it.
  CDialog::OnInitDialog();
  CenterWindow();
  m_bSearching = FALSE;
  g_pDlgLogSearch = this;
  m_listLog.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const client::playback::ListColumn columns[] = {{"序号", "No.", 60, LVCFMT_RIGHT},
                                                  {"日志时间", "Log Time", 140},
                                                  {"主类型", "Major Type", 80},
                                                  // "REMOTE_GET_PARM-NETWORK" and
                                                  // "127.0.0.1-[admin-]chan[4]" whole.
                                                  {"次类型", "Minor Type", 200},
                                                  {"远程主机", "Remote Host", 190},
                                                  {"描述", "Description", 251}};
  client::playback::insertColumns(m_listLog, columns);
  m_iRowCount = 0;
  m_lLogHandle = -1;
  client::playback::setToday(m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop);
  // The position in this list is what the search passes to the device as the mode, and the same
  // holds for the major types below, so reordering either list changes the query and not just the
  // display.
  const char* modes[][2] = {{"全部", "All"}, {"按类型", "By Type"}, {"按时间", "By Time"},
                            {"按类型&时间", "By Type&Time"}};
  for (const auto& m : modes) m_comboMode.AddString(lang(m[0], m[1]).c_str());
  const char* majors[][2] = {{"全部", "All"}, {"报警", "Alarm"}, {"异常", "Abnormal"},
                             {"操作", "Operation"}, {"信息", "Information"}};
  for (const auto& m : majors) m_comboMajor.AddString(lang(m[0], m[1]).c_str());
  // Index 2 is the search by time, which goes with the range of today set above.
  m_iMode = 2;
  m_iMajorType = 0;
  m_iMinorType = 0;
  for (const auto& item : client::playback::logMinorItems()) {
    const int i = m_comboMinor.AddString(item.text);
    // The code travels with the item, since its position in the list need not equal the code.
    m_comboMinor.SetItemData(i, item.code);
  }
  m_comboMinor.SetCurSel(0);
  // The callback holds the window handle and not the dialog, so it touches no member from the
  // worker's thread. It posts instead of sending: a send would wait for this thread, which may
  // itself be waiting in stop for the worker.
  m_search = client::playback::makeLogSearch(client::playback::english(),
                                             [hwnd = GetSafeHwnd()] {
                                               ::PostMessage(hwnd, WM_LOG_SEARCH_RESULTS, 0, 0);
                                             });
  // Comes before UpdateData(FALSE), which shows the device name and address filled in here. The
  // combos need their items by then too, or the indices would select nothing.
  CheckInitParam();
  UpdateData(FALSE);
  return TRUE;
}

// Exit, the list and the date and time fields are not touched, so the dialog can still be left
// when there is nothing to search.
void CDlgLogSearch::enableSearch(BOOL on) {
  GetDlgItem(IDC_LOG_BTN_SEARCH)->EnableWindow(on);
  m_comboMajor.EnableWindow(on);
  m_comboMinor.EnableWindow(on);
  m_comboMode.EnableWindow(on);
}

// Takes over the device selected in the main window. The search controls are enabled first and
// disabled again when there is no device record or a newly selected device has no login; both
// cases return 0.
int CDlgLogSearch::CheckInitParam() {
  enableSearch(TRUE);
  const int d = g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* dev = client::MainWindow::Device(d);
  if (!dev) {
    m_lLoginID = -1;
    enableSearch(FALSE);
    return 0;
  }
  if (d == m_iDeviceIndex) return 1;
  m_iDeviceIndex = d;
  m_listLog.DeleteAllItems();
  m_lLoginID = dev->loginId;
  if (m_lLoginID < 0) {
    enableSearch(FALSE);
    return 0;
  }
  // The record's name and address are fixed arrays that may be full without a terminator, so the
  // length is bounded by the array size.
  m_csDeviceName = std::string(dev->name, strnlen(dev->name, sizeof(dev->name))).c_str();
  m_csDeviceIP = std::string(dev->address, strnlen(dev->address, sizeof(dev->address))).c_str();
  EnableWindow(TRUE);
  return 1;
}

void CDlgLogSearch::OnBtnSearch() {
  if (m_bSearching) {
    stopSearch();
    return;
  }
  // Brings the times, the check box and the combo indices into the members from which the query is
  // built.
  UpdateData(TRUE);
  const int minorSel = m_comboMinor.GetCurSel();
  // No selection counts as code 0.
  m_iMinorType = minorSel < 0 ? 0 : static_cast<int>(m_comboMinor.GetItemData(minorSel));
  DEVICE_TIME start = deviceTime(m_ctDateStart, m_ctTimeStart);
  DEVICE_TIME stop = deviceTime(m_ctDateStop, m_ctTimeStop);
  m_lLogHandle = MVNET_FindDVRLog_V30(m_lLoginID, m_iMode, static_cast<DWORD>(m_iMajorType),
                                      static_cast<DWORD>(m_iMinorType), &start, &stop, m_bSmart);
  // A refused find leaves the rows of the previous search in place, because the list is emptied
  // only after this check.
  if (m_lLogHandle < 0) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_FindDVRLog_V30");
    langBox("搜索日志失败", "Search log failed", this);
    return;
  }
  m_iRowCount = 0;
  m_bSearching = TRUE;
  m_listLog.DeleteAllItems();
  // From here the worker uses the handle. Its messages wait in the queue until this handler
  // returns, so the button and status text are set before the first row is added.
  if (m_search->start(m_lLogHandle) == 0) {
    // The worker could not start; the find is closed already.
    m_lLogHandle = -1;
    m_bSearching = FALSE;
    langBox("打开线程失败", "Open thread failed", this);
    return;
  }
  setText(*GetDlgItem(IDC_LOG_BTN_SEARCH), "停止搜索", "Stop Search");
  // The worker does not report the device's "still searching" answers; the status shows from
  // the start of the search to its end instead.
  showSearching();
}

void CDlgLogSearch::showSearching() {
  setText(*GetDlgItem(IDC_LOG_STATIC_STATUS), "日志搜索中......", "Searching......");
  GetDlgItem(IDC_LOG_STATIC_STATUS)->ShowWindow(SW_SHOW);
}

void CDlgLogSearch::stopSearch() {
  // The worker is joined (bounded) before the find is closed, so no fetch runs on a closed find.
  bool closeFailed = false;
  // Waits at most 2000 ms; closeFailed reports a find that the device did not close, which only
  // goes to the log.
  m_search->stop(2000, &closeFailed);
  if (closeFailed) g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_FindLogClose_V30");
  m_lLogHandle = -1;
  setText(*GetDlgItem(IDC_LOG_BTN_SEARCH), "搜索日志", "Search Log");
  m_bSearching = FALSE;
  // The rows found so far stay in the list; the next search deletes them.
  m_iRowCount = 0;
  GetDlgItem(IDC_LOG_STATIC_STATUS)->ShowWindow(SW_HIDE);
}

LRESULT CDlgLogSearch::OnSearchResults(WPARAM, LPARAM) {
  if (!m_search) return 0;
  // The message carries no data and only says that results are waiting, so one message may bring
  // several rows.
  for (const auto& r : m_search->take()) {
    if (r.kind != LogSearch::Result::Row) {
      // Nothing after the end marker belongs in the list, so the rest of the batch is left.
      endSearch(r.kind);
      break;
    }
    const LogRow& row = r.row;
    char number[16];
    // Rows count from 0 and the shown numbers from 1: the first entry goes into row 0 as "1".
    std::snprintf(number, sizeof(number), "%d", m_iRowCount + 1);
    const int i = m_listLog.InsertItem(m_iRowCount, number);
    // The count is not raised for a failed insert, so the next entry takes the same row and number
    // and no gap appears.
    if (i < 0) continue;
    m_listLog.SetItemText(i, 1, row.time.c_str());
    m_listLog.SetItemText(i, 2, row.major.c_str());
    m_listLog.SetItemText(i, 3, row.minor.c_str());
    m_listLog.SetItemText(i, 4, row.remote.c_str());
    m_listLog.SetItemText(i, 5, row.description.c_str());
    ++m_iRowCount;
  }
  return 0;
}

// Puts the controls back before showing a box, because messages are handled while the box is open
// and a new press must then start a search, not stop one. NoMore and NoFile are both normal ends;
// the other kinds are reported as a broken search.
void CDlgLogSearch::endSearch(LogSearch::Result::Kind kind) {
  setText(*GetDlgItem(IDC_LOG_BTN_SEARCH), "搜索日志", "Search Log");
  m_bSearching = FALSE;
  m_lLogHandle = -1;  // the worker closed it
  // The status shows from the start of the search, so it goes with any end, not only a normal one.
  GetDlgItem(IDC_LOG_STATIC_STATUS)->ShowWindow(SW_HIDE);
  if (kind == LogSearch::Result::NoMore || kind == LogSearch::Result::NoFile) {
    langBox("搜索日志结束!", "Search log Ending", this);
  } else {
    langBox("由于服务器忙,或网络故障,搜索日志异常终止!",
            "Since the server is busy, or network failure, search the log abnormal termination",
            this);
  }
}

void CDlgLogSearch::OnDblClickList(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  POSITION pos = m_listLog.GetFirstSelectedItemPosition();
  // A double click on empty space with no row selected does nothing.
  if (!pos) return;
  const int row = m_listLog.GetNextSelectedItem(pos);
  // The whole description: the clipboard gets what the box shows, however long.
  const CString text = m_listLog.GetItemText(row, 5);
  mfc::MessageBoxRequest box;
  box.owner = GetSafeHwnd();
  box.text = text.GetString();
  box.caption = AfxGetAppName();
  box.type = MB_OK;
  mfc::showMessageBox(box);
  // Runs once the box call has returned, and replaces whatever the clipboard held.
  mfc::setClipboardText(text.GetString());
}

void CDlgLogSearch::OnBtnExit() {
  if (m_search) m_search->stop();
  m_lLogHandle = -1;
  EndDialog(IDCANCEL);
}

// Escape and the close box arrive here and take the same way out as the exit button, so the worker
// is stopped before the dialog ends.
void CDlgLogSearch::OnCancel() { OnBtnExit(); }

// Covers a window destroyed without going through OnBtnExit; after a normal exit this is a second
// stop. The worker's callback posts to this window, so it should not outlive it.
void CDlgLogSearch::OnDestroy() {
  if (m_search) m_search->stop();
}
