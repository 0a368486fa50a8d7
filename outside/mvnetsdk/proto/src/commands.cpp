#include <mvnet/atm_records.h>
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
    {MVNET_GET_RS232CFG_V30, MVNET_SET_RS232CFG_V30, 492, false, "RS232CFG_V30"},
    {MVNET_GET_DECODERCFG_V30, MVNET_SET_DECODERCFG_V30, 784, true, "DECODERCFG_V30",
     ChannelKind::Channel},
    {MVNET_GET_ALARMINCFG_V30, MVNET_SET_ALARMINCFG_V30, 1020, true, "ALARMINCFG_V30",
     ChannelKind::AlarmIndex},
    {MVNET_GET_ALARMOUTCFG_V30, MVNET_SET_ALARMOUTCFG_V30, 280, true, "ALARMOUTCFG_V30",
     ChannelKind::AlarmIndex},
    // The ATM calls' records (MVNET_ClientGetframeformat and the like).
    {atmrec::kGetFrameFormat, atmrec::kSetFrameFormat, 192, false, "ATM_FRAME_FORMAT"},
    {atmrec::kGetFrameFormatV30, atmrec::kSetFrameFormatV30, 2084, false, "ATM_FRAME_FORMAT_V30"},
    {atmrec::kGetProtocolList, atmrec::kSetProtocolList, 36920, false, "ATM_PROTOCOL_LIST"},
    {atmrec::kGetPort, atmrec::kSetPort, 8, false, "ATM_PORT"},
};

}  // namespace

std::span<const CommandInfo> commandTable() { return kCommands; }

const CommandInfo* findCommand(uint32_t command) {
  for (const auto& c : kCommands)
    if (c.getCommand == command || c.setCommand == command) return &c;
  return nullptr;
}

}  // namespace mvnet
