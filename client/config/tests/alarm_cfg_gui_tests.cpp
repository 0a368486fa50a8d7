// The alarm page and its two alarm-input dialogs against the device simulator.
#include <dlg_remote_alarm_in.h>

#include <mvnet/channel_records.h>
#include <mvnet/port_alarm_records.h>

#include "port_page_fixture.h"

#include <cstring>
#include <mfc/simulate.h>

namespace {

using namespace mvnet::portrec;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

// Runs the alarm page against a simulated device with three local and two IP inputs, and two local
// and one IP output. A test changes the simulator's records before login where the page must read
// them, then works on the page inside run. Local inputs and outputs are indexed from 0 and IP ones
// from 32, so a list row and an index differ once IP entries begin.
class AlarmCfg : public port_tests::PageTest {
 protected:
  void configure(mvdevsim::DeviceConfig& c) override {
    c.alarmIn = 3;
    c.alarmOut = 2;
    c.ipAlarmIn = 2;
    c.ipAlarmOut = 1;
  }
  void loginWithAlarms() {
    login(3, 3, 2);
    // Gives the first IP device an address, which the page shows as the origin of its inputs and
    // outputs.
    std::snprintf(g_DeviceTable[0].ipParaCfg.devices[0].ipAddress, 16, "192.168.1.100");
  }
  // Hides the base run so that a test receives the alarm page along with its host dialog.
  void run(const std::function<void(CDlgRemoteCfg&, CSubDlgAlarmCfg&)>& check) {
    PageTest::run(3, [&](CDlgRemoteCfg& host) { check(host, host.m_subDlgAlarmCfg); });
  }
  static std::string itemText(CDialog& d, UINT id, int i) {
    CString t;
    combo(d, id)->GetLBText(i, t);
    return t.GetString();
  }
  static std::string dlgText(CDialog& d, UINT id) {
    CString t;
    d.GetDlgItemText(id, t);
    return t.GetString();
  }
};

TEST_F(AlarmCfg, InputsAndOutputsInUseAreListedWithWhereTheyComeFrom) {
  // IP input entry 1 names a device number outside 1..32: it is in use but names no device.
  auto ipIn = sim_->record(0, MVNET_GET_IPALARMINCFG, 0);
  // Entries follow a 4-byte head and take 20 bytes each, so this is the first byte of entry 1, the
  // device number.
  ipIn[4 + 20 + 0] = 40;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_IPALARMINCFG, 0, ipIn));
  loginWithAlarms();
  run([&](CDlgRemoteCfg&, CSubDlgAlarmCfg& page) {
    ASSERT_TRUE(page.IsWindowEnabled());
    const struct {
      int item;
      const char* name;
      const char* address;
      // Local inputs show a fixed word and channel 0; an IP input shows its device's address and
      // its number there. The last row expects the offline text because device 40 does not exist.
      const char* chan;
    } inputs[] = {{0, "AlarmIn1", "本地", "0"},
                  {2, "AlarmIn3", "本地", "0"},
                  {3, "IPAlarmIn1", "192.168.1.100", "1"},
                  {4, "IPAlarmIn2", "不在线", "0"}};
    EXPECT_EQ(combo(page, IDC_AC_IN)->GetCount(), 5);
    // One row more than the input list, for the choice that copies to all.
    EXPECT_EQ(combo(page, IDC_AC_IN_COPY_TO)->GetCount(), 6);
    for (const auto& c : inputs) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(itemText(page, IDC_AC_IN, c.item), c.name);
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_IN), c.item));
      EXPECT_EQ(dlgText(page, IDC_AC_IN_IP), c.address);
      EXPECT_EQ(dlgText(page, IDC_AC_IN_IP_CHAN), c.chan);
    }
    // The loop ends on row 4, the second IP input, so the index is 33 and not 4.
    EXPECT_EQ(page.currentInput(), 33);
    EXPECT_EQ(combo(page, IDC_AC_OUT)->GetCount(), 3);
    EXPECT_EQ(itemText(page, IDC_AC_OUT, 2), "IPAlarmOut1");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_OUT), 2));
    // Row 2 follows two local outputs and is the first IP output, index 32.
    EXPECT_EQ(page.currentOutput(), 32);
    EXPECT_EQ(dlgText(page, IDC_AC_OUT_IP), "192.168.1.100");
    EXPECT_EQ(dlgText(page, IDC_AC_OUT_NAME), "alarm-out 32");
  });
}

TEST_F(AlarmCfg, ADeviceWithoutInputsEnablesNoInputButton) {
  login(3, 0, 0);
  // Without IP channels there are no IP inputs either, which leaves the list truly empty.
  g_DeviceTable[0].ipChannelCount = 0;
  run([&](CDlgRemoteCfg&, CSubDlgAlarmCfg& page) {
    EXPECT_EQ(combo(page, IDC_AC_IN)->GetCount(), 0);
    // -1 stands for no selection, and code that indexes the inputs must expect it.
    EXPECT_EQ(page.currentInput(), -1);
    EXPECT_TRUE(logged(2, "Err m_iAlarmInIndex -1"));
    for (UINT id : {IDC_AC_HANDLING, IDC_AC_IN_COPY, IDC_AC_IN_OK}) EXPECT_FALSE(enabled(page, id)) << id;
    sim_->clearConfigWrites(0);
    // Clicks while no input is selected: neither may open another dialog.
    click(page, IDC_AC_IN_OK);
    click(page, IDC_AC_PTZ);
    EXPECT_TRUE(prompts_.modalDialogs.size() == 1u);  // only the frame
  });
}

TEST_F(AlarmCfg, CopyToAllInputsOverwritesTheirNamesAndSavesResendOnlyTheMarked) {
  loginWithAlarms();
  run([&](CDlgRemoteCfg& host, CSubDlgAlarmCfg& page) {
    // Typed but not confirmed; the copy takes it from the form into the source input first.
    page.SetDlgItemText(IDC_AC_IN_NAME, "门");
    combo(page, IDC_AC_IN_COPY_TO)->SetCurSel(0);
    click(page, IDC_AC_IN_COPY);
    EXPECT_FALSE(page.input(0).changed);  // the source is stored, not marked
    // The targets are the other inputs in use, with the gap between local and IP indices left out.
    for (int i : {1, 2, 32, 33}) {
      EXPECT_TRUE(page.input(i).changed) << i;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.input(i).data() + kAiName)), "门");
    }
    // Makes the device refuse the write for input 32 during the first save.
    sim_->failRequest(0, MVNET_SET_ALARMINCFG_V30, 32, 1, 23);
    sim_->clearConfigWrites(0);
    prompts_.boxAnswers.push_back(IDNO);  // the source, stored and not marked, stays unsent
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(boxShown("参数保存失败"));
    auto w = writes(MVNET_SET_ALARMINCFG_V30);
    // The save stops at the refused input, so 33 is not tried in this round.
    ASSERT_EQ(w.size(), 3u);  // 1, 2, then 32 refused
    EXPECT_EQ(w[2].channel, 32);  // the alarm index travels as the channel
    sim_->clearConfigWrites(0);
    prompts_.boxAnswers.push_back(IDNO);
    click(host, IDC_BTN_SAVE_PARAM);
    w = writes(MVNET_SET_ALARMINCFG_V30);
    // Inputs 1 and 2 were accepted and lost their mark; 32 and 33 kept theirs and are sent now.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].channel, 32);
    EXPECT_EQ(w[1].channel, 33);
  });
  // Read from the simulator after the dialog has closed, which shows that the last input really
  // arrived.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sim_->record(0, MVNET_GET_ALARMINCFG_V30, 33).data() + kAiName)), "门");
}

TEST_F(AlarmCfg, AnOutputConfirmedWithABadScheduleIsStillMarkedAndTheManualSwitchReachesTheDevice) {
  loginWithAlarms();
  run([&](CDlgRemoteCfg&, CSubDlgAlarmCfg& page) {
    // Hour 30 is beyond the limit of 24, so the schedule check must fail.
    page.SetDlgItemInt(1189, 30);  // start hour 30
    page.SetDlgItemText(IDC_AC_OUT_NAME, "siren");
    click(page, IDC_AC_OUT_OK);
    EXPECT_GE(prompts_.boxes.size(), 1u);
    // The bad schedule brings up a message, yet the rest of the output is taken over: the name is
    // stored and the output marked, and only the day keeps its old hours.
    EXPECT_TRUE(page.output(0).changed);
    EXPECT_EQ(page.output(0).data()[kAoSchedule + 0], 0);  // the day stored before
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.output(0).data() + kAoName)), "siren");
    // The refused day is still typed: another output asks first, and 否 drops it.
    const size_t asked = prompts_.boxes.size();
    // Queued before the selection changes, because the question is asked and answered inside that
    // call.
    prompts_.boxAnswers.push_back(IDNO);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_OUT), 1));
    EXPECT_EQ(prompts_.boxes.size(), asked + 1);
    EXPECT_EQ(page.currentOutput(), 1);
    page.SetDlgItemInt(IDC_AC_MANUAL_VALUE, 1);
    click(page, IDC_AC_MANUAL);
    // The switch acts on the output now selected, index 1, and reaches the device at once without
    // a save.
    EXPECT_EQ(sim_->alarmOutputs(0)[1], 1);
    EXPECT_TRUE(logged(1, "MVNET_SetAlarmOut out1[1]"));
    page.SetDlgItemInt(IDC_AC_MANUAL_VALUE, 7);  // refused by the device
    click(page, IDC_AC_MANUAL);
    // The refusal is logged at 2, where the successful switch was logged at 1.
    EXPECT_TRUE(logged(2, "MVNET_SetAlarmOut out1[7]"));
  });
}

TEST_F(AlarmCfg, TheHandlingDialogKeepsFiveBitsAndToggleEachClickOnce) {
  auto in = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  // The low five bits of this value are 00001, so masking with 0x1F leaves 1; the 27 bits above
  // must be gone after OK.
  wr32(in.data() + kAiHandling, 0xFFFFFFE1u);
  // Record linkage starts out on for the second channel only, so the two clicks below work in
  // opposite directions.
  in[kAiRecord + 1] = 1;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_ALARMINCFG_V30, 0, in));
  loginWithAlarms();
  run([&](CDlgRemoteCfg&, CSubDlgAlarmCfg& page) {
    prompts_.onModal[IDD_DLG_REMOTE_ALARM_IN_HANDLE] = [&](CDialog& dlg) {
      auto& h = static_cast<CDlgRemoteAlarmInHandle&>(dlg);
      auto* tree = static_cast<CTreeCtrl*>(h.GetDlgItem(IDC_AH_RECORD_TREE));
      HTREEITEM first = tree->GetRootItem();
      ASSERT_NE(first, nullptr);
      HTREEITEM second = tree->GetNextSiblingItem(first);
      ASSERT_NE(second, nullptr);
      EXPECT_TRUE(tree->GetCheck(second));
      // A click on the text and a click on the box must each toggle once. If a click were handled
      // twice, by the tree and again by the dialog, the tick would end where it began.
      ASSERT_TRUE(mfc::simulate::clickTreeItem(tree, first));                                   // the text
      ASSERT_TRUE(mfc::simulate::clickTreeItem(tree, second, mfc::simulate::Button::Left, true));  // the box
      EXPECT_TRUE(tree->GetCheck(first));
      EXPECT_FALSE(tree->GetCheck(second));
      // m_records is what OK stores, so it has to follow the ticks shown in the tree.
      EXPECT_EQ(h.m_records[0], 1);
      EXPECT_EQ(h.m_records[1], 0);
      // Space on the selected channel unticks it, and so it is saved.
      tree->SelectItem(first);
      // The keyboard takes another path than the mouse, and must update both the tick and
      // m_records.
      mfc::simulate::key(tree, VK_SPACE);
      EXPECT_FALSE(tree->GetCheck(first));
      EXPECT_EQ(h.m_records[0], 0);
      click(h, IDC_AH_OK);
    };
    click(page, IDC_AC_HANDLING);
    EXPECT_TRUE(page.input(0).changed);
    // Confirming the dialog also raises the flag for a needed reboot.
    EXPECT_EQ(g_NeedReboot, 1);
    const uint8_t* r = page.input(0).data();
    EXPECT_EQ(rd32(r + kAiHandling), 0x1u);
    // The first channel was ticked and then unticked by the space key, the second unticked by
    // mouse, so both end at 0.
    EXPECT_EQ(r[kAiRecord + 0], 0);
    EXPECT_EQ(r[kAiRecord + 1], 0);
  });
}

TEST(AlarmPtzSpin, NumbersWrapBetween1And255) {
  const struct {
    // A delta of -1 counts up and 1 counts down: 5 with 1 gives 4, and 1 with 1 wraps to 255.
    // Typed values outside the range wrap as well: 300 going up gives 1, and 0 going down gives
    // 255.
    int value, delta, expected;
  } cases[] = {{1, -1, 2}, {255, -1, 1}, {300, -1, 1}, {5, 1, 4}, {1, 1, 255}, {0, 1, 255}};
  for (const auto& c : cases)
    EXPECT_EQ(CDlgRemoteAlarmInPtzInvoke::SpinStep(c.value, c.delta), c.expected) << c.value << " " << c.delta;
}

TEST_F(AlarmCfg, ThePtzDialogShowsNoCallAsNoRadioAndStoresTheChosenOne) {
  auto in = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  // Only the second channel has a call, a cruise with number 9; the + 1 picks that channel in each
  // of these arrays.
  in[kAiCallCruise + 1] = 1;
  in[kAiCruise + 1] = 9;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_ALARMINCFG_V30, 0, in));
  loginWithAlarms();
  run([&](CDlgRemoteCfg&, CSubDlgAlarmCfg& page) {
    prompts_.onModal[IDD_DLG_REMOTE_ALARM_IN_PTZ] = [&](CDialog& dlg) {
      EXPECT_EQ(combo(dlg, IDC_AP_CHANNEL)->GetCount(), 5);
      // The first channel makes no call, so no radio is set and the number fields stay disabled.
      for (UINT r : {IDC_AP_PRESET_ON, IDC_AP_CRUISE_ON, IDC_AP_TRACK_ON}) EXPECT_EQ(dlg.IsDlgButtonChecked(r), 0u);
      for (UINT e : {IDC_AP_PRESET, IDC_AP_CRUISE, IDC_AP_TRACK}) EXPECT_FALSE(enabled(dlg, e));
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AP_CHANNEL), 1));
      EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_AP_CRUISE_ON), 1u);
      EXPECT_EQ(dlg.GetDlgItemInt(IDC_AP_CRUISE), 9u);
      EXPECT_TRUE(enabled(dlg, IDC_AP_CRUISE));
      // Choosing the preset replaces the cruise, since a channel makes at most one of the three
      // calls.
      click(dlg, IDC_AP_PRESET_ON);
      // 256 does not fit in the byte that stores it: a plain cast would give 0, while the dialog
      // limits it to 255.
      dlg.SetDlgItemInt(IDC_AP_PRESET, 256);
      click(dlg, IDC_AP_OK);
    };
    click(page, IDC_AC_PTZ);
    const uint8_t* r = page.input(0).data();
    EXPECT_TRUE(page.input(0).changed);
    EXPECT_EQ(r[kAiCallPreset + 1], 1);
    // The earlier cruise call is switched off by the choice of the preset.
    EXPECT_EQ(r[kAiCallCruise + 1], 0);
    EXPECT_EQ(r[kAiPreset + 1], 255);  // never 0
  });
}

// An IP device that the IP-access pane added by host name keeps it in the domain field: its
// inputs and outputs show that name and their number on the device.
TEST_F(AlarmCfg, AnIpDeviceAddedByHostNameShowsByItsName) {
  // Logs in without loginWithAlarms, which would write a dotted address into the device.
  login(3, 3, 2);
  auto& dev = g_DeviceTable[0].ipParaCfg.devices[0];
  // With the address blank, the domain name is the only thing the page can show.
  std::memset(dev.ipAddress, 0, sizeof(dev.ipAddress));
  std::snprintf(dev.domainName, sizeof(dev.domainName), "cam-gate.local");
  run([&](CDlgRemoteCfg&, CSubDlgAlarmCfg& page) {
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_IN), 3));
    // Row 3 comes after the three local inputs and is the first IP input.
    EXPECT_EQ(page.currentInput(), 32);
    EXPECT_EQ(dlgText(page, IDC_AC_IN_IP), "cam-gate.local");
    EXPECT_EQ(dlgText(page, IDC_AC_IN_IP_CHAN), "1");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_OUT), 2));
    EXPECT_EQ(page.currentOutput(), 32);
    EXPECT_EQ(dlgText(page, IDC_AC_OUT_IP), "cam-gate.local");
    EXPECT_EQ(dlgText(page, IDC_AC_OUT_IP_CHAN), "1");
  });
}

// 确定 of the PTZ linkage stores a number only for the call that is made; the numbers of the
// calls that are off keep what was read, 0 included.
TEST_F(AlarmCfg, ThePtzLinkageKeepsTheNumbersOfCallsThatAreOff) {
  auto in = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  // Clears the calls and numbers of the second channel, so that each value found later has a known
  // origin.
  for (size_t o : {kAiCallPreset, kAiPreset, kAiCallCruise, kAiCruise, kAiCallTrack, kAiTrack}) in[o + 1] = 0;
  // A track number without a track call: confirming the dialog must carry it through unchanged.
  in[kAiTrack + 1] = 7;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_ALARMINCFG_V30, 0, in));
  loginWithAlarms();
  const struct {
    UINT radio;  // 0: no call chosen
    // The numbers expected after saving. With no call chosen they stay 0, 0 and 7; with the cruise
    // on, only its own number changes, to 5. A field that turned an untouched 0 into 1 would fail
    // here.
    uint8_t preset, cruise, track;
  } cases[] = {{0, 0, 0, 7}, {IDC_AP_CRUISE_ON, 0, 5, 7}};
  // The second case starts from the record that the first one saved, which still holds 0, 0 and 7.
  for (const auto& c : cases) {
    run([&](CDlgRemoteCfg& host, CSubDlgAlarmCfg& page) {
      prompts_.onModal[IDD_DLG_REMOTE_ALARM_IN_PTZ] = [&](CDialog& dlg) {
        ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AP_CHANNEL), 1));
        // Without a radio the dialog is confirmed just as it came up for the second channel.
        if (c.radio) {
          click(dlg, c.radio);
          dlg.SetDlgItemInt(IDC_AP_CRUISE, 5);
        }
        click(dlg, IDC_AP_OK);
      };
      click(page, IDC_AC_PTZ);
      click(host, IDC_BTN_SAVE_PARAM);
    });
    // Read back from the device after the save, so the check covers the dialog, the page and the
    // sending.
    const auto sent = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
    EXPECT_EQ(sent[kAiCallCruise + 1], c.radio ? 1 : 0) << c.radio;
    EXPECT_EQ(sent[kAiPreset + 1], c.preset) << c.radio;
    EXPECT_EQ(sent[kAiCruise + 1], c.cruise) << c.radio;
    EXPECT_EQ(sent[kAiTrack + 1], c.track) << c.radio;
  }
}

// Channels of a device with more than 32 channels in all: the PTZ linkage list names every channel
// below the count "通道%d", the handling dialog's record tree names the slots from 32 on as IP
// cameras.
TEST_F(AlarmCfg, ChannelsOfALargeDeviceAreNamedByEachListsRule) {
  loginWithAlarms();
  // Changed after login, directly in the device table that the dialogs read: 36 channels in all,
  // with slot 33 switched on as a second IP channel.
  g_DeviceTable[0].channelCount = 36;
  g_DeviceTable[0].channels[33].enabled = 1;
  run([&](CDlgRemoteCfg&, CSubDlgAlarmCfg& page) {
    prompts_.onModal[IDD_DLG_REMOTE_ALARM_IN_PTZ] = [&](CDialog& dlg) {
      std::vector<std::string> names;
      for (int i = 0; i < combo(dlg, IDC_AP_CHANNEL)->GetCount(); ++i) names.push_back(itemText(dlg, IDC_AP_CHANNEL, i));
      // Slots that are off are left out, and a name is the slot plus one: slots 32 and 33 appear
      // as 33 and 34.
      EXPECT_EQ(names, (std::vector<std::string>{"通道1", "通道2", "通道3", "通道4", "通道33", "通道34"}));
      click(dlg, IDC_AP_CANCEL);
    };
    click(page, IDC_AC_PTZ);
    // The handling button works only while handling is switched on, so it is turned on first if
    // needed.
    if (!enabled(page, IDC_AC_HANDLING)) click(page, IDC_AC_HANDLING_ON);
    prompts_.onModal[IDD_DLG_REMOTE_ALARM_IN_HANDLE] = [&](CDialog& dlg) {
      auto* tree = static_cast<CTreeCtrl*>(dlg.GetDlgItem(IDC_AH_RECORD_TREE));
      std::vector<std::pair<std::string, DWORD_PTR>> items;
      for (HTREEITEM it = tree->GetRootItem(); it; it = tree->GetNextSiblingItem(it))
        items.push_back({tree->GetItemText(it).GetString(), tree->GetItemData(it)});
      ASSERT_EQ(items.size(), 6u);
      // The tree numbers IP cameras from 1, but its item data still identifies the slot: 2000 + 32
      // for the first, 2000 + 33 for the second.
      EXPECT_EQ(items[4], (std::pair<std::string, DWORD_PTR>{"IPCamera1", 2032}));
      EXPECT_EQ(items[5], (std::pair<std::string, DWORD_PTR>{"IPCamera2", 2033}));
      click(dlg, IDC_AH_EXIT);
    };
    click(page, IDC_AC_HANDLING);
  });
}

// 复制 6 copies the day shown to the whole week or to one day; 复制 10 copies the stored output to
// every output in use or to one, marking them.
TEST_F(AlarmCfg, DayAndOutputCopiesReachTheirTargets) {
  loginWithAlarms();
  // Rows after the first count from 1, so row 4 is day index 3.
  for (int target : {0, 4}) {  // 整个星期, 星期四
    run([&](CDlgRemoteCfg& host, CSubDlgAlarmCfg& page) {
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_DAY), 1));  // 星期二
      // These two controls are the start and stop hours of the first segment, so the day runs from
      // 8 to 9.
      page.SetDlgItemInt(1189, 8);
      page.SetDlgItemInt(2110, 9);
      // The day is confirmed first; the copy button is then expected to be enabled.
      click(page, IDC_AC_DAY_OK);
      ASSERT_TRUE(enabled(page, IDC_AC_DAY_COPY));
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_DAY_COPY_TO), target));
      click(page, IDC_AC_DAY_COPY);
      // Takes the edited week into the output and marks it; without this the save would have
      // nothing to send.
      click(page, IDC_AC_OUT_OK);
      click(host, IDC_BTN_SAVE_PARAM);
    });
    const auto out = sim_->record(0, MVNET_GET_ALARMOUTCFG_V30, 0);
    for (int d = 0; d < 7; ++d) {
      // Day 1 is the source and holds the hours in both rounds; the other days hold them only if
      // they were targets.
      const bool copied = d == 1 || target == 0 || d == target - 1;
      // A day takes 32 bytes with four per segment, so offset 0 is the first start hour and offset
      // 2 the first stop hour.
      EXPECT_EQ(out[kAoSchedule + size_t(d) * 32 + 0], copied ? 8 : 0) << target << " day " << d;
      EXPECT_EQ(out[kAoSchedule + size_t(d) * 32 + 2], copied ? 9 : 0) << target << " day " << d;
    }
    // Wipes the schedule between rounds. Otherwise the whole week copied in the first round would
    // still be there when the second expects a single target.
    auto clean = out;
    std::fill(clean.begin() + kAoSchedule, clean.begin() + kAoSchedule + 7 * 32, 0);
    ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_ALARMOUTCFG_V30, 0, clean));
  }
}

TEST_F(AlarmCfg, AnOutputCopiedToAllOrToOneMarksItsTargets) {
  loginWithAlarms();
  for (bool all : {true, false}) {
    run([&](CDlgRemoteCfg&, CSubDlgAlarmCfg& page) {
      page.SetDlgItemText(IDC_AC_OUT_NAME, "siren");
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_OUT_DELAY), 2));
      click(page, IDC_AC_OUT_OK);
      // Reset after the output is confirmed, so the 1 expected below can come only from the copy.
      g_NeedReboot = 0;
      ASSERT_TRUE(enabled(page, IDC_AC_OUT_COPY));
      // "All AlarmOut", then AlarmOut1, AlarmOut2, IPAlarmOut1.
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AC_OUT_COPY_TO), all ? 0 : 3));
      click(page, IDC_AC_OUT_COPY);
      EXPECT_EQ(g_NeedReboot, 1);
      // Output 1 is reached only by the copy to all. Output 32 is a target in both rounds, as part
      // of all and as row 3.
      EXPECT_EQ(page.output(1).changed, all);
      EXPECT_TRUE(page.output(32).changed);
      for (int i : {1, 32}) {
        // In the second round output 1 was no target, so its contents are not compared.
        if (!page.output(i).changed) continue;
        const uint8_t* r = page.output(i).data();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + kAoName)), "siren") << i;
        // The delay is stored as the row chosen in its list, here 2, and travels with the name.
        EXPECT_EQ(rd32(r + kAoDelay), 2u) << i;
      }
    });
  }
}

}  // namespace
