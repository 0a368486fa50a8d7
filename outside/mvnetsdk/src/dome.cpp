// Dome calls: the tracking mode and the behaviour-analysis keys travel as device requests.
#include "devlinks.h"

using namespace mvnet;
using namespace mvnet::detail;

// Reads the channel's tracking mode straight into the caller's record, which is filled only when
// the reply has exactly its size.
MVNET_API BOOL MVNET_GetTrackMode(LONG loginId, LONG channel, MVNET_TRACK_MODE* mode) {
  if (!mode) return fail(MVNET_PARAMETER_ERROR);
  return result(deviceRequest(loginId, proto::DeviceOp::GetTrackMode, channel, {}, 0, {}, mode,
                              sizeof(*mode)));
}

// The record goes out as input data rather than arguments, and success requires a reply without
// data.
MVNET_API BOOL MVNET_SetTrackMode(LONG loginId, LONG channel, const MVNET_TRACK_MODE* mode) {
  if (!mode) return fail(MVNET_PARAMETER_ERROR);
  return result(deviceRequest(loginId, proto::DeviceOp::SetTrackMode, channel, {}, 0,
                              proto::bytesOf(*mode), nullptr, 0));
}

MVNET_API BOOL MVNET_GetBehaviorParamKey(LONG loginId, LONG channel, DWORD key, DWORD* value) {
  // Keys above kMaxBehaviorKey are refused locally, for reading and writing alike.
  if (!value || key > kMaxBehaviorKey) return fail(MVNET_PARAMETER_ERROR);
  uint32_t v = 0;
  const DWORD err = deviceRequest(loginId, proto::DeviceOp::GetBehaviorKey, channel,
                                  {static_cast<int32_t>(key), 0, 0, 0}, 0, {}, &v, sizeof(v));
  // The reply lands in a local first, so a failed query leaves the caller's value as it was.
  if (err == MVNET_NOERROR) *value = v;
  return result(err);
}

MVNET_API BOOL MVNET_SetBehaviorParamKey(LONG loginId, LONG channel, DWORD key, DWORD value) {
  if (key > kMaxBehaviorKey) return fail(MVNET_PARAMETER_ERROR);
  // Only the key is range checked; the value passes bit for bit, so 0xFFFFFFFF travels as -1.
  return result(deviceRequest(loginId, proto::DeviceOp::SetBehaviorKey, channel,
                              {static_cast<int32_t>(key), static_cast<int32_t>(value), 0, 0}, 0, {},
                              nullptr, 0));
}
