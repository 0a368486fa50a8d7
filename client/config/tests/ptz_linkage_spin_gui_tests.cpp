// The PTZ linkage dialog's number spins as the user presses them: ▲ adds one and 255 goes round
// to 1, ▼ takes one off and 1 goes round to 255; the number reaches the device with 确定 and the
// page's save.
#include <dlg_remote_alarm_in.h>

#include <mvnet/port_alarm_records.h>

#include "port_page_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace mvnet::portrec;
namespace sim = mfc::simulate;

class PtzLinkageSpin : public port_tests::PageTest {
 protected:
  void configure(mvdevsim::DeviceConfig& c) override { c.alarmIn = 2; }
};

// The user's click on a spin's upper (▲) or lower (▼) arrow.
void pressArrow(CDialog& dlg, UINT spin, bool up) {
  CWnd* s = dlg.GetDlgItem(static_cast<int>(spin));
  RECT r;
  s->GetClientRect(&r);
  sim::click(s, POINT{r.right / 2, up ? r.bottom / 4 : r.bottom * 3 / 4});
}

TEST_F(PtzLinkageSpin, UpAddsOneAndWrapsFrom255To1DownTakesOneOff) {
  login(3, 2, 0);
  std::vector<std::string> seen;
  run(3, [&](CDlgRemoteCfg& host) {
    CSubDlgAlarmCfg& page = host.m_subDlgAlarmCfg;
    prompts_.onModal[IDD_DLG_REMOTE_ALARM_IN_PTZ] = [&](CDialog& dlg) {
      ASSERT_TRUE(sim::chooseComboItem(combo(dlg, IDC_AP_CHANNEL), 1));
      ASSERT_TRUE(sim::clickControl(&dlg, IDC_AP_PRESET_ON));
      sim::typeText(static_cast<CEdit*>(dlg.GetDlgItem(IDC_AP_PRESET)), "254");
      auto text = [&] {
        CString t;
        dlg.GetDlgItemText(IDC_AP_PRESET, t);
        return std::string(t.GetString());
      };
      for (bool up : {true, true, true, false, false, false}) {
        pressArrow(dlg, IDC_AP_PRESET_SPIN, up);
        seen.push_back(text());
      }
      pressArrow(dlg, IDC_AP_PRESET_SPIN, true);  // 255 again, to be stored
      ASSERT_TRUE(sim::clickControl(&dlg, IDC_AP_OK));
    };
    click(page, IDC_AC_PTZ);
    click(host, IDC_BTN_SAVE_PARAM);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"255", "1", "2", "1", "255", "254"}));
  const auto sent = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  EXPECT_EQ(sent[kAiCallPreset + 1], 1);
  EXPECT_EQ(sent[kAiPreset + 1], 255);
}

}  // namespace
