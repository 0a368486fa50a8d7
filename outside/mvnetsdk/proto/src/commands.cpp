/*
 * Maps command numbers to the rows that describe them. The rows sit in one constant array that is
 * fixed at compile time, so there is nothing to set up, lock or free, and the functions below may
 * be called from threads at the same time. A caller either walks the whole table through
 * commandTable() or asks findCommand() for the row of one number. Both hand out views of the same
 * array, so a pointer from one can be compared with an element seen through the other.
 */
#include <mvnet/atm_records.h>
#include <mvnet/commands.h>
#include <mvnet/dome_records.h>
#include <mvnet/vca_records.h>
#include <mvnet/vorn_records.h>
#include <mvnet/device_records.h>
#include <mvnet/pdc_records.h>
#include <mvnet/disk_records.h>

namespace mvnet {
namespace {

// A row opens with the read command and its write command, and findCommand() matches either of
// them. The two must therefore not turn up in another row, since the earlier row would hide the
// later one. A record without a write command repeats its read command in the second place, so
// matching setCommand alone does not prove that a command writes. ChannelKind is named just in
// rows whose flag is true; the other rows leave that member at its default.
constexpr CommandInfo kCommands[] = {
    {MVNET_GET_NETCFG_V30, MVNET_SET_NETCFG_V30, 1956, false, "NETCFG_V30"},
    {MVNET_GET_IPALARMINCFG, MVNET_SET_IPALARMINCFG, 2564, false, "IPALARMINCFG"},
    {MVNET_GET_IPALARMOUTCFG, MVNET_SET_IPALARMOUTCFG, 1284, false, "IPALARMOUTCFG"},
    {MVNET_GET_IPPARACFG_V31, MVNET_SET_IPPARACFG_V31, 10660, false, "IPPARACFG_V31"},
    {MVNET_GET_TIMECFG, MVNET_SET_TIMECFG, 24, false, "TIMECFG"},
    {MVNET_GET_PREVIEWCFG_V30, MVNET_SET_PREVIEWCFG_V30, 24, false, "PREVIEWCFG_V30"},
    {MVNET_GET_AUXOUTCFG_V30, MVNET_SET_AUXOUTCFG_V30, 92, false, "AUXOUTCFG_V30"},
    // Per analysis channel (see mvnet::layout::isAnalysisChannelCommand).
    {MVNET_GET_RULECFG, MVNET_SET_RULECFG, 3148, true, "RULECFG"},
    {MVNET_GET_VCA_MASK_REGION, MVNET_SET_VCA_MASK_REGION, 360, true, "VCA_MASK_REGION"},
    {MVNET_GET_VCA_ENTER_REGION, MVNET_SET_VCA_ENTER_REGION, 108, true, "VCA_ENTER_REGION"},
    {MVNET_GET_VCA_DRAW_MODE, MVNET_SET_VCA_DRAW_MODE, 12, true, "VCA_DRAW_MODE"},
    {MVNET_GET_VCA_CTRLCFG, MVNET_SET_VCA_CTRLCFG, 148, false, "VCA_CTRLCFG"},
    // Analyser boxes (per analysis channel) and cash-machine detectors (per detection channel).
    {MVNET_GET_VORN_STREAMCFG, MVNET_SET_VORN_STREAMCFG, 13892, true, "VORN_STREAMCFG"},
    {MVNET_GET_VORN_BEHAVIORCFG, MVNET_SET_VORN_BEHAVIORCFG, 53772, true, "VORN_BEHAVIORCFG"},
    {MVNET_GET_VORN_MASK_REGION, MVNET_SET_VORN_MASK_REGION, 10084, true, "VORN_MASK_REGION"},
    {MVNET_GET_VORN_ENTER_REGION, MVNET_SET_VORN_ENTER_REGION, 3028, true, "VORN_ENTER_REGION"},
    {MVNET_GET_DETECT_RULECFG, MVNET_SET_DETECT_RULECFG, 468, true, "DETECT_RULECFG"},
    {MVNET_GET_COMPRESSCFG_V30, MVNET_SET_COMPRESSCFG_V30, 116, true, "COMPRESSCFG_V30",
     ChannelKind::Channel},
    {MVNET_GET_PICCFG_V30, MVNET_SET_PICCFG_V30, 7752, true, "PICCFG_V30", ChannelKind::Channel},
    {MVNET_GET_RECORDCFG_V30, MVNET_SET_RECORDCFG_V30, 508, true, "RECORDCFG_V30",
     ChannelKind::Channel},
    {MVNET_GET_SHOWSTRING_V30, MVNET_SET_SHOWSTRING_V30, 420, true, "SHOWSTRING_V30",
     ChannelKind::AnalogChannel},
    {MVNET_GET_USERCFG_V30, MVNET_SET_USERCFG_V30, 25348, false, "USERCFG_V30"},
    // Device-wide records of the device page and its settings dialogs.
    {MVNET_GET_DEVICECFG, MVNET_SET_DEVICECFG, 132, false, "DEVICECFG"},
    {MVNET_GET_NTPCFG, MVNET_SET_NTPCFG, 80, false, "NTPCFG"},
    {MVNET_GET_DDNSCFG_V30, MVNET_SET_DDNSCFG_V30, 1900, false, "DDNSCFG_V30"},
    {MVNET_GET_EMAILCFG_V30, MVNET_SET_EMAILCFG_V30, 564, false, "EMAILCFG_V30"},
    {MVNET_GET_NET_DISKCFG, MVNET_SET_NET_DISKCFG, 5508, false, "NET_DISKCFG"},
    {MVNET_GET_ZONEANDDST, MVNET_SET_ZONEANDDST, 68, false, "ZONEANDDST"},
    {MVNET_GET_COMPRESSCFG_AUD, MVNET_SET_COMPRESSCFG_AUD, 8, false, "COMPRESSCFG_AUD"},
    {MVNET_GET_CCDPARAMCFG, MVNET_SET_CCDPARAMCFG, 152, false, "CCDPARAMCFG"},
    {MVNET_GET_NETCFG_OTHER, MVNET_SET_NETCFG_OTHER, 68, false, "NETCFG_OTHER"},
    // Read only: no write command.
    {MVNET_GET_AP_INFO_LIST, MVNET_GET_AP_INFO_LIST, 1048, false, "AP_INFO_LIST"},
    {MVNET_GET_WIFI_CFG, MVNET_SET_WIFI_CFG, 296, false, "WIFI_CFG"},
    {MVNET_GET_WIFI_WORKMODE, MVNET_SET_WIFI_WORKMODE, 8, false, "WIFI_WORKMODE"},
    {MVNET_GET_EXCEPTIONCFG_V30, MVNET_SET_EXCEPTIONCFG_V30, 3204, false, "EXCEPTIONCFG_V30"},
    {mvnet::wire::kGetScaleCfg, mvnet::wire::kSetScaleCfg, 20, false, "SCALECFG"},
    {mvnet::wire::kGetRtspCfg, mvnet::wire::kSetRtspCfg, 60, false, "RTSPCFG"},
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
    // Domes: tracking (master channel or analysis channel), position (the dome's channel) and
    // scenes (per analysis channel).
    {MVNET_GET_TRACK_CFG, MVNET_SET_TRACK_CFG, 156, true, "TRACK_CFG", ChannelKind::Channel},
    {MVNET_GET_PTZPOS, MVNET_SET_PTZPOS, 8, true, "PTZPOS", ChannelKind::Channel},
    {MVNET_GET_POSITION_RULE, MVNET_SET_POSITION_RULE, 3316, true, "POSITION_RULE"},
    // People counting, per analysis channel (seeded by the simulator's counter).
    {MVNET_GET_PDC_RULECFG, MVNET_SET_PDC_RULECFG, 128, true, "PDC_RULECFG"},
    {MVNET_GET_PU_STREAMCFG, MVNET_SET_PU_STREAMCFG, 492, true, "PU_STREAMCFG"},
    {MVNET_GET_CALIBRATION, MVNET_SET_CALIBRATION, 260, true, "CALIBRATION"},
    // Disks and disk groups.
    {MVNET_GET_HDCFG, MVNET_SET_HDCFG, 4760, false, "HDCFG"},
    {MVNET_GET_HDGROUP_CFG, MVNET_SET_HDGROUP_CFG, 1224, false, "HDGROUP_CFG"},
};

}  // namespace

// The span takes its length from the array, so a new row is seen here and in findCommand() without
// a count to update. The array has static storage, so the span stays valid while the program runs.
std::span<const CommandInfo> commandTable() { return kCommands; }

// For example, the number of MVNET_SET_TIMECFG passes over four rows and returns the fifth, the
// same row that MVNET_GET_TIMECFG gives. The caller compares the number with the row's two
// commands if it has to tell a read from a write.
const CommandInfo* findCommand(uint32_t command) {
  // Bound by reference: the address returned must be that of the array element, not of a copy that
  // ends with the loop.
  for (const auto& c : kCommands)
    if (c.getCommand == command || c.setCommand == command) return &c;
  // An unknown number is an ordinary result, so callers test for null before they use the row.
  return nullptr;
}

}  // namespace mvnet
