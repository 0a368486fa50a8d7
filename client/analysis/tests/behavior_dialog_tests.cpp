// The behaviour rule dialog against a simulated type-62 analyser: rules drawn with the mouse over
// the live preview and saved, the analysis switch, overlays, restart, failed reads and what the
// preview shows.
#include <dlg_vca_behavior_cfg.h>

#include <mfc/simulate.h>

#include <QListWidget>

#include "analysis_fixture.h"

#include <algorithm>
#include <cstddef>

namespace {

namespace sim = mfc::simulate;
using namespace analysis_test;

// Opens the dialog modally and works its real controls and preview with simulated clicks, then
// compares what the analyser holds afterwards. Each test hands run() a body that is called while
// the dialog is up: checks inside the body see the dialog's own state and the boxes it raised, and
// checks after run() read the device's records once the dialog is gone. Tests that need a special
// device state or a failing read must set it up before the dialog opens, because the rules are
// read while it opens.
class BehaviorDialog : public AnalysisDialogTest {
 protected:
  // Runs the dialog with `body` while it is up; the body ends it.
  void run(const std::function<void(CDlgVcaBehaviorCfg&)>& body) {
    bool ran = false;
    // The hook has to be in place before DoModal, which does not return until the dialog ends. It
    // may capture locals by reference because they outlive that call.
    prompts_.onModal[IDD_DLG_VCA_BEHAVIOR_CFG] = [&](CDialog& d) {
      ran = true;
      body(static_cast<CDlgVcaBehaviorCfg&>(d));
      // The body may have closed the dialog itself, and then there is no button to click. A failed
      // ASSERT in the body leaves just the body, so this click still ends the modal loop.
      if (d.GetSafeHwnd()) static_cast<CButton*>(d.GetDlgItem(IDCANCEL))->Click();
    };
    CDlgVcaBehaviorCfg dlg;
    dlg.loginId = login_;
    dlg.startChannel = 1;
    dlg.deviceIndex = kDevice;
    dlg.channelCount = 4;
    dlg.DoModal();
    // Without this check a dialog that never came up would skip the body and its expectations, and
    // the test would pass.
    EXPECT_TRUE(ran);
    EXPECT_EQ(dlg.m_lPlayHandle, -1) << "the preview stops when the dialog goes";
  }
  // A click flips the box from its present state, so the caller must know that state: two calls in
  // a row cancel out.
  static void check(CDialog& d, int id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  static void button(CDialog& d, int id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  static void ctrlClick(CDlgVcaBehaviorCfg& d, int x, int y, sim::Button b = sim::Button::Left) {
    sim::click(&d.m_preview, {x, y}, b, sim::kCtrl);
  }
  // Searches the boxes gathered so far, so a text raised by an earlier step still matches. Clear
  // the list or count the matches where the same text can come twice.
  bool boxShown(const std::string& text) {
    auto t = prompts_.boxTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
};

// Bytes in which two records differ, as [first, last] runs relative to `base`.
std::vector<std::pair<size_t, size_t>> diffRuns(const void* a, const void* b, size_t n) {
  std::vector<std::pair<size_t, size_t>> runs;
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] == y[i]) continue;
    // A run ends at its last differing byte, so it grows when that byte is directly before i.
    // Differences at 4, 5 and 9 give {4, 5} and {9, 9}.
    if (!runs.empty() && runs.back().second + 1 == i) runs.back().second = i;
    else runs.push_back({i, i});
  }
  return runs;
}

// A run must lie wholly inside one allowed range, both ends included; one that spans two
// neighbouring ranges is refused. No runs at all gives true, so callers check for that separately.
bool within(const std::vector<std::pair<size_t, size_t>>& runs,
            const std::vector<std::pair<size_t, size_t>>& allowed) {
  for (auto [f, l] : runs) {
    bool ok = false;
    for (auto [af, al] : allowed) ok = ok || (f >= af && l <= al);
    if (!ok) return false;
  }
  return true;
}

TEST_F(BehaviorDialog, PolygonAndLineDrawnWithTheMouseAreSaved) {
  // Taken before the dialog opens, so the comparison at the end shows everything the two saves
  // changed.
  const MVNET_RULECFG before = deviceRecord<MVNET_RULECFG>(MVNET_GET_RULECFG, 1);
  run([&](CDlgVcaBehaviorCfg& d) {
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }));
    RECT pr;
    d.m_preview.GetClientRect(&pr);
    // The click positions below rest on this size: 88 / 352 = 0.25 and 264 / 352 = 0.75 across, 72
    // / 288 = 0.25 and 216 / 288 = 0.75 down.
    ASSERT_EQ(pr.right, 352) << "the preview takes the picture's aspect";

    // Rule 2: an enter-area polygon of four clicks, closed with Ctrl + right click.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboRule, 2));
    ASSERT_EQ(d.m_iCurRule, 2);
    // The combo's index is not the event type: item 1 carries type 2 as its item data, and item 0
    // is saved as type 1.
    ASSERT_EQ(d.m_comboEvent.GetItemData(1), 2u);
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboEvent, 1));
    check(d, IDC_CHK_DRAW_POLYGON);
    ctrlClick(d, 88, 72);
    ctrlClick(d, 264, 72);
    ctrlClick(d, 264, 216);
    ctrlClick(d, 88, 216);
    // The right click closes the shape without adding a point, whatever its position, so the saved
    // polygon has four points and not five.
    ctrlClick(d, 200, 150, sim::Button::Right);
    ASSERT_TRUE(mfc::pumpUntil([&] {
      // The lock guards the drawing state shared with the painter. It is taken anew for each poll
      // and let go in between, so the wait does not keep the painter out.
      std::lock_guard lk(CDlgVcaBehaviorCfg::Lock());
      return d.m_draw.shapes[2].closed;
    }));
    button(d, IDC_BTN_SET_RULE);
    EXPECT_TRUE(boxShown("Set Behavior Rule of channel 1 Successfully"));

    // Rule 0: an alert line from left to right.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboRule, 0));
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboEvent, 0));  // 穿越警戒面
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboDirection, 1));
    check(d, IDC_CHK_DRAW_LINE);
    ctrlClick(d, 44, 144);
    ctrlClick(d, 308, 72);
    button(d, IDC_BTN_SET_RULE);
  });
  const MVNET_RULECFG after = deviceRecord<MVNET_RULECFG>(MVNET_GET_RULECFG, 1);
  const VCA_RULE_ENTRY& r2 = after.rules[2];
  EXPECT_EQ(r2.eventType, 2u);
  const NORM_POLYGON& p = r2.eventParam.region.polygon;
  ASSERT_EQ(p.pointNum, 4u);
  // These fractions are exact in binary, as are 44 / 352 = 0.125 and 308 / 352 = 0.875 for the
  // line, so plain equality is enough.
  const NORM_POINT want[4] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.points[i].x, want[i].x) << i;
    EXPECT_EQ(p.points[i].y, want[i].y) << i;
  }
  const VCA_RULE_ENTRY& r0 = after.rules[0];
  EXPECT_EQ(r0.eventType, 1u);
  EXPECT_EQ(r0.eventParam.line.direction, 1u);
  EXPECT_EQ(r0.eventParam.line.line.start.x, 44 / 352.0f);
  EXPECT_EQ(r0.eventParam.line.line.start.y, 0.5f);
  EXPECT_EQ(r0.eventParam.line.line.end.x, 308 / 352.0f);
  EXPECT_EQ(r0.eventParam.line.line.end.y, 0.25f);

  // Nothing else of the record changed.
  const size_t rule0 = offsetof(MVNET_RULECFG, rules);
  const size_t rule2 = rule0 + 2 * sizeof(VCA_RULE_ENTRY);
  const size_t type = offsetof(VCA_RULE_ENTRY, eventType), param = offsetof(VCA_RULE_ENTRY, eventParam);
  auto runs = diffRuns(&before, &after, sizeof(before));
  // An empty list would satisfy within() too, so this proves that the saves wrote something.
  EXPECT_FALSE(runs.empty());
  // The ranges include both ends: a four-byte type ends at +3, the 20 bytes of line and direction
  // at +19, and the 84 of the polygon at +83.
  EXPECT_TRUE(within(runs, {{rule0 + type, rule0 + type + 3},
                            {rule0 + param, rule0 + param + 19},     // line and direction
                            {rule2 + type, rule2 + type + 3},
                            {rule2 + param, rule2 + param + 83}}));  // the polygon
}

TEST_F(BehaviorDialog, SwitchWritesTheMainRecordOnlyOnSuccess) {
  run([&](CDlgVcaBehaviorCfg& d) {
    const MVNET_VCA_CTRLCFG mainBefore = main_.vcaCtrlCfg;
    ASSERT_EQ(d.m_bVcaEnable, 1);
    check(d, IDC_CHK_VCA_ENABLE);  // off
    // The failure is used up by the next set command, so the second save below goes through.
    sim_.failNext(0, MVNET_SET_VCA_CTRLCFG, MVNET_PARAMETER_ERROR);
    button(d, IDC_BTN_SET_VCA_CTRL);
    EXPECT_TRUE(boxShown("MVNET_SET_VCA_CTRLCFG ch1 failed"));
    EXPECT_EQ(std::memcmp(&main_.vcaCtrlCfg, &mainBefore, 148), 0);
    EXPECT_EQ(d.m_bVcaEnable, 1) << "the controls follow the restored copy";

    // The failed save put the check back to on, so this click turns it off again; had it stayed
    // off, the click would ask for on.
    check(d, IDC_CHK_VCA_ENABLE);
    button(d, IDC_BTN_SET_VCA_CTRL);
    EXPECT_TRUE(boxShown("MVNET_SET_VCA_CTRLCFG ch1 successfully"));
    EXPECT_EQ(main_.vcaCtrlCfg.data[4], 0);
    // One record serves several channels: byte 4 is channel 1's switch and byte 12 channel 2's,
    // eight bytes further on.
    EXPECT_EQ(sim_.record(0, MVNET_GET_VCA_CTRLCFG, 0)[4], 0);
    EXPECT_EQ(sim_.record(0, MVNET_GET_VCA_CTRLCFG, 0)[12], 1) << "channel 2 untouched";
  });
}

TEST_F(BehaviorDialog, OverlayOptionsChangeBytesFourToSevenOnly) {
  MVNET_VCA_DRAW_MODE seeded = deviceRecord<MVNET_VCA_DRAW_MODE>(MVNET_GET_VCA_DRAW_MODE, 1);
  // An unusual size and filled reserved bytes make it visible if the dialog builds a new record
  // instead of changing the one it read.
  seeded.size = 0x0C0C;  // whatever the device gave goes back as it was
  std::fill(std::begin(seeded.reserved), std::end(seeded.reserved), 0xAB);
  setDeviceRecord(MVNET_GET_VCA_DRAW_MODE, 1, seeded);
  run([&](CDlgVcaBehaviorCfg& d) {
    EXPECT_EQ(d.m_bDrawMode[1], 1);
    // Clicks flip the boxes: the target on pictures goes from off to on, and the rule in the
    // encoded stream from on to off. The other two bytes must stay 0.
    check(d, IDC_CHK_PIC_TARGET);
    check(d, IDC_CHK_ENC_RULE);
    button(d, IDC_BTN_SET_DRAW_MODE);
    EXPECT_TRUE(boxShown("设置通道1目标叠加成功"));
    button(d, IDC_BTN_RESTART_LIB);
  });
  MVNET_VCA_DRAW_MODE after = deviceRecord<MVNET_VCA_DRAW_MODE>(MVNET_GET_VCA_DRAW_MODE, 1);
  EXPECT_EQ(after.size, 0x0C0Cu);
  EXPECT_EQ(after.encTarget, 0);
  EXPECT_EQ(after.encRule, 0);
  EXPECT_EQ(after.picTarget, 1);
  EXPECT_EQ(after.picRule, 0);
  EXPECT_EQ(after.reserved[3], 0xAB);
  EXPECT_EQ(sim_.vcaRestarts(0, 1), 1);
}

TEST_F(BehaviorDialog, ChannelChangeReadsThatChannelsRules) {
  MVNET_RULECFG ch2 = deviceRecord<MVNET_RULECFG>(MVNET_GET_RULECFG, 2);
  // A name that marks channel 2's rules, so the check below can tell them from those of channel 1.
  std::strcpy(ch2.rules[0].ruleName, "gate");
  setDeviceRecord(MVNET_GET_RULECFG, 2, ch2);
  const auto ch1 = sim_.record(0, MVNET_GET_RULECFG, 1);
  run([&](CDlgVcaBehaviorCfg& d) {
    // Items count from 0 and channels here from 1, so item 1 is channel 2.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboChan, 1));
    EXPECT_EQ(d.m_iVcaChannel, 2);
    EXPECT_EQ(d.m_csRuleName, CString("gate"));
    // A save that still used the opening channel would overwrite channel 1 with channel 2's rules,
    // which the comparison after the run would show.
    button(d, IDC_BTN_SET_RULE);
  });
  EXPECT_EQ(sim_.record(0, MVNET_GET_RULECFG, 1), ch1) << "channel 1's rules stay its own";
}

TEST_F(BehaviorDialog, FailedRuleReadShowsItsBoxAndCloses) {
  // Set before DoModal because the read to fail happens while the dialog opens; the dialog then
  // ends with IDCANCEL without a click.
  sim_.failNext(0, MVNET_GET_RULECFG, MVNET_PARAMETER_ERROR);
  bool shown = false;
  prompts_.onModal[IDD_DLG_VCA_BEHAVIOR_CFG] = [&](CDialog&) { shown = true; };
  CDlgVcaBehaviorCfg dlg;
  dlg.loginId = login_;
  dlg.startChannel = 1;
  dlg.deviceIndex = kDevice;
  dlg.channelCount = 4;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(boxShown("获取通道1行为规则信息失败"));
  EXPECT_EQ(dlg.m_lPlayHandle, -1);
  EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 0; }));
}

TEST_F(BehaviorDialog, PreviewShowsTheRuleOnlyWhileActive) {
  run([&](CDlgVcaBehaviorCfg& d) {
    // Rule 0 is the device's square from (88, 72) to (264, 216): its top edge in yellow.
    ASSERT_TRUE(mfc::pumpUntil([&] { return colourRun(grab(d.m_preview), 72, 100, 250, qRgb(255, 255, 0)) > 120; }))
        << "the rule's edge on the live picture";
    check(d, IDC_CHK_RULE_ACTIVE);  // off
    // The sampled columns 100 to 250 lie inside the edge, which runs from 88 to 264. The limits of
    // over 120 and under 10 are far apart, so a few stray pixels do not decide the result.
    EXPECT_TRUE(mfc::pumpUntil([&] { return colourRun(grab(d.m_preview), 72, 100, 250, qRgb(255, 255, 0)) < 10; }))
        << "nothing painted while the rule is inactive";
  });
}

TEST_F(BehaviorDialog, PainterPromptsReachTheGuiThreadOnce) {
  run([&](CDlgVcaBehaviorCfg& d) {
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }));
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboRule, 3));
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboEvent, 1));
    check(d, IDC_CHK_DRAW_POLYGON);
    // Three points on a sloped line, closed: the painter reopens it with one box.
    ctrlClick(d, 35, 28);
    // At each of the three points y is 0.8 of x (28 / 35, 56 / 70, 112 / 140), so they enclose no
    // area.
    ctrlClick(d, 70, 56);
    ctrlClick(d, 140, 112);
    ctrlClick(d, 200, 150, sim::Button::Right);
    ASSERT_TRUE(mfc::pumpUntil([&] { return boxShown("所有点在同一直线上，不能组成多边形!"); }));
    // Messages are pumped a while longer so that a repeated box from later painting passes would
    // arrive before the count.
    mfc::processEvents(300);
    auto t = prompts_.boxTexts();
    EXPECT_EQ(std::count(t.begin(), t.end(), std::string("所有点在同一直线上，不能组成多边形!")), 1);
    // Taken after the last pumping and released when the body returns, before run() clicks Cancel.
    std::lock_guard lk(CDlgVcaBehaviorCfg::Lock());
    EXPECT_FALSE(d.m_draw.shapes[3].closed);
    EXPECT_EQ(d.m_draw.shapes[3].polygon.pointNum, 3u);
  });
}

TEST_F(BehaviorDialog, ScheduleOutputsAndHandlingAreSaved) {
  run([&](CDlgVcaBehaviorCfg& d) {
    // Two periods, each as start hour, start minute, stop hour, stop minute; the texts below are
    // matched to these by position.
    const int ids[8] = {IDC_EDIT_HOUR11, IDC_EDIT_MIN11, IDC_EDIT_HOUR12, IDC_EDIT_MIN12,
                        IDC_EDIT_HOUR21, IDC_EDIT_MIN21, IDC_EDIT_HOUR22, IDC_EDIT_MIN22};
    auto type = [&](const char* const (&v)[8]) {
      for (int i = 0; i < 8; ++i) sim::typeText(static_cast<CEdit*>(d.GetDlgItem(ids[i])), v[i]);
    };
    // 08:00 to 12:00 and 11:00 to 13:00 share an hour, so the day is refused.
    type({"8", "0", "12", "0", "11", "0", "13", "0"});
    button(d, IDC_BTN_TIME_OK);
    EXPECT_TRUE(boxShown("布防时间段不能重复!"));
    prompts_.boxes.clear();
    // The second period starts at the very minute the first stops. Touching periods are accepted.
    type({"8", "0", "12", "0", "12", "0", "13", "0"});
    button(d, IDC_BTN_TIME_OK);
    EXPECT_TRUE(prompts_.boxes.empty());
    ASSERT_EQ(d.m_comboCopyDay.GetCurSel(), 0);  // "整个星期"
    button(d, IDC_BTN_DAY_COPY);
    check(d, IDC_CHK_ALARM_OUT);
    EXPECT_TRUE(d.m_listAlarmOut.IsWindowEnabled());
    ASSERT_EQ(d.m_listAlarmOut.GetCount(), 4);
    CString text;
    d.m_listAlarmOut.GetText(1, text);
    EXPECT_EQ(text, CString("输出2"));
    // The user ticks an item by a click on its box, at the row's left end.
    auto tickItem = [&](CCheckListBox& list, int item) {
      auto* view = qobject_cast<QListWidget*>(list.widget());
      ASSERT_NE(view, nullptr);
      // visualItemRect is relative to the viewport, while the click is given in the list's own
      // coordinates, so the viewport's offset is added. Half a row's height from the left then
      // falls on the check box.
      const QRect row = view->visualItemRect(view->item(item)).translated(view->viewport()->pos());
      sim::click(&list, POINT{row.left() + row.height() / 2, row.center().y()});
      EXPECT_EQ(list.GetCheck(item), 1) << item;
    };
    tickItem(d.m_listAlarmOut, 1);
    tickItem(d.m_listRecordChan, 3);
    ASSERT_TRUE(sim::clickControl(&d, IDC_CHK_MONITOR_ALARM));
    // Another day shown before the save: it loads that day's times and nothing else.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboWeekday, 2));
    button(d, IDC_BTN_SET_RULE);
  });
  const VCA_RULE_ENTRY r = deviceRecord<MVNET_RULECFG>(MVNET_GET_RULECFG, 1).rules[0];
  for (int day = 0; day < kScheduleDays; ++day) {
    EXPECT_EQ(r.schedule[day][0].startHour, 8) << day;
    EXPECT_EQ(r.schedule[day][0].stopHour, 12) << day;
    EXPECT_EQ(r.schedule[day][1].startHour, 12) << day;
    EXPECT_EQ(r.schedule[day][1].stopHour, 13) << day;
  }
  // Two handling boxes were ticked and each sets one bit: 1 | 8 = 9.
  EXPECT_EQ(r.handleType, 1u | 1u << 3);
  EXPECT_EQ(r.alarmOut[0], 0);
  EXPECT_EQ(r.alarmOut[1], 1);
  EXPECT_EQ(r.recordChan[3], 1);
  EXPECT_EQ(r.recordChan[4], 0);
}

TEST_F(BehaviorDialog, EventTypeChangeClearsAndReloadsTheShape) {
  run([&](CDlgVcaBehaviorCfg& d) {
    // Locks for a single read, so the combo changes between the calls run without the lock held.
    auto count = [&] {
      std::lock_guard lk(CDlgVcaBehaviorCfg::Lock());
      return d.m_draw.shapes[0].polygon.pointNum;
    };
    ASSERT_EQ(count(), 4u);  // the device's square of rule 0
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboEvent, 0));  // the line type
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(d.GetDlgItem(IDC_CMB_DIRECTION)->IsWindowVisible());
    EXPECT_FALSE(d.GetDlgItem(IDC_CHK_DRAW_POLYGON)->IsWindowVisible());
    // Nothing was saved, so the stored rule still has its four points and choosing its type brings
    // them back. A type other than the stored one starts with no points.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboEvent, 1));  // back to the stored type
    EXPECT_EQ(count(), 4u);
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboEvent, 3));  // intrusion: a fresh block
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(d.GetDlgItem(IDC_EDIT_INTRUSION)->IsWindowVisible());
  });
}

}  // namespace
