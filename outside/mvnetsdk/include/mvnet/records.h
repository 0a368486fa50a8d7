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

// A hardware decoder's state.
struct MVNET_MATRIX_DEVICE_STATUS {
  uint8_t reserved1[3364];
  uint8_t talkState;  // bit i: voice channel i in use
  uint8_t reserved2[127];
};
static_assert(sizeof(MVNET_MATRIX_DEVICE_STATUS) == 3492);
static_assert(offsetof(MVNET_MATRIX_DEVICE_STATUS, talkState) == 3364);

#pragma pack(pop)

// Byte offsets inside records that are otherwise carried as raw blocks.
namespace mvnet::layout {
constexpr size_t kNetCfgSize = 1956;
constexpr size_t kNetCfgMulticastOffset = 1408;  // char[16]
}  // namespace mvnet::layout

// The device's clock (read 118, write 119): six values, year in four digits.
struct DEVICE_TIME {
  uint32_t year;
  uint32_t month;
  uint32_t day;
  uint32_t hour;
  uint32_t minute;
  uint32_t second;
};
static_assert(sizeof(DEVICE_TIME) == 24);
