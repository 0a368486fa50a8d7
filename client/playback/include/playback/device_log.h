// The device log search's texts without windows: the minor-type drop list, the texts of a row
// read from a DEVICE_LOG_RECORD within its widths, and the search object.
#pragma once

#include <MVNetSDK.h>

#include <playback/search_worker.h>

#include <cstdint>
#include <span>
#include <string>

namespace client::playback {

// One item of the minor-type drop list: its text and code (separators carry 0, as "All").
struct LogMinorItem {
  const char* text;
  uint32_t code;
};
// The 88 items in list order.
std::span<const LogMinorItem> logMinorItems();

// Column 2: "报警", "异常", "操作", "附加信息" (English "Alarm", "Abnormal", "Operation",
// "Additional information") for 1..4, else "未知类型" ("Unknown").
std::string logMajorText(uint32_t major, bool english);
// A parameter type's name ("" for an unnamed one).
const char* logParameterName(uint32_t type);
// Column 3 of an entry: its minor type's name with the number or parameter type it carries, or
// "0x%x" of a code the table does not name.
std::string logMinorText(const DEVICE_LOG_RECORD& r);

// The texts of one row (columns 1 to 5).
struct LogRow {
  std::string time;         // "%04d-%02d-%02d %02d:%02d:%02d"
  std::string major;
  std::string minor;
  std::string remote;       // "%s-%s": the remote address, "[net user-panel user]" and numbers
  std::string description;  // min(length, field, first zero) bytes
};
LogRow logRowOf(const DEVICE_LOG_RECORD& r, bool english);

// The log search: MVNET_FindNextLog_V30 on its own thread, rows queued for the GUI thread, the
// find closed by MVNET_FindLogClose_V30 after the worker ended.
using LogSearch = SearchWorker<LogRow>;
// A LogSearch on the library; english: the language of the rows' major-type texts.
std::unique_ptr<LogSearch> makeLogSearch(bool english, std::function<void()> notify);

}  // namespace client::playback
