// The dome tracking, master-slave calibration and keyword dialogs against a simulated type-40
// dome: previews and their PTZ buttons, Ctrl-clicks on the pictures, the tracking records and
// modes, calibration points, and behaviour keys.
#include <dlg_behavior_key.h>
#include <dlg_dome_track_cfg.h>
#include <dlg_lf_cfg.h>

#include <mvnet/proto_dev.h>

#include <cmath>

#include "dome_fixture.h"

namespace {

namespace sim = mfc::simulate;
using namespace analysis_test;

// Runs the three dome dialogs one at a time against the simulated dome and judges them by the
// requests and records that reach it. The run helpers fill in the login and device, call the
// test's body while the dialog is up, and for the two dialogs with previews check that the play
// handles are released afterwards. Device state and failures meant for a dialog's opening reads
// are set before the helper is called; those for a single action are set just before its click.
class DomeDialogs : public DomeDialogTest {
 protected:
  void runTrack(const std::function<void(CDlgDomeTrackCfg&)>& body) {
    CDlgDomeTrackCfg dlg;
    dlg.loginId = login_;
    dlg.m_iChannel = 1;
    dlg.deviceIndex = kDevice;
    run<CDlgDomeTrackCfg>(dlg, IDD_DLG_DOME_TRACK_CFG, body);
    EXPECT_EQ(dlg.m_lPlayHandle, -1);
  }
  void runLf(const std::function<void(CDlgLFCfg&)>& body) {
    CDlgLFCfg dlg;
    dlg.loginId = login_;
    dlg.deviceIndex = kDevice;
    run<CDlgLFCfg>(dlg, IDD_DLG_LF_CFG, body);
    EXPECT_EQ(dlg.m_lMasterHandle, -1);
    EXPECT_EQ(dlg.m_lSlaveHandle, -1);
  }
  void runKey(int channel, const std::function<void(CDlgBehaviorKey&)>& body) {
    CDlgBehaviorKey dlg;
    dlg.loginId = login_;
    dlg.deviceIndex = kDevice;
    dlg.channel = channel;
    run<CDlgBehaviorKey>(dlg, IDD_DLG_BEHAVIOR_KEY, body);
  }
  void setMode(int channel, uint8_t mode) {
    // Zeroed first, so the target point is 0, 0 and any later non-zero value must have come from a
    // dialog.
    MVNET_TRACK_MODE m{};
    m.size = sizeof(m);
    m.mode = mode;
    sim_.setTrackMode(0, channel, std::span(reinterpret_cast<const uint8_t*>(&m), sizeof(m)));
  }
  MVNET_TRACK_MODE mode(int channel) { return as<MVNET_TRACK_MODE>(sim_.trackMode(0, channel)); }
  static bool checked(CDialog& d, int id) { return d.IsDlgButtonChecked(id) == BST_CHECKED; }
  static void typeInto(CDialog& d, int id, const char* t) {
    sim::typeText(static_cast<CEdit*>(d.GetDlgItem(id)), t);
  }
  // The last select-and-zoom frame a channel received.
  std::optional<SEL_ZOOM_FRAME> lastZoom(int channel) {
    // Works on a copy of the action list and walks it from the end, so the newest zoom frame is
    // found and other PTZ actions are passed over.
    const auto actions = sim_.ptz(0, channel).actions;
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
      if (it->kind == mvdevsim::PtzAction::SelZoom) {
        SEL_ZOOM_FRAME f{};
        std::memcpy(&f, it->bytes.data(), sizeof(f));
        return f;
      }
    return std::nullopt;
  }
};

// --- dome tracking -------------------------------------------------------------------------

TEST_F(DomeDialogs, TrackingRadiosShowOnlyAlarmAndTargetModes) {
  const struct {
    uint8_t mode;
    bool alarm, target;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}};
  // The mode is read as the dialog opens, so each case needs a dialog of its own. Modes 0 and 3
  // have no radio here and leave both clear.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    setMode(1, c.mode);
    runTrack([&](CDlgDomeTrackCfg& d) {
      EXPECT_EQ(checked(d, IDC_RADIO_ALARM_TRACK), c.alarm);
      EXPECT_EQ(checked(d, IDC_RADIO_TARGET_TRACK), c.target);
    });
  }
  setMode(1, 1);
  runTrack([&](CDlgDomeTrackCfg& d) {
    button(d, IDC_RADIO_TARGET_TRACK);
    EXPECT_EQ(mode(1).mode, 2);
    // The mode travels as a device request of its own and not as a configuration command, hence
    // failNextRequest instead of failNext.
    sim_.failNextRequest(0, static_cast<uint32_t>(mvnet::proto::DeviceOp::SetTrackMode), MVNET_PARAMETER_ERROR);
    button(d, IDC_RADIO_ALARM_TRACK);
    EXPECT_TRUE(boxShown("设置球机跟踪模式失败"));
    EXPECT_TRUE(checked(d, IDC_RADIO_TARGET_TRACK)) << "the radios keep what the device has";
    EXPECT_FALSE(checked(d, IDC_RADIO_ALARM_TRACK));
  });
}

TEST_F(DomeDialogs, TrackingPreviewButtonsAndCtrlClick) {
  runTrack([&](CDlgDomeTrackCfg& d) {
    // Before a preview the buttons have nothing to act on.
    for (const CPTZCmdButton& b : d.m_btnPtz) {
      EXPECT_EQ(b.m_lRealHandle, -1);
      EXPECT_EQ(b.m_iDevIndex, -1);
    }
    button(d, IDC_BTN_DOME_PREVIEW);
    EXPECT_EQ(text(d, IDC_BTN_DOME_PREVIEW), "停止预览");
    ASSERT_GE(d.m_lPlayHandle, 0);
    for (const CPTZCmdButton& b : d.m_btnPtz) EXPECT_EQ(b.m_lRealHandle, d.m_lPlayHandle);
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }));
    RECT pr;
    d.m_preview.GetClientRect(&pr);
    // Different fractions across and down, so swapped axes would be noticed. With a width of 352
    // the frame's x would be 264 * 255 / 352 = 191.
    sim::click(&d.m_preview, {pr.right * 3 / 4, pr.bottom / 4}, sim::Button::Left, sim::kCtrl);
    ASSERT_TRUE(mfc::pumpUntil([&] { return lastZoom(1).has_value(); }));
    const SEL_ZOOM_FRAME f = *lastZoom(1);
    EXPECT_EQ(f.startX, (pr.right * 3 / 4) * 255 / pr.right);
    EXPECT_EQ(f.startY, (pr.bottom / 4) * 255 / pr.bottom);
    EXPECT_EQ(f.endX, f.startX);
    button(d, IDC_BTN_DOME_PREVIEW);
    EXPECT_EQ(d.m_lPlayHandle, -1);
    EXPECT_EQ(text(d, IDC_BTN_DOME_PREVIEW), "开始预览");
  });
  // The handle is reset at once, but the device's stream count is waited for.
  EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 0; }));
}

TEST_F(DomeDialogs, CalibrationSwitchAndSetNow) {
  runTrack([&](CDlgDomeTrackCfg& d) {
    button(d, IDC_BTN_SET_CALIBRATION);
    button(d, IDC_CHK_CALIBRATION);
    // Set between the two clicks on the switch, so turning it on succeeds and turning it off is
    // refused.
    sim_.failNext(0, MVNET_SET_TRACK_CFG, MVNET_PARAMETER_ERROR);
    button(d, IDC_CHK_CALIBRATION);
    EXPECT_TRUE(boxShown("设置标定配置失败"));
    EXPECT_EQ(d.m_bCalibration, 1) << "the check shows what the device has";
  });
  auto w = writes(MVNET_SET_TRACK_CFG);
  // The refused write is recorded too: calibrate now, switch on, and the failed switch off. The
  // device's record at the end therefore still has enable at 1.
  ASSERT_EQ(w.size(), 3u);
  const auto now = as<MVNET_TRACK_CFG>(w[0].bytes);
  EXPECT_EQ(now.calibrateNow, 1);
  EXPECT_EQ(now.enable, 0);
  const auto on = as<MVNET_TRACK_CFG>(w[1].bytes);
  EXPECT_EQ(on.enable, 1);
  // The calibrate-now flag belongs to one write and must not be carried over into the next.
  EXPECT_EQ(on.calibrateNow, 0);
  EXPECT_EQ(as<MVNET_TRACK_CFG>(sim_.record(0, MVNET_GET_TRACK_CFG, 1)).enable, 1);
}

TEST_F(DomeDialogs, FailedTrackingReadsSendNothing) {
  // Both failures wait for the reads made on opening. With nothing read there is no record to
  // change and send back, so the clicks below must send nothing.
  sim_.failNext(0, MVNET_GET_TRACK_CFG, MVNET_PARAMETER_ERROR);
  sim_.failNextRequest(0, static_cast<uint32_t>(mvnet::proto::DeviceOp::GetTrackMode), MVNET_PARAMETER_ERROR);
  runTrack([&](CDlgDomeTrackCfg& d) {
    EXPECT_TRUE(boxShown("获取标定配置失败"));
    EXPECT_TRUE(boxShown("获取球机跟踪模式失败"));
    button(d, IDC_BTN_SET_CALIBRATION);
    button(d, IDC_RADIO_TARGET_TRACK);
    EXPECT_FALSE(checked(d, IDC_RADIO_TARGET_TRACK));
  });
  EXPECT_TRUE(writes(MVNET_SET_TRACK_CFG).empty());
  // The simulator's starting mode, which this test does not set.
  EXPECT_EQ(mode(1).mode, 1);
}

// --- master-slave calibration --------------------------------------------------------------

TEST_F(DomeDialogs, MasterPreviewReadsModeAndCalibration) {
  const struct {
    uint8_t mode;
    bool manual, alarm, target;
  } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true},
               {3, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    setMode(1, c.mode);
    runLf([&](CDlgLFCfg& d) {
      // This dialog reads the mode when the master preview starts, not when it opens. Unlike the
      // tracking dialog it has a radio for mode 0.
      button(d, IDC_BTN_MASTER_PREVIEW);
      EXPECT_EQ(checked(d, IDC_RADIO_MANUAL), c.manual);
      EXPECT_EQ(checked(d, IDC_RADIO_ALARM_TRACK), c.alarm);
      EXPECT_EQ(checked(d, IDC_RADIO_TARGET_TRACK), c.target);
    });
  }
  runLf([&](CDlgLFCfg& d) {
    button(d, IDC_BTN_MASTER_PREVIEW);
    EXPECT_EQ(d.m_iSlaveChan, 2);
    EXPECT_EQ(d.m_comboCount.GetCurSel(), 0);
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }));
    button(d, IDC_BTN_MASTER_PREVIEW);
    EXPECT_GE(d.m_lMasterHandle, 0);
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }))
        << "a second master preview replaces the first";
  });
  EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 0; }));
}

TEST_F(DomeDialogs, SlaveCtrlClickCentresTheDomeAndTakesItsPosition) {
  runLf([&](CDlgLFCfg& d) {
    button(d, IDC_BTN_SLAVE_PREVIEW);
    ASSERT_GE(d.m_lSlaveHandle, 0);
    button(d, IDC_BTN_SLAVE_PREVIEW);
    // After the replacement the buttons must hold the new handle; the old one belongs to a stopped
    // preview.
    for (const CPTZCmdButton& b : d.m_btnPtz) EXPECT_EQ(b.m_lRealHandle, d.m_lSlaveHandle);
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }))
        << "a second slave preview replaces the first";
    RECT pr;
    d.m_slave.GetClientRect(&pr);
    // The last column inside the picture: as far right of the centre as a click can be, so the
    // dome has to pan to the right.
    sim::click(&d.m_slave, {pr.right - 1, pr.bottom / 2}, sim::Button::Left, sim::kCtrl);
    ASSERT_TRUE(mfc::pumpUntil([&] { return lastZoom(2).has_value(); }));
    const SEL_ZOOM_FRAME f = *lastZoom(2);
    EXPECT_EQ(f.startX, (pr.right - 1) * 255 / pr.right);
    EXPECT_EQ(f.startY, (pr.bottom / 2) * 255 / pr.bottom);
    EXPECT_EQ(d.m_curPoint.ptzPos.pan, sim_.ptz(0, 2).pan);
    EXPECT_GT(d.m_curPoint.ptzPos.pan, 0) << "the dome turned right";
  });
}

TEST_F(DomeDialogs, ManualModeClickSendsTheTarget) {
  setMode(1, 0);
  runLf([&](CDlgLFCfg& d) {
    // At 10, 10 a sent target would be above 0, so an x of 0 shows that nothing left the dialog.
    sim::click(&d.m_master, {10, 10});
    EXPECT_EQ(mode(1).x, 0.0f) << "nothing before the mode was read";
    button(d, IDC_BTN_LF_OK);
    EXPECT_TRUE(boxShown("Get calibration failed"));
    EXPECT_TRUE(writes(MVNET_SET_TRACK_CFG).empty()) << "nor a calibration before it was read";
    button(d, IDC_BTN_MASTER_PREVIEW);
    RECT pr;
    d.m_master.GetClientRect(&pr);
    sim::click(&d.m_master, {pr.right / 4, pr.bottom / 2});
    // Changing the mode after the click must keep the target: the checks below expect 0.25, 0.5
    // together with mode 1.
    button(d, IDC_RADIO_ALARM_TRACK);
  });
  const MVNET_TRACK_MODE m = mode(1);
  EXPECT_FLOAT_EQ(m.x, 0.25f);
  EXPECT_FLOAT_EQ(m.y, 0.5f);
  EXPECT_EQ(m.mode, 1);
}

// --- keywords ------------------------------------------------------------------------------

TEST_F(DomeDialogs, KeyMinusOneArrivesAs255) {
  runKey(2, [&](CDlgBehaviorKey& d) {
    typeInto(d, IDC_EDIT_KEY, "-1");
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboName, 3));
    EXPECT_EQ(text(d, IDC_EDIT_KEY), "-1") << "the combo leaves the key as it is";
    // Above 2147483647, the largest signed 32-bit number, so a value handled as signed would not
    // come back the same.
    typeInto(d, IDC_EDIT_KEY_VALUE, "4000000000");
    button(d, IDOK);
    EXPECT_TRUE(boxShown("设置关键字成功"));
    ASSERT_TRUE(d.GetSafeHwnd()) << "the dialog stays open";
    // Overwritten before the read, so the text checked next can only come from the device.
    typeInto(d, IDC_EDIT_KEY_VALUE, "0");
    button(d, IDC_BTN_GET_KEY);
    EXPECT_EQ(text(d, IDC_EDIT_KEY_VALUE), "4000000000");
  });
  EXPECT_EQ(sim_.behaviorKey(0, 2, 255), 4000000000u);
  EXPECT_TRUE(logged(1, "MVNET_SetBehaviorParamKey 2"));
}

TEST_F(DomeDialogs, KeysOutsideTheRangeGetTheActionsFailure) {
  runKey(1, [&](CDlgBehaviorKey& d) {
    // Drops the events caused by opening the dialog, so the check at the end covers the clicks
    // alone.
    sim_.clearEvents(0);
    typeInto(d, IDC_EDIT_KEY, "256");
    button(d, IDOK);
    EXPECT_TRUE(boxShown("设置关键字失败"));
    typeInto(d, IDC_EDIT_KEY, "-2");
    button(d, IDC_BTN_GET_KEY);
    EXPECT_TRUE(boxShown("获取关键字失败"));
    // A valid key this time, so the failure must come from the value "x".
    typeInto(d, IDC_EDIT_KEY, "5");
    typeInto(d, IDC_EDIT_KEY_VALUE, "x");
    button(d, IDOK);
    // The same text was already shown for key 256, so a second box has to be counted and not
    // merely found.
    EXPECT_EQ(boxCount("设置关键字失败"), 2);
    EXPECT_TRUE(sim_.events(0).empty()) << "nothing sent";
  });
}

}  // namespace
