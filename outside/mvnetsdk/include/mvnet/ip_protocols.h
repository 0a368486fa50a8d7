// The IP-camera protocols a recorder can take IP channels from (MVNET_GetIPCProtoList).
// Included by MVNetSDK.h; the simulator answers the same list.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstdint>

#ifndef MVNET_API
#define MVNET_API extern "C" __attribute__((visibility("default")))
#endif

constexpr int MVNET_MAX_IPC_PROTOCOLS = 50;

#pragma pack(push, 1)
struct MVNET_PROTO_TYPE {
  uint32_t protocolType;
  char description[16];
};
static_assert(sizeof(MVNET_PROTO_TYPE) == 20);

// The count comes from the device: a reader takes at most MVNET_MAX_IPC_PROTOCOLS entries.
struct MVNET_IPC_PROTO_LIST {
  uint32_t size;
  MVNET_PROTO_TYPE protocols[MVNET_MAX_IPC_PROTOCOLS];
  uint32_t protocolCount;
  uint8_t reserved[76];
};
static_assert(offsetof(MVNET_IPC_PROTO_LIST, protocolCount) == 1004);
static_assert(sizeof(MVNET_IPC_PROTO_LIST) == 1084);
#pragma pack(pop)

// Fills the whole list (1,084 bytes); error 23 from a device without IP channels.
MVNET_API BOOL MVNET_GetIPCProtoList(LONG loginId, MVNET_IPC_PROTO_LIST* list);
