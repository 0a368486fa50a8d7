// What the client's subsystems (playback, configuration, decoder management, analysis) and the
// shell's own panes may ask of the main window: the selection in the device tree, the log, the
// device table and its lock, the tree refresh after a device changed, the page switch and the
// analysis records of the selected device. The main window (CMirovarDlg) is the one
// implementation; its fields stay private. No window type appears here, so a subsystem's core
// and its tests can use it without Qt (a test gives a small fake). g_pMainDlg (client_records.h)
// points at it while the main window is up.
#pragma once

#include <cstdarg>

#include <MVNetSDK.h>
#include <win/sync.h>
#include <win/types.h>

#include <shell/client_records.h>
#include <shell/startup.h>

namespace client {

// The main window's pages (the mode its page buttons switch).
enum class MainPage : int { Preview = 0, Configuration = 1, Playback = 2 };

class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // --- the selection (GUI thread) ---
  // The device (0..511) selected in the device tree, or -1.
  virtual int GetCurDeviceIndex() = 0;
  // The channel (0..63) selected in the device tree, or -1.
  virtual int GetCurChanIndex() = 0;
  // The selected preview window (0..511).
  virtual int GetCurWndIndex() const = 0;
  // The selected device for a command that acts on it, or -1: a login that a key move left
  // pending runs first, and one already running is waited for, so the command finds the device
  // logged in (as a click would have left it).
  virtual int CommandDevice() { return GetCurDeviceIndex(); }
  // The tree's selection and the current device put back on `deviceIndex` as the program's own
  // choice (no question, no login, no page refresh): a page that kept its values shows its device.
  virtual void ChooseDevice(int /*deviceIndex*/) {}

  // --- the operation log (any thread) ---
  // One line of the operation log: device index or -1, level 0 (alarm), 1 (library success),
  // 2 (library failure; the library's last error is added), 3 (player success) or 4 (player
  // failure). Device texts go in as arguments, never as the format.
  void AddLog(int deviceIndex, int level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  virtual void AddLogV(int deviceIndex, int level, const char* format, va_list args) = 0;

  // --- the device table ---
  // The device's entry in g_DeviceTable, or null outside 0..511.
  static DEVICE_RECORD* Device(int deviceIndex);
  // The lock under which a device's channel table is published and read from other threads.
  virtual CRITICAL_SECTION& ChannelTableLock() = 0;
  // The device's type is a decoder's (4, 20, 27, 28, 102); FALSE for -1.
  static BOOL IsDecoderDevice(int deviceIndex);
  // The selected device needs a reboot before a saved setting takes effect.
  virtual BOOL IsNeedRebootDevice() const = 0;
  // The client's settings file (default device address and password).
  virtual const ClientSettings& settings() const = 0;

  // --- the device tree and IP channels (GUI thread) ---
  // code: device index (logged in) or 1000 + device index (not logged in).
  virtual void RebuildDeviceTreeNode(int code) = 0;
  virtual void RefreshChannelTable(int deviceIndex) = 0;
  virtual BOOL GetIPParaCfg(int deviceIndex) = 0;
  virtual BOOL SetIPParaCfg(int deviceIndex) = 0;
  virtual BOOL GetIPAlarmInCfg(int deviceIndex) = 0;
  virtual BOOL GetIPAlarmOutCfg(int deviceIndex) = 0;

  // --- pages and commands (GUI thread) ---
  virtual void ShowPage(MainPage page) = 0;
  virtual MainPage CurrentPage() const = 0;
  virtual void FullScreen(BOOL on) = 0;
  // The main window's reboot command for the selected device (asks first).
  virtual void OnMenuReboot() = 0;
  // A PTZ command with the speed chosen in the main window's PTZ pane: on the live handle when it
  // is not negative, else by the device's login and channel; logged. stop: 0 start, 1 stop.
  virtual BOOL PTZControlCmd(LONG realHandle, int deviceIndex, int channelIndex, int command,
                             int stop, const char* name) = 0;
  // The window private messages go to (WM_CHANNEL_STATE, WM_DEVICE_STATE, WM_ADD_LOG, ...).
  virtual HWND MainWindowHandle() const = 0;

  // --- the analysis records of the selected device, read by the main window's analysis
  // button before it opens a dialog; the rule dialogs write back what they saved ---
  virtual MVNET_VCA_DEV_ABILITY& VcaAbility() = 0;
  virtual MVNET_VCA_CTRLCFG& VcaCtrlCfg() = 0;

  // --- the record drives: the fixed drives found at start, in order (the configured
  // record-drive range indexes them) ---
  virtual int fixedDriveCount() const { return 0; }
  virtual char fixedDrive(int) const { return 0; }
};

}  // namespace client
