// The IP-channel access pane against the simulator: the channel table it shows, a run of
// assign and release steps through its buttons, the save and its reboot question.
#include <dlg_ip_access_cfg.h>
#include <ipdisk_resource.h>

#include "ipdisk_fixture.h"

#include <QLineEdit>

#include <cstring>

namespace {

using namespace ipdisk_tests;
using Row = std::vector<std::string>;

// Drives the pane in a modal frame and checks it in three places: the list's cells, the pane's
// working copy through copy(), and what the simulator received or stored. A test normally calls
// login() before run(), because without a device the pane comes up disabled. Inside run(), type()
// fills the source fields and a button click acts on them. Assign and release change only the
// working copy; the save click sends it. Analogue channels come first in the list, so rows 0 to 3
// are cameras and rows 4 and 5 are channels[0] and channels[1] of the record.
class IpAccess : public IpDiskTest {
 protected:
  // The pane is destroyed once the check returns, so its controls and copy() can be read only
  // inside the lambda. The simulator, main_ and prompts_ outlive it and can be checked afterwards.
  void run(const std::function<void(CDlgIPAccessCfg&)>& check) {
    runPane<CDlgIPAccessCfg>(IDD_DLG_IP_ACCESS, [&](CDlgIPAccessCfg& pane) {
      pane.Refresh();
      check(pane);
    });
  }
  // Only fills the fields: nothing is assigned until IDC_IA_ADD is clicked. User, password and
  // protocol keep what the pane put there.
  static void type(CDlgIPAccessCfg& p, const std::string& address, long port, long channel) {
    p.SetDlgItemText(IDC_IA_ADDRESS, address.c_str());
    p.SetDlgItemInt(IDC_IA_PORT, static_cast<UINT>(port), TRUE);
    p.SetDlgItemInt(IDC_IA_CHANNEL, static_cast<UINT>(channel), TRUE);
  }
  // The simulator's port is known only at run time, so expected rows are built with this. Index 0
  // is the recorder, 1 is cam1 and 2 is cam2.
  std::string port(size_t dev) { return std::to_string(sim_->port(dev)); }
};

TEST_F(IpAccess, TheListShowsAnalogueAndIpChannelsAsTheRecordHasThem) {
  login();
  // Has to be set before run(), whose Refresh() fills the password edit.
  main_.clientSettings.defaultDevicePassword = "secret9";
  run([&](CDlgIPAccessCfg& p) {
    CListCtrl* l = list(p, IDC_IA_LIST);
    ASSERT_EQ(l->GetItemCount(), 6);
    EXPECT_EQ(row(l, 0), (Row{"01", "Camera1", "本地", "0", "0", "是", ""}));
    EXPECT_EQ(row(l, 4), (Row{"05", "IPCamera01", "192.168.1.100", "8000", "1", "在线", "澜岳宏图"}));
    EXPECT_EQ(l->GetItemData(0), 1000u);
    EXPECT_EQ(l->GetItemData(5), 3033u);
    EXPECT_EQ(comboItems(p, IDC_IA_PROTOCOL), (std::vector<std::string>{"澜岳宏图", "松下", "索尼", "ONVIF"}));
    EXPECT_TRUE(enabled(p, IDC_IA_SAVE));
    // The password edit hides what it holds; its start value is the client's setting.
    auto* password = qobject_cast<QLineEdit*>(p.GetDlgItem(IDC_IA_PASSWORD)->widget());
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(caption(p, IDC_IA_PASSWORD), "secret9");
    EXPECT_EQ(caption(p, IDC_IA_USER), "admin");
  });
  // The single entry also proves that one refresh rebuilds the tree node of device 0 once and no
  // other node.
  EXPECT_EQ(main_.rebuiltNodes, std::vector<int>{0});
}

TEST_F(IpAccess, AssignAndReleaseStepsThroughTheButtons) {
  login();
  run([&](CDlgIPAccessCfg& p) {
    CListCtrl* l = list(p, IDC_IA_LIST);
    click(p, IDC_IA_ADD);  // no row chosen yet
    EXPECT_TRUE(boxShown("请选择列表中的通道"));
    // Release IP channel 2 and give it channel 2 of cam1.
    clickRow(l, 5);
    EXPECT_EQ(caption(p, IDC_IA_ADD), "修改");
    EXPECT_TRUE(enabled(p, IDC_IA_DELETE));
    EXPECT_FALSE(enabled(p, IDC_IA_ENABLE));
    click(p, IDC_IA_DELETE);
    EXPECT_EQ(row(l, 5), (Row{"06", "IPCamera02", "0.0.0.0", "0", "0", "否", ""}));
    EXPECT_EQ(caption(p, IDC_IA_ADD), "添加");
    EXPECT_FALSE(enabled(p, IDC_IA_DELETE));
    // Channel 0 is just below the lowest valid channel, 1. The refusal must leave the row
    // released, with device number 0.
    type(p, "127.0.0.1", sim_->port(1), 0);
    click(p, IDC_IA_ADD);
    EXPECT_TRUE(boxShown("参数错误"));
    EXPECT_EQ(p.copy().channels[1].ipDeviceNumber, 0);
    type(p, "127.0.0.1", sim_->port(1), 2);
    click(p, IDC_IA_ADD);
    EXPECT_EQ(row(l, 5), (Row{"06", "IPCamera02", "127.0.0.1", port(1), "2", "是", "澜岳宏图"}));
    // Device numbers count from 1 and 0 means none, so number 2 is devices[1].
    const int cam1 = p.copy().channels[1].ipDeviceNumber;
    EXPECT_EQ(cam1, 2);  // device 2's entry was freed with the release and taken again
    // Modifying IP channel 1 onto the same channel of cam1 is refused and keeps its assignment.
    clickRow(l, 4);
    type(p, "127.0.0.1", sim_->port(1), 2);
    click(p, IDC_IA_ADD);
    EXPECT_TRUE(boxShown("对应IP设备的通道已经被添加"));
    EXPECT_TRUE(logged(2, "ipdev[2]ip[127.0.0.1]exist, chan[2] had added"));
    // A refused change must not release the old source first: channels[0] stays on number 1 and
    // devices[0] keeps its address.
    EXPECT_EQ(p.copy().channels[0].ipDeviceNumber, 1);
    EXPECT_EQ(std::string(p.copy().devices[0].ipAddress), "192.168.1.100");
    // Channel 1 of cam1 shares its device entry; then a host name.
    type(p, "127.0.0.1", sim_->port(1), 1);
    click(p, IDC_IA_ADD);
    EXPECT_TRUE(logged(1, "ipdev[2]ip[127.0.0.1]existed and chan[1] had not been added"));
    EXPECT_EQ(p.copy().channels[0].ipDeviceNumber, 2);
    EXPECT_EQ(p.copy().devices[0].inUse, 0);  // nobody else used IP device 1
    // Row 5 leaves cam1 for a host name, but channels[0] moved onto number 2 above, so devices[1]
    // must survive the move.
    clickRow(l, 5);
    type(p, "cam.example", 8000, 1);
    click(p, IDC_IA_ADD);
    EXPECT_EQ(row(l, 5)[2], "cam.example");
    EXPECT_EQ(p.copy().devices[2 - 1].inUse, 1);  // IP device 2 stays for channel 1
  });
  EXPECT_TRUE(writes(MVNET_SET_IPPARACFG_V31).empty());  // nothing is sent before 保存
}

TEST_F(IpAccess, AChannelOnAnotherSimulatedDeviceIsOnlineAfterSaveAndRefresh) {
  login();
  run([&](CDlgIPAccessCfg& p) {
    CListCtrl* l = list(p, IDC_IA_LIST);
    clickRow(l, 5);
    click(p, IDC_IA_DELETE);
    type(p, "127.0.0.1", sim_->port(2), 2);
    click(p, IDC_IA_ADD);
    // Column 5 is the state. It is taken before the save, to be compared with the state the
    // recorder reports after the refresh.
    const std::string untouched = row(l, 4)[5];
    // Drops boxes from earlier clicks, so the count below covers the save alone.
    prompts_.boxes.clear();
    click(p, IDC_IA_SAVE);
    // The analogue enables did not change: no reboot question.
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "IPC配置设置成功!请刷新!");
    click(p, IDC_IA_REFRESH);
    EXPECT_EQ(row(l, 5)[5], "在线");
    // 192.168.1.100 is no simulated device: the recorder keeps the state its unchanged source had.
    EXPECT_EQ(row(l, 4)[5], untouched);
  });
  EXPECT_EQ(sim_->reboots(0), 0);
}

TEST_F(IpAccess, ChangedAnalogueEnablesAskFirstAndCancelSendsNothing) {
  login();
  run([&](CDlgIPAccessCfg& p) {
    CListCtrl* l = list(p, IDC_IA_LIST);
    clickRow(l, 1);
    EXPECT_EQ(caption(p, IDC_IA_ENABLE), "禁用");
    click(p, IDC_IA_ENABLE);
    EXPECT_EQ(row(l, 1)[5], "否");
    EXPECT_EQ(caption(p, IDC_IA_ENABLE), "启用");
    // One scripted answer serves the first save only; the second save's question gets the default,
    // OK.
    prompts_.boxAnswers = {IDCANCEL};
    click(p, IDC_IA_SAVE);
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].text, "修改模拟通道使能状态,设备将自动重启!");
    EXPECT_EQ(prompts_.boxes[0].caption, "Warning");
    EXPECT_TRUE(writes(MVNET_SET_IPPARACFG_V31).empty());
    // Cancel leaves the table's block as the device has it, while the working copy keeps the
    // change. The second save therefore still finds a difference to send.
    EXPECT_EQ(g_DeviceTable[0].ipParaCfg.analogEnable[1], 1);
    click(p, IDC_IA_SAVE);  // OK this time
    EXPECT_TRUE(boxShown("IPC配置设置成功!请刷新!"));
  });
  // One write for two save clicks: the cancelled one sent nothing.
  ASSERT_EQ(writes(MVNET_SET_IPPARACFG_V31).size(), 1u);
  EXPECT_EQ(sim_->record(0, MVNET_GET_IPPARACFG_V31, 0)[offsetof(MVNET_IPPARACFG_V31, analogEnable) + 1], 0);
  // The reboot may reach the simulator after the save has returned, so the test pumps messages
  // until it is counted.
  EXPECT_TRUE(mfc::pumpUntil([&] { return sim_->reboots(0) == 1; }));
}

TEST_F(IpAccess, AFailedSaveKeepsTheDevicesBlockAndAnUnsupportedDeviceDisablesThePane) {
  login();
  run([&](CDlgIPAccessCfg& p) {
    // The fixture's SetIPParaCfg sends the table's own block, so a save through it puts the new
    // values there first. The comparison after the failure shows that the old bytes are back.
    const MVNET_IPPARACFG_V31 before = g_DeviceTable[0].ipParaCfg;
    clickRow(list(p, IDC_IA_LIST), 5);
    click(p, IDC_IA_DELETE);
    sim_->failRequest(0, MVNET_SET_IPPARACFG_V31, -1, 1, 24);
    click(p, IDC_IA_SAVE);
    EXPECT_TRUE(boxShown("IPC配置设置失败!"));
    EXPECT_EQ(std::memcmp(&before, &g_DeviceTable[0].ipParaCfg, sizeof(before)), 0);
    sim_->setUnsupported(0, MVNET_GET_IPPARACFG_V31);
    p.Refresh();
    EXPECT_FALSE(p.IsWindowEnabled());
    EXPECT_FALSE(enabled(p, IDC_IA_SAVE));
    // A pane disabled by an unsupported read must recover on the next refresh that succeeds.
    sim_->setUnsupported(0, MVNET_GET_IPPARACFG_V31, false);
    p.Refresh();
    EXPECT_TRUE(p.IsWindowEnabled());
  });
}

TEST_F(IpAccess, AllThirtyTwoDevicesInUseRefuseANewAddressAndKeepTheOld) {
  // rec is a copy of the simulator's record and ip points into its bytes, so the edits count only
  // after setRecord, which must come before the pane reads.
  auto rec = sim_->record(0, MVNET_GET_IPPARACFG_V31, 0);
  auto* ip = reinterpret_cast<MVNET_IPPARACFG_V31*>(rec.data());
  for (int k = 0; k < 32; ++k) {
    ip->devices[k].inUse = 1;
    std::snprintf(ip->devices[k].ipAddress, sizeof(ip->devices[k].ipAddress), "10.0.1.%d", k + 1);
  }
  // Sharing matters here: if channels[0] were alone on device 1, moving it would free that entry
  // and the new address would fit. With channels[1] there too, all 32 entries stay taken.
  ip->channels[1] = {1, 1, 2, {}};  // both IP channels on IP device 1
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_IPPARACFG_V31, 0, rec));
  login();
  run([&](CDlgIPAccessCfg& p) {
    clickRow(list(p, IDC_IA_LIST), 4);
    type(p, "10.9.9.9", 8000, 1);
    click(p, IDC_IA_ADD);
    EXPECT_TRUE(boxShown("超过最大可添加的ip设备数目"));
    EXPECT_EQ(p.copy().channels[0].ipDeviceNumber, 1);
    EXPECT_EQ(row(list(p, IDC_IA_LIST), 4)[2], "10.0.1.1");
  });
}

TEST_F(IpAccess, ADecoderOrNoDeviceDisablesThePane) {
  run([&](CDlgIPAccessCfg& p) { EXPECT_FALSE(p.IsWindowEnabled()); });
  login();
  // login() sets the type to 3, so the decoder type has to be written after it.
  g_DeviceTable[0].deviceType = 102;
  run([&](CDlgIPAccessCfg& p) { EXPECT_FALSE(p.IsWindowEnabled()); });
}

}  // namespace
