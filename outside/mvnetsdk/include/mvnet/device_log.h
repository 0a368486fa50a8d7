// The log a device keeps (alarms, exceptions, operations, information) and its search. Included
// by MVNetSDK.h; plain C exports as the rest of the library. The search ends with
// MVNET_FindLogClose_V30.
#pragma once

#include <cstddef>
#include <cstdint>

#include <MVNetSDK.h>

#pragma pack(push, 1)
// One log entry as the device gives it. Texts need not end inside their fields and
// infoLength may exceed the description's field: readers bound both.
struct DEVICE_LOG_RECORD {
  DEVICE_TIME logTime;
  uint32_t majorType;  // 1 alarm, 2 exception, 3 operation, 4 information
  uint32_t minorType;
  char panelUser[16];  // user of an operation at the device
  char netUser[16];    // user of an operation over the network
  char remoteHost[144];  // the first 16 bytes: the IPv4 address as text
  uint32_t parameterType;
  uint32_t channel;
  uint32_t diskNumber;
  uint32_t alarmInPort;
  uint32_t alarmOutPort;
  uint32_t infoLength;
  char info[11840];
};
static_assert(sizeof(DEVICE_LOG_RECORD) == 12072);
static_assert(offsetof(DEVICE_LOG_RECORD, majorType) == 24);
static_assert(offsetof(DEVICE_LOG_RECORD, remoteHost) == 64);
static_assert(offsetof(DEVICE_LOG_RECORD, parameterType) == 208);
static_assert(offsetof(DEVICE_LOG_RECORD, infoLength) == 228);
static_assert(offsetof(DEVICE_LOG_RECORD, info) == 232);
#pragma pack(pop)

// Query modes of MVNET_FindDVRLog_V30.
constexpr LONG MVNET_LOG_ALL = 0;
constexpr LONG MVNET_LOG_BY_TYPE = 1;
constexpr LONG MVNET_LOG_BY_TIME = 2;
constexpr LONG MVNET_LOG_BY_TYPE_AND_TIME = 3;
// The minor type of disk SMART entries, the only ones an only-SMART search gives.
constexpr uint32_t MVNET_LOG_SMART_INFO = 0xA2;

// Results of MVNET_FindNextLog_V30 (-1 and the error for anything else).
constexpr LONG MVNET_LOG_SUCCESS = 1000;   // *log holds an entry
constexpr LONG MVNET_LOG_NOFIND = 1001;    // nothing matches
constexpr LONG MVNET_LOG_ISFINDING = 1002; // still searching: ask again
constexpr LONG MVNET_LOG_NOMORE = 1003;    // every entry was given

// Searches the device's log: mode 0..3 (all, by type, by time, by type and time), major 0..4
// (0 all), minor (0 all); the times count in modes 2 and 3, the types in 1 and 3; smartOnly
// gives only disk SMART entries. A find handle >= 0, or -1 (error 3 for a mode, major type or
// span the device refuses).
MVNET_API LONG MVNET_FindDVRLog_V30(LONG loginId, LONG mode, DWORD majorType, DWORD minorType,
                                    DEVICE_TIME* startTime, DEVICE_TIME* stopTime, BOOL smartOnly);
// The next result (MVNET_LOG_SUCCESS .. MVNET_LOG_NOMORE), or -1.
MVNET_API LONG MVNET_FindNextLog_V30(LONG findHandle, DEVICE_LOG_RECORD* log);
