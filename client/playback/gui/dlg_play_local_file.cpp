/*
 * Runs the page that finds local recordings and plays one of them on a single fixed player port.
 * RefreshPage takes the device and channel from the main window, OnBtnSearch fills the list from
 * them, and openSelected turns the selected row into an open, playing file. From then on
 * m_bPlaying is the state that the handlers test, a timer follows the position, and StopPlay
 * undoes what openSelected set up. The player's own threads do not touch the page: they post
 * messages to its window, take a capture request from an atomic flag and read a locked copy of the
 * naming data.
 */
#include "dlg_play_local_file.h"

#include <gdi/window.h>
#include <playback/remote_files.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <shell/record_drives.h>
#include <widgets/lang_message_box.h>
#include <win/clock.h>
#include <win/files.h>

#include <Movira.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "play_page_text.h"

using client::langBox;
using client::playback::lang;
using client::playback::setText;

CDlgPlayLocalFile* g_pDlgPlayLocalFile = nullptr;
std::atomic<bool> g_bLocalCapture{false};

namespace {

constexpr LONG kPort = kMovikFilePort;
constexpr int kLocalFileVideoW = 600, kLocalFileVideoH = 430;
constexpr int kLocalFileSearchX = 615;
// Both the starting width of the path column and its lower limit after a search sizes it to its
// contents.
constexpr int kPathColumn = 120;
// The player's index is built: the step-back button may be used (posted from its thread).
constexpr UINT WM_LOCAL_FILE_INDEXED = WM_USER + 4502;
// The player reached the file's end. It stops the port by itself then and reads position 0, so
// timer 7 alone can miss the end between two ticks and leave the page playing.
constexpr UINT WM_LOCAL_FILE_END = WM_USER + 4503;

// Every control but the video area.
const std::vector<UINT> kLocalFileHiddenInFullScreen = {
    IDC_PB_SLIDER_PROGRESS, IDC_PB_BTN_PLAY,        IDC_PB_BTN_STOP,      IDC_PB_BTN_SLOW,
    IDC_PB_BTN_FAST,        IDC_PB_BTN_CAPTURE,     IDC_LF_BTN_STEP_BACK, IDC_PB_BTN_STEP,
    IDC_PB_BTN_SOUND,       IDC_PB_SLIDER_VOLUME,   IDC_PB_STATIC_PLAY_TIME, IDC_LF_LABEL_TYPE,
    IDC_LF_COMBO_FILE_TYPE, IDC_LF_LABEL_START,     IDC_PB_DATE_START,    IDC_PB_TIME_START,
    IDC_LF_LABEL_STOP,      IDC_PB_DATE_STOP,       IDC_PB_TIME_STOP,     IDC_LF_CHK_ALL_FILES,
    IDC_LF_LIST_FILES,      IDC_LF_BTN_SEARCH,      IDC_LF_BTN_DELETE,    IDC_LF_BTN_DELETE_ALL};

// Positions are pixels in a 933 by 530 page. The video spans x 5 to 605, so the search column
// starts at 615, and its 310 wide list ends at 925. The video ends at y 435, just above the
// progress slider at 440. A change to one of the video or column constants has to keep these gaps.
MFC_DIALOG_TEMPLATE({IDD_DLG_PLAY_LOCAL_FILE, "", 933, 530, mfc::Units::Pixels, mfc::kChildDialog, {
    {IDC_PB_STATIC_VIDEO, mfc::Kind::Frame, "", 5, 5, kLocalFileVideoW, kLocalFileVideoH, mfc::kBorder},
    {IDC_PB_SLIDER_PROGRESS, mfc::Kind::Slider, "", 5, 440, kLocalFileVideoW, 24, mfc::kNoTickMarks},
    {IDC_PB_BTN_PLAY, mfc::Kind::Button, "播放", 5, 470, 54, 26, 0},
    {IDC_PB_BTN_STOP, mfc::Kind::Button, "停止", 62, 470, 54, 26, 0},
    {IDC_PB_BTN_SLOW, mfc::Kind::Button, "慢放", 119, 470, 54, 26, 0},
    {IDC_PB_BTN_FAST, mfc::Kind::Button, "快放", 176, 470, 54, 26, 0},
    {IDC_PB_BTN_CAPTURE, mfc::Kind::Button, "抓图", 233, 470, 54, 26, 0},
    {IDC_LF_BTN_STEP_BACK, mfc::Kind::Button, "<", 290, 470, 30, 26, 0},
    {IDC_PB_BTN_STEP, mfc::Kind::Button, ">", 323, 470, 30, 26, 0},
    {IDC_PB_BTN_SOUND, mfc::Kind::Button, "声音", 356, 470, 54, 26, 0},
    {IDC_PB_SLIDER_VOLUME, mfc::Kind::Slider, "", 413, 470, 120, 24, mfc::kNoTickMarks},
    {IDC_PB_STATIC_PLAY_TIME, mfc::Kind::Static, "", 5, 502, 300, 20, 0},
    {IDC_LF_LABEL_TYPE, mfc::Kind::Static, "文件类型", kLocalFileSearchX, 8, 65, 20, 0},
    {IDC_LF_COMBO_FILE_TYPE, mfc::Kind::DropList, "", kLocalFileSearchX + 70, 5, 150, 200, 0},
    {IDC_LF_LABEL_START, mfc::Kind::Static, "开始时间", kLocalFileSearchX, 38, 65, 20, 0},
    {IDC_PB_DATE_START, mfc::Kind::Date, "", kLocalFileSearchX + 70, 35, 110, 24, 0},
    {IDC_PB_TIME_START, mfc::Kind::Time, "", kLocalFileSearchX + 185, 35, 90, 24, 0},
    {IDC_LF_LABEL_STOP, mfc::Kind::Static, "结束时间", kLocalFileSearchX, 68, 65, 20, 0},
    {IDC_PB_DATE_STOP, mfc::Kind::Date, "", kLocalFileSearchX + 70, 65, 110, 24, 0},
    {IDC_PB_TIME_STOP, mfc::Kind::Time, "", kLocalFileSearchX + 185, 65, 90, 24, 0},
    {IDC_LF_CHK_ALL_FILES, mfc::Kind::Check, "全部", kLocalFileSearchX, 95, 80, 24, 0},
    {IDC_LF_LIST_FILES, mfc::Kind::Report, "", kLocalFileSearchX, 125, 310, 360, mfc::kShowSelAlways},
    {IDC_LF_BTN_SEARCH, mfc::Kind::Button, "查找", kLocalFileSearchX, 494, 70, 26, 0},
    {IDC_LF_BTN_DELETE, mfc::Kind::Button, "删除", kLocalFileSearchX + 75, 494, 70, 26, 0},
    {IDC_LF_BTN_DELETE_ALL, mfc::Kind::Button, "全部删除", kLocalFileSearchX + 150, 494, 80, 26, 0},
}});

// The page holds a moment in two controls, so the day comes from one CTime and the clock time from
// the other; the unused half of each is ignored.
client::playback::LocalTime localTime(const CTime& date, const CTime& time) {
  return {date.GetYear(), date.GetMonth(), date.GetDay(), time.GetHour(), time.GetMinute(),
          time.GetSecond()};
}

// The player's threads reach the page only through these: its window (a stale handle fails
// cleanly) and a copy of what a snapshot is named by, neither of which goes with the page.
std::atomic<HWND> gPageWindow{nullptr};
// The mutex guards all three fields together, so a snapshot cannot take the address of one file
// and the channel of another. The page writes them in publishCaptureNaming, and the display
// callback reads them.
struct CaptureNaming {
  std::mutex m;
  std::string address;
  int channel = 0;
  int deviceIndex = -1;
};
CaptureNaming& captureNaming() {
  static CaptureNaming* n = new CaptureNaming;  // outlives the page and static destruction
  return *n;
}

// On the player's index thread: the step back may be used once the page hears of it.
void CALLBACK LocalFileRefCallback(LONG, DWORD) {
  // The handle is loaded once, so the test and the post use the same value even if the page clears
  // it in between. Posting returns at once and leaves the work on controls to the window's own
  // thread.
  if (HWND w = gPageWindow.load()) ::PostMessage(w, WM_LOCAL_FILE_INDEXED, 0, 0);
}

// On the player's display thread: one request, one picture.
void CALLBACK LocalDisplayCallback(LONG, char* picture, LONG size, LONG width, LONG height, LONG,
                                   LONG type, LONG) {
  // The exchange tests and clears the request in one step, so a request yields one picture however
  // many follow. Several clicks before the next picture also count as one request.
  if (!g_bLocalCapture.exchange(false)) return;
  std::string address;
  int channel, device;
  {
    // The lock covers just the copying. It is released before the picture is converted and
    // written, so the page never waits for the disk when it publishes new names.
    CaptureNaming& n = captureNaming();
    std::lock_guard lk(n.m);
    address = n.address;
    channel = n.channel;
    device = n.deviceIndex;
  }
  SYSTEMTIME t{};
  GetLocalTime(&t);
  std::string name = client::playback::localSnapshotName(LOCAL_SETTINGS.pictureDir, address, channel,
                                                         t, GetTickCount());
  // An empty name skips the conversion and is logged like a failed one. The path is passed through
  // data() because the player takes a non-const pointer.
  if (!name.empty() && Movik_ConvertToBmpFile(picture, size, width, height, type, name.data()))
    g_pMainDlg->AddLog(device, 1, "Movik_ConvertToBmpFile[%s]", name.c_str());
  else
    g_pMainDlg->AddLog(device, 2, "Movik_ConvertToBmpFile");
}

}  // namespace

// Call this after a change of the address, the snapshot channel or the device index that snapshots
// should carry; the display callback sees the published copy and not the members. RefreshPage and
// openSelected do so.
void CDlgPlayLocalFile::publishCaptureNaming() {
  CaptureNaming& n = captureNaming();
  std::lock_guard lk(n.m);
  n.address = m_szDeviceAddress;
  n.channel = m_iSnapshotChannel;
  n.deviceIndex = m_iDeviceIndex;
}

// The sliders have no entries of their own: they report to their parent through WM_HSCROLL, and
// OnHScroll tells them apart. The two ON_MESSAGE entries bring the player's notices to the
// window's thread, where their handlers may change controls.
BEGIN_MESSAGE_MAP(CDlgPlayLocalFile, CDialog)
  ON_BN_CLICKED(IDC_LF_BTN_SEARCH, OnBtnSearch)
  ON_BN_CLICKED(IDC_LF_BTN_DELETE, OnBtnDelete)
  ON_BN_CLICKED(IDC_LF_BTN_DELETE_ALL, OnBtnDeleteAll)
  ON_BN_CLICKED(IDC_PB_BTN_PLAY, OnBtnPlay)
  ON_BN_CLICKED(IDC_PB_BTN_STOP, OnBtnStop)
  ON_BN_CLICKED(IDC_PB_BTN_SLOW, OnBtnSlow)
  ON_BN_CLICKED(IDC_PB_BTN_FAST, OnBtnFast)
  ON_BN_CLICKED(IDC_PB_BTN_CAPTURE, OnBtnCapture)
  ON_BN_CLICKED(IDC_LF_BTN_STEP_BACK, OnBtnStepBack)
  ON_BN_CLICKED(IDC_PB_BTN_STEP, OnBtnStep)
  ON_BN_CLICKED(IDC_PB_BTN_SOUND, OnBtnSound)
  ON_NOTIFY(NM_DBLCLK, IDC_LF_LIST_FILES, OnDblClickList)
  ON_NOTIFY(NM_RETURN, IDC_LF_LIST_FILES, OnReturnList)
  ON_WM_HSCROLL()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_LOCAL_FILE_INDEXED, OnFileIndexed)
  ON_MESSAGE(WM_LOCAL_FILE_END, OnFileEnd)
END_MESSAGE_MAP()

CDlgPlayLocalFile::CDlgPlayLocalFile() : CDialog(IDD_DLG_PLAY_LOCAL_FILE) {}

// OnDestroy normally clears both globals first, and then this does nothing. The comparison keeps a
// page that was not the registered one from clearing another's registration.
CDlgPlayLocalFile::~CDlgPlayLocalFile() {
  if (g_pDlgPlayLocalFile == this) {
    g_pDlgPlayLocalFile = nullptr;
    gPageWindow = nullptr;
  }
}

// UpdateData(TRUE) reads the dates and the check box into the members, and UpdateData(FALSE)
// writes them back, so a handler that uses these members must read them first. The DDX_Control
// lines attach the control objects on the first pass.
void CDlgPlayLocalFile::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_LF_COMBO_FILE_TYPE, m_comboFileType);
  DDX_Control(dx, IDC_PB_DATE_START, m_dateStart);
  DDX_Control(dx, IDC_PB_TIME_START, m_timeStart);
  DDX_Control(dx, IDC_PB_DATE_STOP, m_dateStop);
  DDX_Control(dx, IDC_PB_TIME_STOP, m_timeStop);
  DDX_Control(dx, IDC_LF_LIST_FILES, m_listFile);
  DDX_Control(dx, IDC_PB_SLIDER_PROGRESS, m_sliderProgress);
  DDX_Control(dx, IDC_PB_SLIDER_VOLUME, m_sliderVolume);
  DDX_Control(dx, IDC_PB_BTN_PLAY, m_btnPlay);
  DDX_Control(dx, IDC_PB_BTN_STOP, m_btnStop);
  DDX_Control(dx, IDC_PB_BTN_SLOW, m_btnSlow);
  DDX_Control(dx, IDC_PB_BTN_FAST, m_btnFast);
  DDX_Control(dx, IDC_PB_BTN_CAPTURE, m_btnCapture);
  DDX_Control(dx, IDC_LF_BTN_STEP_BACK, m_btnStepBack);
  DDX_Control(dx, IDC_PB_BTN_STEP, m_btnStep);
  DDX_Control(dx, IDC_PB_BTN_SOUND, m_btnSound);
  DDX_DateTimeCtrl(dx, IDC_PB_DATE_START, m_ctDateStart);
  DDX_DateTimeCtrl(dx, IDC_PB_TIME_START, m_ctTimeStart);
  DDX_DateTimeCtrl(dx, IDC_PB_DATE_STOP, m_ctDateStop);
  DDX_DateTimeCtrl(dx, IDC_PB_TIME_STOP, m_ctTimeStop);
  DDX_Check(dx, IDC_LF_CHK_ALL_FILES, m_bAllFiles);
}

BOOL CDlgPlayLocalFile::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the controls; the list and the combo box
  // cannot be used before it.
  CDialog::OnInitDialog();
  // Sizes in bytes (a download's as "1177,416") and the type "Download" shown whole.
  const client::playback::ListColumn columns[] = {{"文件名称", "File Name", kPathColumn},
                                                  {"大小", "Size", 80},
                                                  {"类型", "Type", 70},
                                                  {"开始时间", "Start time", 120},
                                                  {"结束时间", "Stop Time", 120}};
  client::playback::insertColumns(m_listFile, columns);
  m_listFile.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // The order is a contract: OnBtnSearch passes the chosen index to the search as the type number,
  // from 0 for all to 3 for downloads. A new entry in the middle would shift the numbers after it.
  const char* types[][2] = {{"全部", "All"}, {"正常", "Normal"}, {"报警", "Alarm"}, {"下载", "Download"}};
  for (const auto& t : types) m_comboFileType.AddString(lang(t[0], t[1]).c_str());
  m_comboFileType.SetCurSel(0);
  // This sets just the members; the UpdateData(FALSE) at the end of the method brings them into
  // the date and time controls.
  client::playback::setToday(m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop);
  m_hPlayWnd = GetDlgItem(IDC_PB_STATIC_VIDEO)->GetSafeHwnd();
  setControls(Controls::NothingToPlay);
  m_fullScreen.init(*this, IDC_PB_STATIC_VIDEO);
  g_pDlgPlayLocalFile = this;
  gPageWindow = GetSafeHwnd();
  UpdateData(FALSE);
  return TRUE;
}

// The buttons in the array and both sliders are usable exactly while a file plays, and the switch
// sets what differs between the states. The step-back button is left out of the array, and the
// Playing case does not touch it: OnFileIndexed enables it, and a resume after a pause must not
// take it away again.
void CDlgPlayLocalFile::setControls(Controls state) {
  CButton* others[] = {&m_btnStop, &m_btnSlow, &m_btnFast, &m_btnCapture, &m_btnStep, &m_btnSound};
  const bool playing = state == Controls::Playing;
  for (CButton* b : others) b->EnableWindow(playing);
  m_sliderProgress.EnableWindow(playing);
  m_sliderVolume.EnableWindow(playing);
  switch (state) {
    case Controls::NothingToPlay:
      m_sliderProgress.SetRange(0, 100);
      m_sliderProgress.SetPos(0);
      // The range matches the 16-bit volume the player takes, so the casts to WORD lose nothing.
      // The middle, 32767, is set here and not in StoppedWithFiles, so the user's volume survives
      // from one file to the next.
      m_sliderVolume.SetRange(0, 65535);
      m_sliderVolume.SetPos(32767);
      m_btnPlay.EnableWindow(FALSE);
      setText(m_btnPlay, "播放", "Play");
      m_btnStepBack.EnableWindow(FALSE);
      break;
    case Controls::StoppedWithFiles:
      m_sliderProgress.SetPos(0);
      m_btnPlay.EnableWindow(TRUE);
      setText(m_btnPlay, "播放", "Play");
      m_btnStepBack.EnableWindow(FALSE);
      m_bStepBackReady = FALSE;
      break;
    case Controls::Playing:
      m_btnPlay.EnableWindow(TRUE);
      setText(m_btnPlay, "暂停", "Pause");
      setText(m_btnSound, m_bSound ? "声音" : "静音", m_bSound ? "Sound" : "Mute");
      break;
  }
}

// Returns FALSE without changing anything when no device is chosen. For the same device and
// channel it renews the device's data and keeps the list and the playback; otherwise it stops what
// plays and empties the list.
BOOL CDlgPlayLocalFile::RefreshPage() {
  const int d = g_pMainDlg->GetCurDeviceIndex();
  const DEVICE_RECORD* dev = client::MainWindow::Device(d);
  if (!dev) return FALSE;  // the controls keep what they show
  // The page is shown again with the same device and channel (the tabs switch between pages):
  // the user's search, its list and what plays stay.
  const int channel = g_pMainDlg->GetCurChanIndex();
  // The comparison uses the channel of the last refresh and not m_iChanIndex, because openSelected
  // may move m_iChanIndex to the channel of the played file. With m_iChanIndex here, playing
  // another channel's file would make the next refresh discard the list.
  const bool same = m_bRefreshed && d == m_iDeviceIndex && channel == m_iRefreshedChannel;
  m_iDeviceIndex = d;
  m_lLoginID = dev->loginId;
  m_iChanCount = dev->channelCount;
  m_iIPChanCount = dev->ipChannelCount;
  m_iStartChannel = dev->startChannel;
  // The length is bounded by the size of the array, so an address that fills it without a
  // terminator is not read past its end.
  const std::string address = client::playback::addressForFileName(
      std::string(dev->address, strnlen(dev->address, sizeof(dev->address))));
  if (same) {
    // What plays names the snapshots by its own file until it stops.
    if (!m_bPlaying) {
      m_szDeviceAddress = address;
      publishCaptureNaming();
    }
    return TRUE;
  }
  m_bRefreshed = TRUE;
  m_iRefreshedChannel = channel;
  // Another device or channel ends what plays: the port is free for the next file, and no
  // stale play state stays behind on it.
  StopPlay();
  m_iChanIndex = channel;
  // This has to follow StopPlay, which returns early when m_bPlaying is already FALSE and would
  // then leave the file open on the port.
  m_bPlaying = m_bPaused = m_bSound = m_bStepping = m_bFullScreen = FALSE;
  m_dwTotalTime = 0;
  m_bStepBackReady = FALSE;
  m_listFile.DeleteAllItems();
  m_szDeviceAddress = address;
  publishCaptureNaming();
  return TRUE;
}

// --- search and delete -------------------------------------------------------------------

void CDlgPlayLocalFile::OnBtnSearch() {
  UpdateData(TRUE);
  client::playback::LocalSearch s;
  s.start = localTime(m_ctDateStart, m_ctTimeStart);
  s.stop = localTime(m_ctDateStop, m_ctTimeStop);
  if (s.stop < s.start) return;  // nothing happens: the list stays as it was
  m_listFile.DeleteAllItems();
  m_iNextRow = 0;
  // The range starts out empty (0 to -1), so the loop below does nothing unless RecordDriveRange
  // sets a range.
  int first = 0, last = -1;
  const int drives = g_pMainDlg->fixedDriveCount();
  client::RecordDriveRange(drives, &first, &last);
  for (int i = first; i <= last; ++i)
    if (char c = g_pMainDlg->fixedDrive(i)) s.recordDrives.push_back(c);
  s.downloadDir = LOCAL_SETTINGS.downloadDir;
  s.address = m_szDeviceAddress;
  s.allFiles = m_bAllFiles;
  s.english = client::playback::english();
  // The callback holds a copy of the index and needs no pointer to the page.
  const int device = m_iDeviceIndex;
  s.onRecording = [device](const std::string& path) {
    g_pMainDlg->AddLog(device, 1, "The finded file name: %s", path.c_str());
  };
  // GetCurSel gives -1 when nothing is selected; that counts as 0, the entry for all types.
  const int type = std::max(m_comboFileType.GetCurSel(), 0);
  const auto channels = client::playback::localSearchChannels(m_iStartChannel, m_iChanCount,
                                                              m_iIPChanCount, m_iChanIndex);
  for (const auto& r : client::playback::searchLocalFiles(s, type, channels)) {
    // m_iNextRow is both the place of the next row and the number of rows added. It grows only
    // after a successful insert, so a refused row leaves no gap and is not counted in the log.
    const int row = m_listFile.InsertItem(m_iNextRow, r.path.c_str());
    if (row < 0) continue;
    m_listFile.SetItemText(row, 1, r.size.c_str());
    m_listFile.SetItemText(row, 2, r.type.c_str());
    m_listFile.SetItemText(row, 3, r.start.c_str());
    m_listFile.SetItemText(row, 4, r.stop.c_str());
    ++m_iNextRow;
  }
  // The full path is what the user tells the files by: the column takes the widest one (the
  // list scrolls sideways), never less than its header.
  if (m_iNextRow > 0) {
    m_listFile.SetColumnWidth(0, LVSCW_AUTOSIZE);
    if (m_listFile.GetColumnWidth(0) < kPathColumn) m_listFile.SetColumnWidth(0, kPathColumn);
  }
  // A search during playback replaces the list but leaves the controls alone, since Stop, Pause
  // and the sliders still belong to the file that plays.
  if (!m_bPlaying) setControls(m_iNextRow == 0 ? Controls::NothingToPlay : Controls::StoppedWithFiles);
  g_pMainDlg->AddLog(m_iDeviceIndex, 1, "Find %d local record files", m_iNextRow);
  langBox("文件查找结束", "Find the end of file", this);
  UpdateData(FALSE);
}

int CDlgPlayLocalFile::selectedRow() const {
  POSITION pos = m_listFile.GetFirstSelectedItemPosition();
  return pos ? m_listFile.GetNextSelectedItem(pos) : -1;
}

int CDlgPlayLocalFile::box(const std::string& text, const char* caption, UINT type) {
  mfc::MessageBoxRequest r;
  r.owner = GetSafeHwnd();
  r.text = text;
  r.caption = caption;
  r.type = type;
  return mfc::showMessageBox(r);
}

// The file goes first and the row only after it, so a file that could not be deleted stays in the
// list. Column 0 holds the full path, which is all that is needed to find the file.
bool CDlgPlayLocalFile::deleteRow(int row) {
  const std::string name = m_listFile.GetItemText(row, 0).GetString();
  if (name.empty()) return false;
  if (!DeleteFile(name.c_str())) {
    // The name may be longer than the client's short boxes hold.
    char text[600];
    std::snprintf(text, sizeof(text), lang("不能删除文件:%s!", "Can not delete file:%s!").c_str(), name.c_str());
    box(text, AfxGetAppName(), MB_OK);
    return false;
  }
  m_listFile.DeleteItem(row);
  return true;
}

void CDlgPlayLocalFile::OnBtnDelete() {
  UpdateData(TRUE);
  const int row = selectedRow();
  if (row < 0) return;
  const std::string name = m_listFile.GetItemText(row, 0).GetString();
  if (name.empty()) return;
  g_pMainDlg->AddLog(m_iDeviceIndex, 1, "Delete Mp4 szFileName = %s", name.c_str());
  if (box(lang("确定删除此文件吗?", "Sure to delete the file?"), "Warning!", MB_OKCANCEL) != IDOK) return;
  deleteRow(row);
}

void CDlgPlayLocalFile::OnBtnDeleteAll() {
  const int count = m_listFile.GetItemCount();
  g_pMainDlg->AddLog(m_iDeviceIndex, 1, "OnBnClickedBtnDeleteAllLocalFile iCount = %d", count);
  if (count <= 0) return;
  if (box(lang("确定删除所有文件吗?", "Sure to delete all the files"), "Warning!", MB_OKCANCEL) != IDOK) return;
  // Deleting a row moves the rows below it up, so the loop runs from the end. Going forward over 3
  // rows, deleting row 0 would make the old row 2 the new row 1, and the old row 1 would be passed
  // over. A file that cannot be deleted shows its box, and the loop goes on.
  for (int row = count - 1; row >= 0; --row) deleteRow(row);
}

// --- playback -------------------------------------------------------------------------------

bool CDlgPlayLocalFile::openSelected() {
  UpdateData(TRUE);
  const int row = selectedRow();
  if (row < 0) {
    langBox("请选择要播放的文件", "Please select the file to play", this);
    return false;
  }
  // Registered before the file is opened, so the notice that its index is ready cannot come before
  // there is a callback to take it.
  Movik_SetFileRefCallBack(kPort, LocalFileRefCallback, 0);
  const std::string path = m_listFile.GetItemText(row, 0).GetString();
  if (path.empty()) return false;
  // The name tells the address and the channel the file was written for; snapshots carry them.
  const int number = client::playback::channelOfFileName(path, m_szDeviceAddress);
  m_szDeviceAddress = client::playback::addressOfFileName(path, m_szDeviceAddress);
  if (number >= 0) {
    m_iSnapshotChannel = number;
    const int index = number - m_iStartChannel;
    if (index >= 0 && index < MAX_CHANNELS) m_iChanIndex = index;
  }
  publishCaptureNaming();
  // A path that cannot be converted becomes an empty string and ends in the same branch as a file
  // the player refuses.
  std::string host = win::toHostPath(path).value_or(std::string());
  if (host.empty() || !Movik_OpenFile(kPort, host.data())) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "Movik_OpenFile %d", static_cast<int>(Movik_GetLastError(kPort)));
    // The player does not open an empty file at all; the operator hears of it as of a file
    // that holds no time.
    std::error_code ec;
    if (!host.empty() && std::filesystem::is_regular_file(host, ec) && std::filesystem::file_size(host, ec) == 0)
      langBox("文件大小为0", "File size is 0", this);
    return false;
  }
  g_pMainDlg->AddLog(m_iDeviceIndex, 1, "Play file[%s] m_iChanIndex[%d]", path.c_str(), m_iChanIndex);
  m_dwTotalTime = Movik_GetFileTime(kPort);
  // OnTimer divides by the total time, so a file without one is not played. The file is open by
  // now and has to be closed to free the port.
  if (m_dwTotalTime == 0) {
    Movik_CloseFile(kPort);
    langBox("文件大小为0", "File size is 0", this);
    return false;
  }
  // The end message and the display callback are in place before play starts, so even a very short
  // file is covered. A failure to set the display callback is only logged: the file still plays.
  Movik_SetFileEndMsg(kPort, GetSafeHwnd(), WM_LOCAL_FILE_END);
  if (!Movik_SetDisplayCallBack(kPort, LocalDisplayCallback))
    g_pMainDlg->AddLog(-1, 4, "Movik_SetDisplayCallBack err[%d]", static_cast<int>(Movik_GetLastError(kPort)));
  m_bPlaying = Movik_Play(kPort, m_hPlayWnd);
  if (!m_bPlaying) {
    Movik_CloseFile(kPort);
    g_pMainDlg->AddLog(m_iDeviceIndex, 4, "Movik_Play err[%d]", static_cast<int>(Movik_GetLastError(kPort)));
    return false;
  }
  return true;
}

// The one button has three uses, chosen by state: it opens and starts the selected file when
// nothing plays, returns to normal play after frame steps, and otherwise pauses or resumes.
// Stepping is tested before pausing because step() has already lifted the pause.
void CDlgPlayLocalFile::OnBtnPlay() {
  if (!m_bPlaying) {
    if (!openSelected()) return;
    setControls(Controls::Playing);
    // setSound does nothing unless m_bPlaying is set, so it can only follow a successful
    // openSelected. It also corrects the sound button, which setControls has just labelled from
    // the old m_bSound.
    setSound(true);
    SetTimer(kLocalPlayTimer, 500);
    return;
  }
  if (m_bStepping) {
    if (Movik_Play(kPort, m_hPlayWnd)) g_pMainDlg->AddLog(m_iDeviceIndex, 1, "Movik_Play");
    setControls(Controls::Playing);
    m_bStepping = FALSE;
    return;
  }
  togglePause();
}

// m_bPaused changes only when the player accepts the call, so the button keeps showing the real
// state after a failure. A pause changes just the play button; stop, speed, steps and the sliders
// stay usable.
void CDlgPlayLocalFile::togglePause() {
  if (Movik_Pause(kPort, m_bPaused ? 0 : 1))
    m_bPaused = !m_bPaused;
  else
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "Movik_Pause %d", static_cast<int>(Movik_GetLastError(kPort)));
  if (m_bPaused) {
    setText(m_btnPlay, "播放", "Play");
    m_btnPlay.EnableWindow(TRUE);
  } else {
    setControls(Controls::Playing);
  }
}

void CDlgPlayLocalFile::setSound(bool on) {
  if (!m_bPlaying) return;
  if (on) {
    // m_bSound takes the player's answer, so the label shows "Mute" if the sound could not be
    // started. The volume is sent each time the sound is turned on, from where the slider stands.
    m_bSound = Movik_PlaySound(kPort);
    Movik_SetVolume(kPort, static_cast<WORD>(m_sliderVolume.GetPos()));
  } else {
    Movik_StopSound();
    m_bSound = FALSE;
  }
  setText(m_btnSound, m_bSound ? "声音" : "静音", m_bSound ? "Sound" : "Mute");
  m_btnSound.EnableWindow(TRUE);
}

// The stop as the user sees it: it clears the slider and the time text and leaves the player to
// StopPlay. OnTimer and OnFileEnd use it too, and write their final time text after it because it
// empties that field.
void CDlgPlayLocalFile::OnBtnStop() {
  if (!m_bPlaying) return;
  m_sliderProgress.SetPos(0);
  GetDlgItem(IDC_PB_STATIC_PLAY_TIME)->SetWindowText("");
  KillTimer(kLocalPlayTimer);
  Invalidate();  // the span and the check box keep what the user set, also at a file's end
  StopPlay();
}

// May be called at any time: without a playing file it just clears the pause. m_bPlaying is
// cleared before the teardown, so a timer tick, an index notice or an end message handled
// afterwards finds nothing playing and returns.
void CDlgPlayLocalFile::StopPlay() {
  m_bPaused = FALSE;
  if (!m_bPlaying) return;
  m_bPlaying = FALSE;
  KillTimer(kLocalPlayTimer);
  Movik_Stop(kPort);
  Movik_CloseFile(kPort);
  // The port is reused for the next file, so the callback and the window it was given for this one
  // are taken off it.
  Movik_SetDisplayCallBack(kPort, nullptr);
  Movik_SetFileEndMsg(kPort, nullptr, 0);
  if (m_bSound) {
    Movik_StopSound();
    m_bSound = FALSE;
  }
  m_bStepping = FALSE;
  m_fullScreen.stop(*this, m_hContainer, m_hTab, m_bFullScreen);
  if (m_hPlayWnd) gdi::clearWindowPicture(m_hPlayWnd);  // the background again, not the last picture
  setControls(Controls::StoppedWithFiles);
}

void CDlgPlayLocalFile::OnBtnSlow() { Movik_Slow(kPort); }
void CDlgPlayLocalFile::OnBtnFast() { Movik_Fast(kPort); }
// Nothing is captured here. The flag waits for the display callback, which saves the next picture
// it is given.
void CDlgPlayLocalFile::OnBtnCapture() { g_bLocalCapture = true; }

void CDlgPlayLocalFile::OnBtnStepBack() { step(true); }
void CDlgPlayLocalFile::OnBtnStep() { step(false); }

// A pause is lifted first, so m_bPaused and m_bStepping are not both set and the play button knows
// how to go on. togglePause labels that button "Pause" on a resume, which is why "Play" is set
// after it.
void CDlgPlayLocalFile::step(bool back) {
  if (m_bPaused) togglePause();
  if (back)
    Movik_OneByOneBack(kPort);
  else
    Movik_OneByOne(kPort);
  m_bStepping = TRUE;
  setText(m_btnPlay, "播放", "Play");
  m_btnPlay.EnableWindow(TRUE);
}

void CDlgPlayLocalFile::OnBtnSound() { setSound(!m_bSound); }

void CDlgPlayLocalFile::OnDblClickList(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  // Without this stop, OnBtnPlay would pause the current file instead of opening the chosen one.
  StopPlay();
  OnBtnPlay();
}

// Enter on a row plays it as a double click does.
void CDlgPlayLocalFile::OnReturnList(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  // With no row selected Enter does nothing; otherwise it would stop the current file and then ask
  // for a selection.
  if (m_listFile.GetFirstSelectedItemPosition()) OnDblClickList(nm, result);
}

LRESULT CDlgPlayLocalFile::OnFileIndexed(WPARAM, LPARAM) {
  if (!m_bPlaying) return 0;  // the index of a file already closed
  m_bStepBackReady = TRUE;
  m_btnStepBack.EnableWindow(TRUE);
  return 0;
}

LRESULT CDlgPlayLocalFile::OnFileEnd(WPARAM, LPARAM) {
  // The timer may have noticed the end first and stopped the page; the time text it left then
  // stays.
  if (!m_bPlaying) return 0;
  OnBtnStop();
  // As timer 7 leaves it at an end: the last time text, the whole file played.
  GetDlgItem(IDC_PB_STATIC_PLAY_TIME)
      ->SetWindowText(client::playback::localPlayTimeText(m_dwTotalTime, m_dwTotalTime).c_str());
  return 0;
}

void CDlgPlayLocalFile::OnTimer(UINT_PTR id) {
  if (id != kLocalPlayTimer || !m_bPlaying || m_dwTotalTime == 0) return;
  const DWORD played = Movik_GetPlayedTime(kPort);
  // The product is formed in 64 bits because played * 100 would not fit a DWORD for very long
  // times. The slider runs from 0 to 100: 150 seconds of 600 give 25.
  m_sliderProgress.ShowPos(static_cast<int>(static_cast<uint64_t>(played) * 100 / m_dwTotalTime));
  // The text is made before the end test and written after it, because OnBtnStop empties the
  // field; the last time thus stays visible when the file ends.
  const std::string text = client::playback::localPlayTimeText(played, m_dwTotalTime);
  const float pos = Movik_GetPlayPos(kPort);
  g_pMainDlg->AddLog(m_iDeviceIndex, 1, "Movik_GetPlayPos %f", static_cast<double>(pos));
  if (client::playback::localFileEnded(pos)) OnBtnStop();
  GetDlgItem(IDC_PB_STATIC_PLAY_TIME)->SetWindowText(text.c_str());
}

// The sliders act when the user lets go of them, after a drag, a click or the keys (each ends
// with TB_ENDTRACK); while the progress thumb is held, timer 7 leaves it where the user has it.
void CDlgPlayLocalFile::OnHScroll(UINT code, UINT, CScrollBar* bar) {
  // The argument is really a slider, so the pointer serves only to compare addresses and is not
  // used as a scroll bar.
  CWnd* slider = reinterpret_cast<CWnd*>(bar);
  if (slider == &m_sliderProgress) {
    if (m_sliderProgress.Scrolled(code)) OnReleaseProgress(nullptr, nullptr);
  } else if (slider == &m_sliderVolume && code == TB_ENDTRACK) {
    OnReleaseVolume(nullptr, nullptr);
  }
}

void CDlgPlayLocalFile::OnReleaseProgress(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  if (!m_bPlaying) return;
  // Percent times seconds times 10 gives milliseconds, as one percent of a second is 10 ms.
  // Position 25 in a file of 600 seconds gives 25 * 600 * 10 = 150000 ms, a quarter of the file.
  const DWORD ms = static_cast<DWORD>(m_sliderProgress.GetPos()) * m_dwTotalTime * 10;
  const BOOL ok = Movik_SetPlayedTimeEx(kPort, ms);
  g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "Movik_SetPlayedTimeEx %d", static_cast<int>(ms));
}

void CDlgPlayLocalFile::OnReleaseVolume(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  const BOOL ok = Movik_SetVolume(kPort, static_cast<WORD>(m_sliderVolume.GetPos()));
  g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "Movik_SetVolume");
}

// --- full screen ----------------------------------------------------------------------------

void CDlgPlayLocalFile::OnLButtonDblClk(UINT, CPoint point) {
  // In full screen the video area covers the screen, so any double click there leaves it.
  if (m_bPlaying &&
      m_fullScreen.doubleClick(*this, point, m_hContainer, m_hTab, kLocalFileHiddenInFullScreen, m_bFullScreen))
    Movik_RefreshPlay(kPort);
}

// Returns false when nothing plays, so full screen is entered only with a file in the video area.
// The refresh redraws the picture at its new size, which matters most in a pause, when no new
// picture follows.
bool CDlgPlayLocalFile::FlipFullScreen() {
  if (!m_bPlaying) return false;
  m_fullScreen.flip(*this, m_hContainer, m_hTab, kLocalFileHiddenInFullScreen, m_bFullScreen);
  Movik_RefreshPlay(kPort);
  return true;
}

void CDlgPlayLocalFile::OnPaint() {
  // The CPaintDC must be created even when nothing plays: it validates the window, and without it
  // Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (m_bPlaying) Movik_RefreshPlay(kPort);
}

void CDlgPlayLocalFile::OnDestroy() {
  KillTimer(kLocalPlayTimer);
  // The child controls still exist during WM_DESTROY, so StopPlay can reset them here; in the
  // destructor it would be too late.
  StopPlay();
  if (g_pDlgPlayLocalFile == this) {
    g_pDlgPlayLocalFile = nullptr;
    gPageWindow = nullptr;
  }
}
