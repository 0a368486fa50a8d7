// The wireless dialog against the simulator: the access-point list, the security sections, the
// key checks and what 保存参数 sends.
#include "device_pages_fixture.h"

#include <dlg_wifi_cfg.h>
#include <mfc/simulate.h>

#include <mvnet/channel_records.h>
#include <mvnet/device_records.h>

#include <QTimer>

#include <cstring>

namespace devpages {
namespace {

using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

// Runs the modal wireless dialog against the simulator. The tests prepare device records, work on
// the controls from inside DoModal, and check the boxes, the commands sent and the records stored.
class Wifi : public DevicePages {
 protected:
  // Runs the dialog for device 0 with `edit` inside it; returns what DoModal gave. A guard ends
  // a dialog that neither `edit` nor the dialog itself ends.
  int runWifi(const std::function<void(CDlgWifiCfg&)>& edit) {
    CDlgWifiCfg dlg;
    dlg.m_iDeviceIndex = 0;
    dlg.m_lLoginID = g_DeviceTable[0].loginId;
    // The hook ends the dialog with IDOK after the edit and the guard uses IDABORT, so the
    // IDCANCEL expected of a device without wireless comes from the dialog itself.
    prompts_.onModal[IDD_DLG_WIFI_CFG] = [&](CDialog& d) {
      QTimer::singleShot(5000, [&d] { d.EndDialog(IDABORT); });
      edit(static_cast<CDlgWifiCfg&>(d));
      d.EndDialog(IDOK);
    };
    return dlg.DoModal();
  }
  // The count is stored as given, but at most 20 entries are filled, which is as many as the test
  // lets the record hold. A count of 21 therefore imitates a device that reports more than fits.
  void setAccessPoints(uint32_t count) {
    auto r = sim_->record(0, MVNET_GET_AP_INFO_LIST, 0);
    wr32(r.data() + mvnet::aplist::kCount, count);
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 20); ++i) {
      uint8_t* e = r.data() + mvnet::aplist::kEntries + i * mvnet::aplist::kEntrySize;
      std::snprintf(reinterpret_cast<char*>(e), 32, "net%u", i);
      // The security value runs 0, 1, 2 and repeats, so entry 1 gets 1, which the list must show
      // as "wep".
      wr32(e + 36, i % 3);
    }
    ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_AP_INFO_LIST, 0, r));
  }
  static CListCtrl* list(CDialog& d) { return static_cast<CListCtrl*>(d.GetDlgItem(IDC_WF_AP_LIST)); }
  static void security(CDlgWifiCfg& d, int s) {
    combo(d, IDC_WF_SECURITY)->SetCurSel(s);
    d.OnSelchangeSecurity();
  }
};

TEST_F(Wifi, ListsAtMostTwentyAccessPointsAndClosesWhenTheDeviceHasNoWireless) {
  start();
  login(0);
  setAccessPoints(2);
  EXPECT_EQ(runWifi([&](CDlgWifiCfg& d) {
              EXPECT_EQ(list(d)->GetItemCount(), 2);
              RECT room;
              d.GetClientRect(&room);
              const auto cut = mfc::simulate::layoutFaults(d, room);  // the list's titles too
              EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
              EXPECT_EQ(list(d)->GetItemText(1, 2), CString("wep"));
              EXPECT_EQ(text(d, IDC_WF_AP_COUNT), "2");
              // With 21 reported, the dialog must cut the count in its own copy to 20 and leave
              // the list empty.
              setAccessPoints(21);
              click(d, IDC_WF_REFRESH);
              EXPECT_EQ(list(d)->GetItemCount(), 0);
              EXPECT_EQ(rd32(d.m_apList.data + mvnet::aplist::kCount), 20u);
              sim_->setUnsupported(0, MVNET_GET_AP_INFO_LIST, true);
              click(d, IDC_WF_REFRESH);
              EXPECT_EQ(lastBox(), "MVNET_GET_AP_INFO_LIST Err!");
              EXPECT_FALSE(enabled(d, IDC_WF_SAVE));
            }),
            IDOK);
  // The list request works again, so the next run can fail on the work mode alone.
  sim_->setUnsupported(0, MVNET_GET_AP_INFO_LIST, false);
  sim_->setUnsupported(0, MVNET_GET_WIFI_WORKMODE, true);
  EXPECT_EQ(runWifi([](CDlgWifiCfg&) {}), IDCANCEL);
  EXPECT_EQ(lastBox(), "Device doesn't support this.");
}

TEST_F(Wifi, SecuritySectionsAndKeyLengths) {
  start();
  login(0);
  // The first three columns are combo indexes: length 0, 1, 2 for 64, 128, 152 bits, and type 0
  // for hex, 1 for ASCII. WEP counts a 24-bit vector in its sizes, so 128 bits leave 104 for the
  // key, which is 13 characters; 64 bits leave 40, which is 5 characters or 10 hex digits.
  const struct {
    int length, type, active;
    const char* key;
    const char* box;  // null: saved
  } wep[] = {
      {1, 1, 1, "abcdefghijklm", nullptr},
      {1, 1, 1, "abcdefghijkl", "128 bits ASCII code, please input 13 characters"},
      {0, 0, 0, "0123456789", nullptr},
      {0, 0, 0, "012345678", "64 bits Hex number, please input 10 Hex number and can't be all 0"},
      {0, 1, 3, "abcd", "64 bits ASCII code, please input 5 characters."},
      {2, 0, 2, "0123456789abcdef0123456789abcdef", nullptr},
      {2, 1, 2, "abc", "152 bits ASCII code, please input 16 characters"},
  };
  runWifi([&](CDlgWifiCfg& d) {
    EXPECT_FALSE(visible(d, IDC_WF_WEP_GROUP));
    security(d, 1);
    EXPECT_TRUE(visible(d, IDC_WF_WEP_GROUP));
    EXPECT_TRUE(visible(d, IDC_WF_WEP_HINT));
    EXPECT_FALSE(visible(d, IDC_WF_WPA_KEY));
    click(d, IDC_WF_SAVE);
    EXPECT_EQ(lastBox(), "Please select verification mode.");
    combo(d, IDC_WF_AUTH)->SetCurSel(0);
    for (const auto& c : wep) {
      combo(d, IDC_WF_KEY_LENGTH)->SetCurSel(c.length);
      combo(d, IDC_WF_KEY_TYPE)->SetCurSel(c.type);
      combo(d, IDC_WF_ACTIVE_KEY)->SetCurSel(c.active);
      for (int k = 0; k < 4; ++k) d.SetDlgItemText(IDC_WF_KEY0 + UINT(k), "x");  // only the active key counts
      d.SetDlgItemText(IDC_WF_KEY0 + UINT(c.active), c.key);
      sim_->clearConfigWrites(0);
      click(d, IDC_WF_SAVE);
      if (c.box) {
        EXPECT_EQ(lastBox(), c.box) << c.key;
        EXPECT_TRUE(sim_->configWrites(0).empty()) << c.key;
      } else {
        // A good key sends two commands in this order, the wireless settings and then the work
        // mode; a refused key must send neither.
        EXPECT_EQ(written(0), (std::vector<uint32_t>{MVNET_SET_WIFI_CFG, MVNET_SET_WIFI_WORKMODE})) << c.key;
      }
    }
    security(d, 2);
    EXPECT_FALSE(visible(d, IDC_WF_WEP_GROUP));
    EXPECT_TRUE(visible(d, IDC_WF_WPA_KEY));
    d.SetDlgItemText(IDC_WF_WPA_KEY, "12345678");
    d.SetDlgItemText(IDC_WF_WPA_LENGTH, "9");
    click(d, IDC_WF_SAVE);
    EXPECT_EQ(lastBox(), "Character length is not correct");
    // 7 also differs from the key's 8 characters, yet the range box is expected, so the range is
    // checked before the match. The 9 above lies within 8 to 63 and fails on the match instead.
    d.SetDlgItemText(IDC_WF_WPA_LENGTH, "7");
    click(d, IDC_WF_SAVE);
    EXPECT_EQ(lastBox(), "Character length should be 8~63");
    d.SetDlgItemText(IDC_WF_WPA_LENGTH, "8");
    d.SetDlgItemText(IDC_WF_SSID, "home");
    click(d, IDC_WF_SAVE);
    // Security is switched after the last save, so the record read below still holds mode 2 with
    // its key and length.
    security(d, 0);
    for (UINT id : {IDC_WF_WEP_GROUP, IDC_WF_WEP_HINT, IDC_WF_WPA_HINT, IDC_WF_WPA_KEY})
      EXPECT_FALSE(visible(d, id));
    EXPECT_TRUE(visible(d, IDC_WF_ACTIVE_KEY));
  });
  const auto w = sim_->record(0, MVNET_GET_WIFI_CFG, 0);
  EXPECT_EQ(rd32(w.data() + 144), 2u);
  EXPECT_EQ(rd32(w.data() + 148), 8u);
  EXPECT_STREQ(reinterpret_cast<const char*>(w.data() + 152), "12345678");
  EXPECT_STREQ(reinterpret_cast<const char*>(w.data() + 108), "home");
}

// The two commands are independent: when the first fails, its error is shown and the second is
// still sent. The stored work mode at offset 4 proves that the device took it.
TEST_F(Wifi, AFailedWirelessWriteStillSendsThePortMode) {
  start();
  login(0);
  runWifi([&](CDlgWifiCfg& d) {
    combo(d, IDC_WF_PORT_MODE)->SetCurSel(1);
    sim_->failRequest(0, MVNET_SET_WIFI_CFG, -1, 1, 23);
    sim_->clearConfigWrites(0);
    click(d, IDC_WF_SAVE);
    EXPECT_EQ(lastBox(), "Failed to config server info: MVNET_SET_WIFI_CFG = 23 \n");
    EXPECT_EQ(written(0), (std::vector<uint32_t>{MVNET_SET_WIFI_CFG, MVNET_SET_WIFI_WORKMODE}));
  });
  EXPECT_EQ(rd32(sim_->record(0, MVNET_GET_WIFI_WORKMODE, 0).data() + 4), 1u);
}

}  // namespace
}  // namespace devpages
