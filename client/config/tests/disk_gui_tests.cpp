// The disk pane, the disk format dialog and the device work state dialog against the simulator.
#include <dlg_device_state.h>
#include <dlg_format_hd.h>
#include <dlg_harddisk_cfg.h>
#include <ipdisk_resource.h>

#include <mvnet/channel_records.h>

#include "ipdisk_fixture.h"

#include <mvdevsim/sim.h>
#include <mfc/simulate.h>

namespace {

using namespace ipdisk_tests;
using Row = std::vector<std::string>;

// Shared helpers for the disk tests. Dialogs are driven with simulated clicks, and results are
// read back from sim_, so a test can compare what the screen shows with what the device holds.
class Disks : public IpDiskTest {
 protected:
  // RefreshPage runs before `check`, so a test must change the simulator's records or set up its
  // failures before it calls this.
  void run(const std::function<void(CDlgHardDiskCfg&)>& check) {
    runPane<CDlgHardDiskCfg>(IDD_DLG_HARDDISK_CFG, [&](CDlgHardDiskCfg& pane) {
      pane.RefreshPage();
      check(pane);
    });
  }
  // Opens a modal dialog, runs `check` in it and closes it with its exit button.
  template <typename Dialog>
  void open(Dialog& dlg, UINT id, UINT exitButton, const std::function<void(Dialog&)>& check) {
    // Registered before DoModal, which does not return until the dialog has ended. A failed ASSERT
    // in `check` returns from that lambda alone, so the exit click below still runs and the test
    // cannot hang in the dialog.
    prompts_.onModal[id] = [&](CDialog& d) {
      check(static_cast<Dialog&>(d));
      // A `check` that has already closed the dialog leaves no window, and so no exit button to
      // click.
      if (d.GetSafeHwnd()) click(d, exitButton);
    };
    dlg.DoModal();
  }
  // The format dialog's 5-second poll, with the device's answers in between.
  static void poll() {
    // Its callers switch to the manual clock first. Advancing the clock makes the timer due, and
    // handling events then lets it fire.
    win::clock::advance(5000);
    mfc::processEvents(20);
  }
  // Counts over all events the simulator returns for device 0 and resets nothing, so tests compare
  // running totals.
  size_t formatRequests() {
    size_t n = 0;
    for (const auto& e : sim_->events(0))
      if (e.kind == mvdevsim::Event::DeviceRequest && e.command == 81) ++n;
    return n;
  }
};

// OK and 设置 do different work here: OK stores the controls in the pane's own copy of the record,
// and 设置 is what writes to the device.
TEST_F(Disks, ThePaneListsTheDisksAndOkWithoutARowEditsTheFirstEntry) {
  login();
  run([&](CDlgHardDiskCfg& p) {
    CListCtrl* l = list(p, IDC_HD_LIST);
    ASSERT_EQ(l->GetItemCount(), 3);
    EXPECT_EQ(row(l, 1), (Row{"1", "500000MB", "249000MB", "正常", "1", "普通"}));
    EXPECT_EQ(comboItems(p, IDC_HD_NUMBER), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(combo(p, IDC_HD_GROUP)->GetCount(), 16);
    click(p, IDC_HD_ATTR_READONLY);
    // The combo counts from 0 and hdGroup from 1, so item 4 is stored as group 5.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(p, IDC_HD_GROUP), 4));
    click(p, IDC_HD_OK);
    EXPECT_EQ(p.disks().hd[0].hdAttr, 2);
    EXPECT_EQ(p.disks().hd[0].hdGroup, 5u);
    // The edit is in p.disks() only; the device has received nothing yet.
    EXPECT_TRUE(writes(MVNET_SET_HDCFG).empty());
    // A row click takes that disk's values into the controls; 设置 sends the whole record.
    clickRow(l, 2);
    EXPECT_EQ(combo(p, IDC_HD_NUMBER)->GetCurSel(), 2);
    EXPECT_EQ(combo(p, IDC_HD_GROUP)->GetCurSel(), 0);
    EXPECT_EQ(p.IsDlgButtonChecked(IDC_HD_ATTR_NORMAL), BST_CHECKED);
    // OK is not clicked after this choice, so 设置 itself has to take it into disk 2's entry. The
    // hdAttr of 1 checked at the end shows that it did.
    click(p, IDC_HD_ATTR_REDUNDANT);
    click(p, IDC_HD_SET);
    EXPECT_TRUE(boxShown("保存参数成功,请重启!"));
  });
  // Read from the device after the pane has closed. Disk 0 carries the edit made with OK, disk 2
  // the one taken by 设置, and both went out in a single write.
  const auto rec = sim_->record(0, MVNET_GET_HDCFG, 0);
  const auto* hd = reinterpret_cast<const MVNET_HDCFG*>(rec.data());
  EXPECT_EQ(hd->hd[0].hdAttr, 2);
  EXPECT_EQ(hd->hd[0].hdGroup, 5u);
  EXPECT_EQ(hd->hd[2].hdAttr, 1);
  EXPECT_EQ(writes(MVNET_SET_HDCFG).size(), 1u);
}

TEST_F(Disks, GroupChannelsFollowAllChanAndGoOutWithTheGroupButton) {
  login();
  run([&](CDlgHardDiskCfg& p) {
    CListCtrl* l = list(p, IDC_HD_CHANNELS);
    // Row 0 is All Chan, rows 1 to 4 are channels[0] to channels[3], and rows 5 and 6 are
    // channels[32] and channels[33]. Row 2 is therefore channels[1], and the first IP camera is
    // row 5.
    ASSERT_EQ(l->GetItemCount(), 7);
    EXPECT_EQ(row(l, 0)[0], "All Chan");
    EXPECT_EQ(row(l, 5)[0], "IPCamera1");
    EXPECT_TRUE(l->GetCheck(0));
    EXPECT_TRUE(p.allChannels());
    clickRow(l, 2);  // Camera2 leaves group 1
    EXPECT_FALSE(l->GetCheck(2));
    EXPECT_EQ(p.groups().groups[0].channels[1], 0);
    ASSERT_TRUE(cfgtest::clickListBox(l, 2));  // and comes back, on its box: toggled once
    EXPECT_TRUE(l->GetCheck(2));
    EXPECT_EQ(p.groups().groups[0].channels[1], 1);
    ASSERT_TRUE(cfgtest::clickListBox(l, 2));
    EXPECT_FALSE(l->GetCheck(2));
    EXPECT_EQ(p.groups().groups[0].channels[1], 0);
    // This click turns everything off and the next one turns everything on, so All Chan was still
    // on here although Camera2 had been taken out.
    clickRow(l, 0);  // All Chan: off for every channel
    EXPECT_FALSE(p.allChannels());
    for (int r = 0; r < 7; ++r) EXPECT_FALSE(l->GetCheck(r)) << r;
    EXPECT_EQ(p.groups().groups[0].channels[32], 0);
    clickRow(l, 0);
    for (int r = 0; r < 7; ++r) EXPECT_TRUE(l->GetCheck(r)) << r;
    // Takes out the second IP camera alone: the device's record must end with channels[33] at 0
    // while channels[0] and channels[32] stay 1.
    clickRow(l, 6);
    click(p, IDC_HD_GROUP_SET);
    EXPECT_TRUE(boxShown("保存参数成功,请重启!"));
    // Group 2 records nothing: its All Chan is off.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(p, IDC_HD_GROUP_NUMBER), 1));
    EXPECT_FALSE(p.allChannels());
    EXPECT_FALSE(l->GetCheck(0));
  });
  const auto rec = sim_->record(0, MVNET_GET_HDGROUP_CFG, 0);
  const auto* g = reinterpret_cast<const MVNET_HDGROUP_CFG*>(rec.data());
  EXPECT_EQ(g->groups[0].channels[0], 1);
  EXPECT_EQ(g->groups[0].channels[33], 0);
  EXPECT_EQ(g->groups[0].channels[32], 1);
}

TEST_F(Disks, AnUnsupportedDiskReadDisablesThePaneAndNothingIsWritten) {
  login();
  sim_->setUnsupported(0, MVNET_GET_HDCFG);
  run([&](CDlgHardDiskCfg& p) {
    EXPECT_FALSE(p.IsWindowEnabled());
    EXPECT_FALSE(enabled(p, IDC_HD_OK));
    EXPECT_FALSE(enabled(p, IDC_HD_SET));
    EXPECT_TRUE(logged(2, "MVNET_GET_HDCFG"));
    // Called directly because a disabled button takes no click: the handlers themselves must
    // refuse to send a record that was never read.
    p.OnBtnSetDisk();
    p.OnBtnSetGroup();
  });
  EXPECT_TRUE(writes(MVNET_SET_HDCFG).empty());
  EXPECT_TRUE(writes(MVNET_SET_HDGROUP_CFG).empty());
}

TEST_F(Disks, TwoFormatsArePolledTogetherAndABusyDiskIsRefused) {
  login();
  // With the manual clock the dialog's timer fires when poll() advances it, not while the steps in
  // between are running.
  win::clock::useManual(1000, 1772874302000LL);
  // So slow that both formats are still at 0 after the first poll, which keeps the two disks busy
  // for the refusals below.
  sim_->setFormatPaceMs(0, 1000000);
  CDlgFormatHD dlg;
  dlg.m_iDeviceIndex = 0;
  dlg.m_iDiskCount = 3;
  open<CDlgFormatHD>(dlg, IDD_DLG_FORMAT_HD, IDC_FH_EXIT, [&](CDlgFormatHD& d) {
    EXPECT_EQ(comboItems(d, IDC_FH_DISK), (std::vector<std::string>{"全部硬盘", "硬盘0", "硬盘1", "硬盘2"}));
    // Item 0 is all disks, so item 1 is disk 0 and item 2 is disk 1.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(d, IDC_FH_DISK), 1));
    click(d, IDC_FH_FORMAT);
    EXPECT_EQ(prompts_.boxes.at(0).text, "确定要格式化硬盘?");
    EXPECT_EQ(prompts_.boxes.at(0).caption, "Warning");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(d, IDC_FH_DISK), 2));
    click(d, IDC_FH_FORMAT);
    EXPECT_TRUE(d.formatting(0));
    EXPECT_TRUE(d.formatting(1));
    EXPECT_EQ(caption(d, IDC_FH_STATUS), "状态：正在格式化硬盘，请等待......");
    click(d, IDC_FH_FORMAT);  // disk 1 again
    EXPECT_TRUE(boxShown("硬盘正在格式化,不能启动操作"));
    EXPECT_TRUE(logged(2, "MVNET_FormatDisk 1"));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(d, IDC_FH_DISK), 0));
    // The request for all disks fails as a whole, and formattingAll() must stay false, or the
    // dialog would watch a format that never started.
    click(d, IDC_FH_FORMAT);  // all disks while two run
    EXPECT_TRUE(logged(2, "MVNET_FormatDisk All"));
    EXPECT_FALSE(d.formattingAll());
    poll();
    // One poll asks for both disks. They share one status line, which ends up naming disk 1.
    EXPECT_TRUE(logged(1, "MVNET_GetFormatProgress  disk0 [0]"));
    EXPECT_TRUE(logged(1, "MVNET_GetFormatProgress  disk1 [0]"));
    EXPECT_EQ(caption(d, IDC_FH_STATUS), "状态：正在格式化硬盘1");
    // With no pace left both running formats are complete by the next poll, so one poll reports
    // both ends.
    sim_->setFormatPaceMs(0, 0);
    poll();
    EXPECT_FALSE(d.formatting(0));
    EXPECT_FALSE(d.formatting(1));
    EXPECT_EQ(caption(d, IDC_FH_STATUS), "状态：硬盘格式化成功");
    EXPECT_EQ(static_cast<CProgressCtrl*>(d.GetDlgItem(IDC_FH_PROGRESS))->GetPos(), 100);
  });
  // A formatted disk has all its capacity free. Disk 1 shows that the format took place, and disk
  // 2 that a disk not chosen kept its data.
  const auto rec = sim_->record(0, MVNET_GET_HDCFG, 0);
  const auto* hd = reinterpret_cast<const MVNET_HDCFG*>(rec.data());
  EXPECT_EQ(hd->hd[1].freeSpaceMB, hd->hd[1].capacityMB);
  EXPECT_NE(hd->hd[2].freeSpaceMB, hd->hd[2].capacityMB);
}

TEST_F(Disks, FormattingAllEndsAbnormallyOnDemandAndCancelFormatsNothing) {
  login();
  win::clock::useManual(1000, 1772874302000LL);
  sim_->setFormatPaceMs(0, 0);
  // Makes disk 1 the one that fails, which is the disk the final status text has to name.
  sim_->failFormat(0, 1);
  CDlgFormatHD dlg;
  dlg.m_iDeviceIndex = 0;
  open<CDlgFormatHD>(dlg, IDD_DLG_FORMAT_HD, IDC_FH_EXIT, [&](CDlgFormatHD& d) {
    // Serves the first click's question only. The second click gets the default answer, with which
    // the format starts. No disk is chosen in the combo, so both clicks mean all disks.
    prompts_.boxAnswers = {IDCANCEL};
    click(d, IDC_FH_FORMAT);
    EXPECT_EQ(formatRequests(), 0u);
    EXPECT_FALSE(d.formattingAll());
    click(d, IDC_FH_FORMAT);
    EXPECT_TRUE(d.formattingAll());
    EXPECT_FALSE(enabled(d, IDC_FH_FORMAT));
    poll();
    EXPECT_FALSE(d.formattingAll());
    EXPECT_TRUE(enabled(d, IDC_FH_FORMAT));
    EXPECT_EQ(caption(d, IDC_FH_STATUS), "状态：格式化异常,状态未知, 硬盘1");
  });
  // Formatting all disks is a single request, not one for each disk, and the cancelled click added
  // none.
  EXPECT_EQ(formatRequests(), 1u);
}

TEST_F(Disks, WithoutTheDiskRecordTheDialogOffersDisksByCountAndEscStopsWatching) {
  login();
  win::clock::useManual(1000, 1772874302000LL);
  sim_->setFormatPaceMs(0, 1000000);
  // Without the record the list is built from m_iDiskCount: 2 gives the entry for all disks, then
  // disks 0 and 1.
  sim_->failRequest(0, MVNET_GET_HDCFG, -1, 1, 23);
  CDlgFormatHD dlg;
  dlg.m_iDeviceIndex = 0;
  dlg.m_iDiskCount = 2;
  // Not through open(), because Esc has to end the dialog and the result of DoModal is checked.
  prompts_.onModal[IDD_DLG_FORMAT_HD] = [&](CDialog& dd) {
    auto& d = static_cast<CDlgFormatHD&>(dd);
    EXPECT_EQ(comboItems(d, IDC_FH_DISK), (std::vector<std::string>{"全部硬盘", "硬盘0", "硬盘1"}));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(combo(d, IDC_FH_DISK), 2));
    click(d, IDC_FH_FORMAT);
    EXPECT_TRUE(d.formatting(1));
    mfc::simulate::key(&d, VK_ESCAPE);
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Closing clears the dialog's own mark for disk 1, although the format itself is not stopped.
  EXPECT_FALSE(dlg.formatting(1));
  EXPECT_EQ(sim_->formatsRunning(0), 1);  // the device goes on formatting
}

class WorkState : public Disks {};

TEST_F(WorkState, RowsMatchTheDevicesWorkStateAndRefreshReadsAgain) {
  login();
  // Channel numbers count from 1 here and in setSignalLost, while list rows count from 0: channel
  // 2 is row 1 and channel 3 is row 2.
  ASSERT_TRUE(MVNET_StartDVRRecord(g_DeviceTable[0].loginId, 2, 0));
  sim_->setSignalLost(0, 3, true);
  CDlgDeviceState dlg;
  dlg.m_lLoginID = g_DeviceTable[0].loginId;
  open<CDlgDeviceState>(dlg, IDD_DLG_DEVICE_STATE, IDC_WS_EXIT, [&](CDlgDeviceState& d) {
    auto ws = std::make_unique<DEVICE_WORK_STATE>();
    // A separate read of the same device supplies the expected numbers, so the rows are compared
    // with live values and not with constants.
    ASSERT_TRUE(MVNET_GetDVRWorkState_V30(g_DeviceTable[0].loginId, ws.get()));
    CListCtrl* chans = list(d, IDC_WS_CHANNELS);
    CListCtrl* disks = list(d, IDC_WS_DISKS);
    // This list has no All Chan row, so the first IP camera, channels[32], is row 4 and not row 5
    // as in the disk group's list.
    ASSERT_EQ(chans->GetItemCount(), 6);
    EXPECT_EQ(row(chans, 1), (Row{"Camera2", "录像", "正常", "正常", "0", "0", "", "0"}));
    EXPECT_EQ(row(chans, 2)[2], "信号丢失");
    EXPECT_EQ(row(chans, 4)[0], "IPCamera1");
    EXPECT_EQ(row(chans, 4)[7], std::to_string(ws->channels[32].ipLinkCount));
    ASSERT_EQ(disks->GetItemCount(), 33);
    // All 33 disk entries get a row, present or not. One with capacity 0 has an empty state, and
    // names count from 1, so entry 0 is 硬盘01.
    for (int k = 0; k < 33; ++k) {
      const auto r = row(disks, k);
      char name[16];
      std::snprintf(name, sizeof(name), "硬盘%02d", k + 1);
      EXPECT_EQ(r[0], name);
      EXPECT_EQ(r[1], std::to_string(ws->disks[k].capacity));
      EXPECT_EQ(r[2], std::to_string(ws->disks[k].freeSpace));
      EXPECT_EQ(r[3], ws->disks[k].capacity ? "活动" : "") << k;
    }
    EXPECT_EQ(caption(d, IDC_WS_STATE), "正常");
    EXPECT_EQ(caption(d, IDC_WS_ADDRESS), "127.0.0.1");
    EXPECT_EQ(caption(d, IDC_WS_LINKS), "0");
    sim_->setDeviceState(0, 1);
    main_.curDevice = -1;  // the tree moved on: 刷新 still reads the dialog's device
    click(d, IDC_WS_REFRESH);
    EXPECT_EQ(caption(d, IDC_WS_STATE), "CPU占用率太高,超过85%");
    EXPECT_EQ(list(d, IDC_WS_DISKS)->GetItemCount(), 33);
  });
}

TEST_F(WorkState, AUserWithoutTheStatusRightGetsTheFailureBox) {
  auto table = sim_->record(0, MVNET_GET_USERCFG_V30, 0);
  // Changed in the device's record before the login below, so the guest session starts without the
  // right.
  table[mvnet::chanrec::userEntry(1) + 84] = 0;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_USERCFG_V30, 0, table));
  login("guest", "guest1");
  CDlgDeviceState dlg;
  dlg.m_lLoginID = g_DeviceTable[0].loginId;
  open<CDlgDeviceState>(dlg, IDD_DLG_DEVICE_STATE, IDC_WS_EXIT, [&](CDlgDeviceState& d) {
    // The failed read does not keep the dialog from opening: the box appears, and the disk list
    // stays without rows.
    EXPECT_TRUE(boxShown("获取设备状态失败!"));
    EXPECT_TRUE(logged(2, "MVNET_GetDVRWorkState_V30"));
    EXPECT_EQ(list(d, IDC_WS_DISKS)->GetItemCount(), 0);
  });
}

// After 刷新 the attribute radios show the first disk's attribute, so that 设置 at once sends
// what the screen shows and not an attribute chosen for another disk before.
TEST_F(Disks, ARefreshShowsTheFirstDisksAttributeAndSetSendsIt) {
  login();
  auto rec = sim_->record(0, MVNET_GET_HDCFG, 0);
  // Gives the first disk an attribute that neither disk 2 nor the read-only choice below has, so a
  // radio left over from either would show.
  reinterpret_cast<MVNET_HDCFG*>(rec.data())->hd[0].hdAttr = 1;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_HDCFG, 0, rec));
  run([&](CDlgHardDiskCfg& p) {
    EXPECT_EQ(p.IsDlgButtonChecked(IDC_HD_ATTR_REDUNDANT), BST_CHECKED);
    clickRow(list(p, IDC_HD_LIST), 2);
    click(p, IDC_HD_ATTR_READONLY);
    // The choice not taken is asked about first; 否 reads the device again.
    prompts_.boxAnswers.push_back(IDNO);
    click(p, IDC_HD_REFRESH);
    EXPECT_TRUE(boxShown("页面上的修改还没有用“设置”保存，重新读取页面会丢失这些修改。\n是：先保存；否：放弃这些修改；取消：留在本页。"));
    EXPECT_EQ(p.IsDlgButtonChecked(IDC_HD_ATTR_READONLY), BST_UNCHECKED);
    EXPECT_EQ(p.IsDlgButtonChecked(IDC_HD_ATTR_REDUNDANT), BST_CHECKED);
    // No row has been clicked since the refresh, so 设置 applies the radios to the first disk. A
    // read-only choice left on screen would have been sent as hd[0].hdAttr 2.
    click(p, IDC_HD_SET);
    EXPECT_TRUE(boxShown("保存参数成功,请重启!"));
  });
  const auto w = writes(MVNET_SET_HDCFG);
  // One write in all: answering 否 sent nothing.
  ASSERT_EQ(w.size(), 1u);
  const auto* hd = reinterpret_cast<const MVNET_HDCFG*>(w[0].bytes.data());
  EXPECT_EQ(hd->hd[0].hdAttr, 1);
  EXPECT_EQ(hd->hd[2].hdAttr, 0);
}

// On a device with more than 32 channels in all, the channels from index 32 are IP cameras in the
// disk group's channel list and the work state, as everywhere else.
TEST_F(Disks, IpChannelsOfALargeDeviceAreNamedAsIpCameras) {
  login();
  // Changes the client's table alone, so the row counts stay as before. Index 32 is now below
  // channelCount, and comparing the index with that count would wrongly make it an analog channel.
  g_DeviceTable[0].channelCount = 36;
  run([&](CDlgHardDiskCfg& p) {
    CListCtrl* l = list(p, IDC_HD_CHANNELS);
    ASSERT_EQ(l->GetItemCount(), 7);
    EXPECT_EQ(row(l, 5)[0], "IPCamera1");
    EXPECT_EQ(row(l, 6)[0], "IPCamera2");
  });
  CDlgDeviceState dlg;
  dlg.m_lLoginID = g_DeviceTable[0].loginId;
  open<CDlgDeviceState>(dlg, IDD_DLG_DEVICE_STATE, IDC_WS_EXIT, [&](CDlgDeviceState& d) {
    CListCtrl* chans = list(d, IDC_WS_CHANNELS);
    ASSERT_EQ(chans->GetItemCount(), 6);
    EXPECT_EQ(row(chans, 4)[0], "IPCamera1");
    EXPECT_EQ(row(chans, 5)[0], "IPCamera2");
  });
}

}  // namespace
