// The event search: one device request per result, as the file search.
#include "devlinks.h"

#include <mvnet/proto_event.h>

using namespace mvnet;
using namespace mvnet::detail;

namespace {

// Limit on searches open at once, shared by all logins; freeId applies it when a handle is given
// out.
constexpr size_t kMaxEventFinds = 64;

struct EventFind {
  LONG loginId = -1;
  uint32_t deviceId = 0;
};

// Maps each find handle to its login and the device's own search number; the mutex guards the map.
struct EventFinds {
  std::mutex m;
  std::map<LONG, EventFind> finds;
};
EventFinds& finds() {
  static EventFinds* f = new EventFinds;  // outlives static destruction of callers
  return *f;
}

// Hands out a copy, so callers can talk to the device after the lock is released.
bool lookup(LONG handle, EventFind* out) {
  std::lock_guard lk(finds().m);
  auto it = finds().finds.find(handle);
  if (it == finds().finds.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace

MVNET_API LONG MVNET_FindFileByEvent(LONG loginId, EVENT_SEARCH_COND* condition) {
  if (!condition) return fail(MVNET_PARAMETER_ERROR), -1;
  uint32_t deviceId = 0;
  // The device opens the search first, since its number is needed for the table entry; the reply
  // must be exactly those 4 bytes.
  if (DWORD err = deviceRequest(loginId, proto::kEventFindStart, 0, {0, 0, 0, 0}, 0,
                                proto::bytesOf(*condition), &deviceId, 4))
    return fail(err), -1;
  std::lock_guard lk(finds().m);
  const LONG id = freeId(finds().finds, kMaxEventFinds);
  if (id < 0) return fail(MVNET_NO_RESOURCES), -1;
  finds().finds[id] = {loginId, deviceId};
  ok();
  return id;
}

MVNET_API LONG MVNET_FindNextEvent(LONG findHandle, EVENT_SEARCH_RESULT* result) {
  if (!result) return fail(MVNET_PARAMETER_ERROR), -1;
  EventFind f;
  if (!lookup(findHandle, &f)) return fail(MVNET_INVALID_HANDLE), -1;
  proto::EventNextMsg msg{};
  if (DWORD err = deviceRequest(f.loginId, proto::kEventFindNext, 0,
                                {static_cast<int32_t>(f.deviceId), 0, 0, 0}, 0, {}, &msg, sizeof(msg)))
    return fail(err), -1;
  // A status outside the known range is treated as a broken reply, so callers only see listed
  // codes or -1.
  if (msg.result < MVNET_FILE_SUCCESS || msg.result > MVNET_NOMOREFILE) return fail(MVNET_BAD_DATA), -1;
  // The event is copied only when one was found; for other statuses the caller's record stays
  // unchanged.
  if (msg.result == MVNET_FILE_SUCCESS) *result = msg.event;
  ok();
  return static_cast<LONG>(msg.result);
}

MVNET_API BOOL MVNET_FindClose(LONG findHandle) {
  EventFind f;
  {
    std::lock_guard lk(finds().m);
    auto it = finds().finds.find(findHandle);
    if (it == finds().finds.end()) return fail(MVNET_INVALID_HANDLE);
    f = it->second;
    // Erased under the lock before the device is told, so of two threads closing the same handle
    // only one sends the request and the other gets MVNET_INVALID_HANDLE.
    finds().finds.erase(it);
  }
  // A search the device gave up itself is gone there already; no failure of the close.
  deviceRequest(f.loginId, proto::kEventFindClose, 0, {static_cast<int32_t>(f.deviceId), 0, 0, 0}, 0,
                {}, nullptr, 0);
  return ok();
}
