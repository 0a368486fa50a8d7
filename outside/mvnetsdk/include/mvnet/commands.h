// Configuration commands of MVNET_GetDVRConfig / MVNET_SetDVRConfig: the read and write command
// numbers of each record, its size and whether it is kept per channel. The device simulator keeps
// one record per (read command, channel) for every entry here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint32_t MVNET_GET_NETCFG_V30 = 1000;
constexpr uint32_t MVNET_SET_NETCFG_V30 = 1001;
constexpr uint32_t MVNET_GET_IPALARMINCFG = 1050;
constexpr uint32_t MVNET_SET_IPALARMINCFG = 1051;
constexpr uint32_t MVNET_GET_IPALARMOUTCFG = 1052;
constexpr uint32_t MVNET_SET_IPALARMOUTCFG = 1053;
constexpr uint32_t MVNET_GET_IPPARACFG_V31 = 1060;
constexpr uint32_t MVNET_SET_IPPARACFG_V31 = 1061;
// Device clock, preview, auxiliary output and analysis control records.
constexpr uint32_t MVNET_GET_TIMECFG = 118;
constexpr uint32_t MVNET_SET_TIMECFG = 119;
constexpr uint32_t MVNET_GET_PREVIEWCFG_V30 = 120;
constexpr uint32_t MVNET_SET_PREVIEWCFG_V30 = 121;
constexpr uint32_t MVNET_GET_AUXOUTCFG_V30 = 140;
constexpr uint32_t MVNET_SET_AUXOUTCFG_V30 = 141;
constexpr uint32_t MVNET_SET_VCA_CTRLCFG = 164;
constexpr uint32_t MVNET_GET_VCA_CTRLCFG = 165;

namespace mvnet {

struct CommandInfo {
  uint32_t getCommand;
  uint32_t setCommand;
  uint32_t size;
  bool perChannel;
  const char* name;  // record name, without the GET/SET prefix
};

// Every command known to the library and the simulator.
std::span<const CommandInfo> commandTable();
// The entry whose read or write command is `command`, or null.
const CommandInfo* findCommand(uint32_t command);

}  // namespace mvnet
