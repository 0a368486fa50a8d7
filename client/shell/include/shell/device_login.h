// Device login and the channel table of a device, without any window: what the login routine,
// add device and the IP-channel helpers of the main window share. Every function works on the
// record it is given, so a login thread can build a whole new entry in a private copy.
#pragma once

#include <string>

#include <shell/client_records.h>
#include <shell/log_writer.h>
#include <win/sync.h>

namespace client {

// Device counts are clamped to what the channel table can hold.
constexpr int kMaxAnalogChannels = 32;
constexpr int kMaxIpChannels = 32;

// The entry after a successful login: defaults, with the kept fields of `old` (name, address,
// port, user name, password and per channel link mode and JPEG settings) and the counts of
// `info`, analogue and IP channels clamped to 32 each. treeIcon 2.
void RebuildEntryFromLogin(DEVICE_RECORD& entry, const DEVICE_RECORD& old, int deviceIndex,
                           LONG loginId, const MVNET_DEVICEINFO_V30& info);

// The analogue channel count of a logged-in entry (channels in all less IP channels, 0..32).
int AnalogChannelCount(const DEVICE_RECORD& d);

// Rebuilds the 64 channel records from the IP-channel block. The caller holds the channel-table
// lock when `d` is shared.
void BuildChannelTable(DEVICE_RECORD& d, int deviceIndex);
// The table of a device without IP-channel support: its channels named "Camera%d".
void BuildFallbackChannelTable(DEVICE_RECORD& d, int deviceIndex);

// Reads the IP-channel block (command 1060) into d and rebuilds its table; logs
// "MVNET_GET_IPPARACFG_V31". Returns the library's result, also kept in ipConfigResult.
// `lock` (may be null) is held while the table is rebuilt.
BOOL ReadIPParaCfg(DEVICE_RECORD& d, int deviceIndex, LogWriter& log, CRITICAL_SECTION* lock);
BOOL ReadIPAlarmInCfg(DEVICE_RECORD& d, int deviceIndex, LogWriter& log);
BOOL ReadIPAlarmOutCfg(DEVICE_RECORD& d, int deviceIndex, LogWriter& log);
// "%d[%d-%d]" for every used entry, cut so that the text stays below `limit` bytes.
std::string IpAlarmText(const MVNET_IPALARMINFO* entries, int count, size_t limit);

// Reads the multicast address of the network record (command 1000) into d; logs its failure.
void ReadMulticastAddress(DEVICE_RECORD& d, int deviceIndex, LogWriter& log);

// The whole login of a device into `out`, a private copy: login, rebuild, network record,
// IP-channel block and, when that worked, the IP alarm blocks. `current` is the entry as it stands
// (its kept fields are taken over). Returns the login ID, or -1 with *error the library's error
// number; `out` is then untouched.
LONG LoginIntoCopy(const DEVICE_RECORD& current, int deviceIndex, DEVICE_RECORD& out,
                   LogWriter& log, DWORD* error);

// Tree images of a device and of a channel for their states.
int DeviceTreeIcon(bool loggedIn, bool armed, bool alarm);
int ChannelTreeIcon(bool previewing, bool recording, bool alarm);

}  // namespace client
