// The device-wide records of channel 0, the scale and RTSP calls and the user-table rule: the
// network library against the simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/channel_records.h>
#include <mvnet/device_records.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace mvnet::chanrec;

// Reads and writes a simulated device's records over loopback and compares them with what the
// simulator holds. The fixture starts one four-channel device with an administrator and two more
// users, and each test opens the logins it needs. Most checks use the general get and set calls
// with a command number and a byte buffer; the scale and RTSP records have calls of their own. The
// simulator is also used directly, to see what a write stored, to plant a record and to switch
// commands off.
class DeviceRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = testsupport::simDevice("devrec", 4);
    c.serial = "SN-DEVREC-1";
    c.alarmIn = 4;
    c.alarmOut = 2;
    c.multicast = "239.1.1.1";
    // The administrator has entry 0 of the user table, so guest becomes entry 1 and other entry 2;
    // the user-table test counts on this order.
    c.users.push_back({"guest", "guest1"});
    c.users.push_back({"other", "other1"});
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{c}});
    ASSERT_TRUE(sim_->start());
    ASSERT_TRUE(MVNET_Init());
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_->stop();
  }
  LONG login(const char* user = "admin", const char* password = "12345") {
    MVNET_DEVICEINFO_V30 info{};
    return MVNET_Login_V30("127.0.0.1", sim_->port(0), user, password, &info);
  }
  // If the read fails, the test is marked as failed but goes on with a table of zeros.
  std::vector<uint8_t> users(LONG id) {
    std::vector<uint8_t> t(kUserCfgSize);
    EXPECT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_USERCFG_V30, 0, t.data(), DWORD(t.size()), nullptr));
    return t;
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
};

TEST_F(DeviceRecords, EachRecordHasItsSizeAndTheWriteOnlyRecordRefusesWrites) {
  const LONG id = login();
  ASSERT_GE(id, 0);
  const struct {
    DWORD get, set;
    size_t size;
  } records[] = {{MVNET_GET_DEVICECFG, MVNET_SET_DEVICECFG, 132},
                 {MVNET_GET_NETCFG_V30, MVNET_SET_NETCFG_V30, 1956},
                 {MVNET_GET_NTPCFG, MVNET_SET_NTPCFG, 80},
                 {MVNET_GET_DDNSCFG_V30, MVNET_SET_DDNSCFG_V30, 1900},
                 {MVNET_GET_EMAILCFG_V30, MVNET_SET_EMAILCFG_V30, 564},
                 {MVNET_GET_NET_DISKCFG, MVNET_SET_NET_DISKCFG, 5508},
                 {MVNET_GET_ZONEANDDST, MVNET_SET_ZONEANDDST, 68},
                 {MVNET_GET_COMPRESSCFG_AUD, MVNET_SET_COMPRESSCFG_AUD, 8},
                 {MVNET_GET_CCDPARAMCFG, MVNET_SET_CCDPARAMCFG, 152},
                 {MVNET_GET_NETCFG_OTHER, MVNET_SET_NETCFG_OTHER, 68},
                 {MVNET_GET_WIFI_CFG, MVNET_SET_WIFI_CFG, 296},
                 {MVNET_GET_WIFI_WORKMODE, MVNET_SET_WIFI_WORKMODE, 8},
                 {MVNET_GET_EXCEPTIONCFG_V30, MVNET_SET_EXCEPTIONCFG_V30, 3204}};
  for (const auto& r : records) {
    // Channels 0 and -1 reach the same device-wide record: whichever one the write names, the
    // simulator holds the result under channel 0.
    for (LONG channel : {0, -1}) {
      std::vector<uint8_t> buf(r.size);
      DWORD got = 0;
      ASSERT_TRUE(MVNET_GetDVRConfig(id, r.get, channel, buf.data(), DWORD(r.size), &got)) << r.get;
      EXPECT_EQ(got, r.size);
      // The NTP, DDNS and talk-codec records begin with their fields.
      const bool sizeWord = r.get != MVNET_GET_NTPCFG && r.get != MVNET_GET_DDNSCFG_V30 &&
                            r.get != MVNET_GET_COMPRESSCFG_AUD;
      if (sizeWord) EXPECT_EQ(rd32(buf.data()), r.size) << r.get;
      // Flipping bits gives a value that surely differs from the stored one, and the last byte
      // shows that the record travels to its full length. The second round flips the same bits
      // back, for example 0x00, 0x5A, 0x00.
      buf[r.size - 1] ^= 0x5A;
      ASSERT_TRUE(MVNET_SetDVRConfig(id, r.set, channel, buf.data(), DWORD(r.size))) << r.set;
      EXPECT_EQ(sim_->record(0, r.get, 0), buf) << r.get;
    }
  }
  std::vector<uint8_t> aps(sizeof(MVNET_AP_INFO_LIST));
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_AP_INFO_LIST, 0, aps.data(), DWORD(aps.size()), nullptr));
  // The list can be read but not written: the read command's number is refused as a write.
  EXPECT_FALSE(MVNET_SetDVRConfig(id, MVNET_GET_AP_INFO_LIST, 0, aps.data(), DWORD(aps.size())));
  // A count past the list's room can be set, as a device might send it.
  wr32(aps.data() + mvnet::aplist::kCount, 21);
  // The record is put straight into the simulator, since the write over the network was just
  // refused. The library passes the count of 21 on as it is, so whoever walks the list must limit
  // it to the list's room.
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_AP_INFO_LIST, 0, aps));
  std::vector<uint8_t> back(aps.size());
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_AP_INFO_LIST, 0, back.data(), DWORD(back.size()), nullptr));
  EXPECT_EQ(rd32(back.data() + mvnet::aplist::kCount), 21u);
}

TEST_F(DeviceRecords, DeviceAndNetworkRecordsComeFromTheConfiguration) {
  const LONG id = login();
  ASSERT_GE(id, 0);
  // The name and the four channels were passed to simDevice in SetUp; the serial and the alarm
  // counts were set there by hand.
  MVNET_DEVICECFG dev{};
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_DEVICECFG, 0, &dev, sizeof(dev), nullptr));
  EXPECT_EQ(std::string(dev.deviceName), "devrec");
  EXPECT_EQ(std::string(dev.serialNumber), "SN-DEVREC-1");
  EXPECT_EQ(dev.alarmInCount, 4);
  EXPECT_EQ(dev.alarmOutCount, 2);
  EXPECT_EQ(dev.channelCount, 4);
  EXPECT_EQ(dev.deviceType, 3);
  std::vector<uint8_t> net(mvnet::netcfg::kSize);
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), DWORD(net.size()), nullptr));
  EXPECT_STREQ(reinterpret_cast<const char*>(net.data() + mvnet::netcfg::kIp), "127.0.0.1");
  EXPECT_STREQ(reinterpret_cast<const char*>(net.data() + mvnet::netcfg::kMulticast), "239.1.1.1");
  EXPECT_EQ(rd16(net.data() + mvnet::netcfg::kMtu), 1500);
}

TEST_F(DeviceRecords, ScaleAndRtspTravelAndCanBeUnsupported) {
  const LONG id = login();
  ASSERT_GE(id, 0);
  MVNET_SCALECFG scale{};
  ASSERT_TRUE(MVNET_GetScaleCFG_V30(id, &scale));
  EXPECT_EQ(scale.size, sizeof(scale));
  // One field is changed before the write; had the write been dropped, the second read would still
  // return the first record.
  scale.minorScale = 1;
  ASSERT_TRUE(MVNET_SetScaleCFG_V30(id, &scale));
  MVNET_SCALECFG again{};
  ASSERT_TRUE(MVNET_GetScaleCFG_V30(id, &again));
  EXPECT_EQ(std::memcmp(&scale, &again, sizeof(scale)), 0);

  MVNET_RTSPCFG rtsp{};
  ASSERT_TRUE(MVNET_GetRtspConfig(id, 0, &rtsp, sizeof(rtsp)));
  EXPECT_EQ(rtsp.rtspPort, 554);
  // A size that does not fit the structure, here 59, counts as a wrong parameter.
  EXPECT_FALSE(MVNET_GetRtspConfig(id, 0, &rtsp, 59));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  rtsp.rtspPort = 8554;
  ASSERT_TRUE(MVNET_SetRtspConfig(id, 0, &rtsp, sizeof(rtsp)));
  MVNET_RTSPCFG rback{};
  ASSERT_TRUE(MVNET_GetRtspConfig(id, 0, &rback, sizeof(rback)));
  EXPECT_EQ(rback.rtspPort, 8554);

  // Scale and RTSP are switched off by their wire command numbers, as their calls take no command
  // from the caller. Switching off the read is enough to have the scale write refused too.
  for (DWORD get : {mvnet::wire::kGetScaleCfg, mvnet::wire::kGetRtspCfg, MVNET_GET_EXCEPTIONCFG_V30})
    sim_->setUnsupported(0, get, true);
  MVNET_SCALECFG untouched{};
  // A marker value: the failed call must leave the caller's structure as it was.
  untouched.majorScale = 7;
  EXPECT_FALSE(MVNET_GetScaleCFG_V30(id, &untouched));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  EXPECT_EQ(untouched.majorScale, 7u);
  EXPECT_FALSE(MVNET_SetScaleCFG_V30(id, &scale));
  EXPECT_FALSE(MVNET_GetRtspConfig(id, 0, &rtsp, sizeof(rtsp)));
  std::vector<uint8_t> ex(3204);
  EXPECT_FALSE(MVNET_GetDVRConfig(id, MVNET_GET_EXCEPTIONCFG_V30, 0, ex.data(), DWORD(ex.size()), nullptr));
}

TEST_F(DeviceRecords, ASavedPasswordIsTheNextLoginsAndOthersMayChangeOnlyTheirOwnAddresses) {
  const LONG admin = login();
  ASSERT_GE(admin, 0);
  const LONG guest = login("guest", "guest1");
  ASSERT_GE(guest, 0);
  std::vector<uint8_t> t = users(guest);
  uint8_t* own = t.data() + userEntry(1);
  // The field is cleared first because the new password is shorter: over "guest1" the five letters
  // alone would leave "fresh1".
  std::memset(own + kUserPassword, 0, kUserPasswordSize);
  std::memcpy(own + kUserPassword, "fresh", 5);
  std::memcpy(own + 624, "10.0.0.9", 8);
  own[768] = 0xAB;
  ASSERT_TRUE(MVNET_SetDVRConfig(guest, MVNET_SET_USERCFG_V30, 0, t.data(), DWORD(t.size())));
  // The new password counts from the next login on. The guest login made with the old one stays
  // open and is used again below.
  EXPECT_LT(login("guest", "guest1"), 0);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PASSWORD_ERROR);
  EXPECT_GE(login("guest", "fresh"), 0);

  // Another entry's password, or an own right, is the administrator's to change.
  struct Change {
    size_t offset;
    const char* what;
  } refused[] = {{userEntry(2) + kUserPassword, "another entry's password"},
                 {userEntry(1) + kRightSetParameters, "its own right"},
                 {userEntry(1) + kUserName, "its own name"},
                 {userEntry(0) + 624, "the administrator's IP"}};
  for (const auto& c : refused) {
    std::vector<uint8_t> bad = users(admin);
    // Each round starts from the stored table and flips one bit, so a refusal can only be due to
    // that byte. The administrator reads the table, but the guest sends it.
    bad[c.offset] ^= 0x01;
    EXPECT_FALSE(MVNET_SetDVRConfig(guest, MVNET_SET_USERCFG_V30, 0, bad.data(), DWORD(bad.size())))
        << c.what;
    EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT) << c.what;
  }
  // The administrator may change another entry's right, so the refusals above depend on who
  // writes.
  std::vector<uint8_t> byAdmin = users(admin);
  byAdmin[userEntry(2) + kRightSetParameters] = 0;
  EXPECT_TRUE(MVNET_SetDVRConfig(admin, MVNET_SET_USERCFG_V30, 0, byAdmin.data(), DWORD(byAdmin.size())));
}

}  // namespace
