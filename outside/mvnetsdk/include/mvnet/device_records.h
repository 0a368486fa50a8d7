// Device-wide configuration records (channel 0): device and network parameters, the settings
// dialogs behind the device page, wireless, exceptions, picture scaling and RTSP. Fixed sizes,
// little-endian; the client and the device simulator share this one definition.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MVNET_GET_DEVICECFG = 100;
constexpr uint32_t MVNET_SET_DEVICECFG = 101;
constexpr uint32_t MVNET_GET_ZONEANDDST = 128;
constexpr uint32_t MVNET_SET_ZONEANDDST = 129;
constexpr uint32_t MVNET_GET_NTPCFG = 224;
constexpr uint32_t MVNET_SET_NTPCFG = 225;
constexpr uint32_t MVNET_GET_NETCFG_OTHER = 244;
constexpr uint32_t MVNET_SET_NETCFG_OTHER = 245;
constexpr uint32_t MVNET_GET_AP_INFO_LIST = 305;
constexpr uint32_t MVNET_SET_WIFI_CFG = 306;
constexpr uint32_t MVNET_GET_WIFI_CFG = 307;
constexpr uint32_t MVNET_SET_WIFI_WORKMODE = 308;
constexpr uint32_t MVNET_GET_WIFI_WORKMODE = 309;
constexpr uint32_t MVNET_GET_DDNSCFG_V30 = 1010;
constexpr uint32_t MVNET_SET_DDNSCFG_V30 = 1011;
constexpr uint32_t MVNET_GET_EMAILCFG_V30 = 1012;
constexpr uint32_t MVNET_SET_EMAILCFG_V30 = 1013;
constexpr uint32_t MVNET_GET_EXCEPTIONCFG_V30 = 1034;
constexpr uint32_t MVNET_SET_EXCEPTIONCFG_V30 = 1035;
constexpr uint32_t MVNET_GET_NET_DISKCFG = 1038;
constexpr uint32_t MVNET_SET_NET_DISKCFG = 1039;
constexpr uint32_t MVNET_GET_COMPRESSCFG_AUD = 1058;
constexpr uint32_t MVNET_SET_COMPRESSCFG_AUD = 1059;
constexpr uint32_t MVNET_GET_CCDPARAMCFG = 1067;
constexpr uint32_t MVNET_SET_CCDPARAMCFG = 1068;

namespace mvnet::wire {
// The scale and RTSP records have calls of their own; on the wire they travel as configuration
// records under these numbers, which no device command uses.
constexpr uint32_t kGetScaleCfg = 0x8001;
constexpr uint32_t kSetScaleCfg = 0x8002;
constexpr uint32_t kGetRtspCfg = 0x8003;
constexpr uint32_t kSetRtspCfg = 0x8004;
}  // namespace mvnet::wire

#pragma pack(push, 1)

// Record 100/101: name, remote-control ID, recycle recording and what the device is.
struct MVNET_DEVICECFG {
  uint32_t size;
  char deviceName[32];  // not necessarily terminated
  uint32_t remoteControlId;
  uint32_t recycleRecord;  // 0 no, 1 yes
  char serialNumber[48];
  uint32_t softwareVersion;  // top byte 0: major << 16 | minor; else major.minor.build bytes
  uint32_t softwareBuildDate;  // yy << 16 | mm << 8 | dd
  uint32_t dspSoftwareVersion;
  uint32_t dspSoftwareBuildDate;
  uint32_t panelVersion;
  uint32_t hardwareVersion;
  uint8_t alarmInCount;
  uint8_t alarmOutCount;
  uint8_t reserved1[4];
  uint8_t diskCount;
  uint8_t deviceType;
  uint8_t channelCount;
  uint8_t reserved2[7];
};
static_assert(sizeof(MVNET_DEVICECFG) == 132);
static_assert(offsetof(MVNET_DEVICECFG, serialNumber) == 44);
static_assert(offsetof(MVNET_DEVICECFG, softwareVersion) == 92);
static_assert(offsetof(MVNET_DEVICECFG, alarmInCount) == 116);
static_assert(offsetof(MVNET_DEVICECFG, diskCount) == 122);
static_assert(offsetof(MVNET_DEVICECFG, channelCount) == 124);

// The picture scaling of the two video outputs: 0 off, 1 on.
struct MVNET_SCALECFG {
  uint32_t size;
  uint32_t majorScale;
  uint32_t minorScale;
  uint8_t reserved[8];
};
static_assert(sizeof(MVNET_SCALECFG) == 20);

struct MVNET_RTSPCFG {
  uint32_t size;
  uint16_t rtspPort;
  uint8_t reserved[54];
};
static_assert(sizeof(MVNET_RTSPCFG) == 60);
static_assert(offsetof(MVNET_RTSPCFG, rtspPort) == 4);

// Records the settings dialogs read and write as bytes at fixed offsets.
template <size_t N>
struct MvnetByteRecord {
  uint8_t data[N];
};
using MVNET_NTPCFG = MvnetByteRecord<80>;
using MVNET_DDNSCFG_V30 = MvnetByteRecord<1900>;
using MVNET_EMAILCFG_V30 = MvnetByteRecord<564>;
using MVNET_NET_DISKCFG = MvnetByteRecord<5508>;
using MVNET_ZONEANDDST = MvnetByteRecord<68>;
using MVNET_COMPRESSCFG_AUD = MvnetByteRecord<8>;
using MVNET_CCDPARAMCFG = MvnetByteRecord<152>;
using MVNET_NETCFG_OTHER = MvnetByteRecord<68>;
using MVNET_AP_INFO_LIST = MvnetByteRecord<1048>;
using MVNET_WIFI_CFG = MvnetByteRecord<296>;
using MVNET_WIFI_WORKMODE = MvnetByteRecord<8>;
using MVNET_EXCEPTIONCFG_V30 = MvnetByteRecord<3204>;
static_assert(sizeof(MVNET_NTPCFG) == 80);
static_assert(sizeof(MVNET_DDNSCFG_V30) == 1900);
static_assert(sizeof(MVNET_EMAILCFG_V30) == 564);
static_assert(sizeof(MVNET_NET_DISKCFG) == 5508);
static_assert(sizeof(MVNET_ZONEANDDST) == 68);
static_assert(sizeof(MVNET_COMPRESSCFG_AUD) == 8);
static_assert(sizeof(MVNET_CCDPARAMCFG) == 152);
static_assert(sizeof(MVNET_NETCFG_OTHER) == 68);
static_assert(sizeof(MVNET_AP_INFO_LIST) == 1048);
static_assert(sizeof(MVNET_WIFI_CFG) == 296);
static_assert(sizeof(MVNET_WIFI_WORKMODE) == 8);
static_assert(sizeof(MVNET_EXCEPTIONCFG_V30) == 3204);

#pragma pack(pop)

// MVNET_NETCFG_V30 (1,956 bytes): address fields are 144-byte slots whose first 16 bytes hold
// the dotted IPv4 text.
namespace mvnet::netcfg {
constexpr size_t kSize = 1956;
constexpr size_t kAddressText = 16;
constexpr size_t kIp = 4, kMask = 148, kInterface = 292, kPort = 296, kMtu = 298, kMac = 300,
                 kAlarmHostIp = 900, kAlarmHostPort = 1048, kDhcp = 1050, kDns1 = 1052,
                 kDns2 = 1196, kPrivateDomain = 1340, kPrivateDomainSize = 64, kHttpPort = 1406,
                 kMulticast = 1408, kGateway = 1552, kPppoe = 1696, kPppoeUser = 1700,
                 kPppoePassword = 1732, kPppoeAddress = 1748;
constexpr uint8_t kNoDhcp = 0xFF;  // the device has no DHCP client
static_assert(kMulticast + 144 == kGateway && kGateway + 144 == kPppoe);
}  // namespace mvnet::netcfg

// MVNET_AP_INFO_LIST: a count and at most 20 access points of 52 bytes.
namespace mvnet::aplist {
constexpr size_t kCount = 4, kEntries = 8, kEntrySize = 52;
constexpr int kMaxEntries = 20;
static_assert(kEntries + kMaxEntries * kEntrySize == sizeof(MVNET_AP_INFO_LIST));
}  // namespace mvnet::aplist
