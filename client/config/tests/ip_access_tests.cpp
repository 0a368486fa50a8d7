// The IP-channel access edits on a recorder's IP-channel record: steps of assigning and
// releasing IP channels, each checked against the record it leaves.
#include <config/ip_access.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace client::config;

// Calls the edit functions directly on a zeroed record, without pane or simulator, and compares
// both the returned outcome and the record left behind. at() builds assignments that differ only
// in address, channel and port, so a result depends on those three. IP channel indexes count from
// 0 but device numbers from 1, with 0 for none: device number 1 is devices[0]. A refused
// assignment must leave the record as it was, which is why copies are taken before the calls and
// compared byte by byte.
IpAssignment at(const std::string& address, long long channel, long long port = 8000) {
  IpAssignment a;
  a.address = address;
  a.channel = channel;
  a.port = port;
  a.protocolType = 7;
  a.user = "admin";
  a.password = "secret";
  return a;
}

// Stops at n because a fixed-width field filled to its end need not have a terminator.
std::string text(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

TEST(IpAccess, AssignAndReleaseStepsShareAndFreeDeviceEntries) {
  MVNET_IPPARACFG_V31 cfg{};
  // j: IP channel entry; the outcome; the device number it takes; whether that device was there.
  struct Step {
    const char* what;
    bool release;
    int j;
    IpAssignment a;
    AssignResult result;
    int device;
    bool existing;
  };
  // The steps share one record, so their order matters. At the end, channel entries 0 and 1 are on
  // device 1 with its channels 1 and 2, entry 2 is on device 2 and entry 3 on device 3.
  const Step steps[] = {
      {"first address takes entry 1", false, 0, at("10.0.0.5", 1), AssignResult::Ok, 1, false},
      {"same address and port share it", false, 1, at("10.0.0.5", 2), AssignResult::Ok, 1, true},
      {"the same channel again is refused", false, 2, at("10.0.0.5", 2), AssignResult::ChannelTaken, 1, true},
      {"another port is another device", false, 2, at("10.0.0.5", 2, 8001), AssignResult::Ok, 2, false},
      {"a host name goes to the domain field", false, 3, at("cam.example", 1), AssignResult::Ok, 3, false},
      {"modify to a taken channel keeps the old", false, 1, at("10.0.0.5", 1), AssignResult::ChannelTaken, 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const MVNET_IPPARACFG_V31 before = cfg;
    const AssignOutcome out = AssignIpChannel(cfg, s.j, s.a);
    EXPECT_EQ(out.result, s.result);
    // Checked for refusals too: ChannelTaken still names the device that matched, here 1, with
    // existing true.
    EXPECT_EQ(out.deviceNumber, s.device);
    EXPECT_EQ(out.existing, s.existing);
    if (s.result != AssignResult::Ok) {
      EXPECT_EQ(std::memcmp(&before, &cfg, sizeof(cfg)), 0);
      continue;
    }
    EXPECT_EQ(IpDeviceOf(cfg, s.j), s.device);
    EXPECT_EQ(cfg.channels[s.j].channelOnDevice, s.a.channel);
    // A new assignment starts offline; the online state is for the device to report.
    EXPECT_EQ(cfg.channels[s.j].online, 0);
  }
  EXPECT_EQ(text(cfg.devices[2].domainName, 64), "cam.example");
  // A host name leaves the address field empty, and IpDeviceAddress then answers with the domain
  // name.
  EXPECT_EQ(text(cfg.devices[2].ipAddress, 16), "");
  EXPECT_EQ(IpDeviceAddress(cfg.devices[2]), "cam.example");
  EXPECT_EQ(text(cfg.devices[0].password, 16), "secret");
  EXPECT_EQ(cfg.devices[0].protocolType, 7);
  EXPECT_EQ(cfg.devices[1].port, 8001);

  // Releasing one of two channels on device 1 keeps it; the second clears it but its port.
  EXPECT_EQ(ReleaseIpChannel(cfg, 0), ReleaseResult::DeviceShared);
  EXPECT_EQ(cfg.devices[0].inUse, 1);
  EXPECT_EQ(IpDeviceOf(cfg, 0), 0);
  EXPECT_EQ(ReleaseIpChannel(cfg, 1), ReleaseResult::Released);
  EXPECT_EQ(cfg.devices[0].inUse, 0);
  EXPECT_EQ(text(cfg.devices[0].ipAddress, 16), "");
  // The port stays behind in a freed entry, so inUse, not leftover fields, tells whether an entry
  // is free.
  EXPECT_EQ(cfg.devices[0].port, 8000);
  EXPECT_EQ(ReleaseIpChannel(cfg, 1), ReleaseResult::NoDevice);
  // The freed entry is the first free one again.
  EXPECT_EQ(AssignIpChannel(cfg, 4, at("10.0.0.9", 1)).deviceNumber, 1);
}

TEST(IpAccess, ModifyMovesAChannelAndFreesAnUnsharedDevice) {
  MVNET_IPPARACFG_V31 cfg{};
  ASSERT_EQ(AssignIpChannel(cfg, 0, at("10.0.0.5", 1)).result, AssignResult::Ok);
  // If the free entry were looked for before the release, the new address would get number 2 and
  // entry 1 would stay in use with no channel on it.
  const AssignOutcome out = AssignIpChannel(cfg, 0, at("10.0.0.6", 3));
  ASSERT_EQ(out.result, AssignResult::Ok);
  // The old device was released first, so its entry is the free one taken again.
  EXPECT_EQ(out.deviceNumber, 1);
  EXPECT_EQ(text(cfg.devices[0].ipAddress, 16), "10.0.0.6");
  EXPECT_EQ(cfg.channels[0].channelOnDevice, 3);
}

TEST(IpAccess, AllThirtyTwoDevicesInUseRefuseANewAddress) {
  MVNET_IPPARACFG_V31 cfg{};
  // Only inUse is set: no entry matches the address, and entry 0 has no old device whose release
  // could make room.
  for (int k = 0; k < 32; ++k) cfg.devices[k].inUse = 1;
  const MVNET_IPPARACFG_V31 before = cfg;
  EXPECT_EQ(AssignIpChannel(cfg, 0, at("10.0.0.5", 1)).result, AssignResult::NoFreeDevice);
  EXPECT_EQ(std::memcmp(&before, &cfg, sizeof(cfg)), 0);
}

TEST(IpAccess, BadFieldsAreRefusedBeforeAnyChange) {
  // 64 characters would fill the domain field and leave no room for a terminator; 63, accepted at
  // the end of this test, is the longest name.
  const std::string longName(64, 'h');
  // One bad field each: channels just outside 1 to 255, an empty address, three spellings of the
  // zero address, a name one too long, and ports outside 1 to 65535.
  const IpAssignment bad[] = {at("10.0.0.5", 0),  at("10.0.0.5", 256), at("", 1),
                              at("0.0.0.0", 1),   at("0", 1),          at("0.0", 1),
                              at(longName, 1),    at("10.0.0.5", 1, 0), at("10.0.0.5", 1, 65536),
                              at("10.0.0.5", 1, -1)};
  for (const IpAssignment& a : bad) {
    SCOPED_TRACE(a.address + " " + std::to_string(a.channel) + " " + std::to_string(a.port));
    MVNET_IPPARACFG_V31 cfg{};
    EXPECT_EQ(CheckAssignment(a), AssignResult::BadParameter);
    // Assigning must refuse by itself, since a caller may not have called CheckAssignment first.
    EXPECT_EQ(AssignIpChannel(cfg, 0, a).result, AssignResult::BadParameter);
    EXPECT_EQ(cfg.devices[0].inUse, 0);
  }
  EXPECT_EQ(CheckAssignment(at(std::string(63, 'h'), 255, 65535)), AssignResult::Ok);
}

TEST(IpAccess, DeviceNumbersAndProtocolsFromTheDeviceAreBounded) {
  MVNET_IPPARACFG_V31 cfg{};
  // 33 is one past the 32 device entries. Numbers above 32 count as no device, so they never index
  // the table.
  cfg.channels[0].ipDeviceNumber = 33;
  cfg.channels[1].ipDeviceNumber = 200;
  EXPECT_EQ(IpDeviceOf(cfg, 0), 0);
  EXPECT_EQ(IpDeviceOf(cfg, 1), 0);
  EXPECT_EQ(IpDeviceOf(cfg, 32), 0);
  // Assigning over a channel with an impossible device number touches no device entry.
  ASSERT_EQ(AssignIpChannel(cfg, 1, at("10.0.0.5", 1)).result, AssignResult::Ok);
  // The old number 200 counts as none, so nothing is released and the first free entry, 1, is
  // taken.
  EXPECT_EQ(IpDeviceOf(cfg, 1), 1);

  MVNET_IPC_PROTO_LIST list{};
  // The count comes from the device and may exceed the table: 1000 is cut to the 50 entries there
  // are, so index 49 is the last one searched.
  list.protocolCount = 1000;
  list.protocols[49].protocolType = 77;
  list.protocols[3].protocolType = 9;
  EXPECT_EQ(IpcProtocolCount(list), 50);
  EXPECT_EQ(FindIpcProtocol(list, 77), 49);
  EXPECT_EQ(FindIpcProtocol(list, 9), 3);
  // A count of 3 covers indexes 0 to 2, so type 9, still stored at index 3, is no longer found.
  list.protocolCount = 3;
  EXPECT_EQ(FindIpcProtocol(list, 9), -1);  // past the count
  EXPECT_EQ(FindIpcProtocol(list, 1234), -1);
}

}  // namespace
