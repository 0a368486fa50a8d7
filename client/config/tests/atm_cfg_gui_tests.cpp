// The transaction page and the ATM dialog against the device simulator.
#include <mvnet/atm_records.h>
#include <mvnet/channel_records.h>

#include <dlg_atm_config.h>
#include <mfc/simulate.h>

#include "port_page_fixture.h"

namespace {

using namespace mvnet::atmrec;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

class AtmInfo : public port_tests::PageTest {
 protected:
  void run(const std::function<void(CDlgRemoteCfg&, CSubDlgATMInfoCfg&)>& check) {
    PageTest::run(6, [&](CDlgRemoteCfg& host) { check(host, host.m_subDlgATMInfoCfg); });
  }
  static bool visible(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }
  static std::string label(CDialog& d, UINT id) {
    CString t;
    d.GetDlgItemText(id, t);
    return t.GetString();
  }
};

TEST_F(AtmInfo, TheLayoutFollowsPortSupportAndInputMode) {
  login();
  run([&](CDlgRemoteCfg&, CSubDlgATMInfoCfg& page) {
    ASSERT_TRUE(page.IsWindowEnabled());
    ASSERT_TRUE(page.portSupported());
    EXPECT_EQ(page.localPort(), 9000);
    const struct {
      bool port;
      int mode;
      bool ip, type, type2, portEdit, frame, compact, ipLabelShown;
      const char* ipLabel;
      const char* frameLabel;
    } cases[] = {
        {true, 0, true, true, false, false, true, false, true, "ATM IP地址", "报文标志位"},
        {true, 1, false, false, false, true, false, false, true, "本地端口", nullptr},
        {true, 2, false, false, true, false, false, false, true, "ATM类型", nullptr},
        {true, 3, false, false, false, false, false, false, false, nullptr, nullptr},
        // Without port support the address and the type are shown under their captions again,
        // whatever mode 3 left.
        {false, 0, true, true, false, false, true, false, true, "ATM IP地址", "报文标志位"},
        {false, 2, true, true, false, false, false, true, true, "ATM IP地址", "交易类型"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.port) + "/" + std::to_string(c.mode));
      if (!c.port) {  // as a device that failed the port read
        page.ForgetCache();
        sim_->setUnsupported(0, kGetPort);
        page.RefreshPage();
        ASSERT_FALSE(page.portSupported());
      }
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AT_INPUT_MODE), c.mode));
      EXPECT_EQ(visible(page, IDC_AT_IP), c.ip);
      EXPECT_EQ(visible(page, IDC_AT_TYPE), c.type);
      EXPECT_EQ(visible(page, IDC_AT_TYPE2), c.type2);
      EXPECT_EQ(visible(page, IDC_AT_PORT), c.portEdit);
      EXPECT_EQ(visible(page, IDC_AT_CARD_START), c.frame);
      EXPECT_EQ(visible(page, IDC_AT_CODE), c.frame);
      EXPECT_EQ(visible(page, IDC_AT_CODE2), c.compact);
      EXPECT_EQ(visible(page, IDC_AT_IP_LABEL), c.ipLabelShown);
      if (c.ipLabel) EXPECT_EQ(label(page, IDC_AT_IP_LABEL), c.ipLabel);
      if (c.frameLabel) EXPECT_EQ(label(page, IDC_AT_FRAME_LABEL), c.frameLabel);
    }
  });
}

TEST_F(AtmInfo, Type90HasNoPortDecodersAreRefused) {
  sim_->setUnsupported(0, kGetPort, false);
  login(90);
  run([&](CDlgRemoteCfg& host, CSubDlgATMInfoCfg& page) {
    EXPECT_TRUE(page.IsWindowEnabled());
    EXPECT_FALSE(page.portSupported());
    EXPECT_FALSE(logged(2, "MVNET_GetATMPortCFG"));  // not even asked
    g_DeviceTable[0].deviceType = 4;  // a decoder
    page.ForgetCache();
    host.UpdatePage(6);
    EXPECT_FALSE(page.IsWindowEnabled());
  });
}

TEST_F(AtmInfo, CodesSurviveTypeSwitchesAndASaveAsksForARestart) {
  login();
  run([&](CDlgRemoteCfg& host, CSubDlgATMInfoCfg& page) {
    page.SetDlgItemText(IDC_AT_CODE, "Q1");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AT_TRADE), 2));
    page.SetDlgItemText(IDC_AT_CODE, "D3");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AT_TRADE), 0));
    CString t;
    page.GetDlgItemText(IDC_AT_CODE, t);
    EXPECT_EQ(t, CString("Q1"));
    page.SetDlgItemInt(IDC_AT_CARD_START, 17);
    click(page, IDC_AT_OK);
    EXPECT_TRUE(page.changed());
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.需要重启后方生效");
    ASSERT_EQ(writes(kSetFrameFormat).size(), 1u);
    // Nothing changed: nothing sent, and still the restart text.
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(writes(kSetFrameFormat).size(), 1u);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.需要重启后方生效");
  });
  const auto f = sim_->record(0, kGetFrameFormat, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + kFfCodes)), "Q1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + kFfCodes + 2 * kFfCodeSize)), "D3");
  EXPECT_EQ(rd32(f.data() + kFfCardStart), 17u);
}

// With port support and network reception (mode 1) only the local port is shown: 确定 takes the
// input mode; no port is written, and everything else of the record goes back as read.
TEST_F(AtmInfo, ConfirmInNetworkReceptionTakesOnlyTheMode) {
  login();
  const auto before = sim_->record(0, kGetFrameFormat, 0);
  run([&](CDlgRemoteCfg& host, CSubDlgATMInfoCfg& page) {
    ASSERT_TRUE(page.portSupported());
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_AT_INPUT_MODE), 1));
    page.SetDlgItemText(IDC_AT_IP, "10.9.9.9");  // hidden in this mode
    page.SetDlgItemInt(IDC_AT_CARD_START, 33);   // hidden in this mode
    click(page, IDC_AT_OK);
    EXPECT_TRUE(page.changed());
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(writes(kSetFrameFormat).size(), 1u);
    EXPECT_TRUE(writes(kSetPort).empty());
  });
  const auto after = sim_->record(0, kGetFrameFormat, 0);
  std::set<size_t> mode;
  if (before[kFfInputMode] != 1) mode.insert(kFfInputMode);
  EXPECT_EQ(diff(before, after), mode);
  EXPECT_EQ(rd32(after.data() + kFfInputMode), 1u);
}

}  // namespace

namespace {

using namespace mvnet::atmrec;

class AtmConfig : public port_tests::PageTest {
 protected:
  // Runs `check` inside the dialog for device 0.
  void open(const std::function<void(CDlgATMConfig&)>& check) {
    prompts_.onModal[IDD_DLG_ATM_CONFIG] = [&](CDialog& dlg) {
      check(static_cast<CDlgATMConfig&>(dlg));
      click(dlg, IDCANCEL);
    };
    CDlgATMConfig dlg;
    dlg.m_iDeviceIndex = 0;
    dlg.m_lLoginID = g_DeviceTable[0].loginId;
    dlg.m_iChanCount = g_DeviceTable[0].channelCount;
    dlg.DoModal();
  }
  std::vector<uint8_t> v30() { return sim_->record(0, kGetFrameFormatV30, 0); }
  void setV30(const std::vector<uint8_t>& r) { ASSERT_TRUE(sim_->setRecord(0, kGetFrameFormatV30, 0, r)); }
  static std::string item(CDialog& d, UINT id, int i) {
    CString t;
    combo(d, id)->GetLBText(i, t);
    return t.GetString();
  }
};

TEST(AtmProtocolTables, EachInputModeHasItsTable) {
  ATM_PROTOCOL_LIST list{};
  const struct {
    int mode;
    ptrdiff_t offset;
  } cases[] = {{0, 4}, {1, 18444}, {2, 9224}, {3, 27664}, {4, -1}, {-1, -1}};
  for (const auto& c : cases) {
    const uint8_t* t = CDlgATMConfig::ProtocolTable(list, c.mode);
    EXPECT_EQ(t ? t - list.bytes : -1, c.offset) << c.mode;
  }
}

TEST_F(AtmConfig, ModesFillTheProtocolsAndTheCustomOneEnablesTheRuleEditor) {
  auto r = v30();
  mvnet::chanrec::wr32(r.data() + kFvProtocol, 999);  // in no table
  setV30(r);
  login();
  open([&](CDlgATMConfig& dlg) {
    CComboBox* p = combo(dlg, IDC_AM_PROTOCOL);
    ASSERT_EQ(p->GetCount(), 4);  // three and the custom entry
    EXPECT_EQ(p->GetCurSel(), 0);  // an unknown code: item 0
    EXPECT_EQ(item(dlg, IDC_AM_PROTOCOL, 3), "自定义");
    EXPECT_TRUE(enabled(dlg, IDC_AM_IP));
    EXPECT_FALSE(enabled(dlg, IDC_AM_PORT));
    EXPECT_FALSE(enabled(dlg, IDC_AM_RULE_OK));
    EXPECT_FALSE(enabled(dlg, IDC_AM_OVERLAY));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AM_INPUT_MODE), 1));
    EXPECT_EQ(p->GetCount(), 3);  // network protocol: no custom entry
    EXPECT_EQ(item(dlg, IDC_AM_PROTOCOL, 0), "Net-A");
    EXPECT_FALSE(enabled(dlg, IDC_AM_IP));
    EXPECT_TRUE(enabled(dlg, IDC_AM_PORT));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AM_INPUT_MODE), 2));
    EXPECT_EQ(item(dlg, IDC_AM_PROTOCOL, 0), "NCR-com");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(p, 3));
    EXPECT_TRUE(enabled(dlg, IDC_AM_RULE_OK));
    EXPECT_TRUE(enabled(dlg, IDC_AM_OVERLAY));
    EXPECT_TRUE(enabled(dlg, IDC_AM_LENGTH_MODE));
    EXPECT_FALSE(enabled(dlg, IDC_AM_ACTION));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AM_MAIN_TYPE), 3));
    EXPECT_TRUE(enabled(dlg, IDC_AM_ACTION));
    EXPECT_FALSE(enabled(dlg, IDC_AM_LENGTH_MODE));
    // Off: everything but the switch is disabled; on again: serial listening has neither the
    // address nor the port.
    ASSERT_EQ(dlg.IsDlgButtonChecked(IDC_AM_ON), static_cast<UINT>(BST_CHECKED));
    click(dlg, IDC_AM_ON);
    ASSERT_EQ(dlg.IsDlgButtonChecked(IDC_AM_ON), static_cast<UINT>(BST_UNCHECKED));
    for (UINT id : {IDC_AM_IP, IDC_AM_PORT, IDC_AM_PROTOCOL, IDC_AM_ACTION, IDC_AM_RULE_OK}) EXPECT_FALSE(enabled(dlg, id)) << id;
    click(dlg, IDC_AM_ON);
    EXPECT_FALSE(enabled(dlg, IDC_AM_IP));
    EXPECT_FALSE(enabled(dlg, IDC_AM_PORT));
    EXPECT_TRUE(enabled(dlg, IDC_AM_PROTOCOL));
  });
}

TEST_F(AtmConfig, RulesNeedTheirConfirmationAndTheSendKeepsWhatItDoesNotEdit) {
  auto r = v30();
  mvnet::chanrec::wr32(r.data() + kFvProtocol, kCustomProtocol);
  setV30(r);
  const auto before = v30();
  login();
  open([&](CDlgATMConfig& dlg) {
    ASSERT_EQ(combo(dlg, IDC_AM_PROTOCOL)->GetCurSel(), 3);
    ASSERT_TRUE(enabled(dlg, IDC_AM_RULE_OK));
    // The switch off and on again leaves network listening without its port.
    click(dlg, IDC_AM_ON);
    click(dlg, IDC_AM_ON);
    ASSERT_FALSE(enabled(dlg, IDC_AM_PORT));
    // The card number rule with 确定; the amount typed and left unconfirmed: another main type
    // asks first, and 否 drops it.
    prompts_.boxes.clear();
    dlg.SetDlgItemText(IDC_AM_FLAG, "CARD");
    click(dlg, IDC_AM_RULE_OK);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AM_MAIN_TYPE), 1));
    EXPECT_TRUE(prompts_.boxes.empty()) << "asked though the card number's rule was confirmed";
    dlg.SetDlgItemText(IDC_AM_FLAG, "LOST");
    prompts_.boxAnswers.push_back(IDNO);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AM_MAIN_TYPE), 0));
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_NE(prompts_.boxes[0].text.find("重新显示页面会丢失这些修改"), std::string::npos) << prompts_.boxes[0].text;
    CString t;
    dlg.GetDlgItemText(IDC_AM_FLAG, t);
    EXPECT_EQ(t, CString("CARD"));
    auto* overlay = static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_AM_OVERLAY));
    ASSERT_TRUE(cfgtest::clickListBox(overlay, 2));  // the user ticks channel 3's overlay
    EXPECT_TRUE(overlay->GetCheck(2));
    // The port, not this mode's, goes back as read.
    sim_->clearConfigWrites(0);
    dlg.SetDlgItemInt(IDC_AM_PORT, 70000);
    click(dlg, IDOK);
    EXPECT_TRUE(boxShown("Config successfully, it will take effect after reboot"));
    EXPECT_EQ(writes(kSetFrameFormatV30).size(), 1u);
  });
  const auto after = v30();
  for (size_t i = 1224; i < 1392; ++i) ASSERT_EQ(after[i], before[i]) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data() + kFvCard + kRuFlag)), "CARD");
  EXPECT_EQ(after[kFvAmount + kRuFlag], 0);
  EXPECT_EQ(mvnet::chanrec::rd16(after.data() + kFvPort), mvnet::chanrec::rd16(before.data() + kFvPort));
  EXPECT_EQ(after[kFvOverlay + 2], 1);
  EXPECT_EQ(after[kFvOverlay + 4], 0);  // no item beyond the channel count
}

// 设置 over a rule typed and not confirmed with 确定: asked first. 是 stores the rule and sends it,
// 否 sends what was confirmed (and says the rest was not sent), 取消 sends nothing.
TEST_F(AtmConfig, SetOverAnUnconfirmedRuleAsksAndEachAnswerDoesWhatItSays) {
  const struct {
    int answer;
    size_t sent;
    const char* flag;  // the amount's flag characters sent
  } cases[] = {{IDCANCEL, 0, nullptr}, {IDNO, 1, ""}, {IDYES, 1, "LOST"}};
  login();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto r = v30();
    mvnet::chanrec::wr32(r.data() + kFvProtocol, kCustomProtocol);
    r[kFvAmount + kRuFlag] = 0;
    setV30(r);
    sim_->clearConfigWrites(0);
    prompts_.boxes.clear();
    open([&](CDlgATMConfig& dlg) {
      ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AM_MAIN_TYPE), 1));
      dlg.SetDlgItemText(IDC_AM_FLAG, "LOST");
      prompts_.boxAnswers.push_back(c.answer);
      click(dlg, IDOK);
      ASSERT_GE(prompts_.boxes.size(), 1u);
      EXPECT_NE(prompts_.boxes[0].text.find("还没有按“确定”应用"), std::string::npos) << prompts_.boxes[0].text;
      EXPECT_EQ(prompts_.boxes.size(), 1 + c.sent);
      if (c.answer == IDNO)
        EXPECT_NE(prompts_.boxes.back().text.find("were not sent"), std::string::npos) << prompts_.boxes.back().text;
    });
    const auto w = writes(kSetFrameFormatV30);
    ASSERT_EQ(w.size(), c.sent);
    if (c.sent == 0) continue;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w[0].bytes.data() + kFvAmount + kRuFlag)), c.flag);
  }
}

// What was typed into the rule editor (a marker, a rule not yet confirmed) is still there when the
// custom protocol comes back after another protocol was tried, or the switch was turned off and on:
// only the record's first showing fills the editor.
TEST_F(AtmConfig, TheRuleEditorKeepsWhatWasTypedOverAnotherProtocolAndTheSwitch) {
  auto r = v30();
  mvnet::chanrec::wr32(r.data() + kFvProtocol, kCustomProtocol);
  setV30(r);
  login();
  open([&](CDlgATMConfig& dlg) {
    CComboBox* p = combo(dlg, IDC_AM_PROTOCOL);
    ASSERT_EQ(p->GetCurSel(), 3);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_AM_MAIN_TYPE), 1));
    dlg.SetDlgItemText(IDC_AM_FLAG, "KEPT");
    dlg.SetDlgItemText(IDC_AM_START, "ST");
    auto shown = [&](UINT id) {
      CString t;
      dlg.GetDlgItemText(id, t);
      return std::string(t.GetString());
    };
    for (int way = 0; way < 2; ++way) {
      SCOPED_TRACE(way == 0 ? "another protocol and back" : "the switch off and on");
      prompts_.boxes.clear();
      if (way == 0) {
        ASSERT_TRUE(mfc::simulate::chooseComboItem(p, 0));
        EXPECT_FALSE(enabled(dlg, IDC_AM_FLAG));
        ASSERT_TRUE(mfc::simulate::chooseComboItem(p, 3));
      } else {
        click(dlg, IDC_AM_ON);
        click(dlg, IDC_AM_ON);
      }
      EXPECT_TRUE(prompts_.boxes.empty());
      EXPECT_EQ(combo(dlg, IDC_AM_MAIN_TYPE)->GetCurSel(), 1);
      EXPECT_EQ(shown(IDC_AM_FLAG), "KEPT");
      EXPECT_EQ(shown(IDC_AM_START), "ST");
      EXPECT_TRUE(enabled(dlg, IDC_AM_FLAG));
    }
    // Still unconfirmed: 设置 asks for it.
    prompts_.boxAnswers.push_back(IDCANCEL);
    click(dlg, IDOK);
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_NE(prompts_.boxes[0].text.find("还没有按“确定”应用"), std::string::npos) << prompts_.boxes[0].text;
  });
}

TEST_F(AtmConfig, ACountAboveTheTableIsReadAsItsCapacity) {
  auto list = sim_->record(0, kGetProtocolList, 0);
  mvnet::chanrec::wr32(list.data() + kPlTables[0], 100000);
  ASSERT_TRUE(sim_->setRecord(0, kGetProtocolList, 0, list));
  login();
  open([&](CDlgATMConfig& dlg) { EXPECT_EQ(combo(dlg, IDC_AM_PROTOCOL)->GetCount(), kPlCapacity + 1); });
}

// The port is checked only while its edit can be typed in; otherwise the record's port goes back
// as read, 0 included, and the record is sent. A failed read leaves a zero record that can be sent.
TEST_F(AtmConfig, ThePortIsCheckedOnlyWhileItsEditIsOpen) {
  const struct {
    uint8_t on, mode;
    bool failRead, refused;
  } cases[] = {{1, 0, false, false}, {1, 2, false, false}, {1, 3, false, false},
               {0, 1, false, false}, {1, 1, false, true},  {1, 1, true, false}};
  login();
  for (const auto& c : cases) {
    auto r = v30();
    r[kFvOn] = c.on;
    r[kFvInputMode] = c.mode;
    mvnet::chanrec::wr16(r.data() + kFvPort, 0);
    setV30(r);
    if (c.failRead) sim_->failNext(0, kGetFrameFormatV30, 23);
    sim_->clearConfigWrites(0);
    prompts_.boxes.clear();
    open([&](CDlgATMConfig& dlg) {
      EXPECT_EQ(enabled(dlg, IDC_AM_PORT), c.refused) << int(c.mode);
      click(dlg, IDOK);
    });
    SCOPED_TRACE(::testing::Message() << "on " << int(c.on) << " mode " << int(c.mode) << " failed read " << c.failRead);
    EXPECT_EQ(boxShown("ATM端口应在1到65535之间"), c.refused);
    const auto w = writes(kSetFrameFormatV30);
    ASSERT_EQ(w.size(), c.refused ? 0u : 1u);
    if (c.refused) continue;
    EXPECT_EQ(mvnet::chanrec::rd16(w[0].bytes.data() + kFvPort), 0);
    EXPECT_EQ(w[0].bytes[kFvOn], c.failRead ? 0 : c.on);
    EXPECT_TRUE(boxShown("Config successfully, it will take effect after reboot"));
  }
}

// The overlay channels are ticked by the user's click on a row and sent with 设置.
TEST_F(AtmConfig, TheOverlayListIsTickedByAClick) {
  auto r = v30();
  mvnet::chanrec::wr32(r.data() + kFvProtocol, kCustomProtocol);
  r[kFvOverlay + 1] = 0;
  setV30(r);
  login();
  open([&](CDlgATMConfig& dlg) {
    auto* list = static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_AM_OVERLAY));
    ASSERT_TRUE(enabled(dlg, IDC_AM_OVERLAY));
    ASSERT_FALSE(list->GetCheck(1));
    // The point on row 1's check box, as the list's own hit test finds it.
    constexpr UINT kOnStateIcon = 0x0008;  // LVHT_ONITEMSTATEICON
    CRect area;
    list->GetClientRect(&area);
    POINT box{-1, -1};
    for (int y = 0; y < area.Height() && box.x < 0; ++y)
      for (int x = 0; x < area.Width() && box.x < 0; ++x) {
        UINT flags = 0;
        if (list->HitTest(CPoint(x, y), &flags) == 1 && (flags & kOnStateIcon)) box = {x + 2, y + 2};
      }
    ASSERT_GE(box.x, 0) << "no check box on row 1";
    mfc::simulate::click(list, box);
    EXPECT_TRUE(list->GetCheck(1));
    click(dlg, IDOK);
  });
  const auto w = writes(kSetFrameFormatV30);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].bytes[kFvOverlay + 1], 1);
}

}  // namespace
