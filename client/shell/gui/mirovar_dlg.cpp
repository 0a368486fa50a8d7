#include "mirovar_dlg.h"

#include <widgets/lang_message_box.h>
#include <shell/client_helpers.h>
#include <decoder/passive_slots.h>

#include <MVNetSDK.h>
#include <Movira.h>

#include <QImage>

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "commands_resource.h"
#include <shell/alarm_proc.h>
#include "commands_sdk.h"
#include "preview_sdk.h"
#include "dlg_output.h"
#include "tree_images.h"

using namespace mfc;

// Dialog 102. Geometry the start-up sequence gives is set again by layoutControls(). The log area
// (log/alarm switch, list buttons and the two lists) lies below the bottom button row, all inside
// the 950 x 700 window: the video area ends 60 pixels higher than the system's 625 to make room
// for the lists' rows (a list still grows 575 pixels upwards when enlarged), and the right
// column's lower controls sit above the bottom row's right end.
MFC_DIALOG_TEMPLATE({IDD_MIROVAR_DIALOG, "MV08", 950, 700, Units::Pixels, 0, {
  {IDC_STATIC_VIDEO_AREA, Kind::Frame, "", 5, 5, 785, 560, kBorder},
  {IDC_BTN_TALK, Kind::Button, "语音对讲", 820, 255, 102, 30, 0},
  {IDC_TREE_DEVICE, Kind::Tree, "", 795, 290, 150, 180, kLinesAtRoot | kShowSelAlways},
  {IDC_BTN_PLAY, Kind::Button, "播放", 795, 476, 72, 24, 0},
  {IDC_BTN_RECORD, Kind::Button, "录像", 873, 476, 72, 24, 0},
  {IDC_COMBO_WND_NUM, Kind::DropList,
   "1\n4\n9\n16\n25\n36\n49\n64\n81\n100\n121\n144\n169\n196\n17\n18\n19\n20\n21",
   795, 504, 150, 24, 0},
  {IDC_COMBO_NET_DELAY, Kind::DropList,
   "实时性好\n实时性较好\n实时性中,流畅性中\n流畅性较好\n流畅性好", 795, 532, 150, 24, 0},
  {IDC_RADIO_LOCAL_LOG, Kind::Radio, "本地日志", 5, 575, 110, 15, kGroup},
  {IDC_RADIO_ALARM_INFO, Kind::Radio, "报警信息", 5, 591, 110, 15, 0},
  {IDC_BTN_RECORD_ALL, Kind::Button, "实时录像", 125, 575, 85, 30, 0},
  {IDC_BTN_CONFIG, Kind::Button, "配置", 230, 575, 85, 30, 0},
  {IDC_BTN_PLAYBACK, Kind::Button, "历史录像", 330, 575, 85, 30, 0},
  {IDC_BTN_LOCAL_PLAY, Kind::Button, "本地播放", 535, 575, 85, 30, 0},
  {IDC_BTN_EXIT, Kind::Button, "退出", 740, 575, 85, 30, 0},
  {IDC_STATIC_TIME, Kind::Static, "", 795, 612, 150, 15, 0},
  {IDC_STATIC_SDK_BUILD, Kind::Static, "", 830, 640, 115, 15, 0},
  {IDC_STATIC_SDK_VERSION, Kind::Static, "", 830, 656, 115, 15, 0},
  {IDC_STATIC_PLAYER_VERSION, Kind::Static, "", 830, 672, 115, 15, 0},
  {IDC_BTN_LIST_CLEAR, Kind::Button, "清空", 5, 610, 55, 22, 0},
  {IDC_BTN_LIST_SAVE, Kind::Button, "保存", 62, 610, 55, 22, 0},
  {IDC_BTN_LIST_CONFIG, Kind::Button, "列表配置", 5, 636, 112, 22, 0},
  {IDC_LIST_OPERATION, Kind::Report, "", 125, 610, 665, 88, 0},
  {IDC_LIST_ALARM, Kind::Report, "", 125, 610, 665, 88, kHidden},
  {IDC_BTN_KEY_FRAME, Kind::Button, "强制I帧", 795, 236, 72, 18, 0},
  // Device commands.
  {IDC_BTN_MANAGE, Kind::Button, "管理", 628, 575, 52, 30, 0},
  {IDC_BTN_CAPTURE, Kind::Button, "抓图", 869, 236, 36, 18, 0},
  {IDC_BTN_VCA, Kind::Button, "智能配置", 682, 575, 56, 30, 0},
  {IDC_BTN_OTHER, Kind::Button, "其他", 907, 236, 38, 18, 0},
  {IDC_BTN_TEST, Kind::Button, "test", 740, 540, 45, 20, kHidden},
}});

BEGIN_MESSAGE_MAP(CMirovarDlg, CDialog)
  ON_WM_TIMER()
  ON_MESSAGE(WM_ADD_LOG, OnAddLog)
  ON_BN_CLICKED(IDC_BTN_EXIT, OnBtnExit)
  ON_BN_CLICKED(IDC_RADIO_LOCAL_LOG, OnRadioLocalLog)
  ON_BN_CLICKED(IDC_RADIO_ALARM_INFO, OnRadioAlarmInfo)
  ON_NOTIFY(NM_CLICK, IDC_TREE_DEVICE, OnClickTree)
  ON_NOTIFY(NM_DBLCLK, IDC_TREE_DEVICE, OnDblClickTree)
  ON_NOTIFY(NM_RCLICK, IDC_TREE_DEVICE, OnRClickTree)
  ON_NOTIFY(TVN_SELCHANGED, IDC_TREE_DEVICE, OnSelChangedTree)
  ON_NOTIFY(TVN_SELCHANGING, IDC_TREE_DEVICE, OnSelChangingTree)
  ON_NOTIFY(NM_RETURN, IDC_TREE_DEVICE, OnReturnTree)
  ON_MESSAGE(WM_CHANNEL_STATE, OnChannelState)
  ON_MESSAGE(WM_DEVICE_STATE, OnDeviceState)
  ON_MESSAGE(WM_LOGIN_DONE, OnLoginDone)
  ON_MESSAGE(WM_LOG_FILES_LOST, OnLogFilesLost)
  ON_COMMAND(ID_MENU_ADD_DEVICE, OnMenuAddDevice)
  ON_COMMAND(ID_MENU_LOGIN, OnMenuLogin)
  ON_COMMAND(ID_MENU_LOGOUT, OnMenuLogout)
  ON_COMMAND(ID_MENU_DELETE, OnMenuDelete)
  ON_COMMAND(ID_MENU_PROPERTIES, OnMenuProperties)
  ON_COMMAND(ID_MENU_JPEG, OnMenuJpeg)
  ON_COMMAND(ID_MENU_CHANNEL_INFO, OnMenuChannelInfo)
  ON_MESSAGE(WM_PROC_ALARM, OnProcAlarm)
  ON_MESSAGE(WM_SDK_EXCEPTION, OnSdkExceptionMsg)
  // Device commands, lists and pages (main_commands.cpp).
  ON_BN_CLICKED(IDC_BTN_OTHER, OnBtnOther)
  ON_BN_CLICKED(IDC_BTN_MANAGE, OnBtnManage)
  ON_COMMAND(ID_MENU_REBOOT, OnMenuReboot)
  ON_COMMAND(ID_MENU_SHUTDOWN, OnMenuShutDown)
  ON_COMMAND(ID_MENU_RESTORE, OnMenuRestore)
  ON_COMMAND(ID_MENU_MANUAL_RECORD, OnMenuManualRecord)
  ON_COMMAND(ID_MENU_LF, OnMenuLF)
  ON_COMMAND(ID_MENU_SERIAL_TRANS, OnMenuSerialTrans)
  ON_COMMAND(ID_MENU_ATM, OnMenuATMConfig)
  ON_COMMAND(ID_MENU_FORMAT, OnMenuFormat)
  ON_COMMAND(ID_MENU_DEVICE_STATE, OnMenuDeviceState)
  ON_COMMAND(ID_MENU_BEHAVIOR_KEY, OnMenuBehaviorKey)
  // Device tools (main_tools.cpp).
  ON_COMMAND(ID_MENU_CHECK_TIME, OnMenuCheckTime)
  ON_COMMAND(ID_MENU_UPGRADE, OnMenuUpgrade)
  ON_COMMAND(ID_MENU_FORTIFY, OnMenuFortify)
  ON_COMMAND(ID_MENU_REMOTE_KEY, OnMenuRemoteKey)
  ON_COMMAND(ID_MENU_CONFIG_FILE, OnMenuConfigFile)
  ON_BN_CLICKED(IDC_BTN_VCA, OnBtnVcaConfig)
  ON_BN_CLICKED(IDC_BTN_LOCAL_PLAY, OnBtnLocalPlay)
  ON_COMMAND(ID_MENU_LOG_SEARCH, OnMenuLogSearch)
  // Voice talk, broadcast and talk media redirect (main_voice.cpp).
  ON_COMMAND(ID_MENU_VOICE_TALK, OnMenuVoiceTalk)
  ON_BN_CLICKED(IDC_BTN_TALK, OnMenuVoiceTalk)
  ON_COMMAND(ID_MENU_BROADCAST, OnMenuBroadcast)
  ON_COMMAND(ID_MENU_TALK_MR, OnMenuTalkMR)
  ON_BN_CLICKED(IDC_BTN_TEST, OnBtnTest)
  ON_BN_CLICKED(IDC_BTN_LIST_CLEAR, OnBtnListClear)
  ON_BN_CLICKED(IDC_BTN_LIST_SAVE, OnBtnListSave)
  ON_BN_CLICKED(IDC_BTN_LIST_CONFIG, OnBtnListConfig)
  ON_BN_CLICKED(IDC_BTN_CONFIG, OnBtnConfigPage)
  ON_BN_CLICKED(IDC_BTN_PLAYBACK, OnBtnPlaybackPage)
  ON_NOTIFY(NM_CLICK, IDC_LIST_OPERATION, OnClickOperationList)
  ON_NOTIFY(NM_DBLCLK, IDC_LIST_OPERATION, OnDblClkOperationList)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST_OPERATION, OnItemChangedOperationList)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST_OPERATION, OnColumnClickOperation)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST_ALARM, OnColumnClickAlarm)
  ON_BN_CLICKED(IDC_BTN_CAPTURE, OnBtnCapture)
  ON_BN_CLICKED(IDC_BTN_RECORD, OnBtnRecordCmd)
  ON_CBN_SELCHANGE(IDC_COMBO_NET_DELAY, OnSelNetDelay)
  ON_MESSAGE(WM_MOVE, OnMainMoved)
  // Preview grid.
  ON_BN_CLICKED(IDC_BTN_PLAY, OnBtnPlayAll)
  ON_BN_CLICKED(IDC_BTN_RECORD_ALL, OnBtnBackToPreview)
  ON_BN_CLICKED(IDC_BTN_KEY_FRAME, OnBtnKeyFrame)
  ON_CBN_SELCHANGE(IDC_COMBO_WND_NUM, OnSelchangeWndNum)
  ON_MESSAGE(WM_CYCLE_NEXT_PAGE, OnCycleNextPage)
  ON_MESSAGE(WM_CYCLE_STOPPED, OnCycleStopped)
END_MESSAGE_MAP()

namespace {


// The tree's 14 state images: root, device states 1-5, channel states 6-13.
void fillTreeImages(CImageList& list) {
  list.Create(16, 16, ILC_COLOR32 | ILC_MASK, client::kTreeImageCount, 0);
  for (int i = 0; i < client::kTreeImageCount; ++i) list.Add(client::TreeStateImage(i));
}

}  // namespace

namespace client {
void installStopSignals() {
  // The exit command's order without its question; boxes and dialogs open are closed first.
  mfc::installStopSignals([] {
    if (CMirovarDlg* dlg = mainDlg()) dlg->ExitClient();
  });
}
}  // namespace client

CMirovarDlg::CMirovarDlg(const char* commandLine, CWnd* parent) : CDialog(IDD, parent) {
  char dir[MAX_PATH];
  GetModuleDir(dir);
  m_settings = client::loadClientSettings(dir);
  m_cmd = ParseCommandLine(commandLine ? commandLine : "",
                           Base64Encode(m_settings.defaultDevicePassword));
  InitializeCriticalSection(&m_csChannelTable);
}

CMirovarDlg::~CMirovarDlg() {
  JoinLoginThreads();
  // The preview windows are children of this window: they go with it, not at program end.
  for (CDlgOutput& o : g_OutputWindows)
    if (o.GetSafeHwnd()) o.DestroyWindow();
  m_log.OpenDailyLogFiles(FALSE, m_startTime);
  m_log.setTarget(nullptr);
  if (g_pMainDlg == this) g_pMainDlg = nullptr;
  DeleteCriticalSection(&m_csChannelTable);
}

void CMirovarDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_BTN_PLAY, m_btnPlay);
  DDX_Control(dx, IDC_BTN_RECORD, m_btnRecord);
  DDX_Control(dx, IDC_TREE_DEVICE, m_treeDevice);
  DDX_Control(dx, IDC_COMBO_WND_NUM, m_comboWndNum);
  DDX_Control(dx, IDC_COMBO_NET_DELAY, m_comboNetDelay);
  DDX_Control(dx, IDC_LIST_OPERATION, m_listOperation);
  DDX_Control(dx, IDC_LIST_ALARM, m_listAlarm);
}

void CMirovarDlg::AddLogV(int deviceIndex, int level, const char* format, va_list args) {
  m_log.AddLogV(deviceIndex, level, format, args);
}

BOOL CMirovarDlg::OpenDailyLogFiles(BOOL open) {
  BOOL ok = m_log.OpenDailyLogFiles(open, m_startTime);
  if (!ok) OnLogFilesLost(0, 0);
  return ok;
}

LRESULT CMirovarDlg::OnLogFilesLost(WPARAM, LPARAM) {
  if (GetSafeHwnd())
    if (CWnd* save = GetDlgItem(IDC_BTN_LIST_SAVE)) save->EnableWindow(FALSE);
  return 0;
}

BOOL CMirovarDlg::IsNeedRebootDevice() const {
  int d = m_iCurDeviceIndex;
  if (d < 0 || d >= MAX_DEVICES) return FALSE;
  const DEVICE_RECORD& r = g_DeviceTable[d];
  if (r.deviceType == 17) return TRUE;
  return r.deviceType == 19 && (r.channelCount == 8 || r.channelCount == 16);
}

UINT_PTR& CMirovarDlg::timerSlot(UINT id) {
  static const UINT kIds[6] = {TIMER_CLOCK, TIMER_CYCLE, TIMER_RECORD_SCHEDULE, TIMER_DRIVE_SPACE,
                               TIMER_RECORD_SPLIT, TIMER_TIME_SYNC};
  for (int i = 0; i < 6; ++i)
    if (kIds[i] == id) return m_timers[i];
  static UINT_PTR none;
  none = 0;
  return none;
}

void CMirovarDlg::scanFixedDrives() { ScanFixedDrives(); }

void CMirovarDlg::createPanes() {
  for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i) {
    g_OutputWindows[i].m_iWndIndex = i;
    g_OutputWindows[i].Create(IDD_DLG_OUTPUT, GetDlgItem(IDC_STATIC_VIDEO_AREA));
  }
  m_remoteCfg = std::make_unique<CDlgRemoteCfg>();
  m_localConfig = std::make_unique<CDlgLocalConfig>();
  m_ipAccess = std::make_unique<CDlgIPAccessCfg>();
  m_hardDiskCfg = std::make_unique<CDlgHardDiskCfg>();
  m_configAll = std::make_unique<CDlgConfigAll>();
  m_outputCtrl = std::make_unique<CDlgOutputCtrl>();
  m_playBack = std::make_unique<CDlgPlayBack>();
  m_pDlgRemoteCfg = m_remoteCfg.get();
  m_pDlgLocalConfig = m_localConfig.get();
  m_pDlgIPAccess = m_ipAccess.get();
  m_pDlgHardDiskCfg = m_hardDiskCfg.get();
  m_pDlgConfigAll = m_configAll.get();
  m_pDlgOutputCtrl = m_outputCtrl.get();
  m_pDlgPlayBack = m_playBack.get();
  const std::pair<CDialog*, UINT> panes[] = {
      {m_pDlgRemoteCfg, IDD_DLG_REMOTE_CFG},   {m_pDlgLocalConfig, IDD_DLG_LOCAL_CONFIG},
      {m_pDlgIPAccess, IDD_DLG_IP_ACCESS},     {m_pDlgHardDiskCfg, IDD_DLG_HARDDISK_CFG},
      {m_pDlgConfigAll, IDD_DLG_CONFIG_ALL},   {m_pDlgOutputCtrl, IDD_DLG_OUTPUT_CTRL},
      {m_pDlgPlayBack, IDD_DLG_PLAYBACK}};
  for (auto [pane, id] : panes) {
    pane->Create(id, this);
    pane->ShowWindow(SW_HIDE);
  }
  // The panes reach the window's right edge, over the device tree. The configuration panes leave
  // the tree's corner empty, so the tree lies above them and takes its clicks there; the playback
  // pages use the whole width, so the playback pane lies above the tree (its device is chosen on
  // the preview or configuration page).
  m_treeDevice.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (m_pDlgPlayBack) m_pDlgPlayBack->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CMirovarDlg::initLists() {
  char text[128];
  m_listAlarm.InsertColumn(0, "", LVCFMT_LEFT, 0);
  SelectLangText(text, "时间", "Time");
  m_listAlarm.InsertColumn(1, text, LVCFMT_LEFT, 150);
  SelectLangText(text, "报警信息", "Alarm Info");
  m_listAlarm.InsertColumn(2, text, LVCFMT_LEFT, 400);
  SelectLangText(text, "设备信息", "Device Info");
  m_listAlarm.InsertColumn(3, text, LVCFMT_LEFT, 160);
  m_listOperation.InsertColumn(0, "", LVCFMT_LEFT, 0);
  SelectLangText(text, "时间", "Time");
  m_listOperation.InsertColumn(1, text, LVCFMT_LEFT, 120);
  SelectLangText(text, "状态", "State");
  m_listOperation.InsertColumn(2, text, LVCFMT_LEFT, 40);
  SelectLangText(text, "操作", "Operation");
  m_listOperation.InsertColumn(3, text, LVCFMT_LEFT, 300);
  SelectLangText(text, "设备信息", "Device Info");
  m_listOperation.InsertColumn(4, text, LVCFMT_LEFT, 140);
  SelectLangText(text, "错误信息", "Error Info");
  m_listOperation.InsertColumn(5, text, LVCFMT_LEFT, 80);
  const DWORD style = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES;
  m_listAlarm.SetExtendedStyle(style);
  m_listOperation.SetExtendedStyle(style);
  if (g_bSdkDecode) {
    m_comboWndNum.ResetContent();
    for (const char* n : {"1", "4", "9", "16", "25", "36", "49", "64", "81"})
      m_comboWndNum.AddString(n);
  }
  CheckDlgButton(IDC_RADIO_LOCAL_LOG, BST_CHECKED);
  CheckDlgButton(IDC_RADIO_ALARM_INFO, BST_UNCHECKED);
  SelectLogList(0);
}

void CMirovarDlg::SelectLogList(int selector) {
  bool enlarged = m_iListEnlarged[0] || m_iListEnlarged[1];
  RestoreListSize();
  if (enlarged) showPageContent(true);
  m_iListSelector = selector;
  m_listOperation.ShowWindow(selector == 0 ? SW_SHOW : SW_HIDE);
  m_listAlarm.ShowWindow(selector == 1 ? SW_SHOW : SW_HIDE);
}

void CMirovarDlg::OnRadioLocalLog() { SelectLogList(0); }
void CMirovarDlg::OnRadioAlarmInfo() { SelectLogList(1); }

void CMirovarDlg::showLibraryVersions() {
  // The version-information library exists only on the original platform; without it the
  // build label stays empty, as when the library is missing there.
  if (HMODULE version = LoadLibrary("version.dll")) FreeLibrary(version);
  // Each version is four bytes, most significant first.
  auto show = [this](UINT id, const char* name, DWORD v) {
    CString text;
    text.Format("%s V%d.%d.%d.%d", name, static_cast<int>((v >> 24) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF));
    SetDlgItemText(id, text);
  };
  show(IDC_STATIC_SDK_VERSION, "SDK", MVNET_GetSDKBuildVersion());
  show(IDC_STATIC_PLAYER_VERSION, "Movira", Movik_GetSdkVersion());
}

void CMirovarDlg::showClock() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  CString text;
  text.Format("%d-%02d-%02d  %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
              t.wSecond);
  SetDlgItemText(IDC_STATIC_TIME, text);
}

void CMirovarDlg::layoutControls() {
  const RECT& v = m_rcVideoArea;
  GetDlgItem(IDC_STATIC_VIDEO_AREA)->MoveWindow(v.left, v.top, v.right - v.left, v.bottom - v.top);
  const RECT& c = m_rcControlPane;
  m_pDlgOutputCtrl->MoveWindow(c.left, c.top, c.right - c.left, c.bottom - c.top);
  m_pDlgOutputCtrl->ShowWindow(SW_SHOW);
  bool playback = m_cmd.flag != "0";
  // The bottom row lies 10 pixels below the video area.
  const int row = v.bottom + 10;
  GetDlgItem(IDC_BTN_RECORD_ALL)->MoveWindow(125, row, 85, 30);
  GetDlgItem(IDC_BTN_PLAYBACK)->MoveWindow(330, row, 85, 30);
  GetDlgItem(IDC_BTN_PLAYBACK)->ShowWindow(playback ? SW_SHOW : SW_HIDE);
  GetDlgItem(IDC_BTN_LOCAL_PLAY)->MoveWindow(playback ? 535 : 430, row, 85, 30);
  GetDlgItem(IDC_BTN_EXIT)->MoveWindow(740, row, 85, 30);
  GetDlgItem(IDC_BTN_TALK)->MoveWindow(820, 255, 102, 30);
  int channels = g_DeviceTable[0].channelCount;
  m_iWndCount = channels <= 4 ? 4 : channels <= 9 ? 9 : channels <= 16 ? 16 : 36;
  // Items 1, 4, 9, 16, 25, 36 ...: the square root less one is the index.
  int root = 1;
  while (root * root < m_iWndCount) ++root;
  m_comboWndNum.SetCurSel(root - 1);
  m_comboNetDelay.SetCurSel(2);
  ArrangeOutputWindows(m_iWndCount);
}

void CMirovarDlg::startTimers() {
  m_lastClockTick = m_lastSyncTick = m_startTime;
  timerSlot(TIMER_RECORD_SCHEDULE) = SetTimer(TIMER_RECORD_SCHEDULE, 2000, nullptr);
  FollowTimeSyncSetting();
  timerSlot(TIMER_DRIVE_SPACE) = SetTimer(TIMER_DRIVE_SPACE, 5000, nullptr);
  timerSlot(TIMER_RECORD_SPLIT) = SetTimer(TIMER_RECORD_SPLIT, 2000, nullptr);
  timerSlot(TIMER_CLOCK) = SetTimer(TIMER_CLOCK, 1000, nullptr);
}

void CMirovarDlg::FollowTimeSyncSetting() {
  UINT_PTR& slot = timerSlot(TIMER_TIME_SYNC);
  if (!LOCAL_SETTINGS.timeSync) {
    if (slot) KillTimer(TIMER_TIME_SYNC);
    slot = 0;
    return;
  }
  if (slot && m_timeSyncAtStarted == LOCAL_SETTINGS.timeSyncAt) return;
  AddLog(-1, 1, "启动硬盘录像机校时时钟，校时时间是每天的%06d", LOCAL_SETTINGS.timeSyncAt);
  m_timeSyncAtStarted = LOCAL_SETTINGS.timeSyncAt;
  if (slot) return;
  // A moment already past today is not made up at the first tick.
  GetLocalTime(&m_lastSyncTick);
  slot = SetTimer(TIMER_TIME_SYNC, 1000, nullptr);
}

void CMirovarDlg::startLibraryServices() {
  MVNET_SetDVRMessageCallBack_V30(OnAlarmMessage, nullptr);
  MVNET_SetLogToFile(static_cast<DWORD>(LOCAL_SETTINGS.sdkLogLevel), nullptr, FALSE);
  MVNET_SetExceptionCallBack_V30(0, nullptr, OnSdkException, nullptr);
  m_lListenHandle = MVNET_StartListen_V30(nullptr, static_cast<WORD>(LOCAL_SETTINGS.alarmListenPort),
                                          OnAlarmMessage, nullptr);
  if (m_lListenHandle < 0) {
    AddLog(-1, 2, "MVNET_StartListen_V30");
    client::langBox("监听失败！", "Listen Failed", this);
  }
  if (!MVNET_SetShowMode(0, 0xFFFFFF)) AddLog(-1, 2, "MVNET_SetShowMode");
}

BOOL CMirovarDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(nullptr, TRUE);
  SetIcon(nullptr, FALSE);

  char dir[MAX_PATH];
  GetModuleDir(dir);
  DVR_INFO info = ReadDVRInfo(dir);
  client::ProbeStartupDevice(m_cmd, info.user);

  scanFixedDrives();
  m_guiThreadId = GetCurrentThreadId();
  g_pMainDlg = this;
  m_log.setTarget(GetSafeHwnd());
  m_cardBrush.CreateSolidBrush(RGB(0, 34, 255));
  m_plainBrush.CreateSolidBrush(RGB(255, 255, 255));
  if (LOCAL_SETTINGS.useDecodeCard) {
    if (InitDecodeCard()) {
      g_bCardActive = 1;
      AddLog(-1, 1, "InitDecodeCard初始化成功");
    } else {
      g_bCardActive = 0;
      AddLog(-1, 2, "InitDecodeCard初始化失败");
    }
  }
  m_iScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  m_iScreenHeight = GetSystemMetrics(SM_CYSCREEN);

  createPanes();
  initLists();
  MoveWindow(0, 0, 950, 700);
  showLibraryVersions();
  showClock();
  layoutControls();

  fillTreeImages(m_treeImages);
  m_treeDevice.SetImageList(&m_treeImages, TVSIL_NORMAL);
  BuildDeviceTree();

  GetLocalTime(&m_startTime);
  if (LOCAL_SETTINGS.logToFile) {
    CreateLocalDirs();
    OpenDailyLogFiles(TRUE);
  }
  if (LOCAL_SETTINGS.recordDriveStart >= 0 && LOCAL_SETTINGS.recordDriveStart < m_iFixedDriveCount)
    m_cRecordDrive = m_chFixedDrives[LOCAL_SETTINGS.recordDriveStart];

  startTimers();
  startLibraryServices();
  Movik_InitDDrawDevice();

  HTREEITEM root = m_treeDevice.GetRootItem();
  HTREEITEM first = root ? m_treeDevice.GetChildItem(root) : nullptr;
  if (first) m_treeDevice.SelectItem(first);
  UpdateData(FALSE);

  CString title;
  title.Format("%s---%s", m_cmd.name.c_str(), m_cmd.address.c_str());
  SetWindowText(title);
  SetTimer(TIMER_STARTUP_PREVIEW, 1000, nullptr);
  return TRUE;
}

namespace {

// Whether Enter in the focused control is that control's: a list or tree whose owner maps
// NM_RETURN from it (the device tree, the playback pages' file and event lists), not the test
// button's.
bool focusedControlTakesReturn() {
  CWnd* focus = CWnd::GetFocus();
  return focus && (dynamic_cast<CTreeCtrl*>(focus) || dynamic_cast<CListCtrl*>(focus)) &&
         focus->notifyHandled(NM_RETURN);
}

}  // namespace

BOOL CMirovarDlg::PreTranslateMessage(MSG* msg) {
  // Alt+Enter flips a playback page's full screen, as a double click on its picture does; once
  // per press, a held key does not flip it back and forth.
  if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_RETURN) {
    if ((msg->lParam & (1L << 30)) == 0 && m_pDlgPlayBack && m_pDlgPlayBack->GetSafeHwnd())
      m_pDlgPlayBack->FlipFullScreen();
    return TRUE;
  }
  // Enter and Esc never close the main window: Esc leaves full screen (a playback page's first)
  // or hides the test button, Enter shows it; Enter in the device tree or a playback list is that
  // control's (its owner hears NM_RETURN).
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && focusedControlTakesReturn())
    return CDialog::PreTranslateMessage(msg);
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    // Once a press: the repeats of a held Esc that left full screen do not go on to hide the
    // test button.
    if ((msg->lParam & (1L << 30)) != 0) return TRUE;
    if (msg->wParam == VK_RETURN) {
      GetDlgItem(IDC_BTN_TEST)->ShowWindow(SW_SHOW);
    } else if (m_pDlgPlayBack && m_pDlgPlayBack->GetSafeHwnd() && m_pDlgPlayBack->LeaveFullScreen()) {
      // the page's controls and the main window are back
    } else if (LOCAL_SETTINGS.windowFullScreen) {
      LOCAL_SETTINGS.singleWindow = 0;
      LOCAL_SETTINGS.gridFullScreen = 0;
      LOCAL_SETTINGS.windowFullScreen = 0;
      GetDlgItem(IDC_COMBO_WND_NUM)->EnableWindow(TRUE);
      preview_sdk::fullScreen(*this, FALSE);
      ArrangeOutputWindows(m_iWndCount);
      GetDlgItem(IDC_STATIC_VIDEO_AREA)->Invalidate();
    } else {
      GetDlgItem(IDC_BTN_TEST)->ShowWindow(SW_HIDE);
    }
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CMirovarDlg::OnTimer(UINT_PTR id) {
  // Clock, schedule, free space, split, time sync and the start-up preview: main_record.cpp.
  if (OnRecordTimer(id)) return;
  switch (id) {
    case TIMER_CYCLE:  // a resumed cycle: the next page (preview_grid_dlg.cpp)
      CyclePage();
      break;
    case TIMER_KEY_LOGIN:  // the keys stopped on a device (device_tree.cpp)
      KillTimer(TIMER_KEY_LOGIN);
      m_keyLoginPending = false;
      loginKeyChoice();
      break;
    default:
      break;
  }
}

LRESULT CMirovarDlg::OnAddLog(WPARAM, LPARAM lParam) {
  auto* item = reinterpret_cast<LOG_LIST_ITEM*>(lParam);
  if (!item) return 0;
  if (m_listOperation.GetItemCount() >= kMaxOperationRows) m_listOperation.DeleteAllItems();
  if (item->level == LOG_LEVEL_ALARM) {
    m_listAlarm.InsertItem(0, "");
    m_listAlarm.SetItemText(0, 1, item->time);
    m_listAlarm.SetItemText(0, 2, item->text);
    m_listAlarm.SetItemText(0, 3, item->device);
  } else {
    bool ok = item->level == LOG_LEVEL_SDK_OK || item->level == LOG_LEVEL_PLAYER_OK;
    if (ok ? LOCAL_SETTINGS.showSuccessLog : LOCAL_SETTINGS.showFailureLog) {
      m_listOperation.InsertItem(0, "");
      m_listOperation.SetItemText(0, 1, item->time);
      m_listOperation.SetItemText(0, 2, ok ? "SUCC" : "FAIL");
      m_listOperation.SetItemText(0, 3, item->text);
      m_listOperation.SetItemText(0, 4, item->device);
      m_listOperation.SetItemText(0, 5, item->error);
    }
  }
  delete item;
  return 0;
}

void CMirovarDlg::ExitClient() {
  if (m_exited) return;
  m_exited = true;
  g_bExiting = 1;
  for (CDlgOutput& o : g_OutputWindows)
    if (o.IsPreviewing()) o.StopPreview();
  if (m_pDlgPlayBack && m_pDlgPlayBack->GetSafeHwnd()) {
    m_pDlgPlayBack->StopAllPlayback();
    // StopAllPlayback leaves downloads running; the exit ends them, each with a log line.
    m_pDlgPlayBack->m_dlgPlayRemoteFile.StopDownloadAtExit();
    m_pDlgPlayBack->m_dlgPlayRemoteTime.StopDownloadAtExit();
  }
  // Timers in the order 2, 4, 5, 15, 1; then the schedule timer, so that no recording starts
  // while the client goes down, and the start-up preview.
  for (UINT id : {TIMER_CYCLE, TIMER_DRIVE_SPACE, TIMER_RECORD_SPLIT, TIMER_TIME_SYNC, TIMER_CLOCK,
                  TIMER_RECORD_SCHEDULE}) {
    UINT_PTR& slot = timerSlot(id);
    if (slot) KillTimer(id);
    slot = 0;
  }
  KillTimer(TIMER_STARTUP_PREVIEW);
  KillTimer(TIMER_KEY_LOGIN);
  StopCycle();
  ReleaseDecodeCard();
  JoinLoginThreads();
  if (m_lListenHandle >= 0) {
    MVNET_StopListen_V30(m_lListenHandle);
    m_lListenHandle = -1;
  }
  if (LOCAL_SETTINGS.broadcastOn && commands_sdk::clientAudioStop()) LOCAL_SETTINGS.broadcastOn = 0;
  if (g_lVoiceComHandle >= 0 && commands_sdk::stopVoiceCom(g_lVoiceComHandle)) g_lVoiceComHandle = -1;
  for (DEVICE_RECORD& d : g_DeviceTable) {
    if (d.loginId < 0) continue;
    for (int32_t& talk : d.voiceTalkHandles)
      if (talk >= 0 && commands_sdk::stopVoiceCom(talk)) talk = -1;
    if (d.alarmHandle >= 0 && MVNET_CloseAlarmChan(d.alarmHandle)) d.alarmHandle = -1;
    if (d.serialHandle >= 0 && MVNET_SerialStop(d.serialHandle)) d.serialHandle = -1;
    decoder::passiveSlots().endLogin(d.loginId);
    MVNET_Logout_V30(d.loginId);
    d.loginId = -1;
  }
  if (isModal())
    EndDialog(IDCANCEL);
}

void CMirovarDlg::OnBtnExit() { OnBtnExitAsk(); }
void CMirovarDlg::OnCancel() { OnBtnExitAsk(); }
