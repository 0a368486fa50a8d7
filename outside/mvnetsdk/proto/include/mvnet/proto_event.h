// The event search on the wire: device requests on the session, one per result (as the file
// search's).
#pragma once

#include <cstdint>

#include <mvnet/event_search.h>
#include <mvnet/proto_dev.h>

namespace mvnet::proto {

constexpr DeviceOp kEventFindStart = static_cast<DeviceOp>(150);  // in: EVENT_SEARCH_COND; out: uint32 find id
constexpr DeviceOp kEventFindNext = static_cast<DeviceOp>(151);   // arg0 find id; out: EventNextMsg
constexpr DeviceOp kEventFindClose = static_cast<DeviceOp>(152);  // arg0 find id

#pragma pack(push, 1)
struct EventNextMsg {
  uint32_t result;  // MVNET_FILE_SUCCESS .. MVNET_NOMOREFILE
  EVENT_SEARCH_RESULT event;
};
static_assert(sizeof(EventNextMsg) == 460);
#pragma pack(pop)

}  // namespace mvnet::proto
