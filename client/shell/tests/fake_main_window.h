// A client::MainWindow for the subsystems' tests: the selection and the page are plain fields,
// log lines are kept as text, the device table is the real one. Installs itself as g_pMainDlg.
#pragma once

#include <shell/main_window.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace client::testing {

// Answers the main window's virtual calls from public fields that a test sets beforehand, and
// records what the calling code asks for in other public fields that the test reads afterwards.
// Page and full-screen requests overwrite the last value, reboots are counted, and log lines, tree
// rebuilds and PTZ commands pile up in call order. The IP configuration calls fail with FALSE. An
// instance must outlive the code that reaches it through g_pMainDlg.
class FakeMainWindow : public MainWindow {
 public:
  FakeMainWindow() {
    // The lock is initialised before the pointer is published, so code coming through g_pMainDlg
    // finds it ready.
    InitializeCriticalSection(&lock_);
    g_pMainDlg = this;
  }
  ~FakeMainWindow() override {
    // Cleared only while it still points here: if a second fake was built after this one, that one
    // stays installed.
    if (g_pMainDlg == this) g_pMainDlg = nullptr;
    DeleteCriticalSection(&lock_);
  }

  int GetCurDeviceIndex() override { return curDevice; }
  int GetCurChanIndex() override { return curChannel; }
  int GetCurWndIndex() const override { return curWindow; }
  void AddLogV(int deviceIndex, int level, const char* format, va_list args) override {
    // Longer messages are cut to 1023 characters plus the terminator.
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    // As the real log, callable from any thread (a file feeder says why it ended from its own).
    std::lock_guard lk(logsLock_);
    logs.push_back({deviceIndex, level, text});
  }
  CRITICAL_SECTION& ChannelTableLock() override { return lock_; }
  BOOL IsNeedRebootDevice() const override { return needReboot; }
  const ClientSettings& settings() const override { return clientSettings; }
  void RebuildDeviceTreeNode(int code) override { rebuiltNodes.push_back(code); }
  void RefreshChannelTable(int) override {}
  BOOL GetIPParaCfg(int) override { return FALSE; }
  BOOL SetIPParaCfg(int) override { return FALSE; }
  BOOL GetIPAlarmInCfg(int) override { return FALSE; }
  BOOL GetIPAlarmOutCfg(int) override { return FALSE; }
  void ShowPage(MainPage p) override { page = p; }
  MainPage CurrentPage() const override { return page; }
  void FullScreen(BOOL on) override { fullScreen = on; }
  void OnMenuReboot() override { ++reboots; }
  BOOL PTZControlCmd(LONG realHandle, int deviceIndex, int channelIndex, int command, int stop,
                     const char* name) override {
    // Recorded before the result is returned, so a command answered with FALSE is listed too. The
    // name is copied into a std::string and must not be null.
    ptzCommands.push_back({realHandle, deviceIndex, channelIndex, command, stop, name});
    return ptzResult;
  }
  HWND MainWindowHandle() const override { return nullptr; }
  MVNET_VCA_DEV_ABILITY& VcaAbility() override { return vcaAbility; }
  MVNET_VCA_CTRLCFG& VcaCtrlCfg() override { return vcaCtrlCfg; }

  struct PtzCommand {
    LONG realHandle;
    int deviceIndex;
    int channelIndex;
    int command;
    int stop;
    std::string name;
  };
  struct LogLine {
    int deviceIndex;
    int level;
    std::string text;
  };
  int curDevice = -1;
  int curChannel = -1;
  int curWindow = 0;
  BOOL needReboot = FALSE;
  BOOL fullScreen = FALSE;
  int reboots = 0;
  MainPage page = MainPage::Preview;
  ClientSettings clientSettings;
  MVNET_VCA_DEV_ABILITY vcaAbility = {};
  MVNET_VCA_CTRLCFG vcaCtrlCfg = {};
  std::vector<LogLine> logs;
  // Guards logs only; a test reading logs while other threads may still log must hold it as well.
  std::mutex logsLock_;
  std::vector<int> rebuiltNodes;
  std::vector<PtzCommand> ptzCommands;
  BOOL ptzResult = TRUE;
  std::string fixedDrives;  // the fixed drives' letters
  int fixedDriveCount() const override { return static_cast<int>(fixedDrives.size()); }
  char fixedDrive(int i) const override {
    // With fixedDrives "CD", index 1 gives 'D', while 2 or -1 gives 0.
    return i >= 0 && i < fixedDriveCount() ? fixedDrives[static_cast<size_t>(i)] : 0;
  }

 private:
  CRITICAL_SECTION lock_ = {};
};

}  // namespace client::testing
