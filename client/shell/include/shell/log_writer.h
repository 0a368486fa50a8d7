// The client's log writer: daily operation and alarm files, the debugger output and the rows
// posted to the main window's lists (WM_ADD_LOG).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include <win/messages.h>
#include <win/types.h>

constexpr UINT WM_CHANNEL_STATE = WM_USER + 2;
constexpr UINT WM_DEVICE_STATE = WM_USER + 3;
constexpr UINT WM_ADD_LOG = WM_USER + 4;
constexpr UINT WM_PROC_ALARM = WM_USER + 5;
// Posted to the log's window when the new day's files could not be opened (file logging is off).
constexpr UINT WM_LOG_FILES_LOST = WM_USER + 7;

// Levels of AddLog.
constexpr int LOG_LEVEL_ALARM = 0;
constexpr int LOG_LEVEL_SDK_OK = 1;
constexpr int LOG_LEVEL_SDK_FAIL = 2;
constexpr int LOG_LEVEL_PLAYER_OK = 3;
constexpr int LOG_LEVEL_PLAYER_FAIL = 4;
// A failure of the client's own, not of a library call: a FAIL row without a library error.
constexpr int LOG_LEVEL_CLIENT_FAIL = 5;

// One row for the lists; allocated by AddLog, freed by the WM_ADD_LOG handler.
struct LOG_LIST_ITEM {
  int32_t level;
  char time[64];
  char text[512];
  char device[128];
  char error[256];
};
static_assert(sizeof(LOG_LIST_ITEM) == 964);

// The operation list is emptied when it holds this many rows.
constexpr int kMaxOperationRows = 5000;

namespace client {

class LogWriter {
 public:
  using DebugSink = std::function<void(const std::string&)>;
  // Error number and text of the network library's last failure on the calling thread.
  using ErrorSource = std::function<std::pair<DWORD, std::string>()>;

  LogWriter();
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // The window that receives WM_ADD_LOG (null: no rows are posted).
  void setTarget(HWND target) { target_ = target; }
  void setDebugSink(DebugSink sink) { debug_ = std::move(sink); }
  void setErrorSource(ErrorSource source) { errors_ = std::move(source); }

  // printf-style; the device's address and name are added as data, never as a format.
  void AddLog(int deviceIndex, int level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void AddLogV(int deviceIndex, int level, const char* format, va_list args);

  // Closes both daily files; with open set, opens them for `date` in configFileDir. FALSE when a
  // file could not be opened (file logging is then switched off in the local settings).
  BOOL OpenDailyLogFiles(BOOL open, const SYSTEMTIME& date);
  bool filesOpen() const;
  // Host path of the operation / alarm file for a date ("" when the folder is refused).
  static std::string logFilePath(const SYSTEMTIME& date);
  static std::string alarmFilePath(const SYSTEMTIME& date);

 private:
  BOOL openLocked(const SYSTEMTIME& date);
  void closeLocked();
  void writeLocked(FILE* f, const std::string& line);

  mutable std::mutex m_;  // the files and their daily replacement
  FILE* log_ = nullptr;
  FILE* alarm_ = nullptr;
  SYSTEMTIME filesDate_{};
  HWND target_ = nullptr;
  DebugSink debug_;
  ErrorSource errors_;
};

}  // namespace client
