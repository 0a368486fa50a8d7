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
// Channel records (per channel: startChannel + channel index) and the user table.
constexpr uint32_t MVNET_GET_PICCFG_V30 = 1002;
constexpr uint32_t MVNET_SET_PICCFG_V30 = 1003;
constexpr uint32_t MVNET_GET_RECORDCFG_V30 = 1004;
constexpr uint32_t MVNET_SET_RECORDCFG_V30 = 1005;
constexpr uint32_t MVNET_GET_USERCFG_V30 = 1006;
constexpr uint32_t MVNET_SET_USERCFG_V30 = 1007;
constexpr uint32_t MVNET_GET_SHOWSTRING_V30 = 1030;
constexpr uint32_t MVNET_SET_SHOWSTRING_V30 = 1031;
constexpr uint32_t MVNET_GET_COMPRESSCFG_V30 = 1040;
constexpr uint32_t MVNET_SET_COMPRESSCFG_V30 = 1041;

namespace mvnet {

// What a command's channel argument names.
enum class ChannelKind : uint8_t {
  Device,         // one record for the device; the caller passes 0 or -1
  Channel,        // startChannel + channel index, analogue and IP channels
  AnalogChannel,  // startChannel + channel index, analogue channels only
  AlarmIndex,     // an alarm input or output index
};

struct CommandInfo {
  uint32_t getCommand;
  uint32_t setCommand;
  uint32_t size;
  bool perChannel;
  const char* name;  // record name, without the GET/SET prefix
  ChannelKind kind = ChannelKind::Device;  // an entry with perChannel alone is Channel
};

// The channel kind of an entry (perChannel without a kind means every channel).
constexpr ChannelKind channelKind(const CommandInfo& c) {
  return c.perChannel && c.kind == ChannelKind::Device ? ChannelKind::Channel : c.kind;
}

// Every command known to the library and the simulator.
std::span<const CommandInfo> commandTable();
// The entry whose read or write command is `command`, or null.
const CommandInfo* findCommand(uint32_t command);

}  // namespace mvnet
