// The main window's side of the record drives, the record timers and the exception handling:
// the preview windows as the window-free logic sees them (main_record.cpp).
#pragma once

#include <shell/alarm_proc.h>
#include <shell/record_drives.h>
#include <shell/record_timers.h>
#include <win/messages.h>

class CMirovarDlg;

class CMainRecordHost : public client::RecordDriveHost,
                        public client::RecordWindows,
                        public client::ExceptionHost {
 public:
  explicit CMainRecordHost(CMirovarDlg& main) : main_(main) {}

  // RecordDriveHost
  void log(int deviceIndex, int level, const std::string& text) override;
  int currentDevice() override;
  void messageBox(const char* text) override;
  void stopRecordingsDrivesFull() override;
  void splitRecordings() override;
  void stopAllRecordings() override;

  // RecordWindows: g_OutputWindows
  int count() override;
  bool previews(int window) override;
  bool records(int window) override;
  int64_t splitTime(int window) override;
  void windowLog(int window, int level, const std::string& text) override;
  void startRecord(int window) override;
  void stopRecord(int window) override;
  void splitRecord(int window) override;

  // ExceptionHost
  int windowOfLiveHandle(LONG handle) override;
  bool windowRecords(int window) override { return records(window); }
  void stopWindowRecord(int window) override { stopRecord(window); }
  void stopWindowPreview(int window) override;
  bool stopVoiceCom(LONG handle) override;
  void stopPassiveDecode(LONG handle) override;
  void recordWriteFailed(int window) override;

 private:
  CMirovarDlg& main_;
};

// Private message: an exception of the network library for the GUI thread (lParam: a heap
// SDK_EXCEPTION_MSG the handler frees).
constexpr UINT WM_SDK_EXCEPTION = WM_USER + 31;
struct SDK_EXCEPTION_MSG {
  DWORD type;
  LONG loginId;
  LONG handle;
};
