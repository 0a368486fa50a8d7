// A simulated device's log: entries noted as the device serves its sessions or added by tests,
// and the log search (busy answers and a failure midway as the file search has them).
#include <mvdevsim/device_log.h>

#include <mvdevsim/sim.h>

#include <mvnet/commands.h>
#include <mvnet/proto_file.h>
#include <mvnet/proto_log.h>
#include <mvnet/proto_voice.h>

#include "device_status.h"
#include "search_cursor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <tuple>

namespace mvdevsim {
namespace {

namespace proto = mvnet::proto;
using proto::LogOp;

using namespace detail::status;
// The four results a findNext answer can carry: still searching, nothing found, no more entries,
// and an entry delivered.
constexpr detail::NextCodes kLogCodes{MVNET_LOG_ISFINDING, MVNET_LOG_NOFIND, MVNET_LOG_NOMORE,
                                      MVNET_LOG_SUCCESS};
constexpr size_t kMaxEntries = 4096;  // the oldest go first

// noteRemote files its entries under this major type, so a search by major type 3 finds them.
constexpr uint32_t kMajorOperation = 3;
constexpr uint32_t kRemoteLogin = 0x70, kRemoteLogout = 0x71, kRemoteGetParm = 0x76,
                   kRemoteCfgParm = 0x77, kRemoteReboot = 0x7B, kStartVt = 0x7C,
                   kRemotePlayByFile = 0x7F, kRemotePlayByTime = 0x80, kRemoteLockFile = 0x84;

// Compares from year down to second, so 31 January sorts before 1 February because the month
// decides before the day. The tuple holds references to t, which must outlive it.
auto order(const DEVICE_TIME& t) { return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second); }

// Checks ranges only, so 31 February passes. That is enough here because search times are compared
// field by field and never turned into seconds.
bool plausible(const DEVICE_TIME& t) {
  return t.year >= 1970 && t.year <= 2100 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= 31 && t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// Cuts the text to width - 1 bytes and leaves the rest zero, so the field always ends in a null
// byte: 20 characters in a 16-byte field keep 15. The width must be at least 1, or width - 1 wraps
// around.
void copyText(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// An entry with its types and description, everything else zero (12 KB: on the heap).
std::unique_ptr<DEVICE_LOG_RECORD> entryOf(uint32_t major, uint32_t minor, const std::string& text) {
  auto r = std::make_unique<DEVICE_LOG_RECORD>();
  std::memset(r.get(), 0, sizeof(*r));
  r->majorType = major;
  r->minorType = minor;
  copyText(r->info, sizeof(r->info), text);
  // The length is that of the text after copyText has cut it, not of the text passed in.
  r->infoLength = static_cast<uint32_t>(std::min(text.size(), sizeof(r->info) - 1));
  return r;
}

// Gives the host's local time, not UTC. The C library counts years from 1900 and months from 0,
// hence the two additions.
DEVICE_TIME localNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return DEVICE_TIME{static_cast<uint32_t>(tm.tm_year + 1900), static_cast<uint32_t>(tm.tm_mon + 1),
                     static_cast<uint32_t>(tm.tm_mday), static_cast<uint32_t>(tm.tm_hour),
                     static_cast<uint32_t>(tm.tm_min), static_cast<uint32_t>(tm.tm_sec)};
}

// A span's end as the log writes it; the fields are the requester's, printed within their widths.
std::string spanText(const DEVICE_TIME& t) {
  // The remainders hold each number to its printed width, so the text is 19 characters whatever
  // arrives; a month of 113 prints as 13.
  char s[48];
  std::snprintf(s, sizeof(s), "%04u-%02u-%02u %02u:%02u:%02u", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return s;
}

}  // namespace

// Reading and writing the same record give the same value. A command not listed gives 0, which
// noteEvent then logs as the parameter type.
uint32_t logParameterType(uint32_t command) {
  switch (command) {
    case MVNET_GET_AUXOUTCFG_V30: case MVNET_SET_AUXOUTCFG_V30: return 0x1;  // VIDEOOUT
    case MVNET_GET_PICCFG_V30: case MVNET_SET_PICCFG_V30:
    case MVNET_GET_SHOWSTRING_V30: case MVNET_SET_SHOWSTRING_V30: return 0x2;  // IMAGE
    case MVNET_GET_COMPRESSCFG_V30: case MVNET_SET_COMPRESSCFG_V30: return 0x4;  // ENCODE
    case MVNET_GET_NETCFG_V30: case MVNET_SET_NETCFG_V30:
    case MVNET_GET_IPPARACFG_V31: case MVNET_SET_IPPARACFG_V31: return 0x8;  // NETWORK
    case MVNET_GET_ALARMINCFG_V30: case MVNET_SET_ALARMINCFG_V30:
    case MVNET_GET_ALARMOUTCFG_V30: case MVNET_SET_ALARMOUTCFG_V30:
    case MVNET_GET_IPALARMINCFG: case MVNET_SET_IPALARMINCFG:
    case MVNET_GET_IPALARMOUTCFG: case MVNET_SET_IPALARMOUTCFG: return 0x10;  // ALARM
    case MVNET_GET_DECODERCFG_V30: case MVNET_SET_DECODERCFG_V30: return 0x40;  // DECODER
    case MVNET_GET_RS232CFG_V30: case MVNET_SET_RS232CFG_V30: return 0x80;  // RS232
    case MVNET_GET_PREVIEWCFG_V30: case MVNET_SET_PREVIEWCFG_V30: return 0x100;  // PREVIEW
    case MVNET_GET_USERCFG_V30: case MVNET_SET_USERCFG_V30: return 0x200;  // SECURITY
    case MVNET_GET_TIMECFG: case MVNET_SET_TIMECFG: return 0x400;  // sys DATETIME
    case MVNET_GET_VCA_CTRLCFG: case MVNET_SET_VCA_CTRLCFG: return 0x1002;  // VCA Ctrl
    default: return 0;
  }
}

// The mutex m guards all the other members. addLocked expects it to be held already, while stamp,
// findStart and findNext take it themselves and must be called without it.
struct DeviceLog::Impl {
  mutable std::mutex m;
  std::vector<DEVICE_LOG_RECORD> entries;
  std::optional<DEVICE_TIME> clock;
  int busyAnswers = 0;
  int failAfter = -1;
  detail::SearchTable<DEVICE_LOG_RECORD> finds;

  // Notes an entry at the device's clock.
  void stamp(std::unique_ptr<DEVICE_LOG_RECORD> r) {
    std::lock_guard lk(m);
    // The clock is read and the entry appended under one lock, so a setClock from another thread
    // falls wholly before or after this entry.
    r->logTime = clock ? *clock : localNow();
    addLocked(*r);
  }

  void addLocked(const DEVICE_LOG_RECORD& r) {
    // Entry 4097 pushes out the first one. Entries stay in the order they were added, which need
    // not be time order, since add accepts one with any time.
    if (entries.size() >= kMaxEntries) entries.erase(entries.begin());
    entries.push_back(r);
  }

  // Copies the matches when the search starts, so entries noted, dropped or cleared afterwards do
  // not change a search that is already open.
  uint32_t findStart(std::span<const uint8_t> in, std::vector<uint8_t>* out) {
    proto::LogSearchMsg c;
    if (in.size() != sizeof(c)) return kParameterError;
    std::memcpy(&c, in.data(), sizeof(c));
    if (c.mode > 3 || c.majorType > 4) return kParameterError;
    // Mode 0 filters by neither, 1 by type, 2 by time and 3 by both. The major type is
    // range-checked in all modes, but the times only in modes 2 and 3.
    const bool byType = c.mode == 1 || c.mode == 3, byTime = c.mode == 2 || c.mode == 3;
    if (byTime && (!plausible(c.startTime) || !plausible(c.stopTime) ||
                   order(c.stopTime) < order(c.startTime)))
      return kParameterError;
    std::lock_guard lk(m);
    if (finds.full()) return kParameterError;
    std::vector<DEVICE_LOG_RECORD> matches;
    for (const auto& e : entries) {
      // A type of 0 matches any, so major 3 with minor 0 finds all entries of major 3.
      if (byType && c.majorType != 0 && e.majorType != c.majorType) continue;
      if (byType && c.minorType != 0 && e.minorType != c.minorType) continue;
      // Both ends belong to the span: with start equal to stop, an entry stamped at that very
      // second still matches.
      if (byTime && (order(e.logTime) < order(c.startTime) || order(c.stopTime) < order(e.logTime)))
        continue;
      // This filter works in all four modes and comes on top of the type and time filters.
      if (c.smartOnly && e.minorType != MVNET_LOG_SMART_INFO) continue;
      matches.push_back(e);
    }
    finds.open(std::move(matches), busyAnswers, out);
    return kOk;
  }

  uint32_t findNext(uint32_t id, std::vector<uint8_t>* out) {
    // The message holds a whole log record, so it too lives on the heap. It is zeroed first so
    // that an answer without an entry carries a blank record instead of leftover bytes.
    auto msg = std::make_unique<proto::LogNextMsg>();
    std::memset(msg.get(), 0, sizeof(*msg));
    {
      std::lock_guard lk(m);
      const auto next = finds.next(id, busyAnswers, failAfter, kLogCodes);
      if (!next) return kParameterError;
      if (next->gaveUp) return kReceiveFailed;  // a search the device gave up midway
      msg->result = next->result;
      if (next->give) msg->log = *next->give;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(msg.get());
    out->assign(b, b + sizeof(*msg));
    return kOk;
  }
};

DeviceLog::DeviceLog() : impl_(std::make_unique<Impl>()) {}
// Defined here because Impl is a complete type only in this file, and unique_ptr needs that to
// delete it.
DeviceLog::~DeviceLog() = default;

// Keeps the time the entry brings, unlike noteEntry and noteRemote, which stamp theirs with the
// device's clock.
void DeviceLog::add(const DEVICE_LOG_RECORD& entry) {
  std::lock_guard lk(impl_->m);
  impl_->addLocked(entry);
}
// Returns a copy made under the lock, so a caller can walk it while the device goes on logging.
std::vector<DEVICE_LOG_RECORD> DeviceLog::entries() const {
  std::lock_guard lk(impl_->m);
  return impl_->entries;
}
// Drops the stored entries only; open searches, the fixed clock and the busy and failure settings
// stay as they are.
void DeviceLog::clear() {
  std::lock_guard lk(impl_->m);
  impl_->entries.clear();
}
// While a time is set, all stamped entries get that same time. Passing nullopt goes back to the
// host's local time.
void DeviceLog::setClock(std::optional<DEVICE_TIME> fixed) {
  std::lock_guard lk(impl_->m);
  impl_->clock = fixed;
}
void DeviceLog::setBusyAnswers(int count) {
  std::lock_guard lk(impl_->m);
  impl_->busyAnswers = std::max(0, count);
}
void DeviceLog::failFindAfter(int entries) {
  std::lock_guard lk(impl_->m);
  impl_->failAfter = entries;
}
int DeviceLog::openFinds() const {
  std::lock_guard lk(impl_->m);
  return impl_->finds.count();
}

void DeviceLog::noteEntry(uint32_t majorType, uint32_t minorType, const std::string& text) {
  impl_->stamp(entryOf(majorType, minorType, text));
}

void DeviceLog::noteRemote(uint32_t minorType, const std::string& user, const std::string& peer,
                           uint32_t parameterType, uint32_t channel, const std::string& text) {
  auto r = entryOf(kMajorOperation, minorType, text);
  copyText(r->netUser, sizeof(r->netUser), user);
  // The peer goes into the first 16 bytes: room for the longest dotted IPv4 text, 15 characters,
  // and its null.
  copyText(r->remoteHost, 16, peer);
  r->parameterType = parameterType;
  r->channel = channel;
  impl_->stamp(std::move(r));
}

// Logs only what ended with kOk, so a failed configuration write leaves no entry.
void DeviceLog::noteEvent(const Event& e, const std::string& peer) {
  if (e.status != kOk) return;
  switch (e.kind) {
    case Event::LoginOk: noteRemote(kRemoteLogin, e.user, peer); break;
    case Event::Logout: noteRemote(kRemoteLogout, e.user, peer); break;
    case Event::GetConfig:
    case Event::SetConfig:
      // A channel of 0 or below is logged as 0, since converting a negative one to unsigned would
      // give a huge number.
      noteRemote(e.kind == Event::GetConfig ? kRemoteGetParm : kRemoteCfgParm, e.user, peer,
                 logParameterType(e.command), e.channel > 0 ? static_cast<uint32_t>(e.channel) : 0,
                 "command " + std::to_string(e.command));
      break;
    case Event::DeviceRequest:
      // Of the device requests only a reboot and the start of voice talk are logged; the others
      // pass silently.
      if (e.command == static_cast<uint32_t>(proto::DeviceOp::Reboot))
        noteRemote(kRemoteReboot, e.user, peer);
      else if (e.command == static_cast<uint32_t>(proto::kVoiceStart))
        noteRemote(kStartVt, e.user, peer);
      break;
    default: break;
  }
}

void DeviceLog::noteFileRequest(uint32_t op, int32_t arg0, std::span<const uint8_t> in,
                                const std::string& user, const std::string& peer) {
  const std::string name = proto::fieldText(reinterpret_cast<const char*>(in.data()),
                                            std::min<size_t>(in.size(), 100));
  // A download goes by the same code as a playback of its kind (the log has none of its own);
  // its text tells it apart.
  const std::string what = arg0 == 1 ? "" : "download ";
  switch (static_cast<proto::FileOp>(op)) {
    case proto::FileOp::Open: noteRemote(kRemotePlayByFile, user, peer, 0, 0, what + name); break;
    case proto::FileOp::OpenByTime: {
      proto::ByTimeMsg span;
      // A span of the wrong size is not logged. The check also keeps the copy below within the
      // input.
      if (in.size() != sizeof(span)) break;
      std::memcpy(&span, in.data(), sizeof(span));
      noteRemote(kRemotePlayByTime, user, peer, 0,
                 span.channel > 0 ? static_cast<uint32_t>(span.channel) : 0,
                 what + spanText(span.start) + " - " + spanText(span.stop));
      break;
    }
    case proto::FileOp::Lock: noteRemote(kRemoteLockFile, user, peer, 0, 0, "lock " + name); break;
    case proto::FileOp::Unlock: noteRemote(kRemoteLockFile, user, peer, 0, 0, "unlock " + name); break;
    default: break;
  }
}

// Returns nullopt when the operation is not one of the log's, which differs from a failed one:
// closing an unknown search gives kParameterError. Only FindClose locks here, because findStart
// and findNext lock for themselves.
std::optional<uint32_t> DeviceLog::request(uint32_t op, int32_t arg0, std::span<const uint8_t> in,
                                           std::vector<uint8_t>* out) {
  switch (static_cast<LogOp>(op)) {
    case LogOp::FindStart: return impl_->findStart(in, out);
    case LogOp::FindNext: return impl_->findNext(static_cast<uint32_t>(arg0), out);
    case LogOp::FindClose: {
      std::lock_guard lk(impl_->m);
      return impl_->finds.close(static_cast<uint32_t>(arg0)) ? kOk : kParameterError;
    }
  }
  return std::nullopt;
}

}  // namespace mvdevsim
