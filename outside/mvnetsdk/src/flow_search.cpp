// The people-flow search: the device keeps the search, the library a table of find handles from
// kFlowSearchBase, each naming its login and the device's search.
#include <map>
#include <mutex>

#include "devlinks.h"
#include "searches.h"

#include <mvnet/proto_pdc.h>

using namespace mvnet;
using namespace mvnet::detail;

namespace mvnet::detail {

namespace {

constexpr LONG kMaxFlowSearches = 256;

struct FlowSearch {
  LONG loginId = -1;
  uint32_t deviceId = 0;
};

struct FlowSearches {
  std::mutex m;
  std::map<LONG, FlowSearch> open;
  LONG next = 0;  // handles go round the range, so a stale handle is unlikely to name a new search
};

FlowSearches& flows() {
  static FlowSearches f;
  return f;
}

bool lookUp(LONG handle, FlowSearch* out) {
  std::lock_guard lk(flows().m);
  auto it = flows().open.find(handle);
  if (it == flows().open.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace

bool closeFlowSearch(LONG handle) {
  FlowSearch f;
  {
    std::lock_guard lk(flows().m);
    auto it = flows().open.find(handle);
    if (it == flows().open.end()) return false;
    f = it->second;
    flows().open.erase(it);
  }
  // A device that already forgot the search (or went away) leaves nothing to close.
  deviceRequest(f.loginId, proto::kPdcFindClose, 0, {static_cast<int32_t>(f.deviceId), 0, 0, 0}, 0, {},
                nullptr, 0);
  return true;
}

}  // namespace mvnet::detail

MVNET_API LONG MVNET_FindPDCInfo(LONG loginId, LONG channel, DEVICE_TIME* start, DEVICE_TIME* end) {
  if (!start || !end) return fail(MVNET_PARAMETER_ERROR), -1;
  const proto::PdcSpanMsg span{*start, *end};
  uint32_t deviceId = 0;
  if (DWORD err = deviceRequest(loginId, proto::kPdcFindStart, channel, {}, 0, proto::bytesOf(span),
                                &deviceId, sizeof(deviceId)))
    return fail(err), -1;
  LONG handle = -1;
  {
    std::lock_guard lk(flows().m);
    for (LONG tries = 0; tries < kMaxFlowSearches && handle < 0; ++tries) {
      const LONG h = kFlowSearchBase + flows().next;
      flows().next = (flows().next + 1) % kMaxFlowSearches;
      if (!flows().open.count(h)) handle = h;
    }
    if (handle >= 0) flows().open[handle] = {loginId, deviceId};
  }
  if (handle < 0) {
    deviceRequest(loginId, proto::kPdcFindClose, 0, {static_cast<int32_t>(deviceId), 0, 0, 0}, 0, {},
                  nullptr, 0);
    return fail(MVNET_NO_RESOURCES), -1;
  }
  ok();
  return handle;
}

MVNET_API LONG MVNET_FindNextPDCInfo(LONG findHandle, MVNET_PDC_QUERY* result) {
  if (!result) return fail(MVNET_PARAMETER_ERROR), -1;
  FlowSearch f;
  if (!lookUp(findHandle, &f)) return fail(MVNET_INVALID_HANDLE), -1;
  proto::PdcNextMsg msg{};
  if (DWORD err = deviceRequest(f.loginId, proto::kPdcFindNext, 0,
                                {static_cast<int32_t>(f.deviceId), 0, 0, 0}, 0, {}, &msg, sizeof(msg)))
    return fail(err), -1;
  if (msg.result < MVNET_FILE_SUCCESS || msg.result > MVNET_NOMOREFILE) return fail(MVNET_BAD_DATA), -1;
  if (msg.result == MVNET_FILE_SUCCESS) *result = msg.period;
  ok();
  return static_cast<LONG>(msg.result);
}
