// The cash-machine detection dialog against a simulated type-66 device: which channel is the
// foreign-object channel, the areas drawn with Ctrl over its preview and their limit, and a rule
// never read that is never written.
#include <dlg_face_recognition.h>

#include <mfc/simulate.h>

#include "analysis_fixture.h"

#include <algorithm>

namespace {

namespace sim = mfc::simulate;
using namespace analysis_test;

mvdevsim::SimConfig atmConfig() {
  auto d = testsupport::simDevice("atm", 4, 66);
  d.alarmOut = 2;
  d.sceneStartSeconds = 10 * 3600;
  return mvdevsim::SimConfig{{d}};
}

// The three bytes of a channel's control entry that these tests vary; run puts them at offsets 0,
// 1 and 3 of the entry.
struct Row {
  uint8_t enable, type, mode;
};

// Each test goes through run, which fills the control table, opens the dialog modally and executes
// the test's body while it is open. What the dialog sent or stored is then checked on the
// simulated device, mostly after the dialog has gone.
class FaceDialog : public AnalysisDialogTest {
 protected:
  FaceDialog() : AnalysisDialogTest(atmConfig(), 66) {}

  void run(const std::vector<Row>& rows, const std::function<void(CDlgFaceRecognition&)>& body) {
    bool ran = false;
    // The hook must be in place before DoModal, which returns only once the dialog is closed. That
    // also keeps the captured references to ran and body valid for as long as the hook needs them.
    prompts_.onModal[IDD_DLG_FACE_RECOGNITION] = [&](CDialog& d) {
      ran = true;
      body(static_cast<CDlgFaceRecognition&>(d));
      // The body may have closed the dialog itself; only one that still has a window is cancelled.
      if (d.GetSafeHwnd()) click(d, IDCANCEL);
    };
    CDlgFaceRecognition dlg;
    dlg.loginId = login_;
    dlg.startChannel = 1;
    dlg.deviceIndex = kDevice;
    dlg.channelCount = 4;
    for (size_t r = 0; r < rows.size(); ++r) {
      // Four bytes come first, then eight per channel: row 2 starts at 4 + 8 * 2 = 20.
      uint8_t* e = dlg.m_VcaCtrlCfg.data + 4 + 8 * r;
      e[0] = rows[r].enable;
      e[1] = rows[r].type;
      e[3] = rows[r].mode;
    }
    dlg.DoModal();
    // Without this check a dialog that never opened would pass, since its body and all the
    // expectations in it would be skipped.
    EXPECT_TRUE(ran);
    EXPECT_EQ(dlg.m_lPlayHandle, -1);
  }
  static void click(CDialog& d, int id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  bool boxShown(const std::string& text) {
    auto t = prompts_.boxTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Looks through all events since the last clearEvents, so a test that runs several dialogs has
  // to clear them in between.
  bool reads(uint32_t command) {
    for (const auto& e : sim_.events(0))
      if (e.kind == mvdevsim::Event::GetConfig && e.command == command) return true;
    return false;
  }
};

// A row counts when it is enabled, has type 5 and mode 0. Channels are numbered from 1, so rows 0
// and 2 both matching gives channel 3, and -1 means that no row matched.
TEST_F(FaceDialog, DetectionChannelIsTheLastEnabledForeignObjectRow) {
  const struct {
    std::vector<Row> rows;
    int channel;
  } cases[] = {
      {{{1, 3, 0}}, -1},                          // behaviour, not ATM
      {{{1, 5, 0}}, 1},
      {{{1, 5, 0}, {0, 0, 0}, {1, 5, 0}}, 3},     // the last such row
      {{{0, 0, 0}, {1, 5, 2}}, -1},               // face mode
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 5, 0}}, -1},  // switched off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    sim_.clearEvents(0);
    run(c.rows, [&](CDlgFaceRecognition& d) {
      EXPECT_EQ(d.m_iDetectChannel, c.channel);
      if (c.channel > 0) {
        EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }));
      } else {
        // Absence cannot be waited for, so events are processed for a while to give an unwanted
        // preview the chance to appear.
        mfc::processEvents(50);
        EXPECT_EQ(sim_.liveStreams(0), 0) << "no preview";
        EXPECT_EQ(d.m_listRecordChan.GetCount(), 0) << "the rule controls stay empty";
      }
    });
    EXPECT_EQ(reads(MVNET_GET_DETECT_RULECFG), c.channel > 0);
    // The stream ends some time after the dialog closes; the next case must start from zero
    // streams or its own count would be wrong.
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 0; }));
  }
}

TEST_F(FaceDialog, AreasDrawnWithCtrlUpToEight) {
  MVNET_DETECT_RULECFG full = deviceRecord<MVNET_DETECT_RULECFG>(MVNET_GET_DETECT_RULECFG, 2);
  full.areaNum = 200;  // a device's count beyond the eight areas
  for (auto& a : full.areas) a = {0.1f, 0.1f, 0.1f, 0.1f, 0, {}};
  // Stored before the dialog opens, because the dialog reads the rule of its detection channel
  // while opening.
  setDeviceRecord(MVNET_GET_DETECT_RULECFG, 2, full);
  run({{0, 0, 0}, {1, 5, 0}}, [&](CDlgFaceRecognition& d) {
    ASSERT_EQ(d.m_iDetectChannel, 2);
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }));
    auto count = [&] {
      std::lock_guard lk(CDlgFaceRecognition::Lock());
      return d.m_draw.count;
    };
    EXPECT_EQ(count(), 8);
    // The device's areas framed in green, from (35, 28) to (70, 57).
    EXPECT_TRUE(mfc::pumpUntil([&] { return colourRun(grab(d.m_preview), 28, 30, 80, qRgb(0, 255, 0)) >= 30; }));
    // With eight areas present the click only brings up the message; the count has to stay at 8.
    sim::click(&d.m_preview, {100, 100}, sim::Button::Left, sim::kCtrl);
    EXPECT_TRUE(boxShown("最多有8个监测区域"));
    EXPECT_EQ(count(), 8);
    // Ctrl with the right button removes all areas at once, not just the last.
    sim::click(&d.m_preview, {100, 100}, sim::Button::Right, sim::kCtrl);
    EXPECT_EQ(count(), 0);
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboAreaType, 1));  // 进入区域
    // On the 352 x 288 preview, (88, 72) is (0.25, 0.25) and (264, 216) is (0.75, 0.75), hence the
    // width and height of 0.5 read back below. Had the move after the release still counted, x =
    // 300 would have given a width of about 0.6.
    sim::press(&d.m_preview, {88, 72}, sim::Button::Left, sim::kCtrl);
    sim::move(&d.m_preview, {264, 216}, sim::kCtrl, true);
    sim::release(&d.m_preview, {264, 216}, sim::Button::Left, sim::kCtrl);
    sim::move(&d.m_preview, {300, 250}, sim::kCtrl);  // released: no longer drawing
    ASSERT_EQ(count(), 1);
    // An entry area in yellow; nothing left of the removed ones.
    EXPECT_TRUE(mfc::pumpUntil([&] { return colourRun(grab(d.m_preview), 72, 100, 250, qRgb(255, 255, 0)) > 120; }));
    // The same probe that found the device's frames earlier now finds no green, so the removal has
    // reached the picture too.
    EXPECT_EQ(colourRun(grab(d.m_preview), 28, 30, 80, qRgb(0, 255, 0)), 0);
    click(d, IDC_BTN_ATM_SET_RULE);
    EXPECT_TRUE(boxShown("设置异物粘贴成功"));
  });
  const auto rule = deviceRecord<MVNET_DETECT_RULECFG>(MVNET_GET_DETECT_RULECFG, 2);
  EXPECT_EQ(rule.areaNum, 1);
  EXPECT_EQ(rule.areas[0].type, 1);
  EXPECT_FLOAT_EQ(rule.areas[0].x, 0.25f);
  EXPECT_FLOAT_EQ(rule.areas[0].y, 0.25f);
  EXPECT_FLOAT_EQ(rule.areas[0].width, 0.5f);
  EXPECT_FLOAT_EQ(rule.areas[0].height, 0.5f);
  EXPECT_EQ(rule.areas[1].width, 0.0f) << "the removed areas go";
}

TEST_F(FaceDialog, RuleNeverReadIsNeverWritten) {
  // Fails just the next read of the rule, which is the one the dialog makes when it opens.
  sim_.failNext(0, MVNET_GET_DETECT_RULECFG, MVNET_PARAMETER_ERROR);
  run({{1, 5, 0}}, [&](CDlgFaceRecognition& d) {
    EXPECT_TRUE(boxShown("获取异物粘贴失败"));
    // Both messages have the same text; without clearing, the first would satisfy the check meant
    // for the second.
    prompts_.boxes.clear();
    click(d, IDC_BTN_ATM_SET_RULE);
    EXPECT_TRUE(boxShown("获取异物粘贴失败"));
    // The switches still go, with command 164 on channel 0.
    click(d, IDC_BTN_ATM_SET_CTRL);
    EXPECT_TRUE(boxShown("设置智能控制成功"));
  });
  const auto w = sim_.configWrites(0);
  // A single write, the one for the switches, proves that the rule button sent nothing.
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].command, MVNET_SET_VCA_CTRLCFG);
  EXPECT_EQ(w[0].channel, 0);
  // Byte 1 of row 0, after the four leading bytes: the type given to run arrives unchanged.
  EXPECT_EQ(w[0].bytes[4 + 1], 5);
}

// The schedule of the detection rule: a day checked with "确定" (an overlap refused), copied with
// "复制" to one day and then to the whole week, shown again by the day combo, and sent with
// "设置"; a refused field sends nothing.
TEST_F(FaceDialog, ScheduleDaysAreCheckedCopiedAndSent) {
  // Kept so that Tuesday can be compared byte for byte at the end.
  const auto before = deviceRecord<MVNET_DETECT_RULECFG>(MVNET_GET_DETECT_RULECFG, 1);
  run({{1, 5, 0}}, [&](CDlgFaceRecognition& d) {
    ASSERT_EQ(d.m_iDetectChannel, 1);
    auto press = [&](int id) {
      CWnd* b = d.GetDlgItem(id);
      RECT r;
      b->GetClientRect(&r);
      sim::click(b, {r.right / 2, r.bottom / 2});
    };
    // Start hour and minute, stop hour and minute of the first period, then the same for the
    // second; type and shown rely on this order.
    const int ids[8] = {IDC_EDIT_HOUR11, IDC_EDIT_MIN11, IDC_EDIT_HOUR12, IDC_EDIT_MIN12,
                        IDC_EDIT_HOUR21, IDC_EDIT_MIN21, IDC_EDIT_HOUR22, IDC_EDIT_MIN22};
    auto type = [&](const char* const (&v)[8]) {
      for (int i = 0; i < 8; ++i) sim::typeText(static_cast<CEdit*>(d.GetDlgItem(ids[i])), v[i]);
    };
    auto shown = [&] {
      std::vector<std::string> v;
      for (int id : ids) {
        CString t;
        d.GetDlgItem(id)->GetWindowText(t);
        v.emplace_back(t.GetString());
      }
      return v;
    };
    // 9:30 to 12:00 and 11:00 to 13:00 share the hour from 11 to 12.
    type({"9", "30", "12", "0", "11", "0", "13", "0"});
    press(IDC_BTN_TIME_OK);
    EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"布防时间段不能重复!"});
    prompts_.boxes.clear();
    // The periods now only touch at 12:00, which is allowed. The exact list of boxes compared
    // further down would show a message raised here.
    type({"8", "0", "12", "0", "12", "0", "13", "0"});
    press(IDC_BTN_TIME_OK);
    // Wednesday is entry 3 in the copy combo but entry 2 in the day combo, and schedule[2] in the
    // rule.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboCopyDay, 3));  // 星期三
    press(IDC_BTN_DAY_COPY);
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboDay, 2));
    EXPECT_EQ(shown(), (std::vector<std::string>{"8", "0", "12", "0", "12", "0", "13", "0"}));
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboDay, 1));
    EXPECT_EQ(shown()[0], "0") << "Tuesday untouched";
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboDay, 0));
    // An empty field is not a number, so the whole rule is held back.
    sim::typeText(static_cast<CEdit*>(d.GetDlgItem(IDC_EDIT_MIN22)), "");
    sim_.clearConfigWrites(0);
    press(IDC_BTN_ATM_SET_RULE);
    EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"请输入 -2147483648 到 2147483647 之间的整数。"});
    EXPECT_TRUE(sim_.configWrites(0).empty());
    // Typed after the copy and without "确定": sending takes the shown day from its fields, so
    // Monday ends at 13:30 while Wednesday keeps the copied 13:00.
    sim::typeText(static_cast<CEdit*>(d.GetDlgItem(IDC_EDIT_MIN22)), "30");
    press(IDC_BTN_ATM_SET_RULE);
    EXPECT_TRUE(boxShown("设置异物粘贴成功"));
  });
  const auto rule = deviceRecord<MVNET_DETECT_RULECFG>(MVNET_GET_DETECT_RULECFG, 1);
  EXPECT_EQ(rule.schedule[0][0].startHour, 8);
  EXPECT_EQ(rule.schedule[0][1].stopMin, 30) << "the shown day as typed";
  EXPECT_EQ(rule.schedule[2][1].stopHour, 13);
  EXPECT_EQ(rule.schedule[2][1].stopMin, 0);
  EXPECT_EQ(rule.schedule[2][0].stopHour, 12);
  EXPECT_EQ(std::memcmp(rule.schedule[1], before.schedule[1], sizeof(rule.schedule[1])), 0) << "Tuesday";
}

}  // namespace
