// The device log search: the row texts of crafted entries (no windows), and dialog 252 on the
// real windows (offscreen) against mvdevsim's own log on loopback with scripted prompts.
#include <dlg_log_search.h>

#include <fake_main_window.h>
#include <mvdevsim/sim.h>
#include <playback/device_log.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using client::playback::logMajorText;
using client::playback::logMinorText;
using client::playback::logRowOf;

// Every test entry starts zeroed, so a test sets only the fields it is about and each text field
// already ends at its first byte. The record lives on the heap because its info field alone takes
// more than eleven thousand bytes.
std::unique_ptr<DEVICE_LOG_RECORD> blank() {
  auto r = std::make_unique<DEVICE_LOG_RECORD>();
  std::memset(r.get(), 0, sizeof(*r));
  return r;
}

// The code decides which field of the entry completes the text: 0x03 takes the channel, 0x23 the
// disk, 0x01 the alarm input, while 0x04 ignores its channel 5. Configuration codes add the
// parameter type's name, and an unknown type such as 0x3 leaves nothing after the dash. Codes
// without a name come out in lower-case hex.
TEST(LogTexts, MinorTextsOverBothTablesAndUnknownCodes) {
  struct Case {
    uint32_t minor;
    uint32_t param, channel, disk, in, out;
    const char* want;
  } cases[] = {
      {0x01, 0, 0, 0, 3, 0, "ALARM_IN[3]"},
      {0x02, 0, 0, 0, 0, 2, "ALARM_OUT[2]"},
      {0x03, 0, 5, 0, 0, 0, "MOTDET_START[5]"},
      {0x04, 0, 5, 0, 0, 0, "MOTDET_STOP"},
      {0x23, 0, 0, 2, 0, 0, "HD_FULL[2]"},
      {0x24, 0, 0, 1, 0, 0, "HD_ERROR[1]"},
      {0x52, 0x8, 0, 0, 0, 0, "LOCAL_CFG_PARM-NETWORK"},
      {0x52, 0x3, 0, 0, 0, 0, "LOCAL_CFG_PARM-"},
      {0x76, 0x400, 0, 0, 0, 0, "REMOTE_GET_PARM-sys DATETIME"},
      {0x77, 0x1003, 0, 0, 0, 0, "REMOTE_CFG_PARM-VCA plate"},
      {0x82, 0, 0, 0, 0, 0, "REMOTE_FORMAT_HDD"},
      {0x2B, 0, 0, 0, 0, 0, "IPC_IP_CONFLICT"},  // named by the rows only
      {0x6B, 0, 0, 0, 0, 0, "LOCAL_DEL_NAS"},
      {0x90, 0, 0, 0, 0, 0, "REMOTE_SET_NAS"},
      {0xA7, 0, 0, 0, 0, 0, "LINK_STOP"},
      {0xA8, 0, 0, 0, 0, 0, "0xa8"},  // offered by the list, not named in rows
      {0x00, 0, 0, 0, 0, 0, "0x0"},
      {0x09, 0, 0, 0, 0, 0, "0x9"},
      {0x85, 0, 0, 0, 0, 0, "0x85"},
      {0xFFFFFFFF, 0, 0, 0, 0, 0, "0xffffffff"},
  };
  for (const auto& c : cases) {
    auto r = blank();
    r->minorType = c.minor;
    r->parameterType = c.param;
    r->channel = c.channel;
    r->diskNumber = c.disk;
    r->alarmInPort = c.in;
    r->alarmOutPort = c.out;
    EXPECT_EQ(logMinorText(*r), c.want) << std::hex << c.minor;
  }
  // Major types outside the named ones, here 0 and 5, get the unknown text in the language asked
  // for.
  EXPECT_EQ(logMajorText(4, false), "附加信息");
  EXPECT_EQ(logMajorText(0, false), "未知类型");
  EXPECT_EQ(logMajorText(5, true), "Unknown");

  const auto items = client::playback::logMinorItems();
  ASSERT_EQ(items.size(), 88u);
  EXPECT_STREQ(items[0].text, "All");
  // Code 0 stands for every minor type, and the separators of the list share it with "All".
  // Choosing a separator therefore does not narrow a search.
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.code == 0; }), 5);
  EXPECT_EQ(items[87].code, 0xA8u);
}

// The remote column is the host, a dash and both users in brackets; channel and alarm ports follow
// only when they are not zero.
TEST(LogTexts, ColumnFourAndFieldsBoundedByTheirWidths) {
  auto r = blank();
  r->logTime = DEVICE_TIME{2026, 12, 16, 8, 5, 9};
  std::strcpy(r->remoteHost, "10.0.0.9");
  std::strcpy(r->netUser, "admin");
  auto row = logRowOf(*r, false);
  EXPECT_EQ(row.time, "2026-12-16 08:05:09");
  EXPECT_EQ(row.remote, "10.0.0.9-[admin-]");
  EXPECT_EQ(row.description, "");
  std::strcpy(r->panelUser, "op");
  r->channel = 3;
  r->alarmInPort = 2;
  r->alarmOutPort = 7;
  EXPECT_EQ(logRowOf(*r, false).remote, "10.0.0.9-[admin-op]chan[3]AlarmIn[2]AlarmOut[7]");

  // Device texts that never end and a length beyond the field.
  std::memset(r->netUser, 'n', sizeof(r->netUser));
  // With no terminator in any field, a reader that trusted one would run on into the next field.
  // Each text must stop at its field's width, 16 bytes for the host and the users, and the claimed
  // length 50000 must be cut to the 11840 bytes of info.
  std::memset(r->panelUser, 'p', sizeof(r->panelUser));
  std::memset(r->remoteHost, 'h', sizeof(r->remoteHost));
  std::memset(r->info, 'd', sizeof(r->info));
  r->channel = r->alarmInPort = r->alarmOutPort = 0;
  r->infoLength = 50000;
  row = logRowOf(*r, false);
  EXPECT_EQ(row.remote, std::string(16, 'h') + "-[" + std::string(16, 'n') + "-" + std::string(16, 'p') + "]");
  EXPECT_EQ(row.description, std::string(11840, 'd'));
  // The length is an upper bound only: of the 5 bytes claimed, the text ends at the terminator
  // after "abc".
  r->infoLength = 5;
  std::strcpy(r->info, "abc");
  EXPECT_EQ(logRowOf(*r, false).description, "abc");
}

constexpr UINT kDlg = IDD_DLG_LOG_SEARCH;

// Each test gets a fresh simulator with one logged-in device in slot 0 of the device table, and
// drives the dialog through its own handlers. The login itself leaves an entry in the device's
// log, so tests that count rows clear the log first or expect that entry.
class LogDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    const CTime now = CTime::GetCurrentTime();
    // The dialog opens on a search of today, so entries must carry today's date to be found; the
    // fixed 09:30:00 makes the time column predictable.
    today_ = DEVICE_TIME{static_cast<uint32_t>(now.GetYear()), static_cast<uint32_t>(now.GetMonth()),
                         static_cast<uint32_t>(now.GetDay()), 9, 30, 0};
    // The clock has to be set before the login below, whose log entry takes its time from it.
    log().setClock(today_);
    MVNET_DEVICEINFO_V30 info{};
    DEVICE_RECORD& d = g_DeviceTable[0];
    d.deviceIndex = 0;
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_.port(0), "admin", "12345", &info);
    ASSERT_GE(d.loginId, 0);
    std::strcpy(d.address, "127.0.0.1");
    std::strcpy(d.name, "dev-log");
    d.channelCount = 4;
    main_.curDevice = 0;
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  mvdevsim::DeviceLog& log() { return sim_.deviceLog(0); }
  // DoModal runs the hook in place of a user: the body works on the open dialog, then the exit
  // button closes it. A failed ASSERT inside the body returns from the body alone, so the dialog
  // is still closed.
  void withDialog(const std::function<void(CDlgLogSearch&)>& body) {
    prompts_.onModal[kDlg] = [&](CDialog& d) {
      body(static_cast<CDlgLogSearch&>(d));
      static_cast<CDlgLogSearch&>(d).OnBtnExit();
    };
    CDlgLogSearch dlg;
    dlg.DoModal();
  }
  // Rows arrive through the event loop, so events must be pumped until the search flag drops. True
  // means only that the search is over, whether it succeeded, failed midway or was refused at the
  // start; callers check the rows or the last box.
  static bool search(CDlgLogSearch& d) {
    d.OnBtnSearch();
    return mfc::pumpUntil([&] { return !d.m_bSearching; });
  }
  // The six columns are row number, time, major type, minor type, remote side and description.
  static std::vector<std::vector<std::string>> rows(CDlgLogSearch& d) {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < d.m_listLog.GetItemCount(); ++i) {
      std::vector<std::string> row;
      for (int c = 0; c < 6; ++c) row.emplace_back(d.m_listLog.GetItemText(i, c).GetString());
      out.push_back(std::move(row));
    }
    return out;
  }
  static std::string buttonText(CDlgLogSearch& d) {
    CString t;
    d.GetDlgItem(IDC_LOG_BTN_SEARCH)->GetWindowText(t);
    return t.GetString();
  }
  std::string lastBox() const { return prompts_.boxes.empty() ? "" : prompts_.boxes.back().text; }
  // The entries are identical, so tests tell rows apart only by the number in the first column.
  void addEntries(int n) {
    for (int i = 0; i < n; ++i) {
      auto r = blank();
      r->logTime = today_;
      r->majorType = 4;
      r->minorType = 0xA1;
      log().add(*r);
    }
  }

  mfc::ScriptedPrompts prompts_;
  client::testing::FakeMainWindow main_;
  mvdevsim::Simulator sim_{mvdevsim::SimConfig{{testsupport::simDevice("logdlg", 4)}}};
  std::string err_;
  DEVICE_TIME today_{};
};

TEST_F(LogDialogTest, RowsFromTheSimulatorsOwnLogAfterTheLoginAndARead) {
  // The buffer takes its size from the command's own table entry, and the read is made for the
  // entry it leaves in the log.
  std::vector<uint8_t> net(mvnet::findCommand(MVNET_GET_NETCFG_V30)->size);
  ASSERT_TRUE(MVNET_GetDVRConfig(g_DeviceTable[0].loginId, MVNET_GET_NETCFG_V30, 0, net.data(),
                                 net.size(), nullptr));
  withDialog([&](CDlgLogSearch& d) {
    EXPECT_EQ(d.m_comboMode.GetCurSel(), 2);  // by time, today
    EXPECT_EQ(std::string(d.m_csDeviceIP.GetString()), "127.0.0.1");
    ASSERT_TRUE(search(d));
    const auto r = rows(d);
    // One row comes from the login in SetUp and one from the read above.
    ASSERT_EQ(r.size(), 2u);
    char time[32];
    std::snprintf(time, sizeof(time), "%04u-%02u-%02u 09:30:00", today_.year, today_.month, today_.day);
    EXPECT_EQ(r[0], (std::vector<std::string>{"1", time, "操作", "REMOTE_LOGIN", "127.0.0.1-[admin-]", ""}));
    EXPECT_EQ(r[1][0], "2");
    EXPECT_EQ(r[1][3], "REMOTE_GET_PARM-NETWORK");
    EXPECT_EQ(r[1][5], "command 1000");
    EXPECT_EQ(lastBox(), "搜索日志结束!");
    EXPECT_EQ(buttonText(d), "搜索日志");
    EXPECT_FALSE(d.GetDlgItem(IDC_LOG_STATIC_STATUS)->IsWindowVisible());
    EXPECT_EQ(log().openFinds(), 0);

    // A separator of the minor list searches every minor type, as "All" does.
    d.m_comboMode.SetCurSel(1);
    d.m_comboMinor.SetCurSel(9);  // "---Excp----------"
    ASSERT_TRUE(search(d));
    EXPECT_EQ(rows(d).size(), 2u);
    // Nobody has logged out, so the search is empty, yet it ends with the same box as one that
    // found rows.
    d.m_comboMinor.SetCurSel(52);  // REMOTE_LOGOUT
    ASSERT_TRUE(search(d));
    EXPECT_EQ(rows(d).size(), 0u);
    EXPECT_EQ(lastBox(), "搜索日志结束!");
  });
}

TEST_F(LogDialogTest, StopKeepsTheRowsAndTheNextSearchCountsFromOne) {
  log().clear();
  addEntries(6);
  // Six entries at this pace take over a second, which leaves time to stop after the first row and
  // before the last. With quick answers the search could finish first and the second press would
  // start a new one.
  log().setBusyAnswers(40);  // about 200 ms before each entry
  withDialog([&](CDlgLogSearch& d) {
    d.OnBtnSearch();
    ASSERT_TRUE(d.m_bSearching);
    EXPECT_TRUE(d.GetDlgItem(IDC_LOG_STATIC_STATUS)->IsWindowVisible());
    EXPECT_EQ(buttonText(d), "停止搜索");
    ASSERT_TRUE(mfc::pumpUntil([&] { return d.m_listLog.GetItemCount() >= 1; }));
    // Counted before the stop, to show that stopping brings up no box of its own.
    const size_t boxes = prompts_.boxes.size();
    d.OnBtnSearch();  // stop
    EXPECT_FALSE(d.m_bSearching);
    EXPECT_EQ(log().openFinds(), 0);  // the worker was joined, then the find closed
    const int kept = d.m_listLog.GetItemCount();
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, 6);
    mfc::processEvents(50);
    EXPECT_EQ(d.m_listLog.GetItemCount(), kept);  // nothing of the stopped search arrives later
    EXPECT_EQ(prompts_.boxes.size(), boxes);
    // Without the delay the whole log is read again. Six rows numbered 1 to 6 show that the kept
    // rows were cleared and not added to.
    log().setBusyAnswers(0);
    ASSERT_TRUE(search(d));
    const auto r = rows(d);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0][0], "1");
    EXPECT_EQ(r[5][0], "6");
  });
}

TEST_F(LogDialogTest, FailuresAndRefusedSearches) {
  log().clear();
  addEntries(3);
  // The device hands out one of the three entries and then fails the find, so the search ends
  // midway with one row.
  log().failFindAfter(1);
  withDialog([&](CDlgLogSearch& d) {
    ASSERT_TRUE(search(d));
    EXPECT_EQ(d.m_listLog.GetItemCount(), 1);  // rows fetched so far stay
    EXPECT_EQ(lastBox(), "由于服务器忙,或网络故障,搜索日志异常终止!");
    EXPECT_FALSE(d.GetDlgItem(IDC_LOG_STATIC_STATUS)->IsWindowVisible());
    EXPECT_EQ(buttonText(d), "搜索日志");
    // A span ending before it starts: the device refuses the search.
    d.m_ctTimeStop = CTime(2026, 1, 1, 0, 0, 0);
    d.m_ctDateStop = CTime(2020, 1, 1, 0, 0, 0);
    // The members are written to the controls, so that the search finds the new stop date there.
    // The start is still today, years after 2020.
    d.UpdateData(FALSE);
    d.OnBtnSearch();
    EXPECT_FALSE(d.m_bSearching);
    EXPECT_EQ(lastBox(), "搜索日志失败");
    // A refused search leaves the earlier row in the list, unlike one that starts.
    EXPECT_EQ(d.m_listLog.GetItemCount(), 1);
    EXPECT_TRUE(std::any_of(main_.logs.begin(), main_.logs.end(), [](const auto& l) {
      return l.level == 2 && l.text == "MVNET_FindDVRLog_V30";
    }));
  });
}

TEST_F(LogDialogTest, ALongDescriptionReachesTheClipboardWhole) {
  log().clear();
  auto r = blank();
  r->logTime = today_;
  r->majorType = 3;
  r->minorType = 0x7B;
  // The 11023 characters fit the info field, and the different tail shows up any cut at the end.
  // The bytes are copied without a terminator, so infoLength has to give their count.
  const std::string text = std::string(11000, 'a') + std::string(23, 'z');
  std::memcpy(r->info, text.data(), text.size());
  r->infoLength = static_cast<uint32_t>(text.size());
  log().add(*r);
  withDialog([&](CDlgLogSearch& d) {
    ASSERT_TRUE(search(d));
    ASSERT_EQ(d.m_listLog.GetItemCount(), 1);
    LRESULT res = 0;
    const size_t boxes = prompts_.boxes.size();
    d.OnDblClickList(nullptr, &res);  // no row chosen: nothing
    EXPECT_EQ(prompts_.boxes.size(), boxes);
    // The handler goes by the selected row and not by the event's arguments, which are null here.
    d.m_listLog.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    d.OnDblClickList(nullptr, &res);
    EXPECT_EQ(lastBox(), text);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
  });
}

// Two ways to have no usable device: one that is chosen but has no login, and, further down, none
// chosen at all. Both leave the controls disabled.
TEST_F(LogDialogTest, ADeviceNotLoggedInLeavesTheSearchDisabled) {
  g_DeviceTable[0].loginId = -1;
  withDialog([&](CDlgLogSearch& d) {
    EXPECT_FALSE(d.GetDlgItem(IDC_LOG_BTN_SEARCH)->IsWindowEnabled());
    EXPECT_FALSE(d.m_comboMinor.IsWindowEnabled());
  });
  main_.curDevice = -1;
  withDialog([&](CDlgLogSearch& d) { EXPECT_FALSE(d.m_comboMode.IsWindowEnabled()); });
}

}  // namespace
