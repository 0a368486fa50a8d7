// The channel page and its channel dialogs against the device simulator: what a decoder, bytes
// outside their lists, the tamper dialog's buttons and the copy rules leave in what the device
// receives.
#include <dlg_remote_cfg.h>
#include <dlg_remote_hide.h>
#include <dlg_remote_motion_detect.h>

#include <fake_main_window.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/channel_records.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include "sim_host_fixture.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace chanfaults {
namespace {

using namespace mvnet::chanrec;

constexpr UINT kFrame = 9203;
MFC_DIALOG_TEMPLATE({kFrame, "frame", 1000, 700, mfc::Units::Pixels, 0, {}});

class ChannelPage : public cfgtest::SimHostTest {
 protected:
  ChannelPage() : SimHostTest(kFrame) {}
  using SimHostTest::start;
  void start() {
    auto c = testsupport::simDevice("chan", 4);
    c.ipChannels = 2;
    start({c});
  }
  // Table entry i logged in to simulated device i with the channels `enabled`; it becomes current.
  void login(int i, std::initializer_list<int> enabled, int deviceType = 3) {
    loginEntry(i, enabled, testsupport::kSimUser, testsupport::kSimPassword, deviceType);
  }
  void run(const std::function<void(CDlgRemoteCfg&, CSubDlgChanCfg&)>& check) {
    SimHostTest::run([&](CDlgRemoteCfg& host) {
      showChannelTab(host);
      check(host, host.m_subDlgChanCfg);
    });
  }
  static void showChannelTab(CDlgRemoteCfg& host) { showTab(host, 1); }
  static bool checked(CDialog& d, UINT id) { return d.IsDlgButtonChecked(id) == BST_CHECKED; }
  static bool enabled(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static bool choose(CDialog& d, UINT id, int item) { return mfc::simulate::chooseComboItem(combo(d, id), item); }
  // The copy list's item for channel index i.
  static int copyItem(CSubDlgChanCfg& page, int i) {
    CComboBox* c = combo(page, IDC_CC_COPY_TO);
    for (int k = 0; k < c->GetCount(); ++k)
      if (static_cast<int>(c->GetItemData(k)) == i) return k;
    return -1;
  }
  void edit(size_t device, uint32_t command, int channel, const std::function<void(uint8_t*)>& change) {
    auto r = sim_->record(device, command, channel);
    change(r.data());
    ASSERT_TRUE(sim_->setRecord(device, command, channel, r));
  }
};

// A decoder selected after a recorder whose channel was stored: nothing of the recorder goes out
// at 保存参数, neither to the recorder nor to the decoder.
TEST_F(ChannelPage, ADecoderSelectedAfterMarkedChannelsSendsNothing) {
  auto recorder = testsupport::simDevice("rec", 4);
  auto decoder = testsupport::simDevice("dec", 4);
  start({recorder, decoder});
  login(1, {0, 1}, 4);  // type 4: a decoder
  login(0, {0, 1, 2, 3});
  run([&](CDlgRemoteCfg& host, CSubDlgChanCfg& page) {
    ASSERT_TRUE(page.IsWindowEnabled());
    click(page, IDC_CC_SET_CHANNEL);
    ASSERT_TRUE(page.channelChanged(0));
    main_.curDevice = 1;
    showChannelTab(host);
    EXPECT_FALSE(page.IsWindowEnabled());
    EXPECT_FALSE(page.channelChanged(0));
    sim_->clearConfigWrites(0);
    sim_->clearConfigWrites(1);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(sim_->configWrites(0).empty());
    EXPECT_TRUE(sim_->configWrites(1).empty());
    // Back on the recorder: read afresh, nothing marked.
    main_.curDevice = 0;
    showChannelTab(host);
    EXPECT_TRUE(page.IsWindowEnabled());
    EXPECT_FALSE(page.channelChanged(0));
  });
}

// The event-compression check is bit 7 of the event stream's type byte whatever its low bits
// hold; a type outside the list goes back as read.
TEST_F(ChannelPage, TheEventCompressionCheckIsStoredWithATypeOutsideTheList) {
  start();
  const struct {
    uint8_t read, sent;
  } cases[] = {{0x05, 0x85}, {0x85, 0x05}, {0x01, 0x81}};
  for (const auto& c : cases) {
    login(0, {0, 1});
    edit(0, MVNET_GET_COMPRESSCFG_V30, 2, [&](uint8_t* r) { r[kStreamEvent + kSpType] = c.read; });
    run([&](CDlgRemoteCfg& host, CSubDlgChanCfg& page) {
      page.ShowChanParams(1);
      ASSERT_TRUE(choose(page, IDC_CC_VIEW, 2));
      ASSERT_TRUE(page.GetDlgItem(IDC_CC_EVENT_COMPRESSION)->IsWindowVisible());
      EXPECT_EQ(checked(page, IDC_CC_EVENT_COMPRESSION), (c.read & 0x80) != 0);
      EXPECT_EQ(combo(page, IDC_CC_STREAM_TYPE)->GetCurSel(), (c.read & 0x7F) < 2 ? c.read & 0x7F : -1) << int(c.read);
      click(page, IDC_CC_EVENT_COMPRESSION);
      click(page, IDC_CC_SET_CHANNEL);
      click(host, IDC_BTN_SAVE_PARAM);
    });
    EXPECT_EQ(sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 2)[kStreamEvent + kSpType], c.sent) << int(c.read);
  }
}

// The motion dialog keeps a sensitivity outside its list as read until the operator picks one,
// and stores the five handling bits alone.
TEST_F(ChannelPage, MotionSensitivityAndHandlingBitsAsTheDialogStoresThem) {
  start();
  const struct {
    uint8_t read;
    int shown;   // list position at opening
    int chosen;  // -1: left alone
    uint8_t sent;
  } cases[] = {
      {9, -1, -1, 9},      // outside the list: kept
      {3, 4, -1, 3},       // "3"
      {0xFF, 0, 6, 5},     // "关闭" changed to "5--最高"
      {2, 3, 0, 0xFF},     // "2" changed to "关闭"
  };
  for (const auto& c : cases) {
    login(0, {0, 1});
    edit(0, MVNET_GET_PICCFG_V30, 1, [&](uint8_t* r) {
      r[kPicMotion + kMdSensitivity] = c.read;
      wr32(r + kPicMotion + kMdHandling, 0x1F | 0x300);
    });
    run([&](CDlgRemoteCfg& host, CSubDlgChanCfg& page) {
      if (!checked(page, IDC_CC_MOTION_ON)) click(page, IDC_CC_MOTION_ON);
      prompts_.onModal[IDD_DLG_REMOTE_MOTION_DETECT] = [&](CDialog& d) {
        EXPECT_EQ(combo(d, IDC_MD_SENSITIVITY)->GetCurSel(), c.shown) << int(c.read);
        if (c.chosen >= 0) EXPECT_TRUE(choose(d, IDC_MD_SENSITIVITY, c.chosen));
        EXPECT_TRUE(checked(d, 1089));  // bit 4, Email JPEG
        click(d, 1183);                 // sound warning off
        click(d, IDC_MD_OK);
        click(d, IDC_MD_EXIT);
      };
      click(page, IDC_CC_MOTION_SET);
      EXPECT_TRUE(page.channelChanged(0));
      click(host, IDC_BTN_SAVE_PARAM);
    });
    const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
    EXPECT_EQ(pic[kPicMotion + kMdSensitivity], c.sent) << int(c.read);
    EXPECT_EQ(rd32(pic.data() + kPicMotion + kMdHandling), 0x1Du) << int(c.read);
  }
}

// The record-channel tree of the motion dialog names an IP channel by the IP-channel rule and
// a click on it records that channel.
TEST_F(ChannelPage, TheMotionRecordTreeNamesAndTogglesAnIpChannel) {
  start();
  login(0, {0, 1, 33});
  run([&](CDlgRemoteCfg& host, CSubDlgChanCfg& page) {
    click(page, IDC_CC_MOTION_ON);
    prompts_.onModal[IDD_DLG_REMOTE_MOTION_DETECT] = [&](CDialog& d) {
      auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(IDC_MD_RECORD_TREE));
      d.UpdateWindow();
      HTREEITEM ip = nullptr;
      std::vector<std::string> names;
      for (HTREEITEM it = tree->GetRootItem(); it; it = tree->GetNextSiblingItem(it)) {
        names.push_back(tree->GetItemText(it).GetString());
        if (tree->GetItemData(it) == 2033) ip = it;
      }
      EXPECT_EQ(names, (std::vector<std::string>{"Camera1", "Camera2", "IPCamera2"}));
      ASSERT_NE(ip, nullptr);
      EXPECT_EQ(tree->GetItemText(ip), CString("IPCamera2"));
      ASSERT_TRUE(mfc::simulate::clickTreeItem(tree, ip));
      EXPECT_TRUE(tree->GetCheck(ip));
      click(d, IDC_MD_OK);
      click(d, IDC_MD_EXIT);
    };
    click(page, IDC_CC_MOTION_SET);
    click(host, IDC_BTN_SAVE_PARAM);
  });
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
  EXPECT_EQ(pic[kPicMotion + kMdRecordChannels + 33], 1);
  EXPECT_EQ(pic[kPicMotion + kMdRecordChannels + 32], 0);
}

// 确认 of the tamper dialog follows the set check: on with it, off with it and with the show check.
TEST_F(ChannelPage, TheTamperConfirmFollowsTheSetAndShowChecks) {
  start();
  login(0, {0, 1});
  run([&](CDlgRemoteCfg&, CSubDlgChanCfg& page) {
    click(page, IDC_CC_TAMPER_ON);
    bool ran = false;
    prompts_.onModal[IDD_DLG_REMOTE_HIDE_ALARM] = [&](CDialog& d) {
      ran = true;
      ASSERT_TRUE(static_cast<CDlgRemoteHideAlarm&>(d).m_preview.running());
      const struct {
        UINT click;
        bool confirm;
      } steps[] = {{IDC_TA_SET, true}, {IDC_TA_SHOW, false}, {IDC_TA_SET, true}, {IDC_TA_SET, false}};
      for (const auto& s : steps) {
        click(d, s.click);
        EXPECT_EQ(enabled(d, IDC_TA_OK), s.confirm) << s.click;
      }
      click(d, IDC_TA_EXIT);
    };
    click(page, IDC_CC_TAMPER_SET);
    EXPECT_TRUE(ran);
  });
}

// 设置当前通道 with 遮挡报警 off zeroes the tamper dword; with it on the dword stays.
TEST_F(ChannelPage, TheTamperCheckAtStoreZeroesOrKeepsTheTamperDword) {
  start();
  for (bool off : {true, false}) {
    login(0, {0, 1});
    edit(0, MVNET_GET_PICCFG_V30, 1, [&](uint8_t* r) { wr32(r + kPicTamper + kTaOn, 2); });
    run([&](CDlgRemoteCfg& host, CSubDlgChanCfg& page) {
      ASSERT_TRUE(checked(page, IDC_CC_TAMPER_ON));
      if (off) click(page, IDC_CC_TAMPER_ON);
      click(page, IDC_CC_SET_CHANNEL);
      click(host, IDC_BTN_SAVE_PARAM);
    });
    EXPECT_EQ(rd32(sim_->record(0, MVNET_GET_PICCFG_V30, 1).data() + kPicTamper + kTaOn), off ? 0u : 2u) << off;
  }
}

// 复制 to one channel leaves the target's hour format; to all channels copies it. Neither copies
// the encoders nor the redundant and audio bytes.
TEST_F(ChannelPage, CopyRulesForOneTargetAndForAllChannels) {
  start();
  for (bool all : {false, true}) {
    login(0, {0, 1, 2});
    for (int ch : {2, 3}) {
      edit(0, MVNET_GET_PICCFG_V30, ch, [&](uint8_t* r) { r[kPicHourFormat] = 0, r[kPicOsdAttribute] = 1; });
      edit(0, MVNET_GET_COMPRESSCFG_V30, ch, [&](uint8_t* r) { r[kStreamRecord + kSpVideoEnc] = 0; });
      edit(0, MVNET_GET_RECORDCFG_V30, ch, [&](uint8_t* r) { r[kRecRedundant] = 0, r[kRecAudio] = 0; });
    }
    run([&](CDlgRemoteCfg& host, CSubDlgChanCfg& page) {
      page.ShowChanParams(0);
      ASSERT_TRUE(choose(page, IDC_CC_HOUR_FORMAT, 1));
      ASSERT_TRUE(choose(page, IDC_CC_VIDEO_ENC, 2));
      ASSERT_TRUE(choose(page, IDC_CC_OSD_ATTRIBUTE, 2));
      if (!checked(page, IDC_CC_REDUNDANT)) click(page, IDC_CC_REDUNDANT);
      if (!checked(page, IDC_CC_RECORD_AUDIO)) click(page, IDC_CC_RECORD_AUDIO);
      click(page, IDC_CC_SET_CHANNEL);
      ASSERT_TRUE(enabled(page, IDC_CC_COPY));
      ASSERT_TRUE(choose(page, IDC_CC_COPY_TO, all ? 0 : copyItem(page, 1)));
      click(page, IDC_CC_COPY);
      EXPECT_TRUE(page.channelChanged(1));
      EXPECT_EQ(page.channelChanged(2), all);
      click(host, IDC_BTN_SAVE_PARAM);
    });
    EXPECT_EQ(sim_->record(0, MVNET_GET_PICCFG_V30, 1)[kPicHourFormat], 1);
    // Device channel 2 is a target either way, channel 3 only of 全部通道.
    for (int ch : {2, 3}) {
      const bool target = ch == 2 || all;
      const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, ch);
      EXPECT_EQ(pic[kPicHourFormat], all ? 1 : 0) << all << " channel " << ch;
      EXPECT_EQ(pic[kPicOsdAttribute], target ? 3 : 1) << all << " channel " << ch;
      EXPECT_EQ(sim_->record(0, MVNET_GET_COMPRESSCFG_V30, ch)[kStreamRecord + kSpVideoEnc], 0) << ch;
      const auto rec = sim_->record(0, MVNET_GET_RECORDCFG_V30, ch);
      EXPECT_EQ(rec[kRecRedundant], 0) << ch;
      EXPECT_EQ(rec[kRecAudio], 0) << ch;
    }
  }
}

// A channel whose preview cannot start: the motion dialog says so once, and 确定 still stores the
// handling, the record channels and the schedule that the save then sends.
TEST_F(ChannelPage, WithoutPreviewTheMotionDialogStillStoresWhatItEdits) {
  auto c = testsupport::simDevice("chan", 4);
  c.ipChannels = 2;
  c.offlineIpChannels = {1};
  start({c});
  login(0, {0, 32});
  edit(0, MVNET_GET_PICCFG_V30, 33, [&](uint8_t* r) {
    wr32(r + kPicMotion + kMdHandling, 0);
    r[kPicMotion + kMdRecordChannels + 0] = 0;
    r[kPicMotion + kMdSchedule + 0] = 0;
    r[kPicMotion + kMdSchedule + 2] = 0;
  });
  run([&](CDlgRemoteCfg& host, CSubDlgChanCfg& page) {
    page.ShowChanParams(32);
    if (!checked(page, IDC_CC_MOTION_ON)) click(page, IDC_CC_MOTION_ON);
    prompts_.onModal[IDD_DLG_REMOTE_MOTION_DETECT] = [&](CDialog& d) {
      EXPECT_FALSE(static_cast<CDlgRemoteMotionDetect&>(d).m_preview.running());
      click(d, 1182);  // 监视器上警告
      auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(IDC_MD_RECORD_TREE));
      d.UpdateWindow();
      HTREEITEM first = tree->GetRootItem();
      ASSERT_NE(first, nullptr);
      ASSERT_TRUE(mfc::simulate::clickTreeItem(tree, first));  // Camera1
      d.SetDlgItemInt(2110, 6);  // Monday's first segment ends at 6
      click(d, IDC_MD_OK);
      click(d, IDC_MD_EXIT);
    };
    click(page, IDC_CC_MOTION_SET);
    click(host, IDC_BTN_SAVE_PARAM);
  });
  auto boxes = prompts_.boxTexts();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), std::string("网络连接失败!")), 1);
  EXPECT_TRUE(std::any_of(main_.logs.begin(), main_.logs.end(),
                          [](const auto& l) { return l.level == 2 && l.text == "MVNET_RealPlay"; }));
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 33);
  EXPECT_EQ(rd32(pic.data() + kPicMotion + kMdHandling), 1u);
  EXPECT_EQ(pic[kPicMotion + kMdRecordChannels + 0], 1);
  EXPECT_EQ(pic[kPicMotion + kMdSchedule + 2], 6);
}

}  // namespace
}  // namespace chanfaults
