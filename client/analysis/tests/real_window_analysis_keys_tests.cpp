// The analysis dialogs used by the keyboard alone, in the real main window on an X server of its
// own without a window manager: keys through the server (XTEST), the pointer parked off every
// window, so that they go where the X input focus is; what was ticked, typed and chosen read back
// from the simulated devices.
#include "real_window_analysis.h"

#include <MVNetSDK.h>

#include <QGuiApplication>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <testsupport/x_server.h>

namespace {

using namespace analysistest;
namespace x11 = testsupport::x11;

class AnalysisKeys : public RealWindowAnalysis {
 protected:
  void SetUp() override {
    if (!x11::available()) GTEST_SKIP() << "needs the X server of cmake/run-under-xvfb.sh";
    RealWindowAnalysis::SetUp();
    x11::parkPointer();
  }

  // The control of `d` that has the keyboard focus (0: none of its controls).
  static int focusedId(CDialog& d) {
    QWidget* f = QApplication::focusWidget();
    if (f == nullptr || d.widget() == nullptr || f->window() != d.widget()) return 0;
    for (QWidget* w = f; w != nullptr && w != d.widget(); w = w->parentWidget())
      if (CWnd* c = sim::windowOf(w); c != nullptr && c->GetDlgCtrlID() != 0) return c->GetDlgCtrlID();
    return 0;
  }
  // Whether the server gives the keyboard to `d`'s window.
  static bool hasKeyboard(CDialog& d) {
    return mfc::pumpUntil(
        [&] { return d.widget() != nullptr && x11::inputFocus() == static_cast<unsigned long>(d.widget()->winId()); },
        5000);
  }
  // One Tab, and the loop run until the focus moves.
  static int tabOnce(CDialog& d) {
    const int at = focusedId(d);
    x11::keys("Tab");
    mfc::pumpUntil([&] { return focusedId(d) != at; }, 1000);
    return focusedId(d);
  }
  // Control `id` of `d` given the focus by Tab or Shift+Tab, the shorter way round. The order
  // the keys walk is learnt by one round of Tab in each dialog; the keys then go to the server
  // in one batch. The walk is written into the failure.
  ::testing::AssertionResult tabTo(CDialog& d, int id) {
    std::vector<int>& order_ = orders_[&d];
    if (order_.empty()) {
      // From where the focus is (none of the controls, at worst) round to a stop seen before.
      if (const int at = focusedId(d); at != 0) order_.push_back(at);
      for (int i = 0; i < 200; ++i) {
        const int next = tabOnce(d);
        if (std::find(order_.begin(), order_.end(), next) != order_.end()) break;
        order_.push_back(next);
      }
    }
    auto walk = [&] {
      std::string w;
      for (int c : order_) w += " " + std::to_string(c);
      return w;
    };
    const auto at = std::find(order_.begin(), order_.end(), focusedId(d));
    const auto to = std::find(order_.begin(), order_.end(), id);
    if (to == order_.end()) return ::testing::AssertionFailure() << "Tab never reaches " << id << ":" << walk();
    if (at == to) return ::testing::AssertionSuccess();
    if (at == order_.end()) return ::testing::AssertionFailure() << "the focus is off the walk:" << walk();
    const int size = static_cast<int>(order_.size());
    const int forward = static_cast<int>(((to - at) % size + size) % size);
    std::string keys;
    for (int i = 0; i < std::min(forward, size - forward); ++i) keys += forward <= size - forward ? "Tab " : "shift+Tab ";
    x11::keys(keys);
    if (mfc::pumpUntil([&] { return focusedId(d) == id; }, 5000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the keys reach " << focusedId(d) << ", not " << id << ":" << walk();
  }
  // A key pressed where the focus is, and the loop run until `done`.
  static bool press(const std::string& key, const std::function<bool()>& done) {
    x11::keys(key);
    return mfc::pumpUntil(done, 5000);
  }
  // Space on check box `id` (reached by Tab) until it is ticked.
  void tick(CDialog& d, int id) {
    ASSERT_TRUE(tabTo(d, id));
    ASSERT_FALSE(checked(d, id)) << id;
    ASSERT_TRUE(press("space", [&] { return checked(d, id); })) << "Space ticks " << id;
  }
  // Edit `id` reached by Tab (which selects its text) and `text` typed over it.
  void typeOver(CDialog& d, int id, const std::string& text) {
    ASSERT_TRUE(tabTo(d, id));
    x11::type(text);
    ASSERT_TRUE(mfc::pumpUntil([&] { return textOf(d, id) == text; }, 5000)) << id << " shows " << textOf(d, id);
  }
  // Down on drop list `id` (reached by Tab): its next item chosen.
  void nextItem(CDialog& d, int id) {
    ASSERT_TRUE(tabTo(d, id));
    CComboBox* c = combo(d, id);
    const int before = c->GetCurSel();
    ASSERT_TRUE(press("Down", [&] { return c->GetCurSel() == before + 1; })) << "Down in " << id;
  }
  // Space on push button `id` (reached by Tab) until the box `said` is shown.
  void pressFor(CDialog& d, int id, const std::string& said) {
    ASSERT_TRUE(tabTo(d, id));
    prompts_.boxes.clear();
    ASSERT_TRUE(press("space", [&] { return boxShown(said); }))
        << id << ": " << ::testing::PrintToString(prompts_.boxTexts());
  }
  // A screen picture of the journey, when MV_ANALYSIS_SHOTS names a folder.
  static void screen(const std::string& name) {
    const char* dir = std::getenv("MV_ANALYSIS_SHOTS");
    if (dir == nullptr || *dir == 0) return;
    mfc::processEvents(300);
    x11::run("import -window root '" + std::string(dir) + "/" + name + ".png'");
  }

  // A dialog opened from `opener` by Space on its button `button`, used by `use` (which ends it
  // by keys): it has the keyboard while it is up, and the opener has it back on that button
  // after, and takes the next key (Tab moves on).
  void openByKeys(CDialog& opener, int button, UINT id, const std::function<void(CDialog&)>& use) {
    int opened = 0;
    prompts_.onModal[id] = [&](CDialog& n) {
      ++opened;
      orders_.erase(&n);
      EXPECT_TRUE(hasKeyboard(n)) << id << " opened by keys has the keyboard";
      screen(std::to_string(id) + "_keys_opened");
      use(n);
      EXPECT_TRUE(mfc::pumpUntil([&] { return n.ended(); }, 5000)) << id << " closed by keys";
      if (!n.ended()) n.EndDialog(IDCANCEL);
    };
    ASSERT_TRUE(tabTo(opener, button));
    x11::keys("space");
    ASSERT_TRUE(mfc::pumpUntil([&] { return opened == 1 && focusedId(opener) == button; }, 10000))
        << id << " opened " << opened << " times; the focus is on " << focusedId(opener);
    prompts_.onModal.erase(id);
    EXPECT_TRUE(hasKeyboard(opener)) << "the opener has the keyboard again";
    const int at = tabOnce(opener);
    EXPECT_NE(at, button) << "the opener takes the next key";
    ASSERT_TRUE(tabTo(opener, button));
  }

  // Dialog `dialog` opened from the main window: one round of Tab meets those of `shown` that
  // show and are enabled (all but two at least) in that order, from the first of them round.
  void expectWalkInOrder(UINT dialog, const std::vector<int>& shown) {
    run(1, [&](CMirovarDlg& dlg) {
      login(dlg, 0);
      onDialog(dialog, IDCANCEL, [&](CDialog& d) {
        ASSERT_TRUE(hasKeyboard(d));
        ASSERT_TRUE(tabTo(d, IDCANCEL));  // one round learnt
        const std::vector<int>& walk = orders_[&d];
        screen(std::to_string(dialog) + "_keys_tab_walk");
        auto at = [&](int id) { return static_cast<size_t>(std::find(walk.begin(), walk.end(), id) - walk.begin()); };
        std::vector<int> stops;
        for (int id : shown)
          if (CWnd* w = d.GetDlgItem(id); w != nullptr && w->IsWindowVisible() && w->IsWindowEnabled()) stops.push_back(id);
        EXPECT_GE(stops.size() + 2, shown.size()) << "the rule's controls are not in use";
        auto from = [&](int id) { return (at(id) + walk.size() - at(stops.front())) % walk.size(); };
        for (size_t i = 0; i < stops.size(); ++i) {
          ASSERT_LT(at(stops[i]), walk.size()) << stops[i] << " is no stop: " << ::testing::PrintToString(walk);
          if (i > 0) EXPECT_LT(from(stops[i - 1]), from(stops[i]))
              << stops[i - 1] << " then " << stops[i] << ": " << ::testing::PrintToString(walk);
        }
      });
      vcaButton(dlg);
    });
  }

  // Enter held 2 s where the keyboard is, the server repeating it as a person's keyboard does
  // (after 300 ms, 30 a second), then let go.
  static void holdEnter() {
    x11::autoRepeatRate(300, 30);
    x11::keyDown("Return");
    mfc::pumpUntil([] { return false; }, 2000);  // the hold itself: the server repeats the key meanwhile
    x11::keyUp("Return");
    x11::autoRepeatRate();
    EXPECT_TRUE(mfc::pumpUntil([] { return GetKeyState(VK_RETURN) >= 0; }, 5000));
    mfc::processEvents(200);
  }

  std::map<CDialog*, std::vector<int>> orders_;  // each dialog's Tab order, as learnt
};

// Rule 0 of analysis channel 1 an intrusion area whose alarm delay is 5 s, without handling.
MVNET_RULECFG intrusionRule(MVNET_RULECFG rules) {
  VCA_RULE_ENTRY& r = rules.rules[0];
  r.eventType = 0x08;
  r.eventParam.region.duration = 5;
  r.handleType = 0;
  return rules;
}

// In 482 the handling checks, the overlay check and a typed delay survive a change of the shown
// day: the rule's 设置 sends them, and the overlay's 设置 its tick.
TEST_F(AnalysisKeys, BehaviourDayChangeKeepsWhatWasTickedAndTyped) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  start({analyser("vca62", 62, 4, 2)});
  setRecord(0, MVNET_GET_RULECFG, 1, intrusionRule(record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1)));
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      ASSERT_EQ(textOf(d, IDC_EDIT_INTRUSION), "5");
      tick(d, IDC_CHK_MONITOR_ALARM);
      tick(d, IDC_CHK_VOICE_ALARM);
      tick(d, IDC_CHK_ENC_TARGET);
      typeOver(d, IDC_EDIT_INTRUSION, "30");
      nextItem(d, IDC_CMB_WEEKDAY);
      screen("482_keys_day_changed");
      EXPECT_TRUE(checked(d, IDC_CHK_MONITOR_ALARM));
      EXPECT_TRUE(checked(d, IDC_CHK_ENC_TARGET));
      pressFor(d, IDC_BTN_SET_RULE, "Set Behavior Rule of channel 1 Successfully");
      pressFor(d, IDC_BTN_SET_DRAW_MODE, "设置通道1目标叠加成功");
    });
    vcaButton(dlg);
  });
  const VCA_RULE_ENTRY r = record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1).rules[0];
  EXPECT_EQ(r.handleType, 0b11u) << "监视器上警告 and 声音警告";
  EXPECT_EQ(r.eventParam.region.duration, 30);
  EXPECT_EQ(record<MVNET_VCA_DRAW_MODE>(0, MVNET_GET_VCA_DRAW_MODE, 1).encTarget, 1);
}

// The scene dialog (492) keeps them too, and the typed scene name.
TEST_F(AnalysisKeys, SceneDayChangeKeepsWhatWasTickedAndTheTypedName) {
  start({analyser("dome40", 40, 4, 2)});
  auto scene = record<MVNET_POSITION_RULE>(0, MVNET_GET_POSITION_RULE, 1);
  scene.rules = intrusionRule(scene.rules);
  std::snprintf(scene.scene.sceneName, sizeof(scene.scene.sceneName), "lobby");
  setRecord(0, MVNET_GET_POSITION_RULE, 1, scene);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      ASSERT_EQ(textOf(d, IDC_EDIT_SCENE_NAME), "lobby");
      tick(d, IDC_CHK_MONITOR_ALARM);
      tick(d, IDC_CHK_VOICE_ALARM);
      tick(d, IDC_CHK_ENC_TARGET);
      typeOver(d, IDC_EDIT_SCENE_NAME, "hall");
      typeOver(d, IDC_EDIT_INTRUSION, "30");
      nextItem(d, IDC_CMB_WEEKDAY);
      screen("492_keys_day_changed");
      pressFor(d, IDC_BTN_SET_RULE, "Set Behavior Rule of channel 1 Successfully");
      pressFor(d, IDC_BTN_SET_DRAW_MODE, "设置通道1目标叠加成功");
    });
    vcaButton(dlg);
  });
  const auto s = record<MVNET_POSITION_RULE>(0, MVNET_GET_POSITION_RULE, 1);
  EXPECT_STREQ(s.scene.sceneName, "hall");
  EXPECT_EQ(s.rules.rules[0].handleType, 0b11u);
  EXPECT_EQ(s.rules.rules[0].eventParam.region.duration, 30);
  EXPECT_EQ(record<MVNET_VCA_DRAW_MODE>(0, MVNET_GET_VCA_DRAW_MODE, 1).encTarget, 1);
}

// In the ATM detection dialog (337) the handling checks survive a day change and are saved.
TEST_F(AnalysisKeys, AtmDetectionDayChangeKeepsTheHandlingChecks) {
  start({analyser("atm66", 66, 4, -1)});
  auto rule = record<MVNET_DETECT_RULECFG>(0, MVNET_GET_DETECT_RULECFG, 1);
  rule.handleType = 0;
  setRecord(0, MVNET_GET_DETECT_RULECFG, 1, rule);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_FACE_RECOGNITION, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      tick(d, IDC_CHK_MONITOR_ALARM);
      tick(d, IDC_CHK_VOICE_ALARM);
      nextItem(d, IDC_CMB_WEEKDAY);
      screen("337_keys_day_changed");
      pressFor(d, IDC_BTN_ATM_SET_RULE, "设置异物粘贴成功");
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(record<MVNET_DETECT_RULECFG>(0, MVNET_GET_DETECT_RULECFG, 1).handleType, 0b11u);
}

// The rule column of 482 and of 484 by Tab, as it shows: the rule's row, its event type, the
// drawing checks, sensitivity, the value and the size filter, then the schedule and handling (482)
// or the rule's 确定 (484), and 退出 last; none of them after 退出.
const std::vector<int> kRuleShape{IDC_EDIT_RULE_NAME, IDC_CMB_EVENT_TYPE, IDC_CHK_DRAW_POLYGON,
                                  IDC_CMB_SENSITIVITY, IDC_EDIT_INTRUSION, IDC_CHK_SIZE_FILTER};

std::vector<int> ruleColumn(std::vector<int> after) {
  std::vector<int> c{IDC_CMB_RULE, IDC_CHK_RULE_ACTIVE};
  c.insert(c.end(), kRuleShape.begin(), kRuleShape.end());
  c.insert(c.end(), after.begin(), after.end());
  return c;
}

TEST_F(AnalysisKeys, TabWalksTheBehaviourRuleColumnAsItShows) {
  start({analyser("vca62", 62, 4, 2)});
  setRecord(0, MVNET_GET_RULECFG, 1, intrusionRule(record<MVNET_RULECFG>(0, MVNET_GET_RULECFG, 1)));
  expectWalkInOrder(IDD_DLG_VCA_BEHAVIOR_CFG,
                    ruleColumn({IDC_CMB_WEEKDAY, IDC_CHK_MONITOR_ALARM, IDC_BTN_SET_RULE, IDCANCEL}));
}

TEST_F(AnalysisKeys, TabWalksTheAnalysersRuleColumnAsItShows) {
  start(analyserBox());
  expectWalkInOrder(IDD_DLG_VCA_ANALYZER_CFG, ruleColumn({IDC_BTN_VORN_RULE_OK, IDC_BTN_VORN_SEND, IDCANCEL}));
}

// In the analyser (484) an overlay tick not yet sent survives a change of rule and back.
TEST_F(AnalysisKeys, AnalyserRuleChangeKeepsAnUnsentOverlayTick) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      tick(d, IDC_CHK_ENC_TARGET);
      nextItem(d, IDC_CMB_RULE);
      ASSERT_TRUE(press("Up", [&] { return combo(d, IDC_CMB_RULE)->GetCurSel() == 0; }));
      screen("484_keys_rule_changed");
      pressFor(d, IDC_BTN_SET_DRAW_MODE, "设置通道1目标叠加成功");
    });
    vcaButton(dlg);
  });
  EXPECT_EQ(record<MVNET_VCA_DRAW_MODE>(0, MVNET_GET_VCA_DRAW_MODE, 1).encTarget, 1);
}

// 489 opened from 482 by keys: a mask region drawn over its picture (Ctrl and clicks of the X
// pointer) and confirmed by 确定 reaches the device; opened again, Esc closes it and nothing more is
// sent. Each time 482 has the keyboard back.
TEST_F(AnalysisKeys, MaskRegionOpenedByKeysTakesItsKeysAndGivesThemBack) {
  start({analyser("vca62", 62, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_BEHAVIOR_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      openByKeys(d, IDC_BTN_MASK_REGION, IDD_DLG_VCA_MASK_REGION, [&](CDialog& m) {
        ASSERT_TRUE(tabTo(m, IDC_BTN_MASK_REGION1));
        ASSERT_TRUE(press("space", [&] { return checked(m, IDC_CHK_DRAW_POLYGON); })) << "region 1 to draw";
        const QWidget* picture = m.GetDlgItem(IDC_PIC_PREVIEW)->widget();
        x11::keyDown("Control_L");
        for (QPoint p : {QPoint{40, 30}, QPoint{200, 30}, QPoint{200, 160}}) {
          const QPoint at = picture->mapToGlobal(p);
          x11::click(at.x(), at.y());
        }
        const QPoint inside = picture->mapToGlobal(QPoint{120, 80});
        x11::click(inside.x(), inside.y(), 3);
        x11::keyUp("Control_L");
        x11::parkPointer();
        mfc::processEvents(200);
        screen("489_keys_drawn");
        ASSERT_TRUE(tabTo(m, IDOK));
        x11::keys("space");
      });
      EXPECT_EQ(record<MVNET_VCA_MASK_REGION>(0, MVNET_GET_VCA_MASK_REGION, 1).regions[0].polygon.pointNum, 3u);
      sim_->clearConfigWrites(0);
      openByKeys(d, IDC_BTN_MASK_REGION, IDD_DLG_VCA_MASK_REGION, [&](CDialog&) { x11::keys("Escape"); });
      EXPECT_TRUE(writes(0).empty()) << "Esc sends nothing";
    });
    vcaButton(dlg);
  });
}

// 494 opened from 492 by keys closes by Esc, and 492 has the keyboard back.
TEST_F(AnalysisKeys, PtzDialogOpenedByKeysClosesByEscAndGivesTheKeysBack) {
  start({analyser("dome40", 40, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      openByKeys(d, IDC_BTN_SCENE_PTZ_CTRL, IDD_DLG_PTZ_CONTROL, [&](CDialog&) { x11::keys("Escape"); });
    });
    vcaButton(dlg);
  });
}

// 487 opened from 484 by keys: an address typed into the front device's address control lands
// whole, is stored by 确定 and sent by the analyser's 设置.
TEST_F(AnalysisKeys, StreamPlanAddressTypedByKeysLandsWhole) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      openByKeys(d, IDC_BTN_VORN_STREAM_PLAN, IDD_DLG_VCA_STREAM_PLAN, [&](CDialog& p) {
        ASSERT_TRUE(tabTo(p, IDC_IP_PLAN_DEVICE));
        x11::type("10.1.22.3");
        mfc::processEvents(200);
        screen("487_keys_address_typed");
        ASSERT_TRUE(tabTo(p, IDC_BTN_PLAN_OK));
        x11::keys("space");
        mfc::processEvents(200);
        x11::keys("Escape");
      });
      pressFor(d, IDC_BTN_VORN_SEND, "Success to set QOR");
    });
    vcaButton(dlg);
  });
  const auto plan = record<MVNET_VORN_STREAMCFG>(0, MVNET_GET_VORN_STREAMCFG, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(plan.slot[0].source.sDevIP), "10.1.22.3");
}

// Enter in 487 presses its default button 确定: what was typed is stored (the dialog stays open
// for the next slot) and sent by the analyser's 设置 after 退出.
TEST_F(AnalysisKeys, EnterInTheStreamPlanStoresWhatWasTyped) {
  start(analyserBox());
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_ANALYZER_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      openByKeys(d, IDC_BTN_VORN_STREAM_PLAN, IDD_DLG_VCA_STREAM_PLAN, [&](CDialog& p) {
        typeOver(p, IDC_EDIT_PLAN_CHANNEL, "7");
        x11::keys("Return");
        mfc::processEvents(200);
        EXPECT_TRUE(p.IsWindowVisible()) << "确定 keeps the plan open";
        ASSERT_TRUE(tabTo(p, IDC_BTN_PLAN_EXIT));
        x11::keys("space");
      });
      pressFor(d, IDC_BTN_VORN_SEND, "Success to set QOR");
    });
    vcaButton(dlg);
  });
  const auto plan = record<MVNET_VORN_STREAMCFG>(0, MVNET_GET_VORN_STREAMCFG, 1);
  EXPECT_EQ(plan.slot[0].source.byChannel, 7);
}

// Space held 2 s on 云台控制's 左, with the server repeating the key as a keyboard does: the dome gets
// one start and one stop, on the scene's preview, as for a hold of the mouse.
TEST_F(AnalysisKeys, SpaceHeldOnAPtzButtonSendsOneStartAndOneStop) {
  start({analyser("dome40", 40, 4, 2)});
  x11::autoRepeat(true);
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_VCA_SCENE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(0) == 1; }));
      openByKeys(d, IDC_BTN_SCENE_PTZ_CTRL, IDD_DLG_PTZ_CONTROL, [&](CDialog& p) {
        ASSERT_TRUE(tabTo(p, IDC_BTN_PTZ_LEFT));
        x11::keyDown("space");
        EXPECT_TRUE(mwtest::waitFor([&] { return sim_->ptz(0, 1).moving == 23; }, 5000));
        mfc::pumpUntil([] { return false; }, 2000);  // the hold itself: the server repeats the key meanwhile
        x11::keyUp("space");
        EXPECT_TRUE(mwtest::waitFor([&] { return sim_->ptz(0, 1).moving == 0; }, 5000));
        mfc::processEvents(200);
        x11::keys("Escape");
      });
    });
    vcaButton(dlg);
  });
  const auto c = ptzControls(0, 1);
  ASSERT_EQ(c.size(), 2u) << "one start and one stop for the whole hold";
  EXPECT_EQ(c[0].command, 23);
  EXPECT_EQ(c[0].stop, 0);
  EXPECT_TRUE(c[0].viaPreview);
  EXPECT_EQ(c[1].command, 23);
  EXPECT_EQ(c[1].stop, 1);
  EXPECT_FALSE(boxShown("云台控制失败"));
}

// In the LF dialog a point taken by Ctrl and a click on the master picture fills only the point's
// edits: a slave channel typed before stays.
TEST_F(AnalysisKeys, LfPointClickKeepsATypedSlaveChannel) {
  start({analyser("dome40", 40, 4, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_LF_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      typeOver(d, IDC_EDIT_SLAVE_CHAN, "3");
      const std::string x = textOf(d, IDC_EDIT_POINT_X);
      const QPoint at = d.GetDlgItem(IDC_PIC_MASTER)->widget()->mapToGlobal(QPoint{60, 40});
      x11::keyDown("Control_L");
      x11::click(at.x(), at.y());
      x11::keyUp("Control_L");
      x11::parkPointer();
      ASSERT_TRUE(mfc::pumpUntil([&] { return textOf(d, IDC_EDIT_POINT_X) != x; }, 5000)) << "the point is taken";
      EXPECT_EQ(textOf(d, IDC_EDIT_SLAVE_CHAN), "3");
    });
    otherMenu(dlg, ID_MENU_LF);
  });
}

// 331 opened from 330 by keys: its verify check follows Space, the draw check follows it, Esc
// closes it and 330 has the keyboard back.
TEST_F(AnalysisKeys, CalibrationOpenedByKeysTakesItsKeysAndGivesThemBack) {
  start({analyser("pdc110", 110, 2, 2)});
  run(1, [&](CMirovarDlg& dlg) {
    login(dlg, 0);
    onDialog(IDD_DLG_PDC_RULE_CFG, IDCANCEL, [&](CDialog& d) {
      ASSERT_TRUE(hasKeyboard(d));
      ASSERT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(0) == 1; }));
      openByKeys(d, IDC_PDC_BTN_CALIBRATION, IDD_DLG_PDC_CALIBRATION, [&](CDialog& c) {
        tick(c, IDC_PDC_CHK_VERIFY);
        EXPECT_FALSE(c.GetDlgItem(IDC_PDC_CHK_DRAW)->IsWindowEnabled()) << "画图 off in verify mode";
        x11::keys("Escape");
      });
    });
    vcaButton(dlg);
  });
}


// Enter held 2 s on a button of the analysis dialogs acts once on the device: one restart of the
// analysis library from each dialog that has 智能库重启, one tracking write from the scene's switch
// (the device left the other way from before, the button naming the next step), and one
// calibration point taken in LF (the point's position read once, the next point shown).
TEST_F(AnalysisKeys, EnterHeldOnAnAnalysisButtonActsOnce) {
  start({analyser("vca62", 62, 4, 2), analyser("dome40", 40, 4, 2), analyser("box", 64, 0, 2)});
  auto restarts = [&](size_t device) {
    int n = 0;
    for (int ch = 0; ch <= 4; ++ch) n += sim_->vcaRestarts(device, ch);
    return n;
  };
  auto reads = [&](size_t device, uint32_t command) {
    int n = 0;
    for (const auto& e : sim_->events(device)) n += e.kind == mvdevsim::Event::GetConfig && e.command == command;
    return n;
  };
  uint8_t trackBefore = 0;
  const struct {
    const char* name;
    int device;
    UINT dialog, menu;  // menu: an item of 其他 (0: 智能配置)
    int button;
    std::function<void(CDialog&)> before;  // the device's state before the hold
    std::function<void(CDialog&)> after;   // one action seen on the device (restarts: below)
  } cases[] = {
      {"behaviour: 智能库重启", 0, IDD_DLG_VCA_BEHAVIOR_CFG, 0, IDC_BTN_RESTART_LIB, [](CDialog&) {}, [](CDialog&) {}},
      {"scene: 智能库重启", 1, IDD_DLG_VCA_SCENE_CFG, 0, IDC_BTN_RESTART_LIB, [](CDialog&) {}, [](CDialog&) {}},
      {"analyser: 智能库重启", 2, IDD_DLG_VCA_ANALYZER_CFG, 0, IDC_BTN_RESTART_LIB, [](CDialog&) {}, [](CDialog&) {}},
      {"scene: 启用跟踪/禁止跟踪", 1, IDD_DLG_VCA_SCENE_CFG, 0, IDC_BTN_TRACK_SWITCH,
       [&](CDialog&) { trackBefore = record<MVNET_TRACK_CFG>(1, MVNET_GET_TRACK_CFG, 1).enable; },
       [&](CDialog& d) {
         const auto w = writes(1);
         EXPECT_EQ(std::count(w.begin(), w.end(), MVNET_SET_TRACK_CFG), 1) << "tracking writes";
         const uint8_t now = record<MVNET_TRACK_CFG>(1, MVNET_GET_TRACK_CFG, 1).enable;
         EXPECT_NE(now, trackBefore) << "left the way it was";
         EXPECT_EQ(textOf(d, IDC_BTN_TRACK_SWITCH), now ? "禁止跟踪" : "启用跟踪");
       }},
      {"LF: 添加标定点", 1, IDD_DLG_LF_CFG, ID_MENU_LF, IDC_BTN_ADD_POINT,
       [&](CDialog& d) {
         // 主预览 reads the calibration: the first point is shown.
         ASSERT_TRUE(tabTo(d, IDC_BTN_MASTER_PREVIEW));
         ASSERT_TRUE(press("space", [&] { return combo(d, IDC_CMB_POINT_INDEX)->GetCurSel() == 0; }));
       },
       [&](CDialog& d) {
         EXPECT_EQ(reads(1, MVNET_GET_PTZPOS), 1) << "points taken";
         EXPECT_EQ(combo(d, IDC_CMB_POINT_INDEX)->GetCurSel(), 1) << "the next point shown";
       }},
  };
  run(3, [&](CMirovarDlg& dlg) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      login(dlg, c.device);
      bool ran = false;
      onDialog(c.dialog, IDCANCEL, [&](CDialog& d) {
        ran = true;
        ASSERT_TRUE(hasKeyboard(d));
        ASSERT_NO_FATAL_FAILURE(c.before(d));
        ASSERT_TRUE(tabTo(d, c.button));
        sim_->clearEvents(c.device);
        sim_->clearConfigWrites(c.device);
        const int before = restarts(c.device);
        holdEnter();
        screen(std::to_string(c.dialog) + "_enter_held_" + std::to_string(c.button));
        EXPECT_EQ(restarts(c.device) - before, c.button == IDC_BTN_RESTART_LIB ? 1 : 0) << "library restarts";
        c.after(d);
        EXPECT_FALSE(d.ended()) << "the hold ended the dialog";
      });
      if (c.menu != 0) otherMenu(dlg, c.menu);
      else vcaButton(dlg);
      EXPECT_TRUE(ran);
      prompts_.onModal.erase(c.dialog);
      orders_.clear();
    }
  });
}

}  // namespace
