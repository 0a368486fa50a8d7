// A recorder's IP channels after the client wrote its IP-channel record: which channels are
// online, and whether the analogue channels' enables changed (the device restarts then).
// Internal to sim/.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mvdevsim::detail {

// Another simulated device as an IP device: its address, bound port and analogue channels.
struct IpPeer {
  std::string address;
  uint16_t port = 0;
  int channels = 0;
};

// Sets each IP channel's online byte: 1 when its IP device (address or domain name, and port)
// is one of `peers` and has the channel, else 0. A channel of no peer whose source (its entry and
// its IP device's) is as in `before` keeps the state it had: the device stays connected to it, as
// when its own configuration is imported again. Records are whole MVNET_IPPARACFG_V31s.
void markIpChannelsOnline(std::vector<uint8_t>& record, std::span<const uint8_t> before,
                          std::span<const IpPeer> peers);
bool analogEnablesChanged(std::span<const uint8_t> before, std::span<const uint8_t> after);
// The list a recorder answers MVNET_GetIPCProtoList with.
std::vector<uint8_t> defaultIpcProtocolList();

}  // namespace mvdevsim::detail
