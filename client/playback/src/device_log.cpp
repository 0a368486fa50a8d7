/*
 * Turns device log records into the texts of a log row and supplies the search that fetches them.
 * Each fetch asks the library for one record and converts it on the spot, so whoever takes the
 * results handles finished texts and no raw records. The conversion looks minor codes up in two
 * constant tables, the drop list's first, and adds a port, disk, channel or parameter name where
 * the code has one. Nothing is kept between calls; the language is passed in each time and is
 * fixed for a search when it is made.
 */
#include <playback/device_log.h>

#include <cstdio>
#include <cstring>

namespace client::playback {
namespace {

// The entries stand in list order, not code order (0x28 comes before 0x25), so a lookup has to
// scan. "All" and the dashed headings share code 0, which therefore names no single entry.
constexpr LogMinorItem kMinorItems[] = {
    {"All", 0},
    {"ALARM_IN", 0x01}, {"ALARM_OUT", 0x02}, {"MOTDET_START", 0x03}, {"MOTDET_STOP", 0x04},
    {"HIDE_ALARM_START", 0x05}, {"HIDE_ALARM_STOP", 0x06}, {"VCA_ALARM_START", 0x07},
    {"VCA_ALARM_STOP", 0x08},
    {"---Excp----------", 0},
    {"VI_LOST", 0x21}, {"ILLEGAL_ACCESS", 0x22}, {"HD_FULL", 0x23}, {"HD_ERROR", 0x24},
    {"REC_ERROR", 0x28}, {"DCD_LOST", 0x25}, {"IPC_NO_LINK", 0x29}, {"IP_CONFLICT", 0x26},
    {"NET_BROKEN", 0x27}, {"VI_EXCEPTION", 0x2A},
    {"---Oper----------", 0},
    {"START_DVR", 0x41}, {"STOP_DVR", 0x42}, {"STOP_ABNORMAL", 0x43}, {"REBOOT_DVR", 0x44},
    {"LOCAL_LOGIN", 0x50}, {"LOCAL_LOGOUT", 0x51}, {"LOCAL_CFG_PARM", 0x52},
    {"LOCAL_PLAYBYFILE", 0x53}, {"LOCAL_PLAYBYTIME", 0x54}, {"LOCAL_START_REC", 0x55},
    {"LOCAL_STOP_REC", 0x56}, {"LOCAL_PTZCTRL", 0x57}, {"LOCAL_PREVIEW", 0x58},
    {"LOCAL_MODIFY_TIME", 0x59}, {"LOCAL_UPGRADE", 0x5A}, {"LOCAL_COPYFILE", 0x5F},
    {"LOCAL_LOCKFILE", 0x60}, {"LOCAL_UNLOCKFILE", 0x61}, {"LOCAL_FORMAT_HDD", 0x5C},
    {"LOCAL_CFGFILE_OUTPUT", 0x5D}, {"LOCAL_CFGFILE_INPUT", 0x5E}, {"LOCAL_DVR_ALARM", 0x62},
    {"IPC_ADD", 0x63}, {"IPC_DEL", 0x64}, {"IPC_SET", 0x65}, {"LOCAL_START_BACKUP", 0x66},
    {"LOCAL_STOP_BACKUP", 0x67}, {"LOCAL_COPYFILE_START_TIME", 0x68},
    {"LOCAL_COPYFILE_END_TIME", 0x69},
    {"---Remote----------", 0},
    {"REMOTE_LOGIN", 0x70}, {"REMOTE_LOGOUT", 0x71}, {"REMOTE_START_REC", 0x72},
    {"REMOTE_STOP_REC", 0x73}, {"START_TRANS_CHAN", 0x74}, {"STOP_TRANS_CHAN", 0x75},
    {"REMOTE_GET_PARM", 0x76}, {"REMOTE_CFG_PARM", 0x77}, {"REMOTE_GET_STATUS", 0x78},
    {"REMOTE_ARM", 0x79}, {"REMOTE_DISARM", 0x7A}, {"REMOTE_REBOOT", 0x7B}, {"START_VT", 0x7C},
    {"STOP_VT", 0x7D}, {"REMOTE_UPGRADE", 0x7E}, {"REMOTE_PLAYBYFILE", 0x7F},
    {"REMOTE_PLAYBYTIME", 0x80}, {"REMOTE_PTZCTRL", 0x81}, {"REMOTE_STOP", 0x83},
    {"REMOTE_LOCKFILE", 0x84}, {"REMOTE_CFGFILE_OUTPUT", 0x86}, {"REMOTE_CFGFILE_INTPUT", 0x87},
    {"REMOTE_FORMAT_HDD", 0x82}, {"REMOTE_DVR_ALARM", 0x89}, {"REMOTE_IPC_ADD", 0x8A},
    {"REMOTE_IPC_DEL", 0x8B}, {"REMOTE_IPC_SET", 0x8C}, {"REBOOT_VCA_LIB", 0x8D},
    {"--INFOR-------------", 0},
    {"HDD_INFO", 0xA1}, {"SMART_INFO", 0xA2}, {"REC_START", 0xA3}, {"REC_STOP", 0xA4},
    {"REC_OVERDUE", 0xA5}, {"LINK_START", 0xA6}, {"LINK_STOP", 0xA7}, {"NET_DISK_INFO", 0xA8},
};
// The count takes in "All" and the four headings; adding or dropping an entry stops the build
// until this number is changed as well.
static_assert(std::size(kMinorItems) == 88);

// Names column 3 gives beyond the drop list's; 0xA8 is left to "0x%x" there.
constexpr LogMinorItem kRowOnlyNames[] = {
    {"IPC_IP_CONFLICT", 0x2B}, {"LOCAL_ADD_NAS", 0x6A}, {"LOCAL_DEL_NAS", 0x6B},
    {"LOCAL_SET_NAS", 0x6C},   {"REMOTE_ADD_NAS", 0x8E}, {"REMOTE_DEL_NAS", 0x8F},
    {"REMOTE_SET_NAS", 0x90},
};

// nullptr means the code has no name, which logMinorText turns into a hexadecimal number. The
// names are string literals, so the pointers stay valid.
const char* minorName(uint32_t code) {
  // Both codes have to be stopped before the scan: 0 would match "All", and 0xA8 would match the
  // drop list's NET_DISK_INFO.
  if (code == 0 || code == 0xA8) return nullptr;
  for (const auto& i : kMinorItems)
    if (i.code == code) return i.text;
  for (const auto& i : kRowOnlyNames)
    if (i.code == code) return i.text;
  return nullptr;
}

// A field filled to its full width may carry no terminating zero; strnlen keeps the read inside
// `width` either way.
std::string text(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// Texts past 255 characters are cut. The arguments must fit the format exactly, since they go
// through to snprintf unconverted.
std::string format(const char* f, auto... a) {
  char t[256];
  std::snprintf(t, sizeof(t), f, a...);
  return t;
}

}  // namespace

// The span views the constant table, so it stays valid for the whole run and callers need not copy
// it.
std::span<const LogMinorItem> logMinorItems() { return kMinorItems; }

std::string logMajorText(uint32_t major, bool english) {
  switch (major) {
    case 1: return english ? "Alarm" : "报警";
    case 2: return english ? "Abnormal" : "异常";
    case 3: return english ? "Operation" : "操作";
    case 4: return english ? "Additional information" : "附加信息";
    default: return english ? "Unknown" : "未知类型";
  }
}

// The type is compared whole, not bit by bit: 0x1 gives VIDEOOUT, but 0x3 gives the empty string.
// The result is never nullptr, so it can go straight into a "%s".
const char* logParameterName(uint32_t type) {
  switch (type) {
    case 0x1: return "VIDEOOUT";
    case 0x2: return "IMAGE";
    case 0x4: return "ENCODE";
    case 0x8: return "NETWORK";
    case 0x10: return "ALARM";
    case 0x20: return "EXCEPTION";
    case 0x40: return "DECODER";
    case 0x80: return "RS232";
    case 0x100: return "PREVIEW";
    case 0x200: return "SECURITY";
    case 0x400: return "sys DATETIME";
    case 0x800: return "FRAMETYPE";
    case 0x1001: return "VCA Rule";
    case 0x1002: return "VCA Ctrl";
    case 0x1003: return "VCA plate";
    default: return "";
  }
}

// The name is looked up before the switch, so a code in neither table, such as 0x30, comes out as
// "0x30" whatever else the record holds.
std::string logMinorText(const DEVICE_LOG_RECORD& r) {
  const char* name = minorName(r.minorType);
  if (!name) return format("0x%x", r.minorType);
  switch (r.minorType) {
    case 0x01: return format("ALARM_IN[%d]", static_cast<int>(r.alarmInPort));
    case 0x02: return format("ALARM_OUT[%d]", static_cast<int>(r.alarmOutPort));
    case 0x03: return format("MOTDET_START[%d]", static_cast<int>(r.channel));
    case 0x23: return format("HD_FULL[%d]", static_cast<int>(r.diskNumber));
    case 0x24: return format("HD_ERROR[%d]", static_cast<int>(r.diskNumber));
    // These codes tell which settings were meant: 0x52 with parameter type 0x8 reads
    // "LOCAL_CFG_PARM-NETWORK". An unlisted type leaves the name with a bare dash after it.
    case 0x52:
    case 0x76:
    case 0x77: return format("%s-%s", name, logParameterName(r.parameterType));
    default: return name;
  }
}

LogRow logRowOf(const DEVICE_LOG_RECORD& r, bool english) {
  LogRow row;
  const DEVICE_TIME& t = r.logTime;
  // The remainders hold each number to its printed width, so the text always has 19 characters.
  // They do not make a date valid: a month of 113 prints as 13.
  row.time = format("%04u-%02u-%02u %02u:%02u:%02u", t.year % 10000, t.month % 100, t.day % 100,
                    t.hour % 100, t.minute % 100, t.second % 100);
  row.major = logMajorText(r.majorType, english);
  row.minor = logMinorText(r);
  std::string who = "[" + text(r.netUser, sizeof(r.netUser)) + "-" +
                    text(r.panelUser, sizeof(r.panelUser)) + "]";
  // The comparison is signed, so channel 0 and values with the top bit set, such as 0xFFFFFFFF,
  // add nothing.
  if (static_cast<int32_t>(r.channel) > 0) who += format("chan[%d]", static_cast<int>(r.channel));
  if (r.alarmInPort != 0) who += format("AlarmIn[%d]", static_cast<int>(r.alarmInPort));
  if (r.alarmOutPort != 0) who += format("AlarmOut[%d]", static_cast<int>(r.alarmOutPort));
  // For net user "a", no panel user and channel 3, with both ports 0, this gives the host, then
  // "-[a-]chan[3]".
  row.remote = text(r.remoteHost, 16) + "-" + who;
  // The length comes from the record itself, so it is capped at the field's size before it is
  // used. The text still ends at the first zero byte within it.
  const size_t n = std::min<size_t>(r.infoLength, sizeof(r.info));
  if (n > 0) row.description = text(r.info, n);
  return row;
}

// `english` is copied into the fetch function, so a search keeps the language it was made with;
// changing it takes a new search.
std::unique_ptr<LogSearch> makeLogSearch(bool english, std::function<void()> notify) {
  return std::make_unique<LogSearch>(
      [english](LONG find, LogRow* row) {
        // A fresh, value-initialised record for each call, so a field the library leaves alone
        // reads as zero and not as the previous record's value.
        auto r = std::make_unique<DEVICE_LOG_RECORD>();
        const LONG got = MVNET_FindNextLog_V30(find, r.get());
        // The row is filled for a found record only; the library's answer is returned unchanged in
        // every case, because the search decides by it how to go on.
        if (got == MVNET_LOG_SUCCESS) *row = logRowOf(*r, english);
        return got;
      },
      [](LONG find) { return MVNET_FindLogClose_V30(find) != FALSE; }, std::move(notify));
}

}  // namespace client::playback
