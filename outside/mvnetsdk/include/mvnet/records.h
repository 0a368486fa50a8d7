// Fixed-size little-endian records exchanged with network devices. The client and the device
// simulator both include this one definition; nothing here may change size.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Login result: what a device tells about itself.
struct MVNET_DEVICEINFO_V30 {
  char serialNumber[48];
  uint8_t alarmInCount;
  uint8_t alarmOutCount;
  uint8_t diskCount;
  uint8_t deviceType;
  uint8_t analogChannelCount;
  uint8_t startChannel;
  uint8_t audioChannelCount;
  uint8_t ipChannelCount;
  uint8_t reserved[24];
};
static_assert(sizeof(MVNET_DEVICEINFO_V30) == 80);
static_assert(offsetof(MVNET_DEVICEINFO_V30, alarmInCount) == 48);
static_assert(offsetof(MVNET_DEVICEINFO_V30, ipChannelCount) == 55);

// The sender of an alarm message, as the message callback receives it.
struct MVNET_ALARMER {
  int32_t loginId;  // login of this client on the sender, -1 when it came through the listener
  uint8_t loginIdValid;
  uint8_t serialValid;
  uint8_t nameValid;
  uint8_t macValid;
  uint8_t ipValid;
  uint8_t portValid;
  uint8_t reserved1[2];
  char serialNumber[48];
  uint16_t port;
  uint8_t reserved2[2];
  char deviceName[32];
  uint8_t mac[6];
  uint8_t reserved3[2];
  char deviceIP[128];
};
static_assert(sizeof(MVNET_ALARMER) == 232);
static_assert(offsetof(MVNET_ALARMER, serialNumber) == 12);
static_assert(offsetof(MVNET_ALARMER, deviceName) == 64);
static_assert(offsetof(MVNET_ALARMER, mac) == 96);
static_assert(offsetof(MVNET_ALARMER, deviceIP) == 104);

// One IP device a recorder takes IP channels from.
struct MVNET_IPDEVINFO {
  uint8_t inUse;
  uint8_t protocolType;
  uint8_t reserved1[2];
  char userName[32];
  char password[16];
  char domainName[64];
  char ipAddress[16];
  uint8_t reserved2[128];
  uint16_t port;
  uint8_t reserved3[34];
};
static_assert(sizeof(MVNET_IPDEVINFO) == 296);
static_assert(offsetof(MVNET_IPDEVINFO, ipAddress) == 116);
static_assert(offsetof(MVNET_IPDEVINFO, port) == 260);

struct MVNET_IPCHANINFO {
  uint8_t online;
  uint8_t ipDeviceNumber;  // 1..32, 0 = not configured
  uint8_t channelOnDevice;
  uint8_t reserved[33];
};
static_assert(sizeof(MVNET_IPCHANINFO) == 36);

struct MVNET_IPPARACFG_V31 {
  uint32_t size;
  MVNET_IPDEVINFO devices[32];
  uint8_t analogEnable[32];
  MVNET_IPCHANINFO channels[32];
  uint8_t reserved[10660 - 4 - 32 * 296 - 32 - 32 * 36];
};
static_assert(sizeof(MVNET_IPPARACFG_V31) == 10660);
static_assert(offsetof(MVNET_IPPARACFG_V31, analogEnable) == 9476);
static_assert(offsetof(MVNET_IPPARACFG_V31, channels) == 9508);

// One IP alarm input or output: which IP device and which of its alarm ports.
struct MVNET_IPALARMINFO {
  uint8_t ipDeviceNumber;  // 0 = not used
  uint8_t alarmOnDevice;
  uint8_t reserved[18];
};
static_assert(sizeof(MVNET_IPALARMINFO) == 20);

struct MVNET_IPALARMINCFG {
  uint32_t size;
  MVNET_IPALARMINFO inputs[128];
};
static_assert(sizeof(MVNET_IPALARMINCFG) == 2564);

struct MVNET_IPALARMOUTCFG {
  uint32_t size;
  MVNET_IPALARMINFO outputs[64];
};
static_assert(sizeof(MVNET_IPALARMOUTCFG) == 1284);

// Analysis ability and control records; their callers read them as bytes at fixed offsets.
struct MVNET_VCA_DEV_ABILITY {
  uint8_t data[44];
};
static_assert(sizeof(MVNET_VCA_DEV_ABILITY) == 44);
struct MVNET_VCA_CTRLCFG {
  uint8_t data[148];
};
static_assert(sizeof(MVNET_VCA_CTRLCFG) == 148);

// A hardware decoder's state: MVNET_MATRIX_DEVICE_STATUS (mvnet/records_matrix_status.h).

#pragma pack(pop)

// Byte offsets inside records that are otherwise carried as raw blocks.
namespace mvnet::layout {
constexpr size_t kNetCfgSize = 1956;
constexpr size_t kNetCfgMulticastOffset = 1408;  // char[16]
}  // namespace mvnet::layout

// --- Alarm records, device commands and PTZ (one block; nothing above depends on it) ---
#pragma pack(push, 1)

// Alarm 0x1100: an alarm of an older device, 16 entries per list.
struct MVNET_ALARMINFO {
  int32_t alarmType;
  int32_t alarmInputNumber;
  int32_t alarmOutputStatus[4];
  int32_t alarmRelateChannel[16];  // triggered recordings
  int32_t channel[16];
  int32_t diskNumber[16];
};
static_assert(sizeof(MVNET_ALARMINFO) == 216);
static_assert(offsetof(MVNET_ALARMINFO, alarmRelateChannel) == 24);
static_assert(offsetof(MVNET_ALARMINFO, channel) == 88);
static_assert(offsetof(MVNET_ALARMINFO, diskNumber) == 152);

// Alarm 0x4000: 96 outputs, 64 channels, 33 disks, one flag byte each.
struct MVNET_ALARMINFO_V30 {
  int32_t alarmType;
  int32_t alarmInputNumber;
  uint8_t alarmOutputStatus[96];
  uint8_t alarmRelateChannel[64];
  uint8_t channel[64];
  uint8_t diskNumber[33];
  uint8_t reserved[3];
};
static_assert(sizeof(MVNET_ALARMINFO_V30) == 268);
static_assert(offsetof(MVNET_ALARMINFO_V30, alarmRelateChannel) == 104);
static_assert(offsetof(MVNET_ALARMINFO_V30, channel) == 168);
static_assert(offsetof(MVNET_ALARMINFO_V30, diskNumber) == 232);

// Alarm 0x1102: an analysis rule fired. On the wire the record is 340 bytes (the last four, the
// picture slot, zero) followed by `pictureLength` bytes of JPEG; the message callback receives
// this in-memory form, whose picture pointer (wider on 64-bit) points at the library's copy of
// the picture for the time of the callback.
struct MVNET_VCA_RULE_ALARM {
  uint32_t size;
  int32_t relativeTime;
  int32_t absoluteTime;
  uint8_t ruleId;
  uint8_t reserved1[3];
  char ruleName[32];
  int32_t eventType;
  uint8_t eventParam[84];
  uint8_t reserved2[8];
  int32_t targetId;
  float targetRect[4];  // x, y, width, height
  uint8_t reserved3[4];
  char deviceIP[16];
  uint8_t reserved4[128];
  uint16_t devicePort;
  uint8_t channel;
  uint8_t reserved5;
  uint32_t pictureLength;
  uint8_t reserved6[16];
  uint8_t* picture;
};
static_assert(offsetof(MVNET_VCA_RULE_ALARM, ruleId) == 12);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, ruleName) == 16);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, eventType) == 48);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, eventParam) == 52);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, targetId) == 144);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, targetRect) == 148);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, deviceIP) == 168);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, devicePort) == 312);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, channel) == 314);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, pictureLength) == 316);
static_assert(offsetof(MVNET_VCA_RULE_ALARM, picture) == 336);
static_assert(sizeof(MVNET_VCA_RULE_ALARM) == 336 + sizeof(void*));

// Alarm 0x1103: people counting.
struct MVNET_PDC_ALARM {
  uint32_t size;
  uint8_t mode;  // 0 single frame, 1 time span
  uint8_t channel;
  uint8_t reserved1[2];
  char deviceIP[16];
  uint8_t deviceIPv6[128];
  uint16_t devicePort;
  uint8_t deviceChannel;
  uint8_t reserved2;
  int32_t startTime[6];  // year, month, day, hour, minute, second
  int32_t endTime[6];
  uint8_t reserved3[92];
  int32_t leaveCount;
  int32_t enterCount;
  uint8_t reserved4[40];
};
static_assert(sizeof(MVNET_PDC_ALARM) == 344);
static_assert(offsetof(MVNET_PDC_ALARM, deviceIP) == 8);
static_assert(offsetof(MVNET_PDC_ALARM, devicePort) == 152);
static_assert(offsetof(MVNET_PDC_ALARM, deviceChannel) == 154);
static_assert(offsetof(MVNET_PDC_ALARM, startTime) == 156);
static_assert(offsetof(MVNET_PDC_ALARM, endTime) == 180);
static_assert(offsetof(MVNET_PDC_ALARM, leaveCount) == 296);
static_assert(offsetof(MVNET_PDC_ALARM, enterCount) == 300);

// Alarm 0x1500: a transaction card.
struct MVNET_TRADEINFO {
  uint8_t reserved[40];
  char cardNumber[48];
};
static_assert(sizeof(MVNET_TRADEINFO) == 88);

// Alarm 0x4002: the IP-channel parameters changed (no size word).
struct MVNET_IPPARA_ALARM_V31 {
  MVNET_IPDEVINFO devices[32];
  uint8_t analogEnable[32];
  MVNET_IPCHANINFO channels[32];
  MVNET_IPALARMINFO alarmInputs[128];
  MVNET_IPALARMINFO alarmOutputs[64];
};
static_assert(sizeof(MVNET_IPPARA_ALARM_V31) == 14496);
static_assert(offsetof(MVNET_IPPARA_ALARM_V31, analogEnable) == 9472);
static_assert(offsetof(MVNET_IPPARA_ALARM_V31, channels) == 9504);
static_assert(offsetof(MVNET_IPPARA_ALARM_V31, alarmInputs) == 10656);
static_assert(offsetof(MVNET_IPPARA_ALARM_V31, alarmOutputs) == 13216);

// The older IP device entry (232 bytes) of alarm 0x4001.
struct MVNET_IPDEVINFO_OLD {
  int32_t enable;
  char userName[32];
  char password[16];
  char ipAddress[16];
  uint8_t ipv6[128];
  uint16_t port;
  uint8_t reserved[34];
};
static_assert(sizeof(MVNET_IPDEVINFO_OLD) == 232);

// Alarm 0x4001: the IP-channel parameters changed, older form.
struct MVNET_IPPARA_ALARM {
  MVNET_IPDEVINFO_OLD devices[32];
  uint8_t analogEnable[32];
  MVNET_IPCHANINFO channels[32];
  MVNET_IPALARMINFO alarmInputs[128];
  MVNET_IPALARMINFO alarmOutputs[64];
};
static_assert(sizeof(MVNET_IPPARA_ALARM) == 12448);
static_assert(offsetof(MVNET_IPPARA_ALARM, analogEnable) == 7424);
static_assert(offsetof(MVNET_IPPARA_ALARM, channels) == 7456);
static_assert(offsetof(MVNET_IPPARA_ALARM, alarmInputs) == 8608);
static_assert(offsetof(MVNET_IPPARA_ALARM, alarmOutputs) == 11168);

// Record 118/119: the device clock.
struct DEVICE_TIME {
  uint32_t year;
  uint32_t month;
  uint32_t day;
  uint32_t hour;
  uint32_t minute;
  uint32_t second;
};
static_assert(sizeof(DEVICE_TIME) == 24);

// Records 120/121 and 140/141: preview and auxiliary-output settings.
struct MVNET_PREVIEWCFG_V30 {
  uint32_t size;
  uint8_t previewNumber;
  uint8_t enableAudio;
  uint16_t switchTime;
  uint8_t previewOrder[16];
};
static_assert(sizeof(MVNET_PREVIEWCFG_V30) == 24);

struct MVNET_AUXOUTCFG_V30 {
  uint32_t size;
  uint32_t auxSwitchTime;
  uint32_t alarmChanSwitchTime;
  uint32_t alarmOutChannel;
  uint8_t reserved1[12];
  uint8_t auxOrder;
  uint8_t reserved2[63];
};
static_assert(sizeof(MVNET_AUXOUTCFG_V30) == 92);
static_assert(offsetof(MVNET_AUXOUTCFG_V30, auxOrder) == 28);

// One channel of the work state.
struct MVNET_CHANNELSTATE_V30 {
  uint8_t recordState;    // 0 not recording, 1 recording
  uint8_t signalState;    // 0 normal, 1 lost
  uint8_t hardwareState;  // 0 normal, 1 abnormal
  uint8_t reserved1;
  uint32_t bitRate;       // bit/s
  uint32_t linkCount;
  char clientIP[6][144];  // each the IPv4 text first
  uint32_t ipLinkCount;
  uint8_t reserved2[12];
};
static_assert(sizeof(MVNET_CHANNELSTATE_V30) == 892);
static_assert(offsetof(MVNET_CHANNELSTATE_V30, clientIP) == 12);
static_assert(offsetof(MVNET_CHANNELSTATE_V30, ipLinkCount) == 876);

struct MVNET_DISKSTATE {
  uint32_t capacity;  // MB
  uint32_t freeSpace;  // MB
  uint32_t state;     // 0 active, 1 sleeping, 2 abnormal
};
static_assert(sizeof(MVNET_DISKSTATE) == 12);

// The work state of MVNET_GetDVRWorkState_V30.
struct DEVICE_WORK_STATE {
  uint32_t deviceState;  // 0 normal, 1 CPU load too high, 2 hardware error
  MVNET_DISKSTATE disks[33];
  MVNET_CHANNELSTATE_V30 channels[64];
  uint8_t alarmInStates[160];
  uint8_t alarmOutStates[96];
  uint32_t localDisplay;
  uint8_t audioChanStates[2];  // 0 free, 1 in use, 255 not present
  uint8_t reserved[10];
};
static_assert(sizeof(DEVICE_WORK_STATE) == 57760);
static_assert(offsetof(DEVICE_WORK_STATE, channels) == 400);
static_assert(offsetof(DEVICE_WORK_STATE, alarmInStates) == 57488);
static_assert(offsetof(DEVICE_WORK_STATE, alarmOutStates) == 57648);
static_assert(offsetof(DEVICE_WORK_STATE, localDisplay) == 57744);
static_assert(offsetof(DEVICE_WORK_STATE, audioChanStates) == 57748);

// MVNET_GetAlarmOut_V30: one state byte per alarm output (0..31 local, 32..95 IP).
struct MVNET_ALARMOUTSTATUS_V30 {
  uint8_t output[96];
};
static_assert(sizeof(MVNET_ALARMOUTSTATUS_V30) == 96);

// A cruise route as MVNET_GetPTZCruise reads it: 32 points.
struct MVNET_CRUISE_POINT {
  uint8_t presetNumber;
  uint8_t dwell;
  uint8_t speed;
  uint8_t reserved;
};
struct MVNET_CRUISE_RET {
  MVNET_CRUISE_POINT points[32];
};
static_assert(sizeof(MVNET_CRUISE_RET) == 128);

// The rectangle of a select-and-zoom: corners scaled to 0..255 of the picture, then the drag
// direction.
struct SEL_ZOOM_FRAME {
  int32_t startX;
  int32_t startY;
  int32_t endX;
  int32_t endY;
  int32_t counter;
};
static_assert(sizeof(SEL_ZOOM_FRAME) == 20);

// A JPEG picture's size code (0 CIF, 1 QCIF, 2 4CIF, 3 UXGA, 4 SVGA, 5 HD720p, 6 VGA, 7 XVGA,
// 8 HD900p) and quality code (0 best, 1 better, 2 normal).
struct MVNET_JPEGPARA {
  uint16_t wPicSize;
  uint16_t wPicQuality;
};
static_assert(sizeof(MVNET_JPEGPARA) == 4);

#pragma pack(pop)

namespace mvnet::layout {
// Alarm commands of the message callback.
constexpr int32_t kAlarm = 0x1100;
constexpr int32_t kAlarmVcaRule = 0x1102;
constexpr int32_t kAlarmPdc = 0x1103;
constexpr int32_t kAlarmTradeInfo = 0x1500;
constexpr int32_t kAlarmV30 = 0x4000;
constexpr int32_t kAlarmIpParaOld = 0x4001;
constexpr int32_t kAlarmIpParaV31 = 0x4002;
// Bytes of a 0x1102 record on the wire, before its picture.
constexpr size_t kVcaRuleAlarmWireSize = 340;
// Largest picture of a 0x1102 alarm that the library takes.
constexpr uint32_t kMaxAlarmPicture = 512 * 1024;
// Ability types of MVNET_GetDeviceAbility and their output sizes.
constexpr uint32_t kAbilityVcaDev = 256;
constexpr size_t kAbilityVcaDevSize = 44;
constexpr uint32_t kAbilitySdkLog = 529;
constexpr size_t kAbilitySdkLogSize = 88;
}  // namespace mvnet::layout

#include <mvnet/vca_records.h>
// Serial-port, PTZ-decoder and alarm records, and the PTZ protocol list: byte layouts in
// mvnet/port_alarm_records.h; their sizes, which device and client must agree on, here.
#include <mvnet/port_alarm_records.h>

#pragma pack(push, 1)
struct MVNET_RS232CFG_V30 {
  uint8_t bytes[492];
};
struct MVNET_DECODERCFG_V30 {
  uint8_t bytes[784];
};
struct MVNET_ALARMINCFG_V30 {
  uint8_t bytes[1020];
};
struct MVNET_ALARMOUTCFG_V30 {
  uint8_t bytes[280];
};
struct MVNET_PTZ_PROTOCOL {
  uint32_t type;
  char name[16];  // not necessarily terminated
};
struct PTZ_PROTOCOL_LIST {
  uint32_t size;
  MVNET_PTZ_PROTOCOL protocols[200];
  uint32_t count;  // may exceed the entries the list holds
  uint8_t reserved[8];
};
#pragma pack(pop)
static_assert(sizeof(MVNET_RS232CFG_V30) == mvnet::portrec::kRs232Size);
static_assert(sizeof(MVNET_DECODERCFG_V30) == mvnet::portrec::kDecoderSize);
static_assert(sizeof(MVNET_ALARMINCFG_V30) == mvnet::portrec::kAlarmInSize);
static_assert(sizeof(MVNET_ALARMOUTCFG_V30) == mvnet::portrec::kAlarmOutSize);
static_assert(sizeof(PTZ_PROTOCOL_LIST) == mvnet::portrec::kPtzListSize);
static_assert(offsetof(PTZ_PROTOCOL_LIST, count) == mvnet::portrec::kPtzCount);

// Cash-machine transaction records: byte layouts in mvnet/atm_records.h.
#include <mvnet/atm_records.h>

#pragma pack(push, 1)
struct ATM_FRAME_FORMAT {
  uint8_t bytes[192];
};
struct ATM_FRAME_FORMAT_V30 {
  uint8_t bytes[2084];
};
struct ATM_PROTOCOL_LIST {
  uint8_t bytes[36920];
};
#pragma pack(pop)
static_assert(sizeof(ATM_FRAME_FORMAT) == mvnet::atmrec::kFrameSize);
static_assert(sizeof(ATM_FRAME_FORMAT_V30) == mvnet::atmrec::kFrameV30Size);
static_assert(sizeof(ATM_PROTOCOL_LIST) == mvnet::atmrec::kProtocolListSize);

// Hardware decoders.
#include <mvnet/records_matrix.h>
#include <mvnet/records_matrix_status.h>

// Analyser boxes' time slots and the cash-machine detection rule.
#include <mvnet/vorn_records.h>
