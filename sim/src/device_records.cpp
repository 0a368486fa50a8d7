// The simulator's device-wide records: what a plain recorder of the configuration would report,
// with a filler in the bytes no client edits so that a client writing back what it did not read
// shows in the record. And the user-table rule for users other than the administrator.
#include <mvnet/channel_records.h>
#include <mvnet/commands.h>
#include <mvnet/device_records.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "channel_records.h"
#include "record_bytes.h"

namespace mvdevsim::detail {

using mvnet::chanrec::wr16;
using mvnet::chanrec::wr32;

namespace {

constexpr uint8_t kDeviceFillStep = 13;  // the fillers' step in device records

// A zeroed record whose first 32-bit word is its own length, so n must be at least 4.
std::vector<uint8_t> sized(size_t n) {
  std::vector<uint8_t> r(n, 0);
  wr32(r.data(), static_cast<uint32_t>(n));
  return r;
}

std::vector<uint8_t> deviceRecord(const DeviceConfig& cfg) {
  MVNET_DEVICECFG d{};
  d.size = sizeof(d);
  text(reinterpret_cast<uint8_t*>(d.deviceName), sizeof(d.deviceName), cfg.name);
  d.remoteControlId = 88;
  d.recycleRecord = 1;
  text(reinterpret_cast<uint8_t*>(d.serialNumber), sizeof(d.serialNumber), cfg.serial);
  // The major number sits in the upper 16 bits and the minor in the lower, so 2 and 1 give
  // 0x20001.
  d.softwareVersion = 2 << 16 | 1;  // V2.1
  // Each part of the date has its own byte: 10, 12 and 31 give 0x0A0C1F.
  d.softwareBuildDate = 10 << 16 | 12 << 8 | 31;
  d.dspSoftwareVersion = 2 << 16 | 1;
  d.dspSoftwareBuildDate = 10 << 16 | 12 << 8 | 31;
  d.panelVersion = 3;
  d.hardwareVersion = 0x10;
  // These counts are single bytes in the record, so a configured value must be 255 or less to come
  // through unchanged.
  d.alarmInCount = static_cast<uint8_t>(cfg.alarmIn);
  d.alarmOutCount = static_cast<uint8_t>(cfg.alarmOut);
  fill(d.reserved1, sizeof(d.reserved1), 0x21, kDeviceFillStep);
  d.diskCount = static_cast<uint8_t>(cfg.disks);
  d.deviceType = static_cast<uint8_t>(cfg.deviceType);
  d.channelCount = static_cast<uint8_t>(cfg.analogChannels);
  fill(d.reserved2, sizeof(d.reserved2), 0x31, kDeviceFillStep);
  const auto* b = reinterpret_cast<const uint8_t*>(&d);
  return {b, b + sizeof(d)};
}

std::vector<uint8_t> networkRecord(const DeviceConfig& cfg) {
  using namespace mvnet::netcfg;
  std::vector<uint8_t> r = sized(kSize);
  uint8_t* p = r.data();
  // Every 144-byte address slot carries bytes past its text that a client must send back.
  for (size_t slot : {kIp, kMask, kAlarmHostIp, kDns1, kDns2, kMulticast, kGateway})
    fill(p + slot + kAddressText, 144 - kAddressText, uint8_t(slot), kDeviceFillStep);
  // Bytes 306 to 899 get their filler before the fields below are written. A field set above this
  // line could be overwritten by it.
  fill(p + 306, 900 - 306, 0x52, kDeviceFillStep);
  text(p + kIp, kAddressText, cfg.address);
  text(p + kMask, kAddressText, "255.255.255.0");
  wr32(p + kInterface, 5);  // 10M/100M/1000M auto
  wr16(p + kPort, cfg.port ? cfg.port : 8000);  // tests listen on a port picked later
  wr16(p + kMtu, 1500);
  // The last byte is the low byte of the port, so devices on neighbouring ports report different
  // addresses: port 8000, which is 0x1F40, ends in 0x40.
  const uint8_t mac[6] = {0x00, 0x40, 0x30, 0x1a, 0x2b, uint8_t(cfg.port & 0xFF)};
  std::memcpy(p + kMac, mac, 6);
  p[kDhcp] = 0;
  p[kDhcp + 1] = 0x5C;
  text(p + kDns1, kAddressText, "8.8.8.8");
  text(p + kDns2, kAddressText, "8.8.4.4");
  text(p + kPrivateDomain, kPrivateDomainSize, "resolver.example");
  wr16(p + kHttpPort, 80);
  text(p + kMulticast, kAddressText, cfg.multicast.empty() ? "0.0.0.0" : cfg.multicast);
  text(p + kGateway, kAddressText, "127.0.0.254");
  // The filler starts 68 bytes into the PPPoE block and runs to the end of the record. A field
  // added in that range has to be written after this line.
  fill(p + kPppoe + 4 + 32 + 16 + 16, kSize - (kPppoe + 4 + 32 + 16 + 16), 0x61, kDeviceFillStep);
  return r;
}

// The filler starts at byte 4 to keep the size word that sized wrote. A record shorter than 4
// bytes would make n - 4 wrap around.
std::vector<uint8_t> filled(size_t n, uint8_t seed) {
  std::vector<uint8_t> r = sized(n);
  fill(r.data() + 4, n - 4, seed, kDeviceFillStep);
  return r;
}

}  // namespace

// Records are chosen by their get command, also when the caller is about to store one. A command
// without a default here gives nullopt, which a caller can tell from a blank record.
std::optional<std::vector<uint8_t>> deviceDefaultRecord(const DeviceConfig& cfg,
                                                        uint32_t getCommand) {
  switch (getCommand) {
    case MVNET_GET_DEVICECFG: return deviceRecord(cfg);
    case MVNET_GET_NETCFG_V30: return networkRecord(cfg);
    case mvnet::wire::kGetScaleCfg: {
      std::vector<uint8_t> r = filled(sizeof(MVNET_SCALECFG), 0x71);
      wr32(r.data() + 4, 1);
      wr32(r.data() + 8, 0);
      return r;
    }
    case mvnet::wire::kGetRtspCfg: {
      std::vector<uint8_t> r = filled(sizeof(MVNET_RTSPCFG), 0x73);
      wr16(r.data() + 4, 554);
      return r;
    }
    case MVNET_GET_AP_INFO_LIST: {
      using namespace mvnet::aplist;
      std::vector<uint8_t> r = sized(sizeof(MVNET_AP_INFO_LIST));
      // Access points beyond the list's capacity are left out, and the count word tells how many
      // were written, not how many are configured.
      const size_t n = std::min<size_t>(cfg.accessPoints.size(), kMaxEntries);
      wr32(r.data() + kCount, static_cast<uint32_t>(n));
      for (size_t i = 0; i < n; ++i) {
        const AccessPoint& a = cfg.accessPoints[i];
        // An entry is 32 bytes of network name followed by five 32-bit words, the last one at
        // offset 48.
        uint8_t* e = r.data() + kEntries + i * kEntrySize;
        text(e, 32, a.ssid);
        wr32(e + 32, a.mode);
        wr32(e + 36, a.security);
        wr32(e + 40, a.channel);
        wr32(e + 44, a.strength);
        wr32(e + 48, a.rate);
      }
      return r;
    }
    // These three start with their fields, not with a size word.
    case MVNET_GET_NTPCFG: {
      std::vector<uint8_t> r(sizeof(MVNET_NTPCFG), 0);
      text(r.data(), 64, "pool.ntp.org");
      wr16(r.data() + 64, 60);
      r[67] = 8;
      wr16(r.data() + 70, 123);
      fill(r.data() + 72, 8, 0x75, kDeviceFillStep);
      return r;
    }
    case MVNET_GET_DDNSCFG_V30: {
      std::vector<uint8_t> r(sizeof(MVNET_DDNSCFG_V30), 0);
      // Four entries of 188 bytes follow a 4-byte head, each with its port at offset 176. Entry 2
      // therefore has its port at 4 + 376 + 176 = 556, with the value 7002.
      for (int e = 0; e < 4; ++e) wr16(r.data() + 4 + e * 188 + 176, uint16_t(7000 + e));
      // The filler covers the 100 bytes after the fourth entry, from offset 756 on.
      fill(r.data() + 4 + 4 * 188, 100, 0x77, kDeviceFillStep);
      return r;
    }
    case MVNET_GET_COMPRESSCFG_AUD: return std::vector<uint8_t>(sizeof(MVNET_COMPRESSCFG_AUD), 0);
    case MVNET_GET_EMAILCFG_V30:
    case MVNET_GET_NET_DISKCFG:
    case MVNET_GET_ZONEANDDST:
    case MVNET_GET_CCDPARAMCFG:
    case MVNET_GET_NETCFG_OTHER:
    case MVNET_GET_WIFI_CFG:
    case MVNET_GET_WIFI_WORKMODE:
    case MVNET_GET_EXCEPTIONCFG_V30: {
      // These records are blank except for the size word. The length comes from the command table,
      // and a command not found there has no default.
      const auto* c = mvnet::findCommand(getCommand);
      return c ? std::optional(sized(c->size)) : std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Compares the two tables byte by byte. One difference outside the entry's own fields, be it in
// another user's entry or in the rest of this one, refuses the whole change.
bool userTableChangeAllowed(const std::vector<uint8_t>& table, std::span<const uint8_t> next,
                            int entry) {
  using namespace mvnet::chanrec;
  if (table.size() != kUserCfgSize || next.size() != kUserCfgSize || entry < 0 ||
      entry >= kUserCount)
    return false;
  // The entry's own password, allowed IP text and allowed MAC.
  const size_t base = userEntry(entry);
  // The offsets count from the start of the entry: 16 bytes of address text at 624 and 6 bytes of
  // MAC at 768.
  auto own = [&](size_t i) {
    return (i >= base + kUserPassword && i < base + kUserPassword + kUserPasswordSize) ||
           (i >= base + 624 && i < base + 640) || (i >= base + 768 && i < base + 774);
  };
  for (size_t i = 0; i < kUserCfgSize; ++i)
    if (table[i] != next[i] && !own(i)) return false;
  return true;
}

}  // namespace mvdevsim::detail
