/*
 * Checks how the log writer turns one AddLog call into a line in a daily file, a row posted to a
 * message target and, when switched on, debug text. The fixture maps drive C to a temporary
 * folder, stops the clock at a fixed time and supplies a fixed error, so whole lines can be
 * compared exactly. Tests open the files first when they need them, log, then read the files back
 * or drain the posted rows. Settings, device table and exit flag are globals shared with the
 * writer, so each test starts from reset records.
 */
#include <shell/client_records.h>
#include <shell/log_writer.h>

#include <win/clock.h>
#include <win/files.h>
#include <win/messages.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// 2026-12-15 10:20:30 local.
constexpr int64_t kStartMs = 1797330030000;

// Reads the file while the writer may still hold it open, so the tests rely on lines reaching the
// file as soon as AddLog returns. A file that cannot be opened gives an empty string, just like an
// empty one.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClientRecords();
    // Process ID and test name keep test processes running at the same time out of each other's
    // folders.
    root_ = std::filesystem::temp_directory_path() /
            ("mv_log_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "SaveRemoteCfgFile");
    win::drives::set('C', root_.string());
    win::clock::useManual(0, kStartMs);
    target_ = win::createQueueTarget();
    log_.setTarget(target_);
    // Stands in for the network library's last error; it shows up in the expected output as
    // err[7:no answer].
    log_.setErrorSource([] { return std::pair<DWORD, std::string>(7, "no answer"); });
    log_.setDebugSink([this](const std::string& s) { debug_ += s; });
    // Must come after the manual clock is set: today_ then holds 2026-12-15, the date the tests
    // expect in the file names.
    GetLocalTime(&today_);
  }
  void TearDown() override {
    log_.OpenDailyLogFiles(FALSE, today_);
    // Queued messages carry raw pointers to heap rows, so rows a test left behind have to be taken
    // and deleted while the target still exists.
    drain();
    win::destroyTarget(target_);
    win::clock::useReal();
    win::drives::reload();
    std::filesystem::remove_all(root_);
  }
  // Takes every posted row (and frees it, as the list handler does).
  std::vector<LOG_LIST_ITEM> drain() {
    std::vector<LOG_LIST_ITEM> rows;
    MSG m;
    while (win::takeMessage(target_, &m, 0)) {
      EXPECT_EQ(m.message, WM_ADD_LOG);
      auto* item = reinterpret_cast<LOG_LIST_ITEM*>(m.lParam);
      rows.push_back(*item);
      delete item;
    }
    return rows;
  }
  std::filesystem::path dir() const { return root_ / "SaveRemoteCfgFile"; }

  std::filesystem::path root_;
  HWND target_ = nullptr;
  client::LogWriter log_;
  std::string debug_;
  SYSTEMTIME today_{};
};

TEST_F(LogTest, LinesOfEachLevel) {
  ASSERT_TRUE(log_.OpenDailyLogFiles(TRUE, today_));
  DEVICE_RECORD& d = g_DeviceTable[0];
  d.deviceIndex = 0;
  std::strcpy(d.address, "10.1.1.1");
  std::strcpy(d.name, "前门%s%n");  // a device text is data, never a format
  log_.AddLog(-1, 1, "MVNET_Login_V30");
  log_.AddLog(0, 2, "%s", "MVNET_GET_NETCFG_V30");
  log_.AddLog(0, 3, "Movik_Play port[%d]", 5);
  log_.AddLog(0, 4, "Movik_Play");
  log_.AddLog(-1, 0, "alarm host get alarm[%x] from device[%s]", 0x4000, "10.1.1.1");
  // Text, device and error are joined by single spaces, and an empty part keeps its space; hence
  // two blanks after a line with neither device nor error. Levels 1 and 3 give SUCC, 2 and 4 give
  // FAIL. Level 2 takes its error from the error source, level 4 a fixed text.
  EXPECT_EQ(readFile(dir() / "LogFile_20261215.txt"),
            "26-12-15 10:20:30 SUCC MVNET_Login_V30  \n"
            "26-12-15 10:20:30 FAIL MVNET_GET_NETCFG_V30 [10.1.1.1]-[前门%s%n] err[7:no answer]\n"
            "26-12-15 10:20:30 SUCC Movik_Play port[5] [10.1.1.1]-[前门%s%n] \n"
            "26-12-15 10:20:30 FAIL Movik_Play [10.1.1.1]-[前门%s%n] MOVIK Eorror!!!\n");
  // Level 0 goes to the alarm file instead, with no state word, device or error; %x prints 0x4000
  // as 4000.
  EXPECT_EQ(readFile(dir() / "AlarmInfo_20261215.txt"),
            "26-12-15 10:20:30 alarm host get alarm[4000] from device[10.1.1.1]\n");
  auto rows = drain();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].level, 1);
  EXPECT_STREQ(rows[0].time, "26-12-15 10:20:30");
  EXPECT_STREQ(rows[0].device, "");
  EXPECT_STREQ(rows[0].error, "");
  EXPECT_STREQ(rows[1].device, "[10.1.1.1]-[前门%s%n]");
  EXPECT_STREQ(rows[1].error, "err[7:no answer]");
  EXPECT_EQ(rows[4].level, 0);
  // The posted alarm row does carry the error text, although the line in the alarm file leaves it
  // out.
  EXPECT_STREQ(rows[4].error, "err[7:no answer]");
  EXPECT_TRUE(debug_.empty());
}

// Either flag lets rows of both kinds through: with only showSuccessLog on, a level 2 failure is
// still posted. With both off, levels 1 to 3 are dropped while level 0 still arrives.
TEST_F(LogTest, ShowFlagsDecideWhetherRowsArePosted) {
  const struct {
    int success, failure, level;
    bool posted;
  } cases[] = {
      {0, 0, 1, false}, {0, 0, 2, false}, {0, 0, 0, true},  {1, 0, 2, true},
      {0, 1, 1, true},  {1, 1, 4, true},  {0, 0, 3, false},
  };
  for (const auto& c : cases) {
    LOCAL_SETTINGS.showSuccessLog = c.success;
    LOCAL_SETTINGS.showFailureLog = c.failure;
    log_.AddLog(-1, c.level, "x");
    // Draining inside the loop empties the queue, so each case counts just its own row.
    EXPECT_EQ(drain().size(), c.posted ? 1u : 0u)
        << c.success << c.failure << " level " << c.level;
  }
}

TEST_F(LogTest, FilesStillGetLinesWithBothShowFlagsOff) {
  ASSERT_TRUE(log_.OpenDailyLogFiles(TRUE, today_));
  LOCAL_SETTINGS.showSuccessLog = LOCAL_SETTINGS.showFailureLog = 0;
  log_.AddLog(-1, 1, "a");
  log_.AddLog(-1, 2, "b");
  EXPECT_EQ(readFile(dir() / "LogFile_20261215.txt"),
            "26-12-15 10:20:30 SUCC a  \n26-12-15 10:20:30 FAIL b  err[7:no answer]\n");
  // Clearing logToFile takes effect on the next AddLog, even though the files are already open.
  LOCAL_SETTINGS.logToFile = 0;
  log_.AddLog(-1, 1, "c");
  EXPECT_EQ(readFile(dir() / "LogFile_20261215.txt").find(" c "), std::string::npos);
}

TEST_F(LogTest, ANewDayGetsNewFiles) {
  ASSERT_TRUE(log_.OpenDailyLogFiles(TRUE, today_));
  log_.AddLog(-1, 1, "before");
  // 10:20:30 plus 14 hours is 00:20:30 on the 16th. The files are not reopened here, so AddLog
  // itself has to notice the new date, for the log file and the alarm file alike.
  win::clock::advance(14ull * 3600 * 1000);  // 00:20:30 the next day
  log_.AddLog(-1, 1, "after");
  log_.AddLog(-1, 0, "alarm after");
  EXPECT_EQ(readFile(dir() / "LogFile_20261215.txt"), "26-12-15 10:20:30 SUCC before  \n");
  EXPECT_EQ(readFile(dir() / "LogFile_20261216.txt"), "26-12-16 00:20:30 SUCC after  \n");
  EXPECT_EQ(readFile(dir() / "AlarmInfo_20261216.txt"), "26-12-16 00:20:30 alarm after\n");
}

TEST_F(LogTest, FilesThatCannotOpenSwitchFileLoggingOff) {
  // This folder does not exist under the mapped drive, so opening fails. The failure clears
  // logToFile, but rows are still posted to the list.
  std::strcpy(LOCAL_SETTINGS.configFileDir, "C:\\missing\\folder");
  EXPECT_FALSE(log_.OpenDailyLogFiles(TRUE, today_));
  EXPECT_EQ(LOCAL_SETTINGS.logToFile, 0);
  log_.AddLog(-1, 1, "still listed");
  EXPECT_EQ(drain().size(), 1u);
}

TEST_F(LogTest, ExitingStopsEverything) {
  ASSERT_TRUE(log_.OpenDailyLogFiles(TRUE, today_));
  g_bExiting = 1;
  log_.AddLog(-1, 1, "late");
  // Put back before the checks, so the global flag is restored even when one of them fails.
  g_bExiting = 0;
  EXPECT_EQ(readFile(dir() / "LogFile_20261215.txt"), "");
  EXPECT_TRUE(drain().empty());
}

TEST_F(LogTest, DebugOutputGetsTheLine) {
  LOCAL_SETTINGS.debugOutput = 1;
  log_.AddLog(-1, 1, "seen");
  // No files were opened in this test: debug output does not depend on them, and gets the same
  // line format, newline included.
  EXPECT_EQ(debug_, "26-12-15 10:20:30 SUCC seen  \n");
}

TEST_F(LogTest, LongTextsAreCutToTheirFields) {
  std::string big(2000, 'z');
  g_DeviceTable[1].deviceIndex = 1;
  // Filling the whole arrays leaves no terminating zero, so the writer has to bound its reads by
  // the field sizes. The 2000-character text is cut to 511 characters and the joined device text
  // to 127.
  std::memset(g_DeviceTable[1].address, 'a', sizeof(g_DeviceTable[1].address));  // no terminators
  std::memset(g_DeviceTable[1].name, 'n', sizeof(g_DeviceTable[1].name));
  log_.AddLog(1, 1, "%s", big.c_str());
  auto rows = drain();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::strlen(rows[0].text), 511u);
  EXPECT_EQ(std::strlen(rows[0].device), 127u);
}

TEST_F(LogTest, ThreadsWriteWholeLines) {
  ASSERT_TRUE(log_.OpenDailyLogFiles(TRUE, today_));
  // With both flags off no rows are posted, so the 800 lines do not pile up in the queue.
  LOCAL_SETTINGS.showSuccessLog = LOCAL_SETTINGS.showFailureLog = 0;
  constexpr int kThreads = 4, kLines = 200;
  {
    // The inner block ends the jthreads' lifetime, which joins them; the file is read only after
    // every line is written.
    std::vector<std::jthread> ts;
    for (int t = 0; t < kThreads; ++t)
      ts.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) log_.AddLog(-1, 1, "thread %d line %d", t, i);
      });
  }
  std::istringstream in(readFile(dir() / "LogFile_20261215.txt"));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    int t = -1, i = -1;
    EXPECT_EQ(std::sscanf(line.c_str(), "26-12-15 10:20:30 SUCC thread %d line %d", &t, &i), 2)
        << line;
    ++n;
  }
  // Two lines run together could still match the pattern above, but would lower the count below 4
  // * 200 = 800.
  EXPECT_EQ(n, kThreads * kLines);
}

}  // namespace
