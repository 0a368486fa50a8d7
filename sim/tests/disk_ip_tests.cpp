// Disks, disk format jobs, the IP-camera protocol list and the IP-channel record's write: the
// network library against the simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/channel_records.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include "poll_until.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simtest::pollUntil;

// Builds a recorder with four analogue channels, the given number of IP channels and three disks,
// which the tests address as 0 to 2. The guest must stay the second user, because takeGuestRight
// edits user entry 1.
mvdevsim::DeviceConfig recorder(const std::string& name, int ipChannels) {
  auto c = testsupport::simDevice(name, 4);
  c.ipChannels = ipChannels;
  c.disks = 3;
  c.users.push_back({"guest", "guest1"});
  return c;
}

// Gives each test its own running simulator and an initialised library with an admin login on
// device 0. Devices are picked by their index in sim_, and each has its own port on loopback.
class DiskIpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.start());
    ASSERT_TRUE(MVNET_Init());
    id_ = login(0);
    // Login handles count from 0 and a failed login gives a negative value, so 0 is a valid handle
    // here.
    ASSERT_GE(id_, 0);
  }
  void TearDown() override {
    // Undoes SetUp in reverse, so the library shuts down while the devices still run. The guest
    // and camera logins are never logged out by the tests, so this is their only end.
    MVNET_Cleanup();
    sim_.stop();
  }
  LONG login(size_t dev, const char* user = "admin", const char* password = "12345") {
    MVNET_DEVICEINFO_V30 info{};
    return MVNET_Login_V30("127.0.0.1", sim_.port(dev), user, password, &info);
  }
  // Takes one remote right (a byte of the user entry) from "guest".
  void takeGuestRight(size_t right) {
    // Changes the table inside the simulator, so no login needs the right to edit users. The
    // device looks at rights on each request: a guest already logged in loses the right at once.
    auto table = sim_.record(0, MVNET_GET_USERCFG_V30, 0);
    table[mvnet::chanrec::userEntry(1) + right] = 0;
    ASSERT_TRUE(sim_.setRecord(0, MVNET_GET_USERCFG_V30, 0, table));
  }
  MVNET_HDCFG disks() {
    MVNET_HDCFG r{};
    DWORD got = 0;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failure the test goes on with whatever the record holds.
    EXPECT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_HDCFG, 0, &r, sizeof(r), &got));
    return r;
  }
  struct Progress {
    // Starting at -1 keeps an unanswered query from looking like disk 0.
    LONG disk = -1, position = -1, state = -1;
  };
  Progress progress(LONG handle) {
    Progress p;
    EXPECT_TRUE(MVNET_GetFormatProgress(handle, &p.disk, &p.position, &p.state));
    return p;
  }
  // Devices: 0 a recorder with two IP channels, 1 and 2 recorders that can be its IP devices.
  mvdevsim::Simulator sim_{mvdevsim::SimConfig{{recorder("nvr", 2), recorder("cam1", 0), recorder("cam2", 0)}}};
  LONG id_ = -1;
};

TEST_F(DiskIpTest, DiskRecordsListTheDevicesDisksAndGroups) {
  const MVNET_HDCFG d = disks();
  ASSERT_EQ(d.hdCount, 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(d.hd[k].hdNumber, k);
    EXPECT_EQ(d.hd[k].capacityMB, 500000u);
    EXPECT_EQ(d.hd[k].hdGroup, 1u);
  }
  MVNET_HDGROUP_CFG g{};
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_HDGROUP_CFG, 0, &g, sizeof(g), &got));
  EXPECT_EQ(g.groupCount, 16u);
  // Groups are numbered from 1 but stored from index 0, so the last of the 16 sits at index 15.
  EXPECT_EQ(g.groups[15].hdGroupNumber, 16u);
  // Analogue channels take indexes 0 to 3, and IP channels start at 32. With two IP channels,
  // index 33 is the second one and index 4 belongs to no channel.
  EXPECT_EQ(g.groups[0].channels[3], 1);
  EXPECT_EQ(g.groups[0].channels[4], 0);
  EXPECT_EQ(g.groups[0].channels[33], 1);
}

TEST_F(DiskIpTest, FormatJobsRunPerDiskRefuseABusyDiskAndEndWithTheDiskEmptied) {
  sim_.setFormatPaceMs(0, 1000000);  // no progress until the test lets them end
  const LONG a = MVNET_FormatDisk(id_, 1);
  ASSERT_GE(a, 0);
  const LONG b = MVNET_FormatDisk(id_, 2);
  ASSERT_GE(b, 0);
  EXPECT_EQ(MVNET_FormatDisk(id_, 1), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DISK_FORMATING);
  // Formatting all disks is refused even though disk 0 is free, because disks 1 and 2 are busy.
  EXPECT_EQ(MVNET_FormatDisk(id_, MVNET_ALL_DISKS), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DISK_FORMATING);
  EXPECT_EQ(MVNET_FormatDisk(id_, 7), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
  Progress p = progress(a);
  EXPECT_EQ(p.disk, 1);
  EXPECT_EQ(p.state, MVNET_FORMAT_RUNNING);
  // Just the two accepted jobs run; the three refused calls started nothing.
  EXPECT_EQ(sim_.formatsRunning(0), 2);
  // The failure has to be set before the pace drops to 0, since from then on the jobs are over by
  // the next progress query.
  sim_.failFormat(0, 2);
  sim_.setFormatPaceMs(0, 0);
  p = progress(a);
  EXPECT_EQ(p.state, MVNET_FORMAT_DONE);
  EXPECT_EQ(p.position, 100);
  p = progress(b);
  EXPECT_EQ(p.state, MVNET_FORMAT_ABNORMAL);
  EXPECT_EQ(p.disk, 2);
  const MVNET_HDCFG d = disks();
  EXPECT_EQ(d.hd[1].freeSpaceMB, d.hd[1].capacityMB);
  // A job that ends abnormally does not empty its disk, unlike the finished one on disk 1.
  EXPECT_NE(d.hd[2].freeSpaceMB, d.hd[2].capacityMB);
  // The work state reports the disks as the disk record has them.
  auto ws = std::make_unique<DEVICE_WORK_STATE>();
  ASSERT_TRUE(MVNET_GetDVRWorkState_V30(id_, ws.get()));
  EXPECT_EQ(ws->disks[1].freeSpace, d.hd[1].capacityMB);
  EXPECT_EQ(ws->disks[2].freeSpace, d.hd[2].freeSpaceMB);
  // The recorder has three disks, so the fourth entry of the work state stays zero.
  EXPECT_EQ(ws->disks[3].capacity, 0u);
  // An ended job frees its disk; a closed handle is gone.
  EXPECT_TRUE(MVNET_CloseFormatHandle(a));
  EXPECT_FALSE(MVNET_CloseFormatHandle(a));
  LONG disk = 0, pos = 0, state = 0;
  EXPECT_FALSE(MVNET_GetFormatProgress(a, &disk, &pos, &state));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  EXPECT_GE(MVNET_FormatDisk(id_, 1), 0);
  // A logout forgets its login's handles.
  EXPECT_TRUE(MVNET_Logout_V30(id_));
  // Handle b was never closed, so this refusal comes from the logout alone.
  EXPECT_FALSE(MVNET_CloseFormatHandle(b));
}

TEST_F(DiskIpTest, FormattingAllDisksGoesFromDiskToDisk) {
  sim_.setFormatPaceMs(0, 1);
  const LONG h = MVNET_FormatDisk(id_, MVNET_ALL_DISKS);
  ASSERT_GE(h, 0);
  std::vector<LONG> seen;
  ASSERT_TRUE(pollUntil([&] {
    const Progress p = progress(h);
    // Notes a disk only when it differs from the last one seen. A quick disk can pass between two
    // polls, so seen may be 0, 2 as well as 0, 1, 2; the checks below therefore ask only for
    // rising numbers that end at 2.
    if (seen.empty() || seen.back() != p.disk) seen.push_back(p.disk);
    EXPECT_NE(p.state, MVNET_FORMAT_ABNORMAL);
    return p.state == MVNET_FORMAT_DONE;
  }));
  EXPECT_EQ(seen.back(), 2);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  const MVNET_HDCFG d = disks();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.hd[k].freeSpaceMB, d.hd[k].capacityMB) << k;
}

TEST_F(DiskIpTest, FormatAndWorkStateNeedTheirRights) {
  takeGuestRight(85);
  const LONG guest = login(0, "guest", "guest1");
  ASSERT_GE(guest, 0);
  EXPECT_EQ(MVNET_FormatDisk(guest, 0), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  auto ws = std::make_unique<DEVICE_WORK_STATE>();
  // Without right 85 the guest can still read the work state, which depends on right 84. The same
  // login loses that too once the byte is cleared below.
  EXPECT_TRUE(MVNET_GetDVRWorkState_V30(guest, ws.get()));
  takeGuestRight(84);
  EXPECT_FALSE(MVNET_GetDVRWorkState_V30(guest, ws.get()));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  EXPECT_EQ(sim_.formatsRunning(0), 0);
}

TEST_F(DiskIpTest, ProtocolListComesWholeAndOnlyFromRecordersWithIpChannels) {
  MVNET_IPC_PROTO_LIST l{};
  ASSERT_TRUE(MVNET_GetIPCProtoList(id_, &l));
  EXPECT_EQ(l.size, sizeof(l));
  ASSERT_EQ(l.protocolCount, 4u);
  EXPECT_STREQ(l.protocols[0].description, "澜岳宏图");
  std::vector<uint8_t> own(sizeof(MVNET_IPC_PROTO_LIST), 0);
  // All other bytes are zero, so byte 1004 alone gives the count of 200, which the library passes
  // on without cutting it to 50.
  own[1004] = 200;  // a count beyond the 50 entries reaches the caller as it is
  ASSERT_TRUE(sim_.setIpcProtocolList(0, own));
  ASSERT_TRUE(MVNET_GetIPCProtoList(id_, &l));
  EXPECT_EQ(l.protocolCount, 200u);
  const LONG cam = login(1);
  MVNET_IPC_PROTO_LIST untouched{};
  // The 9 is a marker: it must survive, showing that a refused call leaves the caller's struct
  // alone.
  untouched.protocolCount = 9;
  EXPECT_FALSE(MVNET_GetIPCProtoList(cam, &untouched));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  EXPECT_EQ(untouched.protocolCount, 9u);
}

TEST_F(DiskIpTest, AChannelOnAnotherSimulatedDeviceIsOnlineAfterTheWrite) {
  MVNET_IPPARACFG_V31 ip{};
  // Reads the whole record first, so that the later write changes only the entries the test sets.
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_IPPARACFG_V31, 0, &ip, sizeof(ip), nullptr));
  // IP device 1 becomes cam2 by address and port, channel 3 there; IP device 2 an address no
  // simulated device has.
  std::memset(&ip.devices[0], 0, 232);
  ip.devices[0].inUse = 1;
  std::strcpy(ip.devices[0].ipAddress, "127.0.0.1");
  ip.devices[0].port = sim_.port(2);
  // The fields are the online flag, the IP device counted from 1, and the channel on that device.
  // The device works out the flag itself: 0 is written here and reads back as 1, while channel 2
  // writes 1 and reads back 0.
  ip.channels[0] = {0, 1, 3, {}};
  std::strcpy(ip.devices[1].ipAddress, "10.1.2.3");
  ip.channels[1] = {1, 2, 1, {}};
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_IPPARACFG_V31, 0, &ip, sizeof(ip)));
  MVNET_IPPARACFG_V31 back{};
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_IPPARACFG_V31, 0, &back, sizeof(back), nullptr));
  EXPECT_EQ(back.channels[0].online, 1);
  EXPECT_EQ(back.channels[1].online, 0);
  // Changing only IP devices and channels does not restart the recorder, unlike changing the
  // analogue enables.
  EXPECT_EQ(sim_.reboots(0), 0);
  // A channel the IP device lacks is offline.
  ip.channels[0].channelOnDevice = 5;
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_IPPARACFG_V31, 0, &ip, sizeof(ip)));
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_IPPARACFG_V31, 0, &back, sizeof(back), nullptr));
  // cam2 has four channels, so channel 3 was found there but channel 5 is not.
  EXPECT_EQ(back.channels[0].online, 0);
}

TEST_F(DiskIpTest, ChangedAnalogueEnablesRestartTheDeviceAfterTheAnswer) {
  // A delay of 60 seconds keeps the device down long enough for the poll to see it; with a short
  // one it could be back up between two polls.
  sim_.setRestartDelayMs(0, 60000);
  MVNET_IPPARACFG_V31 ip{};
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_IPPARACFG_V31, 0, &ip, sizeof(ip), nullptr));
  ip.analogEnable[2] = 0;
  EXPECT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_IPPARACFG_V31, 0, &ip, sizeof(ip)));
  // The write is answered before the device goes down, so the restart has to be waited for.
  EXPECT_TRUE(pollUntil([&] { return sim_.reboots(0) == 1 && !sim_.isUp(0); }));
  // Read straight from the simulator, as the device is down and cannot answer over the network.
  // The offset plus 2 is the byte of analogEnable[2].
  EXPECT_EQ(sim_.record(0, MVNET_GET_IPPARACFG_V31, 0)[offsetof(MVNET_IPPARACFG_V31, analogEnable) + 2], 0);
}

TEST_F(DiskIpTest, TheIpChannelRecordNeedsTheIpAccessRight) {
  takeGuestRight(92);
  const LONG guest = login(0, "guest", "guest1");
  ASSERT_GE(guest, 0);
  MVNET_IPPARACFG_V31 ip{};
  // Reading the record still works without right 92; only the write is refused.
  ASSERT_TRUE(MVNET_GetDVRConfig(guest, MVNET_GET_IPPARACFG_V31, 0, &ip, sizeof(ip), nullptr));
  // An accepted change of this byte would restart the device, so the reboot count below also shows
  // that the write had no effect.
  ip.analogEnable[0] = 0;
  EXPECT_FALSE(MVNET_SetDVRConfig(guest, MVNET_SET_IPPARACFG_V31, 0, &ip, sizeof(ip)));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  EXPECT_EQ(sim_.reboots(0), 0);
  EXPECT_EQ(sim_.record(0, MVNET_GET_IPPARACFG_V31, 0)[offsetof(MVNET_IPPARACFG_V31, analogEnable)], 1);
}

}  // namespace
