// The serial page, the dial-up dialog and the transparent serial dialog against the device
// simulator: what is read, what the edits change and exactly what is sent.
#include <dlg_ppp_cfg.h>
#include <dlg_serial_trans.h>

#include <mvnet/channel_records.h>
#include <mvnet/port_alarm_records.h>

#include "port_page_fixture.h"

#include <atomic>
#include <thread>
#include <mfc/simulate.h>

namespace {

using namespace mvnet::portrec;
using mvnet::chanrec::rd16;
using mvnet::chanrec::wr16;

// The simulated device is ready before login(), so a test can alter its records first and have the
// page read them when it opens.
class SerialCfg : public port_tests::PageTest {
 protected:
  // Shows tab 2 and hands over the serial page along with the host. The base class must be named
  // in the call, since this run() hides the one it inherits.
  void run(const std::function<void(CDlgRemoteCfg&, CSubDlgSerialCfg&)>& check) {
    PageTest::run(2, [&](CDlgRemoteCfg& host) { check(host, host.m_subDlgSerialCfg); });
  }
};

// The dial-up part passes through two confirmations: the dialog's own button puts it on the page,
// and the page's 232 button releases it for the save. The record is compared at the end to show
// that nothing besides the user name moved.
TEST_F(SerialCfg, DialUpEditsGoOutOnlyAfterTheirConfirmationAtTheEditedOffsets) {
  login();
  const auto before = sim_->record(0, MVNET_GET_RS232CFG_V30, 0);
  run([&](CDlgRemoteCfg& host, CSubDlgSerialCfg& page) {
    ASSERT_TRUE(page.IsWindowEnabled());
    EXPECT_EQ(combo(page, IDC_SC_BAUD)->GetCurSel(), 9);
    EXPECT_TRUE(enabled(page, IDC_SC_PPP));
    // The hook stays in place for both openings. Its first check expects the device's user name
    // each time, so the second opening also proves that the earlier edit was dropped.
    prompts_.onModal[IDD_DLG_PPP_CFG] = [&](CDialog& dlg) {
      auto& ppp = static_cast<CDlgPPPCfg&>(dlg);
      CString user;
      ppp.GetDlgItemText(IDC_PPP_USER, user);
      EXPECT_EQ(user, CString("ppp"));
      // A confirmation that differs keeps the dialog open and changes nothing.
      ppp.SetDlgItemText(IDC_PPP_USER, "dialer");
      ppp.SetDlgItemText(IDC_PPP_VERIFY, "other");
      click(ppp, IDC_PPP_SET);
      EXPECT_TRUE(boxShown("密码校验不正确！"));
      // m_ppp holds only the dial-up part of the record, so offsets that count from the start of
      // the record are reduced by kPppPart.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(ppp.m_ppp + kPppUser - kPppPart)), "ppp");
      // So does an address text longer than its field.
      ppp.SetDlgItemText(IDC_PPP_VERIFY, "dial");
      // Sixteen characters, one more than the longest dotted IPv4 text.
      ppp.SetDlgItemText(IDC_PPP_REMOTE_IP, "192.168.100.1000");
      click(ppp, IDC_PPP_SET);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(ppp.m_ppp + kPppUser - kPppPart)), "ppp");
      ppp.SetDlgItemText(IDC_PPP_REMOTE_IP, "10.0.0.1");
      // With the confirmation and the length in order this click is accepted and ends the dialog,
      // so no exit click follows.
      click(ppp, IDC_PPP_SET);
    };
    click(page, IDC_SC_PPP);
    sim_->clearConfigWrites(0);
    // Saved without 设置: the user is asked, says no, and is told the dial-up part was not sent.
    prompts_.boxes.clear();
    // Answers are queued before the click, because the question appears while the save is still
    // running.
    prompts_.boxAnswers.push_back(IDNO);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(writes(MVNET_SET_RS232CFG_V30).empty());
    // The question and the result. The result still reports success but adds that unapplied
    // changes were left out.
    EXPECT_EQ(prompts_.boxes.size(), 2u);
    EXPECT_TRUE(boxShown("参数保存成功.页面上未按“确定”应用的修改没有保存"));
    // 否 dropped the dial-up part: the dialog shows the device's again (its hook checks), and only
    // the part set again goes out with 确定.
    click(page, IDC_SC_PPP);
    // Makes sure the hook ran a second time; otherwise its checks would have been skipped
    // silently.
    EXPECT_EQ(std::count(prompts_.modalDialogs.begin(), prompts_.modalDialogs.end(), IDD_DLG_PPP_CFG), 2);
    // This time the dial-up part is applied first, so the save sends it and asks nothing.
    click(page, IDC_SC_SET_232);
    click(host, IDC_BTN_SAVE_PARAM);
    ASSERT_EQ(writes(MVNET_SET_RS232CFG_V30).size(), 1u);
  });
  std::set<size_t> user;
  // All six offsets differ: three letters over "ppp" and three over the zeros behind it. The other
  // fields typed in the dialog equal what the device already had, so they add no offset.
  for (size_t i = kPppUser; i < kPppUser + 6; ++i) user.insert(i);  // "dialer" over "ppp"
  EXPECT_EQ(diff(before, sim_->record(0, MVNET_GET_RS232CFG_V30, 0)), user);
}

// Two separate conditions: the work mode decides about the dial-up button, and the device type
// about the channel, protocol and address controls.
TEST_F(SerialCfg, WorkModeAndDecoderDevicesGateTheirControls) {
  auto rec = sim_->record(0, MVNET_GET_RS232CFG_V30, 0);
  // Put into the record before the page reads it, so the page opens with the dial-up button
  // disabled.
  rec[kRsWorkMode] = 2;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_RS232CFG_V30, 0, rec));
  login(4);  // a decoder
  run([&](CDlgRemoteCfg&, CSubDlgSerialCfg& page) {
    EXPECT_FALSE(enabled(page, IDC_SC_PPP));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_SC_WORK_MODE), 0));
    EXPECT_TRUE(enabled(page, IDC_SC_PPP));
    for (UINT id : {IDC_SC_CHANNEL, IDC_SC_PROTOCOL, IDC_SC_ADDRESS}) EXPECT_FALSE(enabled(page, id)) << id;
    // The button that applies the 485 settings stays usable on a decoder even though three of the
    // controls are not.
    EXPECT_TRUE(enabled(page, IDC_SC_SET_485));
  });
}

// The protocol list is filled from the device's answer. A channel whose stored code is not in that
// list leaves the combo on what it showed before.
TEST_F(SerialCfg, ProtocolsComeFromTheDeviceAndAnUnknownCodeKeepsTheSelection) {
  auto dec = sim_->record(0, MVNET_GET_DECODERCFG_V30, 2);
  // Device channel 2, index 1 on the page; 999 is the code of none of the eight listed protocols.
  wr16(dec.data() + kDecProtocol, 999);
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_DECODERCFG_V30, 2, dec));
  login();
  run([&](CDlgRemoteCfg&, CSubDlgSerialCfg& page) {
    CComboBox* p = combo(page, IDC_SC_PROTOCOL);
    EXPECT_EQ(p->GetCount(), 8);
    EXPECT_EQ(p->GetCurSel(), 3);  // Pelco-p, code 3
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_SC_CHANNEL), 1));
    EXPECT_EQ(page.currentChannel(), 1);
    // Still item 3, carried over from the first channel, although the current channel has changed.
    EXPECT_EQ(p->GetCurSel(), 3);
    CString name;
    // The four analogue channels are items 0 to 3, so item 4 is the first IP channel.
    combo(page, IDC_SC_CHANNEL)->GetLBText(4, name);
    EXPECT_EQ(name, CString("数字通道1"));
  });
}

// Checks the range of the address first, then a copy to all channels, which leaves out both the
// source channel and the IP channel.
TEST_F(SerialCfg, CopyToAllChannelsSkipsIpChannelsAndBadAddressesStoreNothing) {
  login();
  const auto ip0 = sim_->record(0, MVNET_GET_DECODERCFG_V30, 33);
  run([&](CDlgRemoteCfg& host, CSubDlgSerialCfg& page) {
    page.SetDlgItemInt(IDC_SC_ADDRESS, 300);
    click(page, IDC_SC_SET_485);
    EXPECT_TRUE(boxShown("解码器地址应在0到255之间"));
    // The refusal happens before anything is stored, so the channel carries no mark.
    EXPECT_FALSE(page.decoder(0).changed);
    page.SetDlgItemInt(IDC_SC_ADDRESS, 77);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(page, IDC_SC_PROTOCOL), 5));
    combo(page, IDC_SC_COPY_TO)->SetCurSel(0);  // 全部通道
    click(page, IDC_SC_COPY);
    sim_->clearConfigWrites(0);
    // The copy took the values from the controls but did not apply them to the channel shown, so
    // the save asks about them.
    prompts_.boxAnswers.push_back(IDNO);  // the shown channel's own values stay unapplied
    click(host, IDC_BTN_SAVE_PARAM);
    auto w = writes(MVNET_SET_DECODERCFG_V30);
    // Device channels 2, 3 and 4, in that order. Channel 1 is the unapplied source and 33 the IP
    // channel.
    ASSERT_EQ(w.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(w[k].channel, static_cast<int32_t>(k + 2));
  });
  for (int ch : {2, 3, 4}) {
    const auto r = sim_->record(0, MVNET_GET_DECODERCFG_V30, ch);
    EXPECT_EQ(rd16(r.data() + kDecAddress), 77);
    EXPECT_EQ(rd16(r.data() + kDecProtocol), 5);
  }
  EXPECT_EQ(sim_->record(0, MVNET_GET_DECODERCFG_V30, 33), ip0);
}

// Reading and saving treat a failure differently: the read of one channel fails and the rest are
// still read, while a save ends at the first refused write.
TEST_F(SerialCfg, AFailedReadGoesOnAndAFailedSaveKeepsTheMarks) {
  login();
  // Refuses one read, that of device channel 2, which is index 1 below. It has to be set before
  // the page opens.
  sim_->failRequest(0, MVNET_GET_DECODERCFG_V30, 2, 1, 23);
  run([&](CDlgRemoteCfg& host, CSubDlgSerialCfg& page) {
    EXPECT_TRUE(boxShown("获取485串口参数错误！"));
    EXPECT_FALSE(page.decoder(1).valid);
    EXPECT_TRUE(page.decoder(2).valid);
    // Index 32, the IP channel, comes after the failed one and was read all the same.
    EXPECT_TRUE(page.decoder(32).valid);
    click(page, IDC_SC_SET_232);
    click(page, IDC_SC_SET_485);
    // The RS-232 record belongs to the device as a whole and uses channel 0. It is written first,
    // so its failure keeps the decoder records from being sent at all.
    sim_->failRequest(0, MVNET_SET_RS232CFG_V30, 0, 1, 23);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(boxShown("参数保存失败"));
    EXPECT_TRUE(writes(MVNET_SET_DECODERCFG_V30).empty());
    EXPECT_TRUE(page.serial().changed);
    EXPECT_TRUE(page.decoder(0).changed);
    click(host, IDC_BTN_SAVE_PARAM);
    // The list was not cleared between the saves, so it holds the refused write and the repeated
    // one.
    EXPECT_EQ(writes(MVNET_SET_RS232CFG_V30).size(), 2u);
    EXPECT_EQ(writes(MVNET_SET_DECODERCFG_V30).size(), 1u);
    EXPECT_FALSE(page.decoder(0).changed);
  });
}

// --- the transparent serial dialog ---

TEST(SerialTransRows, ReceivedBytesAsTheListShowsThem) {
  // The text column ends at the first zero byte while the hex column shows every byte. Hex values
  // are not padded, so 0 becomes "0x0", and each is followed by a space, the last one too.
  const struct {
    std::vector<uint8_t> bytes;
    const char* content;
    const char* hex;
  } cases[] = {{{0xAB}, "\xAB", "0xab "},
               {{'A', 0, 'B'}, "A", "0x41 0x0 0x42 "},
               {{}, "", ""},
               {{'h', 'i'}, "hi", "0x68 0x69 "}};
  for (const auto& c : cases) {
    // The length is passed separately because the bytes may contain zeros; with length 0 both
    // columns are empty.
    const auto row = CDlgSerialTrans::RowTexts(c.bytes.data(), c.bytes.size(), "t");
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], "t");
    EXPECT_EQ(row[1], c.content);
    EXPECT_EQ(row[2], c.hex);
  }
}

// The dialog is opened directly and not through the serial page; it needs only a logged-in table
// entry.
class SerialTrans : public SerialCfg {
 protected:
  // Runs `check` inside the dialog for device 0.
  void open(const std::function<void(CDlgSerialTrans&)>& check) {
    // The exit click after `check` ends the modal loop, so open() returns once the dialog has
    // closed. Closing does not stop a started channel.
    prompts_.onModal[IDD_DLG_SERIAL_TRANS] = [&](CDialog& dlg) {
      check(static_cast<CDlgSerialTrans&>(dlg));
      click(dlg, IDC_ST_EXIT);
    };
    CDlgSerialTrans dlg;
    // Must be set before DoModal, as the dialog works on this entry of the device table.
    dlg.m_iDeviceIndex = 0;
    dlg.DoModal();
  }
  static CListCtrl* list(CDialog& d) { return static_cast<CListCtrl*>(d.GetDlgItem(IDC_ST_LIST)); }
};

// Sends by each method in turn and compares the bytes the device got, then tries the two extremes
// of length.
TEST_F(SerialTrans, TheThreeSendMethodsDeliverTheTextUnchanged) {
  login();
  open([&](CDlgSerialTrans& dlg) {
    // RS-232: one item, disabled.
    EXPECT_EQ(combo(dlg, IDC_ST_CHANNEL)->GetCount(), 1);
    EXPECT_FALSE(enabled(dlg, IDC_ST_CHANNEL));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(dlg, IDC_ST_TYPE), 1));
    // The second type offers one item for each analogue channel.
    EXPECT_EQ(combo(dlg, IDC_ST_CHANNEL)->GetCount(), 4);
    EXPECT_TRUE(enabled(dlg, IDC_ST_CHANNEL));
    // Item 2 is serial index 3, the number the device reports for the first two sends.
    combo(dlg, IDC_ST_CHANNEL)->SetCurSel(2);
    click(dlg, IDC_ST_START);
    EXPECT_TRUE(boxShown("success to start!"));
    EXPECT_GE(g_DeviceTable[0].serialHandle, 0);
    EXPECT_FALSE(enabled(dlg, IDC_ST_START));
    // One text for each method. The first has characters outside ASCII, so any conversion on the
    // way would alter its bytes.
    const std::string texts[] = {"通道 äöü", "direct", "two-three-two"};
    for (int m = 0; m < 3; ++m) {
      combo(dlg, IDC_ST_METHOD)->SetCurSel(m);
      dlg.SetDlgItemText(IDC_ST_TEXT, texts[m].c_str());
      click(dlg, IDC_ST_SEND);
      // Waiting after each send keeps the order of the received list fixed; data sent through the
      // open channel could otherwise arrive behind a later direct send.
      ASSERT_TRUE(sim_->waitForSerialReceived(0, m + 1, 5000));  // the channel's data comes apart
    }
    auto got = sim_->serialReceived(0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].viaChannel);
    EXPECT_EQ(got[0].serialIndex, 3);
    // The second method goes straight to the chosen 485 index, the third to RS-232, reported as
    // type 1.
    EXPECT_EQ(got[1].serialType, 2);
    EXPECT_EQ(got[1].serialIndex, 3);
    EXPECT_EQ(got[2].serialType, 1);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(std::string(got[m].bytes.begin(), got[m].bytes.end()), texts[m]);

    // A text over 1,016 bytes is cut; an empty one goes out with length 0.
    combo(dlg, IDC_ST_METHOD)->SetCurSel(2);
    dlg.SetDlgItemText(IDC_ST_TEXT, std::string(1100, 'x').c_str());
    click(dlg, IDC_ST_SEND);
    dlg.SetDlgItemText(IDC_ST_TEXT, "");
    click(dlg, IDC_ST_SEND);
    // Three earlier sends and these two; the empty one counts as a delivery of its own.
    ASSERT_TRUE(sim_->waitForSerialReceived(0, 5, 5000));
    got = sim_->serialReceived(0);
    EXPECT_EQ(got[3].bytes.size(), 1016u);
    EXPECT_EQ(got[4].bytes.size(), 0u);
    click(dlg, IDC_ST_STOP);
    EXPECT_EQ(g_DeviceTable[0].serialHandle, -1);
    EXPECT_TRUE(boxShown("停止通明通道成功"));
  });
}

// Received chunks are matched against the serial handle in the device table, and one that belongs
// to another handle is dropped. The second half replaces the channel from a new dialog.
TEST_F(SerialTrans, PushedDataShowsAsRowsOfTheDevicesChannelOnly) {
  login();
  open([&](CDlgSerialTrans& dlg) {
    click(dlg, IDC_ST_START);
    const LONG h = g_DeviceTable[0].serialHandle;
    ASSERT_GE(h, 0);
    // The start returns before the device has seen the link, and a push made earlier would find
    // nobody to deliver to.
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_->serialLinks(0) == 1; }, 5000));
    // A zero in the middle and a byte outside ASCII: the text column stops after "OK", the hex
    // column shows all four.
    const uint8_t data[] = {'O', 'K', 0, 0xAB};
    ASSERT_EQ(sim_->pushSerial(0, 1, data), 1);
    ASSERT_TRUE(mfc::pumpUntil([&] { return list(dlg)->GetItemCount() == 1; }, 5000));
    EXPECT_EQ(list(dlg)->GetItemText(0, 1), CString("OK"));
    EXPECT_EQ(list(dlg)->GetItemText(0, 2), CString("0x4f 0x4b 0x0 0xab "));
    // A chunk of a handle that is no longer the device's shows nothing.
    g_DeviceTable[0].serialHandle = h + 1000;
    // The device still delivers to its one link; it is the dialog that has to ignore the data.
    ASSERT_EQ(sim_->pushSerial(0, 1, data), 1);
    // There is no event to wait for when nothing should happen, so messages are pumped for a fixed
    // time.
    mfc::processEvents(200);
    EXPECT_EQ(list(dlg)->GetItemCount(), 1);
    // The real handle is put back, since the next dialog has to close this channel when it starts
    // its own.
    g_DeviceTable[0].serialHandle = h;
  });
  // Closing does not stop the channel; a new dialog replaces it, closing the old one first.
  EXPECT_EQ(sim_->serialLinks(0), 1);
  open([&](CDlgSerialTrans& dlg) {
    EXPECT_TRUE(enabled(dlg, IDC_ST_START));
    // A new dialog does not take over the channel left open: it begins as stopped although the
    // handle is still in the table.
    EXPECT_FALSE(enabled(dlg, IDC_ST_STOP));
    click(dlg, IDC_ST_START);
    EXPECT_GE(g_DeviceTable[0].serialHandle, 0);
    auto events = [&](mvdevsim::Event::Kind k) {
      auto e = sim_->events(0);
      return std::count_if(e.begin(), e.end(), [&](const auto& x) { return x.kind == k; });
    };
    // Events were not cleared, so the first dialog's opening is counted too. Two opened and one
    // closed leaves the single link checked below.
    ASSERT_TRUE(mfc::pumpUntil([&] { return events(mvdevsim::Event::SerialOpened) == 2; }, 5000));
    EXPECT_TRUE(mfc::pumpUntil([&] { return events(mvdevsim::Event::SerialClosed) == 1; }, 5000));
    EXPECT_EQ(sim_->serialLinks(0), 1);
    click(dlg, IDC_ST_STOP);
  });
  EXPECT_TRUE(mfc::pumpUntil([&] { return sim_->serialLinks(0) == 0; }, 5000));
}

TEST_F(SerialTrans, ClosingWhileDataFloodsInIsSafe) {
  login();
  std::atomic<bool> stop{false};
  // Declared outside the dialog's scope so that the thread goes on pushing while the dialog closes
  // and can be joined afterwards.
  std::thread flood;
  open([&](CDlgSerialTrans& dlg) {
    click(dlg, IDC_ST_START);
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_->serialLinks(0) == 1; }, 5000));
    flood = std::thread([&] {
      const uint8_t data[] = {'x', 'y'};
      while (!stop) sim_->pushSerial(0, 1, data);
    });
    // Waits until rows are really coming in, so the exit click falls into the middle of the
    // traffic.
    ASSERT_TRUE(mfc::pumpUntil([&] { return list(dlg)->GetItemCount() > 10; }, 5000));
  });  // closed with 退出 while chunks keep coming
  mfc::processEvents(100);  // wake-ups posted to the closed dialog find nobody
  // The flag has to be set before the join, or the loop in the thread would not end.
  stop = true;
  flood.join();
  EXPECT_GE(g_DeviceTable[0].serialHandle, 0);  // the channel stays open
  // The dialog is gone, so the channel is stopped through the library, and the handle is reset to
  // -1, which stands for no open channel.
  EXPECT_TRUE(MVNET_SerialStop(g_DeviceTable[0].serialHandle));
  g_DeviceTable[0].serialHandle = -1;
}

// The first method needs a started channel. Without one the send fails with a box and a log line
// of level 2 that gives the serial index, counted from 1.
TEST_F(SerialTrans, FailuresAreLoggedAndBoxed) {
  login();
  open([&](CDlgSerialTrans& dlg) {
    combo(dlg, IDC_ST_METHOD)->SetCurSel(0);  // no channel open
    dlg.SetDlgItemText(IDC_ST_TEXT, "x");
    click(dlg, IDC_ST_SEND);
    EXPECT_TRUE(boxShown("发送失败"));
    EXPECT_EQ(main_.logs.back().text, "MVNET_SerialSend serial index[1]");
    EXPECT_EQ(main_.logs.back().level, 2);
  });
}

// The program's stop ends the dialog with EndDialog, past 退出: the receiver is gone with the
// window, while data keeps arriving, so the library thread never reaches a destroyed window.
TEST_F(SerialTrans, EndedByTheProgramsStopWhileDataFloodsInTheDialogNoLongerReceives) {
  login();
  std::atomic<bool> stop{false};
  std::thread flood;
  {
    // Built here and not through open(), because the hook must end the dialog without the exit
    // click and needs the object's address for comparison.
    CDlgSerialTrans dlg;
    dlg.m_iDeviceIndex = 0;
    prompts_.onModal[IDD_DLG_SERIAL_TRANS] = [&](CDialog& d) {
      click(d, IDC_ST_START);
      ASSERT_TRUE(mfc::pumpUntil([&] { return sim_->serialLinks(0) == 1; }, 5000));
      flood = std::thread([&] {
        const uint8_t data[] = {'x', 'y'};
        while (!stop) sim_->pushSerial(0, 1, data);
      });
      ASSERT_TRUE(mfc::pumpUntil([&] { return list(d)->GetItemCount() > 10; }, 5000));
      // While it is open, the dialog is registered as the receiver of the library's data.
      EXPECT_EQ(CDlgSerialTrans::ReceivingDialog(), &dlg);
      d.EndDialog(IDCANCEL);  // as the stop signal ends every modal dialog
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(CDlgSerialTrans::ReceivingDialog(), nullptr) << "the window is gone, the receiver too";
    // The flood is still running and the object still exists, but its window does not. Whatever
    // was posted to it is worked off here.
    mfc::processEvents(100);
  }
  stop = true;
  // If an assertion in the hook returned early the thread was not started, and joining it would
  // throw.
  if (flood.joinable()) flood.join();
  EXPECT_TRUE(MVNET_SerialStop(g_DeviceTable[0].serialHandle));
  g_DeviceTable[0].serialHandle = -1;
}

}  // namespace
