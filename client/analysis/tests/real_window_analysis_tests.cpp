// The analysis dialogs in the real main window at their real size, against simulated analysers,
// used only through input: each device logged in by a click on it in the tree, each dialog opened
// with 智能配置 or the 其他 menu as the user opens it, checked whole and reachable, and what the
// user types, chooses, clicks and drags asserted on what the device received and on the boxes.
#include "real_window_analysis.h"

#include <MVNetSDK.h>

namespace {

using namespace analysistest;

// Every analysis dialog and the dialogs it opens, for each analyser type, opens whole at its size
// with every control in reach.
TEST_F(RealWindowAnalysis, EveryDialogOpensWholeAndReachable) {
  auto box = analyser("box", 64, 0, 2);
  auto front1 = testsupport::simDevice("front1", 2);
  auto front2 = testsupport::simDevice("front2", 1);
  start({analyser("vca62", 62, 4, 2), analyser("vca63", 63, 4, 4), analyser("dome40", 40, 2, 1), box,
         analyser("atm66", 66, 4, -1), analyser("pdc110", 110, 2, 2), front1, front2});
  checkLists_ = true;
  run(6, [&](CMirovarDlg& dlg) {
    // 62 and 63: the behaviour dialog and its region dialogs.
    for (int device : {0, 1}) {
      login(dlg, device);
      onDialog(IDD_DLG_VCA_MASK_REGION, IDCANCEL, [](CDialog&) {});
      onDialog(IDD_DLG_VCA_ENTER_REGION, IDCANCEL, [](CDialog&) {});
      onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
        eachEventWhole(d);
        EXPECT_TRUE(rw::clickItem(d, IDC_BTN_MASK_REGION));
        EXPECT_TRUE(rw::clickItem(d, IDC_BTN_ENTER_REGION));
      });
      vcaButton(dlg);
    }
    // 40: the scene dialog, its PTZ control and dome tracking.
    login(dlg, 2);
    onDialog(IDD_DLG_PTZ_CONTROL, 0, [](CDialog&) {});
    onDialog(IDD_DLG_DOME_TRACK_CFG, IDCANCEL, [](CDialog&) {});
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) {
      EXPECT_TRUE(rw::clickItem(d, IDC_BTN_SCENE_PTZ_CTRL));
      EXPECT_TRUE(rw::clickItem(d, IDC_BTN_DOME_TRACK_CFG));
    });
    vcaButton(dlg);
    // 64: the analyser dialog, its stream plan and, once its channel is set to ATM analysis in
    // panel mode, the slot's region dialogs.
    login(dlg, 3);
    onDialog(IDD_DLG_VCA_STREAM_PLAN, IDC_BTN_PLAN_EXIT, [](CDialog&) {});
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      EXPECT_TRUE(rw::clickItem(d, IDC_BTN_VORN_STREAM_PLAN));
      eachEventWhole(d);
      CComboBox* type = combo(d, IDC_CMB_VCA_TYPE);
      ASSERT_TRUE(sim::chooseComboItem(type, itemOf(type, 5)));
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_VORN_ATM_MODE), 0));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_VCA_CTRL));
      EXPECT_TRUE(boxShown("设置智能通道1成功")) << ::testing::PrintToString(prompts_.boxTexts());
      prompts_.boxes.clear();
      EXPECT_TRUE(rw::clickItem(d, IDC_BTN_VORN_MASK));
      EXPECT_TRUE(rw::clickItem(d, IDC_BTN_VORN_ENTER));
      EXPECT_TRUE(prompts_.boxes.empty()) << ::testing::PrintToString(prompts_.boxTexts());

    });
    vcaButton(dlg);
    // 66: the ATM detection dialog.
    login(dlg, 4);
    onDialog(IDD_DLG_FACE_RECOGNITION, IDCANCEL, [](CDialog&) {});
    vcaButton(dlg);
    // 110: people counting, its calibration and the flow query.
    login(dlg, 5);
    onDialog(IDD_DLG_PDC_CALIBRATION, IDCANCEL, [](CDialog&) {});
    onDialog(IDD_DLG_PDC_SEARCH, IDC_PDC_BTN_EXIT, [](CDialog&) {});
    onDialog(IDD_DLG_PDC_RULE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(5) == 1; }));
      EXPECT_TRUE(rw::clickItem(d, IDC_PDC_BTN_CALIBRATION));
      EXPECT_TRUE(rw::clickItem(d, IDC_PDC_BTN_FLOW_QUERY));
    });
    vcaButton(dlg);
    // The 其他 menu's LF and keyword dialogs.
    login(dlg, 2);
    onDialog(IDD_DLG_LF_CFG, IDCANCEL, [](CDialog&) {});
    otherMenu(dlg, ID_MENU_LF);
    onDialog(IDD_DLG_BEHAVIOR_KEY, IDCANCEL, [](CDialog&) {});
    otherMenu(dlg, ID_MENU_BEHAVIOR_KEY);
    // The ATM transaction settings of the cash-machine detector.
    login(dlg, 4);
    onDialog(IDD_DLG_ATM_CONFIG, IDCANCEL, [](CDialog&) {});
    otherMenu(dlg, ID_MENU_ATM);
  });
  const std::map<UINT, int> want = {
      {IDD_DLG_VCA_BEHAVIOR_CFG, 2}, {IDD_DLG_VCA_MASK_REGION, 3}, {IDD_DLG_VCA_ENTER_REGION, 3},
      {IDD_DLG_VCA_SCENE_CFG, 1},    {IDD_DLG_PTZ_CONTROL, 1},     {IDD_DLG_DOME_TRACK_CFG, 1},
      {IDD_DLG_VCA_ANALYZER_CFG, 1}, {IDD_DLG_VCA_STREAM_PLAN, 1}, {IDD_DLG_FACE_RECOGNITION, 1},
      {IDD_DLG_PDC_RULE_CFG, 1},     {IDD_DLG_PDC_CALIBRATION, 1}, {IDD_DLG_PDC_SEARCH, 1},
      {IDD_DLG_LF_CFG, 1},           {IDD_DLG_BEHAVIOR_KEY, 1},    {IDD_DLG_ATM_CONFIG, 1}};
  EXPECT_EQ(opened_, want);
}

// A field that fails its check stops every handler of the behaviour dialog that reads the form:
// its box, and nothing sent or stored; a refused check click or rule choice goes back; the rule's
// name is taken as typed without checking the other fields.
TEST_F(RealWindowAnalysis, BehaviourButtonsAfterARefusedFieldSendNothing) {
  start({analyser("vca62", 62, 4, 2)});
  const auto rules = sim_->record(0, MVNET_GET_RULECFG, 1);
  const std::vector<std::string> integerBox = {"请输入 -2147483648 到 2147483647 之间的整数。"};
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      sim_->clearConfigWrites(0);
      typeInto(d, IDC_EDIT_HOUR11, "");
      for (int id : {IDC_BTN_SET_RULE, IDC_BTN_SET_PIC, IDC_BTN_SET_VCA_CTRL, IDC_BTN_SET_DRAW_MODE,
                     IDC_BTN_TIME_OK}) {
        prompts_.boxes.clear();
        ASSERT_TRUE(rw::clickItem(d, id)) << id;
        EXPECT_EQ(prompts_.boxTexts(), integerBox) << id;
      }
      EXPECT_FALSE(boxShown("Set Behavior Rule of channel 1 Successfully"));
      prompts_.boxes.clear();
      const UINT active = d.IsDlgButtonChecked(IDC_CHK_RULE_ACTIVE);
      ASSERT_TRUE(rw::clickItem(d, IDC_CHK_RULE_ACTIVE));
      EXPECT_EQ(prompts_.boxTexts(), integerBox);
      EXPECT_EQ(d.IsDlgButtonChecked(IDC_CHK_RULE_ACTIVE), active) << "the check shows what the dialog keeps";
      EXPECT_FALSE(sim::chooseComboItem(combo(d, IDC_CMB_RULE), 1));
      EXPECT_EQ(combo(d, IDC_CMB_RULE)->GetCurSel(), 0);
      prompts_.boxes.clear();
      typeInto(d, IDC_EDIT_RULE_NAME, "door");
      EXPECT_TRUE(prompts_.boxes.empty());
      EXPECT_TRUE(sim_->configWrites(0).empty());
      EXPECT_EQ(sim_->record(0, MVNET_GET_RULECFG, 1), rules);

      typeInto(d, IDC_EDIT_HOUR11, "9");
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_RULE));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Set Behavior Rule of channel 1 Successfully"});
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_BEHAVIOR_CFG], 1);
  const VCA_RULE_ENTRY r = record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1).rules[0];
  EXPECT_STREQ(r.ruleName, "door");
  EXPECT_EQ(r.schedule[0][0].startHour, 9);
}

// A mask-region write the device refuses says so and opens the region dialog again on what was
// drawn and ticked; its 确定 then sends it.
TEST_F(RealWindowAnalysis, ARefusedRegionWriteOpensTheRegionAgainWithWhatWasDrawn) {
  start({analyser("vca62", 62, 4, 2)});
  int opening = 0;
  bool tickKept = false, drawingKept = false;
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_MASK_REGION, IDOK, [&](CDialog& d) {
      if (opening++ == 0) {
        ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASK_REGION1));
        ctrlClick(d, IDC_PIC_PREVIEW, {35, 29});
        ctrlClick(d, IDC_PIC_PREVIEW, {176, 29});
        ctrlClick(d, IDC_PIC_PREVIEW, {176, 144});
        ctrlClick(d, IDC_PIC_PREVIEW, {100, 60}, sim::Button::Right);
        ASSERT_TRUE(rw::clickItem(d, IDC_CHK_MASK_ACTIVE1));
        sim_->failNext(0, MVNET_SET_VCA_MASK_REGION, 23);
        return;
      }
      // Opened again after the refusal: region 1 as it was drawn and ticked.
      tickKept = d.IsDlgButtonChecked(IDC_CHK_MASK_ACTIVE1) == BST_CHECKED;
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASK_REGION1));
      drawingKept = mwtest::waitFor([&] { return yellowRun(d.GetDlgItem(IDC_PIC_PREVIEW), 176, 40, 130) >= 80; }, 5000);
    });
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASK_REGION));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Fail to set VCA mask region"});
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_MASK_REGION], 2) << "the refusal closed the region for good";
  EXPECT_TRUE(tickKept);
  EXPECT_TRUE(drawingKept);
  const auto after = record<MVNET_VCA_MASK_REGION>(0, MVNET_GET_VCA_MASK_REGION, 1);
  EXPECT_EQ(after.regions[0].active, 1);
  EXPECT_EQ(after.regions[0].polygon.pointNum, 3u);
}

// Each mask region counts its own vertices: a region left open and chosen again goes on after
// its last vertex, whatever was drawn in another meanwhile, and 确定 writes whole polygons.
TEST_F(RealWindowAnalysis, AMaskRegionLeftOpenGoesOnWhereItStopped) {
  start({analyser("vca62", 62, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_MASK_REGION, IDOK, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASK_REGION1));
      ctrlClick(d, IDC_PIC_PREVIEW, {35, 29});
      ctrlClick(d, IDC_PIC_PREVIEW, {176, 29});  // region 1 left open after two vertices
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASK_REGION1 + 2));
      ctrlClick(d, IDC_PIC_PREVIEW, {35, 200});
      ctrlClick(d, IDC_PIC_PREVIEW, {176, 200});
      ctrlClick(d, IDC_PIC_PREVIEW, {176, 260});
      ctrlClick(d, IDC_PIC_PREVIEW, {100, 220}, sim::Button::Right);  // region 3 closed with three
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASK_REGION1));
      ctrlClick(d, IDC_PIC_PREVIEW, {176, 144});  // region 1's third vertex
      ctrlClick(d, IDC_PIC_PREVIEW, {100, 60}, sim::Button::Right);
      ASSERT_TRUE(rw::clickItem(d, IDC_CHK_MASK_ACTIVE1));
      // Region 1's right edge, from (176, 29) down to (176, 144), on the picture.
      EXPECT_TRUE(mwtest::waitFor([&] { return yellowRun(d.GetDlgItem(IDC_PIC_PREVIEW), 176, 40, 130) >= 80; }, 5000));
      shoot(d, "mask_regions_drawn");
      sim_->clearConfigWrites(0);
    });
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASK_REGION));
      EXPECT_EQ(writes(0), std::vector<uint32_t>{MVNET_SET_VCA_MASK_REGION});
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_MASK_REGION], 1);
  const auto after = record<MVNET_VCA_MASK_REGION>(0, MVNET_GET_VCA_MASK_REGION, 1);
  EXPECT_EQ(after.regions[0].active, 1);
  const NORM_POLYGON& r1 = after.regions[0].polygon;
  ASSERT_EQ(r1.pointNum, 3u);
  EXPECT_EQ(r1.points[1].x, 0.5f);
  EXPECT_EQ(r1.points[2].x, 0.5f);
  EXPECT_EQ(r1.points[2].y, 0.5f);
  EXPECT_EQ(r1.points[3].x, 0.0f) << "no stale vertex after the polygon";
  ASSERT_EQ(after.regions[2].polygon.pointNum, 3u);
  EXPECT_EQ(after.regions[2].polygon.points[0].y, 200 / 288.0f);
  EXPECT_EQ(after.regions[2].polygon.points[2].y, 260 / 288.0f);
}

// An analyser box (type 64) whose slots pull video from two other simulated devices.

// The regions sent follow the channel's analysis type as set on the device: ATM chosen in the
// type combo and not applied with its 设置 changes nothing of the send.
TEST_F(RealWindowAnalysis, AnalyserSendFollowsTheTypeSetNotTheOneChosen) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      EXPECT_FALSE(d.GetDlgItem(IDC_BTN_VORN_MASK)->IsWindowVisible());
      CComboBox* type = combo(d, IDC_CMB_VCA_TYPE);
      const int atm = itemOf(type, 5);
      ASSERT_GE(atm, 0);
      ASSERT_TRUE(sim::chooseComboItem(type, atm));
      EXPECT_TRUE(d.GetDlgItem(IDC_CMB_VORN_ATM_MODE)->IsWindowVisible()) << "the chosen type's mode";
      EXPECT_FALSE(d.GetDlgItem(IDC_BTN_VORN_MASK)->IsWindowVisible()) << "not the set type's regions";
      sim_->clearConfigWrites(0);
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_SEND));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Success to set QOR"});
      EXPECT_EQ(writes(0), (std::vector<uint32_t>{MVNET_SET_VORN_STREAMCFG, MVNET_SET_VORN_BEHAVIORCFG}));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_ANALYZER_CFG], 1);
}

// The analyser's channel set to ATM analysis in panel mode through its own 设置: the slot's mask
// region drawn over the front device's picture goes to the device with the analyser's send, with
// the enter record.
TEST_F(RealWindowAnalysis, AnalyserAtmMaskDrawnOverTheFrontPictureIsSent) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_MASK_REGION, IDOK, [&](CDialog& m) {
      CWnd* picture = m.GetDlgItem(IDC_PIC_PREVIEW);
      EXPECT_TRUE(mwtest::waitFor([&] { return blackRun(picture, 2, 2, 100) > 50; }, 5000))
          << "the front device's picture";
      ASSERT_TRUE(rw::clickItem(m, IDC_BTN_MASK_REGION1 + 1));
      for (POINT p : {POINT{35, 29}, POINT{176, 29}, POINT{176, 144}}) ctrlClick(m, IDC_PIC_PREVIEW, p);
      ctrlClick(m, IDC_PIC_PREVIEW, {100, 60}, sim::Button::Right);
      ASSERT_TRUE(rw::clickItem(m, IDC_CHK_MASK_ACTIVE1 + 1));
      EXPECT_TRUE(mwtest::waitFor([&] { return yellowRun(picture, 176, 40, 130) >= 80; }, 5000));
      shoot(m, "analyser_mask");
    });
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      CComboBox* type = combo(d, IDC_CMB_VCA_TYPE);
      ASSERT_TRUE(sim::chooseComboItem(type, itemOf(type, 5)));
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_VORN_ATM_MODE), 0));  // 面板
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_VCA_CTRL));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"设置智能通道1成功"});
      ASSERT_TRUE(d.GetDlgItem(IDC_BTN_VORN_ENTER)->IsWindowVisible());
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_MASK));
      EXPECT_TRUE(sim_->configWrites(0).size() == 1) << "only the switch before the send";
      sim_->clearConfigWrites(0);
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_SEND));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Success to set QOR"});
      EXPECT_EQ(writes(0), (std::vector<uint32_t>{MVNET_SET_VORN_ENTER_REGION, MVNET_SET_VORN_MASK_REGION,
                                                  MVNET_SET_VORN_STREAMCFG, MVNET_SET_VORN_BEHAVIORCFG}));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_MASK_REGION], 1);
  const auto mask = record<MVNET_VORN_MASK_REGION>(0, MVNET_GET_VORN_MASK_REGION, 1);
  EXPECT_EQ(mask.slot[0].regions[1].active, 1);
  ASSERT_EQ(mask.slot[0].regions[1].polygon.pointNum, 3u);
  EXPECT_EQ(mask.slot[0].regions[1].polygon.points[1].x, 0.5f);
  EXPECT_EQ(mask.slot[0].regions[1].polygon.points[2].y, 0.5f);
}

// The stream plan refuses a value wider than its field with its box and stores nothing of the
// slot; the widest values that fit go to the device with the analyser's 设置.
TEST_F(RealWindowAnalysis, StreamPlanRefusesValuesWiderThanTheirField) {
  start(analyserBox());
  const auto plan = record<MVNET_VORN_STREAMCFG>(0, MVNET_GET_VORN_STREAMCFG, 1);
  struct Case {
    int edit;
    const char* text;
    const char* box;
  };
  const Case kCases[] = {
      {IDC_EDIT_PLAN_DEVICE_PORT, "70000", "请输入 0 到 65535 之间的整数。"},
      {IDC_EDIT_PLAN_SERVER_PORT, "65536", "请输入 0 到 65535 之间的整数。"},
      {IDC_EDIT_PLAN_CHANNEL, "300", "请输入 0 到 255 之间的整数。"},
      {IDC_EDIT_PLAN_START_MIN, "256", "请输入 0 到 255 之间的整数。"},
      {IDC_EDIT_PLAN_STOP_HOUR, "999", "请输入 0 到 255 之间的整数。"},
  };
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_STREAM_PLAN, IDC_BTN_PLAN_EXIT, [&](CDialog& p) {
      // Another segment and back, what is typed dropped: slot 0 shown afresh, as the analyser
      // holds it.
      auto showSlotZero = [&] {
        prompts_.boxAnswers = {IDNO};
        ASSERT_TRUE(sim::chooseComboItem(combo(p, IDC_CMB_PLAN_SEGMENT), 1));
        prompts_.boxAnswers.clear();
        ASSERT_TRUE(sim::chooseComboItem(combo(p, IDC_CMB_PLAN_SEGMENT), 0));
      };
      for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        showSlotZero();
        typeInto(p, IDC_EDIT_PLAN_USER, "refused");
        if (c.edit == IDC_EDIT_PLAN_SERVER_PORT) ASSERT_TRUE(rw::clickItem(p, IDC_CHK_PLAN_SERVER));
        const std::string was = textOf(p, c.edit);
        typeInto(p, c.edit, c.text);
        prompts_.boxes.clear();
        ASSERT_TRUE(rw::clickItem(p, IDC_BTN_PLAN_OK));
        EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{c.box});
        typeInto(p, c.edit, was.c_str());  // a value the field holds, so that the slot may change
      }
      showSlotZero();
      typeInto(p, IDC_EDIT_PLAN_DEVICE_PORT, "65535");
      typeInto(p, IDC_EDIT_PLAN_CHANNEL, "255");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(p, IDC_BTN_PLAN_OK));
      EXPECT_TRUE(prompts_.boxes.empty());
    });
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_STREAM_PLAN));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_SEND));
      EXPECT_TRUE(boxShown("Success to set QOR"));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_STREAM_PLAN], 1);
  const auto after = record<MVNET_VORN_STREAMCFG>(0, MVNET_GET_VORN_STREAMCFG, 1);
  VORN_STREAM_SLOT want = plan.slot[0];
  want.source.wDevPort = 65535;
  want.source.byChannel = 255;
  EXPECT_EQ(std::memcmp(&after.slot[0], &want, sizeof(want)), 0) << "nothing of a refused form stored";
  EXPECT_STREQ(after.slot[0].source.sUserName, plan.slot[0].source.sUserName);
}

// People counting (type 110): a port its field cannot hold stops each button that reads the
// form with its box and nothing written, and no other channel is shown meanwhile.
TEST_F(RealWindowAnalysis, PeopleCountingPortTooWideWritesNothing) {
  start({analyser("pdc110", 110, 4, 2)});
  const auto source = sim_->record(0, MVNET_GET_PU_STREAMCFG, 1);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_PDC_RULE_CFG, IDCANCEL, [&](CDialog& d) {
      sim_->clearConfigWrites(0);
      typeInto(d, IDC_PDC_EDIT_DVR_CHAN, "7");
      typeInto(d, IDC_PDC_EDIT_DVR_PORT, "70000");
      for (int id : {IDC_PDC_BTN_SET_SOURCE, IDC_PDC_BTN_SET_RULE, IDC_PDC_BTN_SET_VCA_CTRL}) {
        prompts_.boxes.clear();
        ASSERT_TRUE(rw::clickItem(d, id)) << id;
        EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"请输入 0 到 65535 之间的整数。"}) << id;
      }
      EXPECT_TRUE(sim_->configWrites(0).empty());
      EXPECT_FALSE(sim::chooseComboItem(combo(d, IDC_PDC_CMB_CHAN), 1));
      EXPECT_EQ(combo(d, IDC_PDC_CMB_CHAN)->GetCurSel(), 0);
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_PDC_RULE_CFG], 1);
  EXPECT_EQ(sim_->record(0, MVNET_GET_PU_STREAMCFG, 1), source);
}

// A Ctrl press, drag and release over the people-counting picture places one vertex: the rubber
// band's goes with the release, so four of them and the closing click make a quadrilateral.
TEST_F(RealWindowAnalysis, PeopleCountingDraggedClicksMakeAQuadrilateral) {
  start({analyser("pdc110", 110, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_PDC_RULE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(0) == 1; }));
      CWnd* picture = d.GetDlgItem(IDC_PDC_PREVIEW);
      RECT pr;
      picture->GetClientRect(&pr);
      ASSERT_EQ(pr.right, 352) << "the picture takes the video's aspect";
      ASSERT_TRUE(rw::clickItem(d, IDC_PDC_BTN_DRAW_POLYGON));
      for (POINT p : {POINT{88, 72}, POINT{264, 72}, POINT{264, 216}, POINT{88, 216}}) {
        sim::press(picture, p, sim::Button::Left, sim::kCtrl);
        sim::move(picture, {p.x + 20, p.y + 10}, sim::kCtrl, true);
        sim::release(picture, {p.x + 20, p.y + 10}, sim::Button::Left, sim::kCtrl);
      }
      // Closed where the last drag ended, the pointer not moved.
      ctrlClick(d, IDC_PDC_PREVIEW, {108, 226}, sim::Button::Right);
      // The closed region shows its left edge from the last vertex back to the first, not to a
      // vertex the drag left below it.
      EXPECT_TRUE(mwtest::waitFor([&] { return yellowRun(picture, 88, 80, 208) >= 120; }, 5000));
      shoot(d, "people_counting_region");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_PDC_BTN_SET_RULE));
      EXPECT_TRUE(prompts_.boxes.empty()) << ::testing::PrintToString(prompts_.boxTexts());
    });
    vcaButton(dlg);
  });
  const auto rule = record<MVNET_PDC_RULECFG>(0, MVNET_GET_PDC_RULECFG, 1);
  ASSERT_EQ(rule.polygon.pointNum, 4u);
  const NORM_POINT want[4] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rule.polygon.points[i].x, want[i].x) << i;
    EXPECT_EQ(rule.polygon.points[i].y, want[i].y) << i;
  }
  EXPECT_EQ(rule.polygon.points[4].x, 0.0f) << "no rubber-band vertex kept";
}

// LF, from the 其他 menu of a dome: points from the master picture and the dome's positions;
// the count combo shows the count that will be sent (the device's 5) until another is chosen.
TEST_F(RealWindowAnalysis, LfPointsAndTheCountThatWillBeSent) {
  start({analyser("dome40", 40, 4, 2)});
  auto held = record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1);
  held.pointNum = 5;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_TRACK_CFG, 1,
                              std::span(reinterpret_cast<const uint8_t*>(&held), sizeof(held))));
  float cutX = -1;
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    // The dome turns (steered by another client meanwhile).
    auto moveDome = [&](uint16_t pan) {
      MVNET_PTZPOS p{1, pan, 50, 3};
      ASSERT_TRUE(MVNET_SetDVRConfig(g_DeviceTable[0].loginId, MVNET_SET_PTZPOS, 2, &p, sizeof(p)));
    };
    onDialog(IDD_DLG_LF_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASTER_PREVIEW));
      ASSERT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(0) == 1; }));
      // The master channel's picture shows in its frame (its caption's black box at the top left).
      EXPECT_TRUE(mwtest::waitFor([&] { return blackRun(d.GetDlgItem(IDC_PIC_MASTER), 2, 2, 100) > 50; }, 5000));
      CComboBox* count = combo(d, IDC_CMB_POINT_COUNT);
      CComboBox* index = combo(d, IDC_CMB_POINT_INDEX);
      EXPECT_EQ(count->GetCurSel(), 1) << "the device's 5";
      RECT pr;
      d.GetDlgItem(IDC_PIC_MASTER)->GetClientRect(&pr);
      // A column whose fraction's fourth decimal would round up: the point keeps three, cut.
      int x = 1;
      while (x < pr.right && std::round(x * 1000.0 / pr.right) == std::trunc(x * 1000.0 / pr.right)) ++x;
      ASSERT_LT(x, pr.right);
      cutX = static_cast<float>(std::trunc(x * 1000.0 / pr.right) * 0.001);
      ctrlClick(d, IDC_PIC_MASTER, {x, pr.bottom / 2});
      CString shown;
      d.GetDlgItemText(IDC_EDIT_POINT_X, shown);
      EXPECT_FLOAT_EQ(std::stof(shown.GetString()), cutX);
      for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(index->GetCurSel(), i);
        moveDome(static_cast<uint16_t>(100 * (i + 1)));
        ASSERT_TRUE(rw::clickItem(d, IDC_BTN_ADD_POINT));
        if (i == 3) {
          EXPECT_TRUE(count->IsWindowEnabled());
          EXPECT_EQ(count->GetCurSel(), 1) << "after the fourth point: still the count that will be sent";
        }
      }
      EXPECT_EQ(index->GetCurSel(), 0) << "the sixth wraps to the first";
      EXPECT_EQ(count->GetCurSel(), 1);
      ASSERT_TRUE(sim::chooseComboItem(count, 2));  // "6"
      shoot(d, "lf_points");
      ASSERT_TRUE(rw::clickItem(d, IDC_CHK_LF_ENABLE));
      sim_->clearConfigWrites(0);
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_LF_OK));
      EXPECT_EQ(writes(0), std::vector<uint32_t>{MVNET_SET_TRACK_CFG});
    });
    otherMenu(dlg, ID_MENU_LF);
  });
  EXPECT_EQ(opened_[IDD_DLG_LF_CFG], 1);
  const auto t = record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1);
  EXPECT_EQ(t.pointNum, 6);
  EXPECT_EQ(t.enable, 1);
  EXPECT_EQ(t.slaveChannel, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.points[i].ptzPos.pan, 100 * (i + 1)) << i;
  EXPECT_FLOAT_EQ(t.points[0].x, cutX) << "the clicked spot went with the first point";
  EXPECT_EQ(t.points[0].y, 0.5f);
}

// Without a count chosen, the count read is the one sent.
TEST_F(RealWindowAnalysis, LfCountIsStoredOnlyWhenChosen) {
  start({analyser("dome40", 40, 4, 2)});
  auto held = record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1);
  held.pointNum = 5;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_TRACK_CFG, 1,
                              std::span(reinterpret_cast<const uint8_t*>(&held), sizeof(held))));
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_LF_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASTER_PREVIEW));
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(rw::clickItem(d, IDC_BTN_ADD_POINT));
      EXPECT_EQ(combo(d, IDC_CMB_POINT_COUNT)->GetCurSel(), 1);
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_LF_OK));
    });
    otherMenu(dlg, ID_MENU_LF);
  });
  EXPECT_EQ(record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1).pointNum, 5);
}

// ATM detection (type 66): a blank hour stops the rule's 设置 with its box and nothing written;
// the schedule put right, an entry area dragged with Ctrl over the picture (the device's areas
// cleared first with Ctrl and the right button) is written with it.
TEST_F(RealWindowAnalysis, AtmDetectionRuleAfterARefusedFieldAndADraggedArea) {
  start({analyser("atm66", 66, 4, -1)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_FACE_RECOGNITION, IDCANCEL, [&](CDialog& d) {
      CWnd* picture = d.GetDlgItem(IDC_PIC_PREVIEW);
      ASSERT_TRUE(mwtest::waitFor([&] { return blackRun(picture, 2, 2, 100) > 50; }, 5000))
          << "the foreign-object channel's picture";
      sim_->clearConfigWrites(0);
      typeInto(d, IDC_EDIT_HOUR11, "");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_ATM_SET_RULE));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"请输入 -2147483648 到 2147483647 之间的整数。"});
      EXPECT_TRUE(sim_->configWrites(0).empty());
      typeInto(d, IDC_EDIT_HOUR11, "7");

      ctrlClick(d, IDC_PIC_PREVIEW, {176, 144}, sim::Button::Right);
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_ATM_AREA_TYPE), 1));  // 进入区域
      sim::press(picture, {88, 72}, sim::Button::Left, sim::kCtrl);
      sim::move(picture, {176, 144}, sim::kCtrl, true);
      sim::move(picture, {264, 216}, sim::kCtrl, true);
      sim::release(picture, {264, 216}, sim::Button::Left, sim::kCtrl);
      // Drawn in the entry colour, yellow, down its left side.
      EXPECT_TRUE(mwtest::waitFor([&] { return yellowRun(picture, 88, 80, 208) >= 120; }, 5000));
      shoot(d, "atm_area");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_ATM_SET_RULE));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"设置异物粘贴成功"});
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_FACE_RECOGNITION], 1);
  const auto rule = record<MVNET_DETECT_RULECFG>(0, MVNET_GET_DETECT_RULECFG, 1);
  EXPECT_EQ(rule.schedule[0][0].startHour, 7);
  ASSERT_EQ(rule.areaNum, 1);
  EXPECT_EQ(rule.areas[0].type, 1);
  EXPECT_EQ(rule.areas[0].x, 0.25f);
  EXPECT_EQ(rule.areas[0].y, 0.25f);
  EXPECT_EQ(rule.areas[0].width, 0.5f);
  EXPECT_EQ(rule.areas[0].height, 0.5f);
}

// The keyword dialog from the 其他 menu: the key typed (-1 goes as 255) is set on the selected
// device's first channel; a name chosen in the list leaves the key typed; 获取 reads it back.
TEST_F(RealWindowAnalysis, BehaviourKeySetAndReadFromTheOtherMenu) {
  start({analyser("vca62", 62, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_BEHAVIOR_KEY, IDCANCEL, [&](CDialog& d) {
      typeInto(d, IDC_EDIT_KEY, "-1");
      typeInto(d, IDC_EDIT_KEY_VALUE, "7");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDOK));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"设置关键字成功"});
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_KEY_NAME), 3));
      CString key;
      d.GetDlgItemText(IDC_EDIT_KEY, key);
      EXPECT_EQ(key, CString("-1"));
      typeInto(d, IDC_EDIT_KEY_VALUE, "0");
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_GET_KEY));
      CString value;
      d.GetDlgItemText(IDC_EDIT_KEY_VALUE, value);
      EXPECT_EQ(value, CString("7"));
    });
    otherMenu(dlg, ID_MENU_BEHAVIOR_KEY);
  });
  EXPECT_EQ(opened_[IDD_DLG_BEHAVIOR_KEY], 1);
  EXPECT_EQ(sim_->behaviorKey(0, 1, 255), std::optional<uint32_t>(7));
}

// A dome (type 40) whose scene on analysis channel 1 is "lobby" (identifier 3) at pan 700.
mvdevsim::DeviceConfig sceneDome() { return analyser("dome40", 40, 4, 2); }

// The scene dialog shows the stored scene and tracking state; 获取场景PTZ sends the dome to the
// stored position; 设置 stores the typed identifier and name (cut to its field) with where the dome
// points then; the tracking switch turns the device's tracking off and says so.
TEST_F(RealWindowAnalysis, SceneSavedWithWhereTheDomePointsAndTrackingSwitched) {
  start({sceneDome()});
  auto scene = record<MVNET_POSITION_RULE>(0, MVNET_GET_POSITION_RULE, 1);
  scene.scene.sceneId = 3;
  std::snprintf(scene.scene.sceneName, sizeof(scene.scene.sceneName), "lobby");
  scene.scene.ptzPos = MVNET_PTZPOS{0, 700, 150, 3};
  setRecord(0, MVNET_GET_POSITION_RULE, 1, scene);
  auto track = record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1);
  track.enable = 1;
  setRecord(0, MVNET_GET_TRACK_CFG, 1, track);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) {
      EXPECT_EQ(textOf(d, IDC_EDIT_SCENE_ID), "3");
      EXPECT_EQ(textOf(d, IDC_EDIT_SCENE_NAME), "lobby");
      EXPECT_EQ(textOf(d, IDC_BTN_TRACK_SWITCH), "禁止跟踪");
      sim_->clearConfigWrites(0);
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_GET_SCENE_PTZ));
      EXPECT_EQ(writes(0), std::vector<uint32_t>{MVNET_SET_PTZPOS});
      EXPECT_EQ(sim_->ptz(0, 1).pan, 700);
      EXPECT_EQ(sim_->ptz(0, 1).zoom, 3);
      // Another client turns the dome; the save takes where it points now.
      MVNET_PTZPOS turned{1, 1500, 100, 2};
      ASSERT_TRUE(MVNET_SetDVRConfig(g_DeviceTable[0].loginId, MVNET_SET_PTZPOS, 1, &turned, sizeof(turned)));
      typeInto(d, IDC_EDIT_SCENE_ID, "7");
      typeInto(d, IDC_EDIT_SCENE_NAME, std::string(40, 'n').c_str());
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_RULE));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Set Behavior Rule of channel 1 Successfully"});
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_TRACK_SWITCH));
      EXPECT_EQ(textOf(d, IDC_BTN_TRACK_SWITCH), "启用跟踪");
      shoot(d, "scene_saved");
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_SCENE_CFG], 1);
  const auto s = record<MVNET_POSITION_RULE>(0, MVNET_GET_POSITION_RULE, 1);
  EXPECT_EQ(s.scene.sceneId, 7);
  EXPECT_EQ(std::string(s.scene.sceneName), std::string(31, 'n'));
  EXPECT_EQ(s.scene.ptzPos.pan, 1500);
  EXPECT_EQ(s.scene.ptzPos.tilt, 100);
  EXPECT_EQ(s.scene.ptzPos.zoom, 2);
  const auto t = record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1);
  EXPECT_EQ(t.enable, 0);
  EXPECT_EQ(t.slaveChannel, track.slaveChannel) << "the rest goes back as read";
}

// 云台控制 of the scene dialog: holding 左 pans the dome through the scene's own preview until it
// is let go.
TEST_F(RealWindowAnalysis, PtzDialogPansTheScenesDomeWhileHeld) {
  start({sceneDome()});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_PTZ_CONTROL, 0, [&](CDialog& p) {
      holdButton(p, IDC_BTN_PTZ_LEFT, [&] {
        ASSERT_TRUE(mwtest::waitFor([&] { return sim_->ptz(0, 1).moving == 23; }));
      });
      ASSERT_TRUE(mwtest::waitFor([&] { return ptzControls(0, 1).size() == 2; }));
      holdButton(p, IDC_BTN_ZOOM_IN, [] {});
    });
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(0) == 1; }));
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SCENE_PTZ_CTRL));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_PTZ_CONTROL], 1);
  const auto c = ptzControls(0, 1);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].command, 23);
  EXPECT_EQ(c[0].stop, 0);
  EXPECT_TRUE(c[0].viaPreview) << "on the scene's preview";
  EXPECT_EQ(c[1].command, 23);
  EXPECT_EQ(c[1].stop, 1);
  EXPECT_EQ(c[2].command, 11);
  EXPECT_EQ(c[3].stop, 1);
  EXPECT_EQ(sim_->ptz(0, 1).moving, 0);
  EXPECT_FALSE(boxShown("云台控制失败"));
}

// 云台控制 without a window manager: its own 关闭 ends it; Enter on the button that has the keyboard
// leaves it open (there is nothing to confirm).
TEST_F(RealWindowAnalysis, PtzDialogClosesByItsOwnButton) {
  start({sceneDome()});
  bool endedByEnter = true;
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_PTZ_CONTROL, IDCANCEL, [&](CDialog& p) {
      sim::key(&p, VK_RETURN);
      endedByEnter = p.ended();
    });
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) { ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SCENE_PTZ_CTRL)); });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_PTZ_CONTROL], 1);
  EXPECT_FALSE(endedByEnter);
}

// 球机跟踪配置 of the scene dialog: the radio of the device's target tracking is ticked; 报警跟踪
// sets alarm tracking; the preview started, the PTZ buttons steer through it; 标定使能 and 设置标定
// write the tracking record.
TEST_F(RealWindowAnalysis, DomeTrackingModeCalibrationAndSteering) {
  start({sceneDome()});
  setTrackMode(0, 1, 2);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_DOME_TRACK_CFG, IDCANCEL, [&](CDialog& t) {
      EXPECT_TRUE(checked(t, IDC_RADIO_TARGET_TRACK));
      EXPECT_FALSE(checked(t, IDC_RADIO_ALARM_TRACK));
      ASSERT_TRUE(rw::clickItem(t, IDC_RADIO_ALARM_TRACK));
      EXPECT_EQ(trackMode(0, 1), 1);
      EXPECT_TRUE(checked(t, IDC_RADIO_ALARM_TRACK));
      ASSERT_TRUE(rw::clickItem(t, IDC_BTN_DOME_PREVIEW));
      EXPECT_EQ(textOf(t, IDC_BTN_DOME_PREVIEW), "停止预览");
      ASSERT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(0) == 2; })) << "the scene's and this one's";
      EXPECT_TRUE(mwtest::waitFor([&] { return blackRun(t.GetDlgItem(IDC_PIC_PREVIEW), 2, 2, 100) > 50; }, 5000))
          << "the dome's picture";
      holdButton(t, IDC_BTN_PTZ_RIGHT, [] {});
      sim_->clearConfigWrites(0);
      ASSERT_TRUE(rw::clickItem(t, IDC_CHK_CALIBRATION));
      ASSERT_TRUE(rw::clickItem(t, IDC_BTN_SET_CALIBRATION));
      EXPECT_EQ(writes(0), (std::vector<uint32_t>{MVNET_SET_TRACK_CFG, MVNET_SET_TRACK_CFG}));
      shoot(t, "dome_tracking_previewing");
    });
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_DOME_TRACK_CFG));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_DOME_TRACK_CFG], 1);
  const auto c = ptzControls(0, 1);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].command, 24);
  EXPECT_TRUE(c[0].viaPreview);
  EXPECT_EQ(c[1].stop, 1);
  EXPECT_FALSE(boxShown("云台控制失败"));
  const auto t = record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1);
  EXPECT_EQ(t.enable, 1);
  EXPECT_EQ(t.calibrateNow, 1);
}

// The enter region from the behaviour dialog: the device's active region shows ticked and painted;
// a triangle drawn with Ctrl and closed with Ctrl and the right button is written with 确定.
TEST_F(RealWindowAnalysis, EnterRegionShowsTheStoredOneAndSavesADrawnOne) {
  start({analyser("vca62", 62, 4, 2)});
  auto stored = record<MVNET_VCA_ENTER_REGION>(0, MVNET_GET_VCA_ENTER_REGION, 1);
  stored.active = 1;
  stored.polygon = NORM_POLYGON{};
  stored.polygon.pointNum = 4;
  stored.polygon.points[0] = {0.25f, 0.25f};
  stored.polygon.points[1] = {0.75f, 0.25f};
  stored.polygon.points[2] = {0.75f, 0.75f};
  stored.polygon.points[3] = {0.25f, 0.75f};
  setRecord(0, MVNET_GET_VCA_ENTER_REGION, 1, stored);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_ENTER_REGION, IDOK, [&](CDialog& e) {
      CWnd* picture = e.GetDlgItem(IDC_PIC_PREVIEW);
      EXPECT_TRUE(checked(e, IDC_CHK_ENC_TARGET));
      EXPECT_TRUE(e.GetDlgItem(IDC_CHK_DRAW_POLYGON)->IsWindowEnabled());
      // The stored square's left edge, x = 88, over the picture.
      EXPECT_TRUE(mwtest::waitFor([&] { return yellowRun(picture, 88, 80, 208) >= 120; }, 5000));
      shoot(e, "enter_region_stored");
      ASSERT_TRUE(rw::clickItem(e, IDC_CHK_DRAW_POLYGON));
      for (POINT p : {POINT{35, 29}, POINT{176, 29}, POINT{176, 144}}) ctrlClick(e, IDC_PIC_PREVIEW, p);
      ctrlClick(e, IDC_PIC_PREVIEW, {100, 60}, sim::Button::Right);
      EXPECT_TRUE(mwtest::waitFor([&] { return yellowRun(picture, 176, 40, 130) >= 80; }, 5000));
      shoot(e, "enter_region_drawn");
      sim_->clearConfigWrites(0);
    });
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_ENTER_REGION));
      EXPECT_EQ(writes(0), std::vector<uint32_t>{MVNET_SET_VCA_ENTER_REGION});
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_ENTER_REGION], 1);
  const auto after = record<MVNET_VCA_ENTER_REGION>(0, MVNET_GET_VCA_ENTER_REGION, 1);
  EXPECT_EQ(after.active, 1);
  ASSERT_EQ(after.polygon.pointNum, 3u);
  EXPECT_EQ(after.polygon.points[0].x, 35 / 352.0f);
  EXPECT_EQ(after.polygon.points[1].x, 0.5f);
  EXPECT_EQ(after.polygon.points[2].y, 0.5f);
  EXPECT_EQ(after.polygon.points[3].x, 0.0f) << "no vertex of the stored square left";
}

// The people-counting calibration from its rule dialog: the captured picture with the device's
// boxes framed; a box dragged with Ctrl is stored with 设置; in verify mode a Ctrl-click asks
// the device and frames its answer.
TEST_F(RealWindowAnalysis, PeopleCountingCalibrationShowsStoredBoxesAndSavesADrawnOne) {
  start({analyser("pdc110", 110, 4, 2)});
  auto cal = record<MVNET_CALIBRATION>(0, MVNET_GET_CALIBRATION, 1);
  cal.block.rectCount = 1;
  cal.block.rects[0] = NORM_RECT{0.25f, 0.25f, 0.125f, 0.25f};
  setRecord(0, MVNET_GET_CALIBRATION, 1, cal);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_PDC_CALIBRATION, IDCANCEL, [&](CDialog& c) {
      CWnd* picture = c.GetDlgItem(IDC_PDC_PICTURE);
      RECT pr;
      picture->GetClientRect(&pr);
      ASSERT_EQ(pr.right, 352);
      ASSERT_EQ(pr.bottom, 288);
      // The stored box's left edge, x = 88 from y = 72 to 144.
      EXPECT_GE(greenRun(picture, 88, 76, 140), 60);
      EXPECT_LT(greenRun(picture, 200, 110, 190), 10);
      sim::press(picture, {200, 100}, sim::Button::Left, sim::kCtrl);
      sim::move(picture, {260, 200}, sim::kCtrl, true);
      sim::release(picture, {260, 200}, sim::Button::Left, sim::kCtrl);
      EXPECT_TRUE(mwtest::waitFor([&] { return greenRun(picture, 200, 104, 196) >= 80; }, 5000))
          << "the dragged box framed";
      shoot(c, "calibration_drawn");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(c, IDC_PDC_BTN_SET_CALIBRATION));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"设置标定成功"});
      ASSERT_TRUE(rw::clickItem(c, IDC_PDC_CHK_VERIFY));
      EXPECT_FALSE(c.GetDlgItem(IDC_PDC_CHK_DRAW)->IsWindowEnabled());
      ctrlClick(c, IDC_PDC_PICTURE, {176, 43});
      const auto asked = sim_->peopleCounter(0)->lastVerifyPoint();
      ASSERT_TRUE(asked.has_value());
      EXPECT_EQ(asked->x, 0.5f);
      // The device answers with the stored box nearest in height, centred on the point:
      // {0.4375, 0.024, 0.125, 0.25}, framed from x = 154.
      EXPECT_TRUE(mwtest::waitFor([&] { return greenRun(picture, 154, 12, 74) >= 50; }, 5000));
      shoot(c, "calibration_verified");
    });
    onDialog(IDD_DLG_PDC_RULE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(mwtest::waitFor([&] { return blackRun(d.GetDlgItem(IDC_PDC_PREVIEW), 2, 2, 100) > 50; }, 5000))
          << "a picture to capture";
      ASSERT_TRUE(rw::clickItem(d, IDC_PDC_BTN_CALIBRATION));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_PDC_CALIBRATION], 1);
  const auto after = record<MVNET_CALIBRATION>(0, MVNET_GET_CALIBRATION, 1);
  EXPECT_EQ(after.enable, 1);
  EXPECT_EQ(after.calibType, 1);
  ASSERT_EQ(after.block.rectCount, 2);
  EXPECT_EQ(after.block.rects[0].x, 0.25f) << "the stored box kept";
  EXPECT_FLOAT_EQ(after.block.rects[1].x, 200 / 352.0f);
  EXPECT_FLOAT_EQ(after.block.rects[1].y, 100 / 288.0f);
  EXPECT_FLOAT_EQ(after.block.rects[1].width, 60 / 352.0f);
  EXPECT_FLOAT_EQ(after.block.rects[1].height, 100 / 288.0f);
}

// The flow query from the people-counting rule dialog: 搜索 lists today's 24 counting periods of
// the channel as the device counted them, ends with its box, and the numbers line up with their
// header.
TEST_F(RealWindowAnalysis, FlowQueryListsTheDevicesCountsOfToday) {
  start({analyser("pdc110", 110, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_PDC_SEARCH, IDC_PDC_BTN_EXIT, [&](CDialog& s) {
      auto* list = static_cast<CListCtrl*>(s.GetDlgItem(IDC_PDC_LIST_FLOW));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(s, IDC_PDC_BTN_SEARCH));
      ASSERT_TRUE(mwtest::waitFor([&] { return boxShown("搜索人流量信息结束!"); }, 10000));
      ASSERT_EQ(list->GetItemCount(), 24);
      const CTime now = CTime::GetCurrentTime();
      for (int h : {0, 13, 23}) {
        const DEVICE_TIME from{static_cast<uint32_t>(now.GetYear()), static_cast<uint32_t>(now.GetMonth()),
                               static_cast<uint32_t>(now.GetDay()), static_cast<uint32_t>(h), 0, 0};
        const mvdevsim::FlowCount want = mvdevsim::peopleFlowCount(1, from);
        EXPECT_EQ(std::string(list->GetItemText(h, 0)), std::to_string(h + 1));
        char text[32];
        std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:00:00", now.GetYear(), now.GetMonth(), now.GetDay(), h);
        EXPECT_EQ(std::string(list->GetItemText(h, 1)), text);
        EXPECT_EQ(std::string(list->GetItemText(h, 3)), "离开" + std::to_string(want.leaving) + "人");
        EXPECT_EQ(std::string(list->GetItemText(h, 4)), "进入" + std::to_string(want.entering) + "人");
      }
      EXPECT_EQ(textOf(s, IDC_PDC_BTN_SEARCH), "搜索人流量");
      // 序号: its header and its numbers on the same side of the column.
      auto* table = qobject_cast<QTableWidget*>(list->widget());
      ASSERT_NE(table, nullptr);
      const auto side = [](QVariant align) {
        const int h = align.isValid() ? align.toInt() & Qt::AlignHorizontal_Mask : 0;
        return h == 0 ? int(Qt::AlignLeft) : h;
      };
      EXPECT_EQ(side(table->horizontalHeaderItem(0)->data(Qt::TextAlignmentRole)),
                side(table->item(0, 0)->data(Qt::TextAlignmentRole)));
      shoot(s, "flow_query_listed");
    });
    onDialog(IDD_DLG_PDC_RULE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_PDC_BTN_FLOW_QUERY));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_PDC_SEARCH], 1);
  EXPECT_EQ(sim_->peopleCounter(0)->openSearches(), 0);
}

// Every value the behaviour, scene and stream-plan dialogs show has a caption that says what it
// holds: the channel counts, the alarm-picture options, the segment's times.
TEST_F(RealWindowAnalysis, ValuesHaveCaptionsThatSayWhatTheyHold) {
  start({analyser("vca62", 62, 4, 2), analyser("dome40", 40, 4, 2), analyser("box", 64, 0, 2),
         testsupport::simDevice("front1", 2), testsupport::simDevice("front2", 1)});
  const std::vector<std::pair<int, std::string>> rule = {
      {IDC_EDIT_VCA_CHAN_NUM, "智能通道数"}, {IDC_EDIT_BASIC_NUM, "基本行为数"},
      {IDC_EDIT_ADVANCE_NUM, "高级行为数"},  {IDC_EDIT_FULL_NUM, "完整行为数"},
      {IDC_EDIT_PLATE_NUM, "车牌通道数"},    {IDC_EDIT_ATM_NUM, "ATM通道数"},
      {IDC_CMB_PIC_UPLOAD, "图片上传"},      {IDC_CMB_PIC_SIZE, "图片大小"},
      {IDC_CMB_PIC_QUALITY, "图片质量"}};
  run(3, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) { expectCaptions(d, rule); });
    vcaButton(dlg);
    login(dlg, 1);
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) { expectCaptions(d, rule); });
    vcaButton(dlg);
    login(dlg, 2);
    onDialog(IDD_DLG_VCA_STREAM_PLAN, IDC_BTN_PLAN_EXIT, [&](CDialog& p) {
      expectCaptions(p, {{IDC_EDIT_PLAN_START_HOUR, "开始时"}, {IDC_EDIT_PLAN_START_MIN, "分"},
                         {IDC_EDIT_PLAN_STOP_HOUR, "结束时"}, {IDC_EDIT_PLAN_STOP_MIN, "分"}});
    });
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      // The analyser's six counts read as the rule dialogs' do (its plate count has an ID of its own).
      expectCaptions(d, {{IDC_EDIT_VCA_CHAN_NUM, "智能通道数"}, {IDC_EDIT_BASIC_NUM, "基本行为数"},
                         {IDC_EDIT_ADVANCE_NUM, "高级行为数"}, {IDC_EDIT_FULL_NUM, "完整行为数"},
                         {IDC_EDIT_VORN_PLATE_NUM, "车牌通道数"}, {IDC_EDIT_ATM_NUM, "ATM通道数"}});
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_STREAM_PLAN));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_ANALYZER_CFG], 1);
  EXPECT_EQ(opened_[IDD_DLG_VCA_BEHAVIOR_CFG], 1);
  EXPECT_EQ(opened_[IDD_DLG_VCA_SCENE_CFG], 1);
  EXPECT_EQ(opened_[IDD_DLG_VCA_STREAM_PLAN], 1);
}

// LF's tracking radios, clicked and read: 目标跟踪 sets target tracking on the device like the other
// two set theirs; each mode read ticks its own radio, and a mode without one ticks none.
TEST_F(RealWindowAnalysis, LfTrackingRadiosSetAndShowTheDevicesMode) {
  start({analyser("dome40", 40, 4, 2)});
  setTrackMode(0, 1, 3);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_LF_CFG, IDCANCEL, [&](CDialog& d) {
      const int radios[3] = {IDC_RADIO_MANUAL, IDC_RADIO_ALARM_TRACK, IDC_RADIO_TARGET_TRACK};
      auto ticked = [&] {
        std::vector<int> on;
        for (int r : radios)
          if (checked(d, r)) on.push_back(r);
        return on;
      };
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASTER_PREVIEW));
      EXPECT_EQ(ticked(), std::vector<int>{}) << "mode 3 has no radio";
      for (int mode : {2, 0, 1, 2}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(rw::clickItem(d, radios[mode]));
        EXPECT_EQ(trackMode(0, 1), mode);
        EXPECT_EQ(ticked(), std::vector<int>{radios[mode]});
      }
      for (uint8_t mode : {1, 3, 2}) {
        SCOPED_TRACE(int(mode));
        setTrackMode(0, 1, mode);
        ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASTER_PREVIEW));
        EXPECT_EQ(ticked(), mode < 3 ? std::vector<int>{radios[mode]} : std::vector<int>{});
      }
      shoot(d, "lf_target_tracking");
    });
    otherMenu(dlg, ID_MENU_LF);
  });
  EXPECT_EQ(opened_[IDD_DLG_LF_CFG], 1);
}

}  // namespace
