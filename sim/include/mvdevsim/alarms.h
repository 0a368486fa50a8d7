// Alarm records as a device sends them, for pushing through the simulator's control interface
// (Simulator::pushAlarm, pushAlarmTo). Each builder gives the record's exact wire bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <mvnet/records.h>

namespace mvdevsim {

// The wire bytes of a fixed-size record.
template <class T>
std::vector<uint8_t> recordBytes(const T& record) {
  std::vector<uint8_t> b(sizeof(T));
  std::memcpy(b.data(), &record, sizeof(T));
  return b;
}

// A zeroed record of an alarm command at its wire size (0x1102 without a picture); empty for a
// command that is not an alarm.
std::vector<uint8_t> alarmRecord(int32_t command);

// An analysis alarm (0x1102) on the wire: the first 336 bytes of `record`, four zero bytes, then
// the picture; the record's picture length is set to the picture's size.
std::vector<uint8_t> vcaRuleAlarmWire(const MVNET_VCA_RULE_ALARM& record,
                                      std::span<const uint8_t> picture);

// A JPEG of the live scene of a channel (the picture an analysis alarm carries).
std::vector<uint8_t> alarmPicture(int channel, int width = 352, int height = 288);

}  // namespace mvdevsim
