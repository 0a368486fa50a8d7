// The user page: what each login may edit, the channel-right trees, and what a save does on the
// device (a saved password is the next login's; only the administrator edits other accounts).
#include "device_pages_fixture.h"

#include <mvnet/channel_records.h>

#include <cstring>
#include <mfc/simulate.h>

namespace devpages {
namespace {

using namespace mvnet::chanrec;

// Adds an account table and tree helpers to the shared page fixture. The tests drive the page
// through its controls, then look at the page or at the record the simulator holds.
class UserPage : public DevicePages {
 protected:
  // The administrator already has entry 0, so the accounts added here become entries 1, 2 and 3,
  // the numbers the tests select by. "Admin" differs from "admin" in case alone and must count as
  // an ordinary account.
  void startUsers() {
    auto c = testsupport::simDevice("users", 4);
    c.users.push_back({"guest", "guest1"});
    c.users.push_back({"Admin", "admin2"});
    c.users.push_back({"other", "other1"});
    start({c});
  }
  static CTreeCtrl* tree(CDialog& page, UINT id) { return static_cast<CTreeCtrl*>(page.GetDlgItem(id)); }
  static int items(CTreeCtrl* t) {
    int n = 0;
    for (HTREEITEM it = t->GetChildItem(TVI_ROOT); it; it = t->GetNextSiblingItem(it)) ++n;
    return n;
  }
  // The handler is called directly because SetCurSel from code raises no selection-change
  // notification. This also works while the list is disabled, which the last test uses to reach
  // another account.
  static void selectUser(CSubDlgUserCfg& page, int user) {
    combo(page, IDC_UC_USER)->SetCurSel(user);
    page.OnSelchangeUser();
  }
  // Box index 2 at byte 50 of the entry puts the first local right at byte 48, straight after the
  // password's bytes 32 to 47.
  static constexpr UINT kLocalPlayback = IDC_UC_LOCAL_RIGHT0 + 2;  // byte 50
};

// The administrator may change the password of its own entry but not its name, rights or trees,
// while on entry 1 these are open too. The other logins get their own entry, with just the
// password and the MAC address open.
TEST_F(UserPage, WhatEachLoginMayEdit) {
  startUsers();
  const struct {
    const char* user;
    const char* password;
    int select;  // -1: the entry the page shows itself
    int shown;
    bool name, rights, users, password_, trees;
  } cases[] = {
      {"admin", "12345", -1, 0, false, false, true, true, false},
      {"admin", "12345", 1, 1, true, true, true, true, true},
      {"Admin", "admin2", -1, 2, false, false, false, true, false},
      {"guest", "guest1", -1, 1, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    login(0, c.user, c.password);
    run([&](CDlgRemoteCfg& host) {
      showTab(host, 4);
      CSubDlgUserCfg& page = host.m_subDlgUserCfg;
      if (c.select >= 0) selectUser(page, c.select);
      EXPECT_EQ(page.currentUser(), c.shown) << c.user;
      EXPECT_EQ(enabled(page, IDC_UC_NAME), c.name) << c.user;
      EXPECT_EQ(enabled(page, kLocalPlayback), c.rights) << c.user;
      EXPECT_EQ(enabled(page, IDC_UC_REMOTE_RIGHT0 + 3), c.rights) << c.user;
      EXPECT_EQ(enabled(page, IDC_UC_USER), c.users) << c.user;
      EXPECT_EQ(enabled(page, IDC_UC_PASSWORD), c.password_) << c.user;
      EXPECT_EQ(enabled(page, IDC_UC_MAC0 + 5), c.password_) << c.user;
      EXPECT_EQ(page.localTreeEditable(), c.trees) << c.user;
      EXPECT_EQ(page.remoteTreeEditable(), c.trees) << c.user;
      EXPECT_FALSE(enabled(page, IDC_UC_PRIORITY)) << c.user;  // type 3: no priorities
      // The password's value is checked for entry 0; for the other accounts it must merely equal
      // the confirmation edit.
      EXPECT_EQ(text(page, IDC_UC_PASSWORD), c.shown == 0 ? "12345" : text(page, IDC_UC_CONFIRM));
    });
  }
  // A login the table does not know shows no account and applies nothing.
  login(0, "guest", "guest1");
  // The remembered name is replaced after the login succeeded, so the page finds no account that
  // matches it.
  std::snprintf(g_DeviceTable[0].userName, sizeof(g_DeviceTable[0].userName), "nobody");
  run([&](CDlgRemoteCfg& host) {
    showTab(host, 4);
    CSubDlgUserCfg& page = host.m_subDlgUserCfg;
    EXPECT_EQ(page.currentUser(), -1);
    EXPECT_FALSE(enabled(page, kLocalPlayback));
    click(page, IDC_UC_APPLY);
    EXPECT_FALSE(page.record().changed);
  });
}

// Types 70 and 71 are the two sides of the limit: at 70 the priority list is empty and disabled,
// at 71 it has two items.
TEST_F(UserPage, PrioritiesFromTypeSeventyOneAndPtzTreesWithoutIpChannels) {
  startUsers();
  login(0);
  // The trees then hold 4 own channels + 1 IP channel = 5 items, and the camera-control rights
  // drop back to 4.
  g_DeviceTable[0].channels[32].enabled = 1;  // one IP channel
  for (int type : {70, 71}) {
    g_DeviceTable[0].deviceType = type;
    run([&](CDlgRemoteCfg& host) {
      showTab(host, 4);
      CSubDlgUserCfg& page = host.m_subDlgUserCfg;
      selectUser(page, 1);
      EXPECT_EQ(combo(page, IDC_UC_PRIORITY)->GetCount(), type > 70 ? 2 : 0) << type;
      EXPECT_EQ(enabled(page, IDC_UC_PRIORITY), type > 70) << type;
      // Index 1 is chosen because a saved 0 could not be told from a priority that was never
      // written.
      if (type > 70) combo(page, IDC_UC_PRIORITY)->SetCurSel(1);
      click(page, IDC_UC_APPLY);
      sim_->clearConfigWrites(0);
      click(host, IDC_BTN_SAVE_PARAM);
      const auto sent = lastWrite(0, MVNET_SET_USERCFG_V30);
      ASSERT_EQ(sent.size(), kUserCfgSize);
      EXPECT_EQ(sent[userEntry(1) + 774], type > 70 ? 1 : 0) << type;

      CTreeCtrl* local = tree(page, IDC_UC_LOCAL_TREE);
      CTreeCtrl* remote = tree(page, IDC_UC_REMOTE_TREE);
      EXPECT_EQ(items(local), 5);
      combo(page, IDC_UC_LOCAL_TYPE)->SetCurSel(2);  // 云台控制
      page.OnSelchangeLocalType();
      EXPECT_EQ(items(local), 4);
      combo(page, IDC_UC_REMOTE_TYPE)->SetCurSel(3);  // 远程云台控制
      page.OnSelchangeRemoteType();
      EXPECT_EQ(items(remote), 4);
      CString last;
      combo(page, IDC_UC_REMOTE_TYPE)->SetCurSel(1);
      page.OnSelchangeRemoteType();
      EXPECT_EQ(items(remote), 5);
    });
  }
}

// A right and its channels are stored apart: clearing the right zeroes its own byte and locks the
// tree, but the ticks stay and are still sent.
TEST_F(UserPage, AClearedRightLocksItsTreeButKeepsItsChannels) {
  startUsers();
  login(0);
  run([&](CDlgRemoteCfg& host) {
    showTab(host, 4);
    CSubDlgUserCfg& page = host.m_subDlgUserCfg;
    selectUser(page, 1);
    CTreeCtrl* local = tree(page, IDC_UC_LOCAL_TREE);
    // Editable while 本地回放 is ticked: a click clears channel 1.
    ASSERT_TRUE(mfc::simulate::clickTreeItem(local, local->GetChildItem(TVI_ROOT)));
    EXPECT_FALSE(local->GetCheck(local->GetChildItem(TVI_ROOT)));
    click(page, kLocalPlayback);
    EXPECT_EQ(page.IsDlgButtonChecked(kLocalPlayback), BST_UNCHECKED);
    EXPECT_FALSE(page.localTreeEditable());
    HTREEITEM second = local->GetNextSiblingItem(local->GetChildItem(TVI_ROOT));
    ASSERT_TRUE(mfc::simulate::clickTreeItem(local, second, mfc::simulate::Button::Left, true));
    EXPECT_TRUE(local->GetCheck(second));
    click(page, IDC_UC_APPLY);
    click(host, IDC_BTN_SAVE_PARAM);
    const auto sent = lastWrite(0, MVNET_SET_USERCFG_V30);
    ASSERT_EQ(sent.size(), kUserCfgSize);
    const uint8_t* e = sent.data() + userEntry(1);
    EXPECT_EQ(e[50], 0);
    // This right's channel bytes start at 176. Byte 0 was cleared by the first click, byte 1
    // survived the click on the locked tree, and byte 63, beyond the device's channels, must stay
    // 1.
    EXPECT_EQ(e[176 + 0], 0);
    EXPECT_EQ(e[176 + 1], 1);
    EXPECT_EQ(e[176 + 63], 1);
  });
}

TEST_F(UserPage, ASavedPasswordIsTheNextLoginsAndBadInputChangesNothing) {
  startUsers();
  login(0);
  const auto before = sim_->record(0, MVNET_GET_USERCFG_V30, 0);
  run([&](CDlgRemoteCfg& host) {
    showTab(host, 4);
    CSubDlgUserCfg& page = host.m_subDlgUserCfg;
    selectUser(page, 1);
    const struct {
      UINT id;
      const char* typed;
      const char* box;
    } refusals[] = {{IDC_UC_CONFIRM, "other", "密码与确认密码不一致"},
                    {IDC_UC_IP, "10.0.0.1.5", "非法的IP地址"},
                    {IDC_UC_IP, "100.100.100.100 1", "非法的IP地址"},
                    {IDC_UC_MAC0 + 2, "g1", "非法的物理地址"},
                    {IDC_UC_MAC0 + 3, "1", "非法的物理地址"}};
    for (const auto& r : refusals) {
      // Put back after the check, or this bad text could be refused in place of the next row's.
      const std::string was = text(page, r.id);
      page.SetDlgItemText(r.id, r.typed);
      click(page, IDC_UC_APPLY);
      EXPECT_EQ(lastBox(), r.box) << r.typed;
      EXPECT_FALSE(page.record().changed) << r.typed;
      page.SetDlgItemText(r.id, was.c_str());
    }
    page.SetDlgItemText(IDC_UC_PASSWORD, "newpass");
    page.SetDlgItemText(IDC_UC_CONFIRM, "newpass");
    page.SetDlgItemText(IDC_UC_NAME, "gst");
    page.SetDlgItemText(IDC_UC_IP, " 10.0.0.7 ");
    page.SetDlgItemText(IDC_UC_MAC0, "AB");
    click(page, IDC_UC_APPLY);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(lastBox(), "参数保存成功.");
  });
  const auto after = sim_->record(0, MVNET_GET_USERCFG_V30, 0);
  const size_t e = userEntry(1);
  // Changes are allowed in entry 1 alone: five name bytes ("gst" also clears the tail of "guest"),
  // the password, the IP address at 624 to 639 and the first MAC byte at 768. The blanks typed
  // around the address must not be stored.
  for (size_t i : diff(before, after))
    EXPECT_TRUE((i >= e && i < e + 5) || (i >= e + 32 && i < e + 48) || (i >= e + 624 && i < e + 640) ||
                i == e + 768)
        << "offset " << i;
  EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + e + 624), "10.0.0.7");
  EXPECT_EQ(after[e + 768], 0xAB);
  MVNET_DEVICEINFO_V30 info{};
  EXPECT_LT(MVNET_Login_V30("127.0.0.1", sim_->port(0), "gst", "guest1", &info), 0);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PASSWORD_ERROR);
  EXPECT_GE(MVNET_Login_V30("127.0.0.1", sim_->port(0), "gst", "newpass", &info), 0);
}

// The page accepts both edits in one guest session; the device decides at the save. It takes the
// guest's own entry and refuses entry 3.
TEST_F(UserPage, AnotherUsersEntryIsTheAdministratorsToChange) {
  startUsers();
  login(0, "guest", "guest1");
  run([&](CDlgRemoteCfg& host) {
    showTab(host, 4);
    CSubDlgUserCfg& page = host.m_subDlgUserCfg;
    ASSERT_EQ(page.currentUser(), 1);
    // Its own password: accepted.
    page.SetDlgItemText(IDC_UC_PASSWORD, "mine");
    page.SetDlgItemText(IDC_UC_CONFIRM, "mine");
    click(page, IDC_UC_APPLY);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(lastBox(), "参数保存成功.");
    // Another entry, reached past the locked list: the device refuses.
    selectUser(page, 3);
    page.SetDlgItemText(IDC_UC_PASSWORD, "taken");
    page.SetDlgItemText(IDC_UC_CONFIRM, "taken");
    click(page, IDC_UC_APPLY);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_EQ(lastBox(), "设置用户参数失败！");
  });
  MVNET_DEVICEINFO_V30 info{};
  // The old password still logs in, so the refused save left the account as it was.
  EXPECT_GE(MVNET_Login_V30("127.0.0.1", sim_->port(0), "other", "other1", &info), 0);
}

}  // namespace
}  // namespace devpages
