// Analyser boxes and cash-machine detectors of the simulator through the network library: the
// 28-slot records per analysis channel with slots naming the other simulated devices, the
// detection rule per channel, writes kept per channel, faults and sizes.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <cstring>
#include <memory>

namespace {

class AnalyserSlotsSim : public ::testing::Test {
 protected:
  // The order fixes the device numbers used in the tests: 0 the box, 1 and 2 the fronts, 3 the
  // detector.
  static mvdevsim::SimConfig config() {
    auto box = testsupport::simDevice("box", 0, 64);
    // Two analysis channels, so channel 3 is the first one the box must refuse.
    box.vcaChannels = 2;
    auto front1 = testsupport::simDevice("front1", 2);
    auto front2 = testsupport::simDevice("front2", 1);
    // A different account from the other devices, so a slot filled with the wrong device's login
    // is noticed.
    front2.users = {{"viewer", "pw2"}};
    auto atm = testsupport::simDevice("atm", 4, 66);
    return mvdevsim::SimConfig{{box, front1, front2, atm}};
  }
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(sim_.start(&err)) << err;
    ASSERT_TRUE(MVNET_Init());
    MVNET_DEVICEINFO_V30 info{};
    box_ = MVNET_Login_V30("127.0.0.1", sim_.port(0), testsupport::kSimUser,
                           testsupport::kSimPassword, &info);
    atm_ = MVNET_Login_V30("127.0.0.1", sim_.port(3), testsupport::kSimUser,
                           testsupport::kSimPassword, &info);
    // Asserted after both logins; box_ and atm_ start at -1, so a failed login stops the test
    // before either is used.
    ASSERT_GE(box_, 0);
    ASSERT_GE(atm_, 0);
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  mvdevsim::Simulator sim_{config()};
  LONG box_ = -1, atm_ = -1;
};

TEST_F(AnalyserSlotsSim, SlotsNameTheOtherDevicesInTurn) {
  auto plan = std::make_unique<MVNET_VORN_STREAMCFG>();
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(box_, MVNET_GET_VORN_STREAMCFG, 2, plan.get(), sizeof(*plan), &got));
  EXPECT_EQ(got, 13892u);
  // Slot 0 the first front, slot 1 the second, slot 2 the detector, slot 3 the first again.
  const struct {
    int slot;
    size_t device;
    const char* user;
    const char* password;
  } cases[] = {{0, 1, "admin", "12345"}, {1, 2, "viewer", "pw2"}, {2, 3, "admin", "12345"},
               {3, 1, "admin", "12345"}, {27, 1, "admin", "12345"}};
  for (const auto& c : cases) {
    const VORN_STREAM_SLOT& s = plan->slot[c.slot];
    SCOPED_TRACE(c.slot);
    EXPECT_STREQ(s.source.sDevIP, "127.0.0.1");
    EXPECT_EQ(s.source.wDevPort, sim_.port(c.device));
    EXPECT_EQ(s.source.byChannel, 1);
    EXPECT_STREQ(s.source.sUserName, c.user);
    EXPECT_STREQ(s.source.sPassword, c.password);
    // The day is cut into four spans of six hours that repeat every four slots: slot 0 runs from 0
    // to 6, slots 3 and 27 from 18 to 24.
    EXPECT_EQ(s.startHour, (c.slot % 4) * 6);
    EXPECT_EQ(s.stopHour, (c.slot % 4) * 6 + 6);
  }
  // The plan's account logs in to its device.
  MVNET_DEVICEINFO_V30 info{};
  const VORN_STREAM_SLOT& s1 = plan->slot[1];
  LONG front = MVNET_Login_V30(s1.source.sDevIP, s1.source.wDevPort, s1.source.sUserName,
                               s1.source.sPassword, &info);
  EXPECT_GE(front, 0);
  MVNET_Logout_V30(front);
}

TEST_F(AnalyserSlotsSim, RecordsPerAnalysisChannelWithTheirSizes) {
  // Read and write command with the exact byte size of each record; the loop runs the same checks
  // on all four.
  const struct {
    uint32_t get, set, size;
  } records[] = {{MVNET_GET_VORN_STREAMCFG, MVNET_SET_VORN_STREAMCFG, 13892},
                 {MVNET_GET_VORN_BEHAVIORCFG, MVNET_SET_VORN_BEHAVIORCFG, 53772},
                 {MVNET_GET_VORN_MASK_REGION, MVNET_SET_VORN_MASK_REGION, 10084},
                 {MVNET_GET_VORN_ENTER_REGION, MVNET_SET_VORN_ENTER_REGION, 3028}};
  for (const auto& r : records) {
    SCOPED_TRACE(r.get);
    // One byte larger than the record, so the oversized read further down has room for the length
    // it claims.
    std::vector<uint8_t> buf(r.size + 1);
    DWORD got = 0;
    EXPECT_TRUE(MVNET_GetDVRConfig(box_, r.get, 1, buf.data(), r.size, &got));
    uint32_t head = 0;
    // The record opens with its own size, which must agree with the size asked for.
    std::memcpy(&head, buf.data(), 4);
    EXPECT_EQ(head, r.size);
    EXPECT_FALSE(MVNET_GetDVRConfig(box_, r.get, 3, buf.data(), r.size, &got)) << "two channels";
    // The length has to match exactly; a single extra byte is refused.
    EXPECT_FALSE(MVNET_GetDVRConfig(box_, r.get, 1, buf.data(), r.size + 1, &got));
    EXPECT_FALSE(MVNET_GetDVRConfig(atm_, r.get, 1, buf.data(), r.size, &got)) << "a detector has none";
    // The last byte is marked so that a write cut short, or one that lands on the wrong channel,
    // shows up.
    buf[r.size - 1] = 0x5A;
    ASSERT_TRUE(MVNET_SetDVRConfig(box_, r.set, 2, buf.data(), r.size));
    // Looks at the device's stored record directly, so the check doesn't depend on the library's
    // read path.
    EXPECT_EQ(sim_.record(0, r.get, 2)[r.size - 1], 0x5A);
    EXPECT_NE(sim_.record(0, r.get, 1)[r.size - 1], 0x5A) << "channel 1 keeps its own";
    // The same write succeeded a moment ago, so the failure comes from the planned fault and its
    // code must reach the caller.
    sim_.failNext(0, r.set, MVNET_PARAMETER_ERROR);
    EXPECT_FALSE(MVNET_SetDVRConfig(box_, r.set, 2, buf.data(), r.size));
    EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  }
  auto rules = std::make_unique<MVNET_VORN_BEHAVIORCFG>();
  DWORD got = 0;
  // Channel 1 was not written in the loop, so it still holds the content the simulator made for
  // it.
  ASSERT_TRUE(MVNET_GetDVRConfig(box_, MVNET_GET_VORN_BEHAVIORCFG, 1, rules.get(), sizeof(*rules), &got));
  EXPECT_EQ(rules->slot[11].rules[0].eventType, 2u);
  EXPECT_STREQ(rules->slot[11].rules[3].ruleName, "ch1 slot11 rule3");
}

TEST_F(AnalyserSlotsSim, DetectionRulePerDeviceChannel) {
  MVNET_DETECT_RULECFG rule{};
  DWORD got = 0;
  // The detector has four channels, so 5 is the first to be refused below. The box has no
  // detection rule even on channel 1.
  for (int ch = 1; ch <= 4; ++ch)
    EXPECT_TRUE(MVNET_GetDVRConfig(atm_, MVNET_GET_DETECT_RULECFG, ch, &rule, sizeof(rule), &got)) << ch;
  EXPECT_FALSE(MVNET_GetDVRConfig(atm_, MVNET_GET_DETECT_RULECFG, 5, &rule, sizeof(rule), &got));
  EXPECT_FALSE(MVNET_GetDVRConfig(box_, MVNET_GET_DETECT_RULECFG, 1, &rule, sizeof(rule), &got));
  // Channel 1 watches for foreign objects, the others for faces.
  const auto ctrl = sim_.record(3, MVNET_GET_VCA_CTRLCFG, 0);
  ASSERT_EQ(ctrl.size(), 148u);
  EXPECT_EQ(ctrl[4 + 1], 5);
  EXPECT_EQ(ctrl[4 + 3], 0);
  EXPECT_EQ(ctrl[12 + 1], 5);
  EXPECT_EQ(ctrl[12 + 3], 2);
  ASSERT_TRUE(MVNET_GetDVRConfig(atm_, MVNET_GET_DETECT_RULECFG, 2, &rule, sizeof(rule), &got));
  EXPECT_EQ(rule.areaNum, 1);
  // 0.5 has an exact binary form, so comparing floats for equality works here.
  EXPECT_EQ(rule.areas[0].width, 0.5f);
  // Changes the record just read, so the fields left alone have to survive the write too.
  rule.areaNum = 2;
  rule.areas[1] = {0.1f, 0.1f, 0.2f, 0.2f, 1, {}};
  ASSERT_TRUE(MVNET_SetDVRConfig(atm_, MVNET_SET_DETECT_RULECFG, 2, &rule, sizeof(rule)));
  MVNET_DETECT_RULECFG back{};
  ASSERT_TRUE(MVNET_GetDVRConfig(atm_, MVNET_GET_DETECT_RULECFG, 2, &back, sizeof(back), &got));
  // Compares the whole record byte by byte, which covers the untouched fields as well as the new
  // area.
  EXPECT_EQ(std::memcmp(&back, &rule, sizeof(rule)), 0);
}

}  // namespace
