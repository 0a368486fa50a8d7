/*
 * Logs in to a device and fills a DEVICE_RECORD from its answers. LoginIntoCopy leads: it logs in,
 * rebuilds the record, reads the multicast address and then the IP-channel block, and asks for the
 * IP alarm blocks only if that block could be read. The channel table is derived from the
 * IP-channel block, or from the bare channel count if the device does not deliver one. Two further
 * functions turn device and channel states into tree icon numbers.
 */
#include <shell/device_login.h>

#include <MVNetSDK.h>
#include <win/sync.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstring>
#include <vector>

namespace client {
namespace {

// Copies at most width characters, and never more than N - 1, then fills the rest with zeros. The
// source needs no terminator within width, and the field always ends up with one.
template <size_t N>
void copyField(char (&field)[N], const char* text, size_t width = N) {
  size_t n = strnlen(text, std::min(width, N - 1));
  std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}

// treeIcon, linkMode and the JPEG settings are left as they are.
void resetChannel(CHANNEL_RECORD& c) {
  c.deviceIndex = -1;
  c.channelIndex = -1;
  c.enabled = 0;
  c.alarm = 0;
  c.recording = 0;
  c.previewHandle = -1;
  std::memset(c.name, 0, sizeof(c.name));
}

}  // namespace

// Starts from an empty record and carries over only what a login does not report: address, name,
// port, credentials and the link and JPEG settings of each channel.
void RebuildEntryFromLogin(DEVICE_RECORD& entry, const DEVICE_RECORD& old, int deviceIndex,
                           LONG loginId, const MVNET_DEVICEINFO_V30& info) {
  // `old` may be `entry` itself: take what is kept first.
  auto kept = std::make_unique<DEVICE_RECORD>(old);
  entry = DEVICE_RECORD{};
  entry.loginId = loginId;
  entry.deviceIndex = deviceIndex;
  std::memcpy(entry.address, kept->address, sizeof(entry.address));
  std::memcpy(entry.name, kept->name, sizeof(entry.name));
  entry.port = kept->port;
  std::memcpy(entry.password, kept->password, sizeof(entry.password));
  std::memcpy(entry.userName, kept->userName, sizeof(entry.userName));
  // The icon DeviceTreeIcon gives for a device that is logged in, not armed and without alarm.
  entry.treeIcon = 2;
  copyField(entry.serialNumber, info.serialNumber, sizeof(info.serialNumber));
  entry.deviceType = info.deviceType;
  int analog = std::min<int>(info.analogChannelCount, kMaxAnalogChannels);
  int ip = std::min<int>(info.ipChannelCount, kMaxIpChannels);
  // The sum of both kinds, already cut to the table's limits. AnalogChannelCount relies on this
  // and subtracts the IP part again: 16 analogue and 4 IP channels are stored as 20 and 4, which
  // gives back 16.
  entry.channelCount = analog + ip;
  entry.startChannel = info.startChannel;
  entry.diskCount = info.diskCount;
  entry.alarmOutCount = info.alarmOutCount;
  entry.alarmInCount = info.alarmInCount;
  entry.audioChannelCount = info.audioChannelCount;
  entry.ipChannelCount = ip;
  for (int i = 0; i < MAX_CHANNELS; ++i) {
    entry.channels[i].linkMode = kept->channels[i].linkMode;
    entry.channels[i].jpegSize = kept->channels[i].jpegSize;
    entry.channels[i].jpegQuality = kept->channels[i].jpegQuality;
  }
}

int AnalogChannelCount(const DEVICE_RECORD& d) {
  return std::clamp(d.channelCount - d.ipChannelCount, 0, kMaxAnalogChannels);
}

// Needs d.ipParaCfg filled in first. Analogue channels take the slots from 0, IP channels those
// from MAX_ANALOG_CHANNELS on, however few analogue ones exist; the slots between and after them
// are reset.
void BuildChannelTable(DEVICE_RECORD& d, int deviceIndex) {
  const int analog = AnalogChannelCount(d);
  const int ip = std::clamp(d.ipChannelCount, 0, kMaxIpChannels);
  for (int i = 0; i < MAX_CHANNELS; ++i) {
    CHANNEL_RECORD& c = d.channels[i];
    if (i < analog) {
      c.deviceIndex = deviceIndex;
      c.channelIndex = i;
      std::snprintf(c.name, sizeof(c.name), "Camera%d", d.startChannel + i);
      bool on = d.ipParaCfg.analogEnable[i] != 0;
      c.enabled = on ? 1 : 0;
      c.treeIcon = on ? 6 : 13;
    } else if (i >= MAX_ANALOG_CHANNELS && i < MAX_ANALOG_CHANNELS + ip) {
      int j = i - MAX_ANALOG_CHANNELS;
      const MVNET_IPCHANINFO& e = d.ipParaCfg.channels[j];
      c.deviceIndex = deviceIndex;
      c.channelIndex = i;
      // IP channels are numbered from startChannel again: with startChannel 1 the first one is
      // "IPCamera1", next to an analogue "Camera1".
      std::snprintf(c.name, sizeof(c.name), "IPCamera%d", d.startChannel + j);
      // Device number 0 marks a slot without a device, so the channel is disabled. One that has a
      // device but is offline stays enabled and only gets the other icon.
      if (e.ipDeviceNumber == 0) {
        c.enabled = 0;
        c.treeIcon = 13;
      } else {
        c.enabled = 1;
        c.treeIcon = e.online ? 6 : 13;
      }
    } else {
      resetChannel(c);
    }
  }
  // With no enabled channel, firstChannel keeps its former value.
  for (int i = 0; i < MAX_CHANNELS; ++i) {
    if (d.channels[i].enabled) {
      d.firstChannel = i;
      break;
    }
  }
}

// Enables each counted channel, since nothing here tells which ones are in use. The icon, alarm
// and recording fields are not touched.
void BuildFallbackChannelTable(DEVICE_RECORD& d, int deviceIndex) {
  d.firstChannel = 0;
  // Only analogue indices exist without an IP-channel block; the count is bounded by them.
  const int count = std::clamp(d.channelCount, 0, MAX_ANALOG_CHANNELS);
  for (int i = 0; i < MAX_CHANNELS; ++i) {
    CHANNEL_RECORD& c = d.channels[i];
    if (i < count) {
      c.deviceIndex = deviceIndex;
      c.channelIndex = i;
      c.enabled = 1;
      std::snprintf(c.name, sizeof(c.name), "Camera%d", d.startChannel + i);
    } else {
      c.deviceIndex = -1;
      c.channelIndex = -1;
      c.enabled = 0;
      std::memset(c.name, 0, sizeof(c.name));
    }
  }
}

BOOL ReadIPParaCfg(DEVICE_RECORD& d, int deviceIndex, LogWriter& log, CRITICAL_SECTION* lock) {
  // Cleared first so that no entries of an earlier read remain if the call fails.
  std::memset(&d.ipParaCfg, 0, sizeof(d.ipParaCfg));
  DWORD returned = 0;
  d.ipConfigResult = MVNET_GetDVRConfig(d.loginId, MVNET_GET_IPPARACFG_V31, 0, &d.ipParaCfg,
                                        sizeof(d.ipParaCfg), &returned);
  if (d.ipConfigResult) {
    log.AddLog(deviceIndex, 1, "MVNET_GET_IPPARACFG_V31");
    // The lock covers the rebuild of the table but not the device call, so nobody waits on it for
    // the network. It may be null, as in LoginIntoCopy.
    if (lock) EnterCriticalSection(lock);
    BuildChannelTable(d, deviceIndex);
    if (lock) LeaveCriticalSection(lock);
  } else {
    // Logged straight after the failed call, because at this level the log asks the SDK for its
    // last error.
    log.AddLog(deviceIndex, 2, "MVNET_GET_IPPARACFG_V31");
    BuildFallbackChannelTable(d, deviceIndex);
  }
  return d.ipConfigResult;
}

// Lists the entries that have a device as index[device-alarm]: entry 3 with device 2 and alarm 1
// gives "3[2-1]". The text stays shorter than limit; with a limit of 10, a second piece of six
// characters no longer fits and ends the list.
std::string IpAlarmText(const MVNET_IPALARMINFO* entries, int count, size_t limit) {
  std::string text;
  char piece[32];
  for (int n = 0; n < count; ++n) {
    if (!entries[n].ipDeviceNumber) continue;
    int len = std::snprintf(piece, sizeof(piece), "%d[%d-%d]", n, entries[n].ipDeviceNumber,
                            entries[n].alarmOnDevice);
    // Whole pieces only: a cut text never ends in half an entry.
    if (text.size() + static_cast<size_t>(len) >= limit) break;
    text += piece;
  }
  return text;
}

namespace {
constexpr size_t kAlarmTextLimit = 1024;

// Serves both directions, with `in` choosing block, command and log text. The result goes into
// ipConfigResult, the field ReadIPParaCfg also sets, so it tells about the latest read only.
BOOL readAlarmBlock(DEVICE_RECORD& d, int deviceIndex, LogWriter& log, bool in) {
  void* block = in ? static_cast<void*>(&d.ipAlarmInCfg) : static_cast<void*>(&d.ipAlarmOutCfg);
  DWORD size = in ? sizeof(d.ipAlarmInCfg) : sizeof(d.ipAlarmOutCfg);
  std::memset(block, 0, size);
  DWORD returned = 0;
  d.ipConfigResult = MVNET_GetDVRConfig(
      d.loginId, in ? MVNET_GET_IPALARMINCFG : MVNET_GET_IPALARMOUTCFG, 0, block, size, &returned);
  if (d.ipConfigResult) {
    std::string text = in ? IpAlarmText(d.ipAlarmInCfg.inputs, 128, kAlarmTextLimit)
                          : IpAlarmText(d.ipAlarmOutCfg.outputs, 64, kAlarmTextLimit);
    if (in)
      log.AddLog(deviceIndex, 1, "MVNET_GET_IPALARMINCFG:%s", text.c_str());
    else
      log.AddLog(deviceIndex, 1, "MVNET_GET_IPALARMOUTCFG-%s", text.c_str());
  } else {
    log.AddLog(deviceIndex, 2, in ? "MVNET_GET_IPALARMINCFG" : "MVNET_GET_IPALARMOUTCFG");
  }
  return d.ipConfigResult;
}
}  // namespace

BOOL ReadIPAlarmInCfg(DEVICE_RECORD& d, int deviceIndex, LogWriter& log) {
  return readAlarmBlock(d, deviceIndex, log, true);
}
BOOL ReadIPAlarmOutCfg(DEVICE_RECORD& d, int deviceIndex, LogWriter& log) {
  return readAlarmBlock(d, deviceIndex, log, false);
}

void ReadMulticastAddress(DEVICE_RECORD& d, int deviceIndex, LogWriter& log) {
  std::vector<char> net(mvnet::layout::kNetCfgSize, 0);
  DWORD returned = 0;
  if (MVNET_GetDVRConfig(d.loginId, MVNET_GET_NETCFG_V30, 0, net.data(),
                         static_cast<DWORD>(net.size()), &returned)) {
    // Takes at most 16 bytes from a fixed offset in the raw block. If the read fails, the address
    // keeps its former value.
    copyField(d.multicastAddress, net.data() + mvnet::layout::kNetCfgMulticastOffset, 16);
  } else {
    log.AddLog(deviceIndex, 2, "MVNET_GET_NETCFG_V30");
  }
}

// If the login fails, `out` is untouched and -1 comes back. After a login the id is returned even
// if later reads fail, and the session stays open under out.loginId.
LONG LoginIntoCopy(const DEVICE_RECORD& current, int deviceIndex, DEVICE_RECORD& out,
                   LogWriter& log, DWORD* error) {
  MVNET_DEVICEINFO_V30 info{};
  LONG id = MVNET_Login_V30(current.address, static_cast<WORD>(current.port), current.userName,
                            current.password, &info);
  if (id < 0) {
    // Fetched before logging, which calls into the SDK itself and could change the last error.
    DWORD e = MVNET_GetLastError();
    log.AddLog(deviceIndex, 2, "MVNET_Login_V30");
    if (error) *error = e;
    return -1;
  }
  log.AddLog(deviceIndex, 1, "MVNET_Login_V30");
  RebuildEntryFromLogin(out, current, deviceIndex, id, info);
  ReadMulticastAddress(out, deviceIndex, log);
  if (ReadIPParaCfg(out, deviceIndex, log, nullptr)) {
    ReadIPAlarmInCfg(out, deviceIndex, log);
    ReadIPAlarmOutCfg(out, deviceIndex, log);
  }
  if (error) *error = 0;
  return id;
}

int DeviceTreeIcon(bool loggedIn, bool armed, bool alarm) {
  if (!loggedIn) return 1;
  return alarm ? (armed ? 5 : 4) : (armed ? 3 : 2);
}

// A preview takes precedence: with alarm and recording it gives 12, with recording alone 9.
// Without a preview, recording alone gives 8.
int ChannelTreeIcon(bool previewing, bool recording, bool alarm) {
  if (previewing) return alarm ? (recording ? 12 : 11) : (recording ? 9 : 7);
  if (alarm) return recording ? 6 : 10;  // recording with an alarm, not previewed: idle image
  return recording ? 8 : 6;
}

}  // namespace client
