// People-counting records: the counting rule (region and direction), the calibration of person
// sizes, the verify answer and one period of the people-flow search. Wire layouts shared by the
// client and the device simulator; nothing here may change size.
#pragma once

#include <cstddef>
#include <cstdint>

#include <mvnet/records.h>
#include <mvnet/vca_records.h>

#pragma pack(push, 1)

// Record 185/184 (per analysis channel): the counting region and the counting direction.
struct MVNET_PDC_RULECFG {
  uint32_t size;
  uint8_t enable;  // 0 or 1
  uint8_t reserved[23];
  NORM_POLYGON polygon;
  NORM_LINE direction;  // from start to end
};
static_assert(sizeof(MVNET_PDC_RULECFG) == 128);
static_assert(offsetof(MVNET_PDC_RULECFG, polygon) == 28);
static_assert(offsetof(MVNET_PDC_RULECFG, direction) == 112);

// Room for 13 person boxes in one calibration.
constexpr int kMaxCalibrationRects = 13;
struct MVNET_CALIBRATION_BLOCK {
  uint8_t rectCount;
  uint8_t reserved[11];
  NORM_RECT rects[kMaxCalibrationRects];
  uint8_t reserved2[8];
};
static_assert(sizeof(MVNET_CALIBRATION_BLOCK) == 228);
static_assert(offsetof(MVNET_CALIBRATION_BLOCK, rects) == 12);

// Record 183/182 (per analysis channel).
struct MVNET_CALIBRATION {
  uint32_t size;
  uint8_t enable;     // set to 1 before a write
  uint8_t calibType;  // set to 1 before a write
  uint8_t reserved[2];
  MVNET_CALIBRATION_BLOCK block;
  uint8_t reserved2[24];
};
static_assert(sizeof(MVNET_CALIBRATION) == 260);
static_assert(offsetof(MVNET_CALIBRATION, block) == 8);

// One counting period a people-flow search gives.
struct MVNET_PDC_QUERY {
  DEVICE_TIME start;
  DEVICE_TIME end;
  uint32_t leaveNum;
  uint32_t enterNum;
  uint8_t reserved[256];
};
static_assert(sizeof(MVNET_PDC_QUERY) == 312);
static_assert(offsetof(MVNET_PDC_QUERY, leaveNum) == 48);
static_assert(offsetof(MVNET_PDC_QUERY, enterNum) == 52);

#pragma pack(pop)

// Configuration commands of one analysis channel (channel = the analysis channel, 1-based). The
// front-end stream source is the 492-byte MVNET_PU_STREAMCFG.
constexpr uint32_t MVNET_SET_CALIBRATION = 182;
constexpr uint32_t MVNET_GET_CALIBRATION = 183;
constexpr uint32_t MVNET_SET_PDC_RULECFG = 184;
constexpr uint32_t MVNET_GET_PDC_RULECFG = 185;
constexpr uint32_t MVNET_SET_PU_STREAMCFG = 186;
constexpr uint32_t MVNET_GET_PU_STREAMCFG = 187;

namespace mvnet::layout {
constexpr bool isPeopleCountingCommand(uint32_t getCommand) {
  return getCommand == MVNET_GET_CALIBRATION || getCommand == MVNET_GET_PDC_RULECFG ||
         getCommand == MVNET_GET_PU_STREAMCFG;
}
// MVNET_VerifyCalibration's one command: the box a person at a point would have.
constexpr uint32_t kVerifyCalibrationBox = 1;
}  // namespace mvnet::layout
