// Domes of the simulator through the network library: where a dome points (position writes,
// PTZ commands, selected-area zooms), scenes with their rules, the tracking record and mode,
// behaviour keys per (channel, key), and one-shot faults of device requests.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto_dev.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <cstring>

#include "sim_login_fixture.h"

namespace {

using mvnet::proto::DeviceOp;

// Runs against one dome with two channels, of which only the first does video analysis. Channels
// count from 1 in the calls, while the simulator's device index counts from 0.
class DomeSimTest : public simtest::SimLoginTest {
 protected:
  DomeSimTest() : SimLoginTest(config()) {}
  // Static because the constructor calls it to build the base class's argument, before any member
  // of this object exists.
  static mvdevsim::SimConfig config() {
    auto d = testsupport::simDevice("dome", 2, 40);
    d.vcaChannels = 1;
    return mvdevsim::SimConfig{{d}};
  }
  MVNET_PTZPOS position(int channel) {
    MVNET_PTZPOS p{};
    DWORD got = 0;
    EXPECT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_PTZPOS, channel, &p, sizeof(p), &got));
    return p;
  }
};

TEST_F(DomeSimTest, PositionFollowsWritesCommandsAndZooms) {
  // The fields are action, pan, tilt and zoom, so this sends channel 1 to pan 900, tilt 300, zoom
  // 4.
  MVNET_PTZPOS go{1, 900, 300, 4};
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_PTZPOS, 1, &go, sizeof(go)));
  MVNET_PTZPOS p = position(1);
  EXPECT_EQ(p.pan, 900);
  EXPECT_EQ(p.tilt, 300);
  EXPECT_EQ(p.zoom, 4);
  MVNET_PTZPOS stay{0, 10, 10, 1};  // only action 1 moves the dome
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_PTZPOS, 1, &stay, sizeof(stay)));
  EXPECT_EQ(position(1).pan, 900);

  ASSERT_TRUE(MVNET_PTZControl_Other(id_, 1, 24, 0));  // right
  // The last argument is 0 to start a movement and 1 to stop it.
  ASSERT_TRUE(MVNET_PTZControl_Other(id_, 1, 24, 1));
  ASSERT_TRUE(MVNET_PTZControl_Other(id_, 1, 11, 0));  // zoom in
  p = position(1);
  EXPECT_GT(p.pan, 900);
  // Starting the zoom is enough for one step, from 4 to 5, without a stop command.
  EXPECT_EQ(p.zoom, 5);

  // A box right of the centre turns the dome right; its frame is kept as sent.
  const uint16_t before = p.pan;
  SEL_ZOOM_FRAME f{255, 128, 255, 128, 0};
  // The box lies at the right edge and at mid-height, so only the pan is checked, and only for its
  // direction.
  ASSERT_TRUE(MVNET_PTZSelZoomIn_EX(id_, 1, &f));
  EXPECT_GT(position(1).pan, before);
  const auto actions = sim_.ptz(0, 1).actions;
  ASSERT_FALSE(actions.empty());
  // The size must match before the bytes are compared, or memcmp could read past the stored
  // action.
  ASSERT_EQ(actions.back().bytes.size(), sizeof(f));
  EXPECT_EQ(std::memcmp(actions.back().bytes.data(), &f, sizeof(f)), 0);

  EXPECT_EQ(position(2).pan, 0) << "each channel points on its own";
  MVNET_PTZPOS none{};
  DWORD got = 0;
  // The dome has two channels, so 9 is refused as a channel error.
  EXPECT_FALSE(MVNET_GetDVRConfig(id_, MVNET_GET_PTZPOS, 9, &none, sizeof(none), &got));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
}

TEST_F(DomeSimTest, SceneCarriesTheChannelsRulesAndRoundTrips) {
  MVNET_POSITION_RULE scene{};
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_POSITION_RULE, 1, &scene, sizeof(scene), &got));
  EXPECT_EQ(scene.size, sizeof(scene));
  EXPECT_EQ(scene.scene.sceneId, 1);
  EXPECT_STREQ(scene.scene.sceneName, "scene1");
  MVNET_RULECFG rules{};
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_RULECFG, 1, &rules, sizeof(rules), &got));
  // The rules inside the scene must equal, byte for byte, those read through the channel's own
  // rule record.
  EXPECT_EQ(std::memcmp(&scene.rules, &rules, sizeof(rules)), 0);

  std::strcpy(scene.scene.sceneName, "gate");
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_POSITION_RULE, 1, &scene, sizeof(scene)));
  EXPECT_EQ(std::memcmp(sim_.record(0, MVNET_GET_POSITION_RULE, 1).data(), &scene, sizeof(scene)), 0);
  // Channel 2 exists on the dome but does no analysis, so it has no scene to read.
  EXPECT_FALSE(MVNET_GetDVRConfig(id_, MVNET_GET_POSITION_RULE, 2, &scene, sizeof(scene), &got))
      << "one analysis channel, one scene";
}

TEST_F(DomeSimTest, TrackingRecordNamesTheNextChannelAsSlave) {
  MVNET_TRACK_CFG t{};
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_TRACK_CFG, 1, &t, sizeof(t), &got));
  // The master is channel 1, so its slave is channel 2.
  EXPECT_EQ(t.slaveChannel, 2);
  EXPECT_EQ(t.pointNum, 4);
  EXPECT_EQ(t.enable, 0);
}

TEST_F(DomeSimTest, TrackModeByChannel) {
  MVNET_TRACK_MODE m{};
  ASSERT_TRUE(MVNET_GetTrackMode(id_, 1, &m));
  EXPECT_EQ(m.size, sizeof(m));
  EXPECT_EQ(m.mode, kTrackAlarm);
  m.mode = kTrackManual;
  m.x = 0.25f;
  ASSERT_TRUE(MVNET_SetTrackMode(id_, 1, &m));
  MVNET_TRACK_MODE held{};
  // Looks at the bytes the simulator holds instead of asking the library again, so an error made
  // alike in writing and reading would still show.
  auto bytes = sim_.trackMode(0, 1);
  ASSERT_EQ(bytes.size(), sizeof(held));
  std::memcpy(&held, bytes.data(), sizeof(held));
  EXPECT_EQ(held.mode, kTrackManual);
  // 0.25 is exact in binary floating point, so comparing for equality is sound.
  EXPECT_EQ(held.x, 0.25f);
  MVNET_TRACK_MODE other{};
  ASSERT_TRUE(MVNET_GetTrackMode(id_, 2, &other));
  // Channel 2 keeps its alarm mode, as the mode set above belongs to channel 1 only.
  EXPECT_EQ(other.mode, kTrackAlarm);

  m.mode = 3;
  EXPECT_FALSE(MVNET_SetTrackMode(id_, 1, &m));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  EXPECT_FALSE(MVNET_GetTrackMode(id_, 7, &m));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);

  // Plants one error for the next GetTrackMode request to device 0. The call below is the one that
  // succeeded at the start, so only the planted fault can explain its failure.
  sim_.failNextRequest(0, static_cast<uint32_t>(DeviceOp::GetTrackMode), MVNET_DEVICE_NOT_SUPPORTED);
  EXPECT_FALSE(MVNET_GetTrackMode(id_, 1, &m));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  EXPECT_TRUE(MVNET_GetTrackMode(id_, 1, &m)) << "the fault answers once";
}

TEST_F(DomeSimTest, BehaviorKeysPerChannelAndKey) {
  // Key 255 is the highest that fits in one byte. Two channels set it to different values, which
  // shows that neither overwrites the other.
  ASSERT_TRUE(MVNET_SetBehaviorParamKey(id_, 1, 255, 7));
  ASSERT_TRUE(MVNET_SetBehaviorParamKey(id_, 2, 255, 9));
  // Covers the lowest key together with the largest 32-bit value.
  ASSERT_TRUE(MVNET_SetBehaviorParamKey(id_, 1, 0, 0xFFFFFFFFu));
  EXPECT_EQ(sim_.behaviorKey(0, 1, 255), 7u);
  EXPECT_EQ(sim_.behaviorKey(0, 2, 255), 9u);
  // The simulator tells a key never set from one set to 0, but a caller on the network reads 0 in
  // both cases.
  EXPECT_EQ(sim_.behaviorKey(0, 1, 3), std::nullopt);
  DWORD v = 0;
  ASSERT_TRUE(MVNET_GetBehaviorParamKey(id_, 1, 0, &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  ASSERT_TRUE(MVNET_GetBehaviorParamKey(id_, 1, 3, &v));
  EXPECT_EQ(v, 0u) << "a key never set reads 0";

  // Empties the event log, so that anything found in it afterwards must come from the refused
  // call. An empty log then shows that the library turned key 256 down itself.
  sim_.clearEvents(0);
  EXPECT_FALSE(MVNET_SetBehaviorParamKey(id_, 1, 256, 1));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  EXPECT_TRUE(sim_.events(0).empty()) << "a key beyond one byte is not sent";
  // Key 1 is within range, so the error can only be about channel 5.
  EXPECT_FALSE(MVNET_GetBehaviorParamKey(id_, 5, 1, &v));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
}

}  // namespace
