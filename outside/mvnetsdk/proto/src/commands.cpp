#include <mvnet/commands.h>

namespace mvnet {
namespace {

constexpr CommandInfo kCommands[] = {
    {MVNET_GET_NETCFG_V30, MVNET_SET_NETCFG_V30, 1956, false, "NETCFG_V30"},
    {MVNET_GET_IPALARMINCFG, MVNET_SET_IPALARMINCFG, 2564, false, "IPALARMINCFG"},
    {MVNET_GET_IPALARMOUTCFG, MVNET_SET_IPALARMOUTCFG, 1284, false, "IPALARMOUTCFG"},
    {MVNET_GET_IPPARACFG_V31, MVNET_SET_IPPARACFG_V31, 10660, false, "IPPARACFG_V31"},
    {MVNET_GET_TIMECFG, MVNET_SET_TIMECFG, 24, false, "TIMECFG"},
    {MVNET_GET_PREVIEWCFG_V30, MVNET_SET_PREVIEWCFG_V30, 24, false, "PREVIEWCFG_V30"},
    {MVNET_GET_AUXOUTCFG_V30, MVNET_SET_AUXOUTCFG_V30, 92, false, "AUXOUTCFG_V30"},
    {MVNET_GET_VCA_CTRLCFG, MVNET_SET_VCA_CTRLCFG, 148, false, "VCA_CTRLCFG"},
    {MVNET_GET_COMPRESSCFG_V30, MVNET_SET_COMPRESSCFG_V30, 116, true, "COMPRESSCFG_V30",
     ChannelKind::Channel},
    {MVNET_GET_PICCFG_V30, MVNET_SET_PICCFG_V30, 7752, true, "PICCFG_V30", ChannelKind::Channel},
    {MVNET_GET_RECORDCFG_V30, MVNET_SET_RECORDCFG_V30, 508, true, "RECORDCFG_V30",
     ChannelKind::Channel},
    {MVNET_GET_SHOWSTRING_V30, MVNET_SET_SHOWSTRING_V30, 420, true, "SHOWSTRING_V30",
     ChannelKind::AnalogChannel},
    {MVNET_GET_USERCFG_V30, MVNET_SET_USERCFG_V30, 25348, false, "USERCFG_V30"},
};

}  // namespace

std::span<const CommandInfo> commandTable() { return kCommands; }

const CommandInfo* findCommand(uint32_t command) {
  for (const auto& c : kCommands)
    if (c.getCommand == command || c.setCommand == command) return &c;
  return nullptr;
}

}  // namespace mvnet
