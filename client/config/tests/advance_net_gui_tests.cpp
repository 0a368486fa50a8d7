// The advanced network dialog against the simulator: PPPoE through the device page, NTP, DDNS and
// e-mail records and what 保存参数 sends of each.
#include "device_pages_fixture.h"

#include <dlg_remote_advance_net_config.h>

#include <mvnet/channel_records.h>
#include <mvnet/device_records.h>

#include <cstring>

namespace devpages {
namespace {

using mvnet::chanrec::rd16;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr16;

class AdvanceNet : public DevicePages {
 protected:
  // Opens the dialog from the device page and runs edit on it while it is modal.
  void open(CDlgRemoteCfg& host, const std::function<void(CDlgRemoteAdvanceNetConfig&)>& edit) {
    bool shown = false;
    // Set before the click, because the modal dialog runs inside it. The handler ends the dialog
    // itself so that the click can return, and shown catches a dialog that never opened, whose
    // checks would otherwise be skipped unnoticed.
    prompts_.onModal[IDD_DLG_ADVANCE_NET_CONFIG] = [&](CDialog& d) {
      shown = true;
      edit(static_cast<CDlgRemoteAdvanceNetConfig&>(d));
      d.EndDialog(IDCANCEL);
    };
    showTab(host, 0);
    click(host.m_subDlgDeviceCfg, IDC_DC_ADVANCED_NET);
    EXPECT_TRUE(shown);
  }
  static CListCtrl* receivers(CDialog& d) { return static_cast<CListCtrl*>(d.GetDlgItem(IDC_AN_MAIL_RECEIVERS)); }
};

TEST_F(AdvanceNet, EmailKeepsTheBytesItDoesNotEditAndDropsEmptyReceivers) {
  start();
  login(0);
  auto m = sim_->record(0, MVNET_GET_EMAILCFG_V30, 0);
  // Gives the tail of the record a recognisable pattern (byte 490 holds 234, byte 512 holds 0), so
  // any change to these bytes shows up after saving.
  for (size_t i = 490; i < 564; ++i) m[i] = uint8_t(i);
  // Receivers start at 244 and take 80 bytes each: 32 for the name, then 48 for the address.
  std::memcpy(m.data() + 244 + 32, "ghost@example.com", 17);  // receiver 0: no name
  std::memcpy(m.data() + 244 + 80, "bob", 3);
  std::memcpy(m.data() + 244 + 80 + 32, "bob@example.com", 15);
  // A POP3 server is present at first, so the zeros expected there later prove that saving clears
  // it.
  std::memcpy(m.data() + 196, "pop.example.com", 15);
  wr16(m.data() + 488, 25);
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_EMAILCFG_V30, 0, m));
  run([&](CDlgRemoteCfg& host) {
    open(host, [&](CDlgRemoteAdvanceNetConfig& d) {
      ASSERT_TRUE(d.emailRead());
      // Only bob is listed; the receiver without a name is left out.
      EXPECT_EQ(receivers(d)->GetItemCount(), 1);
      // Bad input first: nothing stored.
      const struct {
        UINT id;
        const char* typed;
        const char* box;
      } refusals[] = {{IDC_AN_MAIL_ADDRESS, "me@example", "Email地址有误"},
                      {IDC_AN_MAIL_CONFIRM, "x", "Email帐户密码不匹配"},
                      {IDC_AN_MAIL_SMTP_PORT, "65536", "非法的smtp端口号"}};
      // Snapshot of the dialog's record, compared after each refusal to show that a rejected form
      // changes no byte.
      const auto before = std::vector<uint8_t>(d.m_email.data, d.m_email.data + 564);
      for (const auto& r : refusals) {
        const std::string was = text(d, r.id);
        d.SetDlgItemText(r.id, r.typed);
        click(d, IDC_AN_MAIL_OK);
        EXPECT_EQ(lastBox(), r.box) << r.typed;
        EXPECT_EQ(std::vector<uint8_t>(d.m_email.data, d.m_email.data + 564), before) << r.typed;
        // Puts the former text back, so that the next case fails for its own field alone.
        d.SetDlgItemText(r.id, was.c_str());
      }
      d.SetDlgItemText(IDC_AN_MAIL_PASSWORD, "secret");
      d.SetDlgItemText(IDC_AN_MAIL_CONFIRM, "secret");
      click(d, IDC_AN_MAIL_OK);
      // With matching passwords the check gets as far as the account name, which is still empty.
      EXPECT_EQ(lastBox(), "Email帐户名不能为空");
      d.SetDlgItemText(IDC_AN_MAIL_ACCOUNT, "acct");
      d.SetDlgItemText(IDC_AN_MAIL_ADDRESS, "me@example.com");
      // A receiver through its own dialog, refused once.
      int asked = 0;
      // Runs inside the click on the add button. The underscore in the domain is refused and the
      // dialog stays open, so the corrected address goes in during the same run; asked staying at
      // 1 proves it.
      prompts_.onModal[IDD_DLG_EMAIL_ADD_RECEIVER] = [&](CDialog& r) {
        ++asked;
        r.SetDlgItemText(IDC_AR_NAME, "carol");
        r.SetDlgItemText(IDC_AR_ADDRESS, "carol@ex_ample.com");
        click(r, IDOK);
        EXPECT_EQ(lastBox(), "Email地址非法!");
        r.SetDlgItemText(IDC_AR_ADDRESS, "carol@example.com");
        click(r, IDOK);
      };
      click(d, IDC_AN_MAIL_ADD);
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(receivers(d)->GetItemCount(), 2);
      // OK takes the form into the dialog's record; the save button then sends it to the device.
      click(d, IDC_AN_MAIL_OK);
      sim_->clearConfigWrites(0);
      click(d, IDC_AN_SAVE);
      EXPECT_EQ(lastBox(), "参数保存成功!");
    });
  });
  const auto sent = lastWrite(0, MVNET_SET_EMAILCFG_V30);
  ASSERT_EQ(sent.size(), 564u);
  for (size_t i = 490; i < 564; ++i) EXPECT_EQ(sent[i], uint8_t(i)) << i;
  // bob moves up into the first place left by the nameless receiver, and carol follows 80 bytes
  // later.
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + 244), "bob");
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + 244 + 32), "bob@example.com");
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + 244 + 80), "carol");
  // Bytes 404 to 483 are the third receiver, which must be blank.
  for (size_t i = 244 + 160; i < 484; ++i) EXPECT_EQ(sent[i], 0) << i;
  for (size_t i = 196; i < 244; ++i) EXPECT_EQ(sent[i], 0) << i;  // POP3 sent empty
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + 36), "secret");
  // The port is still 25, so the refused 65536 left no trace.
  EXPECT_EQ(rd16(sent.data() + 488), 25);
}

TEST_F(AdvanceNet, NtpOffStoresOnlyItsSwitchAndDdnsShowsTheChosenTypesEntry) {
  start();
  login(0);
  auto n = sim_->record(0, MVNET_GET_NTPCFG, 0);
  // Byte 66 is the NTP switch, turned on here so that switching it off in the dialog makes a
  // visible difference.
  n[66] = 1;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_NTPCFG, 0, n));
  auto dd = sim_->record(0, MVNET_GET_DDNSCFG_V30, 0);
  // Byte 0 switches DDNS on and byte 1 is the chosen type.
  dd[0] = 1;
  dd[1] = 1;
  // Type entries start at 4 and take 188 bytes each; this is the device domain, 48 bytes into
  // entry 2.
  std::memcpy(dd.data() + 4 + 2 * 188 + 48, "cam.example.net", 15);
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_DDNSCFG_V30, 0, dd));
  run([&](CDlgRemoteCfg& host) {
    open(host, [&](CDlgRemoteAdvanceNetConfig& d) {
      EXPECT_EQ(text(d, IDC_AN_NTP_SERVER), "pool.ntp.org");
      for (const char* bad : {"14", "-13", "x"}) {
        d.SetDlgItemText(IDC_AN_NTP_HOURS, bad);
        click(d, IDC_AN_NTP_OK);
        EXPECT_EQ(lastBox(), "时差输入有误!") << bad;
      }
      // An acceptable value, but NTP is switched off next, so it must not reach the record.
      d.SetDlgItemText(IDC_AN_NTP_HOURS, "-5");
      d.CheckDlgButton(IDC_AN_NTP_ON, BST_UNCHECKED);
      // Called directly because CheckDlgButton sends no click notification; SetCurSel below
      // likewise sends no selection change.
      d.OnCheckNtp();
      EXPECT_FALSE(enabled(d, IDC_AN_NTP_SERVER));
      click(d, IDC_AN_NTP_OK);

      EXPECT_EQ(text(d, IDC_AN_DDNS_PORT), "7001");
      EXPECT_TRUE(enabled(d, IDC_AN_DDNS_PORT));
      combo(d, IDC_AN_DDNS_TYPE)->SetCurSel(0);
      d.OnSelchangeDdnsType();
      // Type 0 shows its own port and locks both port and user.
      EXPECT_EQ(text(d, IDC_AN_DDNS_PORT), "7000");
      EXPECT_FALSE(enabled(d, IDC_AN_DDNS_PORT));
      EXPECT_FALSE(enabled(d, IDC_AN_DDNS_USER));
      combo(d, IDC_AN_DDNS_TYPE)->SetCurSel(2);
      d.OnSelchangeDdnsType();
      EXPECT_TRUE(enabled(d, IDC_AN_DDNS_DEVICE_DOMAIN));
      // Type 2 brings up the domain planted in its entry above, which shows that the fields follow
      // the selection.
      EXPECT_EQ(text(d, IDC_AN_DDNS_DEVICE_DOMAIN), "cam.example.net");
      EXPECT_EQ(text(d, IDC_AN_DDNS_PORT), "0");
      d.SetDlgItemText(IDC_AN_DDNS_CONFIRM, "nope");
      click(d, IDC_AN_DDNS_OK);
      EXPECT_EQ(lastBox(), "DDNS帐户密码不匹配");
      d.SetDlgItemText(IDC_AN_DDNS_CONFIRM, "");
      d.SetDlgItemText(IDC_AN_DDNS_USER, "u2");
      click(d, IDC_AN_DDNS_OK);
      click(d, IDC_AN_SAVE);
      EXPECT_EQ(lastBox(), "参数保存成功!");
    });
  });
  // The one byte that differs is the switch; the -5 typed before was not stored.
  EXPECT_EQ(diff(n, lastWrite(0, MVNET_SET_NTPCFG)), std::set<size_t>{66});
  const auto ddSent = lastWrite(0, MVNET_SET_DDNSCFG_V30);
  ASSERT_EQ(ddSent.size(), 1900u);
  EXPECT_EQ(ddSent[1], 2);
  // The new user lands in entry 2, while the domain beside it survives.
  EXPECT_STREQ(reinterpret_cast<const char*>(ddSent.data() + 4 + 2 * 188), "u2");
  EXPECT_STREQ(reinterpret_cast<const char*>(ddSent.data() + 4 + 2 * 188 + 48), "cam.example.net");
  // The bytes after the four entries, from 756 on, go back as they were read.
  for (size_t i = 4 + 4 * 188; i < 1900; ++i) EXPECT_EQ(ddSent[i], dd[i]) << i;
}

TEST_F(AdvanceNet, EveryReadFailedSendsNothingAndPppoeGoesThroughThePage) {
  start();
  login(0);
  // With these reads refused, the dialog has no record to edit for the three groups.
  for (DWORD get : {MVNET_GET_NTPCFG, MVNET_GET_DDNSCFG_V30, MVNET_GET_EMAILCFG_V30})
    sim_->setUnsupported(0, get, true);
  run([&](CDlgRemoteCfg& host) {
    open(host, [&](CDlgRemoteAdvanceNetConfig& d) {
      EXPECT_FALSE(enabled(d, IDC_AN_NTP_ON));
      EXPECT_FALSE(enabled(d, IDC_AN_DDNS_ON));
      EXPECT_FALSE(enabled(d, IDC_AN_MAIL_OK));
      sim_->clearConfigWrites(0);
      click(d, IDC_AN_SAVE);
      // Nothing was read, so nothing may be sent, yet the save still reports success.
      EXPECT_TRUE(sim_->configWrites(0).empty());
      EXPECT_EQ(lastBox(), "参数保存成功!");
      // PPPoE: mismatched passwords store nothing; else the page sends its network record.
      d.CheckDlgButton(IDC_AN_PPPOE_ON, BST_CHECKED);
      d.OnCheckPppoe();
      d.SetDlgItemText(IDC_AN_PPPOE_USER, "dial");
      d.SetDlgItemText(IDC_AN_PPPOE_PASSWORD, "pw1");
      d.SetDlgItemText(IDC_AN_PPPOE_CONFIRM, "pw2");
      click(d, IDC_AN_PPPOE_OK);
      EXPECT_EQ(lastBox(), "密码与确认密码不一致!");
      // Still empty from the clearing above, so the refused passwords caused no write.
      EXPECT_TRUE(sim_->configWrites(0).empty());
      d.SetDlgItemText(IDC_AN_PPPOE_CONFIRM, "pw1");
      click(d, IDC_AN_PPPOE_OK);
    });
  });
  const auto net = lastWrite(0, MVNET_SET_NETCFG_V30);
  ASSERT_EQ(net.size(), 1956u);
  // In the network record the PPPoE switch is a 32-bit value at 1696, followed by a 32-byte user
  // name and then the password at 1732.
  EXPECT_EQ(rd32(net.data() + 1696), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(net.data() + 1700), "dial");
  EXPECT_STREQ(reinterpret_cast<const char*>(net.data() + 1732), "pw1");
}

}  // namespace
}  // namespace devpages
