// The device log on the wire: its search is three device requests on the session (numbers of
// the device-log range in mvnet/proto_dev.h).
#pragma once

#include <cstdint>

#include <mvnet/device_log.h>
#include <mvnet/proto_dev.h>

namespace mvnet::proto {

enum class LogOp : uint32_t {
  FindStart = 155,  // in: LogSearchMsg; out: uint32 find id
  FindNext = 156,   // arg0 find id; out: LogNextMsg
  FindClose = 157,  // arg0 find id
};

#pragma pack(push, 1)
struct LogSearchMsg {
  uint32_t mode;
  uint32_t majorType;
  uint32_t minorType;
  DEVICE_TIME startTime;
  DEVICE_TIME stopTime;
  uint32_t smartOnly;
};
static_assert(sizeof(LogSearchMsg) == 64);

struct LogNextMsg {
  uint32_t result;  // MVNET_LOG_SUCCESS .. MVNET_LOG_NOMORE
  DEVICE_LOG_RECORD log;
};
static_assert(sizeof(LogNextMsg) == 12076);
#pragma pack(pop)

}  // namespace mvnet::proto
