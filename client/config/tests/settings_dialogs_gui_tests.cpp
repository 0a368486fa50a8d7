// The device page's small settings dialogs against the simulator: a round trip each, and the
// input each refuses.
#include "device_pages_fixture.h"

#include <device_settings_dialogs.h>

#include <mvnet/channel_records.h>
#include <mvnet/device_records.h>

#include <QTimer>

#include <cstring>

namespace devpages {
namespace {

using mvnet::chanrec::rd16;
using mvnet::chanrec::rd32;

// Drives the device page's small dialogs modally and compares the record the simulator then holds
// with what was typed. `open` has to register the edit steps before it clicks the button, because
// the click runs the whole modal dialog and returns only once it has closed. Where a test plants a
// byte that no control shows, its survival proves that a save writes back the record that was
// read, not a fresh one. The DNS test works without the host and runs its dialog directly.
class SettingsDialogs : public DevicePages {
 protected:
  // Opens the dialog of `button` on the device page and runs `edit` inside it; the dialog is
  // closed with 退出 afterwards unless it closed itself.
  void open(CDlgRemoteCfg& host, UINT button, UINT templateId, const std::function<void(CDialog&)>& edit) {
    // Set only from inside the modal callback, so a button that opens nothing, or another
    // template, fails the check below instead of silently skipping the edit.
    bool shown = false;
    prompts_.onModal[templateId] = [&](CDialog& d) {
      shown = true;
      edit(d);
      // An accepted 确定 may already have closed the dialog, so it is ended here only while its
      // window still exists and is visible.
      if (d.GetSafeHwnd() && d.IsWindowVisible()) d.EndDialog(IDCANCEL);
    };
    showTab(host, 0);
    click(host.m_subDlgDeviceCfg, button);
    EXPECT_TRUE(shown) << templateId;
  }
  // Presses the button instead of ending the dialog, so that the dialog's own checks run and may
  // keep it open.
  static void ok(CDialog& d) { click(d, IDOK); }
};

TEST_F(SettingsDialogs, NetworkDisksKeepWhatTheyDoNotEditAndRefuseBadAddresses) {
  start();
  login(0);
  auto r = sim_->record(0, MVNET_GET_NET_DISKCFG, 0);
  // Disk entries are 344 bytes each after a 4-byte head, so entry 1 starts at 348. Within an entry
  // the address is at 4 and the path at 148.
  const size_t e1 = 4 + 344;
  // Copies the 25 characters without a terminator; the byte after them in the record has to be
  // zero for the text to end there.
  std::memcpy(r.data() + e1 + 148, "/exports/a/very/long/path", 25);
  r[e1 + 300] = 0x77;  // a byte no control shows
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_NET_DISKCFG, 0, r));
  run([&](CDlgRemoteCfg& host) {
    open(host, IDC_DC_NET_DISK, IDD_DLG_NET_DISK_CFG, [&](CDialog& dd) {
      auto& d = static_cast<CDlgNetDiskCfg&>(dd);
      EXPECT_EQ(combo(d, IDC_ND_DISK)->GetCount(), 16);
      d.SetDlgItemText(IDC_ND_IP, "10.0.0.300");
      combo(d, IDC_ND_DISK)->SetCurSel(1);
      // SetCurSel sends no selection-change notification, so the handler is called by hand after
      // each new selection.
      d.OnSelchangeDisk();
      EXPECT_EQ(lastBox(), "IP地址有误");
      // An octet of 300 stops the switch: the dialog stays on disk 0 and the combo is put back, so
      // the fields on screen still belong to the disk it names.
      EXPECT_EQ(d.currentDisk(), 0);
      EXPECT_EQ(combo(d, IDC_ND_DISK)->GetCurSel(), 0);
      d.SetDlgItemText(IDC_ND_IP, "10.0.0.3");
      combo(d, IDC_ND_DISK)->SetCurSel(1);
      d.OnSelchangeDisk();
      // Leaving disk 0 with a valid address keeps that edit in the dialog. The save is pressed
      // while disk 1 is shown, yet both addresses must reach the device.
      EXPECT_EQ(d.currentDisk(), 1);
      EXPECT_EQ(text(d, IDC_ND_PATH), "/exports/a/very/long/path");
      d.SetDlgItemText(IDC_ND_PATH, "/short");
      // The leading blank is deliberate: the record must hold the address without it.
      d.SetDlgItemText(IDC_ND_IP, " 10.0.0.4");
      ok(d);
      EXPECT_EQ(lastBox(), "参数保存成功");
    });
  });
  const auto after = sim_->record(0, MVNET_GET_NET_DISKCFG, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + 4 + 4), "10.0.0.3");
  EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + e1 + 4), "10.0.0.4");
  EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + e1 + 148), "/short");
  // "/short" fills 6 of the field's 128 bytes. The old path was 25 characters long, so bytes 6 to
  // 24 would still hold its tail if the field were not cleared before the copy.
  for (size_t i = e1 + 148 + 6; i < e1 + 148 + 128; ++i) EXPECT_EQ(after[i], 0) << i;
  EXPECT_EQ(after[e1 + 300], 0x77);
}

TEST_F(SettingsDialogs, DaylightSavingOffsetsAreHalfHours) {
  start();
  login(0);
  auto r = sim_->record(0, MVNET_GET_ZONEANDDST, 0);
  r[24] = 90;
  r[10] = 0x42;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_ZONEANDDST, 0, r));
  run([&](CDlgRemoteCfg& host) {
    open(host, IDC_DC_DST, IDD_DLG_DST_CONFIG, [&](CDialog& d) {
      CString t;
      combo(d, IDC_DST_OFFSET)->GetLBText(combo(d, IDC_DST_OFFSET)->GetCurSel(), t);
      EXPECT_EQ(t, CString("90min"));
      EXPECT_EQ(combo(d, IDC_DST_ENABLE)->GetCount(), 3);
      // Index 3 is stored as 120 minutes, that is (3 + 1) * 30.
      combo(d, IDC_DST_OFFSET)->SetCurSel(3);
      combo(d, IDC_DST_ENABLE)->SetCurSel(1);
      combo(d, IDC_DST_START0 + 1)->SetCurSel(4);  // "last"
      combo(d, IDC_DST_STOP0 + 4)->SetCurSel(59);
      ok(d);
      EXPECT_EQ(lastBox(), "设置时区和夏令时配置成功!");
    });
  });
  const auto after = sim_->record(0, MVNET_GET_ZONEANDDST, 0);
  EXPECT_EQ(after[24], 120);
  EXPECT_EQ(rd32(after.data() + 20), 1u);
  // The second start combo lands at offset 32 and the fifth stop combo at 64, each as a 32-bit
  // number equal to the chosen index.
  EXPECT_EQ(rd32(after.data() + 32), 4u);
  EXPECT_EQ(rd32(after.data() + 64), 59u);
  EXPECT_EQ(after[10], 0x42);
}

TEST_F(SettingsDialogs, RtspPortsMustFitAndTheCodecTravels) {
  start();
  login(0);
  run([&](CDlgRemoteCfg& host) {
    open(host, IDC_DC_RTSP, IDD_DLG_RTSP_CFG, [&](CDialog& d) {
      EXPECT_EQ(text(d, IDC_RTSP_PORT), "554");
      // Empties the write log so that the check after the loop counts only what the refused ports
      // sent.
      sim_->clearConfigWrites(0);
      // 65536 is one more than two bytes can hold and would wrap to 0. Each refusal leaves the
      // dialog open, which is what lets the loop try the next text.
      for (const char* bad : {"65536", "0", ""}) {
        d.SetDlgItemText(IDC_RTSP_PORT, bad);
        ok(d);
        EXPECT_EQ(lastBox(), "非法的RTSP端口号") << bad;
      }
      EXPECT_TRUE(sim_->configWrites(0).empty());
      d.SetDlgItemText(IDC_RTSP_PORT, "65535");
      ok(d);
    });
    open(host, IDC_DC_TALK_CODEC, IDD_DLG_TALK_CODEC_TYPE, [&](CDialog& d) {
      EXPECT_EQ(combo(d, IDC_TALK_CODEC)->GetCurSel(), 0);
      combo(d, IDC_TALK_CODEC)->SetCurSel(1);
      ok(d);
    });
  });
  EXPECT_EQ(rd16(sim_->record(0, mvnet::wire::kGetRtspCfg, 0).data() + 4), 65535);
  EXPECT_EQ(sim_->record(0, MVNET_GET_COMPRESSCFG_AUD, 0)[0], 1);
  // A failed read leaves the confirm button off.
  sim_->setUnsupported(0, mvnet::wire::kGetRtspCfg, true);
  run([&](CDlgRemoteCfg& host) {
    open(host, IDC_DC_RTSP, IDD_DLG_RTSP_CFG, [&](CDialog& d) {
      EXPECT_EQ(lastBox(), "Get Rtsp Config Err!");
      EXPECT_FALSE(enabled(d, IDOK));
    });
  });
}

TEST_F(SettingsDialogs, CcdValuesStayWithinAHundred) {
  start();
  login(0);
  auto r = sim_->record(0, MVNET_GET_CCDPARAMCFG, 0);
  // One past the limit and planted on the device itself, so that even a confirm without any edit
  // has to refuse it.
  r[13] = 101;
  r[32] = 0x33;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_CCDPARAMCFG, 0, r));
  run([&](CDlgRemoteCfg& host) {
    open(host, IDC_DC_CCD, IDD_DLG_CCD_PARAM, [&](CDialog& d) {
      sim_->clearConfigWrites(0);
      ok(d);  // byte 13 is 101: never written
      EXPECT_TRUE(sim_->configWrites(0).empty());
      auto fixed = sim_->record(0, MVNET_GET_CCDPARAMCFG, 0);
      fixed[13] = 100;
      ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_CCDPARAMCFG, 0, fixed));
      // The record was corrected behind the dialog's back, so it has to be read again before the
      // dialog can see the 100.
      click(d, IDC_CCD_GET);
      d.SetDlgItemText(IDC_CCD_VALUE0, "101");
      ok(d);
      EXPECT_TRUE(sim_->configWrites(0).empty());
      d.SetDlgItemText(IDC_CCD_VALUE0, "100");
      d.SetDlgItemText(IDC_CCD_VALUE0 + 4, "7");
      ok(d);
      ASSERT_EQ(sim_->configWrites(0).size(), 1u);
      // The tests read and plant this record under index 0, but the write itself must carry
      // channel -1.
      EXPECT_EQ(sim_->configWrites(0)[0].channel, -1);
      // A failed read: nothing can be written.
      sim_->failRequest(0, MVNET_GET_CCDPARAMCFG, -1, 1, 23);
      click(d, IDC_CCD_GET);
      EXPECT_FALSE(enabled(d, IDOK));
    });
  });
  const auto after = sim_->record(0, MVNET_GET_CCDPARAMCFG, 0);
  EXPECT_EQ(after[4], 100);
  // The control at VALUE0 + 4 lands in byte 12, not in byte 8, so control numbers and record
  // offsets do not run in step.
  EXPECT_EQ(after[12], 7);
  EXPECT_EQ(after[32], 0x33);
}

TEST_F(SettingsDialogs, DecoderDnsClosesAfterAFailedWrite) {
  start();
  login(0);
  // The dialog ends itself from 确定; a guard ends it with Cancel should it not.
  auto runDns = [&](const std::function<void(CDialog&)>& edit) {
    // No host is involved, so the device index and login that the dialog works with are filled in
    // here.
    CDlgRemoteMatDecDnsCfg dlg;
    dlg.m_iDeviceIndex = 0;
    dlg.m_lLoginID = g_DeviceTable[0].loginId;
    prompts_.onModal[IDD_DLG_MAT_DEC_DNS_CFG] = [&](CDialog& d) {
      QTimer::singleShot(5000, [&d] { d.EndDialog(IDCANCEL); });
      edit(d);
    };
    return dlg.DoModal();
  };
  sim_->failRequest(0, MVNET_SET_NETCFG_OTHER, -1, 1, 23);
  // The guard ends the dialog with IDCANCEL, so a result of IDOK proves that the dialog closed
  // itself although the write failed.
  EXPECT_EQ(runDns([&](CDialog& d) {
              d.SetDlgItemText(IDC_MDD_DNS1, "1.1.1.1");
              d.SetDlgItemText(IDC_MDD_DNS2, "1.0.0.1");
              ok(d);
            }),
            IDOK);
  EXPECT_EQ(lastBox(), "ERROR: MVNET_SET_NETCFG_OTHER = 23 \n");
  // The failure set up above was used by the first save, so this one reaches the record.
  EXPECT_EQ(runDns([&](CDialog& d) {
              d.SetDlgItemText(IDC_MDD_DNS1, "1.1.1.1");
              ok(d);
            }),
            IDOK);
  EXPECT_STREQ(reinterpret_cast<const char*>(sim_->record(0, MVNET_GET_NETCFG_OTHER, 0).data() + 4), "1.1.1.1");
}

}  // namespace
}  // namespace devpages
