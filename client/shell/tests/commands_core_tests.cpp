// Page arithmetic, local settings checks, list copies and the device-command choices.
#include <shell/device_commands.h>
#include <shell/list_copy.h>
#include <shell/local_config_check.h>
#include <shell/play_pages.h>

#include <win/files.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using client::PagePlan;
using client::PageState;

// Selects which of the three paging functions a table row is run through, so that one set of
// columns and checks serves them.
enum class Cmd { Cycle, Next, Previous };

// The position is the entry after the page on screen, so going back has to step over the current
// page as well as the one before it. From 10 of 10 with 4 windows the screen holds 8-9, so the
// previous page starts at 4 and leaves the position at 8. From 7 of 7 the screen holds 4-6, so it
// starts at 0.
TEST(PlayPages, PlansAndStateByTable) {
  // In the rows that run, morePages is 1 while newPosition is below count, and pageMoved is 0 just
  // when the page starts at entry 0. In the row with 600 entries two are shown, 510 and 511, yet
  // the position still moves on by the full four windows to 514.
  const struct {
    Cmd cmd;
    int count, position, visible;
    bool run;
    int first, shown, newPosition, morePages, pageMoved;
  } cases[] = {
      // 10 entries, 4 windows: pages 0-3, 4-7, 8-9.
      {Cmd::Next, 10, 4, 4, true, 4, 4, 8, 1, 1},
      {Cmd::Next, 10, 8, 4, true, 8, 2, 10, 0, 1},
      {Cmd::Previous, 10, 10, 4, true, 4, 4, 8, 1, 1},
      {Cmd::Previous, 10, 8, 4, true, 0, 4, 4, 1, 0},
      {Cmd::Previous, 10, 4, 4, false, 0, 0, 4, 9, 9},  // first page: nothing
      {Cmd::Previous, 10, 6, 0, false, 0, 0, 6, 9, 9},  // no windows
      {Cmd::Previous, 12, 12, 4, true, 4, 4, 8, 1, 1},  // p mod v == 0, p >= 2v
      {Cmd::Previous, 7, 7, 4, true, 0, 4, 4, 1, 0},    // p < 2v
      // Past the last page next page leaves the previews alone.
      {Cmd::Next, 10, 10, 4, false, 0, 0, 10, 0, 9},
      // Cycle: wraps to the start when the last page was shown.
      {Cmd::Cycle, 10, 10, 4, true, 0, 4, 4, 1, 0},
      {Cmd::Cycle, 10, 4, 4, true, 4, 4, 8, 1, 1},
      {Cmd::Cycle, 10, 8, 4, true, 8, 2, 10, 0, 1},
      {Cmd::Cycle, 4, 4, 4, false, 0, 0, 4, 9, 9},  // everything fits: no cycling
      // Entries at 512 and beyond are never shown.
      {Cmd::Next, 600, 510, 4, true, 510, 2, 514, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.cmd) << " N=" << c.count
                                    << " p=" << c.position << " v=" << c.visible);
    // The two flags start at 9, which the paging code has no reason to write, so a 9 in the
    // expected columns means that the call left the flag alone.
    PageState s{c.count, c.position, 9, 9};
    // The call changes s in place and returns the plan, so both results have to be checked: the
    // plan for what to show, s for where the next call starts.
    PagePlan plan = c.cmd == Cmd::Cycle  ? client::CycleStep(s, c.visible)
                    : c.cmd == Cmd::Next ? client::NextPage(s, c.visible)
                                         : client::PreviousPage(s, c.visible);
    EXPECT_EQ(plan.run, c.run);
    // A refused step has no page, so the zeros for first and shown in those rows are fillers and
    // are not compared.
    if (c.run) {
      EXPECT_EQ(plan.first, c.first);
      EXPECT_EQ(plan.count, c.shown);
    }
    EXPECT_EQ(s.position, c.newPosition);
    EXPECT_EQ(s.morePages, c.morePages);
    EXPECT_EQ(s.pageMoved, c.pageMoved);
  }
}

TEST(PlayPages, WalkForwardAndBackShowsEveryEntryOnce) {
  // 10 entries, 4 windows, after play-all showed 0-3.
  PageState s{10, 4, 1, 0};
  std::vector<int> seen = {0, 1, 2, 3};
  // Two pages run, 4-7 and 8-9. The third call finds the position at 10 and ends the loop without
  // moving it, which the backward steps below depend on.
  for (PagePlan p = client::NextPage(s, 4); p.run; p = client::NextPage(s, 4))
    for (int i = 0; i < p.count; ++i) seen.push_back(p.first + i);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // These three calls depend on their order because each successful one moves s: position 10 gives
  // the page at 4, position 8 the page at 0, and position 4 is already the first page.
  EXPECT_EQ(client::PreviousPage(s, 4).first, 4);
  EXPECT_EQ(client::PreviousPage(s, 4).first, 0);
  EXPECT_FALSE(client::PreviousPage(s, 4).run);
}

// A null refusal means the entry is accepted. The accepted minutes run from 1 to 60, with 0 and 61
// just outside, and the end drive may equal the start drive but not come before it.
TEST(LocalConfig, Refusals) {
  const struct {
    int minutes;
    const char* path;
    int start, end;
    const char* refusal;
  } cases[] = {
      {0, "C:\\a", 0, 0, "非法的文件打包时间!"},
      {61, "C:\\a", 0, 0, "非法的文件打包时间!"},
      {60, "C:\\a", 0, 0, nullptr},
      {1, "C:\\a", 1, 1, nullptr},  // the same drive for both
      {30, "", 0, 0, "请选择文件保存路径!"},
      {30, "C:\\a", 2, 1, "起始驱动器和终止驱动器不匹配!"},
  };
  for (const auto& c : cases) {
    client::LocalConfigEntry e;
    e.recordFileMinutes = c.minutes;
    e.downloadDir = "C:\\d";
    // The path column goes to the picture folder alone. The other two folders are always filled
    // in, so the row with the empty path shows that this one folder is enough for a refusal.
    e.pictureDir = c.path;
    e.configFileDir = "C:\\c";
    e.recordDriveStart = c.start;
    e.recordDriveEnd = c.end;
    const char* got = client::CheckLocalConfig(e);
    // EXPECT_STREQ takes two null pointers as equal and a null against a text as different, so
    // accepted and refused rows can share this check.
    EXPECT_STREQ(got, c.refusal) << c.minutes << " " << c.path << " " << c.start << c.end;
  }
}

// The check also corrects the entry it is given: a cycle time below 5 is raised without a refusal,
// so 3 and 0 become 5 while 5 and 20 stay. The fields not set here keep their defaults, which must
// pass the check for the test to get this far.
TEST(LocalConfig, CycleTimeRaisedToFive) {
  for (auto [in, out] : {std::pair{3, 5}, {5, 5}, {0, 5}, {20, 20}}) {
    client::LocalConfigEntry e;
    e.downloadDir = e.pictureDir = e.configFileDir = "C:\\x";
    e.cycleSeconds = in;
    ASSERT_EQ(client::CheckLocalConfig(e), nullptr);
    EXPECT_EQ(e.cycleSeconds, out);
  }
}

// Builds a day's entry from segments written as start hour, start minute, stop hour, stop minute.
// Segments that are not given keep the entry's defaults. The list must not be longer than the
// entry has room for, as the index is not checked.
client::ScheduleDayEntry day(std::initializer_list<std::array<int, 4>> segments) {
  client::ScheduleDayEntry e;
  int i = 0;
  for (const auto& s : segments) {
    for (int k = 0; k < 4; ++k) e.values[i][k] = s[k];
    ++i;
  }
  return e;
}

// A returned text does not by itself mean that the schedule was left alone. Hours or minutes out
// of range stop the store, while a start after its stop, an overlap or a time past 24:00 is
// reported with the values already written; the stored column tells the two apart.
TEST(LocalSchedule, ChecksByTable) {
  const struct {
    client::ScheduleDayEntry entry;
    const char* result;
    bool stored;
  } cases[] = {
      {day({{8, 0, 8, 0}}), nullptr, true},
      {day({{8, 30, 8, 0}}), "录像起始时间不能大于录像停止时间", true},
      {day({{8, 0, 12, 0}, {12, 0, 18, 0}}), nullptr, true},
      {day({{8, 0, 12, 0}, {10, 0, 14, 0}}), "录像时间不能重复", true},
      {day({{8, 0, 18, 0}, {10, 0, 12, 0}}), nullptr, true},  // later one inside: passes
      {day({{8, 0, 12, 0}, {8, 0, 12, 0}}), nullptr, true},   // identical: passes
      {day({{0, 0, 24, 0}}), nullptr, true},
      {day({{24, 0, 24, 0}}), "录像时间不能超过24:00", true},
      {day({{0, 0, 24, 1}}), "录像时间不能超过24:00", true},
      {day({{0, 0, 23, 60}}), nullptr, true},  // 60 minutes are accepted
      {day({{25, 0, 26, 0}}), "小时范围在0 -- 24之间", false},
      {day({{1, 0, 2, 61}}), "分钟范围在0 -- 60之间", false},
      {day({{1, -1, 2, 0}}), "分钟范围在0 -- 60之间", false},
  };
  for (const auto& c : cases) {
    RECORD_PERIOD schedule[7][4] = {};
    // This marker cannot come from any row, since the largest start in the table is 25:00, or
    // 2500. Finding it afterwards proves that nothing was written.
    schedule[1][0].start = 4321;
    const char* got = client::StoreScheduleDay(schedule, 1, c.entry);
    const auto& v = c.entry.values[0];
    SCOPED_TRACE(testing::Message() << v[0] << ":" << v[1] << "-" << v[2] << ":" << v[3]);
    EXPECT_STREQ(got, c.result);
    if (c.stored) {
      // Times are packed as hour * 100 + minute, so 8:30 is stored as 830 and 23:60 as 2360. The
      // stop minute is also kept in a field of its own.
      EXPECT_EQ(schedule[1][0].start, v[0] * 100 + v[1]);
      EXPECT_EQ(schedule[1][0].stop, v[2] * 100 + v[3]);
      EXPECT_EQ(schedule[1][0].stopMinute, v[3]);
    } else {
      EXPECT_EQ(schedule[1][0].start, 4321);
    }
  }
}

TEST(LocalSchedule, DayEntriesAndCopy) {
  // The entry list starts with Monday but the schedule's rows start with Sunday, so an index has
  // to be converted before it is used on the schedule.
  EXPECT_EQ(client::ScheduleDayOfEntry(0), 1);  // 星期一 is Monday
  EXPECT_EQ(client::ScheduleDayOfEntry(6), 0);  // 星期天 is Sunday
  RECORD_PERIOD schedule[7][4] = {};
  ASSERT_EQ(client::StoreScheduleDay(schedule, client::ScheduleDayOfEntry(0),
                                     day({{8, 0, 12, 0}, {13, 0, 18, 30}})),
            nullptr);
  // Both arguments are list entries, not schedule rows: entry 0 is row 1 and entry 4 is row 5. Row
  // 2 must therefore still be empty.
  client::CopyScheduleDay(schedule, 0, 4);  // to Friday only
  EXPECT_EQ(schedule[5][1].stop, 1830);
  EXPECT_EQ(schedule[2][0].start, 0);
  client::CopyScheduleDay(schedule, 0, client::kScheduleWholeWeek);
  for (int d = 0; d < 7; ++d) {
    EXPECT_EQ(std::memcmp(schedule[d], schedule[1], sizeof(schedule[d])), 0) << d;
  }
  RECORD_PERIOD before[7][4];
  std::memcpy(before, schedule, sizeof(before));
  // Changing the source first makes an unwanted copy visible: row 2 would turn from 800 to 700 if
  // either of the next two calls copied anything.
  schedule[1][0].start = 700;
  client::CopyScheduleDay(schedule, 0, 0);  // same day: nothing
  client::CopyScheduleDay(schedule, 0, 8);  // out of range: nothing
  EXPECT_EQ(schedule[2][0].start, 800);
}

class ListCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folder apart from those of other tests and of
    // test runs going on at the same time.
    dir_ = std::filesystem::temp_directory_path() /
           ("mv_listcopy_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static std::string read(const std::string& path) {
    // Binary mode keeps the line ends as they are in the file, so the comparisons can tell \r\n
    // from \n or a doubled \r.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir_;
};

TEST_F(ListCopy, NamesAndLines) {
  SYSTEMTIME t{};
  t.wYear = 2026; t.wMonth = 3; t.wDay = 7; t.wHour = 9; t.wMinute = 5; t.wSecond = 2;
  // The flag chooses between the alarm list's file name and the operation list's. Parts of the
  // date and time are padded to two digits, so 7 March 09:05:02 becomes 20260307_090502.
  EXPECT_EQ(client::ListCopyName("C:\\SaveRemoteCfgFile", true, t),
            "C:\\SaveRemoteCfgFile\\AlarmInfo_20260307_090502.txt");
  EXPECT_EQ(client::ListCopyName("C:\\x", false, t), "C:\\x\\LogFile_20260307_090502.txt");

  std::string alarm = (dir_ / "a.txt").string(), ops = (dir_ / "o.txt").string();
  // The first column of a row is not written. An alarm line takes the next two and drops the
  // device; an operation line takes the next four, and its empty last column leaves no trailing
  // tab.
  std::vector<std::vector<std::string>> rows = {{"", "t1", "alarm one", "dev"},
                                                {"", "t2", "alarm two", "dev"}};
  EXPECT_EQ(client::WriteListCopy(alarm, true, rows), client::ListCopyResult::Written);
  EXPECT_EQ(read(alarm), "t1\talarm one\r\nt2\talarm two\r\n");
  std::vector<std::vector<std::string>> opRows = {{"", "t", "SUCC", "MVNET_Login_V30", "dev", ""}};
  EXPECT_EQ(client::WriteListCopy(ops, false, opRows), client::ListCopyResult::Written);
  EXPECT_EQ(read(ops), "t\tSUCC\tMVNET_Login_V30\tdev\r\n");  // one CR per line

  // A second copy of the same name replaces the first; an empty list writes nothing.
  EXPECT_EQ(client::WriteListCopy(alarm, true, {{"", "t3", "x"}}), client::ListCopyResult::Written);
  EXPECT_EQ(read(alarm), "t3\tx\r\n");
  std::string none = (dir_ / "none.txt").string();
  EXPECT_EQ(client::WriteListCopy(none, true, {}), client::ListCopyResult::Empty);
  // The result alone would not show whether an empty file had been left behind.
  EXPECT_FALSE(std::filesystem::exists(none));
  // The parent folder does not exist, and the copy reports a failure instead of creating it.
  EXPECT_EQ(client::WriteListCopy((dir_ / "no" / "such.txt").string(), true, rows),
            client::ListCopyResult::CreateFailed);
}

TEST(DeviceCommands, ManualRecordChoice) {
  std::vector<uint8_t> ws(client::kWorkStateSize, 0);
  // Writes one channel's record state byte straight into the raw work state, at the place from
  // which the code under test reads it.
  auto setState = [&](int c, uint8_t v) {
    ws[client::kWorkStateChannelOffset + c * client::kWorkStateChannelSize] = v;
  };
  DEVICE_RECORD d;
  d.channels[0].enabled = 1;
  d.channels[1].enabled = 1;
  d.channels[32].enabled = 1;  // IP channel 1, offline: does not count
  setState(0, 1);
  using client::ManualRecord;
  // An index of -1 asks about the whole device. One counted channel that is not recording is
  // enough for StartAll: channel 0 records but channel 1 does not. StopAll needs both to record.
  EXPECT_EQ(client::ChooseManualRecord(d, ws.data(), ws.size(), -1), ManualRecord::StartAll);
  setState(1, 1);
  EXPECT_EQ(client::ChooseManualRecord(d, ws.data(), ws.size(), -1), ManualRecord::StopAll);
  // Once online, the IP channel at index 32 counts too. Its state is still 0, so the same work
  // state that gave StopAll now gives StartAll.
  d.ipParaCfg.channels[0].online = 1;
  EXPECT_EQ(client::ChooseManualRecord(d, ws.data(), ws.size(), -1), ManualRecord::StartAll);
  // With a channel named, that channel's own state decides, whatever the others do: 1 gives a stop
  // and 0 a start, while the state of 2 set below gives neither.
  EXPECT_EQ(client::ChooseManualRecord(d, ws.data(), ws.size(), 0), ManualRecord::StopChannel);
  EXPECT_EQ(client::ChooseManualRecord(d, ws.data(), ws.size(), 32), ManualRecord::StartChannel);
  setState(5, 2);
  EXPECT_EQ(client::ChooseManualRecord(d, ws.data(), ws.size(), 5), ManualRecord::Nothing);
  // A short record never reads past its end.
  EXPECT_EQ(client::WorkStateRecordState(ws.data(), 401, 1), -1);
  // Index 63 is the last channel in the record, and 64 is answered with -1 instead of a state.
  EXPECT_EQ(client::WorkStateRecordState(ws.data(), ws.size(), 64), -1);
  EXPECT_EQ(client::WorkStateRecordState(ws.data(), ws.size(), 63), 0);
}

TEST(DeviceCommands, SnapshotNameAndAnalysisTable) {
  SYSTEMTIME t{};
  t.wYear = 2026; t.wMonth = 12; t.wDay = 15; t.wHour = 23; t.wMinute = 4; t.wSecond = 9;
  EXPECT_EQ(client::SnapshotFileName("C:\\Picture", "10.0.0.2", 3, t, 123456),
            "C:\\Picture\\Preview_10.0.0.2_03_20261215_230409_123456.bmp");
  using client::VcaDialog;
  const std::pair<int, VcaDialog> table[] = {
      {40, VcaDialog::SceneCfg},    {62, VcaDialog::BehaviorCfg},  {63, VcaDialog::BehaviorCfg},
      {64, VcaDialog::AnalyzerCfg}, {66, VcaDialog::FaceRecognition}, {110, VcaDialog::PDCRuleCfg},
      {41, VcaDialog::None},        {0, VcaDialog::None}};
  for (auto [type, dialog] : table) EXPECT_EQ(client::VcaDialogOf(type), dialog) << type;
  // Reading the ability does not go together with having a dialog: 66 has a dialog but reads no
  // ability, while 41 reads it and has none.
  EXPECT_FALSE(client::VcaReadsAbility(66));
  EXPECT_TRUE(client::VcaReadsAbility(41));
}

TEST(DeviceCommands, LocalPlayerMissingOrStarted) {
  auto dir = std::filesystem::temp_directory_path() / ("mv_player_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(client::StartLocalPlayer(dir.string()));  // missing: refused quietly
  EXPECT_FALSE(client::StartLocalPlayer("relative/dir"));  // never looked up on a search path
  // A program that leaves a mark shows it runs with no arguments.
  auto program = dir / client::kLocalPlayerProgram;
  auto mark = dir / "ran";
  {
    // The inner block closes the stream before the program is started. The script must be
    // completely written by then, and Linux refuses to execute a file that is still open for
    // writing.
    std::ofstream f(program);
    f << "#!/bin/sh\necho \"$#\" > '" << mark.string() << "'\n";
  }
  // A file made through a stream has no execute permission, so the script could not be started
  // without this.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  EXPECT_TRUE(client::StartLocalPlayer(dir.string()));
  // The player runs in a process of its own and may write its mark after the call has returned, so
  // the test polls for up to 5 seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(mark); ++i) ::usleep(10000);
  std::ifstream in(mark);
  std::string args;
  in >> args;
  EXPECT_EQ(args, "0");
  std::filesystem::remove_all(dir);
}

// Processes whose parent is this one and that have ended but were not collected.
int zombieChildren() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    // Entries of /proc that are not processes, and processes that vanish during the walk, give no
    // line and are passed over.
    if (!std::getline(in, line)) continue;
    // The program name stands in parentheses and may itself contain spaces or a closing
    // parenthesis, so the fields are counted from the last one. In "12 (a) b) Z 7" the rest is "Z
    // 7", state and then parent.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (state == 'Z' && parent == ::getpid()) ++n;
  }
  return n;
}

// Each player started and ended leaves nothing behind in the client's process table.
TEST(DeviceCommands, EndedLocalPlayersAreCollected) {
  auto dir = std::filesystem::temp_directory_path() / ("mv_player_reap_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto program = dir / client::kLocalPlayerProgram;
  {
    std::ofstream f(program);
    // Appending matters here: with three runs sharing the file, each adds a line that can be
    // counted.
    f << "#!/bin/sh\necho ran >> '" << (dir / "ran").string() << "'\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  // The count covers every child of the test process, so it has to start at zero for the final
  // check to say something about these three players.
  ASSERT_EQ(zombieChildren(), 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client::StartLocalPlayer(dir.string()));
  auto runs = [&] {
    std::ifstream in(dir / "ran");
    int lines = 0;
    for (std::string l; std::getline(in, l);) ++lines;
    return lines;
  };
  for (int i = 0; i < 500 && runs() < 3; ++i) ::usleep(10000);
  EXPECT_EQ(runs(), 3);
  // The last player has written its mark; give it a moment to end, then nothing stays.
  int zombies = -1;
  // An ended child stays in state Z until its parent collects it, which may come a little after
  // the exit, so the count gets up to 2 seconds to reach zero.
  for (int i = 0; i < 200 && (zombies = zombieChildren()) != 0; ++i) ::usleep(10000);
  EXPECT_EQ(zombies, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
