// What the main window's tests share: a free port, a device table entry for a simulated device,
// the main window run with its scripted prompts, waiting on the GUI thread and the operation log.
#pragma once

#include <mirovar_dlg.h>

#include <shell/client_helpers.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>

#include <gtest/gtest.h>

#include <QString>
#include <QTimer>
#include <QWidget>
#include <testsupport/sim_device.h>
#include <testsupport/free_port.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The main window's private fields, for the tests to look at and set (CMirovarDlg befriends this).
#define MW_TEST_FIELDS(X) \
  X(m_cycle) \
  X(m_savedPlacement) \
  X(m_guiThreadId) \
  X(m_iCurDeviceIndex) \
  X(m_iCurChanIndex) \
  X(m_hCurDeviceItem) \
  X(m_hCurChanItem) \
  X(m_iCurWndIndex) \
  X(m_iWndCount) \
  X(m_iPage) \
  X(m_cRecordDrive) \
  X(m_chFixedDrives) \
  X(m_iFixedDriveCount) \
  X(m_iCardChannels) \
  X(m_lListenHandle) \
  X(m_startTime) \
  X(m_timers) \
  X(m_rcVideoArea) \
  X(m_rcControlPane) \
  X(m_iListSelector) \
  X(m_VcaAbility) \
  X(m_VcaCtrlCfg) \
  X(m_pDlgConfigAll) \
  X(m_pDlgRemoteCfg) \
  X(m_pDlgLocalConfig) \
  X(m_pDlgIPAccess) \
  X(m_pDlgHardDiskCfg) \
  X(m_pDlgOutputCtrl) \
  X(m_pDlgPlayBack) \
  X(m_btnPlay) \
  X(m_btnRecord) \
  X(m_treeDevice) \
  X(m_comboWndNum) \
  X(m_comboNetDelay) \
  X(m_listOperation) \
  X(m_listAlarm) \
  X(m_iScreenWidth) \
  X(m_iScreenHeight) \
  X(m_lastClockTick) \
  X(m_lastSyncTick) \
  X(m_iListEnlarged) \
  X(m_iSecondMonitor)

struct MainWindowTestAccess {
  struct Fields {
#define X(name) decltype(CMirovarDlg::name)& name;
    MW_TEST_FIELDS(X)
#undef X
  };
  static Fields of(CMirovarDlg& d) {
#define X(name) d.name,
    return Fields{MW_TEST_FIELDS(X)};
#undef X
  }
};

namespace mwtest {

// mwtest::fields(dlg).m_treeDevice and so on.
inline MainWindowTestAccess::Fields fields(CMirovarDlg& dlg) {
  return MainWindowTestAccess::of(dlg);
}

using testsupport::freePort;

// Pumps the GUI thread until `done` holds, at most `ms` milliseconds of real time (a pump returns
// at once when nothing is queued, so its count says nothing of the time waited).
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) { return mfc::pumpUntil(done, ms); }

// Simulated devices: testsupport::simDevice.
using testsupport::simDevice;

// The client's configuration, picture and download folders on drive C:.
inline void useClientDirsOnC() {
  std::strcpy(LOCAL_SETTINGS.configFileDir, "C:\\cfg");
  std::strcpy(LOCAL_SETTINGS.pictureDir, "C:\\pic");
  std::strcpy(LOCAL_SETTINGS.downloadDir, "C:\\dl");
}

// Entry `index` of the device table for a simulated device on 127.0.0.1:`port` (not logged in).
inline DEVICE_RECORD& simEntry(int index, uint16_t port, const char* password = "12345") {
  DEVICE_RECORD& r = g_DeviceTable[index];
  r.deviceIndex = index;
  r.channelCount = 1;
  std::strcpy(r.address, "127.0.0.1");
  std::strcpy(r.userName, "admin");
  std::strcpy(r.password, password);
  r.port = port;
  return r;
}
// The same, named "dev<index>".
inline DEVICE_RECORD& namedSimEntry(int index, uint16_t port, const char* password = "12345") {
  DEVICE_RECORD& r = simEntry(index, port, password);
  std::snprintf(r.name, sizeof(r.name), "dev%d", index);
  return r;
}

// A command line whose start-up device is a closed port, so the start-up probe fills nothing.
inline std::string closedPortCommandLine() {
  return "127.0.0.1 main " + Base64Encode("12345") + " " + std::to_string(freePort()) + " 1";
}

// Runs the main window modally with `cmd`; `check` runs once it is up (the start-up preview's
// timer killed: it has a test of its own), then the exit path ends it.
inline INT_PTR runMainWindow(mfc::ScriptedPrompts& prompts, const std::string& cmd,
                             const std::function<void(CMirovarDlg&)>& check) {
  prompts.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
    auto& dlg = static_cast<CMirovarDlg&>(d);
    dlg.KillTimer(TIMER_STARTUP_PREVIEW);
    check(dlg);
    dlg.ExitClient();
  };
  CMirovarDlg dlg(cmd.c_str());
  return dlg.DoModal();
}

// Whether the operation log has a row of this state and exactly this text.
inline bool operationLogged(CMirovarDlg& dlg, const char* state, const std::string& text) {
  auto mw = mwtest::fields(dlg);
  for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
    if (mw.m_listOperation.GetItemText(i, 2) == CString(state) &&
        std::string(mw.m_listOperation.GetItemText(i, 3).GetString()) == text)
      return true;
  return false;
}

// A picture of what a window shows, for review: saved as NAME.png in the folder named by
// MV_SHELL_SHOTS, when it is set.
inline void shot(CWnd& w, const std::string& name) {
  const char* dir = std::getenv("MV_SHELL_SHOTS");
  if (dir && w.widget()) w.widget()->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Runs `rest` in a modal dialog's own loop once the test's hook has returned, and only while the
// dialog is still open then: input that ended it (Enter taken as OK) ends the loop first, and the
// dialog's window goes, `rest` with it. `rest` ends the dialog.
inline void whileOpen(CDialog& d, std::function<void()> rest) {
  QTimer::singleShot(0, d.widget(), std::move(rest));
}

// The image a tree item shows.
inline int treeImage(CMirovarDlg& dlg, HTREEITEM item) {
  int i = -1, s = -1;
  mwtest::fields(dlg).m_treeDevice.GetItemImage(item, i, s);
  return i;
}

// A main window test against the device simulator: fresh client records, the network library
// up, an alarm port of its own and no log file; the simulator stopped at the end.
class SimMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    LOCAL_SETTINGS.logToFile = 0;
    LOCAL_SETTINGS.alarmListenPort = freePort();
    MVNET_Init();
  }
  void TearDown() override {
    MVNET_Cleanup();
    if (sim_) sim_->stop();
  }
  void start(std::vector<mvdevsim::DeviceConfig> devices) {
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{std::move(devices)});
    ASSERT_TRUE(sim_->start());
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
  mfc::ScriptedPrompts prompts_;
};

}  // namespace mwtest
