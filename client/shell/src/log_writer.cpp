/*
 * Writes log lines to a daily log file and alarm lines to a daily alarm file, and passes them on
 * to the debug output and the list window. Every entry goes through AddLogV, which can be called
 * from several threads: it formats the line, writes it under the mutex m_ and posts a
 * heap-allocated item to the window. The methods ending in Locked expect the caller to hold m_. On
 * the first entry of a new day the files are closed and opened again under the new date.
 */
#include <shell/log_writer.h>

#include <shell/client_records.h>

#include <MVNetSDK.h>
#include <win/clock.h>
#include <win/files.h>

#include <cstdarg>
#include <cstring>
#include <new>

namespace client {
namespace {

template <size_t N>
void copyField(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// Returns an empty string if the name does not fit the buffer or has no host path; openLocked then
// does not try to open the file.
std::string dailyPath(const char* prefix, const SYSTEMTIME& date) {
  char name[300];
  int n = std::snprintf(name, sizeof(name), "%s\\%s_%4d%02d%02d.txt", LOCAL_SETTINGS.configFileDir,
                        prefix, date.wYear, date.wMonth, date.wDay);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(name)) return {};
  auto host = win::toHostPath(name);
  return host ? *host : std::string{};
}

bool sameDay(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

}  // namespace

LogWriter::LogWriter()
    : debug_([](const std::string& s) { std::fputs(s.c_str(), stderr); }),
      errors_([] {
        DWORD e = MVNET_GetLastError();
        LONG n = static_cast<LONG>(e);
        // A null message becomes an empty string, because std::string must not be built from a
        // null pointer.
        const char* text = MVNET_GetErrorMsg(&n);
        return std::pair<DWORD, std::string>(e, text ? text : "");
      }) {}

LogWriter::~LogWriter() {
  std::lock_guard lk(m_);
  closeLocked();
}

std::string LogWriter::logFilePath(const SYSTEMTIME& date) { return dailyPath("LogFile", date); }
std::string LogWriter::alarmFilePath(const SYSTEMTIME& date) {
  return dailyPath("AlarmInfo", date);
}

bool LogWriter::filesOpen() const {
  std::lock_guard lk(m_);
  return log_ || alarm_;
}

void LogWriter::closeLocked() {
  if (log_) std::fclose(log_);
  if (alarm_) std::fclose(alarm_);
  log_ = alarm_ = nullptr;
}

// Succeeds only if both files open. The date is kept for the day comparison in AddLogV.
BOOL LogWriter::openLocked(const SYSTEMTIME& date) {
  std::string logPath = logFilePath(date), alarmPath = alarmFilePath(date);
  log_ = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a+");
  alarm_ = alarmPath.empty() ? nullptr : std::fopen(alarmPath.c_str(), "a+");
  filesDate_ = date;
  return log_ && alarm_;
}

BOOL LogWriter::OpenDailyLogFiles(BOOL open, const SYSTEMTIME& date) {
  std::lock_guard lk(m_);
  // Closing first makes a repeated open harmless, and it is all that happens when open is FALSE.
  closeLocked();
  if (!open) return TRUE;
  if (openLocked(date)) return TRUE;
  LOCAL_SETTINGS.logToFile = 0;
  return FALSE;
}

void LogWriter::writeLocked(FILE* f, const std::string& line) {
  if (!f) return;
  // One block per line so that lines of several threads never interleave.
  size_t n = std::fwrite(line.data(), 1, line.size(), f);
  // Flushed after each line, so that what was logged survives a crash of the client.
  std::fflush(f);
  if (n < line.size() && debug_) debug_("write err");
}

void LogWriter::AddLog(int deviceIndex, int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  AddLogV(deviceIndex, level, format, ap);
  va_end(ap);
}

void LogWriter::AddLogV(int deviceIndex, int level, const char* format, va_list args) {
  // Once the client is exiting, entries are dropped before any file or window is touched.
  if (g_bExiting) return;
  char text[512] = {};
  // Longer messages are cut to 511 characters.
  if (format) std::vsnprintf(text, sizeof(text), format, args);

  SYSTEMTIME now{};
  GetLocalTime(&now);
  char timeText[64];
  std::snprintf(timeText, sizeof(timeText), "%02d-%02d-%02d %02d:%02d:%02d", now.wYear % 100,
                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);

  std::string device;
  if (deviceIndex >= 0 && deviceIndex < MAX_DEVICES) {
    const DEVICE_RECORD& d = g_DeviceTable[deviceIndex];
    char buf[128];
    // The precision bounds each read to the size of its field, so a field filled to its last byte
    // is not overrun. The name comes from the global table, even if the caller is working on a
    // copy of the record.
    std::snprintf(buf, sizeof(buf), "[%.*s]-[%.*s]", static_cast<int>(sizeof(d.address)),
                  d.address, static_cast<int>(sizeof(d.name)), d.name);
    device = buf;
  }
  std::string error;
  // These levels fetch the SDK's last error here, so callers must log before making another SDK
  // call.
  if (level == LOG_LEVEL_ALARM || level == LOG_LEVEL_SDK_FAIL) {
    auto [num, msg] = errors_ ? errors_() : std::pair<DWORD, std::string>{0, ""};
    char buf[256];
    std::snprintf(buf, sizeof(buf), "err[%u:%s]", num, msg.c_str());
    error = buf;
  } else if (level == LOG_LEVEL_PLAYER_FAIL) {
    error = "MOVIK Eorror!!!";
  }
  const char* state = (level == LOG_LEVEL_SDK_OK || level == LOG_LEVEL_PLAYER_OK) ? "SUCC" : "FAIL";

  std::string line;
  if (level == LOG_LEVEL_ALARM)
    line = std::string(timeText) + " " + text + "\n";
  else
    line = std::string(timeText) + " " + state + " " + text + " " + device + " " + error + "\n";

  // Set under the lock and acted on after it, so that m_ is not held while posting.
  bool filesLost = false;
  {
    std::lock_guard lk(m_);
    if (LOCAL_SETTINGS.logToFile) {
      // A new day gets new files, whichever thread logs first on it.
      if ((log_ || alarm_) && !sameDay(filesDate_, now)) {
        closeLocked();
        if (!openLocked(now)) {
          closeLocked();
          LOCAL_SETTINGS.logToFile = 0;
          filesLost = true;
        }
      }
      // If the files were never opened, the pointer is null and writeLocked does nothing.
      writeLocked(level == LOG_LEVEL_ALARM ? alarm_ : log_, line);
    }
  }
  // The window's save button goes off as at start; the window is told, on its own thread.
  if (filesLost && target_) ::PostMessage(target_, WM_LOG_FILES_LOST, 0, 0);
  if (LOCAL_SETTINGS.debugOutput && debug_) debug_(line);

  // Alarms always reach the window. Other entries are held back only if both settings are off; one
  // of them being on lets successes and failures alike through.
  if (level != LOG_LEVEL_ALARM && !LOCAL_SETTINGS.showSuccessLog && !LOCAL_SETTINGS.showFailureLog)
    return;
  if (!target_) return;
  // A successful post hands the item to the window, which must delete it. deviceIndex travels as
  // WPARAM, so a negative index has to be cast back there.
  auto* item = new (std::nothrow) LOG_LIST_ITEM{};
  if (!item) {
    if (debug_) debug_("New Log Exception!!\n");
    return;
  }
  item->level = level;
  copyField(item->time, timeText);
  copyField(item->text, text);
  copyField(item->device, device);
  copyField(item->error, error);
  if (!PostMessage(target_, WM_ADD_LOG, static_cast<WPARAM>(deviceIndex),
                   reinterpret_cast<LPARAM>(item)))
    delete item;  // the window is gone: nobody would free it
}

}  // namespace client
