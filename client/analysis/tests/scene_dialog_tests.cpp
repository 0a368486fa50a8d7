// The scene rule dialog against a simulated type-40 dome: the scene record's rules, identifier,
// name and position, the move to the scene, the tracking switch, and failed reads that leave the
// dialog open with nothing sent.
#include <dlg_dome_track_cfg.h>
#include <dlg_ptz_control.h>
#include <dlg_vca_scene_cfg.h>

#include <mvnet/proto_dev.h>

#include "dome_fixture.h"

namespace {

namespace sim = mfc::simulate;
using namespace analysis_test;

// Runs the scene rule dialog on a simulated dome and checks its controls, its message boxes and
// the writes that reach the device. `runScene` opens the dialog, hands it to the case's callback
// and afterwards checks that the preview has stopped; `scene` reads channel 1's record straight
// from the device. Failures are armed just before the step they should hit: ahead of `runScene`
// for the reads made on opening, inside the callback for later ones.
class SceneDialog : public DomeDialogTest {
 protected:
  void runScene(const std::function<void(CDlgVcaSceneCfg&)>& body) {
    CDlgVcaSceneCfg dlg;
    dlg.loginId = login_;
    dlg.startChannel = 1;
    dlg.deviceIndex = kDevice;
    dlg.channelCount = 4;
    run<CDlgVcaSceneCfg>(dlg, IDD_DLG_VCA_SCENE_CFG, body);
    EXPECT_EQ(dlg.m_lPlayHandle, -1) << "the preview stops when the dialog goes";
  }
  MVNET_POSITION_RULE scene() {
    return as<MVNET_POSITION_RULE>(sim_.record(0, MVNET_GET_POSITION_RULE, 1));
  }
};

TEST_F(SceneDialog, SecondChannelItemStillEditsChannelOne) {
  MVNET_POSITION_RULE s = scene();
  // Only channel 1's record gets this name, so seeing "door" again after the second item is chosen
  // shows which channel was read.
  std::strcpy(s.rules.rules[0].ruleName, "door");
  setDeviceRecord(MVNET_GET_POSITION_RULE, 1, s);
  const auto ch2 = sim_.record(0, MVNET_GET_POSITION_RULE, 2);
  runScene([&](CDlgVcaSceneCfg& d) {
    ASSERT_EQ(d.m_comboChan.GetCount(), 2);
    EXPECT_EQ(d.m_csRuleName, CString("door"));
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboChan, 1));
    EXPECT_EQ(d.m_iVcaChannel, 1);
    EXPECT_EQ(d.m_csRuleName, CString("door"));
    button(d, IDC_BTN_SET_RULE);
    EXPECT_TRUE(boxShown("Set Behavior Rule of channel 1 Successfully"));
  });
  auto w = writes(MVNET_SET_POSITION_RULE);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].channel, 1);
  // A write gone to the second channel would show up here as a changed record.
  EXPECT_EQ(sim_.record(0, MVNET_GET_POSITION_RULE, 2), ch2);
}

TEST_F(SceneDialog, FailedPositionReadKeepsTheScenesPosition) {
  // The dome is moved away from the stored pan 300 and zoom 4, so a position taken from the dome
  // would be noticed in the saved scene.
  moveDome(1, 1500, 100, 2);
  runScene([&](CDlgVcaSceneCfg& d) {
    // Armed once the dialog is open, so the failure meets the position read made by the button.
    sim_.failNext(0, MVNET_GET_PTZPOS, MVNET_PARAMETER_ERROR);
    button(d, IDC_BTN_SET_RULE);
  });
  const MVNET_POSITION_RULE s = scene();
  EXPECT_EQ(s.scene.ptzPos.pan, 300);
  EXPECT_EQ(s.scene.ptzPos.zoom, 4);
  EXPECT_TRUE(logged(2, "MVNET_GET_PTZPOS"));
}

TEST_F(SceneDialog, FailedSceneReadLeavesTheDialogOpenAndSendsNothing) {
  sim_.failNext(0, MVNET_GET_POSITION_RULE, MVNET_PARAMETER_ERROR);
  runScene([&](CDlgVcaSceneCfg& d) {
    ASSERT_TRUE(d.GetSafeHwnd());
    EXPECT_EQ(boxCount("获取通道1行为规则信息失败"), 1);
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; })) << "the preview runs";
    // Forgets whatever opening the dialog wrote; from here on the list holds just what the three
    // buttons send.
    sim_.clearConfigWrites(0);
    button(d, IDC_BTN_SET_RULE);
    button(d, IDC_BTN_SET_PIC);
    button(d, IDC_BTN_GET_SCENE_PTZ);
    // One box from opening plus one for each of the three presses makes 4. The presses repeat the
    // read error and not the "failed" text of a write, because no write is tried.
    EXPECT_EQ(boxCount("获取通道1行为规则信息失败"), 4);
    EXPECT_TRUE(sim_.configWrites(0).empty());
    EXPECT_FALSE(boxShown("Set Behavior Rule of channel 1 failed"));
  });
}

// An earlier good read must not count once a later one has failed: the dialog still has a scene
// name from the first read, but saving now would send zeroed rules.
TEST_F(SceneDialog, FailedReReadAfterAGoodOneSendsNothing) {
  runScene([&](CDlgVcaSceneCfg& d) {
    EXPECT_EQ(text(d, IDC_EDIT_SCENE_NAME), "scene1");
    // The channel change reads the scene again; that read fails and zeroes the rules.
    sim_.failNext(0, MVNET_GET_POSITION_RULE, MVNET_PARAMETER_ERROR);
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboChan, 1));
    EXPECT_EQ(boxCount("获取通道1行为规则信息失败"), 1);
    sim_.clearConfigWrites(0);
    button(d, IDC_BTN_SET_RULE);
    button(d, IDC_BTN_GET_SCENE_PTZ);
    // One box from the channel change and one from each of the two buttons.
    EXPECT_EQ(boxCount("获取通道1行为规则信息失败"), 3);
    EXPECT_TRUE(sim_.configWrites(0).empty());
  });
}

TEST_F(SceneDialog, FailedAbilityReadShowsItsBoxAndLoadsTheScene) {
  // The ability read is failed by its request kind, not by a config command as in the other cases.
  // The scene read does not depend on it and still succeeds.
  sim_.failNextRequest(0, static_cast<uint32_t>(mvnet::proto::DeviceOp::Ability), MVNET_PARAMETER_ERROR);
  runScene([&](CDlgVcaSceneCfg& d) {
    ASSERT_TRUE(d.GetSafeHwnd());
    EXPECT_TRUE(boxShown("获取智能通道能力失败"));
    EXPECT_TRUE(d.m_bSceneRead);
    EXPECT_EQ(text(d, IDC_EDIT_SCENE_NAME), "scene1");
  });
}

TEST_F(SceneDialog, TrackingSwitchFollowsTheDevice) {
  runScene([&](CDlgVcaSceneCfg& d) {
    // The button names what the next press will do, not the present state: "启用跟踪" (enable) shows
    // while tracking is off.
    EXPECT_EQ(text(d, IDC_BTN_TRACK_SWITCH), "启用跟踪");
    button(d, IDC_BTN_TRACK_SWITCH);
    EXPECT_EQ(as<MVNET_TRACK_CFG>(sim_.record(0, MVNET_GET_TRACK_CFG, 1)).enable, 1);
    EXPECT_EQ(text(d, IDC_BTN_TRACK_SWITCH), "禁止跟踪");
    // A failed write changes neither the text nor what the next press asks for.
    sim_.failNext(0, MVNET_SET_TRACK_CFG, MVNET_PARAMETER_ERROR);
    button(d, IDC_BTN_TRACK_SWITCH);
    EXPECT_TRUE(boxShown("设置标定配置失败"));
    EXPECT_EQ(text(d, IDC_BTN_TRACK_SWITCH), "禁止跟踪");
    button(d, IDC_BTN_TRACK_SWITCH);
    EXPECT_EQ(text(d, IDC_BTN_TRACK_SWITCH), "启用跟踪");
  });
  auto w = writes(MVNET_SET_TRACK_CFG);
  // The refused write is logged too, so the list holds enable 1, the failed 0 and the repeated 0.
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(as<MVNET_TRACK_CFG>(w[1].bytes).enable, 0);
  EXPECT_EQ(as<MVNET_TRACK_CFG>(w[2].bytes).enable, 0);
  EXPECT_EQ(as<MVNET_TRACK_CFG>(w[2].bytes).slaveChannel, 2) << "the rest goes back as read";
}

TEST_F(SceneDialog, FailedTrackingReadSendsNoSwitch) {
  sim_.failNext(0, MVNET_GET_TRACK_CFG, MVNET_PARAMETER_ERROR);
  runScene([&](CDlgVcaSceneCfg& d) {
    EXPECT_EQ(boxCount("获取标定配置失败"), 1);
    button(d, IDC_BTN_TRACK_SWITCH);
    // The press reports the failed read a second time and sends nothing; a switch sent now would
    // carry a record that was never read.
    EXPECT_EQ(boxCount("获取标定配置失败"), 2);
  });
  EXPECT_TRUE(writes(MVNET_SET_TRACK_CFG).empty());
}

}  // namespace
