/*
 * Assigns IP channels to devices and releases them inside a device's IP access record. A channel
 * entry names its device by a number counted from 1, with 0 for none, and several channels may
 * share one device entry. Assignment works on a copy and writes it back at the end, so a refused
 * one leaves the caller's record as it was. The small lookups at the end search the device's list
 * of protocols.
 */
#include <config/ip_access.h>

#include <config/field_text.h>

#include <shell/client_helpers.h>

#include <algorithm>
#include <cstring>

namespace client::config {
namespace {

std::string field(const char* f, size_t width) { return FieldText(reinterpret_cast<const uint8_t*>(f), width); }

// Clears the channel's entry and, when no other channel uses it, its IP device's.
ReleaseResult release(MVNET_IPPARACFG_V31& cfg, int j) {
  const int d = IpDeviceOf(cfg, j);
  ReleaseResult r = ReleaseResult::NoDevice;
  if (d != 0) {
    bool shared = false;
    for (int k = 0; k < kMaxIpDevices; ++k)
      if (k != j && IpDeviceOf(cfg, k) == d) shared = true;
    // Device numbers count from 1 and the array from 0, hence d - 1. A shared entry must stay, or
    // the other channels would lose their address.
    if (!shared) std::memset(&cfg.devices[d - 1], 0, kIpDeviceClearedBytes);
    r = shared ? ReleaseResult::DeviceShared : ReleaseResult::Released;
  }
  std::memset(&cfg.channels[j], 0, sizeof(cfg.channels[j]));
  return r;
}

}  // namespace

int IpDeviceOf(const MVNET_IPPARACFG_V31& cfg, int j) {
  if (j < 0 || j >= kMaxIpDevices) return 0;
  const int d = cfg.channels[j].ipDeviceNumber;
  // A number outside the table counts as no device, so callers may index devices with d - 1 once d
  // is not 0.
  return d >= 1 && d <= kMaxIpDevices ? d : 0;
}

std::string IpDeviceAddress(const MVNET_IPDEVINFO& dev) {
  std::string domain = field(dev.domainName, sizeof(dev.domainName));
  // The domain name wins when both fields are filled.
  return domain.empty() ? field(dev.ipAddress, sizeof(dev.ipAddress)) : domain;
}

AssignResult CheckAssignment(const IpAssignment& a) {
  // "0", "0.0" and the like read as the empty address, as the device would take them.
  const std::string zero = "0.0.0.0";
  const bool zeroAddress = !a.address.empty() && a.address.size() <= zero.size() &&
                           zero.compare(0, a.address.size(), a.address) == 0;
  // The channel is later stored in one byte, so 255 is the highest that fits.
  if (a.channel < 1 || a.channel > 255 || a.address.empty() || zeroAddress) return AssignResult::BadParameter;
  if (a.address.size() > kMaxHostName) return AssignResult::BadParameter;
  if (a.port < 1 || a.port > 65535) return AssignResult::BadParameter;
  return AssignResult::Ok;
}

AssignOutcome AssignIpChannel(MVNET_IPPARACFG_V31& cfg, int j, const IpAssignment& a) {
  AssignOutcome out;
  if (j < 0 || j >= kMaxIpDevices || CheckAssignment(a) != AssignResult::Ok) return out;
  MVNET_IPPARACFG_V31 copy = cfg;
  // Releasing first frees the entry that this channel alone was using. With a full table, a
  // channel can then still move to a new address by taking over its own old entry.
  release(copy, j);
  // Decides which field is compared and filled: a dotted address goes to ipAddress, anything else
  // to domainName.
  const bool dotted = CheckIPString(a.address.c_str()) != FALSE;
  const auto port = static_cast<uint16_t>(a.port);
  int n = 0;
  for (int k = 0; k < kMaxIpDevices && n == 0; ++k) {
    const MVNET_IPDEVINFO& dev = copy.devices[k];
    const std::string shown = dotted ? field(dev.ipAddress, sizeof(dev.ipAddress))
                                     : field(dev.domainName, sizeof(dev.domainName));
    // Address and port together identify a device. An entry found this way keeps its own user,
    // password and protocol; those in the request are not applied.
    if (shown == a.address && dev.port == port) n = k + 1;
  }
  if (n != 0) {
    out.existing = true;
    out.deviceNumber = n;
    // Two channels may share a device but not the same channel on it.
    for (int k = 0; k < kMaxIpDevices; ++k)
      if (k != j && IpDeviceOf(copy, k) == n && copy.channels[k].channelOnDevice == static_cast<uint8_t>(a.channel)) {
        out.result = AssignResult::ChannelTaken;
        return out;
      }
  } else {
    for (int k = 0; k < kMaxIpDevices && n == 0; ++k)
      if (copy.devices[k].inUse == 0) n = k + 1;
    if (n == 0) {
      out.result = AssignResult::NoFreeDevice;
      return out;
    }
    out.deviceNumber = n;
    MVNET_IPDEVINFO& dev = copy.devices[n - 1];
    // A free entry may still hold an old address: it starts clean.
    std::memset(&dev, 0, kIpDeviceClearedBytes);
    auto text = [](char* f) { return reinterpret_cast<uint8_t*>(f); };
    if (dotted)
      SetFieldText(text(dev.ipAddress), sizeof(dev.ipAddress), a.address);
    else
      SetFieldText(text(dev.domainName), sizeof(dev.domainName), a.address);
    dev.protocolType = static_cast<uint8_t>(a.protocolType);
    dev.inUse = 1;
    SetFieldText(text(dev.userName), sizeof(dev.userName), a.user);
    SetFieldText(text(dev.password), sizeof(dev.password), a.password);
    dev.port = port;
  }
  MVNET_IPCHANINFO& ch = copy.channels[j];
  ch.online = 0;
  ch.ipDeviceNumber = static_cast<uint8_t>(n);
  ch.channelOnDevice = static_cast<uint8_t>(a.channel);
  // The one place where the caller's record changes on assignment.
  cfg = copy;
  out.result = AssignResult::Ok;
  return out;
}

ReleaseResult ReleaseIpChannel(MVNET_IPPARACFG_V31& cfg, int j) {
  if (j < 0 || j >= kMaxIpDevices) return ReleaseResult::NoDevice;
  // Tests the raw number: with 0 the entry stays untouched, while a number outside the table goes
  // on to release, which clears the channel and still answers NoDevice.
  if (cfg.channels[j].ipDeviceNumber == 0) return ReleaseResult::NoDevice;
  return release(cfg, j);
}

int IpcProtocolCount(const MVNET_IPC_PROTO_LIST& list) {
  // The count comes with the list and may exceed the array, so it is capped before it is used as a
  // loop bound.
  return static_cast<int>(std::min<uint32_t>(list.protocolCount, MVNET_MAX_IPC_PROTOCOLS));
}

int FindIpcProtocol(const MVNET_IPC_PROTO_LIST& list, uint32_t type) {
  for (int i = 0; i < IpcProtocolCount(list); ++i)
    if (list.protocols[i].protocolType == type) return i;
  return -1;
}

}  // namespace client::config
