/*
 * Works out which IP channels are online after a record is written, compares the analogue enables
 * of two records, and builds the default protocol list. Records are raw bytes, so each function
 * checks their size before reading them as structures. A record of the wrong size is left alone or
 * counts as unchanged.
 */
#include "ip_access.h"

#include <mvnet/ip_protocols.h>
#include <mvnet/proto.h>
#include <mvnet/records.h>

#include <algorithm>
#include <cstring>

namespace mvdevsim::detail {

using mvnet::proto::fieldText;

void markIpChannelsOnline(std::vector<uint8_t>& record, std::span<const uint8_t> before,
                          std::span<const IpPeer> peers) {
  if (record.size() != sizeof(MVNET_IPPARACFG_V31)) return;
  auto* ip = reinterpret_cast<MVNET_IPPARACFG_V31*>(record.data());
  MVNET_IPPARACFG_V31 was{};
  const bool haveBefore = before.size() == sizeof(was);
  if (haveBefore) std::memcpy(&was, before.data(), sizeof(was));
  for (size_t i = 0; i < std::size(ip->channels); ++i) {
    MVNET_IPCHANINFO& ch = ip->channels[i];
    const int n = ch.ipDeviceNumber;
    // The channel entry and the device it names must both be as before. Device numbers start at 1,
    // so one outside 1..32 skips the device comparison, which would otherwise index outside the
    // array.
    const bool sameSource = haveBefore && n == was.channels[i].ipDeviceNumber &&
                            ch.channelOnDevice == was.channels[i].channelOnDevice &&
                            (n < 1 || n > 32 ||
                             std::memcmp(&ip->devices[n - 1], &was.devices[n - 1], sizeof(MVNET_IPDEVINFO)) == 0);
    // A simulated peer says whether it is there; any other source keeps the state it had while it
    // is unchanged, and is offline once it changes.
    ch.online = sameSource ? was.channels[i].online : 0;
    if (n < 1 || n > 32) continue;
    const MVNET_IPDEVINFO& dev = ip->devices[n - 1];
    if (!dev.inUse) continue;
    const std::string address = fieldText(dev.ipAddress, sizeof(dev.ipAddress));
    const std::string domain = fieldText(dev.domainName, sizeof(dev.domainName));
    for (const IpPeer& p : peers)
      if ((p.address == address || p.address == domain) && p.port == dev.port)
        ch.online = ch.channelOnDevice >= 1 && ch.channelOnDevice <= p.channels ? 1 : 0;
  }
}

bool analogEnablesChanged(std::span<const uint8_t> before, std::span<const uint8_t> after) {
  constexpr size_t at = offsetof(MVNET_IPPARACFG_V31, analogEnable);
  if (before.size() != sizeof(MVNET_IPPARACFG_V31) || after.size() != before.size()) return false;
  // Compares just the 32 enable bytes; other differences between the records do not count.
  return !std::equal(before.begin() + at, before.begin() + at + 32, after.begin() + at);
}

std::vector<uint8_t> defaultIpcProtocolList() {
  MVNET_IPC_PROTO_LIST l{};
  l.size = sizeof(l);
  const char* names[] = {"澜岳宏图", "松下", "索尼", "ONVIF"};
  uint32_t n = 0;
  for (const char* name : names) {
    // The type is the place in the list, so reordering the names would change the numbers clients
    // see.
    l.protocols[n].protocolType = n;
    // The list starts zeroed and the last byte is not written, so a name that fills the field
    // still ends in zero.
    std::strncpy(l.protocols[n].description, name, sizeof(l.protocols[n].description) - 1);
    ++n;
  }
  l.protocolCount = n;
  const auto* p = reinterpret_cast<const uint8_t*>(&l);
  return {p, p + sizeof(l)};
}

}  // namespace mvdevsim::detail
