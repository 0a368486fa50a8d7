// The device page: what it shows of the device, network and scale records, which applies it
// refuses, and exactly what 保存参数 sends.
#include "device_pages_fixture.h"

#include <mvnet/channel_records.h>
#include <mvnet/device_records.h>

#include <cstring>

namespace devpages {
namespace {

using mvnet::chanrec::rd16;
using mvnet::chanrec::wr32;
namespace net = mvnet::netcfg;

// An empty frame under the id that the DevicePages constructor passes on; the host dialog is held
// inside it.
MFC_DIALOG_TEMPLATE({kFrame, "frame", 1000, 700, mfc::Units::Pixels, 0, {}});

// Adds a way to edit the simulated device's own record. The record is read as bytes, copied into
// the structure, edited and copied back, so fields the edit leaves alone keep their values. An
// open page shows the edit only after it reads again, which is why the tests click refresh
// afterwards.
class DevicePage : public DevicePages {
 protected:
  void setDeviceRecord(size_t device, const std::function<void(MVNET_DEVICECFG&)>& edit) {
    auto r = sim_->record(device, MVNET_GET_DEVICECFG, 0);
    MVNET_DEVICECFG d;
    std::memcpy(&d, r.data(), sizeof(d));
    edit(d);
    std::memcpy(r.data(), &d, sizeof(d));
    ASSERT_TRUE(sim_->setRecord(device, MVNET_GET_DEVICECFG, 0, r));
  }
};

TEST_F(DevicePage, ShowsTheVersionsAsTheirFormsSay) {
  start();
  login(0);
  // The two version fields are unpacked differently. The software version uses the top byte when
  // it is set, so 2, 1 and 3 read as V2.1.3. The DSP version takes the upper 16 bits as one
  // number: 2 x 256 + 1 = 513, hence V513.3. The build date packs year, month and day, 10, 12 and
  // 31, into 101231.
  const struct {
    uint32_t version, dsp;
    const char* software;
    const char* dspText;
  } cases[] = {
      {2u << 16 | 1, 2u << 16 | 1, "V2.1 build 101231", "V2.1 build 101231"},
      {2u << 24 | 1u << 16 | 3, 2u << 24 | 1u << 16 | 3, "V2.1.3 build 101231", "V513.3 build 101231"},
  };
  run([&](CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    for (const auto& c : cases) {
      setDeviceRecord(0, [&](MVNET_DEVICECFG& d) {
        d.softwareVersion = c.version;
        d.softwareBuildDate = 10 << 16 | 12 << 8 | 31;
        d.dspSoftwareVersion = c.dsp;
        d.dspSoftwareBuildDate = 10 << 16 | 12 << 8 | 31;
        d.deviceType = 200;  // no family of the list
      });
      click(host, IDC_BTN_REFRESH);
      EXPECT_TRUE(page.IsWindowEnabled());
      EXPECT_EQ(text(page, IDC_DC_SOFTWARE_VERSION), c.software);
      EXPECT_EQ(text(page, IDC_DC_DSP_VERSION), c.dspText);
      EXPECT_EQ(combo(page, IDC_DC_TYPE)->GetCount(), 62);
      EXPECT_EQ(combo(page, IDC_DC_TYPE)->GetCurSel(), -1);
    }
    // An encoder of type 30 reads as 设备属性 names it.
    setDeviceRecord(0, [&](MVNET_DEVICECFG& d) { d.deviceType = 30; });
    click(host, IDC_BTN_REFRESH);
    CString shown;
    // An assertion, since the selected index is used to fetch the text on the next line.
    ASSERT_GE(combo(page, IDC_DC_TYPE)->GetCurSel(), 0);
    combo(page, IDC_DC_TYPE)->GetLBText(combo(page, IDC_DC_TYPE)->GetCurSel(), shown);
    EXPECT_EQ(shown, CString("编码器(30)"));
    EXPECT_EQ(text(page, IDC_DC_NAME), "devpage");
    EXPECT_EQ(text(page, IDC_DC_SERIAL), "SN-DEVPAGE");
    EXPECT_EQ(text(page, IDC_DC_PANEL_VERSION), "V3");
    EXPECT_EQ(text(page, IDC_DC_HARDWARE_VERSION), "0x10");
    EXPECT_EQ(text(page, IDC_DC_IP), "127.0.0.1");
    // Only the first three bytes of the address are compared; the rest is left open.
    EXPECT_EQ(text(page, IDC_DC_MAC).substr(0, 9), "00:40:30:");
    EXPECT_EQ(combo(page, IDC_DC_INTERFACE)->GetCurSel(), 4);
    EXPECT_TRUE(visible(page, IDC_DC_SCALE_MAJOR));
  });
}

TEST_F(DevicePage, RefusedAppliesChangeNothingAndAFreshSaveSendsOnlyTheScale) {
  start();
  login(0);
  const struct {
    UINT id;
    const char* typed;
    const char* box;
  } refusals[] = {
      {IDC_DC_PORT, "0", "非法的设备端口号"},
      {IDC_DC_PORT, "65536", "非法的设备端口号"},
      {IDC_DC_PORT, "", "非法的设备端口号"},
      {IDC_DC_IP, "0.0.0.0", "非法的设备IP地址"},
      {IDC_DC_IP, "", "非法的设备IP地址"},
      {IDC_DC_IP, "10.1.1", "非法的设备IP地址"},
      {IDC_DC_IP, "10.1.1.256", "非法的设备IP地址"},
      {IDC_DC_IP, "100.100.100.1000", "非法的设备IP地址"},
      {IDC_DC_MASK, "255.255.255.0.0", "非法的掩码地址"},
      {IDC_DC_MULTICAST, "239.x.1.1", "非法的多播IP地址"},
      {IDC_DC_GATEWAY, "1.2.3.4.", "非法的网关IP地址"},
      {IDC_DC_DNS1, "8.8.8", "非法的DNS地址"},
      {IDC_DC_HTTP_PORT, "0", "非法的HTTP端口号"},
      {IDC_DC_ALARM_HOST_PORT, "70000", "非法的告警管理主机端口号"},
      {IDC_DC_MTU, "65536", "非法的MTU大小"},
  };
  run([&](CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    showTab(host, 0);
    // A copy of the record as read, to prove that a refused apply does not store even part of the
    // page.
    const auto net0 = page.netRecord().bytes;
    for (const auto& r : refusals) {
      // The old text is put back after each round, so that the next refusal can come only from its
      // own field.
      const std::string was = text(page, r.id);
      page.SetDlgItemText(r.id, r.typed);
      click(page, IDC_DC_APPLY);
      EXPECT_EQ(lastBox(), r.box) << r.typed;
      EXPECT_FALSE(page.netRecord().changed) << r.typed;
      EXPECT_FALSE(page.deviceRecord().changed) << r.typed;
      EXPECT_EQ(page.netRecord().bytes, net0) << r.typed;
      page.SetDlgItemText(r.id, was.c_str());
    }
    // 1000M answered with Cancel: nothing applied either.
    combo(page, IDC_DC_INTERFACE)->SetCurSel(5);
    // The answer has to be queued before the click, because the box opens while the click is being
    // handled.
    prompts_.boxAnswers.push_back(IDCANCEL);
    click(page, IDC_DC_APPLY);
    EXPECT_EQ(lastBox(), "请确认为1000M网络，否则无法再登陆设备");
    EXPECT_EQ(prompts_.boxes.back().caption, "Waring");
    EXPECT_FALSE(page.netRecord().changed);
    // Back to the interface the page had read, so the save below starts from an unedited page.
    combo(page, IDC_DC_INTERFACE)->SetCurSel(4);

    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    // No apply went through, so neither the device nor the network record is marked as changed.
    // The scale does not wait for an apply and goes out with the save.
    EXPECT_EQ(written(0), std::vector<uint32_t>{mvnet::wire::kSetScaleCfg});
    EXPECT_EQ(lastBox(), "参数保存成功.");
  });
}

TEST_F(DevicePage, ASaveChangesOnlyTheEditedBytes) {
  start();
  login(0);
  // Both records are taken before the page opens and serve as the baseline for the byte
  // comparison.
  const auto dev0 = sim_->record(0, MVNET_GET_DEVICECFG, 0);
  const auto net0 = sim_->record(0, MVNET_GET_NETCFG_V30, 0);
  run([&](CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    showTab(host, 0);
    page.SetDlgItemText(IDC_DC_NAME, "dev");
    page.SetDlgItemText(IDC_DC_PORT, "8001");
    page.SetDlgItemText(IDC_DC_GATEWAY, "");  // empty is accepted
    page.SetDlgItemText(IDC_DC_MULTICAST, " 239.2.2.2 ");
    // Apply only moves the typed values into the page's records; nothing is sent until the save.
    click(page, IDC_DC_APPLY);
    EXPECT_TRUE(page.netRecord().changed);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    // The order is checked too: scale, then device, then network.
    EXPECT_EQ(written(0), (std::vector<uint32_t>{mvnet::wire::kSetScaleCfg, MVNET_SET_DEVICECFG,
                                                 MVNET_SET_NETCFG_V30}));
    // "devpage" -> "dev": bytes 7..10 of the name become zero.
    EXPECT_EQ(diff(dev0, lastWrite(0, MVNET_SET_DEVICECFG)), (std::set<size_t>{7, 8, 9, 10}));
    const auto sent = lastWrite(0, MVNET_SET_NETCFG_V30);
    const auto d = diff(net0, sent);
    // This limits where bytes may differ, but does not ask every byte in these ranges to differ.
    // The values themselves are checked below.
    for (size_t i : d) EXPECT_TRUE(i == net::kPort || (i >= net::kGateway && i < net::kGateway + 16) ||
                                   (i >= net::kMulticast && i < net::kMulticast + 16))
        << "offset " << i;
    EXPECT_EQ(rd16(sent.data() + net::kPort), 8001);
    EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + net::kMulticast), "239.2.2.2");
    // The device table takes over the new address as well, with the typed spaces removed.
    EXPECT_STREQ(g_DeviceTable[0].multicastAddress, "239.2.2.2");
    // Sent once: the next save has only the scale again.
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(written(0), std::vector<uint32_t>{mvnet::wire::kSetScaleCfg});
  });
}

TEST_F(DevicePage, NoDhcpStaysAndAFailedScaleReadHidesTheScale) {
  start();
  login(0);
  // The record and the missing scale support are set up before the page is shown, because that is
  // when it reads them.
  auto n = sim_->record(0, MVNET_GET_NETCFG_V30, 0);
  n[net::kDhcp] = net::kNoDhcp;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_NETCFG_V30, 0, n));
  sim_->setUnsupported(0, mvnet::wire::kGetScaleCfg, true);
  run([&](CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    showTab(host, 0);
    EXPECT_FALSE(enabled(page, IDC_DC_DHCP));
    EXPECT_FALSE(page.scaleSupported());
    for (UINT id : {IDC_DC_SCALE_LABEL, IDC_DC_SCALE_MAJOR_LABEL, IDC_DC_SCALE_MAJOR,
                    IDC_DC_SCALE_MINOR_LABEL, IDC_DC_SCALE_MINOR})
      EXPECT_FALSE(visible(page, id));
    EXPECT_TRUE(std::any_of(main_.logs.begin(), main_.logs.end(), [](const auto& l) {
      return l.level == 2 && l.text == "MVNET_GetScaleCFG_V30";
    }));
    // Sets the check mark from code although the box is disabled, to show that apply goes by the
    // record's no-DHCP value and not by the box.
    page.CheckDlgButton(IDC_DC_DHCP, BST_CHECKED);
    click(page, IDC_DC_APPLY);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    // An apply without any other edit still marks both records for sending. The scale command is
    // absent because its read failed.
    EXPECT_EQ(written(0), (std::vector<uint32_t>{MVNET_SET_DEVICECFG, MVNET_SET_NETCFG_V30}));
    EXPECT_EQ(lastWrite(0, MVNET_SET_NETCFG_V30)[net::kDhcp], net::kNoDhcp);
  });
}

TEST_F(DevicePage, WhatWasAppliedOnOneDeviceNeverReachesAnother) {
  auto a = testsupport::simDevice("A", 4);
  auto b = testsupport::simDevice("B", 4);
  start({a, b});
  login(0);
  login(1);
  // Without scale support on B, any write in its journal must come from the device or network
  // record.
  sim_->setUnsupported(1, mvnet::wire::kGetScaleCfg, true);
  run([&](CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    main_.curDevice = 0;
    showTab(host, 0);
    page.SetDlgItemText(IDC_DC_NAME, "renamed");
    click(page, IDC_DC_APPLY);
    // Makes sure there is a pending change on A; without it the empty journals below would prove
    // nothing.
    ASSERT_TRUE(page.deviceRecord().changed);
    sim_->failRequest(1, MVNET_GET_NETCFG_V30, -1, 1, 23);
    main_.curDevice = 1;
    // Changing the current device does not reload the page by itself here; this call makes it read
    // B.
    host.UpdatePage(0);
    EXPECT_EQ(lastBox(), "获取网络参数失败");
    EXPECT_TRUE(page.IsWindowEnabled());
    sim_->clearConfigWrites(0);
    sim_->clearConfigWrites(1);
    click(host, IDC_BTN_SAVE_PARAM);
    // The name applied for A is dropped when the page turns to B: it reaches neither B nor, later,
    // A.
    EXPECT_TRUE(sim_->configWrites(1).empty());
    EXPECT_TRUE(sim_->configWrites(0).empty());
    // An apply on B stores into the device record it read, never into the failed network one.
    click(page, IDC_DC_APPLY);
    click(host, IDC_BTN_SAVE_PARAM);
    // The network record of B was never read, so the apply cannot make it sendable, while the
    // device record goes out.
    EXPECT_EQ(written(1), std::vector<uint32_t>{MVNET_SET_DEVICECFG});
  });
}

TEST_F(DevicePage, AFailedWriteIsReportedAndADeviceNotLoggedInDisablesThePage) {
  start();
  login(0);
  run([&](CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& page = host.m_subDlgDeviceCfg;
    showTab(host, 0);
    // Needed although nothing was edited: it marks the device record for sending, so the save has
    // a write that can fail.
    click(page, IDC_DC_APPLY);
    sim_->failRequest(0, MVNET_SET_DEVICECFG, -1, 1, 23);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(lastBox(), "参数保存失败");
    // Sets the entry to not logged in directly, without a logout. The refresh must then disable
    // the page and empty its fields instead of leaving the last device's values on show.
    g_DeviceTable[0].loginId = -1;
    click(host, IDC_BTN_REFRESH);
    EXPECT_FALSE(page.IsWindowEnabled());
    EXPECT_EQ(text(page, IDC_DC_NAME), "");
  });
}

}  // namespace
}  // namespace devpages
