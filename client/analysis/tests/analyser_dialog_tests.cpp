// The analyser rule dialog and its stream plan against a simulated analyser box (type 64) whose
// slots pull from two other simulated devices: slots at their offsets, the front device's login
// and live stream, the order and the faults of the one send, ATM regions by mode, the plan's
// edits within their slot and its values refused when wider than their fields.
#include <dlg_vca_analyzer_cfg.h>
#include <dlg_vca_behavior_cfg.h>
#include <dlg_vca_scene_cfg.h>
#include <dlg_vca_regions.h>
#include <dlg_vca_stream_plan.h>

#include <mfc/simulate.h>

#include "analysis_fixture.h"

#include <algorithm>
#include <cstddef>

namespace {

namespace sim = mfc::simulate;
using namespace analysis_test;

// Indices into the device list of boxConfig; the box itself is device 0.
constexpr size_t kFront1 = 1, kFront2 = 2;

// The second front device knows only the account "viewer", so a stream from it proves that the
// slot's own login was used and not the box's.
mvdevsim::SimConfig boxConfig() {
  auto box = testsupport::simDevice("box", 0, 64);
  box.vcaChannels = 2;
  auto front1 = testsupport::simDevice("front1", 2);
  front1.sceneStartSeconds = 10 * 3600;
  auto front2 = testsupport::simDevice("front2", 1);
  front2.users = {{"viewer", "secret-pw"}};
  return mvdevsim::SimConfig{{box, front1, front2}};
}

// Opens the dialog on the box, drives it from a callback and compares the records the simulator
// holds afterwards. Tests that change device records do so before run(), because the dialog reads
// them when it opens.
class AnalyserDialog : public AnalysisDialogTest {
 protected:
  AnalyserDialog() : AnalysisDialogTest(boxConfig(), 64) {}

  // DoModal blocks until the dialog ends, so the test body runs inside the modal hook. The `ran`
  // flag catches a dialog that never opened, which would otherwise pass with no check made.
  void run(const std::function<void(CDlgVcaAnalyzerCfg&)>& body) {
    bool ran = false;
    prompts_.onModal[IDD_DLG_VCA_ANALYZER_CFG] = [&](CDialog& d) {
      ran = true;
      body(static_cast<CDlgVcaAnalyzerCfg&>(d));
      // The body may have closed the dialog itself; Cancel is pressed only while a window still
      // exists.
      if (d.GetSafeHwnd()) click(d, IDCANCEL);
    };
    CDlgVcaAnalyzerCfg dlg;
    dlg.loginId = login_;
    dlg.startChannel = 1;
    dlg.deviceIndex = kDevice;
    dlg.channelCount = 0;
    dlg.DoModal();
    EXPECT_TRUE(ran);
    // Checked after every test body: the stream, the front login and the open-dialog pointer must
    // all be released.
    EXPECT_EQ(dlg.m_lPlayHandle, -1);
    EXPECT_EQ(dlg.m_lFrontLogin, -1) << "the front device is logged out when the dialog goes";
    EXPECT_EQ(CDlgVcaAnalyzerCfg::Open(), nullptr);
  }
  // Channel 1 as ATM analysis in `mode` (0 panel, 1 environment), as the main window read it.
  void makeAtm(uint8_t mode) {
    // Bytes 4 onwards are channel 1's entry. The main window's copy was read in SetUp, so it has
    // to be replaced as well, or it would still describe the old mode.
    auto ctrl = sim_.record(0, MVNET_GET_VCA_CTRLCFG, 0);
    ctrl[4 + 1] = 5;
    ctrl[4 + 3] = mode;
    ASSERT_TRUE(sim_.setRecord(0, MVNET_GET_VCA_CTRLCFG, 0, ctrl));
    std::memcpy(main_.vcaCtrlCfg.data, ctrl.data(), 148);
  }
  static void click(CDialog& d, int id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  // Searches every box shown so far, so a test that expects the same text twice must clear the
  // list in between.
  bool boxShown(const std::string& text) {
    auto t = prompts_.boxTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Commands the box was sent, in order. Refused writes are listed too, which the failure test
  // below relies on.
  std::vector<uint32_t> writes() {
    std::vector<uint32_t> w;
    for (const auto& c : sim_.configWrites(0)) w.push_back(c.command);
    return w;
  }
  bool reads(uint32_t command) {
    for (const auto& e : sim_.events(0))
      if (e.kind == mvdevsim::Event::GetConfig && e.command == command) return true;
    return false;
  }
  // Held on the heap because these records are large: the behaviour record has 1920 bytes per
  // slot. A size mismatch fails the test and returns a zeroed record.
  template <class T>
  std::unique_ptr<T> heldRecord(uint32_t command, int channel) {
    auto r = std::make_unique<T>();
    auto bytes = sim_.record(0, command, channel);
    EXPECT_EQ(bytes.size(), sizeof(T));
    if (bytes.size() == sizeof(T)) std::memcpy(r.get(), bytes.data(), sizeof(T));
    return r;
  }
};

// The first differing and the last differing byte of two records (npos when equal).
std::pair<size_t, size_t> changedRange(const void* a, const void* b, size_t n) {
  // Differences at bytes 5 and 9 give {5, 9}. For equal records both values are npos, so the
  // callers' upper bound on `last` fails when an expected edit never arrived.
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  size_t first = std::string::npos, last = std::string::npos;
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) {
      if (first == std::string::npos) first = i;
      last = i;
    }
  return {first, last};
}

TEST_F(AnalyserDialog, FrontDeviceSeesThePlansLoginAndALiveStream) {
  // Streams start and stop while messages are pumped, so the counts are awaited and not read once.
  run([&](CDlgVcaAnalyzerCfg& d) {
    // Slot 0 pulls from the first front device.
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(kFront1) == 1; }));
    EXPECT_GE(d.m_lFrontLogin, 0);
    EXPECT_EQ(d.m_csDevice, CString("device IP: 127.0.0.1"));
    EXPECT_EQ(d.m_csTime, CString("time1: 0H0M--6H0M"));
    // Segment 2 pulls from the second, with its own account; the first stream ends.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboSegment, 1));
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(kFront2) == 1; }));
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(kFront1) == 0; }));
    EXPECT_EQ(d.m_csTime, CString("time2: 6H0M--12H0M"));
  });
  // The live stream alone does not show which account opened it; the login event does.
  bool viewer = false;
  for (const auto& e : sim_.events(kFront2)) viewer = viewer || (e.kind == mvdevsim::Event::LoginOk && e.user == "viewer");
  EXPECT_TRUE(viewer);
  // Closing the dialog must end the connection to the front device as well as its stream.
  EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(kFront2) == 0 && sim_.openLinks(kFront2) == 0; }));
  // The password of the plan must not turn up in any log line.
  for (const auto& l : main_.logs) EXPECT_EQ(l.text.find("secret-pw"), std::string::npos) << l.text;
}

TEST_F(AnalyserDialog, FrontPictureShowsTheSlotsRuleWhileActive) {
  run([&](CDlgVcaAnalyzerCfg& d) {
    // Rule 0 of every slot is the square from (88, 72) to (264, 216): its top edge in yellow.
    ASSERT_TRUE(mfc::pumpUntil([&] { return colourRun(grab(d.m_preview), 72, 100, 250, qRgb(255, 255, 0)) > 120; }))
        << "the rule on the front device's picture";
    // Rule off: the same stretch of row 72 must lose its yellow. It is 150 pixels wide, so more
    // than 120 counts as drawn and fewer than 10 as gone, which leaves room for other picture
    // content.
    click(d, IDC_CHK_RULE_ACTIVE);  // off
    EXPECT_TRUE(mfc::pumpUntil([&] { return colourRun(grab(d.m_preview), 72, 100, 250, qRgb(255, 255, 0)) < 10; }));
  });
}

TEST_F(AnalyserDialog, SlotElevenIsEditedAtItsOffsets) {
  auto before = heldRecord<MVNET_VORN_BEHAVIORCFG>(MVNET_GET_VORN_BEHAVIORCFG, 1);
  run([&](CDlgVcaAnalyzerCfg& d) {
    // Four segments make a day, so day index 2 and segment index 3 give slot 2 * 4 + 3 = 11.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboDay, 2));      // Wednesday
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboSegment, 3));  // 时间段4
    ASSERT_EQ(d.slot(), 11);
    EXPECT_EQ(d.m_csRuleName, CString("ch1 slot11 rule0"));
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboRule, 2));
    click(d, IDC_CHK_RULE_ACTIVE);
    sim::typeText(static_cast<CEdit*>(d.GetDlgItem(IDC_EDIT_RULE_NAME)), "gate");
    click(d, IDC_BTN_VORN_RULE_OK);
    EXPECT_TRUE(sim_.configWrites(0).empty()) << "storing a rule sends nothing";
    click(d, IDC_BTN_VORN_SEND);
    EXPECT_TRUE(boxShown("Success to set QOR"));
  });
  // The stream plan is sent before the behaviour record, and without ATM analysis no region record
  // is sent.
  EXPECT_EQ(writes(), (std::vector<uint32_t>{MVNET_SET_VORN_STREAMCFG, MVNET_SET_VORN_BEHAVIORCFG}));
  auto after = heldRecord<MVNET_VORN_BEHAVIORCFG>(MVNET_GET_VORN_BEHAVIORCFG, 1);
  // A 12-byte head, 1920 bytes per slot and 240 per rule: 12 + 21120 + 480 = 21612.
  const size_t rule = 12 + 11 * 1920 + 2 * 240;
  auto [first, last] = changedRange(before.get(), after.get(), sizeof(*before));
  EXPECT_GE(first, rule);
  EXPECT_LT(last, rule + 40) << "the active byte and the name of slot 11's rule 2 only";
  EXPECT_STREQ(after->slot[11].rules[2].ruleName, "gate");
  EXPECT_EQ(after->slot[11].rules[2].active, 1);
}

// The enter region is first in the send order, so refusing it shows that the other three records
// still go out. The success box must stay away even though they were accepted.
TEST_F(AnalyserDialog, SendTriesEveryRecordInOrderAfterAFailure) {
  makeAtm(0);
  run([&](CDlgVcaAnalyzerCfg& d) {
    EXPECT_TRUE(d.GetDlgItem(IDC_BTN_VORN_MASK)->IsWindowVisible());
    EXPECT_TRUE(d.GetDlgItem(IDC_BTN_VORN_ENTER)->IsWindowVisible());
    sim_.failRequest(0, MVNET_SET_VORN_ENTER_REGION, -1, 1, MVNET_PARAMETER_ERROR);
    click(d, IDC_BTN_VORN_SEND);
    EXPECT_TRUE(boxShown("fail to set enter region"));
    EXPECT_FALSE(boxShown("Success to set QOR"));
  });
  EXPECT_EQ(writes(), (std::vector<uint32_t>{MVNET_SET_VORN_ENTER_REGION, MVNET_SET_VORN_MASK_REGION,
                                             MVNET_SET_VORN_STREAMCFG, MVNET_SET_VORN_BEHAVIORCFG}));
}

TEST_F(AnalyserDialog, EnvironmentModeHasNoEnterRecord) {
  makeAtm(1);
  run([&](CDlgVcaAnalyzerCfg& d) {
    EXPECT_TRUE(d.GetDlgItem(IDC_BTN_VORN_MASK)->IsWindowVisible());
    EXPECT_FALSE(d.GetDlgItem(IDC_BTN_VORN_ENTER)->IsWindowVisible());
    // Monday's slots reach every day, the enter record untouched.
    d.m_mask->slot[1].regions[0].active = 1;
    // Set on Monday only, so that a copy which wrongly included the enter record would show up in
    // the loop below.
    d.m_enter->slot[1].active = 1;
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboCopyDay, 0));  // 整个星期
    click(d, IDC_BTN_VORN_COPY);
    EXPECT_TRUE(boxShown("Copy Success!"));
    // Starts at 1 because Monday, day 0, is the source and holds the value already.
    for (int day = 1; day < kVornDays; ++day) {
      EXPECT_EQ(d.m_mask->slot[vornSlot(day, 1)].regions[0].active, 1) << day;
      EXPECT_EQ(d.m_enter->slot[vornSlot(day, 1)].active, 0) << day;
    }
    click(d, IDC_BTN_VORN_SEND);
    EXPECT_TRUE(boxShown("Success to set QOR"));
  });
  // In this mode the enter record is neither read nor written.
  EXPECT_FALSE(reads(MVNET_GET_VORN_ENTER_REGION));
  EXPECT_EQ(writes(), (std::vector<uint32_t>{MVNET_SET_VORN_MASK_REGION, MVNET_SET_VORN_STREAMCFG,
                                             MVNET_SET_VORN_BEHAVIORCFG}));
  // Sunday's slot as the device holds it, so the copy went out with the send and did not stay in
  // the dialog.
  EXPECT_EQ(heldRecord<MVNET_VORN_MASK_REGION>(MVNET_GET_VORN_MASK_REGION, 1)->slot[vornSlot(6, 1)].regions[0].active, 1);
}

// The analysis switch (4), the overlay options (1075) and the library restart (1450) on the
// channel shown; a refused switch leaves the main window's record as it was.
TEST_F(AnalyserDialog, SwitchOverlayAndRestartReachTheChannel) {
  run([&](CDlgVcaAnalyzerCfg& d) {
    // Clicks the middle of the control through simulated mouse input, unlike the fixture's
    // click(), which calls the button directly.
    auto press = [&](int id) {
      CWnd* b = d.GetDlgItem(id);
      RECT r;
      b->GetClientRect(&r);
      sim::click(b, {r.right / 2, r.bottom / 2});
    };
    // A full copy taken before the refused write, so that any changed byte of the main window's
    // record is noticed.
    const MVNET_VCA_CTRLCFG mainBefore = main_.vcaCtrlCfg;
    ASSERT_EQ(d.m_bVcaEnable, 1);
    // Only the next write is refused; the same two presses succeed further down.
    sim_.failNext(0, MVNET_SET_VCA_CTRLCFG, MVNET_PARAMETER_ERROR);
    press(IDC_CHK_VCA_ENABLE);  // off
    press(IDC_BTN_SET_VCA_CTRL);
    EXPECT_TRUE(boxShown("设置智能通道1失败"));
    EXPECT_EQ(std::memcmp(&main_.vcaCtrlCfg, &mainBefore, sizeof(mainBefore)), 0);
    EXPECT_EQ(d.m_bVcaEnable, 1) << "the check follows the restored entry";
    press(IDC_CHK_VCA_ENABLE);  // off again
    press(IDC_BTN_SET_VCA_CTRL);
    EXPECT_TRUE(boxShown("设置智能通道1成功"));
    // Byte 4 is the first byte of channel 1's entry and carries the switch, here 0 for off.
    EXPECT_EQ(sim_.record(0, MVNET_GET_VCA_CTRLCFG, 0)[4], 0);
    EXPECT_EQ(main_.vcaCtrlCfg.data[4], 0);
    press(IDC_CHK_VCA_ENABLE);  // on: the overlay and restart buttons follow it
    // Noted before the press, because the test assumes no starting value and expects the opposite
    // afterwards.
    const bool encTarget = d.m_bDrawMode[0] != 0;
    press(IDC_CHK_ENC_TARGET);
    press(IDC_BTN_SET_DRAW_MODE);
    EXPECT_TRUE(boxShown("设置通道1目标叠加成功"));
    EXPECT_EQ(deviceRecord<MVNET_VCA_DRAW_MODE>(MVNET_GET_VCA_DRAW_MODE, 1).encTarget, encTarget ? 0 : 1);
    press(IDC_BTN_RESTART_LIB);
  });
  EXPECT_EQ(sim_.vcaRestarts(0, 1), 1);
}

// The picture options and the slot's ATM regions are kept in the records and reach the device
// with the one send.
TEST_F(AnalyserDialog, PictureOptionsAndSlotRegionsGoWithTheSend) {
  makeAtm(0);
  run([&](CDlgVcaAnalyzerCfg& d) {
    // Takes the window as a parameter, since the region dialogs opened from here are driven with
    // it too.
    auto press = [&](CWnd& w, int id) {
      CWnd* b = w.GetDlgItem(id);
      RECT r;
      b->GetClientRect(&r);
      sim::click(b, {r.right / 2, r.bottom / 2});
    };
    const int upload = d.m_bPicUpload;
    press(d, IDC_CHK_VORN_PIC_UPLOAD);
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboPicSize, 2));     // D1
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboPicQuality, 1));  // 较好
    press(d, IDC_BTN_VORN_PIC_OK);
    // Region 2 of the mask, drawn over the slot's front picture.
    prompts_.onModal[IDD_DLG_VCA_MASK_REGION] = [&](CDialog& m) {
      // The button ids are consecutive: adding 1 selects region 2, which is regions[1] in the
      // record.
      press(m, IDC_BTN_MASK_REGION1 + 1);
      for (POINT p : {POINT{35, 29}, POINT{176, 29}, POINT{176, 144}})
        sim::click(m.GetDlgItem(IDC_PIC_PREVIEW), p, sim::Button::Left, sim::kCtrl);
      // Closes the outline and adds no vertex, so pointNum is expected to be 3.
      sim::click(m.GetDlgItem(IDC_PIC_PREVIEW), {100, 60}, sim::Button::Right, sim::kCtrl);
      press(m, IDC_CHK_MASK_ACTIVE1 + 1);
      press(m, IDOK);
    };
    press(d, IDC_BTN_VORN_MASK);
    // The enter region's dialog ends with Cancel: the slot keeps its record.
    prompts_.onModal[IDD_DLG_VCA_ENTER_REGION] = [&](CDialog& m) {
      // Changes something before Cancel, so there is an edit to throw away.
      press(m, IDC_CHK_ENC_TARGET);
      press(m, IDCANCEL);
    };
    // A copy and not a reference, because the slot itself is what the dialog could change.
    const auto enterBefore = d.m_enter->slot[0];
    press(d, IDC_BTN_VORN_ENTER);
    EXPECT_EQ(std::memcmp(&d.m_enter->slot[0], &enterBefore, sizeof(enterBefore)), 0);
    EXPECT_TRUE(sim_.configWrites(0).empty()) << "nothing is sent before the send";
    press(d, IDC_BTN_VORN_SEND);
    EXPECT_TRUE(boxShown("Success to set QOR"));
    EXPECT_EQ(d.m_bPicUpload, upload ? 0 : 1);
  });
  auto behavior = heldRecord<MVNET_VORN_BEHAVIORCFG>(MVNET_GET_VORN_BEHAVIORCFG, 1);
  EXPECT_EQ(behavior->picSize, 2);
  EXPECT_EQ(behavior->picQuality, 1);
  auto mask = heldRecord<MVNET_VORN_MASK_REGION>(MVNET_GET_VORN_MASK_REGION, 1);
  EXPECT_EQ(mask->slot[0].regions[1].active, 1);
  ASSERT_EQ(mask->slot[0].regions[1].polygon.pointNum, 3u);
  // The third click was at y 144 and is stored as a fraction of the picture height: 144 / 288 =
  // 0.5.
  EXPECT_EQ(mask->slot[0].regions[1].polygon.points[2].y, 0.5f);
}

// A record that was not read must not be sent, or its unread contents would replace the plan on
// the device. The behaviour record was read and still goes out.
TEST_F(AnalyserDialog, RecordNotReadIsNotSent) {
  sim_.failNext(0, MVNET_GET_VORN_STREAMCFG, MVNET_PARAMETER_ERROR);
  run([&](CDlgVcaAnalyzerCfg& d) {
    EXPECT_TRUE(boxShown("Fail to get VORN Cfg"));
    // Without this the box from opening the dialog would satisfy the check after the send.
    prompts_.boxes.clear();
    click(d, IDC_BTN_VORN_SEND);
    EXPECT_TRUE(boxShown("Fail to get VORN Cfg")) << "the read's box again";
    EXPECT_FALSE(boxShown("Success to set QOR"));
  });
  EXPECT_EQ(writes(), std::vector<uint32_t>{MVNET_SET_VORN_BEHAVIORCFG});
}

TEST_F(AnalyserDialog, StreamPlanEditsReachTheirSlotOnly) {
  // Tuesday, 时间段3 (slot 6) carried multicast: the two-item combo shows none and keeps it.
  auto plan = heldRecord<MVNET_VORN_STREAMCFG>(MVNET_GET_VORN_STREAMCFG, 1);
  // A value the combo has no item for; it has to be on the device before the dialog reads the
  // plan.
  plan->slot[6].source.byTransProtocol = 2;
  setDeviceRecord(MVNET_GET_VORN_STREAMCFG, 1, *plan);
  // Registered ahead of run(), because this dialog opens while the outer body is still running.
  prompts_.onModal[IDD_DLG_VCA_STREAM_PLAN] = [&](CDialog& dd) {
    auto& p = static_cast<CDlgVcaStreamPlan&>(dd);
    ASSERT_TRUE(sim::chooseComboItem(&p.m_comboDay, 1));
    ASSERT_TRUE(sim::chooseComboItem(&p.m_comboSegment, 2));
    // Day index 1 and segment index 2: 1 * 4 + 2 = 6.
    EXPECT_EQ(p.m_iSlot, 6);
    EXPECT_EQ(p.m_comboTransport.GetCurSel(), -1);
    auto type = [&](int id, const char* t) { sim::typeText(static_cast<CEdit*>(p.GetDlgItem(id)), t); };
    type(IDC_EDIT_PLAN_START_HOUR, "7");
    type(IDC_EDIT_PLAN_STOP_HOUR, "9");
    p.m_ipDevice.SetAddress(10, 1, 2, 3);
    type(IDC_EDIT_PLAN_DEVICE_PORT, "8001");
    type(IDC_EDIT_PLAN_CHANNEL, "2");
    type(IDC_EDIT_PLAN_USER, "operator");
    // Longer than the 16-byte field on purpose: 15 characters and a terminator are expected to
    // remain.
    type(IDC_EDIT_PLAN_PASSWORD, "abcdefghijklmnopqrst");  // 20 characters
    click(p, IDC_BTN_PLAN_OK);
    // Another slot shown without 确定 leaves it as it was.
    ASSERT_TRUE(sim::chooseComboItem(&p.m_comboDay, 2));
    type(IDC_EDIT_PLAN_USER, "lost");
    click(p, IDC_BTN_PLAN_EXIT);
  };
  run([&](CDlgVcaAnalyzerCfg& d) {
    // Returns once the plan dialog has closed, so the send that follows carries its edits.
    click(d, IDC_BTN_VORN_STREAM_PLAN);
    click(d, IDC_BTN_VORN_SEND);
  });
  auto after = heldRecord<MVNET_VORN_STREAMCFG>(MVNET_GET_VORN_STREAMCFG, 1);
  auto [first, last] = changedRange(plan.get(), after.get(), sizeof(*plan));
  // A 4-byte head and 496 bytes per slot put slot 6 at bytes 2980 to 3475; a change outside that
  // range means another slot was touched.
  EXPECT_GE(first, 4u + 6 * 496);
  EXPECT_LE(last, 4u + 7 * 496 - 1);
  const VORN_STREAM_SLOT& s = after->slot[6];
  EXPECT_EQ(s.startHour, 7);
  EXPECT_EQ(s.stopHour, 9);
  EXPECT_STREQ(s.source.sDevIP, "10.1.2.3");
  EXPECT_EQ(s.source.wDevPort, 8001);
  EXPECT_EQ(s.source.byChannel, 2);
  EXPECT_EQ(s.source.byTransProtocol, 2) << "no item chosen: the value stays";
  EXPECT_STREQ(s.source.sUserName, "operator");
  // Compares all 16 bytes, so the terminator in the last one is checked too.
  EXPECT_EQ(std::string(s.source.sPassword, 16), std::string("abcdefghijklmno") + '\0');
  // Slot 10, where "lost" was typed but not confirmed, keeps its old user.
  EXPECT_STREQ(after->slot[vornSlot(2, 2)].source.sUserName, "admin");
}

// The boxes of the drawing interaction carry the behaviour and scene dialogs' alternatives there,
// and the other dialogs' ones in the analyser.
TEST(RuleDialogMessages, EachDialogCarriesItsOwnAlternatives) {
  // The dialogs are only constructed here, never opened, so no device or login is needed.
  mfc::ensureApplication();
  using client::analysis::MessageSet;
  CDlgVcaAnalyzerCfg analyser;
  CDlgVcaBehaviorCfg behaviour;
  CDlgVcaSceneCfg scene;
  EXPECT_EQ(analyser.messageSet(), MessageSet::Other);
  EXPECT_EQ(behaviour.messageSet(), MessageSet::BehaviourScene);
  EXPECT_EQ(scene.messageSet(), MessageSet::BehaviourScene);
}

}  // namespace
