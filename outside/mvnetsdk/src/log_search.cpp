// The device log search: one device request per result, handles from 0 below kFlowSearchBase
// (MVNET_FindLogClose_V30 closes them here).
#include "devlinks.h"
#include "searches.h"

#include <mvnet/proto_log.h>

using namespace mvnet;
using namespace mvnet::detail;
using proto::LogOp;

namespace {

constexpr size_t kMaxLogFinds = 64;

// The map key is the handle the caller holds; deviceId is the device's own number for the same
// search, which is sent back to it on each next and close request.
struct LogFind {
  LONG loginId = -1;
  uint32_t deviceId = 0;
};

struct LogFinds {
  std::mutex m;
  std::map<LONG, LogFind> finds;
};
LogFinds& logFinds() {
  static LogFinds* f = new LogFinds;  // outlives static destruction of callers
  return *f;
}

// The first argument carries the device's search number for next and close, and is 0 for a start,
// which has no number yet.
DWORD logRequest(LONG loginId, LogOp op, int32_t arg0, std::span<const uint8_t> in, void* out,
                 uint32_t outSize) {
  return deviceRequest(loginId, static_cast<proto::DeviceOp>(op), 0, {arg0, 0, 0, 0}, 0, in, out,
                       outSize);
}

}  // namespace

namespace mvnet::detail {

// The entry is copied and erased under the lock, and the device is told after the lock is
// released, so a slow device does not hold up other searches. A second close of the same handle
// finds no entry and returns false.
bool closeLogSearch(LONG handle) {
  LogFind f;
  {
    std::lock_guard lk(logFinds().m);
    auto it = logFinds().finds.find(handle);
    if (it == logFinds().finds.end()) return false;
    f = it->second;
    logFinds().finds.erase(it);
  }
  // A device that gave the search up itself has forgotten it: no failure of the close.
  logRequest(f.loginId, LogOp::FindClose, static_cast<int32_t>(f.deviceId), {}, nullptr, 0);
  return true;
}

// A negative loginId drops the searches of every login. Only the table is cleared; no close
// request goes to the device.
void forgetLogSearchesOf(LONG loginId) {
  std::lock_guard lk(logFinds().m);
  std::erase_if(logFinds().finds, [&](const auto& f) { return loginId < 0 || f.second.loginId == loginId; });
}

}  // namespace mvnet::detail

// The device opens the search first, and only then is a local handle taken. On failure the comma
// expression records the error through fail and still yields -1, because 0 is a valid handle here.
MVNET_API LONG MVNET_FindDVRLog_V30(LONG loginId, LONG mode, DWORD majorType, DWORD minorType,
                                    DEVICE_TIME* startTime, DEVICE_TIME* stopTime, BOOL smartOnly) {
  if (!startTime || !stopTime || mode < MVNET_LOG_ALL || mode > MVNET_LOG_BY_TYPE_AND_TIME ||
      majorType > 4)
    return fail(MVNET_PARAMETER_ERROR), -1;
  proto::LogSearchMsg c{static_cast<uint32_t>(mode), majorType, minorType, *startTime, *stopTime,
                        smartOnly ? 1u : 0u};
  uint32_t deviceId = 0;
  if (DWORD err = logRequest(loginId, LogOp::FindStart, 0, proto::bytesOf(c), &deviceId, 4))
    return fail(err), -1;
  std::unique_lock lk(logFinds().m);
  const LONG id = freeId(logFinds().finds, kMaxLogFinds);
  // With the table full, the search just opened on the device has no handle to be closed by later,
  // so it is closed at once, after unlocking to keep the request outside the lock.
  if (id < 0) {
    lk.unlock();
    logRequest(loginId, LogOp::FindClose, static_cast<int32_t>(deviceId), {}, nullptr, 0);
    return fail(MVNET_NO_RESOURCES), -1;
  }
  static_assert(kMaxLogFinds < static_cast<size_t>(kFlowSearchBase));
  logFinds().finds[id] = {loginId, deviceId};
  ok();
  return id;
}

// Returns the device's result code, or -1 with the error set. The caller's record is written only
// when the result is MVNET_LOG_SUCCESS, so callers must check the result before reading it.
MVNET_API LONG MVNET_FindNextLog_V30(LONG findHandle, DEVICE_LOG_RECORD* log) {
  if (!log) return fail(MVNET_PARAMETER_ERROR), -1;
  LogFind f;
  {
    std::lock_guard lk(logFinds().m);
    auto it = logFinds().finds.find(findHandle);
    if (it == logFinds().finds.end()) return fail(MVNET_INVALID_HANDLE), -1;
    f = it->second;
  }
  auto msg = std::make_unique<proto::LogNextMsg>();
  if (DWORD err = logRequest(f.loginId, LogOp::FindNext, static_cast<int32_t>(f.deviceId), {},
                             msg.get(), sizeof(*msg)))
    return fail(err), -1;
  // The result comes from the device, so a value outside the known codes is turned into an error
  // instead of being passed on as a status.
  if (msg->result < MVNET_LOG_SUCCESS || msg->result > MVNET_LOG_NOMORE)
    return fail(MVNET_BAD_DATA), -1;
  if (msg->result == MVNET_LOG_SUCCESS) *log = msg->log;
  ok();
  return static_cast<LONG>(msg->result);
}
