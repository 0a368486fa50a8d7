// The channel records and the user table: the network library against the simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/channel_records.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <cstring>
#include <vector>

namespace {

using namespace mvnet::chanrec;

// Each test gets its own one-device simulator with four analog channels, two IP channels and a
// second account, guest. The client library talks to it over loopback, so a check covers both the
// library and the simulated device.
class ChannelRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = testsupport::simDevice("rec", 4);
    c.ipChannels = 2;
    c.users.push_back({"guest", "guest1"});
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{c}});
    ASSERT_TRUE(sim_->start());
    ASSERT_TRUE(MVNET_Init());
  }
  // gtest calls this even when an ASSERT in SetUp has failed, which works because sim_ is assigned
  // before the first ASSERT. Tests leave their logins open; the library is cleaned up while the
  // device is still running.
  void TearDown() override {
    MVNET_Cleanup();
    sim_->stop();
  }
  // Returns the library's id, or a negative number when the login is refused. It asserts nothing
  // itself, so a test can also use it to expect a refusal.
  LONG login(const char* user = "admin", const char* password = "12345") {
    MVNET_DEVICEINFO_V30 info{};
    return MVNET_Login_V30("127.0.0.1", sim_->port(0), user, password, &info);
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
};

TEST_F(ChannelRecords, EachEnabledChannelHasItsRecordsOfTheirSizes) {
  const LONG id = login();
  ASSERT_GE(id, 0);
  const struct {
    DWORD get;
    size_t size;
    bool ipToo;
  } records[] = {{MVNET_GET_COMPRESSCFG_V30, kCompressSize, true},
                 {MVNET_GET_PICCFG_V30, kPictureSize, true},
                 {MVNET_GET_RECORDCFG_V30, kRecordSize, true},
                 {MVNET_GET_SHOWSTRING_V30, kShowStringSize, false}};
  for (const auto& r : records) {
    // The ends of both channel ranges and the first number past each: analog channels are 1 to 4,
    // and IP channels count from 33, so two of them give 33 and 34.
    for (LONG channel : {1, 4, 33, 34, 5, 35}) {
      std::vector<uint8_t> buf(r.size, 0xEE);
      DWORD got = 0;
      // The show-string record exists for analog channels only: channel 33 is expected to succeed
      // for the first three commands and to fail for the fourth.
      const bool exists = channel <= 4 || (r.ipToo && channel >= 33 && channel <= 34);
      EXPECT_EQ(MVNET_GetDVRConfig(id, r.get, channel, buf.data(), DWORD(r.size), &got) != 0,
                exists)
          << r.get << " channel " << channel;
      if (!exists) {
        EXPECT_EQ(buf, std::vector<uint8_t>(r.size, 0xEE)) << "a failed read leaves the buffer";
        continue;
      }
      EXPECT_EQ(got, r.size);
      EXPECT_EQ(rd32(buf.data()), r.size) << "the size word";
    }
    // A buffer of the wrong size is refused before anything is copied.
    std::vector<uint8_t> small(r.size - 4, 0xEE);
    EXPECT_FALSE(MVNET_GetDVRConfig(id, r.get, 1, small.data(), DWORD(small.size()), nullptr));
    EXPECT_EQ(small, std::vector<uint8_t>(r.size - 4, 0xEE));
  }
  std::vector<uint8_t> pic(kPictureSize);
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_PICCFG_V30, 33, pic.data(), DWORD(pic.size()), nullptr));
  // Channel 33 is the first IP channel, and the number in its default name starts again at 01.
  EXPECT_STREQ(reinterpret_cast<const char*>(pic.data() + kPicName), "IPCAMERA 01");
  std::vector<uint8_t> comp(kCompressSize);
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_COMPRESSCFG_V30, 1, comp.data(), DWORD(comp.size()), nullptr));
  // Offsets add up: kStreamRecord finds the stream's block within the record, and the kSp offset
  // finds the field within that block.
  EXPECT_EQ(comp[kStreamRecord + kSpResolution], 3);  // 4CIF
  EXPECT_EQ(rd32(comp.data() + kStreamRecord + kSpMaxBitrate), 19u);
}

TEST_F(ChannelRecords, FaultsStrikeTheNthMatchingRequestAndWritesAreJournaled) {
  const LONG id = login();
  ASSERT_GE(id, 0);
  std::vector<uint8_t> rec(kRecordSize);
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_RECORDCFG_V30, 2, rec.data(), DWORD(rec.size()), nullptr));
  // Device 0, channel 2, second match. The write to channel 1 below doesn't count, the first to
  // channel 2 passes, the second fails with the given error, and the third passes again because
  // the fault strikes once.
  sim_->failRequest(0, MVNET_SET_RECORDCFG_V30, 2, 2, MVNET_SEND_FAILED);
  rec[kRecAudio] = 0;
  EXPECT_TRUE(MVNET_SetDVRConfig(id, MVNET_SET_RECORDCFG_V30, 1, rec.data(), DWORD(rec.size())));
  EXPECT_TRUE(MVNET_SetDVRConfig(id, MVNET_SET_RECORDCFG_V30, 2, rec.data(), DWORD(rec.size())));
  EXPECT_FALSE(MVNET_SetDVRConfig(id, MVNET_SET_RECORDCFG_V30, 2, rec.data(), DWORD(rec.size())));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_SEND_FAILED);
  EXPECT_TRUE(MVNET_SetDVRConfig(id, MVNET_SET_RECORDCFG_V30, 2, rec.data(), DWORD(rec.size())));
  // The journal keeps refused writes as well as accepted ones, in order, and leaves reads out: one
  // write to channel 1 and three to channel 2 make four, with the failed one at index 2.
  auto writes = sim_->configWrites(0);
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[2].status, MVNET_SEND_FAILED);
  EXPECT_EQ(writes[1].channel, 2);
  EXPECT_EQ(writes[3].bytes, rec);
  EXPECT_EQ(writes[3].user, "admin");
  EXPECT_EQ(sim_->record(0, MVNET_GET_RECORDCFG_V30, 2), rec);

  // Support is switched by the read command, but the matching write is refused with it, as the SET
  // below shows. Passing false brings the record back.
  sim_->setUnsupported(0, MVNET_GET_PICCFG_V30);
  std::vector<uint8_t> pic(kPictureSize);
  EXPECT_FALSE(MVNET_GetDVRConfig(id, MVNET_GET_PICCFG_V30, 1, pic.data(), DWORD(pic.size()), nullptr));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  EXPECT_FALSE(MVNET_SetDVRConfig(id, MVNET_SET_PICCFG_V30, 1, pic.data(), DWORD(pic.size())));
  sim_->setUnsupported(0, MVNET_GET_PICCFG_V30, false);
  EXPECT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_PICCFG_V30, 1, pic.data(), DWORD(pic.size()), nullptr));
}

TEST_F(ChannelRecords, TheUserTableDecidesLoginsAndWrites) {
  const LONG admin = login();
  ASSERT_GE(admin, 0);
  std::vector<uint8_t> users(kUserCfgSize);
  ASSERT_TRUE(MVNET_GetDVRConfig(admin, MVNET_GET_USERCFG_V30, 0, users.data(), DWORD(users.size()), nullptr));
  // Entry 0 is the administrator, and the guest added in SetUp follows as entry 1.
  EXPECT_STREQ(reinterpret_cast<const char*>(users.data() + userEntry(1)), "guest");
  EXPECT_EQ(users[userEntry(1) + kRightSetParameters], 1);

  const LONG guest = login("guest", "guest1");
  ASSERT_GE(guest, 0);
  // Both logins stay open side by side, so later calls choose whose rights apply by the id they
  // pass.
  EXPECT_NE(guest, admin);
  std::vector<uint8_t> comp(kCompressSize);
  ASSERT_TRUE(MVNET_GetDVRConfig(guest, MVNET_GET_COMPRESSCFG_V30, 1, comp.data(), DWORD(comp.size()), nullptr));
  EXPECT_TRUE(MVNET_SetDVRConfig(guest, MVNET_SET_COMPRESSCFG_V30, 1, comp.data(), DWORD(comp.size())));

  // Without 设置参数 the guest reads but may not write; the administrator always may.
  users[userEntry(1) + kRightSetParameters] = 0;
  // Cleared for the administrator too, so that the successful write below can only come from who
  // the account is and not from this byte.
  users[userEntry(0) + kRightSetParameters] = 0;
  // The guest isn't logged in again after this. The refusal below therefore shows that rights are
  // looked up in the current table at each write, not fixed at login.
  ASSERT_TRUE(MVNET_SetDVRConfig(admin, MVNET_SET_USERCFG_V30, 0, users.data(), DWORD(users.size())));
  EXPECT_TRUE(MVNET_GetDVRConfig(guest, MVNET_GET_COMPRESSCFG_V30, 1, comp.data(), DWORD(comp.size()), nullptr));
  EXPECT_FALSE(MVNET_SetDVRConfig(guest, MVNET_SET_COMPRESSCFG_V30, 1, comp.data(), DWORD(comp.size())));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  EXPECT_TRUE(MVNET_SetDVRConfig(admin, MVNET_SET_COMPRESSCFG_V30, 1, comp.data(), DWORD(comp.size())));

  // A user taken out of the table can no longer log in; a new password holds at once.
  std::memset(users.data() + userEntry(1), 0, kUserEntrySize);
  // Four bytes copy the terminating NUL as well, which ends the password there whatever is left of
  // the longer old one behind it.
  std::memcpy(users.data() + userEntry(0) + kUserPassword, "new", 4);
  ASSERT_TRUE(MVNET_SetDVRConfig(admin, MVNET_SET_USERCFG_V30, 0, users.data(), DWORD(users.size())));
  EXPECT_LT(login("guest", "guest1"), 0);
  EXPECT_LT(login(), 0);
  EXPECT_GE(login("admin", "new"), 0);
}

TEST_F(ChannelRecords, LoginIdsAreNeverHandedOutTwice) {
  const LONG first = login();
  ASSERT_GE(first, 0);
  ASSERT_TRUE(MVNET_Logout_V30(first));
  const LONG second = login();
  EXPECT_GE(second, 0);
  EXPECT_NE(second, first);
  std::vector<uint8_t> comp(kCompressSize);
  // The second login to the same device is still open here, so an id that was reused or loosely
  // matched would let this read through.
  EXPECT_FALSE(MVNET_GetDVRConfig(first, MVNET_GET_COMPRESSCFG_V30, 1, comp.data(), DWORD(comp.size()), nullptr));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
}

}  // namespace
