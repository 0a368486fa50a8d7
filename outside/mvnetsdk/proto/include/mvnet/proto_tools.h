// The device tools on the wire (operations ClickKey..UpgradeState of proto_dev.h's DeviceOp).
//
// ClickKey: arg0 the key code. LockPanel / UnLockPanel: nothing.
// GetConfigFile: out (kReplyUpTo) the device's configuration file.
// A file the device takes (a configuration file, a firmware pack) goes in pieces on the session:
// PutBegin (arg0 kind, arg1 total bytes) starts it, PutChunk (arg0 kind, arg1 offset, in: at most
// kMaxRequestInput bytes, offsets in order) carries it, then ApplyConfigFile or StartUpgrade
// hands it over whole. UpgradeState: out UpgradeStateMsg, polled until a state other than 2.
#pragma once

#include <cstdint>

namespace mvnet::proto {

constexpr int32_t kPutConfigFile = 1;
constexpr int32_t kPutFirmware = 2;

// States of an upgrade, as MVNET_GetUpgradeState gives them.
constexpr int32_t kUpgradeSucceeded = 1;
constexpr int32_t kUpgrading = 2;
constexpr int32_t kUpgradeFailed = 3;
constexpr int32_t kUpgradeLinkLost = 4;
constexpr int32_t kUpgradeLanguage = 5;

#pragma pack(push, 1)
struct UpgradeStateMsg {
  int32_t state;
  int32_t progress;  // 0..100
};
static_assert(sizeof(UpgradeStateMsg) == 8);
#pragma pack(pop)

}  // namespace mvnet::proto
