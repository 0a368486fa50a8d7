// What the user typed, ticked or drew in the analysis dialogs survives the changes that read the
// form again (channel, rule, slot, day, the analysis switch), and every 设置 sends what is shown:
// in the real main window against the simulated devices, the devices' records read back.
#include "real_window_analysis.h"

#include <MVNetSDK.h>

namespace {

using namespace analysistest;

const std::string kQuestion =
    "显示的修改还没有保存，重新读取会丢失这些修改。\n是：先保存；否：放弃这些修改；取消：留在当前的选择。";

// A combo change that reads the form again, after a value typed into `edit` (or, without
// `typed`, a click on the check `edit`).
struct Place {
  const char* name;
  int deviceType;  // 64: the analyser box with its front devices
  UINT dialog;
  int edit;
  const char* typed;
  int comboId;
  // A dialog opened from another's button: the opener and its button.
  UINT opener = 0;
  int openerButton = 0;
};

// What the user changed at `p` as it shows: the edit's text or the check's state.
std::string shownAt(CDialog& d, const Place& p) {
  if (p.typed != nullptr) {
    CString t;
    d.GetDlgItemText(p.edit, t);
    return t.GetString();
  }
  return d.IsDlgButtonChecked(p.edit) == BST_CHECKED ? "checked" : "unchecked";
}

class KeptEdits : public RealWindowAnalysis, public ::testing::WithParamInterface<Place> {};

// The change asks; Cancel stays on the item with what was typed, without asking again; No drops it
// and moves on; nothing is written either way.
TEST_P(KeptEdits, AChangeThatWouldDropTypedValuesAsksFirst) {
  const Place& p = GetParam();
  if (p.deviceType == 64)
    start(analyserBox());
  else
    start({analyser("dev", p.deviceType, 4, p.deviceType == 66 ? -1 : 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    const int exit = p.dialog == IDD_DLG_VCA_STREAM_PLAN ? IDC_BTN_PLAN_EXIT : IDCANCEL;
    onDialog(p.dialog, exit, [&](CDialog& d) {
      CComboBox* c = combo(d, p.comboId);
      ASSERT_NE(c, nullptr);
      ASSERT_GE(c->GetCount(), 2);
      const int held = c->GetCurSel();
      const std::string shown = shownAt(d, p);
      if (p.typed != nullptr) {
        ASSERT_NE(shown, p.typed);
        typeInto(d, p.edit, p.typed);
      } else {
        ASSERT_TRUE(rw::clickItem(d, p.edit));
      }
      const std::string changed = shownAt(d, p);
      ASSERT_NE(changed, shown);
      sim_->clearConfigWrites(0);

      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDCANCEL};
      sim::chooseComboItem(c, held + 1);
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_EQ(c->GetCurSel(), held) << "Cancel stays on the item";
      EXPECT_EQ(shownAt(d, p), changed) << "what was changed is still shown";

      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDNO};
      sim::chooseComboItem(c, held + 1);
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_EQ(c->GetCurSel(), held + 1) << "No moves on";
      EXPECT_NE(shownAt(d, p), changed) << "and drops what was changed";
      EXPECT_TRUE(sim_->configWrites(0).empty());

      prompts_.boxes.clear();
      sim::chooseComboItem(c, held);
      EXPECT_TRUE(prompts_.boxes.empty()) << "nothing changed, nothing asked";
      EXPECT_EQ(c->GetCurSel(), held);
    });
    if (p.opener != 0)
      onDialog(p.opener, IDCANCEL, [&](CDialog& d) { ASSERT_TRUE(rw::clickItem(d, p.openerButton)); });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[p.dialog], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Places, KeptEdits,
    ::testing::Values(
        Place{"BehaviourChannel", 62, IDD_DLG_VCA_BEHAVIOR_CFG, IDC_EDIT_RULE_NAME, "typedX", IDC_CMB_VCA_CHAN},
        Place{"BehaviourRule", 62, IDD_DLG_VCA_BEHAVIOR_CFG, IDC_EDIT_RULE_NAME, "typedY", IDC_CMB_RULE},
        Place{"BehaviourDay", 62, IDD_DLG_VCA_BEHAVIOR_CFG, IDC_EDIT_HOUR11, "9", IDC_CMB_WEEKDAY},
        Place{"AtmDetectionDay", 66, IDD_DLG_FACE_RECOGNITION, IDC_EDIT_HOUR11, "7", IDC_CMB_WEEKDAY},
        Place{"PeopleCountingChannel", 110, IDD_DLG_PDC_RULE_CFG, IDC_PDC_EDIT_DVR_CHAN, "4", IDC_PDC_CMB_CHAN},
        Place{"AnalyserChannel", 64, IDD_DLG_VCA_ANALYZER_CFG, IDC_EDIT_RULE_NAME, "typedZ", IDC_CMB_VCA_CHAN},
        Place{"AnalyserDay", 64, IDD_DLG_VCA_ANALYZER_CFG, IDC_EDIT_RULE_NAME, "typedW", IDC_CMB_VORN_DAY},
        // The channel's switch row and overlay checks, not yet set, go with the channel.
        Place{"BehaviourChannelSwitch", 62, IDD_DLG_VCA_BEHAVIOR_CFG, IDC_CHK_VCA_ENABLE, nullptr, IDC_CMB_VCA_CHAN},
        Place{"BehaviourChannelOverlay", 62, IDD_DLG_VCA_BEHAVIOR_CFG, IDC_CHK_ENC_TARGET, nullptr, IDC_CMB_VCA_CHAN},
        Place{"AnalyserChannelSwitch", 64, IDD_DLG_VCA_ANALYZER_CFG, IDC_CHK_VCA_ENABLE, nullptr, IDC_CMB_VCA_CHAN},
        Place{"PeopleCountingChannelSwitch", 110, IDD_DLG_PDC_RULE_CFG, IDC_PDC_CHK_VCA_ENABLE, nullptr,
              IDC_PDC_CMB_CHAN},
        // The scene's own fields travel in the record a channel change reads again.
        Place{"SceneName", 40, IDD_DLG_VCA_SCENE_CFG, IDC_EDIT_SCENE_NAME, "typedS", IDC_CMB_VCA_CHAN},
        Place{"SceneId", 40, IDD_DLG_VCA_SCENE_CFG, IDC_EDIT_SCENE_ID, "77", IDC_CMB_VCA_CHAN},
        // The stream plan's slot, not stored with its 确定, on another day or segment.
        Place{"StreamPlanDay", 64, IDD_DLG_VCA_STREAM_PLAN, IDC_EDIT_PLAN_USER, "typedU", IDC_CMB_PLAN_DAY,
              IDD_DLG_VCA_ANALYZER_CFG, IDC_BTN_VORN_STREAM_PLAN},
        Place{"StreamPlanSegment", 64, IDD_DLG_VCA_STREAM_PLAN, IDC_EDIT_PLAN_CHANNEL, "9", IDC_CMB_PLAN_SEGMENT,
              IDD_DLG_VCA_ANALYZER_CFG, IDC_BTN_VORN_STREAM_PLAN}),
    [](const ::testing::TestParamInfo<Place>& i) { return std::string(i.param.name); });

// A rule write the device refuses: its box comes, and what was typed and ticked is still shown and
// still counts as not stored (a change that reads the record again asks); the next 设置 sends it.
struct RefusedWrite {
  const char* name;
  int deviceType;
  UINT dialog;
  uint32_t set, get;  // the rule record's commands
  int edit;           // typed into: the rule's name or the scene's
  int tick;           // a handling check ticked as well (0: none)
  int reloadCombo;    // a change that reads the record again
  int button = IDC_BTN_SET_RULE;
  int quality = -1;  // a picture quality chosen as well (-1: none)
};

class RefusedRuleWrite : public RealWindowAnalysis, public ::testing::WithParamInterface<RefusedWrite> {
 protected:
  struct Stored {
    std::string text;  // the typed field
    uint32_t handling;
    int quality;
  };
  Stored stored(const RefusedWrite& w) const {
    if (w.get == MVNET_GET_POSITION_RULE) {
      const auto s = record<MVNET_POSITION_RULE>(0, w.get, 1);
      const VCA_RULE_ENTRY& r = s.rules.rules[0];
      return {w.edit == IDC_EDIT_SCENE_NAME ? std::string(s.scene.sceneName) : std::string(r.ruleName),
              r.handleType, s.rules.picQuality};
    }
    const auto rules = record<MVNET_RULECFG>(0, w.get, 1);
    return {rules.rules[0].ruleName, rules.rules[0].handleType, rules.picQuality};
  }
};

TEST_P(RefusedRuleWrite, KeepsWhatWasTypedAndTheNextSetSendsIt) {
  const RefusedWrite& w = GetParam();
  const std::string typed = "refusedOnce";
  start({analyser("dev", w.deviceType, 4, 2)});
  bool ticked = false;
  uint32_t handling = 0;
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(w.dialog, IDCANCEL, [&](CDialog& d) {
      if (!checked(d, IDC_CHK_RULE_ACTIVE)) ASSERT_TRUE(rw::clickItem(d, IDC_CHK_RULE_ACTIVE));
      ASSERT_NE(textOf(d, w.edit), typed);
      typeInto(d, w.edit, typed.c_str());
      if (w.tick != 0) ASSERT_TRUE(rw::clickItem(d, w.tick));
      ticked = w.tick != 0 && checked(d, w.tick);
      if (w.quality >= 0) {
        ASSERT_NE(combo(d, IDC_CMB_PIC_QUALITY)->GetCurSel(), w.quality);
        ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_PIC_QUALITY), w.quality));
      }
      handling = stored(w).handling;

      sim_->failNext(0, w.set, 23);
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, w.button));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Set Behavior Rule of channel 1 failed"});
      EXPECT_EQ(textOf(d, w.edit), typed);
      if (w.tick != 0) EXPECT_EQ(checked(d, w.tick), ticked);
      if (w.quality >= 0) EXPECT_EQ(combo(d, IDC_CMB_PIC_QUALITY)->GetCurSel(), w.quality);
      EXPECT_NE(stored(w).text, typed);

      // Not stored: reading the record again still asks; Cancel keeps the form.
      CComboBox* c = combo(d, w.reloadCombo);
      const int held = c->GetCurSel();
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDCANCEL};
      sim::chooseComboItem(c, held + 1);
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_EQ(c->GetCurSel(), held);
      EXPECT_EQ(textOf(d, w.edit), typed);

      if (w.quality >= 0) EXPECT_EQ(combo(d, IDC_CMB_PIC_QUALITY)->GetCurSel(), w.quality);

      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, w.button));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Set Behavior Rule of channel 1 Successfully"});
    });
    vcaButton(dlg);
  });
  const auto [text, flags, quality] = stored(w);
  EXPECT_EQ(text, typed);
  if (w.quality >= 0) EXPECT_EQ(quality, w.quality);
  if (w.tick != 0) {
    const uint32_t bit = 1u << (w.tick - IDC_CHK_MONITOR_ALARM);
    EXPECT_EQ(flags & bit, ticked ? bit : 0u);
    EXPECT_EQ(flags & ~bit, handling & ~bit);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AnalysisDialogs, RefusedRuleWrite,
    ::testing::Values(RefusedWrite{"Behaviour", 62, IDD_DLG_VCA_BEHAVIOR_CFG, MVNET_SET_RULECFG, MVNET_GET_RULECFG,
                                   IDC_EDIT_RULE_NAME, IDC_CHK_VOICE_ALARM, IDC_CMB_RULE},
                      RefusedWrite{"Scene", 40, IDD_DLG_VCA_SCENE_CFG, MVNET_SET_POSITION_RULE, MVNET_GET_POSITION_RULE,
                                   IDC_EDIT_RULE_NAME, IDC_CHK_UPLOAD_CENTER, IDC_CMB_RULE},
                      // The scene's own name, which the rule's changes do not read again.
                      RefusedWrite{"SceneName", 40, IDD_DLG_VCA_SCENE_CFG, MVNET_SET_POSITION_RULE,
                                   MVNET_GET_POSITION_RULE, IDC_EDIT_SCENE_NAME, 0, IDC_CMB_VCA_CHAN},
                      // The picture options' 设置, which sends the rule shown with them.
                      RefusedWrite{"BehaviourPictures", 62, IDD_DLG_VCA_BEHAVIOR_CFG, MVNET_SET_RULECFG,
                                   MVNET_GET_RULECFG, IDC_EDIT_RULE_NAME, IDC_CHK_MONITOR_ALARM, IDC_CMB_VCA_CHAN,
                                   IDC_BTN_SET_PIC, 2}),
    [](const ::testing::TestParamInfo<RefusedWrite>& i) { return std::string(i.param.name); });

// The rule's own 设置 sends the rule, not the picture options chosen: those still count as not
// stored, so a channel change asks before it reads them again.
TEST_F(RealWindowAnalysis, BehaviourRuleSetLeavesThePictureChoiceUnsent) {
  start({analyser("vca62", 62, 4, 2)});
  const uint16_t before = record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1).picQuality;
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      CComboBox* quality = combo(d, IDC_CMB_PIC_QUALITY);
      ASSERT_NE(quality->GetCurSel(), 2);
      ASSERT_TRUE(sim::chooseComboItem(quality, 2));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_RULE));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Set Behavior Rule of channel 1 Successfully"});
      EXPECT_EQ(record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1).picQuality, before);

      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDCANCEL};
      sim::chooseComboItem(combo(d, IDC_CMB_VCA_CHAN), 1);
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_EQ(combo(d, IDC_CMB_VCA_CHAN)->GetCurSel(), 0);
      EXPECT_EQ(quality->GetCurSel(), 2);
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_PIC));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1).picQuality, 2);
}

// Yes sends what the rule shows before the rule change reads the next one.
TEST_F(RealWindowAnalysis, BehaviourRuleChangeSavesTheTypedRuleWhenAskedTo) {
  start({analyser("vca62", 62, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      typeInto(d, IDC_EDIT_RULE_NAME, "kept");
      typeInto(d, IDC_EDIT_HOUR11, "6");
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDYES};
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_RULE), 1));
      EXPECT_EQ(prompts_.boxTexts(),
                (std::vector<std::string>{kQuestion, "Set Behavior Rule of channel 1 Successfully"}));
    });
    vcaButton(dlg);
  });
  const VCA_RULE_ENTRY r = record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1).rules[0];
  EXPECT_STREQ(r.ruleName, "kept");
  EXPECT_EQ(r.schedule[0][0].startHour, 6);
}

// The analyser's rules stored with 确定 and not sent: a channel change asks, Yes sends them.
TEST_F(RealWindowAnalysis, AnalyserChannelChangeSendsStoredRulesWhenAskedTo) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      typeInto(d, IDC_EDIT_RULE_NAME, "stored");
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_RULE_OK));
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDYES};
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_VCA_CHAN), 1));
      EXPECT_EQ(prompts_.boxTexts(), (std::vector<std::string>{kQuestion, "Success to set QOR"}));
    });
    vcaButton(dlg);
  });
  const auto b = record<MVNET_VORN_BEHAVIORCFG>(0, MVNET_GET_VORN_BEHAVIORCFG, 1);
  EXPECT_STREQ(b.slot[0].rules[0].ruleName, "stored");
}

// After the analysis switch's 设置 the dialog stays on the rule the user was on, as the device
// holds it: the next rule save writes that rule, and rule 0 is left as it was.
TEST_F(RealWindowAnalysis, BehaviourSwitchSetKeepsTheRuleShown) {
  start({analyser("vca62", 62, 4, 2)});
  const auto before = record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_RULE), 1));
      const std::string name = textOf(d, IDC_EDIT_RULE_NAME);
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_VCA_CTRL));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"MVNET_SET_VCA_CTRLCFG ch1 successfully"});
      EXPECT_EQ(combo(d, IDC_CMB_RULE)->GetCurSel(), 1);
      EXPECT_EQ(textOf(d, IDC_EDIT_RULE_NAME), name);
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_RULE));
    });
    vcaButton(dlg);
  });
  const auto after = record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1);
  EXPECT_EQ(std::memcmp(&after.rules[0], &before.rules[0], sizeof(VCA_RULE_ENTRY)), 0) << "rule 0 untouched";
  EXPECT_EQ(std::memcmp(&after.rules[1], &before.rules[1], sizeof(VCA_RULE_ENTRY)), 0) << "rule 1 as it was";
}

// The picture options' 设置 sends the rule as shown with them, as the rule's 设置 would.
TEST_F(RealWindowAnalysis, BehaviourPictureSetSendsTheRuleShown) {
  start({analyser("vca62", 62, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      typeInto(d, IDC_EDIT_HOUR11, "5");
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_PIC_QUALITY), 2));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_PIC));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Set Behavior Rule of channel 1 Successfully"});
    });
    vcaButton(dlg);
  });
  const auto r = record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1);
  EXPECT_EQ(r.picQuality, 2);
  EXPECT_EQ(r.rules[0].schedule[0][0].startHour, 5);
}

// The analyser's 设置 sends the rule as shown, stored first as its 确定 stores it.
TEST_F(RealWindowAnalysis, AnalyserSendTakesTheRuleShown) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      typeInto(d, IDC_EDIT_RULE_NAME, "typedOnly");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_SEND));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Success to set QOR"});
    });
    vcaButton(dlg);
  });
  const auto b = record<MVNET_VORN_BEHAVIORCFG>(0, MVNET_GET_VORN_BEHAVIORCFG, 1);
  EXPECT_STREQ(b.slot[0].rules[0].ruleName, "typedOnly");
}

// Ticking 有效 off and on keeps the line just drawn: the rule's 设置 writes it.
TEST_F(RealWindowAnalysis, BehaviourActiveTickedOffAndOnKeepsTheShapeDrawn) {
  start({analyser("vca62", 62, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      CComboBox* events = combo(d, IDC_CMB_EVENT_TYPE);
      ASSERT_TRUE(sim::chooseComboItem(events, itemOf(events, 1)));  // 穿越警戒面
      if (!checked(d, IDC_CHK_RULE_ACTIVE)) ASSERT_TRUE(rw::clickItem(d, IDC_CHK_RULE_ACTIVE));
      ASSERT_TRUE(rw::clickItem(d, IDC_CHK_DRAW_LINE));
      ctrlClick(d, IDC_PIC_PREVIEW, {44, 144});
      ctrlClick(d, IDC_PIC_PREVIEW, {308, 72});
      ASSERT_TRUE(rw::clickItem(d, IDC_CHK_RULE_ACTIVE));
      ASSERT_TRUE(rw::clickItem(d, IDC_CHK_RULE_ACTIVE));
      ASSERT_TRUE(checked(d, IDC_CHK_RULE_ACTIVE));
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_RULE));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Set Behavior Rule of channel 1 Successfully"});
    });
    vcaButton(dlg);
  });
  const VCA_RULE_ENTRY r = record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1).rules[0];
  EXPECT_EQ(r.eventType, 1u);
  EXPECT_FLOAT_EQ(r.eventParam.line.line.start.x, 44 / 352.0f);
  EXPECT_FLOAT_EQ(r.eventParam.line.line.end.x, 308 / 352.0f);
}

// The tracking switch follows what 球机跟踪配置 left on the device.
TEST_F(RealWindowAnalysis, SceneTrackingSwitchFollowsTheTrackDialog) {
  start({analyser("dome40", 40, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_DOME_TRACK_CFG, IDCANCEL, [&](CDialog&) {
      // The record as the track dialog (or another client meanwhile) leaves it.
      auto t = record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1);
      t.enable = 1;
      setRecord(0, MVNET_GET_TRACK_CFG, 1, t);
    });
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) {
      EXPECT_EQ(textOf(d, IDC_BTN_TRACK_SWITCH), "启用跟踪");
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_DOME_TRACK_CFG));
      EXPECT_EQ(textOf(d, IDC_BTN_TRACK_SWITCH), "禁止跟踪");
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_TRACK_SWITCH));
      EXPECT_EQ(textOf(d, IDC_BTN_TRACK_SWITCH), "启用跟踪");
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_DOME_TRACK_CFG], 1);
  EXPECT_EQ(record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1).enable, 0);
}

// Yes sets the switch row ticked on the channel left before the next channel is shown.
TEST_F(RealWindowAnalysis, BehaviourChannelChangeSetsTheSwitchWhenAskedTo) {
  start({analyser("vca62", 62, 4, 2)});
  const uint8_t before = sim_->record(0, MVNET_GET_VCA_CTRLCFG, 0).at(4);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(rw::clickItem(d, IDC_CHK_VCA_ENABLE));
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDYES};
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_VCA_CHAN), 1));
      EXPECT_EQ(prompts_.boxTexts(),
                (std::vector<std::string>{kQuestion, "MVNET_SET_VCA_CTRLCFG ch1 successfully"}));
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(sim_->record(0, MVNET_GET_VCA_CTRLCFG, 0).at(4), before ? 0 : 1);
}

// Back from the stream plan, the analyser still shows the rule as the user left it, and its
// 设置 sends that.
TEST_F(RealWindowAnalysis, AnalyserStreamPlanKeepsTheRuleShown) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_STREAM_PLAN, IDC_BTN_PLAN_EXIT, [](CDialog&) {});
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(sim::chooseComboItem(combo(d, IDC_CMB_RULE), 1));
      if (!checked(d, IDC_CHK_RULE_ACTIVE)) ASSERT_TRUE(rw::clickItem(d, IDC_CHK_RULE_ACTIVE));
      typeInto(d, IDC_EDIT_RULE_NAME, "beforePlan");
      ASSERT_EQ(textOf(d, IDC_EDIT_RULE_NAME), "beforePlan");
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_STREAM_PLAN));
      EXPECT_TRUE(prompts_.boxes.empty());
      EXPECT_EQ(combo(d, IDC_CMB_RULE)->GetCurSel(), 1);
      EXPECT_EQ(textOf(d, IDC_EDIT_RULE_NAME), "beforePlan");
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_VORN_SEND));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"Success to set QOR"});
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(opened_[IDD_DLG_VCA_STREAM_PLAN], 1);
  const auto b = record<MVNET_VORN_BEHAVIORCFG>(0, MVNET_GET_VORN_BEHAVIORCFG, 1);
  EXPECT_STREQ(b.slot[0].rules[1].ruleName, "beforePlan");
  EXPECT_EQ(b.slot[0].rules[1].active, 1);
}

// The analyser's switch 设置 reads the channel's records again: it asks first; Cancel sets
// nothing and keeps what was typed.
TEST_F(RealWindowAnalysis, AnalyserSwitchSetAsksBeforeReadingTheRecordsAgain) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      typeInto(d, IDC_EDIT_RULE_NAME, "beforeSwitch");
      sim_->clearConfigWrites(0);
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDCANCEL};
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_SET_VCA_CTRL));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_TRUE(sim_->configWrites(0).empty());
      EXPECT_EQ(textOf(d, IDC_EDIT_RULE_NAME), "beforeSwitch");
    });
    vcaButton(dlg);
  });
}

// LF: a spot marked in the master picture and not yet added is asked for before another point is
// shown, and points not yet sent before 开始预览 reads the calibration again; 是 keeps them (the
// second time by sending them), 否 drops them.
TEST_F(RealWindowAnalysis, LfPointsNotAddedOrNotSentAreAskedForBeforeTheyAreDropped) {
  start({analyser("dome40", 40, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_LF_CFG, IDCANCEL, [&](CDialog& d) {
      CComboBox* index = combo(d, IDC_CMB_POINT_INDEX);
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASTER_PREVIEW));
      RECT pr;
      d.GetDlgItem(IDC_PIC_MASTER)->GetClientRect(&pr);
      const std::string before = textOf(d, IDC_EDIT_POINT_X);
      ctrlClick(d, IDC_PIC_MASTER, {pr.right / 4, pr.bottom / 2});
      const std::string marked = textOf(d, IDC_EDIT_POINT_X);
      ASSERT_NE(marked, before);

      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDCANCEL};
      sim::chooseComboItem(index, 1);
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_EQ(index->GetCurSel(), 0) << "Cancel stays on the point";
      EXPECT_EQ(textOf(d, IDC_EDIT_POINT_X), marked);

      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDYES};
      sim::chooseComboItem(index, 1);
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_EQ(index->GetCurSel(), 1) << "Yes keeps the point and moves on";

      ctrlClick(d, IDC_PIC_MASTER, {pr.right * 3 / 4, pr.bottom / 2});
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDNO};
      sim::chooseComboItem(index, 2);
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_EQ(index->GetCurSel(), 2) << "No drops the second mark";

      // The kept first point is not on the device yet: reading again asks, and Yes sends it first.
      sim_->clearConfigWrites(0);
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDCANCEL};
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASTER_PREVIEW));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_TRUE(sim_->configWrites(0).empty());
      EXPECT_EQ(index->GetCurSel(), 2) << "Cancel read nothing again";
      prompts_.boxes.clear();
      prompts_.boxAnswers = {IDYES};
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASTER_PREVIEW));
      EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{kQuestion});
      EXPECT_EQ(writes(0), std::vector<uint32_t>{MVNET_SET_TRACK_CFG});
      EXPECT_EQ(textOf(d, IDC_EDIT_POINT_X), marked) << "the first point, read back";
      prompts_.boxes.clear();
      ASSERT_TRUE(rw::clickItem(d, IDC_BTN_MASTER_PREVIEW));
      EXPECT_TRUE(prompts_.boxes.empty()) << "all sent, nothing asked";
    });
    otherMenu(dlg, ID_MENU_LF);
  });
  EXPECT_EQ(opened_[IDD_DLG_LF_CFG], 1);
  const auto t = record<MVNET_TRACK_CFG>(0, MVNET_GET_TRACK_CFG, 1);
  EXPECT_GT(t.points[0].x, 0.2f);
  EXPECT_LT(t.points[0].x, 0.3f);
  EXPECT_EQ(t.points[1].x, 0.0f) << "the mark answered No was not kept";
}

}  // namespace
