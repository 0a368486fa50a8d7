/*
 * Lets the operator search a recorder for recorded files, then play, lock or download the one
 * highlighted. A search opens a find handle and gives it to m_search, which posts
 * WM_SEARCH_RESULTS; the window then moves the rows it takes into the list and m_rows, whose
 * indexes the list items carry. Playback and download each have their own handle and timer, so one
 * can end without the other. OnTimer polls both and closes whichever has finished or failed.
 * RefreshPage must run when the device or tree channel changes, since it drops the rows and
 * playback of the old one.
 */
#include "dlg_play_remote_file.h"

#include "play_page_text.h"
#include "playback_actions.h"

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>
#include <win/clock.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "play_page_text.h"

using client::langBox;
using client::playback::deviceTime;
using client::playback::english;
using client::playback::lang;
using client::playback::PlayPress;
using client::playback::setText;
using client::playback::FileRow;
using client::playback::FileSearch;

// Set in OnInitDialog and cleared by the destructor, so it is null until the dialog's controls
// exist; test it before use.
CDlgPlayRemoteFile* g_pDlgPlayRemoteFile = nullptr;

namespace {

// The progress slider takes its width from the video frame, so both stay aligned when the width
// changes.
constexpr int kRemoteFileVideoW = 600, kRemoteFileVideoH = 392;
// Left edge of the search column. Its fields are placed relative to this value, for example the
// channel list at 618 + 68 = 686, so the column moves as one.
constexpr int kRemoteFileSearchX = 618;

// The stock layout hides the record-type, lock-state, card and lock controls, the capture,
// save and time text; this page shows them (the operator can use them). The page is 933 x 530
// pixels, what the playback pane gives its pages; labels name the two date and time pairs.
MFC_DIALOG_TEMPLATE({IDD_DLG_PLAY_REMOTE_FILE, "", 933, 530, mfc::Units::Pixels, mfc::kChildDialog, {
    {0, mfc::Kind::GroupBox, "播放控制", 3, 424, 606, 104, 0},
    {0, mfc::Kind::GroupBox, "查找下载", 610, 0, 320, 528, 0},
    {IDC_PB_STATIC_VIDEO, mfc::Kind::Frame, "", 5, 5, kRemoteFileVideoW, kRemoteFileVideoH, mfc::kBorder},
    {IDC_PB_SLIDER_PROGRESS, mfc::Kind::Slider, "", 5, 400, kRemoteFileVideoW, 22, mfc::kNoTickMarks},
    {IDC_PB_BTN_PLAY, mfc::Kind::Button, "播放", 10, 442, 54, 24, 0},
    {IDC_PB_BTN_STOP, mfc::Kind::Button, "停止", 67, 442, 54, 24, 0},
    {IDC_PB_BTN_SLOW, mfc::Kind::Button, "慢放", 124, 442, 54, 24, 0},
    {IDC_PB_BTN_FAST, mfc::Kind::Button, "快放", 181, 442, 54, 24, 0},
    {IDC_PB_BTN_TO_START, mfc::Kind::Button, "<", 238, 442, 30, 24, 0},
    {IDC_PB_BTN_STEP, mfc::Kind::Button, ">", 271, 442, 30, 24, 0},
    {IDC_PB_BTN_CAPTURE, mfc::Kind::Button, "抓图", 304, 442, 54, 24, 0},
    {IDC_PB_BTN_SOUND, mfc::Kind::Button, "声音", 361, 442, 54, 24, 0},
    {IDC_PB_SLIDER_VOLUME, mfc::Kind::Slider, "", 418, 442, 120, 24, mfc::kNoTickMarks},
    {IDC_PB_BTN_SAVE, mfc::Kind::Button, "保存", 10, 471, 70, 24, 0},
    {IDC_PB_BTN_STOP_SAVE, mfc::Kind::Button, "停止保存", 85, 471, 80, 24, 0},
    {IDC_PB_STATIC_PLAY_TIME, mfc::Kind::Static, "", 170, 474, 430, 20, 0},
    {IDC_PB_STATIC_OFFSET, mfc::Kind::Static, "断点续传偏移", 10, 503, 90, 20, 0},
    {IDC_PB_EDIT_OFFSET, mfc::Kind::Edit, "", 105, 500, 100, 24, mfc::kNumber},
    {IDC_PB_STATIC_FILE_SIZE, mfc::Kind::Static, "文件总字节数", 215, 503, 90, 20, mfc::kHidden},
    {IDC_PB_EDIT_FILE_SIZE, mfc::Kind::Edit, "", 310, 500, 100, 24, mfc::kReadOnly | mfc::kHidden},
    {IDC_PB_EDIT_FILE_NAME, mfc::Kind::Edit, "", 415, 500, 185, 24, mfc::kReadOnly | mfc::kHidden},
    {0, mfc::Kind::Static, "通道号", kRemoteFileSearchX, 21, 65, 20, 0},
    {IDC_PB_COMBO_CHANNEL, mfc::Kind::DropList, "", kRemoteFileSearchX + 68, 18, 150, 200, 0},
    {0, mfc::Kind::Static, "开始时间", kRemoteFileSearchX, 49, 65, 20, 0},
    {IDC_PB_DATE_START, mfc::Kind::Date, "", kRemoteFileSearchX + 68, 46, 110, 24, 0},
    {IDC_PB_TIME_START, mfc::Kind::Time, "", kRemoteFileSearchX + 182, 46, 90, 24, 0},
    {0, mfc::Kind::Static, "结束时间", kRemoteFileSearchX, 77, 65, 20, 0},
    {IDC_PB_DATE_STOP, mfc::Kind::Date, "", kRemoteFileSearchX + 68, 74, 110, 24, 0},
    {IDC_PB_TIME_STOP, mfc::Kind::Time, "", kRemoteFileSearchX + 182, 74, 90, 24, 0},
    {0, mfc::Kind::Static, "录像类型", kRemoteFileSearchX, 105, 65, 20, 0},
    {IDC_PB_COMBO_FILE_TYPE, mfc::Kind::DropList, "", kRemoteFileSearchX + 68, 102, 150, 200, 0},
    {0, mfc::Kind::Static, "文件属性", kRemoteFileSearchX, 133, 65, 20, 0},
    {IDC_PB_COMBO_LOCK_STATE, mfc::Kind::DropList, "全部\n解锁\n锁定", kRemoteFileSearchX + 68, 130, 150, 100, 0},
    {IDC_PB_CHK_BY_CARD, mfc::Kind::Check, "按卡号", kRemoteFileSearchX, 158, 80, 24, 0},
    {IDC_PB_STATIC_CARD, mfc::Kind::Static, "卡号：", kRemoteFileSearchX + 85, 161, 45, 20, 0},
    {IDC_PB_EDIT_CARD, mfc::Kind::Edit, "", kRemoteFileSearchX + 130, 158, 140, 24, 0},
    {IDC_PB_LIST_FILES, mfc::Kind::Report, "", kRemoteFileSearchX, 188, 300, 246, mfc::kShowSelAlways | mfc::kSingleSel},
    {IDC_PB_STATIC_SEARCHING, mfc::Kind::Static, "正在查找文件...", kRemoteFileSearchX, 437, 200, 20, mfc::kHidden},
    {IDC_PB_BTN_SEARCH, mfc::Kind::Button, "查找", kRemoteFileSearchX, 458, 70, 24, 0},
    {IDC_PB_BTN_DOWNLOAD, mfc::Kind::Button, "下载", kRemoteFileSearchX + 75, 458, 70, 24, 0},
    {IDC_PB_BTN_LOCK, mfc::Kind::Button, "解锁", kRemoteFileSearchX + 150, 458, 70, 24, 0},
    {IDC_PB_PROGRESS_DOWNLOAD, mfc::Kind::Progress, "", kRemoteFileSearchX, 486, 300, 16, 0},
    {IDC_PB_STATIC_DOWNLOAD, mfc::Kind::Static, "正在下载文件...", kRemoteFileSearchX, 505, 300, 20, mfc::kHidden},
}});

// The order matters: OnBtnSearch sends the list position minus one as the record type, so an entry
// inserted in the middle shifts the code of each one after it. "Alarm" at position 3 is sent as 2,
// and "All" at position 0 as 0xFF.
const char* kTypesPlain[][2] = {{"全部", "All"},           {"定时录像", "Schedule"},
                                {"移动侦测", "Motion Detect"}, {"报警触发", "Alarm"},
                                {"报警|动测", "Alarm|Motion"}, {"报警&动测", "Alarm&Motion"},
                                {"命令触发", "Command Record"}, {"手动录像", "Manual Record"},
                                {"智能报警", "VCA Alarm"}};
// Used in place of kTypesPlain while the card flag is set, with the same position-minus-one rule.
// Position 3 is sent as 2 here too but stands for "Approach Alarm", so the number has to travel
// with useCardNumber to keep its meaning.
const char* kTypesByCard[][2] = {
    {"全部", "All"},           {"定时录像", "Schedule"},         {"移动侦测", "Motion Detect"},
    {"接近报警", "Approach Alarm"}, {"出钞报警", "Cash Out Alarm"}, {"进钞报警", "Cash In Alarm"},
    {"命令触发", "Command Record"}, {"手动录像", "Manual Record"}, {"震动报警", "Vibration Alarm"},
    {"环境报警", "Environment Alarm"}, {"智能报警", "VCA Alarm"}};

void RemotePlayDataCallback(LONG, DWORD, BYTE*, DWORD, void*) {}

}  // namespace

// Choosing a row can arrive as a click and as an item change, both of which end in chooseRow. The
// search results come as a posted message, so they are handled between the user's own inputs.
BEGIN_MESSAGE_MAP(CDlgPlayRemoteFile, CPlaybackPage)
  ON_BN_CLICKED(IDC_PB_BTN_SEARCH, OnBtnSearch)
  ON_BN_CLICKED(IDC_PB_BTN_DOWNLOAD, OnBtnDownload)
  ON_BN_CLICKED(IDC_PB_BTN_LOCK, OnBtnLock)
  ON_BN_CLICKED(IDC_PB_CHK_BY_CARD, OnCheckByCard)
  ON_NOTIFY(NM_CLICK, IDC_PB_LIST_FILES, OnClickList)
  ON_NOTIFY(NM_DBLCLK, IDC_PB_LIST_FILES, OnDblClickList)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_PB_LIST_FILES, OnRowChanged)
  ON_NOTIFY(NM_RETURN, IDC_PB_LIST_FILES, OnReturnList)
  ON_BN_CLICKED(IDC_PB_BTN_PLAY, OnBtnPlay)
  ON_BN_CLICKED(IDC_PB_BTN_STOP, OnBtnStop)
  ON_BN_CLICKED(IDC_PB_BTN_SLOW, OnBtnSlow)
  ON_BN_CLICKED(IDC_PB_BTN_FAST, OnBtnFast)
  ON_BN_CLICKED(IDC_PB_BTN_TO_START, OnBtnToStart)
  ON_BN_CLICKED(IDC_PB_BTN_STEP, OnBtnStep)
  ON_BN_CLICKED(IDC_PB_BTN_SOUND, OnBtnSound)
  ON_BN_CLICKED(IDC_PB_BTN_CAPTURE, OnBtnCapture)
  ON_BN_CLICKED(IDC_PB_BTN_SAVE, OnBtnSave)
  ON_BN_CLICKED(IDC_PB_BTN_STOP_SAVE, OnBtnStopSave)
  ON_WM_HSCROLL()
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_SEARCH_RESULTS, OnSearchResults)
END_MESSAGE_MAP()

CDlgPlayRemoteFile::CDlgPlayRemoteFile() : CPlaybackPage(IDD_DLG_PLAY_REMOTE_FILE) {}

CDlgPlayRemoteFile::~CDlgPlayRemoteFile() {
  m_search.reset();  // joins (or leaves behind, bounded) the worker before the window goes
  // Compared first, so that destroying an older page does not clear the pointer to a newer one.
  if (g_pDlgPlayRemoteFile == this) g_pDlgPlayRemoteFile = nullptr;
}

// Runs in both directions: UpdateData(TRUE) reads the controls into the members and
// UpdateData(FALSE) writes the members back. A handler that ends with FALSE therefore has to begin
// with TRUE, or it overwrites what the user has typed since the last read. The first run also
// attaches the control members, which cannot be used before that.
void CDlgPlayRemoteFile::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_PB_COMBO_CHANNEL, m_comboChannel);
  DDX_Control(dx, IDC_PB_COMBO_FILE_TYPE, m_comboFileType);
  DDX_Control(dx, IDC_PB_COMBO_LOCK_STATE, m_comboLockState);
  DDX_Control(dx, IDC_PB_DATE_START, m_dateStart);
  DDX_Control(dx, IDC_PB_TIME_START, m_timeStart);
  DDX_Control(dx, IDC_PB_DATE_STOP, m_dateStop);
  DDX_Control(dx, IDC_PB_TIME_STOP, m_timeStop);
  DDX_Control(dx, IDC_PB_LIST_FILES, m_listFile);
  DDX_Control(dx, IDC_PB_PROGRESS_DOWNLOAD, m_progressDownload);
  DDX_Control(dx, IDC_PB_SLIDER_PROGRESS, m_sliderProgress);
  DDX_Control(dx, IDC_PB_SLIDER_VOLUME, m_sliderVolume);
  DDX_Control(dx, IDC_PB_BTN_PLAY, m_btnPlay);
  DDX_Control(dx, IDC_PB_BTN_STOP, m_btnStop);
  DDX_Control(dx, IDC_PB_BTN_SLOW, m_btnSlow);
  DDX_Control(dx, IDC_PB_BTN_FAST, m_btnFast);
  DDX_Control(dx, IDC_PB_BTN_STEP, m_btnStep);
  DDX_Control(dx, IDC_PB_BTN_TO_START, m_btnToStart);
  DDX_Control(dx, IDC_PB_BTN_SOUND, m_btnSound);
  DDX_Control(dx, IDC_PB_BTN_CAPTURE, m_btnCapture);
  // Each end of the search span is held as a date and a time in separate members; deviceTime joins
  // the pair when a search starts.
  DDX_DateTimeCtrl(dx, IDC_PB_DATE_START, m_ctDateStart);
  DDX_DateTimeCtrl(dx, IDC_PB_TIME_START, m_ctTimeStart);
  DDX_DateTimeCtrl(dx, IDC_PB_DATE_STOP, m_ctDateStop);
  DDX_DateTimeCtrl(dx, IDC_PB_TIME_STOP, m_ctTimeStop);
  DDX_Check(dx, IDC_PB_CHK_BY_CARD, m_bByCard);
  DDX_Text(dx, IDC_PB_EDIT_CARD, m_csCardNum);
  DDX_Text(dx, IDC_PB_STATIC_DOWNLOAD, m_csDownloadStatus);
  DDX_Text(dx, IDC_PB_EDIT_FILE_SIZE, m_csFileSizeText);
  DDX_Text(dx, IDC_PB_EDIT_FILE_NAME, m_csFileNameText);
  // The byte offset is read from the edit box, so an offset the user types is what startPlayback
  // sends, unless choosing a row or moving the progress slider has replaced it.
  DDX_Text(dx, IDC_PB_EDIT_OFFSET, m_dwStartOffset);
}

BOOL CDlgPlayRemoteFile::OnInitDialog() {
  // Has to come first: it runs the data exchange that attaches the buttons, sliders and lists used
  // below.
  CDialog::OnInitDialog();
  setPlayControls(PlayControls::First);
  // The device's file names ("ch01_20261217080000") shown whole.
  const client::playback::ListColumn columns[] = {{"文件名称", "File Name", 140},
                                                  {"大小", "Size", 50},
                                                  {"开始时间", "Start time", 120},
                                                  {"结束时间", "Stop Time", 120},
                                                  {"属性", "Attribute", 50}};
  client::playback::insertColumns(m_listFile, columns);
  client::playback::setToday(m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop);
  m_hPlayWnd = GetDlgItem(IDC_PB_STATIC_VIDEO)->GetSafeHwnd();
  m_sliderVolume.SetRange(0, 100);
  m_sliderProgress.SetRange(0, 100);
  m_progressDownload.SetRange(0, 100);
  m_progressDownload.SetPos(0);
  m_sliderProgress.SetPos(0);
  m_sliderVolume.SetPos(50);
  g_pDlgPlayRemoteFile = this;
  fillFileTypeList();
  // Marks the record types as matching the card flag, so the next RefreshPage does not refill
  // them.
  m_bListsFilled = TRUE;
  m_comboLockState.SetCurSel(0);
  // Gives the channel list its first content from the first table entry; RefreshPage refills it
  // when another device is taken.
  fillChannelList(g_DeviceTable[0]);
  m_comboChannel.SetCurSel(0);
  m_listFile.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  GetDlgItem(IDC_PB_EDIT_CARD)->EnableWindow(FALSE);
  // The callback holds the window handle rather than the page and does nothing but post, so
  // whichever thread runs it, the list and m_rows are changed in OnSearchResults on the window's
  // own thread.
  m_search = std::make_unique<FileSearch>([hwnd = GetSafeHwnd()] {
    ::PostMessage(hwnd, WM_SEARCH_RESULTS, 0, 0);
  });
  // Puts the dates that setToday stored in the members into the pickers.
  UpdateData(FALSE);
  return TRUE;
}

// Names the analog channels first and the IP channels after them, each numbered from 1. With 20
// channels of which 4 are IP, positions 0 to 15 become Camera1 to Camera16 and position 16 becomes
// IPCamera1 (16 - 16 + 1). The position in the list is the channel index that OnBtnSearch uses.
void CDlgPlayRemoteFile::fillChannelList(const DEVICE_RECORD& d) {
  m_comboChannel.ResetContent();
  // The inner max keeps the upper bound of the clamp from falling below 0, which std::clamp does
  // not allow. An IP count above the total is cut to the total, so n - ip does not go negative.
  const int n = d.channelCount, ip = std::clamp(d.ipChannelCount, 0, std::max(n, 0));
  for (int i = 0; i < n && i < MAX_CHANNELS; ++i) {
    char text[32];
    if (i < n - ip)
      std::snprintf(text, sizeof(text), "Camera%d", i + 1);
    else
      std::snprintf(text, sizeof(text), "IPCamera%d", i - (n - ip) + 1);
    m_comboChannel.AddString(text);
  }
}

// Selects "All" after each fill; a caller that wants to keep the user's choice has to save it
// first, as RefreshPage does.
void CDlgPlayRemoteFile::fillFileTypeList() {
  m_comboFileType.ResetContent();
  if (m_bByCard) {
    for (const auto& t : kTypesByCard) m_comboFileType.AddString(lang(t[0], t[1]).c_str());
  } else {
    for (const auto& t : kTypesPlain) m_comboFileType.AddString(lang(t[0], t[1]).c_str());
  }
  m_comboFileType.SetCurSel(0);
}

// Returns FALSE when there is no device or no login, and TRUE once the page is ready for use. It
// makes two separate decisions: whether the content belongs to another device or channel and must
// go, and whether the record types must be refilled for the card flag.
BOOL CDlgPlayRemoteFile::RefreshPage() {
  int channel = 0;
  bool newDevice = false;
  const DEVICE_RECORD* d = takeDevice(&channel, &newDevice);
  if (!d) return FALSE;
  if (newDevice) {
    fillChannelList(*d);
    m_comboChannel.SetCurSel(0);
  }
  // Only another device or tree channel ends what the page holds: shown again after another tab
  // (or a search on another 通道号), it keeps its rows, its playback and its download. A download
  // goes on even then, as on the by-time page: its file, handle and timer do not depend on the
  // list, and the user asked for that file.
  if (newDevice || channel != m_iTreeChanIndex) {
    m_iTreeChanIndex = channel;
    m_iChanIndex = channel;
    m_iChanNum = m_iStartChannel + channel;
    // The search and the playback are ended while their flag and handle still say they are
    // running. Resetting those first would skip both calls and leave the work going for the old
    // channel.
    if (m_bSearching) stopSearch();
    if (m_lPlayHandle >= 0) StopPlay();
    m_bSearching = m_bPaused = m_bStepping = m_bSaving = m_bTotalsRead = FALSE;
    m_iRowCount = 0;
    m_lPlayHandle = -1;
    m_bSound = TRUE;
    m_dwTotalTime = m_dwTotalFrames = 0;
    // The list and m_rows are emptied together, because each item's data is an index into m_rows.
    m_listFile.DeleteAllItems();
    m_rows.clear();
    m_iSelectedRow = -1;
  }
  // The filters the user set (录像类型, 文件属性, 按卡号 and the card number) stay over another
  // channel and another device; only a device that cannot search by card takes the flag off, and
  // with it the types of a search by card (the one chosen stays where the plain list has it).
  const bool card = m_iDeviceType == 2 || m_iDeviceType == 66 || m_iDeviceType == 87;
  if (newDevice && m_bByCard && !card) {
    m_bByCard = 0;
    m_bListsFilled = FALSE;
  }
  // Without a login the refill below is put off, not lost: m_bListsFilled stays FALSE, so the
  // first refresh with a login does it.
  if (m_lLoginID < 0) {
    UpdateData(FALSE);
    return FALSE;
  }
  GetDlgItem(IDC_PB_CHK_BY_CARD)->EnableWindow(card);
  GetDlgItem(IDC_PB_EDIT_CARD)->EnableWindow(card && m_bByCard);
  if (!m_bListsFilled) {
    // The chosen type is found again by its text because its position can differ between the
    // tables: "VCA Alarm" is at 10 in the card list and at 8 in the plain one. A type that the new
    // list lacks, such as "Cash Out Alarm", leaves the selection at "All".
    CString chosen;
    if (m_comboFileType.GetCurSel() >= 0) m_comboFileType.GetLBText(m_comboFileType.GetCurSel(), chosen);
    fillFileTypeList();
    const int again = chosen.IsEmpty() ? -1 : m_comboFileType.FindStringExact(-1, chosen);
    if (again >= 0) m_comboFileType.SetCurSel(again);
    m_bListsFilled = TRUE;
  }
  UpdateData(FALSE);
  return TRUE;
}

void CDlgPlayRemoteFile::OnCheckByCard() {
  // The flag has to be read from the check box before it is used here and in fillFileTypeList. It
  // also saves the other fields from the UpdateData(FALSE) in RefreshPage.
  UpdateData(TRUE);
  GetDlgItem(IDC_PB_EDIT_CARD)->EnableWindow(m_bByCard);
  m_bListsFilled = FALSE;  // the record types of the flag now set
  RefreshPage();
}

// --- search -------------------------------------------------------------------------------

void CDlgPlayRemoteFile::OnBtnSearch() {
  // One button starts and stops: a press during a search ends it and starts no new one.
  if (m_bSearching) {
    stopSearch();
    return;
  }
  UpdateData(TRUE);
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  if (!d) {
    langBox("请先选择设备", "Please select a device first", this);
    return;
  }
  // With nothing selected GetCurSel gives -1, which is taken as the first channel.
  const int k = std::max(m_comboChannel.GetCurSel(), 0);
  // The page now holds the searched channel: a later refresh to another one clears it, and the
  // log lines name it.
  m_iChanIndex = k;
  FILE_SEARCH_COND cond{};
  cond.channel = client::playback::searchChannelNumber(m_iStartChannel, k, d->channelCount,
                                                       d->ipChannelCount);
  const int type = m_comboFileType.GetCurSel();
  // Position 0, or no selection, asks for all types with 0xFF; the others lose one because "All"
  // takes the first place. "Motion Detect" at position 2 is sent as 1. The lock state below
  // follows the same rule, so "unlocked" is 0 and "locked" is 1, the values that m_rows keeps in
  // locked.
  cond.fileType = type <= 0 ? 0xFF : static_cast<uint32_t>(type - 1);
  const int lock = m_comboLockState.GetCurSel();
  cond.lockState = lock <= 0 ? 0xFF : static_cast<uint32_t>(lock - 1);
  cond.useCardNumber = m_bByCard ? 1 : 0;
  std::strncpy(cond.cardNumber, m_csCardNum.GetString(), 20);
  cond.startTime = deviceTime(m_ctDateStart, m_ctTimeStart);
  cond.stopTime = deviceTime(m_ctDateStop, m_ctTimeStop);
  m_iDeviceType = d->deviceType;
  // The old rows are still in place at this point, so when the device refuses the search the user
  // keeps the previous list.
  const LONG find = MVNET_FindFile_V30(m_lLoginID, &cond);
  if (find < 0) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_FindFile_V30");
    langBox("获取文件列表失败!", "Fail to get file list", this);
    return;
  }
  // Rows, index table, selection and counter are reset before the search starts, so the first
  // result goes in at position 0 with index 0.
  m_listFile.DeleteAllItems();
  m_rows.clear();
  m_iSelectedRow = -1;
  m_iRowCount = 0;
  if (m_search->start(find) == 0) {
    langBox("打开查找线程失败!", "Fail to open finding thread!", this);
    return;
  }
  client::playback::showSearching(*this, IDC_PB_BTN_SEARCH, IDC_PB_STATIC_SEARCHING, true);
  // Set only once the search has started; on the failure paths above it stays FALSE, so the next
  // press tries again instead of stopping.
  m_bSearching = TRUE;
}

// Ends a search on the user's or the page's request, without the message and log line that
// endSearch gives. Rows already in the list stay and can still be played.
void CDlgPlayRemoteFile::stopSearch() {
  m_search->stop();
  client::playback::showSearching(*this, IDC_PB_BTN_SEARCH, IDC_PB_STATIC_SEARCHING, false);
  m_bSearching = FALSE;
  m_iRowCount = 0;
}

LRESULT CDlgPlayRemoteFile::OnSearchResults(WPARAM, LPARAM) {
  // The message can be handled when there is no search object, so this is checked before use.
  if (!m_search) return 0;
  // One message may bring several results, or none. The first one that is not a row ends the
  // search and the rest of the batch is ignored. Three rows followed by a normal end add three
  // items and log file num[3].
  for (const auto& r : m_search->take()) {
    if (r.kind != FileSearch::Result::Row) {
      endSearch(r.kind);
      break;
    }
    const FileRow& f = r.row;
    const int row = m_listFile.InsertItem(m_iRowCount, f.name.c_str());
    // A row the list did not accept is left out of m_rows and of the count too, so the two keep
    // step.
    if (row < 0) continue;
    m_listFile.SetItemText(row, 1, client::playback::sizeText(f.size).c_str());
    m_listFile.SetItemText(row, 2, client::playback::timeText(f.start).c_str());
    m_listFile.SetItemText(row, 3, client::playback::timeText(f.stop).c_str());
    m_listFile.SetItemText(row, 4, client::playback::lockText(f.locked, english()).c_str());
    // The index is taken before push_back, so it is the place the record is about to get: 0 for
    // the first row. chooseRow and OnBtnLock find the record through it rather than through the
    // row number.
    m_listFile.SetItemData(row, static_cast<DWORD_PTR>(m_rows.size()));
    m_rows.push_back(f);
    ++m_iRowCount;
  }
  return 0;
}

// Handles the end that the search itself reports. Failed shows a message, while the other kinds
// log the number of rows; rows received before a failure stay in the list.
void CDlgPlayRemoteFile::endSearch(FileSearch::Result::Kind kind) {
  client::playback::showSearching(*this, IDC_PB_BTN_SEARCH, IDC_PB_STATIC_SEARCHING, false);
  m_bSearching = FALSE;
  if (kind == FileSearch::Result::Failed) {
    langBox("由于服务器忙,或网络故障,获取文件列表异常终止",
            "Since the server is busy, or network failure, abnormal termination of access to the "
            "file list",
            this);
  } else {
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_FindNextFile_V30 file num[%d]", m_iRowCount);
  }
  // Reset after the log line above, which still needs the count.
  m_iRowCount = 0;
  // A file still playing keeps its buttons. Otherwise the Stopped state enables Play, and the next
  // line takes that back if no row is highlighted.
  if (m_lPlayHandle < 0) {
    setPlayControls(PlayControls::Stopped);
    m_btnPlay.EnableWindow(selectedRow() >= 0);  // choosing a row enables it
  }
}

// --- rows: click, lock --------------------------------------------------------------------

int CDlgPlayRemoteFile::selectedRow() const {
  // Gives the highlighted row, or -1 when there is none; the callers test for a negative value.
  POSITION pos = m_listFile.GetFirstSelectedItemPosition();
  if (!pos) return -1;
  return m_listFile.GetNextSelectedItem(pos);
}

void CDlgPlayRemoteFile::OnClickList(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  chooseRow(selectedRow());
}

// A row chosen by the keys (arrows, Home/End, a typed letter) is taken as a click takes it.
void CDlgPlayRemoteFile::OnRowChanged(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(nm);
  // The list also reports the row that loses the highlight. Moving from row 2 to row 5 therefore
  // sends more than one change, and those that do not set the selected state are dropped here.
  if (change == nullptr || (change->uNewState & LVIS_SELECTED) == 0) return;
  const int row = selectedRow();
  // A row that is already chosen is not chosen again, because chooseRow would put the offset back
  // to 0.
  if (row != m_iSelectedRow) chooseRow(row);
}

// Enter on a row plays it as a double click does.
void CDlgPlayRemoteFile::OnReturnList(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  if (selectedRow() >= 0) OnDblClickList(nm, result);
}

// Makes a row the current file: its name, size and lock caption are taken over, and the offset
// returns to 0 since an offset belongs to one file. A negative row changes nothing, so a click on
// empty space keeps the earlier choice.
void CDlgPlayRemoteFile::chooseRow(int row) {
  if (row < 0) return;
  const size_t index = m_listFile.GetItemData(row);
  if (index >= m_rows.size()) return;
  m_iSelectedRow = row;
  const FileRow& f = m_rows[index];
  m_szFileName = f.name;
  if (f.locked == 0) setText(*GetDlgItem(IDC_PB_BTN_LOCK), "锁定", "Lock");
  if (f.locked == 1) setText(*GetDlgItem(IDC_PB_BTN_LOCK), "未锁", "Unlock");
  m_dwStartOffset = 0;
  // The size is kept because the progress slider turns its percentage into a byte offset with it.
  m_dwFileSize = f.size;
  m_csFileSizeText.Format("%u", f.size);
  m_csFileNameText = f.name.c_str();
  m_btnPlay.EnableWindow(TRUE);
  // Only the controls the choice changes: the search span and the card number keep what the user
  // typed.
  SetDlgItemInt(IDC_PB_EDIT_OFFSET, m_dwStartOffset, FALSE);
  SetDlgItemText(IDC_PB_EDIT_FILE_SIZE, m_csFileSizeText);
  SetDlgItemText(IDC_PB_EDIT_FILE_NAME, m_csFileNameText);
}

// Changes the record and the visible cell together. The next press of the lock button decides from
// the record, so changing just the text would make it repeat the same request.
void CDlgPlayRemoteFile::setRowLock(int row, uint8_t locked) {
  const size_t index = m_listFile.GetItemData(row);
  if (index < m_rows.size()) m_rows[index].locked = locked;
  m_listFile.SetItemText(row, 4, client::playback::lockText(locked, english()).c_str());
}

void CDlgPlayRemoteFile::OnBtnLock() {
  // The file highlighted, however it was chosen.
  m_iSelectedRow = selectedRow();
  if (m_iSelectedRow < 0 || m_iSelectedRow >= m_listFile.GetItemCount()) {
    langBox("选择一个文件", "Select a file", this);
    return;
  }
  const size_t index = m_listFile.GetItemData(m_iSelectedRow);
  if (index >= m_rows.size()) return;
  // The call takes a writable char pointer, so it is given a copy and the name in m_rows stays as
  // it is.
  std::string name = m_rows[index].name;
  // Only 0 and 1 are acted on; a file with another lock value is left alone. The row and the
  // caption change after the device has accepted the request, so a refusal leaves both as they
  // were.
  if (m_rows[index].locked == 0) {
    if (MVNET_LockFileByName(m_lLoginID, name.data())) {
      g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_LockFileByName");
      setText(*GetDlgItem(IDC_PB_BTN_LOCK), "解锁", "Unlock");
      setRowLock(m_iSelectedRow, 1);
    } else {
      g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_LockFileByName");
      langBox("锁定失败", "Fail to lock", this);
    }
  } else if (m_rows[index].locked == 1) {
    if (MVNET_UnlockFileByName(m_lLoginID, name.data())) {
      setText(*GetDlgItem(IDC_PB_BTN_LOCK), "锁定", "Lock");
      g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_UnlockFileByName");
      setRowLock(m_iSelectedRow, 0);
    } else {
      g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_UnlockFileByName");
      langBox("锁定失败", "Fail to lock", this);
    }
  }
}

// --- download -----------------------------------------------------------------------------

void CDlgPlayRemoteFile::OnBtnDownload() {
  // The same button stops a running download. This comes before the selection is looked at, so
  // stopping needs no highlighted row.
  if (m_bDownloading) {
    stopDownload("停止下载文件", "Stop downloading");
    KillTimer(kDownloadTimer);
    Invalidate();
    m_progressDownload.SetPos(0);
    return;
  }
  // Reads the fields because UpdateData(FALSE) at the end writes them all back.
  UpdateData(TRUE);
  CreateLocalDirs();
  const int row = selectedRow();
  if (row < 0) {
    langBox("请选择要下载的文件", "Please select the downloaded file", this);
    return;
  }
  const std::string name = m_listFile.GetItemText(row, 0).GetString();
  const std::string start = m_listFile.GetItemText(row, 2).GetString();
  const std::string stop = m_listFile.GetItemText(row, 3).GetString();
  if (name.empty()) return;
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  if (!d) return;
  // Kept apart from m_szFileName, which follows the highlight: the status text must go on naming
  // the file being fetched after the user picks another row.
  m_szDownloadName = name;
  // strnlen limits the address to its array, which may be filled to the end with no terminating
  // zero.
  std::string local = client::playback::downloadLocalName(
      LOCAL_SETTINGS.downloadDir, std::string(d->address, strnlen(d->address, sizeof(d->address))),
      m_iChanNum, start, stop);
  std::string deviceName = name;
  m_lDownloadHandle = MVNET_GetFileByName(m_lLoginID, deviceName.data(), local.data());
  if (m_lDownloadHandle >= 0) {
    MVNET_PlayBackControl(m_lDownloadHandle, MVNET_PLAYSTART, 0, nullptr);
    // The download outlives a change of device or channel on the page, so the timer's log lines
    // use the device and channel stored here, not the current ones.
    m_iDownloadDeviceIndex = m_iDeviceIndex;
    m_iDownloadChanIndex = m_iChanIndex;
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "Download file name: %s", local.c_str());
    setText(*GetDlgItem(IDC_PB_BTN_DOWNLOAD), "停止下载", "Stop Download");
    m_progressDownload.SetPos(0);
    m_progressDownload.ShowWindow(SW_SHOW);
    m_bDownloading = TRUE;
    m_csDownloadStatus = (lang("正在下载文件", "Downloading") + m_szDownloadName).c_str();
    SetTimer(kDownloadTimer, 200);
  } else {
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_GetFileByName");
    langBox("下载文件失败", "Download failed", this);
  }
  UpdateData(FALSE);
}

// Closes the handle and puts the controls back for every way a download ends; the caller supplies
// the status wording. It must be called while a download is open, as it uses m_lDownloadHandle
// without testing it.
void CDlgPlayRemoteFile::stopDownload(const char* statusChinese, const char* statusEnglish) {
  MVNET_StopGetFile(m_lDownloadHandle);
  m_lDownloadHandle = -1;
  m_progressDownload.ShowWindow(SW_HIDE);
  setText(*GetDlgItem(IDC_PB_BTN_DOWNLOAD), "下载", "Download");
  // From here on a download tick returns at once, so the closed handle is not polled.
  m_bDownloading = FALSE;
  m_csDownloadStatus = (lang(statusChinese, statusEnglish) + m_szDownloadName).c_str();
  // Writes this one control instead of calling UpdateData, which would overwrite fields the user
  // may be editing.
  SetDlgItemText(IDC_PB_STATIC_DOWNLOAD, m_csDownloadStatus);
  GetDlgItem(IDC_PB_STATIC_DOWNLOAD)->ShowWindow(SW_HIDE);
}

void CDlgPlayRemoteFile::StopDownloadAtExit() {
  // Nothing to do without a download, so it can be called on every exit.
  if (!m_bDownloading) return;
  if (g_pMainDlg)
    g_pMainDlg->AddLog(m_iDownloadDeviceIndex, 1, "Download of %s stopped at exit", m_szDownloadName.c_str());
  stopDownload("停止下载文件", "Stop downloading");
  KillTimer(kDownloadTimer);
}

// --- playback -----------------------------------------------------------------------------

void CDlgPlayRemoteFile::setPlayControls(PlayControls state) {
  CButton* others[] = {&m_btnStop, &m_btnFast, &m_btnSlow, &m_btnStep, &m_btnToStart, &m_btnCapture};
  const bool playing = state == PlayControls::Playing;
  for (CButton* b : others) b->EnableWindow(playing);
  GetDlgItem(IDC_PB_BTN_SAVE)->EnableWindow(playing);
  GetDlgItem(IDC_PB_BTN_STOP_SAVE)->EnableWindow(playing);
  m_btnSound.EnableWindow(playing);
  // The caption depends on m_bSound as well as on the state, so a change of the sound flag shows
  // only after this has run again.
  setText(m_btnSound, playing && m_bSound ? "声音" : "静音", playing && m_bSound ? "Sound" : "Mute");
  if (state == PlayControls::First) {
    m_btnPlay.EnableWindow(FALSE);
    setText(m_btnPlay, "播放", "Play");
    return;
  }
  m_btnPlay.EnableWindow(TRUE);
  setText(m_btnPlay, playing ? "暂停" : "播放", playing ? "Pause" : "Play");
  // Playing leaves the slider where it is; just Stopped takes it back to the start.
  if (state == PlayControls::Stopped) m_sliderProgress.SetPos(0);
  m_sliderProgress.EnableWindow(playing);
  m_sliderVolume.EnableWindow(playing);
}

// Sends a command to the playback that is open and logs it as done or failed. A null text means no
// log line; the result is returned either way.
BOOL CDlgPlayRemoteFile::control(DWORD code, DWORD input, const char* what, DWORD* out) {
  const BOOL ok = MVNET_PlayBackControl(m_lPlayHandle, code, input, out);
  if (what) g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "%s", what);
  return ok;
}

// Opens the highlighted file, starts it at the offset in the edit box, then turns on the sound. A
// playback still open is closed first, so one handle is held at a time. If opening or starting
// fails, m_lPlayHandle is negative on return and the timer is not started.
void CDlgPlayRemoteFile::startPlayback() {
  UpdateData(TRUE);
  const int row = selectedRow();
  if (row < 0) {
    langBox("请选择要播放的文件!", "Please select the file to play", this);
    return;
  }
  const std::string name = m_listFile.GetItemText(row, 0).GetString();
  if (name.empty()) return;
  m_szFileName = name;
  // The time text uses this name, so highlighting another row does not relabel the file being
  // played.
  m_szPlayingName = name;
  if (m_lPlayHandle >= 0) {
    if (MVNET_StopPlayBack(m_lPlayHandle)) g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_StopPlayBack");
    m_lPlayHandle = -1;
  }
  std::string deviceName = name;
  m_lPlayHandle = MVNET_PlayBackByName(m_lLoginID, deviceName.data(), m_hPlayWnd);
  if (m_lPlayHandle < 0) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_PlayBackByName[%s]", name.c_str());
    langBox("回放失败!", "Play Back Failed!", this);
    return;
  }
  g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_PlayBackByName[%s]", name.c_str());
  MVNET_SetPlayDataCallBack(m_lPlayHandle, RemotePlayDataCallback, this);
  setPlayControls(PlayControls::Playing);
  if (!MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYSTART, m_dwStartOffset, nullptr)) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_PLAYSTART offset[%u]", m_dwStartOffset);
    // Opening succeeded but starting did not, so the handle is closed and the buttons are put back
    // before the message is shown.
    MVNET_StopPlayBack(m_lPlayHandle);
    m_lPlayHandle = -1;
    setPlayControls(PlayControls::Stopped);
    langBox("回放失败!", "MVNET_PLAYSTART Failed!", this);
    return;
  }
  g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_PLAYSTART offset[%u]", m_dwStartOffset);
  // Missing sound does not stop the playback: the flag is cleared, the failure is logged and the
  // picture goes on.
  if (MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYSTARTAUDIO, 0, nullptr)) {
    m_bSound = TRUE;
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_PLAYSTARTAUDIO");
    MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYAUDIOVOLUME, 0x7FFF, nullptr);
    m_sliderVolume.SetPos(50);
  } else {
    m_bSound = FALSE;
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_PLAYSTARTAUDIO");
  }
  // Called a second time because m_bSound is known only now and the sound button's caption depends
  // on it.
  setPlayControls(PlayControls::Playing);
  // The totals belong to the previous file, so the first ticks have to read them again.
  m_bTotalsRead = FALSE;
  SetTimer(kPlayTimer, 1000);
}

void CDlgPlayRemoteFile::OnBtnStop() { StopPlay(); }

void CDlgPlayRemoteFile::OnDblClickList(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  // Stopped first, so that OnBtnPlay is not run in the middle of a playback, when its button means
  // Pause.
  StopPlay();
  OnBtnPlay();
}

void CDlgPlayRemoteFile::OnBtnToStart() {
  control(MVNET_PLAYSETPOS, 0, "MVNET_PLAYSETPOS goto beginning");
}

// The sliders act when the user lets go of them, after a drag, a click or the keys (each ends
// with TB_ENDTRACK); while the progress thumb is held, timer 8 leaves it where the user has it.
void CDlgPlayRemoteFile::OnHScroll(UINT code, UINT, CScrollBar* bar) {
  // For a slider the pointer passed in is not really a scroll bar. It is converted just to compare
  // addresses and find out which slider moved.
  CWnd* slider = reinterpret_cast<CWnd*>(bar);
  if (slider == &m_sliderVolume) {
    if (code == TB_ENDTRACK) OnReleaseVolume(nullptr, nullptr);
    return;
  }
  if (slider != &m_sliderProgress) return;
  // While the thumb is dragged only the offset shown follows it; the device is asked to move when
  // the user lets go.
  if (code == TB_THUMBTRACK) {
    m_dwStartOffset = static_cast<UINT>(m_sliderProgress.GetPos()) * (m_dwFileSize / 100);
    SetDlgItemInt(IDC_PB_EDIT_OFFSET, m_dwStartOffset, FALSE);
  }
  if (m_sliderProgress.Scrolled(code)) OnReleaseProgress(nullptr, nullptr);
}

void CDlgPlayRemoteFile::OnReleaseProgress(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  // Must come before the offset is computed, since it loads the edit box into m_dwStartOffset and
  // would undo the new value.
  UpdateData(TRUE);
  const int pos = m_sliderProgress.GetPos();
  // Dividing first keeps the product within the file size, so it cannot overflow 32 bits, at the
  // cost of a little precision. For 1,048,576 bytes at 40 percent, 10,485 * 40 gives 419,400.
  m_dwStartOffset = static_cast<UINT>(pos) * (m_dwFileSize / 100);
  // With no playback open only the offset changes, and the next start uses it. During playback the
  // device is sent the percentage, not the byte offset, and 100 means the end, so it stops.
  if (m_lPlayHandle >= 0 && pos >= 0 && pos <= 100) {
    if (pos == 100) {
      StopPlay();
    } else {
      const BOOL ok = MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYSETPOS, pos, nullptr);
      g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_PLAYSETPOS[%d] %s", pos, channelName());
    }
  }
  UpdateData(FALSE);
}

void CDlgPlayRemoteFile::StopPlay() { stopPlayback(kPlayTimer); }

void CDlgPlayRemoteFile::playbackEnded() {
  m_sliderProgress.SetPos(0);
  GetDlgItem(IDC_PB_STATIC_PLAY_TIME)->SetWindowText("");
}

// Serves both timers. A download tick ends at its own return and does not reach the playback part.
void CDlgPlayRemoteFile::OnTimer(UINT_PTR id) {
  if (id == kDownloadTimer) {
    if (!m_bDownloading) return;
    const int pos = MVNET_GetDownloadPos(m_lDownloadHandle);
    const char* channel = client::playback::channelNameOf(m_iDownloadDeviceIndex, m_iDownloadChanIndex);
    // A negative position is a failed query, 100 is the finished file, above 100 is a broken
    // transfer, and 0 to 99 is progress. The download is closed before each message box, because
    // timer messages still arrive while a box is open and would otherwise report the same end
    // again.
    if (pos < 0) {
      g_pMainDlg->AddLog(m_iDownloadDeviceIndex, 2, "MVNET_GetDownloadPos %s", channel);
      stopDownload("停止下载文件", "Stop downloading files");
      langBox("获取下载进度失败!", "Failed to get the download progress!", this);
    } else if (pos == 100) {
      g_pMainDlg->AddLog(m_iDownloadDeviceIndex, 1, "MVNET_GetDownloadPos %s", channel);
      stopDownload("下载文件结束", "Finish downloading files");
      langBox("下载完毕!", "Download finished!", this);
      m_progressDownload.SetPos(100);
    } else if (pos > 100) {
      stopDownload("停止下载文件", "Stop downloading files");
      langBox("由于网络原因或DVR忙,下载异常终止!",
              " Due to network reasons or DVR is busy, download abnormal termination", this);
    } else {
      m_progressDownload.SetPos(pos);
    }
    return;  // the progress, button, status and bar only: every other control keeps its input
  }
  if (id != kPlayTimer || m_lPlayHandle < 0) return;
  if (!m_bTotalsRead) {
    MVNET_PlayBackControl(m_lPlayHandle, MVNET_GETTOTALTIME, 0, &m_dwTotalTime);
    // The total time may not be known on the first ticks. Until it is, nothing is shown and the
    // next tick asks again. A frame count of 0 is retried in the same way, while a failed frame
    // query is logged and does not hold up the display.
    if (m_dwTotalTime == 0) return;
    if (MVNET_PlayBackControl(m_lPlayHandle, MVNET_GETTOTALFRAMES, 0, &m_dwTotalFrames)) {
      g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_GETTOTALFRAMES %u", m_dwTotalFrames);
      if (m_dwTotalFrames == 0) return;
    } else {
      g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_GETTOTALFRAMES");
    }
    // Splits the seconds for display: 3725 gives 1 hour, 125 / 60 = 2 minutes and 5 seconds.
    m_iTotalHours = static_cast<int>(m_dwTotalTime / 3600);
    m_iTotalMinutes = static_cast<int>(m_dwTotalTime % 3600 / 60);
    m_iTotalSeconds = static_cast<int>(m_dwTotalTime % 60);
    m_bTotalsRead = TRUE;
  }
  DWORD played = 0, frames = 0;
  MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYGETTIME, 0, &played);
  // Limits the time played to the total, so a report of 3726 out of 3725 seconds is shown as 3725.
  played = std::min(played, m_dwTotalTime);
  MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYGETFRAME, 0, &frames);
  frames = std::min(frames, m_dwTotalFrames);
  GetDlgItem(IDC_PB_STATIC_PLAY_TIME)
      ->SetWindowText(client::playback::playTimeText(played, m_dwTotalTime, m_szPlayingName).c_str());
  DWORD pos = 0;
  MVNET_PlayBackControl(m_lPlayHandle, MVNET_PLAYGETPOS, 0, &pos);
  // Tested before the slider is moved, whose range ends at 100. The playback is stopped before the
  // message, so ticks that arrive while the box is open find no handle.
  if (pos > 100) {
    StopPlay();
    langBox("由于网络原因或DVR忙,回放异常终止!",
            " Due to network reasons or DVR is busy, playback abnormal termination", this);
    return;
  }
  m_sliderProgress.ShowPos(static_cast<int>(pos));
  if (pos == 100) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_PLAYGETPOS %s pos = 100", channelName());
    StopPlay();
    // The handle is closed by now, so the screen time below must not be asked for.
    return;
  }
  DEVICE_TIME osd{};
  if (MVNET_GetPlayBackOsdTime(m_lPlayHandle, &osd))
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "OSDTime: %04u%02u%02u%02u%02u%02u", osd.year, osd.month,
                       osd.day, osd.hour, osd.minute, osd.second);
  else
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_GetPlayBackOsdTime");
}

// Runs while the window still exists: the timers are removed and the search is stopped before the
// handle that its callback posts to becomes invalid. The search object itself stays until the
// destructor, and is null if OnInitDialog did not get as far as creating it.
void CDlgPlayRemoteFile::OnDestroy() {
  KillTimer(kDownloadTimer);
  KillTimer(kPlayTimer);
  if (m_search) m_search->stop();
}
