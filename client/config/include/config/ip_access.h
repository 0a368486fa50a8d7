// The IP-channel access pane's edits of a recorder's IP-channel record: assigning an IP channel
// to a channel of an IP device and releasing it, and how entries read. Every edit works on a
// scratch copy that replaces the record only when the edit succeeds, so a refused edit changes
// nothing.
#pragma once

#include <MVNetSDK.h>

#include <string>

namespace client::config {

// The list rows' item data: channel index + kind * 1000.
enum class IpRowKind : int { AnalogOff = 0, AnalogOn = 1, IpFree = 2, IpAssigned = 3 };
constexpr int IpRowData(int channelIndex, IpRowKind kind) { return channelIndex + 1000 * static_cast<int>(kind); }

constexpr int kMaxIpDevices = 32;
constexpr size_t kIpDeviceClearedBytes = 232;  // what a release zeroes of a device entry (not its port)
constexpr size_t kMaxHostName = 63;           // the domain-name field keeps a terminator

struct IpAssignment {
  std::string address;  // dotted IPv4 text or a host name
  long long port = 8000;
  long long channel = 1;  // on the IP device, 1..255
  uint32_t protocolType = 0;
  std::string user;
  std::string password;
};

enum class AssignResult {
  Ok,
  BadParameter,  // channel outside 1..255, empty or 0.0.0.0 address, host name too long, bad port
  ChannelTaken,  // another IP channel already takes that channel of that IP device
  NoFreeDevice,  // a new IP device and all 32 entries in use
};
struct AssignOutcome {
  AssignResult result = AssignResult::BadParameter;
  int deviceNumber = 0;  // 1..32: the IP device used
  bool existing = false; // an IP device with that address and port was there already
};

// The IP device number of IP channel entry j (0..31): 1..32, or 0 for none (a number outside
// 1..32 from the device counts as none).
int IpDeviceOf(const MVNET_IPPARACFG_V31& cfg, int j);
// The address an IP device is shown by: its domain name when it has one, else its IPv4 text.
std::string IpDeviceAddress(const MVNET_IPDEVINFO& dev);
// Checks the assignment's fields; BadParameter or Ok.
AssignResult CheckAssignment(const IpAssignment& a);
// Assigns IP channel entry j to a.channel of the IP device at a.address and a.port: an IP device
// with that address and port is shared, else the first free entry is taken. On anything but Ok,
// cfg is as it was.
AssignOutcome AssignIpChannel(MVNET_IPPARACFG_V31& cfg, int j, const IpAssignment& a);

enum class ReleaseResult { NoDevice, Released, DeviceShared };
// Releases IP channel entry j; its IP device entry is cleared unless another channel uses it.
ReleaseResult ReleaseIpChannel(MVNET_IPPARACFG_V31& cfg, int j);

// The position of the protocol of this type among the list's first count (at most 50) entries,
// or -1.
int FindIpcProtocol(const MVNET_IPC_PROTO_LIST& list, uint32_t type);
int IpcProtocolCount(const MVNET_IPC_PROTO_LIST& list);

}  // namespace client::config
