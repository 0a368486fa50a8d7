// People counting on the wire: device requests 75..79 (see the number ranges in proto_dev.h).
#pragma once

#include <cstdint>

#include <mvnet/pdc_records.h>
#include <mvnet/proto_dev.h>

namespace mvnet::proto {

constexpr DeviceOp kPdcFindStart{75};  // channel; in: start and end DEVICE_TIME; out: uint32 search id
constexpr DeviceOp kPdcFindNext{76};   // arg0 search id; out: PdcNextMsg
constexpr DeviceOp kPdcFindClose{77};  // arg0 search id
constexpr DeviceOp kPdcResetCounter{78};  // channel
constexpr DeviceOp kPdcVerify{79};        // channel, arg0 command; in: NORM_POINT; out: NORM_RECT

// PdcNextMsg::result: the library's search codes (MVNET_FILE_SUCCESS .. MVNET_NOMOREFILE).
constexpr uint32_t kPdcFound = 1000;
constexpr uint32_t kPdcNothing = 1001;
constexpr uint32_t kPdcBusy = 1002;
constexpr uint32_t kPdcEnd = 1003;

constexpr bool isPeopleCountingOp(uint32_t op) { return op >= 75 && op <= 79; }

#pragma pack(push, 1)
struct PdcSpanMsg {
  DEVICE_TIME start;
  DEVICE_TIME end;
};
static_assert(sizeof(PdcSpanMsg) == 48);

struct PdcNextMsg {
  uint32_t result;  // 1000 .. 1003
  MVNET_PDC_QUERY period;  // when result is 1000
};
static_assert(sizeof(PdcNextMsg) == 316);
#pragma pack(pop)

}  // namespace mvnet::proto
