// Records of the stand-alone analyser boxes (types 64) and the cash-machine detectors (type 66).
//
// An analyser pulls video from other devices and analyses it by time: each analysis channel has
// 7 days x 4 segments, slot = day * 4 + segment (Monday = day 0), and each slot has its own
// stream source, eight rules and, for ATM analysis, its own mask and enter regions. The detector
// keeps one foreign-object rule per detection channel. Wire layouts shared by the client and the
// device simulator; nothing here may change size.
#pragma once

#include <cstddef>
#include <cstdint>

#include <mvnet/records_matrix.h>
#include <mvnet/vca_records.h>

constexpr int kVornDays = 7;
constexpr int kVornSegments = 4;
constexpr int kVornSlots = kVornDays * kVornSegments;
constexpr int vornSlot(int day, int segment) { return day * kVornSegments + segment; }

#pragma pack(push, 1)

// One analyser rule: laid out as VCA_RULE_ENTRY up to the size filter's boxes; the rest is kept
// as the device sent it. For event types 0x40000000 and 0x80000000 the byte after the 16-bit
// duration (parameter byte 86) is the sensitivity 1..5.
struct VORN_RULE {
  uint8_t active;
  uint8_t reserved1[7];
  char ruleName[kRuleNameSize];
  uint32_t eventType;
  VCA_EVENT_PARAM eventParam;
  uint8_t sizeFilterActive;
  uint8_t reserved2[3];
  NORM_RECT minRect;
  NORM_RECT maxRect;
  uint8_t reserved3[68];
};
static_assert(sizeof(VORN_RULE) == 240);
static_assert(offsetof(VORN_RULE, ruleName) == offsetof(VCA_RULE_ENTRY, ruleName));
static_assert(offsetof(VORN_RULE, eventType) == offsetof(VCA_RULE_ENTRY, eventType));
static_assert(offsetof(VORN_RULE, eventParam) == offsetof(VCA_RULE_ENTRY, eventParam));
static_assert(offsetof(VORN_RULE, sizeFilterActive) == offsetof(VCA_RULE_ENTRY, sizeFilterActive));
static_assert(offsetof(VORN_RULE, minRect) == offsetof(VCA_RULE_ENTRY, minRect));
static_assert(offsetof(VORN_RULE, maxRect) == offsetof(VCA_RULE_ENTRY, maxRect));
constexpr size_t kVornSensitivityByte = 86;  // of the event parameters

struct VORN_RULE_SLOT {
  VORN_RULE rules[kMaxRules];
};
static_assert(sizeof(VORN_RULE_SLOT) == 1920);

struct MVNET_VORN_BEHAVIORCFG {
  uint32_t size;
  uint8_t picUpload;
  uint8_t reserved[3];
  uint16_t picSize;     // 0 CIF, 1 QCIF, 2 D1
  uint16_t picQuality;  // 0 best, 1 good, 2 normal
  VORN_RULE_SLOT slot[kVornSlots];
};
static_assert(sizeof(MVNET_VORN_BEHAVIORCFG) == 53772);
static_assert(offsetof(MVNET_VORN_BEHAVIORCFG, picSize) == 8);
static_assert(offsetof(MVNET_VORN_BEHAVIORCFG, slot) == 12);
static_assert(offsetof(MVNET_VORN_BEHAVIORCFG, slot[11]) == 12 + 11 * 1920);

// A slot's time window and the front device the analyser pulls meanwhile.
struct VORN_STREAM_SLOT {
  uint8_t startHour;
  uint8_t startMin;
  uint8_t stopHour;
  uint8_t stopMin;
  MVNET_PU_STREAMCFG source;
};
static_assert(sizeof(VORN_STREAM_SLOT) == 496);

struct MVNET_VORN_STREAMCFG {
  uint32_t size;
  VORN_STREAM_SLOT slot[kVornSlots];
};
static_assert(sizeof(MVNET_VORN_STREAMCFG) == 13892);
static_assert(offsetof(MVNET_VORN_STREAMCFG, slot[11]) == 4 + 11 * 496);

struct MVNET_VORN_MASK_REGION {
  uint32_t size;
  MVNET_VCA_MASK_REGION slot[kVornSlots];
};
static_assert(sizeof(MVNET_VORN_MASK_REGION) == 10084);

struct MVNET_VORN_ENTER_REGION {
  uint32_t size;
  MVNET_VCA_ENTER_REGION slot[kVornSlots];
};
static_assert(sizeof(MVNET_VORN_ENTER_REGION) == 3028);

// One watched area of a detection rule, as fractions of the picture.
constexpr int kMaxDetectAreas = 8;
struct DETECT_AREA {
  float x;
  float y;
  float width;
  float height;
  uint8_t type;  // 0 detection area, 1 entry area
  uint8_t reserved[7];
};
static_assert(sizeof(DETECT_AREA) == 24);

struct MVNET_DETECT_RULECFG {
  uint32_t size;
  uint8_t areaNum;  // 0..8; a device may claim more, readers clamp it
  uint8_t reserved1[3];
  DETECT_AREA areas[kMaxDetectAreas];
  uint8_t picUpload;
  uint8_t reserved2[3];
  uint16_t picResolution;  // 0 CIF, 1 QCIF, 2 D1, 3 UXGA, 4 SVGA, 5 HD720p, 6 VGA
  uint16_t picQuality;     // 0 best, 1 good, 2 normal
  uint8_t recordChan[kMaxRecordChannels];
  uint32_t handleType;  // bit 0 monitor, 1 sound, 2 centre, 3 alarm outputs, 4 e-mail JPEG
  uint8_t alarmOut[kMaxAlarmOutputs];
  MVNET_SCHEDTIME schedule[kScheduleDays][kScheduleSegments];
  uint8_t reserved3[40];
};
static_assert(sizeof(MVNET_DETECT_RULECFG) == 468);
static_assert(offsetof(MVNET_DETECT_RULECFG, areas) == 8);
static_assert(offsetof(MVNET_DETECT_RULECFG, picUpload) == 200);
static_assert(offsetof(MVNET_DETECT_RULECFG, picResolution) == 204);
static_assert(offsetof(MVNET_DETECT_RULECFG, recordChan) == 208);
static_assert(offsetof(MVNET_DETECT_RULECFG, handleType) == 272);
static_assert(offsetof(MVNET_DETECT_RULECFG, alarmOut) == 276);
static_assert(offsetof(MVNET_DETECT_RULECFG, schedule) == 372);

#pragma pack(pop)

// Per analysis channel (1-based) for the analyser records; per detection channel (the device's
// channel number) for the detection rule.
constexpr uint32_t MVNET_SET_VORN_STREAMCFG = 162;
constexpr uint32_t MVNET_GET_VORN_STREAMCFG = 163;
constexpr uint32_t MVNET_SET_VORN_MASK_REGION = 172;
constexpr uint32_t MVNET_GET_VORN_MASK_REGION = 173;
constexpr uint32_t MVNET_SET_VORN_ENTER_REGION = 174;
constexpr uint32_t MVNET_GET_VORN_ENTER_REGION = 175;
constexpr uint32_t MVNET_SET_VORN_BEHAVIORCFG = 176;
constexpr uint32_t MVNET_GET_VORN_BEHAVIORCFG = 177;
constexpr uint32_t MVNET_SET_DETECT_RULECFG = 190;
constexpr uint32_t MVNET_GET_DETECT_RULECFG = 191;
