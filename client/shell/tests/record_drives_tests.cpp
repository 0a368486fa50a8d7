// Record drives on temp folders with set capacities: the day folder, the free-space check with
// its drive switch, the oldest-file deletion and the record file names.
#include "record_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace recordtest;
using client::kRecordDriveMinFree;

constexpr uint64_t kRoom = 1ull << 30;
// A drive that is full once it holds a file of more than 1000 bytes.
constexpr uint64_t kAlmostFull = kRecordDriveMinFree + 1000;

class RecordDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetClientRecords(); }
  client::RecordDrives scan() {
    client::RecordDrives d(fixed_, count_, drive_, host_);
    d.ScanFixedDrives();
    d.SelectStartDrive();
    return d;
  }
  Drives table_;
  Host host_;
  char fixed_[26] = {};
  int count_ = 0;
  char drive_ = 0;
};

TEST_F(RecordDrivesTest, ScanTakesTheFixedDrivesAndTheStartOfTheRange) {
  table_.add('C', kRoom);
  table_.add('D', kRoom);
  table_.add('F', kRoom);
  LOCAL_SETTINGS.recordDriveStart = 1;
  scan();
  EXPECT_EQ(count_, 3);
  EXPECT_EQ(std::string(fixed_, 3), "CDF");
  EXPECT_EQ(drive_, 'D');
  LOCAL_SETTINGS.recordDriveStart = 7;  // beyond the drives found: no drive
  scan();
  EXPECT_EQ(drive_, 0);
}

TEST_F(RecordDrivesTest, PrepareRecordDirMakesTheDayFolder) {
  fs::path d = table_.add('D', kRoom);
  auto drives = scan();
  const SYSTEMTIME day = at(2009, 3, 5, 14, 25, 1);
  const struct {
    const char* setup;  // what exists before
    const char* line;
  } cases[] = {
      {"", "create D:\\mpeg4record first, then create 2009-03-05"},
      {"base", "create D:\\mpeg4record\\2009-03-05"},
      {"day", "create directory:D:\\mpeg4record\\2009-03-05\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    fs::remove_all(d / "mpeg4record");
    if (std::string(c.setup) == "base") fs::create_directories(d / "mpeg4record");
    if (std::string(c.setup) == "day") fs::create_directories(d / "mpeg4record" / "2009-03-05");
    host_.lines.clear();
    std::strcpy(LOCAL_SETTINGS.recordDir, "old");
    ASSERT_TRUE(drives.PrepareRecordDir(day));
    EXPECT_TRUE(fs::is_directory(d / "mpeg4record" / "2009-03-05"));
    EXPECT_STREQ(LOCAL_SETTINGS.recordDir, "D:\\mpeg4record\\2009-03-05\\");
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_EQ(host_.lines[0], (LogLine{3, 1, c.line}));
  }
  EXPECT_TRUE(host_.boxes.empty());

  // A file where the record folder should be: the folder cannot be made.
  fs::remove_all(d / "mpeg4record");
  writeFile(d / "mpeg4record", 10);
  host_.lines.clear();
  EXPECT_FALSE(drives.PrepareRecordDir(day));
  EXPECT_STREQ(LOCAL_SETTINGS.recordDir, "D:\\mpeg4record\\2009-03-05\\");
  EXPECT_EQ(host_.lines, (std::vector<LogLine>{{3, 2, "创建年月日目录失败"}}));
  EXPECT_EQ(host_.boxes, std::vector<std::string>{"创建年月日目录失败"});
}

TEST_F(RecordDrivesTest, FullDriveSwitchesToTheNextWithRoomAndSplits) {
  fs::path d = table_.add('D', kAlmostFull);
  table_.add('E', kRoom);
  LOCAL_SETTINGS.recordDriveStart = 0;
  LOCAL_SETTINGS.recordDriveEnd = 1;
  auto drives = scan();
  ASSERT_EQ(drive_, 'D');
  const SYSTEMTIME now = at(2009, 3, 5, 14, 25, 1);
  drives.CheckFreeSpace(now);  // room left: nothing happens
  EXPECT_TRUE(host_.lines.empty());

  writeFile(d / "mpeg4record" / "2009-03-05" / "a.mp4", 2000);
  drives.CheckFreeSpace(now);
  EXPECT_EQ(drive_, 'E');
  EXPECT_EQ(LOCAL_SETTINGS.recordDrivesFull, 0);
  EXPECT_TRUE(host_.logged(1, "2009-03-05 14:25:01 HD PartitionD is Full"));
  EXPECT_TRUE(host_.logged(1, "switch to Hard disk partitionE"));
  EXPECT_STREQ(LOCAL_SETTINGS.recordDir, "E:\\mpeg4record\\2009-03-05\\");
  EXPECT_EQ(host_.splits, 1);
  EXPECT_EQ(host_.fullStops, 0);
}

TEST_F(RecordDrivesTest, AllFullWithoutAutoDeleteStopsRecording) {
  table_.add('D', 150ull << 20);  // 150 MiB in all
  LOCAL_SETTINGS.recordDriveEnd = 0;
  auto drives = scan();
  drives.CheckFreeSpace(at(2009, 3, 5, 14, 25, 1));
  EXPECT_TRUE(host_.logged(1, "2009-03-05 14:25:01 HD PartitionD is Full"));
  EXPECT_EQ(host_.fullStops, 1);
  EXPECT_EQ(host_.splits, 0);
  EXPECT_EQ(LOCAL_SETTINGS.recordDrivesFull, 1);
  EXPECT_EQ(host_.lines.back(), (LogLine{-1, 2, "客户端录像硬盘驱动器已满，无法继续录像"}));
  EXPECT_TRUE(host_.boxes.empty());
  // The next check clears the flag first and sets it again while the drive stays full.
  LOCAL_SETTINGS.recordDrivesFull = 7;
  drives.CheckFreeSpace(at(2009, 3, 5, 14, 25, 6));
  EXPECT_EQ(LOCAL_SETTINGS.recordDrivesFull, 1);
}

TEST_F(RecordDrivesTest, AllFullWithAutoDeleteRemovesTheOldestFileEachCheck) {
  fs::path d = table_.add('D', kAlmostFull);
  fs::path e = table_.add('E', kAlmostFull);
  LOCAL_SETTINGS.recordDriveEnd = 1;
  LOCAL_SETTINGS.autoDelete = 1;
  writeFile(d / "mpeg4record" / "2009-03-04" / "old.mp4", 1200, 3000);
  writeFile(d / "mpeg4record" / "2009-03-05" / "new.mp4", 1200, 100);
  writeFile(e / "mpeg4record" / "2009-03-04" / "oldest.mp4", 1200, 5000);
  writeFile(e / "mpeg4record" / "2009-03-04" / "notes.txt", 10, 9000);
  writeFile(e / "mpeg4record" / "2009-03-05" / "newest.mp4", 1200, 50);
  writeFile(d / "mpeg4record" / "download" / "kept.mp4", 10, 9999);
  writeFile(d / "mpeg4record" / "alarm" / "kept.mp4", 10, 9999);
  fs::create_directories(d / "mpeg4record" / "2009-03-01");  // empty day folder
  auto drives = scan();
  const SYSTEMTIME now = at(2009, 3, 5, 14, 25, 1);

  drives.CheckFreeSpace(now);
  EXPECT_FALSE(fs::exists(e / "mpeg4record" / "2009-03-04" / "oldest.mp4"));
  EXPECT_TRUE(host_.logged(1, "delete[E:\\mpeg4record\\2009-03-04\\oldest.mp4]"));
  EXPECT_FALSE(fs::exists(d / "mpeg4record" / "2009-03-01"));
  EXPECT_TRUE(host_.logged(2, "D:\\mpeg4record\\2009-03-01"));

  drives.CheckFreeSpace(now);  // one file per check
  EXPECT_FALSE(fs::exists(d / "mpeg4record" / "2009-03-04" / "old.mp4"));
  EXPECT_TRUE(fs::exists(d / "mpeg4record" / "2009-03-05" / "new.mp4"));
  EXPECT_TRUE(fs::exists(e / "mpeg4record" / "2009-03-05" / "newest.mp4"));
  EXPECT_TRUE(fs::exists(d / "mpeg4record" / "download" / "kept.mp4"));
  EXPECT_TRUE(fs::exists(d / "mpeg4record" / "alarm" / "kept.mp4"));
  EXPECT_TRUE(fs::exists(e / "mpeg4record" / "2009-03-04" / "notes.txt"));
  EXPECT_EQ(host_.allStops, 0);
  EXPECT_EQ(host_.fullStops, 0);
  EXPECT_TRUE(host_.boxes.empty());
}

// The oldest record file is the one still being recorded (the recorder holds it open): its
// delete fails as on Windows, so the recording is kept, the failure is logged, recording stops
// and the box shows; no other file is taken in its place in that check.
TEST_F(RecordDrivesTest, TheFileBeingRecordedIsNotDeletedAndTheFailureStopsRecording) {
  fs::path d = table_.add('D', kAlmostFull);
  LOCAL_SETTINGS.recordDriveStart = 0;
  LOCAL_SETTINGS.recordDriveEnd = 0;
  LOCAL_SETTINGS.autoDelete = 1;
  const fs::path rec = d / "mpeg4record" / "2009-03-05" / "rec.mp4";
  writeFile(rec, 1200);
  FILE* recorder = win::openFile("D:\\mpeg4record\\2009-03-05\\rec.mp4", "ab");
  ASSERT_NE(recorder, nullptr);
  fs::last_write_time(rec, fs::file_time_type::clock::now() - std::chrono::seconds(5000));
  writeFile(d / "mpeg4record" / "2009-03-05" / "next.mp4", 1200, 3000);
  auto drives = scan();

  drives.CheckFreeSpace(at(2009, 3, 5, 14, 25, 1));
  EXPECT_TRUE(fs::exists(rec));
  EXPECT_TRUE(fs::exists(d / "mpeg4record" / "2009-03-05" / "next.mp4"));
  EXPECT_TRUE(host_.logged(2, "delete[D:\\mpeg4record\\2009-03-05\\rec.mp4]"));
  EXPECT_FALSE(host_.logged(1, "delete[D:\\mpeg4record\\2009-03-05\\rec.mp4]"));
  EXPECT_EQ(host_.allStops, 1);
  EXPECT_EQ(host_.boxes, std::vector<std::string>{
                             "硬盘容量不足，自动删除文件失败，请清理硬盘后重新开始录像！"});
  std::fclose(recorder);
}

TEST_F(RecordDrivesTest, NoRecordFileDeletesNothingAndStops) {
  fs::path d = table_.add('D', kAlmostFull);
  writeFile(d / "big.bin", 2000);
  LOCAL_SETTINGS.autoDelete = 1;
  // A file named like the "none found" text in the working folder must survive.
  TempRoot cwd;
  fs::path before = fs::current_path();
  fs::current_path(cwd.path());
  writeFile(cwd.path() / "3000-00-00", 5);
  auto drives = scan();
  drives.CheckFreeSpace(at(2009, 3, 5, 14, 25, 1));
  EXPECT_TRUE(fs::exists(cwd.path() / "3000-00-00"));
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(d / "big.bin"));
  EXPECT_TRUE(host_.logged(2, "delete[3000-00-00]"));
  EXPECT_EQ(host_.allStops, 1);
  EXPECT_EQ(host_.boxes, std::vector<std::string>{
                             "硬盘容量不足，自动删除文件失败，请清理硬盘后重新开始录像！"});
}

// While the "full" box is open the 5-second check goes on failing: no second box stacks over
// the first (each failure is logged); once it is answered, a later failure shows one again.
TEST_F(RecordDrivesTest, AFullDriveShowsOneBoxAtATimeAndLogsTheFailuresWhileItIsOpen) {
  fs::path d = table_.add('D', kAlmostFull);
  writeFile(d / "big.bin", 2000);
  LOCAL_SETTINGS.autoDelete = 1;
  const std::string full = "硬盘容量不足，自动删除文件失败，请清理硬盘后重新开始录像！";
  auto drives = scan();
  int checksWhileOpen = 0;
  host_.whileBoxOpen = [&] {
    while (checksWhileOpen < 4) {
      ++checksWhileOpen;
      drives.CheckFreeSpace(at(2009, 3, 5, 14, 25, 1 + 5 * checksWhileOpen));
    }
  };
  drives.CheckFreeSpace(at(2009, 3, 5, 14, 25, 1));
  EXPECT_EQ(host_.boxes, std::vector<std::string>{full});
  EXPECT_EQ(host_.allStops, 5);
  EXPECT_EQ(std::count(host_.lines.begin(), host_.lines.end(), LogLine{3, 2, full}), 4)
      << "each failure while the box is open is logged";
  host_.whileBoxOpen = nullptr;
  drives.CheckFreeSpace(at(2009, 3, 5, 14, 25, 31));
  EXPECT_EQ(host_.boxes, (std::vector<std::string>{full, full}));
}

TEST_F(RecordDrivesTest, RangeIsClampedToTheDrivesFound) {
  table_.add('D', kAlmostFull);
  LOCAL_SETTINGS.recordDriveStart = 0;
  LOCAL_SETTINGS.recordDriveEnd = 9;  // beyond the one drive
  auto drives = scan();
  int first = 0, last = 0;
  drives.range(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  EXPECT_FALSE(drives.SelectRecordDrive());
  EXPECT_EQ(drive_, 'D');
  // A start beyond the drives: no record drive; the check treats it as full.
  LOCAL_SETTINGS.recordDriveStart = 4;
  drives.SelectStartDrive();
  drives.CheckFreeSpace(at(2009, 3, 5, 14, 25, 1));
  EXPECT_EQ(host_.fullStops, 1);
  EXPECT_EQ(LOCAL_SETTINGS.recordDrivesFull, 1);
}

TEST(RecordFileNameTest, FollowsTheRecordPattern) {
  const SYSTEMTIME t = at(2009, 3, 5, 14, 25, 1);
  const struct {
    int channel, sub;
    const char* name;
  } cases[] = {
      {1, 0, "D:\\mpeg4record\\2009-03-05\\10.0.0.7_01_0_20090305_142501.mp4"},
      {33, 1, "D:\\mpeg4record\\2009-03-05\\10.0.0.7_33_1_20090305_142501.mp4"},
      {101, 0, "D:\\mpeg4record\\2009-03-05\\10.0.0.7_101_0_20090305_142501.mp4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(client::RecordFileName("D:\\mpeg4record\\2009-03-05\\", "10.0.0.7", c.channel, c.sub, t),
              c.name);
  // A name that does not fit its 256 bytes is refused, not cut.
  EXPECT_EQ(client::RecordFileName(std::string(240, 'a').c_str(), "10.0.0.7", 1, 0, t), "");

  // Snapshots: two in the same second differ by their tick count.
  EXPECT_EQ(client::PreviewPictureName(false, "C:\\Picture", "10.0.0.7", 1, t, 5000),
            "C:\\Picture\\Preview_10.0.0.7_01_20090305_142501_5000.bmp");
  EXPECT_EQ(client::PreviewPictureName(true, "C:\\Picture", "10.0.0.7", 1, t, 5001),
            "C:\\Picture\\PreviewCard_10.0.0.7_01_20090305_142501_5001.bmp");
  EXPECT_EQ(client::PreviewPictureName(false, std::string(250, 'p').c_str(), "10.0.0.7", 1, t, 1), "");
}

}  // namespace
