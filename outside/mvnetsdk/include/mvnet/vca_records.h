// Analysis rule records: normalised shapes, behaviour rules, channel ability, overlay options and
// the mask and enter regions of one analysis channel. Wire layouts shared by the client and the
// device simulator; nothing here may change size.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// A point as a fraction of the picture: x 0 left .. 1 right, y 0 top .. 1 bottom.
struct NORM_POINT {
  float x;
  float y;
};
static_assert(sizeof(NORM_POINT) == 8);

struct NORM_LINE {
  NORM_POINT start;
  NORM_POINT end;
};
static_assert(sizeof(NORM_LINE) == 16);

// Top-left corner and size, all fractions.
struct NORM_RECT {
  float x;
  float y;
  float width;
  float height;
};
static_assert(sizeof(NORM_RECT) == 16);

constexpr int kMaxPolygonPoints = 10;
// 0..10 vertices in drawing order; a device may claim more, readers clamp the count.
struct NORM_POLYGON {
  uint32_t pointNum;
  NORM_POINT points[kMaxPolygonPoints];
};
static_assert(sizeof(NORM_POLYGON) == 84);

struct MVNET_SCHEDTIME {
  uint8_t startHour;
  uint8_t startMin;
  uint8_t stopHour;
  uint8_t stopMin;
};
static_assert(sizeof(MVNET_SCHEDTIME) == 4);

// Event parameters of an alert line: the line and the direction (0 both, 1 left to right,
// 2 right to left).
struct VCA_LINE_PARAM {
  NORM_LINE line;
  uint32_t direction;
  uint8_t reserved[72];
};
static_assert(sizeof(VCA_LINE_PARAM) == 92);

// Event parameters of a region: the polygon and, for some types, a 16-bit duration or a float.
struct VCA_REGION_PARAM {
  NORM_POLYGON polygon;
  union {
    uint16_t duration;
    float value;
    uint8_t valueBytes[4];
  };
  uint8_t reserved[4];
};
static_assert(sizeof(VCA_REGION_PARAM) == 92);

union VCA_EVENT_PARAM {
  uint8_t raw[92];
  VCA_LINE_PARAM line;
  VCA_REGION_PARAM region;
};
static_assert(sizeof(VCA_EVENT_PARAM) == 92);

constexpr int kRuleNameSize = 32;
constexpr int kMaxAlarmOutputs = 96;
constexpr int kMaxRecordChannels = 64;
constexpr int kScheduleDays = 7;
constexpr int kScheduleSegments = 2;

struct VCA_RULE_ENTRY {
  uint8_t active;
  uint8_t reserved1[7];
  char ruleName[kRuleNameSize];
  uint32_t eventType;
  VCA_EVENT_PARAM eventParam;
  uint8_t sizeFilterActive;
  uint8_t reserved2[3];
  NORM_RECT minRect;
  NORM_RECT maxRect;
  MVNET_SCHEDTIME schedule[kScheduleDays][kScheduleSegments];
  uint32_t handleType;  // bit 0 monitor, 1 sound, 2 centre, 3 alarm outputs, 4 e-mail JPEG
  uint8_t alarmOut[kMaxAlarmOutputs];
  uint8_t recordChan[kMaxRecordChannels];
};
static_assert(sizeof(VCA_RULE_ENTRY) == 392);
static_assert(offsetof(VCA_RULE_ENTRY, ruleName) == 8);
static_assert(offsetof(VCA_RULE_ENTRY, eventType) == 40);
static_assert(offsetof(VCA_RULE_ENTRY, eventParam) == 44);
static_assert(offsetof(VCA_RULE_ENTRY, sizeFilterActive) == 136);
static_assert(offsetof(VCA_RULE_ENTRY, minRect) == 140);
static_assert(offsetof(VCA_RULE_ENTRY, maxRect) == 156);
static_assert(offsetof(VCA_RULE_ENTRY, schedule) == 172);
static_assert(offsetof(VCA_RULE_ENTRY, handleType) == 228);
static_assert(offsetof(VCA_RULE_ENTRY, alarmOut) == 232);
static_assert(offsetof(VCA_RULE_ENTRY, recordChan) == 328);

constexpr int kMaxRules = 8;
struct MVNET_RULECFG {
  uint32_t size;
  uint8_t picUpload;
  uint8_t reserved[3];
  uint16_t picSize;
  uint16_t picQuality;
  VCA_RULE_ENTRY rules[kMaxRules];
};
static_assert(sizeof(MVNET_RULECFG) == 3148);
static_assert(offsetof(MVNET_RULECFG, picSize) == 8);
static_assert(offsetof(MVNET_RULECFG, picQuality) == 10);
static_assert(offsetof(MVNET_RULECFG, rules) == 12);

// One analysis channel's entry of MVNET_VCA_CTRLCFG (channel c at byte 8c - 4).
struct MVNET_VCA_CTRL_ENTRY {
  uint8_t enable;
  uint8_t vcaType;  // 1 basic, 2 advanced, 3 full behaviour, 4 plate, 5 ATM
  uint8_t streamWithVca;
  uint8_t atmMode;  // type 5: 0 panel, 1 environment
  uint8_t reserved[4];
};
static_assert(sizeof(MVNET_VCA_CTRL_ENTRY) == 8);
constexpr int kMaxAnalysisChannels = 18;

struct MVNET_VCA_CHAN_ABILITY {
  uint32_t size;
  uint32_t eventMask;
  uint8_t ruleCount;
  uint8_t reserved[11];
};
static_assert(sizeof(MVNET_VCA_CHAN_ABILITY) == 20);
static_assert(offsetof(MVNET_VCA_CHAN_ABILITY, ruleCount) == 8);

struct MVNET_VCA_DRAW_MODE {
  uint32_t size;
  uint8_t encTarget;
  uint8_t encRule;
  uint8_t picTarget;
  uint8_t picRule;
  uint8_t reserved[4];
};
static_assert(sizeof(MVNET_VCA_DRAW_MODE) == 12);

constexpr int kMaskRegions = 4;
struct VCA_MASK_REGION_ENTRY {
  uint8_t active;
  uint8_t reserved[3];
  NORM_POLYGON polygon;
};
static_assert(sizeof(VCA_MASK_REGION_ENTRY) == 88);

struct MVNET_VCA_MASK_REGION {
  uint32_t size;
  uint8_t reserved[4];
  VCA_MASK_REGION_ENTRY regions[kMaskRegions];
};
static_assert(sizeof(MVNET_VCA_MASK_REGION) == 360);
static_assert(offsetof(MVNET_VCA_MASK_REGION, regions) == 8);

struct MVNET_VCA_ENTER_REGION {
  uint32_t size;
  uint8_t active;
  uint8_t reserved1[3];
  NORM_POLYGON polygon;
  uint8_t reserved2[16];
};
static_assert(sizeof(MVNET_VCA_ENTER_REGION) == 108);
static_assert(offsetof(MVNET_VCA_ENTER_REGION, polygon) == 8);

#pragma pack(pop)

// Configuration commands of one analysis channel (channel = the analysis channel, 1-based).
constexpr uint32_t MVNET_SET_RULECFG = 152;
constexpr uint32_t MVNET_GET_RULECFG = 153;
constexpr uint32_t MVNET_SET_VCA_MASK_REGION = 166;
constexpr uint32_t MVNET_GET_VCA_MASK_REGION = 167;
constexpr uint32_t MVNET_SET_VCA_ENTER_REGION = 168;
constexpr uint32_t MVNET_GET_VCA_ENTER_REGION = 169;
// The overlay options travel as a configuration record of their own (MVNET_Get/SetVCADrawMode).
constexpr uint32_t MVNET_SET_VCA_DRAW_MODE = 0x7f10;
constexpr uint32_t MVNET_GET_VCA_DRAW_MODE = 0x7f11;

namespace mvnet::layout {
// Ability of one analysis channel; its 4-byte input: analysis type, ATM mode, 0, 0.
constexpr uint32_t kAbilityVcaChan = 272;
constexpr size_t kAbilityVcaChanSize = 20;
// MVNET_VCA_DEV_ABILITY: byte counts of analysis, plate, basic, advanced, full and ATM channels.
constexpr size_t kVcaDevAnalysisChannels = 4;
constexpr size_t kVcaDevPlate = 5;
constexpr size_t kVcaDevBasic = 6;
constexpr size_t kVcaDevAdvanced = 7;
constexpr size_t kVcaDevFull = 8;
constexpr size_t kVcaDevAtm = 9;
// Offset of analysis channel c's entry in MVNET_VCA_CTRLCFG.
constexpr size_t vcaCtrlEntryOffset(int channel) { return static_cast<size_t>(8 * channel - 4); }
static_assert(vcaCtrlEntryOffset(1) == 4 && vcaCtrlEntryOffset(2) == 12);
static_assert(vcaCtrlEntryOffset(kMaxAnalysisChannels) + 8 == 148);
// Records kept per analysis channel (1 .. analysis channels) rather than per video channel.
constexpr bool isAnalysisChannelCommand(uint32_t getCommand) {
  return getCommand == MVNET_GET_RULECFG || getCommand == MVNET_GET_VCA_MASK_REGION ||
         getCommand == MVNET_GET_VCA_ENTER_REGION || getCommand == MVNET_GET_VCA_DRAW_MODE;
}
}  // namespace mvnet::layout
