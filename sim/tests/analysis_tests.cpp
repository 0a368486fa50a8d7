// Analysers of the simulator through the network library: per analysis channel the rule, region
// and overlay records, the channel ability by type and ATM mode, restarts, faults and sizes.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/commands.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <cstring>

#include "sim_login_fixture.h"

namespace {

// Drives a simulated analyser through the network library and checks both ends: what the library
// answers and what record the simulator then holds. The fixture serves two devices, the analyser
// as device 0 and a plain recorder as device 1, which has to refuse analysis calls. Tests that
// write settings read a record, change a few bytes, send it back and look at the simulator's copy,
// so an error the library makes both ways cannot hide. The plate test needs other counts and
// therefore runs its own simulator and login, and the last test only parses configuration text.
class AnalysisSimTest : public simtest::SimLoginTest {
 protected:
  AnalysisSimTest() : SimLoginTest(config()) {}
  static mvdevsim::SimConfig config() {
    auto d = testsupport::simDevice("vca", 4, 62);
    d.vcaChannels = 2;
    d.vcaBasic = 1;
    // An explicit 0 means no channel has the type. A count left unset, as for full analysis and
    // plates here, is answered as all analysis channels, so 2.
    d.vcaAdvanced = 0;
    d.vcaRules = 6;
    d.alarmOut = 4;
    return mvdevsim::SimConfig{{d, testsupport::simDevice("dvr")}};
  }
};

TEST_F(AnalysisSimTest, CountsAndChannelAbility) {
  MVNET_VCA_DEV_ABILITY dev{};
  ASSERT_TRUE(MVNET_GetDeviceAbility(id_, 256, nullptr, 0, reinterpret_cast<char*>(&dev), 44));
  EXPECT_EQ(dev.data[4], 2);  // analysis channels
  EXPECT_EQ(dev.data[6], 1);  // basic
  EXPECT_EQ(dev.data[7], 0);  // advanced
  EXPECT_EQ(dev.data[8], 2);  // full: not configured, every channel
  // Each row gives type, ATM mode, whether the call succeeds and the event mask. The ATM byte
  // matters for type 5, which answers 0xC0000008 with 0 and 0x3F with 1. Type 2 is refused because
  // its count is 0.
  const struct {
    uint8_t type, atm;
    bool ok;
    uint32_t mask;
  } cases[] = {{1, 0, true, 0x0F},          {3, 0, true, 0x1FF}, {5, 0, true, 0xC0000008u},
               {5, 1, true, 0x3F},          {4, 0, true, 0x47},  {2, 0, false, 0},
               {6, 0, false, 0}};
  for (const auto& c : cases) {
    char in[4] = {static_cast<char>(c.type), static_cast<char>(c.atm), 0, 0};
    MVNET_VCA_CHAN_ABILITY ab{};
    BOOL ok = MVNET_GetDeviceAbility(id_, 272, in, 4, reinterpret_cast<char*>(&ab), sizeof(ab));
    EXPECT_EQ(ok != FALSE, c.ok) << int(c.type);
    if (!ok) continue;
    EXPECT_EQ(ab.eventMask, c.mask) << int(c.type);
    EXPECT_EQ(ab.ruleCount, 6);
  }
  char in[4] = {1, 0, 0, 0};
  char out[20];
  // Type 1 succeeded in the loop, so only the lengths can fail here: an output one byte short,
  // then an input one byte short.
  EXPECT_FALSE(MVNET_GetDeviceAbility(id_, 272, in, 4, out, 19));
  EXPECT_FALSE(MVNET_GetDeviceAbility(id_, 272, in, 3, out, 20));
}

// The analysis switch takes a type only on channels the device ability counts for it, and the
// channel ability answers exactly the types some channel has: what one answer offers, the others
// keep (a channel switched to plates also has plate rules).
TEST_F(AnalysisSimTest, SwitchCountsAndChannelAbilityAgree) {
  MVNET_VCA_DEV_ABILITY dev{};
  ASSERT_TRUE(MVNET_GetDeviceAbility(id_, 256, nullptr, 0, reinterpret_cast<char*>(&dev), 44));
  EXPECT_EQ(dev.data[5], 2);  // plates: not configured, every channel
  uint8_t ctrl[148] = {};
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_VCA_CTRLCFG, 0, ctrl, sizeof(ctrl), &got));
  // The order of the rows matters, because accepted changes stay. Channel 2 holds type 4 when row
  // three tries type 1, and channel 1 holds type 1 when row four tries type 2, so a refused type
  // is never the one already held.
  const struct {
    int channel;
    uint8_t type;
    bool taken;
  } cases[] = {{2, 4, true},    // plates on channel 2 of 2
               {1, 1, true},    // basic on channel 1 of 1
               {2, 1, false},   // basic on channel 2 of 1
               {1, 2, false},   // advanced: no channel
               {2, 6, true}};   // a type the device does not count (people counting)
  for (const auto& c : cases) {
    uint8_t sent[148];
    // Starting from the record held now keeps the other channels' entries as they are and carries
    // the earlier rows' changes along.
    std::memcpy(sent, sim_.record(0, MVNET_GET_VCA_CTRLCFG, 0).data(), sizeof(sent));
    sent[mvnet::layout::vcaCtrlEntryOffset(c.channel) + 1] = c.type;
    const BOOL ok = MVNET_SetDVRConfig(id_, MVNET_SET_VCA_CTRLCFG, c.channel, sent, sizeof(sent));
    EXPECT_EQ(ok != FALSE, c.taken) << c.channel << " " << int(c.type);
    if (!ok) EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
    const auto held = sim_.record(0, MVNET_GET_VCA_CTRLCFG, 0);
    // Checks both directions: an accepted type is stored, and a refused one leaves the stored type
    // alone.
    EXPECT_EQ(held[mvnet::layout::vcaCtrlEntryOffset(c.channel) + 1] == c.type, c.taken);
    if (c.type == 4) {
      char in[4] = {4, 0, 0, 0};
      MVNET_VCA_CHAN_ABILITY ab{};
      EXPECT_TRUE(MVNET_GetDeviceAbility(id_, 272, in, 4, reinterpret_cast<char*>(&ab), sizeof(ab)));
      EXPECT_NE(ab.eventMask, 0u);
    }
  }
  // A switch record that keeps a channel's type is taken whatever the counts.
  uint8_t same[148];
  std::memcpy(same, sim_.record(0, MVNET_GET_VCA_CTRLCFG, 0).data(), sizeof(same));
  // Flips the low bit of the entry's first byte. The type is the byte after it, so the record
  // differs while channel 1 keeps its type.
  same[mvnet::layout::vcaCtrlEntryOffset(1)] ^= 1;
  EXPECT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_VCA_CTRLCFG, 1, same, sizeof(same)));
}

TEST(AnalysisSimPlates, NoPlateChannelsNoPlateAbility) {
  auto d = testsupport::simDevice("vca", 2, 63);
  d.vcaChannels = 2;
  // Left unset, this count would make both channels plate channels.
  d.vcaPlate = 0;
  mvdevsim::Simulator sim({{d}});
  ASSERT_TRUE(sim.start());
  ASSERT_TRUE(MVNET_Init());
  MVNET_DEVICEINFO_V30 info{};
  const LONG id = MVNET_Login_V30("127.0.0.1", sim.port(0), testsupport::kSimUser,
                                  testsupport::kSimPassword, &info);
  ASSERT_GE(id, 0);
  char in[4] = {4, 0, 0, 0};
  MVNET_VCA_CHAN_ABILITY ab{};
  EXPECT_FALSE(MVNET_GetDeviceAbility(id, 272, in, 4, reinterpret_cast<char*>(&ab), sizeof(ab)));
  uint8_t sent[148];
  std::memcpy(sent, sim.record(0, MVNET_GET_VCA_CTRLCFG, 0).data(), sizeof(sent));
  sent[mvnet::layout::vcaCtrlEntryOffset(1) + 1] = 4;
  EXPECT_FALSE(MVNET_SetDVRConfig(id, MVNET_SET_VCA_CTRLCFG, 1, sent, sizeof(sent)));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  MVNET_Cleanup();
}

TEST_F(AnalysisSimTest, RecordsPerAnalysisChannelKeptAsSent) {
  MVNET_RULECFG rules{};
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_RULECFG, 2, &rules, sizeof(rules), &got));
  EXPECT_EQ(rules.rules[0].eventType, 2u);
  EXPECT_EQ(rules.rules[0].eventParam.region.polygon.pointNum, 4u);
  EXPECT_STREQ(rules.rules[1].ruleName, "ch2 rule1");
  // The limit is the two analysis channels, not the device's four channels.
  EXPECT_FALSE(MVNET_GetDVRConfig(id_, MVNET_GET_RULECFG, 3, &rules, sizeof(rules), &got));
  EXPECT_FALSE(MVNET_GetDVRConfig(id_, MVNET_GET_RULECFG, 2, &rules, sizeof(rules) - 1, &got));

  rules.rules[3].active = 1;
  std::strcpy(rules.rules[3].ruleName, "door");
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_RULECFG, 2, &rules, sizeof(rules)));
  auto held = sim_.record(0, MVNET_GET_RULECFG, 2);
  // The size must match before memcmp reads sizeof(rules) bytes from the held record.
  ASSERT_EQ(held.size(), sizeof(rules));
  EXPECT_EQ(std::memcmp(held.data(), &rules, sizeof(rules)), 0);
  EXPECT_NE(sim_.record(0, MVNET_GET_RULECFG, 1), held);  // channel 1 untouched

  MVNET_VCA_MASK_REGION mask{};
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_VCA_MASK_REGION, 1, &mask, sizeof(mask), &got));
  // The fault is used up by one request: the first set fails and the identical second one is
  // taken.
  sim_.failNext(0, MVNET_SET_VCA_MASK_REGION, MVNET_PARAMETER_ERROR);
  EXPECT_FALSE(MVNET_SetDVRConfig(id_, MVNET_SET_VCA_MASK_REGION, 1, &mask, sizeof(mask)));
  EXPECT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_VCA_MASK_REGION, 1, &mask, sizeof(mask)));
  MVNET_VCA_ENTER_REGION enter{};
  EXPECT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_VCA_ENTER_REGION, 1, &enter, sizeof(enter), &got));
}

TEST_F(AnalysisSimTest, DrawModeAndRestart) {
  MVNET_VCA_DRAW_MODE mode{};
  ASSERT_TRUE(MVNET_GetVCADrawMode(id_, 1, &mode));
  EXPECT_EQ(mode.size, 12u);
  EXPECT_EQ(mode.encRule, 1);
  mode.picTarget = 1;
  ASSERT_TRUE(MVNET_SetVCADrawMode(id_, 1, &mode));
  auto held = sim_.record(0, MVNET_GET_VCA_DRAW_MODE, 1);
  ASSERT_EQ(held.size(), 12u);
  // Looking at the raw byte pins the field's place in the 12 bytes, which a round trip through the
  // library would not show.
  EXPECT_EQ(held[6], 1);
  EXPECT_FALSE(MVNET_GetVCADrawMode(id_, 5, &mode));
  EXPECT_FALSE(MVNET_GetVCADrawMode(id_, 1, nullptr));

  EXPECT_TRUE(MVNET_VCA_RestartLib(id_, 2));
  EXPECT_TRUE(MVNET_VCA_RestartLib(id_, 2));
  EXPECT_FALSE(MVNET_VCA_RestartLib(id_, 3));
  // Two accepted restarts count as 2; the refused one on channel 3 adds to neither channel.
  EXPECT_EQ(sim_.vcaRestarts(0, 2), 2);
  EXPECT_EQ(sim_.vcaRestarts(0, 1), 0);

  // A recorder has no analysis channels.
  MVNET_DEVICEINFO_V30 info{};
  LONG dvr = MVNET_Login_V30("127.0.0.1", sim_.port(1), testsupport::kSimUser,
                             testsupport::kSimPassword, &info);
  ASSERT_GE(dvr, 0);
  EXPECT_FALSE(MVNET_GetVCADrawMode(dvr, 1, &mode));
  EXPECT_FALSE(MVNET_VCA_RestartLib(dvr, 1));
}

TEST(AnalysisSimConfig, Keys) {
  std::string err;
  auto cfg = mvdevsim::parseConfig(
      "[device a]\ntype = 62\nvcaChannels = 3\nvcaBasic = 1\nvcaRules = 4\nvcaEvents = 0x7\n", &err);
  ASSERT_TRUE(cfg) << err;
  EXPECT_EQ(cfg->devices[0].vcaChannels, 3);
  EXPECT_EQ(cfg->devices[0].vcaBasic, 1);
  EXPECT_EQ(cfg->devices[0].vcaRules, 4);
  EXPECT_EQ(cfg->devices[0].vcaEventMask, 7u);
  // A value past its limit refuses the whole configuration instead of being cut down to fit.
  EXPECT_FALSE(mvdevsim::parseConfig("[device a]\nvcaChannels = 19\n", &err));
  EXPECT_FALSE(mvdevsim::parseConfig("[device a]\nvcaRules = 9\n", &err));
}

}  // namespace
