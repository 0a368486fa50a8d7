// Byte layouts of the serial-port, PTZ-decoder and alarm records and of the PTZ protocol list.
// Like the channel records they travel as little-endian bytes sent back as read, so the client
// and the simulator address their fields by offset (mvnet/channel_records.h has rd32/wr32).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvnet::portrec {

// MVNET_RS232CFG_V30: the RS-232 port (first port entry) and the dial-up (PPP) part.
constexpr size_t kRs232Size = 492;
constexpr size_t kRsBaud = 4, kRsDataBits = 8, kRsStopBits = 9, kRsParity = 10, kRsFlow = 11,
                 kRsWorkMode = 12;
constexpr size_t kPppPart = 100, kPppPartSize = kRs232Size - kPppPart;  // 392 bytes
constexpr size_t kPppRemoteIp = 100, kPppLocalIp = 244, kPppMask = 388, kPppIpSize = 16,
                 kPppUser = 404, kPppUserSize = 32, kPppPassword = 436, kPppPasswordSize = 16,
                 kPppMode = 452, kPppCallBack = 453, kPppCallBackMode = 454, kPppEncrypt = 455,
                 kPppMtu = 456, kPppPhone = 460, kPppPhoneSize = 32;

// MVNET_DECODERCFG_V30: a channel's RS-485 port and its PTZ decoder.
constexpr size_t kDecoderSize = 784;
constexpr size_t kDecBaud = 4, kDecDataBits = 8, kDecStopBits = 9, kDecParity = 10, kDecFlow = 11,
                 kDecProtocol = 12, kDecAddress = 14;

// MVNET_ALARMINCFG_V30: one alarm input (index 0..31 local, 32 + n IP entry n).
constexpr size_t kAlarmInSize = 1020;
constexpr int kAlarmInSlots = 160;
constexpr size_t kAiName = 4, kAiNameSize = 32, kAiSensor = 36, kAiHandlingOn = 37,
                 kAiHandling = 40, kAiOutputs = 44, kAiSchedule = 140, kAiRecord = 364,
                 kAiCallPreset = 428, kAiPreset = 492, kAiCallCruise = 748, kAiCruise = 812,
                 kAiCallTrack = 876, kAiTrack = 940;
constexpr uint32_t kAiHandlingBits = 0x1F;  // the five handling bits the client edits

// MVNET_ALARMOUTCFG_V30: one alarm output (index 0..31 local, 32 + n IP entry n).
constexpr size_t kAlarmOutSize = 280;
constexpr int kAlarmOutSlots = 96;
constexpr size_t kAoName = 4, kAoNameSize = 32, kAoDelay = 36, kAoSchedule = 40;

// PTZ_PROTOCOL_LIST: 200 entries {uint32 type code, char[16] name} from 4, the count at 4004.
constexpr size_t kPtzListSize = 4016;
constexpr int kPtzListCapacity = 200;
constexpr size_t kPtzEntries = 4, kPtzEntrySize = 20, kPtzNameSize = 16, kPtzCount = 4004;
constexpr size_t ptzEntry(int i) { return kPtzEntries + size_t(i) * kPtzEntrySize; }

static_assert(kPppPhone + kPppPhoneSize == kRs232Size);
static_assert(kAiTrack + 64 + 16 == kAlarmInSize);
static_assert(kAoSchedule + 224 + 16 == kAlarmOutSize);
static_assert(ptzEntry(kPtzListCapacity) == kPtzCount);

}  // namespace mvnet::portrec
