/*
 * Builds the default configuration records for serial ports, alarm inputs and outputs, ATM
 * settings and the PTZ protocol list. portAlarmDefaultRecord maps a get command to a builder; each
 * builder starts from a zeroed buffer of fixed size, puts that size in the first word and then
 * writes its fields at named offsets. Some stretches between the fields get a running filler
 * pattern instead of zeros. The remaining functions work out which alarm slots a configuration
 * uses and whether a user entry holds a right. Nothing here keeps state between calls.
 */
#include "port_alarm_records.h"
#include "record_bytes.h"

#include <mvnet/atm_records.h>
#include <mvnet/channel_records.h>
#include <mvnet/commands.h>
#include <mvnet/port_alarm_records.h>

#include <algorithm>
#include <cstring>

namespace mvdevsim::detail {

using namespace mvnet::portrec;
using mvnet::chanrec::wr16;
using mvnet::chanrec::wr32;

namespace {

constexpr uint8_t kPortFillStep = 5;  // the fillers' step in port and alarm records

std::vector<uint8_t> rs232() {
  std::vector<uint8_t> r(kRs232Size, 0);
  wr32(r.data(), kRs232Size);
  wr32(r.data() + kRsBaud, 9);  // 9600
  r[kRsDataBits] = 3;           // 8 bits
  r[kRsStopBits] = 0;
  r[kRsParity] = 0;
  r[kRsFlow] = 0;
  wr32(r.data() + kRsWorkMode, 0);
  // Each filler stretch of this record has its own start value (0x21, 0x41, 0x51), and the
  // 128-byte ones begin right behind an address field.
  fill(r.data() + 16, 84, 0x21, kPortFillStep);
  text(r.data() + kPppRemoteIp, kPppIpSize, "10.0.0.1");
  fill(r.data() + kPppRemoteIp + kPppIpSize, 128, 0x41, kPortFillStep);
  text(r.data() + kPppLocalIp, kPppIpSize, "10.0.0.2");
  fill(r.data() + kPppLocalIp + kPppIpSize, 128, 0x51, kPortFillStep);
  text(r.data() + kPppMask, kPppIpSize, "255.255.255.0");
  text(r.data() + kPppUser, kPppUserSize, "ppp");
  text(r.data() + kPppPassword, kPppPasswordSize, "dial");
  wr32(r.data() + kPppMtu, 1500);
  text(r.data() + kPppPhone, kPppPhoneSize, "5550100");
  return r;
}

std::vector<uint8_t> decoder(int32_t channel) {
  std::vector<uint8_t> r(kDecoderSize, 0);
  wr32(r.data(), kDecoderSize);
  wr32(r.data() + kDecBaud, 9);
  r[kDecDataBits] = 3;
  // This is an index into defaultPtzProtocolList, so reordering the names there changes what it
  // means.
  wr16(r.data() + kDecProtocol, 3);  // Pelco-p in the default list
  // Only the low byte of the channel is kept: channel 300 gives address 44.
  wr16(r.data() + kDecAddress, static_cast<uint16_t>(channel & 0xFF));
  // Runs after the fields above, so a field placed at byte 16 or later would be overwritten.
  fill(r.data() + 16, kDecoderSize - 16, uint8_t(channel), kPortFillStep);
  return r;
}

// The index goes into the name and into the filler starts, so records of different inputs differ:
// input 3 is "alarm-in 3" and its last filler starts at 0x63.
std::vector<uint8_t> alarmIn(int32_t index) {
  std::vector<uint8_t> r(kAlarmInSize, 0);
  wr32(r.data(), kAlarmInSize);
  text(r.data() + kAiName, kAiNameSize, "alarm-in " + std::to_string(index));
  r[kAiHandlingOn] = 1;
  wr32(r.data() + kAiHandling, 0x1);
  week(r.data() + kAiSchedule);
  fill(r.data() + 556, 192, uint8_t(index), kPortFillStep);  // between the preset numbers and the cruise calls
  fill(r.data() + kAiTrack + 64, 16, uint8_t(0x60 + index), kPortFillStep);
  return r;
}

std::vector<uint8_t> alarmOut(int32_t index) {
  std::vector<uint8_t> r(kAlarmOutSize, 0);
  wr32(r.data(), kAlarmOutSize);
  text(r.data() + kAoName, kAoNameSize, "alarm-out " + std::to_string(index));
  wr32(r.data() + kAoDelay, 1);
  week(r.data() + kAoSchedule);
  fill(r.data() + kAoSchedule + 224, 16, uint8_t(0x70 + index), kPortFillStep);
  return r;
}

std::vector<uint8_t> atmFrame() {
  using namespace mvnet::atmrec;
  std::vector<uint8_t> r(kFrameSize, 0);
  wr32(r.data(), kFrameSize);
  text(r.data() + kFfIp, kFfIpSize, "10.1.1.9");
  wr32(r.data() + kFfType, 2);
  wr32(r.data() + kFfFlagStart, 1);
  wr32(r.data() + kFfFlagLength, 4);
  text(r.data() + kFfFlagContent, kFfFlagContentSize, "ATM1");
  // Codes C0 to C4, each in its own slot of kFfCodeSize bytes.
  for (int k = 0; k < 5; ++k) text(r.data() + kFfCodes + k * kFfCodeSize, kFfCodeSize, "C" + std::to_string(k));
  return r;
}

std::vector<uint8_t> atmFrameV30() {
  using namespace mvnet::atmrec;
  std::vector<uint8_t> r(kFrameV30Size, 0);
  wr32(r.data(), kFrameV30Size);
  r[kFvOn] = 1;
  r[kFvInputMode] = 0;
  text(r.data() + kFvIp, kFvIpSize, "10.1.1.9");
  wr16(r.data() + kFvPort, 7000);
  wr32(r.data() + kFvProtocol, 2);
  fill(r.data() + 6, 34, 0x13, kPortFillStep);
  // actionRule(kFvActionCount) is the offset one past the last action rule, so this covers exactly
  // the gap between the rules and kFvAmount.
  fill(r.data() + actionRule(kFvActionCount), kFvAmount - actionRule(kFvActionCount), 0x31, kPortFillStep);  // kept as read
  fill(r.data() + 1704, kFrameV30Size - 1704, 0x57, kPortFillStep);
  return r;
}

std::vector<uint8_t> atmProtocols() {
  using namespace mvnet::atmrec;
  std::vector<uint8_t> r(kProtocolListSize, 0);
  wr32(r.data(), kProtocolListSize);
  const char* tables[4][3] = {{"NCR-net", "DIEBOLD-net", "WINCOR-net"},
                              {"NCR-com", "DIEBOLD-com", "WINCOR-com"},
                              {"Net-A", "Net-B", "Net-C"},
                              {"Com-A", "Com-B", "Com-C"}};
  // Four tables, each with its entry count in front. Ids are table * 10 + position + 1, so the
  // second entry of the third table is 22 and no id occurs twice among them.
  for (int t = 0; t < 4; ++t) {
    wr32(r.data() + kPlTables[t], 3);
    for (int i = 0; i < 3; ++i) {
      uint8_t* e = r.data() + protocolEntry(kPlTables[t], i);
      wr32(e, static_cast<uint32_t>(t * 10 + i + 1));
      text(e + 4, kPlNameSize, tables[t][i]);
    }
  }
  // The custom protocol stands outside the four tables and is not part of their counts.
  wr32(r.data() + kPlCustom, kCustomProtocol);
  text(r.data() + kPlCustom + 4, kPlNameSize, "自定义");
  return r;
}

std::vector<uint8_t> atmPort() {
  std::vector<uint8_t> r(mvnet::atmrec::kPortSize, 0);
  wr32(r.data(), static_cast<uint32_t>(r.size()));
  wr16(r.data() + mvnet::atmrec::kPortValue, 9000);
  return r;
}

}  // namespace

// The index matters to the decoder and the two alarm records; the others are the same for every
// index. A command not listed gives nullopt, which tells the caller that no default is kept here.
std::optional<std::vector<uint8_t>> portAlarmDefaultRecord(uint32_t getCommand, int32_t index) {
  switch (getCommand) {
    case MVNET_GET_RS232CFG_V30: return rs232();
    case MVNET_GET_DECODERCFG_V30: return decoder(index);
    case MVNET_GET_ALARMINCFG_V30: return alarmIn(index);
    case MVNET_GET_ALARMOUTCFG_V30: return alarmOut(index);
    case mvnet::atmrec::kGetFrameFormat: return atmFrame();
    case mvnet::atmrec::kGetFrameFormatV30: return atmFrameV30();
    case mvnet::atmrec::kGetProtocolList: return atmProtocols();
    case mvnet::atmrec::kGetPort: return atmPort();
    default: return std::nullopt;
  }
}

namespace {
// The simulator's IP alarm blocks fill their first entries, each naming an IP device.
std::vector<int32_t> inUse(int local, int ip, int ipCapacity) {
  // Slots 0 to 31 belong to local alarms, and IP alarms begin at 32 however few local ones there
  // are: 4 local and 2 IP give 0, 1, 2, 3, 32, 33. Clamping turns negative counts into none and
  // cuts off those beyond a block's capacity.
  std::vector<int32_t> v;
  for (int i = 0; i < std::clamp(local, 0, 32); ++i) v.push_back(i);
  for (int n = 0; n < std::clamp(ip, 0, ipCapacity); ++n) v.push_back(32 + n);
  return v;
}
}  // namespace

std::vector<int32_t> alarmInputsInUse(const DeviceConfig& cfg) {
  // The capacity is what remains after the 32 local slots, so every index returned stays below
  // kAlarmInSlots.
  return inUse(cfg.alarmIn, cfg.ipAlarmIn, kAlarmInSlots - 32);
}
std::vector<int32_t> alarmOutputsInUse(const DeviceConfig& cfg) {
  return inUse(cfg.alarmOut, cfg.ipAlarmOut, kAlarmOutSlots - 32);
}

// An entry's number equals its position in names, and the count of 8 is written after the loop
// from the same counter, so adding a name needs no other change here.
std::vector<uint8_t> defaultPtzProtocolList() {
  std::vector<uint8_t> l(kPtzListSize, 0);
  wr32(l.data(), kPtzListSize);
  const char* names[] = {"YouLi", "LiLin-1016", "LiLin-820", "Pelco-p", "DM DynaColor", "HD600",
                         "JC-4116", "Pelco-d WX"};
  int n = 0;
  for (const char* name : names) {
    uint8_t* e = l.data() + ptzEntry(n);
    wr32(e, static_cast<uint32_t>(n));
    text(e + 4, kPtzNameSize, name);
    ++n;
  }
  wr32(l.data() + kPtzCount, static_cast<uint32_t>(n));
  return l;
}

// Entry 0 holds every right, whatever the table contains. For the others, right is a byte offset
// within the user's entry, and a nonzero byte there grants it.
bool userHasRight(const std::vector<uint8_t>& table, int entry, size_t right) {
  using namespace mvnet::chanrec;
  if (entry == 0) return true;
  // A table of the wrong size or an index out of range means no right. The limit on right also
  // keeps the lookup from running into the next user's entry.
  if (table.size() != kUserCfgSize || entry < 0 || entry >= kUserCount || right >= kUserEntrySize)
    return false;
  return table[userEntry(entry) + right] != 0;
}

}  // namespace mvdevsim::detail
