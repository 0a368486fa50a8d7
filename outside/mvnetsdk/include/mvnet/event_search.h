// Searching a device's recordings by the events that caused them: motion detection, alarm
// inputs and behaviour analysis. Included by MVNetSDK.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include <MVNetSDK.h>

#pragma pack(push, 1)
// What MVNET_FindFileByEvent searches for.
struct EVENT_SEARCH_COND {
  uint16_t majorType;  // 0 motion, 1 alarm input, 2 behaviour
  uint16_t minorType;  // behaviour kind; 0xFFFF: any
  DEVICE_TIME startTime;
  DEVICE_TIME stopTime;
  uint8_t reserved[132];
  // 1 = searched: types 0 and 2 one byte per channel index (64), type 1 one per alarm input
  // (160). For type 2 the byte after the 64 channel entries is the rule ID (0xFF: any).
  uint8_t selection[160];
  uint8_t tail[140];
};
static_assert(sizeof(EVENT_SEARCH_COND) == 484);
static_assert(offsetof(EVENT_SEARCH_COND, selection) == 184);
constexpr size_t kEventRuleIdOffset = 248;

// One event MVNET_FindNextEvent found. The rule name need not end inside its field.
struct EVENT_SEARCH_RESULT {
  uint16_t majorType;
  uint16_t minorType;
  DEVICE_TIME startTime;
  DEVICE_TIME stopTime;
  uint8_t channels[64];  // nonzero: that channel index took part
  uint8_t reserved[36];
  uint32_t source;  // motion detection number, alarm input number, or the behaviour's channel
  uint8_t ruleId;   // behaviour
  uint8_t reserved2[3];
  char ruleName[32];  // behaviour
  uint8_t tail[264];
};
static_assert(sizeof(EVENT_SEARCH_RESULT) == 456);
static_assert(offsetof(EVENT_SEARCH_RESULT, source) == 152);
static_assert(offsetof(EVENT_SEARCH_RESULT, ruleName) == 160);
#pragma pack(pop)

// Starts a search: a find handle >= 0, or -1.
MVNET_API LONG MVNET_FindFileByEvent(LONG loginId, EVENT_SEARCH_COND* condition);
// The next result: MVNET_FILE_SUCCESS (*result holds an event), MVNET_FILE_NOFIND,
// MVNET_ISFINDING, MVNET_NOMOREFILE; -1 and the error for anything else.
MVNET_API LONG MVNET_FindNextEvent(LONG findHandle, EVENT_SEARCH_RESULT* result);
MVNET_API BOOL MVNET_FindClose(LONG findHandle);
