// The remote-configuration host and its channel page against the device simulator: what is
// read, what the operator's edits change in the records and exactly what 保存参数 sends.
#include <dlg_remote_cfg.h>
#include <dlg_remote_hide.h>
#include <dlg_remote_motion_detect.h>
#include <dlg_remote_record_schedule.h>
#include <dlg_remote_video_lost.h>

#include <fake_main_window.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/channel_records.h>

#include <gdi/gdi.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <testsupport/sim_device.h>

#include "sim_host_fixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace {

using namespace mvnet::chanrec;
using mvdevsim::Event;

// The constructor below hands this id to SimHostTest, so the template on the next line must be
// registered under it: a frame of 1000 by 700 pixels with no controls of its own.
constexpr UINT kFrame = 9201;
MFC_DIALOG_TEMPLATE({kFrame, "frame", 1000, 700, mfc::Units::Pixels, 0, {}});

// Each test calls start(), then login(), then run(): sim_ is used only after start(), and the
// device table entry must be filled before the host reads it. Channel indexes in the table and on
// the page count from 0, while the device's records and writes count from 1, so index 1 is device
// channel 2.
class RemoteCfg : public cfgtest::SimHostTest {
 protected:
  RemoteCfg() : SimHostTest(kFrame) {}
  // The one configuration is wrapped in a list, so the simulator holds a single device and every
  // sim_ call in these tests passes device 0.
  void start(mvdevsim::DeviceConfig c) { SimHostTest::start({std::move(c)}); }
  // Device 0 of the table logged in to the simulated device with `enabled` channels.
  void login(std::initializer_list<int> enabled, const char* user = testsupport::kSimUser,
             const char* password = testsupport::kSimPassword) {
    // The entry is logged in first and the names are set afterwards. Index 1 becomes "cam2", the
    // name the failed-write test later looks for in the log.
    loginEntry(0, enabled, user, password);
    for (int i : enabled) {
      // The reference matters: a plain copy would decay to a pointer and sizeof would give the
      // pointer's size instead of the field's. snprintf then cuts a long name and still terminates
      // it.
      auto& name = g_DeviceTable[0].channels[i].name;
      std::snprintf(name, sizeof(name), "cam%d", i + 1);
    }
  }
  static void showChannelTab(CDlgRemoteCfg& host) { showTab(host, 1); }
  // Counts device 0's events of one kind since the last clearEvents(). The list is taken into a
  // local first, so begin and end belong to the same container.
  size_t count(Event::Kind kind) {
    auto e = sim_->events(0);
    return static_cast<size_t>(std::count_if(e.begin(), e.end(), [&](const Event& x) { return x.kind == kind; }));
  }
  static void dlgEdit(CDialog& d, UINT id, int value) { d.SetDlgItemInt(id, static_cast<UINT>(value)); }
};

// Four analogue channels plus one IP channel. In the tests they are indexes 0 to 3 and index 32,
// which the device knows as channels 1 to 4 and 33.
mvdevsim::DeviceConfig recorder() {
  auto c = testsupport::simDevice("cfg", 4);
  c.ipChannels = 1;
  return c;
}

// Every read is counted against the event list, which is cleared once at the start, so the
// expected totals are running sums and not the reads of a single step.
TEST_F(RemoteCfg, TheChannelPageReadsEveryEnabledChannelOnceAndShowsIt) {
  start(recorder());
  login({0, 1, 2, 3});
  run([&](CDlgRemoteCfg& host) {
    // Drops the requests made by the login and by opening the host, leaving only what showing the
    // tab causes.
    sim_->clearEvents(0);
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    // Three records for each enabled channel (compression, recording, picture): 4 x 3 = 12.
    EXPECT_EQ(count(Event::GetConfig), 12u);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(page.IsWindowEnabled());
    CComboBox* names = combo(page, IDC_CC_CHANNEL);
    // The channel list has a fixed 64 entries, whatever is enabled: item 31 is the last analogue
    // name and item 32 the first IP name.
    ASSERT_EQ(names->GetCount(), 64);
    CString t;
    names->GetLBText(31, t);
    EXPECT_EQ(t, CString("Camera32"));
    names->GetLBText(32, t);
    EXPECT_EQ(t, CString("IPCamera1"));
    // One entry for all channels, then the four that were read.
    EXPECT_EQ(combo(page, IDC_CC_COPY_TO)->GetCount(), 5);
    EXPECT_EQ(page.currentChannel(), 0);
    CString name;
    page.GetDlgItemText(IDC_CC_NAME, name);
    EXPECT_EQ(name, CString("CAMERA 01"));
    // Showing the tab again reads nothing; 刷新 reads all again.
    host.UpdatePage(1);
    // Still the first 12. The refresh below adds 12 to make 24, and the new login another 12 to
    // make 36.
    EXPECT_EQ(count(Event::GetConfig), 12u);
    click(host, IDC_BTN_REFRESH);
    EXPECT_EQ(count(Event::GetConfig), 24u);
    // A new login of the same device is another key: read again.
    login({0, 1, 2, 3});
    host.UpdatePage(1);
    EXPECT_EQ(count(Event::GetConfig), 36u);
    // UpdatePage(3) refreshes the alarm page but the channel page stays the one shown.
    host.UpdatePage(3);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_FALSE(host.m_subDlgAlarmCfg.IsWindowVisible());
    host.ShowPage(8);
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_TRUE(host.IsWindowVisible());
  });
}

// Takes the device's records before the edits, lets the page edit and save, and compares them with
// the records afterwards by byte offset. A field that changed without an edit shows up as an
// unexpected offset.
TEST_F(RemoteCfg, SaveSendsExactlyTheEditedFields) {
  start(recorder());
  login({0, 1, 2, 3});
  // Channel 2 here is index 1 on the page. The simulator's stored record is addressed by its GET
  // command, both for reading it and for replacing it.
  const auto comp0 = sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 2);
  const auto pic0 = sim_->record(0, MVNET_GET_PICCFG_V30, 2);
  const auto rec0 = sim_->record(0, MVNET_GET_RECORDCFG_V30, 2);
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    page.ShowChanParams(1);
    page.SetDlgItemText(IDC_CC_NAME, "门口");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_RESOLUTION), 1));  // CIF
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_FRAME_RATE), 13));   // "20"
    // Nobody typed this: choosing the frame rate of 20 also set the I-frame interval to 80, four
    // times the rate. That is why the interval is among the expected offsets below.
    EXPECT_EQ(page.GetDlgItemInt(IDC_CC_IFRAME), 80u);
    page.SetDlgItemInt(IDC_CC_OSD_X, 100);
    // Moves the controls' values into the page's records in memory and marks the channel. The save
    // sends marked channels, so edits without this click would not be in the writes counted below.
    click(page, IDC_CC_SET_CHANNEL);
    EXPECT_TRUE(page.channelChanged(1));
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.");
    auto writes = sim_->configWrites(0);
    // All three records of a marked channel go out, including the recording one that no edit
    // touched, and in a fixed order: compression, recording, picture. The failed-write test
    // depends on this order.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].command, MVNET_SET_COMPRESSCFG_V30);
    EXPECT_EQ(writes[1].command, MVNET_SET_RECORDCFG_V30);
    EXPECT_EQ(writes[2].command, MVNET_SET_PICCFG_V30);
    for (const auto& w : writes) EXPECT_EQ(w.channel, 2);
    // The mark goes once all three writes have succeeded.
    EXPECT_FALSE(page.channelChanged(1));
  });
  // Start of the recording stream's part in the compression record; the kSp offsets count from
  // here.
  const size_t s = kStreamRecord;
  // A field of several bytes appears only at the offsets whose value really changed, so each of
  // the three edited fields gives one offset here.
  EXPECT_EQ(diff(comp0, sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 2)),
            (std::set<size_t>{s + kSpResolution, s + kSpFrameRate, s + kSpIFrame}));
  // The recording record was sent, yet nothing in it differs.
  EXPECT_EQ(diff(rec0, sim_->record(0, MVNET_GET_RECORDCFG_V30, 2)), std::set<size_t>{});
  std::set<size_t> name;
  // An upper bound and not an exact set: 11 bytes cover the nine of the old name and two more, and
  // a byte that happens to stay equal is missing from the diff. The loop below therefore checks
  // that each changed offset is allowed, not that each allowed one changed.
  for (size_t i = kPicName; i < kPicName + 11; ++i) name.insert(i);  // "门口" over "CAMERA 02"
  name.insert(kPicOsdX);
  // The OSD position has two bytes, and either may change when 100 is written.
  name.insert(kPicOsdX + 1);
  auto picDiff = diff(pic0, sim_->record(0, MVNET_GET_PICCFG_V30, 2));
  for (size_t i : picDiff) EXPECT_TRUE(name.count(i)) << "offset " << i;
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 2);
  // The string is read up to its first zero, so this also shows that the new, shorter name is
  // terminated and no tail of the old one follows it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pic.data() + kPicName)), "门口");
  EXPECT_EQ(rd16(pic.data() + kPicOsdX), 100);
  EXPECT_EQ(sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 2)[s + kSpResolution], 1);
}

// Checks the round trip from record to controls and back. Anything the page cannot show, or marks
// as unsupported, has to survive a store that changed nothing.
TEST_F(RemoteCfg, AChannelStoredWithoutEditsGoesBackByteForByte) {
  auto c = recorder();
  start(c);
  // Fields the page leaves alone when the device does not support them.
  auto rec = sim_->record(0, MVNET_GET_RECORDCFG_V30, 3);
  // The three marker values are put into the simulator's record before the page reads it. They say
  // that the device lacks the field, so a page that wrote its control's content over them would
  // alter the record.
  wr32(rec.data() + kRecKeepDays, kKeepDaysUnsupported);
  rec[kRecRedundant] = kByteUnsupported;
  rec[kRecAudio] = kByteUnsupported;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_RECORDCFG_V30, 3, rec));
  // Only index 2 is enabled, which is device channel 3, the one prepared above.
  login({2});
  const auto comp = sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 3);
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 3);
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    EXPECT_EQ(page.currentChannel(), 2) << "the first enabled channel";
    // The control for an unsupported field is disabled, so the operator cannot replace the marker
    // with a number.
    EXPECT_FALSE(page.GetDlgItem(IDC_CC_KEEP_DAYS)->IsWindowEnabled());
    click(page, IDC_CC_SET_CHANNEL);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    // A store without edits still marks the channel, and its three records are really sent.
    // Without this check the comparisons below would also hold if nothing had been written.
    EXPECT_EQ(sim_->configWrites(0).size(), 3u);
  });
  EXPECT_EQ(sim_->record(0, MVNET_GET_COMPRESSCFG_V30, 3), comp);
  // Compared with the altered copy, so the markers must have come back unchanged.
  EXPECT_EQ(sim_->record(0, MVNET_GET_RECORDCFG_V30, 3), rec);
  EXPECT_EQ(sim_->record(0, MVNET_GET_PICCFG_V30, 3), pic);
}

// With nothing enabled there is no current channel, shown as -1, and the page is disabled as a
// whole. A save then has its own message, different from the success box that a page with channels
// but no marks gives.
TEST_F(RemoteCfg, ADeviceWithoutEnabledChannelsGivesADisabledPage) {
  start(recorder());
  login({});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    EXPECT_FALSE(page.IsWindowEnabled());
    EXPECT_EQ(page.currentChannel(), -1);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "没有可保存的参数");  // nothing sent, no success
    EXPECT_TRUE(sim_->configWrites(0).empty());
  });
}

// Index 32 is the first IP channel, although the device has just four analogue ones before it.
TEST_F(RemoteCfg, AnIpChannelIsReadAndWrittenByItsOwnNumber) {
  start(recorder());
  login({0, 32});
  run([&](CDlgRemoteCfg& host) {
    sim_->clearEvents(0);
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    std::set<int32_t> channels;
    for (const auto& e : sim_->events(0))
      if (e.kind == Event::GetConfig) channels.insert(e.channel);
    // Index plus one in both cases: 0 gives 1 and 32 gives 33. The IP channel is not renumbered to
    // 5, the position after the four analogue channels.
    EXPECT_EQ(channels, (std::set<int32_t>{1, 33}));
    page.ShowChanParams(32);
    EXPECT_FALSE(page.GetDlgItem(IDC_CC_SHOW_STRING)->IsWindowEnabled()) << "analogue only";
    // The event view of an IP channel leaves its stream controls disabled.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_VIEW), 2));
    EXPECT_FALSE(page.GetDlgItem(IDC_CC_RESOLUTION)->IsWindowEnabled());
    EXPECT_TRUE(page.GetDlgItem(IDC_CC_EVENT_COMPRESSION)->IsWindowVisible());
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_VIEW), 0));
    page.SetDlgItemText(IDC_CC_NAME, "ip");
    click(page, IDC_CC_SET_CHANNEL);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    auto writes = sim_->configWrites(0);
    ASSERT_EQ(writes.size(), 3u);
    for (const auto& w : writes) EXPECT_EQ(w.channel, 33);
  });
}

// Two channels are marked, the second one's middle write is refused once, and three saves follow:
// one that stops, one that repeats the refused channel, and one with nothing left to send.
TEST_F(RemoteCfg, AFailedWriteStopsTheSaveAndTheNextSaveSendsTheChannelAgain) {
  start(recorder());
  login({0, 1, 2, 3});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    // Custom bitrate 20 kbps is kept at the lower limit.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_MAX_BITRATE), 22));
    page.SetDlgItemInt(IDC_CC_CUSTOM_KBPS, 20);
    click(page, IDC_CC_SET_CHANNEL);
    // Item 0 stands for all channels, so item 2 is the second channel, index 1.
    combo(page, IDC_CC_COPY_TO)->SetCurSel(2);  // the second channel
    click(page, IDC_CC_COPY);
    EXPECT_TRUE(page.channelChanged(0));
    // A copy marks its target as well as filling it, so no store click on the second channel is
    // needed.
    EXPECT_TRUE(page.channelChanged(1));
    EXPECT_FALSE(page.channelChanged(2));
    sim_->clearConfigWrites(0);
    // Refuses one request only: the recording write of device channel 2. The next save therefore
    // gets through without further preparation.
    sim_->failRequest(0, MVNET_SET_RECORDCFG_V30, 2, 1, MVNET_SEND_FAILED);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存失败");
    auto writes = sim_->configWrites(0);
    // Three writes for channel 1, then the compression and the refused recording write of channel
    // 2: 3 + 2 = 5. The refused one is listed too, and the picture record of channel 2 is not
    // sent.
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[4].command, MVNET_SET_RECORDCFG_V30);
    EXPECT_EQ(writes[4].channel, 2);
    EXPECT_EQ(writes[4].status, MVNET_SEND_FAILED);
    // Marks are cleared channel by channel: the first was sent completely and loses its mark, the
    // second keeps it for the next save.
    EXPECT_FALSE(page.channelChanged(0));
    EXPECT_TRUE(page.channelChanged(1));
    EXPECT_TRUE(std::any_of(main_.logs.begin(), main_.logs.end(), [](const auto& l) {
      return l.level == 2 && l.text == "MVNET_SET_RECORDCFG_V30 cam2";
    }));
    // The next save sends the failed channel in full, and only it.
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    writes = sim_->configWrites(0);
    // The compression record of channel 2 had already arrived, but it is sent again: the mark
    // covers the channel and not the single record.
    ASSERT_EQ(writes.size(), 3u);
    for (const auto& w : writes) EXPECT_EQ(w.channel, 2);
    // The first write is the compression record. The limit applied is 32 kbps: 32 x 1024 = 32768 =
    // 0x8000, with the top bit set besides it. The typed 20 would have given 20480 = 0x5000. The
    // value reached channel 2 through the copy.
    EXPECT_EQ(rd32(writes[0].bytes.data() + kStreamRecord + kSpMaxBitrate), 0x80008000u);
    // Nothing stored: nothing sent, and the success line.
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(sim_->configWrites(0).empty());
    EXPECT_EQ(main_.logs.back().text, "chan parameter set successfully!");
  });
}

// One failed read out of a channel's three makes the whole channel unreadable. It can then neither
// be stored nor be a copy target, so the zeros standing in for its records do not reach the
// device.
TEST_F(RemoteCfg, AChannelWhoseReadFailedIsNeverWritten) {
  start(recorder());
  login({0, 1, 2, 3});
  // Must be set before the tab is shown, because the reads happen there. Device channel 3 is index
  // 2 below.
  sim_->failRequest(0, MVNET_GET_PICCFG_V30, 3, 1, MVNET_SEND_FAILED);
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    EXPECT_FALSE(page.channelReadable(2));
    // The entry for all channels plus the three that were read.
    EXPECT_EQ(combo(page, IDC_CC_COPY_TO)->GetCount(), 4) << "not a copy target";
    page.ShowChanParams(2);
    EXPECT_FALSE(page.GetDlgItem(IDC_CC_SET_CHANNEL)->IsWindowEnabled());
    CString name;
    page.GetDlgItemText(IDC_CC_NAME, name);
    EXPECT_EQ(name, CString("")) << "zeros shown";
    page.ShowChanParams(0);
    click(page, IDC_CC_SET_CHANNEL);
    // Copying to all marks just the readable channels; index 2 stays out.
    combo(page, IDC_CC_COPY_TO)->SetCurSel(0);  // all channels
    click(page, IDC_CC_COPY);
    EXPECT_FALSE(page.channelChanged(2));
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    std::set<int32_t> channels;
    for (const auto& w : sim_->configWrites(0)) channels.insert(w.channel);
    // Indexes 0, 1 and 3 as device numbers; 3 is the channel whose read failed.
    EXPECT_EQ(channels, (std::set<int32_t>{1, 2, 4}));
  });
}

// The page lets this user edit and store. The refusal comes from the device during the save, and
// the operator sees the same box as for a failed transmission.
TEST_F(RemoteCfg, AUserWithoutTheSetRightGetsTheFailureBox) {
  auto c = recorder();
  c.users.push_back({"viewer", "v1"});
  start(c);
  auto table = sim_->record(0, MVNET_GET_USERCFG_V30, 0);
  // Entry 1 is the user added above. Zeroing this one byte takes away the right to set parameters
  // while the reads still work.
  table[userEntry(1) + kRightSetParameters] = 0;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_USERCFG_V30, 0, table));
  login({0}, "viewer", "v1");
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    click(host.m_subDlgChanCfg, IDC_CC_SET_CHANNEL);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存失败");
    // The refused write is kept in the simulator's list with its status, which tells a missing
    // right from a broken connection.
    EXPECT_EQ(sim_->configWrites(0).back().status, MVNET_NO_RIGHT);
  });
}

// Follows g_NeedReboot through its whole life: a store of a changed resolution sets it, a save
// reports and clears it, and the decoder tab clears it without any box.
TEST_F(RemoteCfg, TheRebootNoticeAndTheDecoderTab) {
  start(recorder());
  login({0, 1});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    // The fake main window answers that the device needs a reboot. Only with this does the store
    // below raise the flag.
    main_.needReboot = TRUE;
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_RESOLUTION), 0));  // DCIF
    click(page, IDC_CC_SET_CHANNEL);
    EXPECT_EQ(g_NeedReboot, 1);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.需要重启后方生效");
    // The notice is given once. The second save finds the flag at 0 and shows the plain success
    // text.
    EXPECT_EQ(g_NeedReboot, 0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxTexts().back(), "参数保存成功.");
    // A device that needs no reboot: the flag is left as it is.
    main_.needReboot = FALSE;
    // Set by hand to 1, so that a store that wrongly cleared the flag would be noticed as well as
    // one that sets it.
    g_NeedReboot = 1;
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_CC_RESOLUTION), 1));
    click(page, IDC_CC_SET_CHANNEL);
    EXPECT_EQ(g_NeedReboot, 1);
    // The decoder tab saves nothing, shows nothing and clears the flag.
    host.m_tabRemoteCfg.SetCurSel(7);
    // SetCurSel sends no selection notification, so the handler is called directly.
    host.OnSelchangeTabRemoteCfg(nullptr, nullptr);
    EXPECT_TRUE(host.m_subDlgMatDecCfg.IsWindowVisible());
    g_NeedReboot = 1;
    // The number of boxes is compared, since the last text would still be that of an earlier save
    // and would prove nothing.
    const size_t boxes = prompts_.boxes.size();
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(prompts_.boxes.size(), boxes);
    EXPECT_EQ(g_NeedReboot, 0);
    // Not logged in: the four buttons are disabled.
    MVNET_Logout_V30(g_DeviceTable[0].loginId);
    g_DeviceTable[0].loginId = -1;
    // The table entry was set to -1 by hand just before; this update makes the host and its page
    // look at it again.
    host.UpdatePage(1);
    for (UINT id : {IDC_BTN_SAVE_PARAM, IDC_BTN_REFRESH, IDC_BTN_REBOOT, IDC_BTN_RESTORE_DEFAULT})
      EXPECT_FALSE(host.GetDlgItem(id)->IsWindowEnabled()) << id;
    EXPECT_FALSE(page.IsWindowEnabled());
  });
}

// --- the channel dialogs ---

// The point of a grid cell (row, column) of 16 pixels in the dialog's client area.
POINT cellPoint(int row, int column) { return {10 + column * 16 + 4, 10 + row * 16 + 4}; }

// One drag from press to release with Ctrl held throughout, because the dialogs draw only with it.
// The points are in the dialog's client area, where the picture begins at (10, 10); subtract that
// to get picture coordinates.
void dragWithCtrl(CWnd& dlg, POINT from, POINT to) {
  mfc::simulate::press(&dlg, from, mfc::simulate::Button::Left, mfc::simulate::kCtrl);
  mfc::simulate::move(&dlg, to, mfc::simulate::kCtrl, true);
  mfc::simulate::release(&dlg, to, mfc::simulate::Button::Left, mfc::simulate::kCtrl);
}

// Carries one drawn rectangle from the mouse to the dialog's cells, the page's record and the
// device. The drawing is also checked on the live picture in between.
TEST_F(RemoteCfg, MotionGridDrawnOverThePreviewIsWhatTheSaveSends) {
  start(recorder());
  login({0, 1});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    click(page, IDC_CC_MOTION_ON);
    // Set inside the hook and checked after the dialog has closed.
    bool shown = false;
    // The hook runs when the page opens the dialog, so it has to be in place before the click on
    // IDC_CC_MOTION_SET, and it must close the dialog itself.
    prompts_.onModal[IDD_DLG_REMOTE_MOTION_DETECT] = [&](CDialog& d) {
      auto& dlg = static_cast<CDlgRemoteMotionDetect&>(d);
      ASSERT_TRUE(dlg.m_preview.running());
      click(dlg, IDC_MD_SET);
      EXPECT_TRUE(dlg.m_bSetting);
      // A fifth rectangle starts the set again with one.
      for (int i = 0; i < 4; ++i) dragWithCtrl(dlg, cellPoint(10, i * 2), cellPoint(11, i * 2 + 1));
      // Four is the most the set holds. These four lie around row 10, so if the next drag did not
      // discard them they would show up in the grid check at the end.
      EXPECT_EQ(dlg.m_iCount, 4);
      // From (62, 46) to (110, 94), which is (52, 36) to (100, 84) in the picture. On the grid of
      // 16 that covers columns 3 to 5 and rows 2 to 4: the cell under the end point is not
      // included.
      dragWithCtrl(dlg, cellPoint(2, 3), cellPoint(5, 6));
      EXPECT_EQ(dlg.m_iCount, 1);
      // Without Ctrl nothing is drawn.
      mfc::simulate::press(&dlg, cellPoint(0, 0));
      EXPECT_EQ(dlg.m_iCount, 1);
      click(dlg, IDC_MD_OK);
      // Show mode draws the stored cells on the pictures the window shows.
      click(dlg, IDC_MD_SHOW);
      EXPECT_FALSE(dlg.m_bSetting);
      CWnd* video = dlg.GetDlgItem(IDC_MD_VIDEO);
      const QRgb shadow = qRgb(160, 160, 160), light = qRgb(255, 255, 255);
      // Frames arrive in their own time, so the picture is grabbed repeatedly for up to ten
      // seconds. Cell (2, 3) starts at x = 48, y = 32, and the pixels tried are (56, 32) on the
      // top edge, (48, 40) on the left one and (56, 47) on the bottom one.
      shown = mfc::pumpUntil([&] {
        // Converted to a format without alpha so that the pixels compare equal to the opaque qRgb
        // values.
        QImage img = video->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (img.width() < 352) return false;
        // Cell (2, 3): the sunken edge's top-left in shadow, bottom-right in highlight.
        return img.pixel(3 * 16 + 8, 2 * 16) == shadow && img.pixel(3 * 16, 2 * 16 + 8) == shadow &&
               img.pixel(3 * 16 + 8, 3 * 16 - 1) == light;
      }, 10000);
      click(dlg, IDC_MD_EXIT);
      EXPECT_FALSE(dlg.m_preview.running());
    };
    click(page, IDC_CC_MOTION_SET);
    EXPECT_TRUE(shown) << "the drawn cells on the preview";
    EXPECT_TRUE(page.channelChanged(0));
    click(page, IDC_CC_SET_CHANNEL);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
  });
  const auto pic = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
  for (int r = 0; r < kMotionRows; ++r)
    for (int c = 0; c < kMotionColumns; ++c) {
      // The single rectangle that was left, with its end row 5 and end column 6 excluded; the
      // other cells must be 0.
      const bool in = r >= 2 && r <= 4 && c >= 3 && c <= 5;
      EXPECT_EQ(pic[kPicMotion + r * kMotionColumns + c], in ? 1 : 0) << r << "," << c;
    }
  EXPECT_EQ(pic[kPicMotion + kMdOn], 1);
  EXPECT_EQ(pic[kPicMotion + kMdPrecision], 1) << "the hidden precision byte as read";
}

// Checks the paint routine alone on a black image, without a device or a window.
TEST_F(RemoteCfg, MotionCellsAreDrawnAsSunkenEdges) {
  QImage img(352, 288, QImage::Format_RGB32);
  img.fill(qRgb(0, 0, 0));
  HDC dc = gdi::createImageDC(&img);
  client::config::PreviewDrawArea::Shapes s;
  // The grid cell of row 2 and column 3. Right and bottom are exclusive, so the highlight is
  // expected at x = 63 and not at 64.
  s.edges.push_back({48, 32, 64, 48});
  s.fills.push_back({100, 100, 110, 110});
  client::config::PreviewDrawArea::paint(dc, s);
  gdi::releaseDC(dc);
  EXPECT_EQ(img.pixel(50, 32), qRgb(160, 160, 160));
  EXPECT_EQ(img.pixel(63, 40), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(56, 40), qRgb(0, 0, 0)) << "the inside stays";
  EXPECT_EQ(img.pixel(105, 105), qRgb(255, 255, 255));
}

// Masks are stored at twice the scale of the 352 x 288 preview. The dialog halves them for display
// and the page gets them doubled again, but only when the dialog is left by its own button.
TEST_F(RemoteCfg, MasksAreHalvedShownAndDoubledStored) {
  start(recorder());
  login({0});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    // Points into the page's own record, so the same pointer shows later whether the dialog's
    // result was copied back.
    uint8_t* masks = page.picture(0).data() + kPicMasks;
    // Four 16-bit values: x 100, y 50, width 201, height 99. Halved with the remainder dropped
    // they are 50, 25, 100 and 49, which gives right = 50 + 100 = 150 and bottom = 25 + 49 = 74.
    wr16(masks, 100);
    wr16(masks + 2, 50);
    wr16(masks + 4, 201);
    wr16(masks + 6, 99);
    click(page, IDC_CC_MASK_ON);
    // Esc: nothing copied back, the channel not marked.
    prompts_.onModal[IDD_DLG_REMOTE_HIDE_AREA] = [&](CDialog& d) {
      auto& dlg = static_cast<CDlgRemoteHideArea&>(d);
      EXPECT_EQ(dlg.m_rects[0].left, 50);
      EXPECT_EQ(dlg.m_rects[0].top, 25);
      EXPECT_EQ(dlg.m_rects[0].right, 150);
      EXPECT_EQ(dlg.m_rects[0].bottom, 74);
      click(dlg, IDC_HA_SET);
      dragWithCtrl(dlg, {26, 26}, {90, 58});
      click(dlg, IDC_HA_OK);
      // The OK before it kept the new rectangle inside the dialog only; leaving with Esc discards
      // it.
      mfc::simulate::key(&dlg, VK_ESCAPE);
    };
    click(page, IDC_CC_MASK_SET);
    EXPECT_EQ(rd16(masks), 100);
    EXPECT_FALSE(page.channelChanged(0));
    prompts_.onModal[IDD_DLG_REMOTE_HIDE_AREA] = [&](CDialog& d) {
      auto& dlg = static_cast<CDlgRemoteHideArea&>(d);
      click(dlg, IDC_HA_SET);
      dragWithCtrl(dlg, {26, 26}, {90, 58});
      EXPECT_EQ(dlg.m_rects[0].left, 16);
      EXPECT_EQ(dlg.m_rects[0].bottom, 48);
      // A drag beyond the preview (in the dialog, below and right of the picture) is held at its
      // edge; one drawn backwards is normalised.
      dragWithCtrl(dlg, {370, 300}, {330, 250});
      // The start point (370, 300) is (360, 290) in the picture and is held at (352, 288). While
      // the dialog is open the rectangle stays as drawn, with left greater than right; the order
      // is put right when it is stored.
      EXPECT_EQ(dlg.m_rects[1].left, 352);
      EXPECT_EQ(dlg.m_rects[1].top, 288);
      click(dlg, IDC_HA_OK);
      // In spite of its name this button hands the rectangles back: after it the record has
      // changed and the channel is marked.
      click(dlg, IDC_HA_CANCEL);
    };
    click(page, IDC_CC_MASK_SET);
    // The drag from (26, 26) to (90, 58) is (16, 16) to (80, 48) in the picture. Doubled, that is
    // x 32, y 32, width 2 x 64 = 128 and height 2 x 32 = 64.
    EXPECT_EQ(rd16(masks), 32);
    EXPECT_EQ(rd16(masks + 2), 32);
    EXPECT_EQ(rd16(masks + 4), 128);
    EXPECT_EQ(rd16(masks + 6), 64);
    // The second mask starts 8 bytes on. Its corners were 320 and 352, so the smaller one becomes
    // x and the difference of 32 the width.
    EXPECT_EQ(rd16(masks + 8), 2 * 320);
    EXPECT_EQ(rd16(masks + 8 + 4), 2 * 32);
    EXPECT_EQ(rd16(masks + 16), 0) << "masks not drawn are zeros";
    EXPECT_TRUE(page.channelChanged(0));
  });
}

// Opening the dialog and confirming without drawing is enough to change an odd coordinate, since
// the area passes through the half-size preview: 101 / 2 = 50, and 50 x 2 = 100.
TEST_F(RemoteCfg, TheTamperAreaIsStoredOnTheGridOfThePreview) {
  start(recorder());
  login({0});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    uint8_t* tamper = page.picture(0).data() + kPicTamper;
    // Stored as off. The dialog then opens on its first sensitivity, and confirming writes 1 for
    // it, since 0 means off.
    wr32(tamper + kTaOn, 0);
    wr16(tamper + kTaX, 101);
    click(page, IDC_CC_TAMPER_ON);
    prompts_.onModal[IDD_DLG_REMOTE_HIDE_ALARM] = [&](CDialog& d) {
      auto& dlg = static_cast<CDlgRemoteHideAlarm&>(d);
      EXPECT_EQ(static_cast<CComboBox*>(dlg.GetDlgItem(IDC_TA_SENSITIVITY))->GetCurSel(), 0);
      click(dlg, IDC_TA_OK);
      click(dlg, IDC_TA_EXIT);
    };
    click(page, IDC_CC_TAMPER_SET);
    EXPECT_EQ(rd16(tamper + kTaX), 100);
    EXPECT_EQ(rd32(tamper + kTaOn), 1u) << "低灵敏度";
    EXPECT_TRUE(page.channelChanged(0));
  });
}

// The refused hour leaves the dialog open, so the hook goes on in the same dialog with a second
// day.
TEST_F(RemoteCfg, VideoLossScheduleFaultKeepsTheDialogOpen) {
  start(recorder());
  login({0});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    click(page, IDC_CC_VIDEO_LOSS_ON);
    uint8_t* week = page.picture(0).data() + kPicVideoLoss + kVlSchedule;
    prompts_.onModal[IDD_DLG_REMOTE_VIDEO_IN_LOST] = [&](CDialog& d) {
      dlgEdit(d, 2110, 25);  // stop hour 25
      click(d, IDC_VL_OK);
      EXPECT_EQ(prompts_.boxTexts().back(), "小时范围在0 -- 24之间");
      // Tuesday chosen: asked about Monday's refused hour first, dropped (否). Tuesday confirmed,
      // then 退出: kept in memory, the channel not marked.
      prompts_.boxAnswers.push_back(IDNO);
      ASSERT_TRUE(mfc::simulate::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(1156)), 1));
      // The mask strips icon and default-button bits, leaving the kind of buttons to compare.
      EXPECT_EQ(prompts_.boxes.back().type & MB_TYPEMASK, UINT(MB_YESNOCANCEL));
      dlgEdit(d, 1189, 7);
      dlgEdit(d, 2110, 9);
      click(d, 1490);
      click(d, IDC_VL_EXIT);
    };
    click(page, IDC_CC_VIDEO_LOSS_SET);
    // A day takes 32 bytes, so Tuesday begins at 32 with the start hour of its first segment; the
    // stop hour follows two bytes later.
    EXPECT_EQ(week[32], 7);
    EXPECT_EQ(week[34], 9);
    EXPECT_FALSE(page.channelChanged(0));
  });
}

// This dialog reads and sends its own record when it is used, so the texts reach the device
// without the page's store or the host's save.
TEST_F(RemoteCfg, OsdTextsGoToTheDeviceCutToTheirWidth) {
  start(recorder());
  login({0});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    prompts_.onModal[IDD_DLG_REMOTE_SHOW_STRING] = [&](CDialog& d) {
      ASSERT_TRUE(mfc::simulate::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_SS_AREA)), 2));
      click(d, IDC_SS_SHOW);
      d.SetDlgItemText(IDC_SS_TEXT, "abc");
      // Keeps the third area in the dialog before another is chosen. The fourth is not stored by
      // this button: OK takes the area being shown along with those already kept.
      click(d, IDC_SS_STORE);
      ASSERT_TRUE(mfc::simulate::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_SS_AREA)), 3));
      click(d, IDC_SS_SHOW);
      d.SetDlgItemText(IDC_SS_TEXT, std::string(50, 'x').c_str());
      click(d, IDC_SS_OK);
      // Set after the first OK has gone through, so the record read below is the one from that
      // successful send. The dialog stays open after both.
      sim_->failRequest(0, MVNET_SET_SHOWSTRING_V30, 1, 1, MVNET_SEND_FAILED);
      click(d, IDC_SS_OK);
      EXPECT_EQ(prompts_.boxTexts().back(), "设置字符参数失败");
      click(d, IDC_SS_CANCEL);
    };
    click(page, IDC_CC_SHOW_STRING);
    const auto rec = sim_->record(0, MVNET_GET_SHOWSTRING_V30, 1);
    // Combo item 2 is area index 2, the third area; item 3 below is the fourth.
    const uint8_t* a3 = rec.data() + showStringArea(2);
    EXPECT_EQ(rd16(a3 + kSsShow), 1);
    EXPECT_EQ(rd16(a3 + kSsLength), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a3 + kSsText), 3), "abc");
    for (size_t i = 3; i < kSsTextSize; ++i) EXPECT_EQ(a3[kSsText + i], 0);
    const uint8_t* a4 = rec.data() + showStringArea(3);
    // The 50 characters are cut to 44, and the last byte is still text. There is no terminator in
    // a full field, so a reader has to use the length.
    EXPECT_EQ(rd16(a4 + kSsLength), 44);
    EXPECT_EQ(a4[kSsText + 43], 'x');
    // A failed read: 确定 stays disabled, so the zeroed record is never sent.
    sim_->failRequest(0, MVNET_GET_SHOWSTRING_V30, 1, 1, MVNET_SEND_FAILED);
    sim_->clearConfigWrites(0);
    prompts_.onModal[IDD_DLG_REMOTE_SHOW_STRING] = [&](CDialog& d) {
      EXPECT_FALSE(d.GetDlgItem(IDC_SS_OK)->IsWindowEnabled());
      click(d, IDC_SS_CANCEL);
    };
    click(page, IDC_CC_SHOW_STRING);
    EXPECT_EQ(prompts_.boxTexts().back(), "获取字符参数失败");
    EXPECT_TRUE(sim_->configWrites(0).empty());
  });
}

// Edits Monday in the dialog and copies it to one other day, then checks the source, the target
// and the day between them.
TEST_F(RemoteCfg, RecordScheduleCopiesWhatIsShown) {
  start(recorder());
  login({0});
  run([&](CDlgRemoteCfg& host) {
    showChannelTab(host);
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    uint8_t* rec = page.recording(0).data();
    prompts_.onModal[IDD_DLG_REMOTE_RECORD_SCHEDULE] = [&](CDialog& d) {
      click(d, IDC_RS_ALL_DAY);  // off: the segments count
      dlgEdit(d, 1189, 8);
      dlgEdit(d, 2110, 12);
      // Item 3 is day index 2, so the list runs one ahead of the day indexes.
      ASSERT_TRUE(mfc::simulate::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_RS_COPY_TO)), 3));
      // Applies the shown hours to Monday; the copy to the chosen day follows as a separate step.
      click(d, IDC_RS_OK);
      click(d, IDC_RS_COPY);
      click(d, IDC_RS_EXIT);
    };
    click(page, IDC_CC_RECORD_SCHEDULE);
    EXPECT_EQ(rd16(rec + recordDay(0)), 0);
    EXPECT_EQ(rec[recordSegment(0, 0)], 8);
    EXPECT_EQ(rec[recordSegment(2, 0) + 2], 12) << "Wednesday";
    // The copy carries the cleared all-day flag as well as the segments; without that the copied
    // hours would not count.
    EXPECT_EQ(rd16(rec + recordDay(2)), 0);
    EXPECT_EQ(rec[recordSegment(1, 0) + 2], 0) << "Tuesday untouched";
    EXPECT_TRUE(page.channelChanged(0));
  });
}

}  // namespace
