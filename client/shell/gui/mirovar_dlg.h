// The client's main window (dialog 102): device tree, preview grid, lists and the start-up and
// shut-down of everything the client runs.
#pragma once

#include <mfc/mfc.h>

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <shell/cycle_play.h>
#include <shell/play_list.h>
#include <shell/log_writer.h>
#include <shell/play_pages.h>
#include <shell/startup.h>

#include <atomic>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "dlg_harddisk_cfg.h"
#include "dlg_ip_access_cfg.h"
#include "dlg_local_config.h"
#include "dlg_output_ctrl.h"
#include "dlg_playback.h"
#include "dlg_remote_cfg.h"
#include "main_record.h"
#include "resource.h"

struct LOGIN_PARAM;


// The main window. Subsystems reach it only through client::MainWindow; the shell's own windows
// (preview windows, panes, dialogs) also use the public functions below. Its fields are private.
class CMirovarDlg : public CDialog, public client::MainWindow {
 public:
  enum { IDD = IDD_MIROVAR_DIALOG };
  // commandLine: the program's command line without the program name.
  explicit CMirovarDlg(const char* commandLine, CWnd* parent = nullptr);
  ~CMirovarDlg() override;

  // --- client::MainWindow ---
  // The tree's current device, or -1 after logging "please select a device at first!".
  int GetCurDeviceIndex() override;
  int GetCurChanIndex() override { return m_iCurChanIndex; }
  int GetCurWndIndex() const override { return m_iCurWndIndex; }
  int CommandDevice() override;
  void ChooseDevice(int deviceIndex) override;
  void AddLogV(int deviceIndex, int level, const char* format, va_list args) override;
  CRITICAL_SECTION& ChannelTableLock() override { return m_csChannelTable; }
  BOOL IsNeedRebootDevice() const override;
  const client::ClientSettings& settings() const override { return m_settings; }
  // code: device index (logged in) or 1000 + device index (not logged in). GUI thread.
  void RebuildDeviceTreeNode(int code) override;
  // IP channels and the channel table of a device (the caller's thread).
  void RefreshChannelTable(int deviceIndex) override;
  BOOL GetIPParaCfg(int deviceIndex) override;
  BOOL SetIPParaCfg(int deviceIndex) override;
  BOOL GetIPAlarmInCfg(int deviceIndex) override;
  BOOL GetIPAlarmOutCfg(int deviceIndex) override;
  void ShowPage(client::MainPage page) override;
  client::MainPage CurrentPage() const override { return static_cast<client::MainPage>(m_iPage); }
  void FullScreen(BOOL on) override;
  void OnMenuReboot() override;
  BOOL PTZControlCmd(LONG realHandle, int deviceIndex, int channelIndex, int command, int stop,
                     const char* name) override {
    return ::PTZControlCmd(realHandle, deviceIndex, channelIndex, command, stop, name);
  }
  HWND MainWindowHandle() const override { return m_hWnd; }
  MVNET_VCA_DEV_ABILITY& VcaAbility() override { return m_VcaAbility; }
  MVNET_VCA_CTRLCFG& VcaCtrlCfg() override { return m_VcaCtrlCfg; }

  BOOL OpenDailyLogFiles(BOOL open);
  BOOL InitDecodeCard();

  // The device tree (GUI thread).
  void BuildDeviceTree();
  HTREEITEM FindDeviceItem(int deviceIndex);
  HTREEITEM FindChanItem(int deviceIndex, int channelIndex);
  BOOL LoginDeviceSync(int deviceIndex, HTREEITEM deviceItem);
  void LoginAll();
  // Live preview from the tree (GUI thread).
  void PlayOrStopChannel(int deviceIndex, int channelIndex, HTREEITEM channelItem);
  BOOL StopChannelPreview(int deviceIndex, int channelIndex);
  void PreviewDevice(int deviceIndex, int windowIndex);
  BOOL Logout(int deviceIndex, HTREEITEM deviceItem);
  // Stops login-all starting more threads and waits for every login-all thread (they never wait
  // on this window).
  void JoinLoginThreads();
  // The same as ArrangeOutputs (kept for older callers).
  void ArrangeOutputWindows(int count);
  // Shows the operation list (0) or the alarm list (1) in the log area.
  void SelectLogList(int selector);
  // The exit path: timers, listener, logins; then the dialog ends.
  void ExitClient();

  // --- Preview grid, play-all, cycle preview and the decoder card (preview_grid_dlg.cpp) ---
  // Lays out `count` windows (a square number) and shows them: normal, one window
  // (singleWindow) or over the whole screen (gridFullScreen).
  void ArrangeOutputs(int count);
  void ShowPreviewWindows(BOOL show);
  void StartPlayAll();
  void StopAllPreviews();
  // On the preview page, some window has a live handle.
  BOOL IsAnyPreview();
  void UpdatePlayButton();
  // Stops every preview, then starts play-list entries plan.first .. in windows 0 .., pauseMs
  // apart (the page commands).
  void StartPlanPreviews(const client::PagePlan& plan, DWORD pauseMs);
  // The cycle's next page (cycle thread, timer 2): back to the grid, then the next page, or the
  // first again after the last.
  void CyclePage();
  // Clears cycleRunning and ends the cycle thread (exit).
  void StopCycle();
  void ReleaseDecodeCard();
  // The open configuration or playback page shown anew for the current device.
  void ShowCurrentDevicePage();
  // Timer 15 runs while the daily time sync is set, from start or from the setting's change.
  void FollowTimeSyncSetting();

  const COMMAND_LINE_VALUES& commandLine() const { return m_cmd; }
  client::LogWriter& logWriter() { return m_log; }
  // For the shell's own windows.
  DWORD guiThreadId() const { return m_guiThreadId; }
  void SetCurWndIndex(int windowIndex) { m_iCurWndIndex = windowIndex; }
  int windowCount() const { return m_iWndCount; }
  // The count the grid's commands lay out (what the window-count box chose).
  void SetWindowCount(int count) { m_iWndCount = count; }
  int fixedDriveCount() const override { return m_iFixedDriveCount; }
  char fixedDrive(int i) const override { return i >= 0 && i < m_iFixedDriveCount && i < 26 ? m_chFixedDrives[i] : 0; }
  CComboBox& netDelayCombo() { return m_comboNetDelay; }
  // The brush of a preview window's background: decoder-card mode or plain.
  CBrush& windowBrush(bool card) { return card ? m_cardBrush : m_plainBrush; }
  // The panes (null before OnInitDialog created them).
  CDlgConfigAll* configAllPane() { return m_pDlgConfigAll; }
  CDlgRemoteCfg* remoteCfgPane() { return m_pDlgRemoteCfg; }
  CDlgLocalConfig* localConfigPane() { return m_pDlgLocalConfig; }
  CDlgIPAccessCfg* ipAccessPane() { return m_pDlgIPAccess; }
  CDlgHardDiskCfg* hardDiskPane() { return m_pDlgHardDiskCfg; }
  CDlgOutputCtrl* outputCtrlPane() { return m_pDlgOutputCtrl; }
  CDlgPlayBack* playBackPane() { return m_pDlgPlayBack; }

 private:
  friend struct MainWindowTestAccess;  // the GUI tests look at the fields
  client::CyclePlayer m_cycle;
  WINDOWPLACEMENT m_savedPlacement = {};

  DWORD m_guiThreadId = 0;  // the thread that runs this window
  int m_iCurDeviceIndex = -1;
  int m_iCurChanIndex = -1;
  HTREEITEM m_hCurDeviceItem = nullptr;
  HTREEITEM m_hCurChanItem = nullptr;
  int m_iCurWndIndex = 0;
  int m_iWndCount = 4;
  int m_iPage = 0;
  char m_cRecordDrive = 0;
  char m_chFixedDrives[26] = {};
  int m_iFixedDriveCount = 0;
  int m_iCardChannels = 0;
  LONG m_lListenHandle = -1;
  SYSTEMTIME m_startTime = {};
  UINT_PTR m_timers[6] = {};  // timers 1, 2, 3, 4, 5 and 15
  RECT m_rcVideoArea = {5, 5, 790, 565};  // 60 pixels less high than the system's, for the lists
  RECT m_rcControlPane = {795, 5, 950, 235};
  int m_iListSelector = 0;
  MVNET_VCA_DEV_ABILITY m_VcaAbility = {};
  MVNET_VCA_CTRLCFG m_VcaCtrlCfg = {};
  CRITICAL_SECTION m_csChannelTable = {};

  CDlgConfigAll* m_pDlgConfigAll = nullptr;
  CDlgRemoteCfg* m_pDlgRemoteCfg = nullptr;
  CDlgLocalConfig* m_pDlgLocalConfig = nullptr;
  CDlgIPAccessCfg* m_pDlgIPAccess = nullptr;
  CDlgHardDiskCfg* m_pDlgHardDiskCfg = nullptr;
  CDlgOutputCtrl* m_pDlgOutputCtrl = nullptr;
  CDlgPlayBack* m_pDlgPlayBack = nullptr;

  CButton m_btnPlay;
  CButton m_btnRecord;
  CTreeCtrl m_treeDevice;
  CComboBox m_comboWndNum;
  CComboBox m_comboNetDelay;
  CListCtrl m_listOperation;
  CListCtrl m_listAlarm;
  CImageList m_treeImages;

  CBrush m_cardBrush;
  CBrush m_plainBrush;
  int m_iScreenWidth = 0;
  int m_iScreenHeight = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}  // Enter never ends the main window
  void OnTimer(UINT_PTR id);
  LRESULT OnAddLog(WPARAM wParam, LPARAM lParam);
  void OnBtnExit();
  void OnRadioLocalLog();
  void OnRadioAlarmInfo();
  void OnClickTree(NMHDR* nm, LRESULT* result);
  void OnDblClickTree(NMHDR* nm, LRESULT* result);
  void OnRClickTree(NMHDR* nm, LRESULT* result);
  void OnSelChangedTree(NMHDR* nm, LRESULT* result);
  void OnSelChangingTree(NMHDR* nm, LRESULT* result);
  void OnReturnTree(NMHDR* nm, LRESULT* result);
  LRESULT OnChannelState(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeviceState(WPARAM wParam, LPARAM lParam);
  LRESULT OnLoginDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnLogFilesLost(WPARAM wParam, LPARAM lParam);
  void OnMenuAddDevice();
  void OnMenuLogin();
  void OnMenuLogout();
  void OnMenuDelete();
  void OnMenuProperties();
  void OnMenuJpeg();
  void OnMenuChannelInfo();
  // Preview grid (preview_grid_dlg.cpp).
  void OnBtnPlayAll();
  void OnBtnBackToPreview();
  void OnBtnKeyFrame();
  void OnSelchangeWndNum();
  LRESULT OnCycleNextPage(WPARAM wParam, LPARAM lParam);
  LRESULT OnCycleStopped(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void resetCardDisplays(int count);
  void startCycleThread();
  void scanFixedDrives();
  void createPanes();
  void initLists();
  void showLibraryVersions();
  void layoutControls();
  void startTimers();
  void startLibraryServices();
  void showClock();
  UINT_PTR& timerSlot(UINT id);
  // The tree item chosen becomes the current device or channel; its alarm marks are cleared and
  // the open page shows it. A click logs its device in at once, boxes and all; a key move logs
  // in only the device it rests on.
  void chooseTreeItem(HTREEITEM item, bool login);
  // The device a tree item is of (the device itself or a channel's), or -1 (the root).
  int deviceOfItem(HTREEITEM item);
  // Whether the open page lets the tree's choice go to `device`: it may ask first what to do with
  // values it holds and has not sent (`ask` false: only whether it would ask, as false).
  bool pageLetsDeviceGo(int device, bool ask);
  // The same for the tree's item `item`: a page showing one channel is asked for another channel.
  bool pageLetsItemGo(HTREEITEM item, bool ask);
  // A press whose selection change waited for the click's question.
  HTREEITEM m_hPressWaiting = nullptr;
  // A key move's login waits for the keys to rest (TIMER_KEY_LOGIN).
  bool m_keyLoginPending = false;
  // What a double click or Enter does on the selected item (preview page only).
  void activateTreeItem();
  // The device the keys chose, once they have rested on it: logged in on a login thread.
  void loginKeyChoice();
  // Hides (or shows again) the window's controls the configuration panes lie over.
  void coverRightColumn(bool covered);
  std::vector<CWnd*> m_coveredByConfig;
  // Logins on threads of their own, 2 ms apart, without boxes.
  void startLogins(std::vector<LOGIN_PARAM> logins);

  COMMAND_LINE_VALUES m_cmd;
  client::ClientSettings m_settings;
  client::LogWriter m_log;
  std::unique_ptr<CDlgConfigAll> m_configAll;
  std::unique_ptr<CDlgRemoteCfg> m_remoteCfg;
  std::unique_ptr<CDlgLocalConfig> m_localConfig;
  std::unique_ptr<CDlgIPAccessCfg> m_ipAccess;
  std::unique_ptr<CDlgHardDiskCfg> m_hardDiskCfg;
  std::unique_ptr<CDlgOutputCtrl> m_outputCtrl;
  std::unique_ptr<CDlgPlayBack> m_playBack;
  bool m_exited = false;
  // One per login-all: the thread that starts its login threads and then waits for them.
  struct LoginThread {
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread;
  };
  std::list<LoginThread> m_loginThreads;

 public:
  // --- record drives, record timers, alarm and exception reception (main_record.cpp,
  // alarm_reception.cpp) ---
  void ScanFixedDrives();
  BOOL PrepareRecordDir();
  BOOL SelectRecordDrive();
  void DeleteOldestRecordFile();
  client::RecordDrives& recordDrives() { return m_recordDrives; }
  CMainRecordHost& recordHost() { return m_recordHost; }
  LRESULT OnProcAlarm(WPARAM wParam, LPARAM lParam);
  LRESULT OnSdkExceptionMsg(WPARAM wParam, LPARAM lParam);
  // The work of timers 1, 3, 4, 5, 15 and 7758; false for another timer.
  bool OnRecordTimer(UINT_PTR id);

 private:
  SYSTEMTIME m_lastClockTick = {};  // the previous tick of timer 1
  SYSTEMTIME m_lastSyncTick = {};   // the previous tick of timer 15
  int32_t m_timeSyncAtStarted = -1;  // the sync moment timer 15 was last started for
  CMainRecordHost m_recordHost{*this};
  client::RecordDrives m_recordDrives{m_chFixedDrives, m_iFixedDriveCount, m_cRecordDrive,
                                      m_recordHost};

  // --- Device commands, lists, pages and keys (main_commands.cpp) ---
 public:
  // The tree's current device, or -1 after logging "please select a device at first!".
  int CommandDeviceIndex();
  // Clears the alarm state of device d: all its channels (c = -1) or one channel.
  void ClearAlarmState(int deviceIndex, int channelIndex);
  // Both lists back at their normal size.
  void RestoreListSize();
  // Back to the preview page (the "实时录像" button's command).
  void ShowPreviewPage();
  // Pauses or resumes the selected window's preview decoded by the library.
  void PauseRestartSelectedPreview();
  // Page commands over the play list.
  void CycleStep();
  void NextPage();
  void PreviousPage();
  void PauseResumeCycle();
  // The exit question; OK runs ExitClient.
  void OnBtnExitAsk();

  void OnBtnOther();
  void OnBtnManage();
  void OnMenuShutDown();
  void OnMenuRestore();
  void OnMenuManualRecord();
  void OnMenuLF();
  void OnMenuSerialTrans();
  void OnMenuATMConfig();
  void OnMenuFormat();
  void OnMenuDeviceState();
  // Device tools (main_tools.cpp).
  void OnMenuCheckTime();
  void OnMenuUpgrade();
  void OnMenuFortify();
  void OnMenuRemoteKey();
  void OnMenuConfigFile();
  void OnMenuBehaviorKey();
  void OnBtnVcaConfig();
  void OnBtnLocalPlay();
  // The device log search of the selected device (main_log_search.cpp).
  void OnMenuLogSearch();
  // Voice talk, broadcast and talk media redirect for the selected device (main_voice.cpp).
  void OnMenuVoiceTalk();
  void OnMenuBroadcast();
  void OnMenuTalkMR();
  void OnBtnTest();
  void OnBtnCapture();
  void OnBtnRecordCmd();
  void OnBtnListClear();
  void OnBtnListSave();
  void OnBtnListConfig();
  void OnBtnConfigPage();
  void OnBtnPlaybackPage();
  void OnSelNetDelay();
  // The main window moved: pictures follow it to the second monitor and back (main_monitor.cpp).
  LRESULT OnMainMoved(WPARAM wParam, LPARAM lParam);
  void OnClickOperationList(NMHDR* nm, LRESULT* result);
  void OnDblClkOperationList(NMHDR* nm, LRESULT* result);
  void OnItemChangedOperationList(NMHDR* nm, LRESULT* result);
  // Copies column 3 of an operation list row to the clipboard.
  void copyOperationRow(int row);
  void OnColumnClickOperation(NMHDR* nm, LRESULT* result);
  void OnColumnClickAlarm(NMHDR* nm, LRESULT* result);

 private:
  int m_iListEnlarged[2] = {0, 0};  // operation list, alarm list
  int m_iSecondMonitor = 0;
  void showPageContent(bool show);
  void toggleListSize(int list);
  void runPage(const client::PagePlan& plan, int pauseMs);
};

// The main window as the shell's own windows see it; null while none is up (or when a test put
// another client::MainWindow there).
inline CMirovarDlg* mainDlg() { return dynamic_cast<CMirovarDlg*>(g_pMainDlg); }

// The login routine's parameter, allocated by the caller and freed by DoLoginDevice.
struct LOGIN_PARAM {
  int32_t deviceIndex;
  HTREEITEM deviceItem;
  int32_t showErrors;
};
// Logs a device in and rebuilds its entry (see device_tree.cpp). Any thread; returns 0.
DWORD DoLoginDevice(LOGIN_PARAM* param);

// Private message: a login thread's finished entry for the GUI thread to publish.
constexpr UINT WM_LOGIN_DONE = WM_USER + 6;
// Private messages of the cycle thread (wParam: the cycle's generation).
constexpr UINT WM_CYCLE_NEXT_PAGE = WM_USER + 40;
constexpr UINT WM_CYCLE_STOPPED = WM_USER + 41;
// Private message to a preview window from its stream thread: its decoder is open, sound asked
// for may open now.
constexpr UINT WM_OUTPUT_SOUND = WM_USER + 42;

// The library's callbacks (library threads).
void OnAlarmMessage(LONG command, MVNET_ALARMER* alarmer, char* buffer, DWORD length, void* user);
void OnSdkException(DWORD type, LONG loginId, LONG handle, void* user);

namespace client {
// SIGTERM/SIGINT end the client as its exit command does (without the question), from any
// state. GUI thread, once the application exists.
void installStopSignals();
}  // namespace client
