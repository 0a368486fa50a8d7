// The device's disks and disk groups (configuration records 1054..1057) and disk format jobs.
// Included by MVNetSDK.h; the simulator keeps the same records.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstdint>

#ifndef MVNET_API
#define MVNET_API extern "C" __attribute__((visibility("default")))
#endif

constexpr uint32_t MVNET_GET_HDCFG = 1054;
constexpr uint32_t MVNET_SET_HDCFG = 1055;
constexpr uint32_t MVNET_GET_HDGROUP_CFG = 1056;
constexpr uint32_t MVNET_SET_HDGROUP_CFG = 1057;

constexpr int MVNET_MAX_DISKNUM_V30 = 33;
constexpr int MVNET_MAX_HD_GROUP = 16;
// The disk number that names every disk of the device in MVNET_FormatDisk.
constexpr LONG MVNET_ALL_DISKS = 0xFF;

// A format is refused while one runs on the same disk (or on all of them).
constexpr DWORD MVNET_DISK_FORMATING = 27;

#pragma pack(push, 1)
struct MVNET_SINGLE_HD {
  uint32_t hdNumber;      // 0..32
  uint32_t capacityMB;
  uint32_t freeSpaceMB;
  uint32_t hdStatus;      // 0 normal, 1 not formatted, 2 error, 3 SMART, 4 mismatch, 5 sleep, 6 offline
  uint8_t hdAttr;         // 0 normal, 1 redundant, 2 read-only
  uint8_t reserved1[3];
  uint32_t hdGroup;       // 1..16
  uint8_t reserved2[120];
};
static_assert(sizeof(MVNET_SINGLE_HD) == 144);
static_assert(offsetof(MVNET_SINGLE_HD, hdAttr) == 16);
static_assert(offsetof(MVNET_SINGLE_HD, hdGroup) == 20);

struct MVNET_HDCFG {
  uint32_t size;
  uint32_t hdCount;
  MVNET_SINGLE_HD hd[MVNET_MAX_DISKNUM_V30];
};
static_assert(sizeof(MVNET_HDCFG) == 4760);

struct MVNET_SINGLE_HDGROUP {
  uint32_t hdGroupNumber;
  uint8_t channels[64];  // channel index 0..63: 1 records to this group
  uint8_t reserved[8];
};
static_assert(sizeof(MVNET_SINGLE_HDGROUP) == 76);

struct MVNET_HDGROUP_CFG {
  uint32_t size;
  uint32_t groupCount;
  MVNET_SINGLE_HDGROUP groups[MVNET_MAX_HD_GROUP];
};
static_assert(sizeof(MVNET_HDGROUP_CFG) == 1224);
#pragma pack(pop)

// States of MVNET_GetFormatProgress.
constexpr LONG MVNET_FORMAT_RUNNING = 0;
constexpr LONG MVNET_FORMAT_DONE = 1;
constexpr LONG MVNET_FORMAT_ABNORMAL = 2;

// Starts formatting one disk (its number) or every disk (MVNET_ALL_DISKS) on the device. Returns a
// format handle >= 0, or -1 (MVNET_DISK_FORMATING while a format of that disk runs, error 10 for
// a disk the device does not have, MVNET_NO_RIGHT without the upgrade-and-format right). The
// device formats on its own; the handle only watches the job.
MVNET_API LONG MVNET_FormatDisk(LONG loginId, LONG disk);
// The job's disk being formatted, its position 0..100 and the state (MVNET_FORMAT_*). A job that
// ended keeps reporting its end until the handle is closed.
MVNET_API BOOL MVNET_GetFormatProgress(LONG formatHandle, LONG* currentDisk, LONG* position,
                                       LONG* state);
// Stops watching the job (the device goes on formatting) and frees the handle. A logout frees
// the handles of its login.
MVNET_API BOOL MVNET_CloseFormatHandle(LONG formatHandle);
