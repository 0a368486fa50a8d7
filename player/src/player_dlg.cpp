/*
 * Runs the main window: buttons, menus, keys, dropped files and posted messages become calls on
 * the current engine, and the result is shown back in the controls. OpenAndPlay closes the old
 * media, probes currentPath, puts the matching engine in the holder, then opens and plays the
 * file. Commands work from playState and mostly end in UpdateControls, which brings buttons and
 * menus in line with it, while a timer refreshes the status line. CloseMedia leaves the holder
 * null, so handlers test it before use.
 */
#include "player_dlg.h"

#include <Movira.h>

#include <QAbstractSlider>
#include <QHeaderView>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <mfc/prompt.h>

#include "dshow_engine.h"
#include "movik_engine.h"
#include "play_list_rules.h"
#include "tool_dialogs.h"

using namespace mfc;

namespace player {

// Dialog 102: every place is set again by LayoutControls.
MFC_DIALOG_TEMPLATE({IDD_PLAYER, "Reelto_CN", 370, 400, Units::Pixels, 0, {
  {IDC_PICTURE, Kind::Frame, "", 0, 0, 352, 288, 0},
  {IDC_PLAY, Kind::Button, "", 5, 300, 20, 20, 0},
  {IDC_PAUSE, Kind::Button, "", 25, 300, 20, 20, 0},
  {IDC_STOP, Kind::Button, "", 45, 300, 20, 20, 0},
  {IDC_FIRST, Kind::Button, "", 78, 300, 20, 20, 0},
  {IDC_SLOWER, Kind::Button, "", 98, 300, 20, 20, 0},
  {IDC_FASTER, Kind::Button, "", 118, 300, 20, 20, 0},
  {IDC_LAST, Kind::Button, "", 138, 300, 20, 20, 0},
  {IDC_STEPBACK, Kind::Button, "", 171, 300, 20, 20, 0},
  {IDC_STEP, Kind::Button, "", 191, 300, 20, 20, 0},
  {IDC_SNAPSHOT, Kind::Button, "", 224, 300, 20, 20, 0},
  {IDC_SOUND, Kind::Button, "", 260, 300, 20, 20, 0},
  {IDC_LISTTOGGLE, Kind::Button, "", 356, 120, 6, 40, 0},
  {IDC_LISTADD, Kind::Button, "", 0, 0, 20, 20, kHidden},
  {IDC_LISTDELETE, Kind::Button, "", 0, 0, 20, 20, kHidden},
  {IDC_LISTCLEAR, Kind::Button, "", 0, 0, 20, 20, kHidden},
  {IDC_PLAYMODE, Kind::Button, "", 0, 0, 20, 20, kHidden},
  {IDC_PLAYLIST, Kind::Report, "", 0, 0, 180, 200, kHidden | kShowSelAlways},
  {IDC_VOLUME, Kind::Slider, "", 280, 295, 80, 25, kNoTickMarks},
  {IDC_PROGRESS_PLACE, Kind::Static, "", 0, 290, 360, 10, kHidden},
  {IDC_PROGRESS, Kind::Slider, "", 0, 290, 360, 10, kNoTickMarks},
  {IDC_STATUS, Kind::Static, "", 0, 380, 80, 20, 0},
  {IDC_TIME, Kind::Static, "", 80, 380, 280, 20, 0},
  {IDC_SEP1, Kind::Frame, "", 70, 300, 3, 20, kBorder},
  {IDC_SEP2, Kind::Frame, "", 163, 300, 3, 20, kBorder},
  {IDC_SEP3, Kind::Frame, "", 216, 300, 3, 20, kBorder},
  {IDC_DIVIDER, Kind::Frame, "", 353, 0, 8, 288, 0},
  {IDC_LISTCAPTION, Kind::Static, "播放列表", 0, 0, 65, 15, kHidden},
}});

// Some code finds entries by position: fillDisplayDevices takes the view menu as the second popup,
// and the options menu and three of its popups are reached through fixed positions. Moving or
// adding entries there means changing those constants too.
const MenuTemplateRegistrar kMainMenu(IDR_MAINMENU, {
  {0, "文件", MF_POPUP, {{ID_FILE_OPEN, "打开"}, {ID_FILE_CLOSE, "关闭"}, {0, "", MF_SEPARATOR}, {ID_FILE_EXIT, "退出"}}},
  {0, "视图", MF_POPUP, {
    {ID_VIEW_FULLSCREEN, "全屏"},
    {0, "缩放", MF_POPUP, {{ID_ZOOM_50, " 50%"}, {ID_ZOOM_100, "100%", MF_CHECKED}, {ID_ZOOM_200, "200%"}}},
    {ID_VIEW_STATISTICS, "统计信息"},
    {ID_VIEW_REGION, "区域显示"},
    {ID_VIEW_WATERMARK, "水印"},
    {0, "显示设备", MF_POPUP, {{ID_DEVICE_PLACEHOLDER, "显示设备"}}},
    {0, "前端显示", MF_POPUP, {{ID_TOP_NEVER, "从不", MF_CHECKED}, {ID_TOP_ALWAYS, "始终"}}},
  }},
  {0, "控制", MF_POPUP, {
    {ID_CTRL_PLAYPAUSE, "播放/暂停"}, {ID_CTRL_STOP, "停止"}, {ID_CTRL_STEP, "单帧步进"}, {ID_CTRL_STEPBACK, "单帧回退"},
    {ID_CTRL_FIRST, "第一帧"}, {ID_CTRL_LAST, "最末帧"}, {ID_CTRL_LOCATE, "定位"}, {0, "", MF_SEPARATOR},
    {ID_CTRL_VIDEO, "视频设置"},
  }},
  {0, "选项", MF_POPUP, {
    {0, "设置抓图格式", MF_POPUP, {{ID_SNAP_BMP, " BMP", MF_CHECKED}, {ID_SNAP_JPEG, " JPEG"}}},
    {ID_OPT_SAVEPATH, "设置图片保存路径"},
    {0, "", MF_SEPARATOR},
    {ID_OPT_DEFLASH, "去闪烁", MF_CHECKED},
    {ID_OPT_QUALITY, "高图像质量", MF_CHECKED},
    {0, "丢B帧", MF_POPUP, {{ID_BDROP_0, "不丢", MF_CHECKED}, {ID_BDROP_1, "丢一帧"}, {ID_BDROP_2, "丢两帧"}}},
    {0, "", MF_SEPARATOR},
    {0, "显示方式", MF_POPUP, {{ID_DISPLAY_NORMAL, "正常", MF_CHECKED}, {ID_DISPLAY_LOW, "低质量"}}},
    {0, "选择时钟", MF_POPUP, {{ID_TIMER_1, "Timer_1", MF_CHECKED}, {ID_TIMER_2, "Timer_2"}}},
    {ID_OPT_RESETBUF, "重置缓冲区"},
  }},
  {0, "帮助", MF_POPUP, {{ID_HELP_USAGE, "操作说明"}, {ID_HELP_ABOUT, "关于"}}},
});

// The nameless top entry exists to carry the popup, which contextMenu fetches with GetSubMenu(0).
const MenuTemplateRegistrar kContextMenu(IDR_CONTEXT, {
  {0, "", MF_POPUP, {
    {ID_CM_PLAYPAUSE, "播放/暂停"}, {ID_CM_STOP, "停止"},
    {0, "播放控制", MF_POPUP, {{ID_CM_PREV, "上一帧"}, {ID_CM_NEXT, "下一帧"}}},
    {0, "", MF_SEPARATOR},
    {ID_CM_FASTER, "加速播放"}, {ID_CM_NORMAL, "正常播放"}, {ID_CM_SLOWER, "减速播放"},
    {0, "", MF_SEPARATOR},
    {0, "音量", MF_POPUP, {{ID_CM_VOLUP, "升高"}, {ID_CM_VOLDOWN, "降低"}, {ID_CM_MUTE, "静音"}}},
    {ID_CM_FULLSCREEN, "全屏"},
  }},
});

// Dropped down by the play mode button. The first two items exclude each other; the loop item is
// switched on and off by itself.
const MenuTemplateRegistrar kModeMenu(IDR_PLAYMODE, {
  {0, "", MF_POPUP, {{ID_MODE_SEQUENTIAL, "顺序播放", MF_CHECKED}, {ID_MODE_SINGLE, "单个播放"}, {ID_MODE_LOOP, "循环模式"}}},
});

// --- watermark buffer ---

namespace {
// Guards gWatermark, so a reader cannot see half of one record and half of the next.
std::mutex gWatermarkLock;
BYTE gWatermark[64] = {};

constexpr const char* kOpenFilter =
    "All Files(*.*)|*.*|OrvFile(*.mp4;*.264)|*.mp4;*.264|DXFile(*.rm;*.rmvb;*.avi;*.wmv;*.asf)|*.rm;*.rmvb;*.avi;*.wmv;*.asf|";
constexpr const char* kAddFilter =
    "All Files (*.*)|*.*|OrV Video Files (*.mp4;*.264)|*.mp4;*.264|Other Video Files (*.avi;*.rm;*.rmvb;*.wmv)|*.avi;*.rm;*.rmvb;*.wmv||";
constexpr const char* kUnrecognised = "不识别的媒体类型!";
}  // namespace

// After this, read gives zeros until a new record is stored.
void WatermarkBuffer::clear() {
  std::lock_guard g(gWatermarkLock);
  std::memset(gWatermark, 0, sizeof gWatermark);
}
// record must have at least 17 readable bytes; they replace the record before.
void WatermarkBuffer::store(const BYTE* record) {
  std::lock_guard g(gWatermarkLock);
  std::memcpy(gWatermark, record, 17);
}
// Hands out a copy, so the caller can work on it without holding the lock.
void WatermarkBuffer::read(BYTE out[17]) {
  std::lock_guard g(gWatermarkLock);
  std::memcpy(out, gWatermark, 17);
}

// --- construction ---

BEGIN_MESSAGE_MAP(CPlayerDlg, CDialog)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_HSCROLL()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_RBUTTONUP()
  ON_MESSAGE(WM_GRAPH_NOTIFY, OnGraphNotify)
  ON_MESSAGE(WM_LOCATE_CLOSED, OnLocateClosed)
  ON_MESSAGE(WM_FILE_END, OnFileEnd)
  ON_MESSAGE(WM_REGION_PLAY, OnRegionPlay)
  ON_MESSAGE(WM_WATERMARK_CLOSED, OnWatermarkClosed)
  ON_MESSAGE(WM_ENC_CHANGE, OnEncChange)
  ON_MESSAGE(WM_VIDEOCTRL_CLOSED, OnVideoCtrlClosed)
  ON_MESSAGE(WM_DROPFILES, OnDropFiles)
  ON_MESSAGE(WM_FILE_INDEXED, OnFileIndexed)
  ON_MESSAGE(WM_MOVE, OnMoved)
  ON_NOTIFY(NM_DBLCLK, IDC_PLAYLIST, OnListDoubleClick)
END_MESSAGE_MAP()

CPlayerDlg::CPlayerDlg(CWnd* parent) : CDialog(IDD_PLAYER, parent), holder(std::make_unique<CEngineHolder>()) {}

// Only the probe port is freed here; the play port is given back in OnDestroy, right after its
// media have been closed.
CPlayerDlg::~CPlayerDlg() {
  if (probePort >= 0) Movik_FreePort(probePort);
}

void CPlayerDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_PICTURE, picture);
  // Relies on the ids from IDC_PLAY to IDC_PLAYMODE being consecutive, with a button object for
  // each.
  for (UINT id = IDC_PLAY; id <= IDC_PLAYMODE; ++id) DDX_Control(dx, static_cast<int>(id), button(id));
  DDX_Control(dx, IDC_PLAYLIST, playList);
  DDX_Control(dx, IDC_VOLUME, volume);
  DDX_Control(dx, IDC_PROGRESS, progress);
  DDX_Control(dx, IDC_STATUS, statusCtl);
  DDX_Control(dx, IDC_TIME, timeCtl);
}

CMenu* CPlayerDlg::mainMenu() const { return mfc::menuBarOf(this); }

// The menu bar takes up the top of the client area here, so the controls start below it; in full
// screen they start at 0.
int CPlayerDlg::clientTop() const { return fullScreen ? 0 : mfc::menuBarHeight(this); }

RECT CPlayerDlg::clientArea() const {
  RECT r;
  GetClientRect(&r);
  r.top = clientTop();
  return r;
}

// The order matters in several places: the check-box flags come before the first UpdateControls,
// the ports before the device menu, and all of it before a file from the command line is opened.
BOOL CPlayerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Icon 128 for the window, big and small.
  if (HICON icon = LoadIconResource(IDR_MAINFRAME)) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    DestroyIcon(icon);
  }
  // The system-wide drag setting is left alone: a player has no business changing it.
  DragAcceptFiles(m_hWnd, TRUE);
  // Without the menu bar the rest of the set-up is skipped.
  if (mfc::setMenuBar(this, IDR_MAINMENU) == nullptr) return TRUE;
  screenWidth = GetSystemMetrics(SM_CXSCREEN);
  screenHeight = GetSystemMetrics(SM_CYSCREEN);
  monitorRect = RECT{0, 0, screenWidth, screenHeight};
  // In the order of the button ids, so index 10 is the sound button, whose tip changes with the
  // sound state.
  static const char* kTips[16] = {"播放", "暂停", "停止", "开始", "慢放", "快进", "末尾", "回退",
                                  "步进", "抓图", "声音", "显示列表", "打开文件到列表", "删除选中文件", "清空列表", "模式"};
  tips.Create(this);
  for (int i = 0; i < 16; ++i) {
    tipTexts[i] = kTips[i];
    if (i == 10 && soundOn) tipTexts[i] = "静音";
    tips.AddTool(&buttons[i], tipTexts[i].c_str());
  }
  // Set before UpdateControls gives these buttons their icons and checks, because SetIcon and
  // SetCheck both look at the flag.
  for (UINT id : {IDC_PLAY, IDC_PAUSE, IDC_STOP}) button(id).SetCheckBox(true);
  progress.SetRange(0, 200);
  volume.SetRange(0, 65534);
  volume.AttachWedge();
  volume.SetLineSize(1);
  volume.SetPageSize(5);
  // The middle of the range 0 to 65534, and the same place UpdateControls returns the thumb to
  // when nothing plays.
  volume.SetPos(32767);
  listShown = 0;
  button(IDC_LISTTOGGLE).SetIcon(161, 0);
  // The toggle sits on the divider's middle and is clicked there: it stays above the divider, as
  // the earlier control of the template lies above the later ones.
  GetDlgItem(IDC_DIVIDER)->SetWindowPos(&button(IDC_LISTTOGGLE), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  button(IDC_LISTADD).SetIcon(172, 0);
  button(IDC_LISTDELETE).SetIcon(173, 0);
  button(IDC_LISTCLEAR).SetIcon(199, 0);
  button(IDC_PLAYMODE).SetIcon(175, 0);
  button(IDC_PLAYMODE).SetMenu(IDR_PLAYMODE, this);
  playMode = kSequential;
  playList.InsertColumn(0, "File name", LVCFMT_LEFT, 260);
  // Zero width hides the column, but it holds the full path that the list functions read; column 0
  // shows only the file name.
  playList.InsertColumn(1, "File path", LVCFMT_LEFT, 0);
  playList.InsertColumn(2, "Time", LVCFMT_LEFT, 0);
  playList.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  if (auto* table = qobject_cast<QTableWidget*>(playList.widget())) {
    table->setStyleSheet("background: rgb(128,128,128);");
    table->horizontalHeader()->hide();  // rows without column headers
  }
  playState = kNone;
  highQuality = 1;
  deflash = 1;
  pictureWidth = 352;
  pictureHeight = 288;
  makeColourStatic(&statusCtl);
  makeColourStatic(&timeCtl);
  statusText = "准备就绪";
  timeText.clear();
  statusCtl.SetWindowText(statusText.c_str());
  timeCtl.SetWindowText("");
  bmpCount = jpegCount = snapshotFormat = 0;
  savePath.clear();
  displayDevice = fullScreen = loopMode = splitterDrag = 0;
  // Stays -1 if no port can be had, and OnDestroy then frees nothing.
  port = -1;
  LONG p = -1;
  if (Movik_GetPort(&p)) port = p;
  // The probe takes its own port beside the play port, so it never disturbs a playing file.
  LONG q = -1;
  if (Movik_GetPort(&q)) probePort = q;
  // Needs the play port, as it also sets that port's display device.
  fillDisplayDevices();
  SizeWindowToPicture(362, 288);
  if (QWidget* w = widget()) w->setMinimumSize(minimumWidth(frame), kMinimumHeight + clientTop());
  UpdateControls();
  if (!currentPath.empty()) {
    // The row is added before the file is opened so that HighlightCurrentFile, called while
    // opening, finds it. OpenAndPlay probes again and reports a refused file itself.
    if (ProbeMediaType() && !IsInPlayList(currentPath)) AppendToPlayList(currentPath);
    OpenAndPlay();
    UpdateControls();
  }
  return TRUE;
}

// Fills the device popup with one item per display device, up to four. A count of 0 still gives
// one item, and a count of 6 gives four.
void CPlayerDlg::fillDisplayDevices() {
  Movik_InitDDrawDevice();
  deviceCount = Movik_GetDDrawDeviceTotalNums();
  CMenu* menu = mainMenu();
  if (menu == nullptr) return;
  CMenu* view = menu->GetSubMenu(1);
  CMenu* devices = nullptr;
  if (view != nullptr)
    for (int i = 0; i < view->GetMenuItemCount(); ++i) {
      CString text;
      view->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
      // The popup has no id, so it is found by its text, which must stay the same as in the main
      // menu template.
      if (text == CString("显示设备")) devices = view->GetSubMenu(i);
    }
  if (devices == nullptr) return;
  char description[50] = {}, name[50] = {};
  RECT monitor{};
  const int n = deviceCount <= 0 ? 1 : std::min(deviceCount, 4);
  for (int i = 0; i < n; ++i) {
    // Emptied each time, so a failed query does not repeat the text of the device before.
    description[0] = 0;
    Movik_GetDDrawDeviceInfo(i, description, name, &monitor);
    devices->AppendMenu(MF_STRING, ID_DEVICE_FIRST + static_cast<UINT>(i), description);
  }
  // The placeholder goes after the real items are in, which keeps the popup from being empty in
  // between.
  devices->DeleteMenu(ID_DEVICE_PLACEHOLDER, MF_BYCOMMAND);
  // Matches the device set on the port in the next line.
  menu->CheckMenuItem(ID_DEVICE_FIRST, MF_CHECKED);
  Movik_SetDDrawDevice(port, 0);
}

// --- engine choice ---

int CPlayerDlg::ProbeMediaType() {
  if (currentPath.empty()) {
    MessageBox("文件名为空");
    return 0;
  }
  // Both are put back after the trial, so probing another file does not change what the window
  // believes about the one playing. mediaType does change; OnDropFiles saves and restores it
  // itself.
  const int state = playState, level = speedLevel;
  int type = kMediaNone;
  // The library is asked first, on the probe port, and the filter graph only if the library
  // refuses.
  if (CMovikEngine::CanOpenWithLibrary(currentPath.c_str(), probePort)) type = kMediaLibrary;
  else if (CanRenderWithDirectShow()) type = kMediaGraph;
  playState = state;
  speedLevel = level;
  mediaType = type;
  return type != kMediaNone ? 1 : 0;
}

// Answers by really building a graph for the file and rendering it. The graph is local and goes at
// the end of the call, so playing the file builds another.
int CPlayerDlg::CanRenderWithDirectShow() {
  if (currentPath.empty()) return 0;
  const int state = playState, level = speedLevel;
  CDShowGraph graph;
  const bool ok = SUCCEEDED(graph.CreateGraph()) && SUCCEEDED(graph.RenderFile(currentPath.c_str()));
  playState = state;
  speedLevel = level;
  return ok ? 1 : 0;
}

// Returns 1 when the file was opened and started, 0 when it was refused. Set currentPath first; on
// either refusal the media are closed and a message is shown.
int CPlayerDlg::OpenAndPlay() {
  CloseMedia();
  // CloseMedia has just dropped the holder, so a new one is needed before an engine can be set.
  if (!holder) holder = std::make_unique<CEngineHolder>();
  if (!ProbeMediaType()) {
    // A refused file never plays half-controlled.
    CloseMedia();
    MessageBox(kUnrecognised);
    return 0;
  }
  // The engine is made for the type the probe has just stored in mediaType.
  if (mediaType == kMediaLibrary) holder->set(std::make_unique<CMovikEngine>(this));
  else holder->set(std::make_unique<CDShowEngine>(this));
  holder->Init();
  // A copy, so the pointer given to the engine stays valid even if currentPath is assigned while
  // the file opens.
  const std::string path = currentPath;
  if (!holder->OpenFile(path.c_str())) {
    // A file its engine cannot open (or the graph's one second or less) is refused whole.
    CloseMedia();
    UpdateControls();
    MessageBox(kUnrecognised);
    return 0;
  }
  HighlightCurrentFile();
  holder->Play();
  // Sized after opening, so the window takes the picture size known by now rather than that of the
  // file before.
  SizeWindowToPicture(pictureWidth, pictureHeight);
  // CloseMedia set the title back to the program name, so the path is written after it.
  SetWindowText(currentPath.c_str());
  return 1;
}

// May be called with nothing open and more than once in a row: OpenAndPlay does so for a refused
// file, and closing the window runs it from OnClose and again from OnDestroy.
void CPlayerDlg::CloseMedia() {
  progress.SetPos(0);
  if (holder) {
    // The file is closed through the engine before the holder, and the engine with it, is
    // destroyed.
    holder->CloseFile();
    holder.reset();
  }
  KillTimer(PLAY_TIMER);
  pictureless = 0;
  statusText = "准备就绪";
  timeText.clear();
  // The handles are tested because this also runs while the window is being destroyed.
  if (statusCtl.m_hWnd) statusCtl.SetWindowText(statusText.c_str());
  if (timeCtl.m_hWnd) timeCtl.SetWindowText("");
  SetWindowText("Reelto_CN");
}

// Sets the menus by mediaType, which must be known by then. The library gets its tool dialogs as
// well; the graph has the items it cannot serve greyed.
void CPlayerDlg::EnableMenusForMedia() {
  CMenu* menu = mainMenu();
  if (menu == nullptr) return;
  CMenu* options = menu->GetSubMenu(static_cast<int>(kOptionsMenu));
  auto enable = [&](std::initializer_list<UINT> ids, UINT how) {
    for (UINT id : ids) menu->EnableMenuItem(id, how);
  };
  if (mediaType == kMediaLibrary) {
    enable({ID_FILE_CLOSE, ID_VIEW_FULLSCREEN, ID_VIEW_STATISTICS, ID_VIEW_WATERMARK, ID_VIEW_REGION, ID_CTRL_PLAYPAUSE,
            ID_CTRL_STOP, ID_CTRL_STEPBACK, ID_CTRL_STEP, ID_CTRL_FIRST, ID_CTRL_LAST, ID_CTRL_LOCATE, ID_CTRL_VIDEO,
            ID_OPT_DEFLASH, ID_OPT_QUALITY, ID_OPT_RESETBUF},
           MF_ENABLED);
    if (options) {
      // Popups have no command id, so they are enabled by their position in the options menu.
      options->EnableMenuItem(kOptBFramePos, MF_BYPOSITION | MF_ENABLED);
      options->EnableMenuItem(kOptDisplayPos, MF_BYPOSITION | MF_ENABLED);
      // The timer choice takes effect at the next open, so it is greyed while a recording is open;
      // UpdateControls enables it again once nothing is.
      options->EnableMenuItem(kOptTimerPos, MF_BYPOSITION | MF_GRAYED);
    }
    // New dialog objects for this file, replacing those of the file before. Their windows are
    // created when first asked for from the menu.
    locateDlg = std::make_unique<CDlgFileLocate>(this, port);
    watermarkDlg = std::make_unique<CDlgWatermark>(this);
    videoDlg = std::make_unique<CDlgVideoControl>(this, port);
    regionDlg = std::make_unique<CDlgRegionDisplay>(this, port);
  } else {
    enable({ID_FILE_CLOSE, ID_VIEW_FULLSCREEN, ID_CTRL_PLAYPAUSE, ID_CTRL_STOP, ID_CTRL_STEP, ID_CTRL_FIRST, ID_CTRL_LAST},
           MF_ENABLED);
    // Statistics, region display, watermark, step back and video settings are the library's
    // alone; a recording played before must not leave them enabled.
    enable({ID_CTRL_LOCATE, ID_OPT_QUALITY, ID_OPT_RESETBUF, ID_OPT_DEFLASH, ID_VIEW_STATISTICS, ID_VIEW_REGION,
            ID_VIEW_WATERMARK, ID_CTRL_STEPBACK, ID_CTRL_VIDEO},
           MF_GRAYED);
    if (options)
      for (UINT pos : {kOptBFramePos, kOptDisplayPos, kOptTimerPos}) options->EnableMenuItem(pos, MF_BYPOSITION | MF_GRAYED);
  }
}

// --- controls and status ---

void CPlayerDlg::UpdateControls() {
  // Call after a change of playState or soundOn. It can be repeated freely, and handlers call it
  // even when their command did nothing, because a check-box button has already flipped its own
  // look by then.
  CMenu* menu = mainMenu();
  if (menu == nullptr) return;
  for (const ButtonLook& b : buttonLooks(playState, soundOn != 0)) {
    CIconButton& btn = button(b.id);
    btn.SetIcon(static_cast<int>(b.icon), static_cast<int>(b.hoverIcon));
    btn.EnableWindow(b.enabled);
    // A negative value means the button has no check state to set.
    if (b.checked >= 0) btn.SetCheck(b.checked);
  }
  // With nothing playing, the bar returns to the start and the volume thumb to the middle, so a
  // chosen volume position does not outlast a stop. Pausing takes neither branch and leaves both
  // sliders as they are.
  if (playState == kNone || playState == kStopped) {
    progress.SetPos(0);
    progress.EnableWindow(FALSE);
    volume.SetPos(32767);
    volume.EnableWindow(FALSE);
  } else if (playState == kPlaying) {
    progress.EnableWindow(TRUE);
    progress.Invalidate();
    volume.EnableWindow(TRUE);
  }
  showSoundTip();
  // While nothing is open, and while media without pictures play, the picture area shows the
  // idle picture (and not what a file before left there).
  showBitmap(&picture, IDB_NOPICTURE, playState == kNone || pictureless != 0);
  // With no media open, everything that needs a file is greyed, and the zoom and timer choices
  // return to their defaults along with the idle window size.
  if (playState == kNone) {
    picture.Invalidate();
    for (UINT id : {ID_FILE_CLOSE, ID_VIEW_FULLSCREEN, ID_VIEW_STATISTICS, ID_VIEW_REGION, ID_VIEW_WATERMARK, ID_CTRL_LOCATE,
                    ID_CTRL_PLAYPAUSE, ID_CTRL_STOP, ID_CTRL_LAST, ID_CTRL_FIRST, ID_CTRL_STEPBACK, ID_CTRL_STEP,
                    ID_CTRL_VIDEO, ID_OPT_DEFLASH, ID_OPT_QUALITY, ID_OPT_RESETBUF})
      menu->EnableMenuItem(id, MF_GRAYED);
    if (CMenu* options = menu->GetSubMenu(static_cast<int>(kOptionsMenu))) {
      options->EnableMenuItem(kOptBFramePos, MF_BYPOSITION | MF_GRAYED);
      options->EnableMenuItem(kOptDisplayPos, MF_BYPOSITION | MF_GRAYED);
      options->EnableMenuItem(kOptTimerPos, MF_BYPOSITION | MF_ENABLED);
    }
    checkOnly(menu, {ID_ZOOM_50, ID_ZOOM_100, ID_ZOOM_200}, ID_ZOOM_100);
    checkOnly(menu, {ID_TIMER_1, ID_TIMER_2}, ID_TIMER_1);
    SizeWindowToPicture(352, 288);
  }
}

// Run by the play timer. Without an engine or a known length there is nothing to show.
void CPlayerDlg::UpdatePlayStatus() {
  if (!holder || totalSeconds == 0) return;
  int seconds = 0, frame = 0;
  holder->GetPlayedTime(&seconds, &frame);
  // The qualified names are needed here: the members statusText and timeText hide the functions of
  // the same names.
  statusText = player::statusText(playState, speedLevel);
  // The time is shown while playing or paused and left empty in other states.
  timeText = playState == kPlaying || playState == kPaused
                 ? player::timeText(frame, totalFrames, seconds, totalHour, totalMin, totalSec)
                 : std::string();
  statusCtl.SetWindowText(statusText.c_str());
  timeCtl.SetWindowText(timeText.c_str());
  // A thumb the user holds stays under the mouse.
  if (!progressHeld()) progress.SetPos(progressPosition(seconds, totalSeconds));
  progress.Invalidate();
}

// Two signs are checked: the flag OnHScroll sets once the thumb moves, and the widget's own
// pressed state, which also covers a press before the first move.
bool CPlayerDlg::progressHeld() const {
  if (progressTracking_) return true;
  auto* bar = qobject_cast<QAbstractSlider*>(const_cast<CSliderCtrl&>(progress).widget());
  return bar != nullptr && bar->isSliderDown();
}

// The sound button's tip says what a click does: "静音" while sound is on.
void CPlayerDlg::showSoundTip() {
  const char* tip = soundOn ? "静音" : "声音";
  // UpdateControls calls this often; the tip is touched only when its text really changes.
  if (tipTexts[10] == tip) return;
  tipTexts[10] = tip;
  tips.UpdateTipText(tip, &button(IDC_SOUND));
}

void CPlayerDlg::OnTimer(UINT_PTR id) {
  if (id == PLAY_TIMER) UpdatePlayStatus();
}

// --- commands ---

BOOL CPlayerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // A button's own reflection runs first and sends the click on with no control handle.
  if (lParam != 0 && id >= IDC_PLAY && id <= IDC_PLAYMODE && code == BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
  // Clicks arrive here after CIconButton has handled them and sent them on with a zero lParam.
  if (id >= IDC_PLAY && id <= IDC_PLAYMODE && code == BN_CLICKED) {
    switch (id) {
      case IDC_PLAY: CmdPlay(); break;
      case IDC_PAUSE: CmdPause(); break;
      case IDC_STOP: CmdStop(); break;
      // Both arms are void, so without a holder the call is simply left out and the buttons are
      // still refreshed.
      case IDC_FIRST: holder ? (void)holder->GotoStart() : void(); UpdateControls(); break;
      case IDC_SLOWER: CmdSlower(); break;
      case IDC_FASTER: CmdFaster(); break;
      case IDC_LAST: holder ? (void)holder->GotoEnd() : void(); UpdateControls(); break;
      case IDC_STEPBACK: holder ? (void)holder->StepBackward() : void(); UpdateControls(); break;
      case IDC_STEP: holder ? (void)holder->StepForward() : void(); UpdateControls(); break;
      case IDC_SNAPSHOT: CmdSnapshot(); break;
      case IDC_SOUND: CmdSound(); break;
      case IDC_LISTTOGGLE: ToggleList(); break;
      case IDC_LISTADD: addFilesToList(); break;
      case IDC_LISTDELETE: deleteSelectedRows(); break;
      case IDC_LISTCLEAR: clearList(); break;
      default: break;  // 1016 drops its menu down itself
    }
    return TRUE;
  }
  // Menu choices carry code 0, as do the ones the play mode button posts. An id has to lie in this
  // range to reach OnMenuCommand, display devices included.
  if (code == 0 && id >= ID_FILE_OPEN && id <= ID_MODE_LOOP) {
    OnMenuCommand(id);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// UpdateControls runs even without an engine: the click has already flipped the button's check,
// and this puts back the look that playState calls for.
void CPlayerDlg::CmdPlay() {
  if (holder) holder->Play();
  UpdateControls();
}

void CPlayerDlg::CmdPause() {
  if (holder) holder->Pause();
  UpdateControls();
}

void CPlayerDlg::CmdStop() {
  // The bar and both texts are reset here because UpdateControls does not write the texts.
  progress.SetPos(0);
  statusText = "停止";
  timeText.clear();
  statusCtl.SetWindowText(statusText.c_str());
  timeCtl.SetWindowText("");
  if (holder) holder->Stop();
  UpdateControls();
}

// Plays from pause or stop, pauses while playing, and does nothing when no file is open.
void CPlayerDlg::CmdPlayPause() {
  if (playState == kPlaying) CmdPause();
  else if (playState == kPaused || playState == kStopped) CmdPlay();
}

// Stopping by menu or key leaves full screen first; the stop button goes straight to CmdStop.
void CPlayerDlg::CmdStopKey() {
  if (playState == kNone) return;
  if (fullScreen) ToggleFullScreen();
  CmdStop();
}

void CPlayerDlg::CmdSlower() {
  // A change of speed also sets a paused file going again, so the state follows once the engine
  // has accepted it.
  if (holder && holder->Slow() && playState == kPaused) playState = kPlaying;
  UpdateControls();
}

void CPlayerDlg::CmdFaster() {
  if (holder && holder->Fast() && playState == kPaused) playState = kPlaying;
  UpdateControls();
}

void CPlayerDlg::CmdSnapshot() {
  if (holder) {
    // Five bytes per pixel plus 1024 spare: 352 by 288 gives 506880 + 1024 = 507904 bytes. The
    // lower bound of 1 keeps the size from becoming zero or negative.
    const size_t size = static_cast<size_t>(std::max(pictureWidth, 1)) * static_cast<size_t>(std::max(pictureHeight, 1)) * 5;
    std::vector<BYTE> buffer(size + 1024);
    holder->Snapshot(buffer.data(), static_cast<unsigned>(buffer.size()));
  }
  UpdateControls();
}

void CPlayerDlg::CmdSound() {
  // Asks the engine for the opposite sound state and flips the flag only if it agrees, so without
  // an engine the sound state stays as it is.
  if (holder && holder->SetVolume(volume.GetPos(), !soundOn)) soundOn = !soundOn;
  showSoundTip();
  UpdateControls();
}

// Does nothing while muted. The menu and the keys have their own step rules; the new place is
// given to the engine directly.
void CPlayerDlg::CmdVolume(bool up, bool fromMenu) {
  if (!soundOn) return;
  const int p = volume.GetPos();
  const int next = fromMenu ? (up ? volumeMenuUp(p) : volumeMenuDown(p)) : (up ? volumeKeyUp(p) : volumeKeyDown(p));
  volume.SetPos(next);
  if (holder) holder->SetVolume(next, soundOn);
}

void CPlayerDlg::CmdOpen(bool addToList) {
  // The dialog starts at the current path. Cancelling it leaves the playing file alone, as nothing
  // is closed until OpenAndPlay.
  CFileDialog dlg(TRUE, "mpg", currentPath.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kOpenFilter, this);
  if (dlg.DoModal() != IDOK) return;
  currentPath = std::string(dlg.GetPathName());
  // Ctrl+O passes false and plays the file without listing it; the menu item adds it unless it is
  // there already.
  if (OpenAndPlay() == 1 && addToList && !IsInPlayList(currentPath)) AppendToPlayList(currentPath);
  UpdateControls();
}

// Creates the window on first use or after it was closed, then shows it. The menu item stays
// greyed until OnLocateClosed, which also keeps Ctrl+L from opening it again.
void CPlayerDlg::CmdLocate() {
  if (!locateDlg) return;
  if (locateDlg->m_hWnd == nullptr) locateDlg->Create(IDD_LOCATE, this);
  locateDlg->ShowWindow(SW_SHOW);
  if (CMenu* menu = mainMenu()) menu->EnableMenuItem(ID_CTRL_LOCATE, MF_GRAYED);
}

void CPlayerDlg::OnMenuCommand(UINT id) {
  CMenu* menu = mainMenu();
  switch (id) {
    case ID_FILE_OPEN: CmdOpen(true); break;
    case ID_FILE_CLOSE: CloseMedia(); UpdateControls(); break;
    case ID_FILE_EXIT: PostMessage(WM_CLOSE); break;
    case ID_VIEW_FULLSCREEN: case ID_CM_FULLSCREEN: ToggleFullScreen(); break;
    case ID_ZOOM_50: case ID_ZOOM_100: case ID_ZOOM_200: Zoom(id); break;
    case ID_VIEW_STATISTICS: {
      CDlgStatistics stats(this, port);
      stats.DoModal();
      break;
    }
    case ID_VIEW_REGION: if (holder) holder->ToggleRegionDisplay(); break;
    case ID_VIEW_WATERMARK:
      // watermarkDlg can still be there from a recording played earlier, so the media type is
      // checked as well.
      if (mediaType == kMediaGraph || !watermarkDlg) break;
      if (watermarkDlg->m_hWnd == nullptr) watermarkDlg->Create(IDD_WATERMARK, this);
      watermarkDlg->ShowWindow(SW_SHOW);
      if (menu) menu->EnableMenuItem(ID_VIEW_WATERMARK, MF_GRAYED);
      break;
    case ID_TOP_NEVER: case ID_TOP_ALWAYS:
      checkOnly(menu, {ID_TOP_NEVER, ID_TOP_ALWAYS}, id);
      mfc::setTopmost(this, id == ID_TOP_ALWAYS);
      break;
    case ID_CTRL_PLAYPAUSE: case ID_CM_PLAYPAUSE: CmdPlayPause(); UpdateControls(); break;
    case ID_CTRL_STOP: case ID_CM_STOP: CmdStopKey(); UpdateControls(); break;
    case ID_CTRL_STEP: case ID_CM_NEXT:
      // Stepping is skipped when stopped, but the buttons are refreshed either way.
      if (playState != kStopped && holder) holder->StepForward();
      UpdateControls();
      break;
    case ID_CTRL_STEPBACK: case ID_CM_PREV:
      if (playState != kStopped && holder) holder->StepBackward();
      UpdateControls();
      break;
    case ID_CTRL_FIRST: if (holder) holder->GotoStart(); break;
    case ID_CTRL_LAST: if (holder) holder->GotoEnd(); break;
    case ID_CTRL_LOCATE: CmdLocate(); break;
    case ID_CTRL_VIDEO:
      if (!videoDlg) break;
      if (videoDlg->m_hWnd == nullptr) videoDlg->Create(IDD_VIDEOCTRL, this);
      videoDlg->ShowWindow(SW_SHOW);
      if (menu) menu->EnableMenuItem(ID_CTRL_VIDEO, MF_GRAYED);
      break;
    case ID_SNAP_BMP: case ID_SNAP_JPEG:
      checkOnly(menu, {ID_SNAP_BMP, ID_SNAP_JPEG}, id);
      snapshotFormat = id == ID_SNAP_BMP ? 0 : 1;
      break;
    case ID_OPT_SAVEPATH: {
      BROWSEINFO bi{};
      bi.hwndOwner = m_hWnd;
      bi.lpszTitle = "请选择图片保存路径";
      bi.ulFlags = BIF_RETURNONLYFSDIRS;
      if (LPITEMIDLIST list = SHBrowseForFolder(&bi)) {
        char path[MAX_PATH] = {};
        // The old folder is kept if the choice has no file system path; cancelling does not get
        // this far.
        if (SHGetPathFromIDList(list, path) && path[0] != 0) savePath = path;
        // The shell allocated the item list, and the caller has to free it.
        CoTaskMemFree(list);
      }
      break;
    }
    case ID_OPT_DEFLASH: if (holder) holder->ToggleDeflash(); break;
    case ID_OPT_QUALITY: if (holder) holder->TogglePictureQuality(); break;
    case ID_OPT_RESETBUF: if (holder) holder->ResetBuffers(); break;
    case ID_BDROP_0: case ID_BDROP_1: case ID_BDROP_2: if (holder) holder->SetBFrameDrop(id); break;
    case ID_DISPLAY_NORMAL: case ID_DISPLAY_LOW: if (holder) holder->SetDisplayType(id); break;
    case ID_TIMER_1: case ID_TIMER_2:
      // Applied at the next open.
      checkOnly(menu, {ID_TIMER_1, ID_TIMER_2}, id);
      break;
    case ID_HELP_USAGE: {
      CDialog help(IDD_HELP, this);
      help.DoModal();
      break;
    }
    case ID_HELP_ABOUT: showAbout(this); break;
    case ID_CM_FASTER: CmdFaster(); break;
    case ID_CM_SLOWER: CmdSlower(); break;
    case ID_CM_NORMAL:
      if (playState != kNone && holder) {
        holder->NormalSpeed();
        // Going back to normal speed also resumes a paused file, like the faster and slower
        // commands.
        if (playState == kPaused) playState = kPlaying;
      }
      UpdateControls();
      break;
    case ID_CM_VOLUP: CmdVolume(true, true); break;
    case ID_CM_VOLDOWN: CmdVolume(false, true); break;
    case ID_CM_MUTE: CmdSound(); break;
    case ID_MODE_SEQUENTIAL: case ID_MODE_SINGLE:
      playMode = id == ID_MODE_SEQUENTIAL ? kSequential : kSingle;
      checkOnly(button(IDC_PLAYMODE).menu(), {ID_MODE_SEQUENTIAL, ID_MODE_SINGLE}, id);
      break;
    case ID_MODE_LOOP:
      // Independent of the play mode: in sequential mode it wraps the list round, in single mode
      // it repeats the file.
      loopMode = !loopMode;
      if (CMenu* m = button(IDC_PLAYMODE).menu()) m->CheckMenuItem(ID_MODE_LOOP, loopMode ? MF_CHECKED : MF_UNCHECKED);
      break;
    default:
      // Device items are added at run time, so they are matched by range instead of by a case.
      if (id >= ID_DEVICE_FIRST && id <= ID_DEVICE_LAST) SelectDisplayDevice(id);
      break;
  }
}

// --- keys ---

BOOL CPlayerDlg::PreTranslateMessage(MSG* msg) {
  // For graph media the double click is caught before it is dispatched to a window. Returning TRUE
  // stops it there, so OnLButtonDblClk cannot toggle full screen back.
  if (msg->message == WM_LBUTTONDBLCLK && mediaType == kMediaGraph) {
    POINT p;
    GetCursorPos(&p);
    RECT r;
    picture.GetWindowRect(&r);
    if (PtInRect(&r, p) && (playState == kPlaying || playState == kPaused)) {
      ToggleFullScreen();
      return TRUE;
    }
  }
  // From here on each key press ends in TRUE, so the dialog's own key handling does not see it:
  // Escape leaves full screen instead of closing the window, and the arrows do not move the focus
  // or a slider.
  if (msg->message != WM_KEYDOWN) return CDialog::PreTranslateMessage(msg);
  const UINT vk = static_cast<UINT>(msg->wParam);
  if (vk == VK_F2) {
    ToggleFullScreen();
    return TRUE;
  }
  // The high bit of the key state says that the key is down; the low bit is only the toggle state.
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0xFF00) != 0;
  CMenu* menu = mainMenu();
  // Counts as greyed when there is no menu, so the shortcuts stay off then.
  auto greyed = [&](UINT id) { return menu == nullptr || (mfc::menuItemState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  if (!ctrl) {
    switch (vk) {
      case VK_ESCAPE: if (fullScreen) ToggleFullScreen(); break;
      case VK_SPACE: CmdPlayPause(); UpdateControls(); break;
      case VK_LEFT:
        if (playState != kStopped && holder) holder->StepBackward();
        UpdateControls();
        break;
      case VK_RIGHT:
        if (playState != kStopped && holder) holder->StepForward();
        UpdateControls();
        break;
      case VK_UP: case VK_DOWN:
        // Volume keys work only with a file playing or paused and the sound on.
        if ((playState == kPlaying || playState == kPaused) && soundOn) CmdVolume(vk == VK_UP, false);
        break;
      case VK_OEM_PERIOD:
        CmdStopKey();
        UpdateControls();
        break;
      default: break;
    }
    return TRUE;
  }
  switch (vk) {
    case VK_LEFT: if (holder) holder->GotoStart(); break;
    case VK_RIGHT: if (holder) holder->GotoEnd(); break;
    case '1': case '2': case '3':
      // Needs the three zoom ids to be consecutive: '1' gives ID_ZOOM_50, '2' the id after it and
      // '3' the one after that.
      if (playState != kStopped) Zoom(ID_ZOOM_50 + (vk - '1'));
      break;
    case 'C':
      // A shortcut follows its menu item: where the item is greyed, the key does nothing.
      if (!fullScreen && !greyed(ID_FILE_CLOSE)) {
        CloseMedia();
        UpdateControls();
      }
      break;
    case 'L':
      if (menu != nullptr && !greyed(ID_CTRL_LOCATE) && !(mfc::menuItemState(menu, ID_CTRL_LOCATE, MF_BYCOMMAND) & MF_CHECKED))
        CmdLocate();
      break;
    case 'O':
      if (!fullScreen && !greyed(ID_FILE_OPEN)) CmdOpen(false);
      break;
    default: break;
  }
  return TRUE;
}

void CPlayerDlg::OnHScroll(UINT code, UINT, CScrollBar* bar) {
  if (!holder || bar == nullptr) return;
  if (bar->m_hWnd == volume.m_hWnd) {
    // The volume follows the thumb while it is dragged, unlike the progress bar, which waits for
    // the release.
    holder->SetVolume(volume.GetPos(), soundOn);
  } else if (bar->m_hWnd == progress.m_hWnd) {
    // Dragged or paged, the bar is the user's until released; the release seeks once to where
    // the thumb was let go. A release that ends no move seeks nowhere: the bar keeps the focus
    // after a drag and ends a track at every key released over it (the keys themselves are the
    // window's), and a seek to its whole second would move the file back with each Up or Down.
    if (code != TB_ENDTRACK && code != TB_THUMBPOSITION) {
      progressTracking_ = true;
      return;
    }
    const bool seek = progressTracking_;
    progressTracking_ = false;
    if (!seek) return;
    // The bar's position is turned into whole seconds of the file's length.
    const unsigned seconds = progressSeconds(progress.GetPos(), totalSeconds);
    holder->SetPlayedTime(&seconds);
  }
}

// --- private messages ---

LRESULT CPlayerDlg::OnGraphNotify(WPARAM, LPARAM) {
  // A notification can still arrive after other media have been opened; it is not read then.
  if (mediaType != kMediaGraph) return E_FAIL;
  IMediaEventEx* events = nullptr;
  if (!holder || !holder->GetEventSource(&events)) return -1;
  if (events == nullptr) return 0;
  LONG code = 0;
  LONG_PTR a = 0, b = 0;
  // A timeout of 0 makes GetEvent return at once, and the loop ends when the queue is empty.
  while (events != nullptr && events->GetEvent(&code, &a, &b, 0) == S_OK) {
    // Freed before the event is acted on, because acting on it may close the graph that owns the
    // event.
    events->FreeEventParams(code, a, b);
    if (code == EC_COMPLETE) {
      // Sent, not posted, so OnFileEnd runs right here and may replace the engine. The event
      // pointer must not be used afterwards, hence the break.
      SendMessage(WM_FILE_END, 0, 0);
      break;
    }
    if (code == EC_USERABORT || code == EC_ERRORABORT) {
      CloseMedia();
      UpdateControls();
      // The graph went with the media: nothing more to read.
      break;
    }
  }
  return 0;
}

// A tool window announced its closing: it goes, and its menu item comes back while media play.
void CPlayerDlg::toolClosed(CDialog* tool, UINT menuItem, bool whenStopped) {
  // Destroys the window but keeps the object, so the menu can create the window again for the same
  // file.
  if (tool != nullptr && tool->m_hWnd != nullptr) tool->DestroyWindow();
  // whenStopped is true for the locate window alone; the watermark and video items come back only
  // while the file plays or is paused.
  const bool open = playState == kPlaying || playState == kPaused || (whenStopped && playState == kStopped);
  if (open)
    if (CMenu* menu = mainMenu()) menu->EnableMenuItem(menuItem, MF_ENABLED);
}

LRESULT CPlayerDlg::OnLocateClosed(WPARAM, LPARAM) {
  toolClosed(locateDlg.get(), ID_CTRL_LOCATE, true);
  return 0;
}

LRESULT CPlayerDlg::OnWatermarkClosed(WPARAM, LPARAM) {
  toolClosed(watermarkDlg.get(), ID_VIEW_WATERMARK, false);
  return 0;
}

LRESULT CPlayerDlg::OnVideoCtrlClosed(WPARAM, LPARAM) {
  toolClosed(videoDlg.get(), ID_CTRL_VIDEO, false);
  return 0;
}

LRESULT CPlayerDlg::OnRegionPlay(WPARAM wParam, LPARAM) {
  // Zero means play on, with the buttons enabled first; other values pause. UpdateControls then
  // sets the buttons to fit the new state.
  if (wParam == 0) {
    for (UINT id : {IDC_SNAPSHOT, IDC_SOUND, IDC_SLOWER, IDC_FASTER, IDC_FIRST, IDC_LAST, IDC_STOP, IDC_PLAY, IDC_PAUSE,
                    IDC_STEPBACK, IDC_STEP})
      button(id).EnableWindow(TRUE);
    if (holder) holder->Play();
  } else {
    if (holder) holder->Pause();
  }
  UpdateControls();
  return 0;
}

LRESULT CPlayerDlg::OnFileIndexed(WPARAM, LPARAM) {
  // Runs on the window's own thread, since Movira's callback only posts the message.
  indexReady = 1;
  // The count at opening was read before the index was complete; the index has every frame.
  if (mediaType == kMediaLibrary && holder) totalFrames = static_cast<int>(Movik_GetFileTotalFrames(port));
  if (CMenu* menu = mainMenu()) menu->EnableMenuItem(ID_CTRL_LOCATE, MF_ENABLED);
  return 0;
}

LRESULT CPlayerDlg::OnMoved(WPARAM, LPARAM) {
  OnWindowMoved();
  return 0;
}

// --- play list ---

std::vector<std::string> CPlayerDlg::listPaths() const {
  std::vector<std::string> out;
  // The cast is there because the list's read functions are not const; nothing is changed. The
  // paths come from the hidden column 1, in row order.
  auto& list = const_cast<CColorListCtrl&>(playList);
  for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(std::string(list.GetItemText(i, 1)));
  return out;
}

bool CPlayerDlg::IsInPlayList(const std::string& path) const {
  const auto paths = listPaths();
  // An exact text comparison: the same file written with other letter case or separators counts as
  // a different one.
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void CPlayerDlg::AppendToPlayList(const std::string& path) {
  const int row = playList.InsertItem(playList.GetItemCount(), FileNameOf(path).c_str());
  // The hidden path is what identifies the row later; column 0 holds only the name and may repeat.
  playList.SetItemText(row, 1, path.c_str());
  // The row added is the one selection (the list takes several only from the user's own clicks).
  playList.SetItemState(-1, 0, LVIS_SELECTED);
  playList.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CPlayerDlg::HighlightCurrentFile() {
  // White marks the rows whose path equals currentPath, black the others. All rows are written
  // because colours are stored by position.
  const auto paths = listPaths();
  for (size_t i = 0; i < paths.size(); ++i)
    playList.SetItemColor(static_cast<int>(i), paths[i] == currentPath ? RGB(255, 255, 255) : RGB(0, 0, 0));
}

// Combines the list order with the two mode settings. With A and B listed in sequential mode, A is
// followed by B, and B by A if looping or else by an empty path.
std::string CPlayerDlg::GetNextFile() const { return NextFile(listPaths(), currentPath, playMode, loopMode != 0); }

void CPlayerDlg::addFilesToList() {
  mfc::FileRequest request;
  request.owner = m_hWnd;
  request.open = true;
  request.filter = kAddFilter;
  request.title = "";
  request.multiSelect = true;
  // Several files come back one per line.
  const auto chosen = mfc::prompts().chooseFile(request);
  if (!chosen) return;
  size_t start = 0;
  // Splits the answer at line ends: "a\nb" gives a and b, and a trailing line end gives an empty
  // part that is skipped. The files are not probed here; one that cannot play is found out when it
  // is opened.
  while (start <= chosen->size()) {
    const size_t end = chosen->find('\n', start);
    const std::string path = chosen->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!path.empty() && !IsInPlayList(path)) AppendToPlayList(path);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void CPlayerDlg::deleteSelectedRows() {
  // From the last row up, so that deleting a row does not shift the ones still to be looked at.
  for (int i = playList.GetItemCount() - 1; i >= 0; --i) {
    if ((playList.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) == 0) continue;
    // The open file is closed before its row goes, so it does not play on without an entry.
    if (std::string(playList.GetItemText(i, 1)) == currentPath) {
      CloseMedia();
      UpdateControls();
    }
    playList.DeleteItem(i);
    if (i < playList.GetItemCount()) playList.SetItemColor(i, RGB(0, 0, 0));
  }
  UpdateControls();
}

void CPlayerDlg::clearList() {
  // The whole list goes, so the media are closed too if a file is open.
  playList.DeleteAllItems();
  if (playState != kNone) CloseMedia();
  UpdateControls();
}

void CPlayerDlg::OnListDoubleClick(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  // With several rows selected, the first one is played.
  const int row = playList.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  currentPath = std::string(playList.GetItemText(row, 1));
  // A refused file is taken off the list, after OpenAndPlay has shown its message.
  if (OpenAndPlay() == 0) playList.DeleteItem(row);
  UpdateControls();
}

LRESULT CPlayerDlg::OnDropFiles(WPARAM wParam, LPARAM) {
  auto drop = reinterpret_cast<HDROP>(wParam);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  // Dropped files are probed without touching the playing file's path and type: deleting rows,
  // the next file and the watermark go on following the file that plays.
  const std::string playingPath = currentPath;
  const int playingType = mediaType;
  std::string dropped;  // the last dropped file, when it was recognised
  for (UINT i = 0; i < count; ++i) {
    // The length leaves out the closing null, so length + 1 is passed below; the null lands on the
    // string's own terminator.
    const UINT length = DragQueryFile(drop, i, nullptr, 0);
    std::string path(length, '\0');
    DragQueryFile(drop, i, path.data(), length + 1);
    currentPath = path;
    if (!ProbeMediaType()) {
      MessageBox(kUnrecognised);
      // Only the last file decides what plays. A good file followed by a bad one is listed but not
      // started; a bad one followed by a good one starts the good one.
      dropped.clear();
    } else {
      dropped = path;
      if (!IsInPlayList(path)) AppendToPlayList(path);
    }
  }
  // Both are restored before anything is opened, so a drop onto the list leaves the playing file
  // as it was.
  currentPath = playingPath;
  mediaType = playingType;
  POINT at{};
  DragQueryPoint(drop, &at);
  RECT list;
  playList.GetWindowRect(&list);
  // The drop point is in client coordinates, so the list's rectangle is converted to match. A drop
  // on the visible list only adds files; elsewhere it also plays.
  ScreenToClient(&list);
  const bool onList = listShown && PtInRect(&list, at);
  if (!onList && !dropped.empty()) {
    currentPath = dropped;
    OpenAndPlay();
    UpdateControls();
  }
  // Frees the drop data, so it comes after the last query on it.
  DragFinish(drop);
  SetFocus();
  return 0;
}

LRESULT CPlayerDlg::OnFileEnd(WPARAM, LPARAM) {
  MSG m;
  // Takes out further end messages already waiting, so that one ending does not move on by two
  // files.
  while (PeekMessage(&m, m_hWnd, WM_FILE_END, WM_FILE_END, PM_REMOVE)) {
  }
  // Done while the finished file is still open, before another one sizes the window.
  if (fullScreen) ToggleFullScreen();
  // Sequential mode plays on to the next file, and GetNextFile itself deals with looping. Single
  // mode rewinds the same file if looping and otherwise leaves it at its end.
  if (playMode == kSequential) {
    const std::string next = GetNextFile();
    if (!next.empty()) {
      currentPath = next;
      OpenAndPlay();
      UpdateControls();
    }
  } else if (loopMode && holder) {
    holder->GotoStart();
  }
  return 0;
}

// --- closing, painting, mouse ---

void CPlayerDlg::OnClose() {
  // The media are closed while the window still exists; OnDestroy repeats the call for other ways
  // of closing.
  CloseMedia();
  EndDialog(IDCANCEL);
}

void CPlayerDlg::OnDestroy() {
  CloseMedia();
  // Freed after the media are closed, as the file was open on this port. The -1 keeps it from
  // being freed twice.
  if (port >= 0) Movik_FreePort(port);
  port = -1;
}

void CPlayerDlg::OnPaint() {
  // Constructing the paint DC marks the window as painted. Without it WM_PAINT would keep coming,
  // even with no engine to draw.
  CPaintDC dc(this);
  if (holder) holder->Refresh();
}

void CPlayerDlg::OnLButtonDblClk(UINT, CPoint) {
  // Full screen is offered only for a file that is playing or paused.
  if (playState != kPlaying && playState != kPaused) return;
  POINT p;
  // The cursor and the picture rectangle are both in screen coordinates, so they compare directly.
  GetCursorPos(&p);
  RECT r;
  picture.GetWindowRect(&r);
  if (PtInRect(&r, p)) ToggleFullScreen();
}

void CPlayerDlg::OnRButtonUp(UINT, CPoint p) {
  RECT r;
  picture.GetWindowRect(&r);
  // The click is in client coordinates, so the rectangle is brought into them for the test; the
  // menu itself needs the point in screen coordinates.
  ScreenToClient(&r);
  if (!PtInRect(&r, POINT{p.x, p.y})) return;
  POINT screen{p.x, p.y};
  ClientToScreen(&screen);
  contextMenu(screen);
}

void CPlayerDlg::contextMenu(POINT screen) {
  // Loaded afresh for each click, so the wording, greying and check mark below start from the
  // template and follow the present state.
  CMenu menu;
  if (!menu.LoadMenu(IDR_CONTEXT)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (popup == nullptr) return;
  popup->ModifyMenu(ID_CM_FULLSCREEN, MF_BYCOMMAND | MF_STRING, ID_CM_FULLSCREEN, fullScreen ? "退出全屏" : "全屏");
  const UINT all[] = {ID_CM_PLAYPAUSE, ID_CM_STOP, ID_CM_PREV, ID_CM_NEXT, ID_CM_FASTER, ID_CM_NORMAL,
                      ID_CM_SLOWER, ID_CM_VOLUP, ID_CM_VOLDOWN, ID_CM_MUTE, ID_CM_FULLSCREEN};
  for (UINT id : all) {
    bool on = playState == kPlaying || playState == kPaused;
    // When stopped, play and the three speed items stay available. With no file open, everything
    // is greyed.
    if (playState == kStopped) on = id == ID_CM_PLAYPAUSE || id == ID_CM_FASTER || id == ID_CM_NORMAL || id == ID_CM_SLOWER;
    popup->EnableMenuItem(id, on ? MF_ENABLED : MF_GRAYED);
  }
  // The mark means muted, so it is the reverse of soundOn.
  popup->CheckMenuItem(ID_CM_MUTE, soundOn ? MF_UNCHECKED : MF_CHECKED);
  // Without TPM_RETURNCMD the choice comes back as a command message and goes through OnCommand to
  // OnMenuCommand.
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

}  // namespace player
