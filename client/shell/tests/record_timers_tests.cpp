// The record schedule, the record-file split and the daily moments of the main window's timers,
// as tables of ticks.
#include "record_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

// Windows 0..n-1; start/stop/split change the flags as a preview window would.
class Windows : public client::RecordWindows {
 public:
  // All windows begin without preview or recording and with split time 0; a test then sets the
  // flags it needs directly, which leaves starts and stops untouched.
  explicit Windows(int n) : preview(n, false), recording(n, false), split(n, 0) {}
  int count() override { return static_cast<int>(preview.size()); }
  bool previews(int w) override { return preview[w]; }
  bool records(int w) override { return recording[w]; }
  int64_t splitTime(int w) override { return split[w]; }
  void windowLog(int w, int level, const std::string& text) override {
    log.push_back({w, level, text});
  }
  void startRecord(int w) override {
    recording[w] = true;
    ++starts;
  }
  void stopRecord(int w) override {
    recording[w] = false;
    ++stops;
  }
  // Moves the window's split time an hour on, as a new file would. Without this step the window
  // would still be due at the next tick and be split again.
  void splitRecord(int w) override {
    split[w] += 3600;
    splitOf.push_back(w);
  }
  std::vector<bool> preview, recording;
  std::vector<int64_t> split;
  std::vector<LogLine> log;
  std::vector<int> splitOf;
  int starts = 0, stops = 0;
};

class RecordTimers : public ::testing::Test {
 protected:
  // The order matters: the reset clears what an earlier test left in the global settings, and D
  // must be in the drive table before the scan can find it and the selection can choose it.
  void SetUp() override {
    ResetClientRecords();
    table_.add('D', 1ull << 30);
    drives_.ScanFixedDrives();
    drives_.SelectStartDrive();
  }
  // drives_ is built from the members above it, and members are initialised in declaration order,
  // so it has to stay last.
  Drives table_;
  Host host_;
  char fixed_[26] = {};
  int count_ = 0;
  char drive_ = 0;
  client::RecordDrives drives_{fixed_, count_, drive_, host_};
};

constexpr int kMonday = 1;

// Takes both times as decimal hhmm and fills the split fields as well as the combined ones: 1500
// gives hour 15, minute 0 and start 1500. Keep the two forms in step when changing this.
void setPeriod(int day, int slot, int start, int stop) {
  RECORD_PERIOD& p = LOCAL_SETTINGS.recordSchedule[day][slot];
  p.startHour = static_cast<uint16_t>(start / 100);
  p.startMinute = static_cast<uint16_t>(start % 100);
  p.stopHour = static_cast<uint16_t>(stop / 100);
  p.stopMinute = static_cast<uint16_t>(stop % 100);
  p.start = static_cast<uint16_t>(start);
  p.stop = static_cast<uint16_t>(stop);
}

TEST_F(RecordTimers, ScheduleStartsAndStopsPreviewedWindows) {
  LOCAL_SETTINGS.autoRecord = 1;
  setPeriod(kMonday, 0, 800, 1200);
  setPeriod(kMonday, 1, 1500, 1500);  // start == stop: never inside
  Windows w(3);
  w.preview[0] = w.preview[2] = true;
  // 2009-03-02 was a Monday.
  const struct {
    int hour, minute, second, weekDay;
    bool recording;  // windows 0 and 2 after the tick
  } ticks[] = {
      {7, 59, 58, kMonday, false}, {8, 0, 0, kMonday, true},   {11, 59, 59, kMonday, true},
      {12, 0, 1, kMonday, false},  {15, 0, 0, kMonday, false}, {9, 0, 0, kMonday + 1, false},
  };
  // The ticks share one set of windows, so each row builds on the state left by the row before. At
  // 11:59:59 windows 0 and 2 already record and must not be started again, which is why the totals
  // below are two starts and two stops.
  for (const auto& t : ticks) {
    SCOPED_TRACE(testing::Message() << t.hour << ":" << t.minute << " day " << t.weekDay);
    // Moves the date along with the weekday so that the two agree: for Tuesday, 2 + 2 - 1 gives 3
    // March. That tick at 9:00 records nothing, because only Monday's row of the schedule is
    // filled.
    client::RecordScheduleTick(at(2009, 3, 2 + t.weekDay - kMonday, t.hour, t.minute, t.second,
                                  t.weekDay),
                               w, drives_, host_);
    EXPECT_EQ(w.recording[0], t.recording);
    EXPECT_EQ(w.recording[2], t.recording);
    EXPECT_FALSE(w.recording[1]);  // no preview, no recording
  }
  EXPECT_EQ(w.starts, 2);
  EXPECT_EQ(w.stops, 2);
  // Windows are handled in ascending order, so the first line belongs to window 0 and the last to
  // window 2. The text carries the tick's hour and minute.
  EXPECT_EQ(w.log.front(), (LogLine{0, 1, "08:00 start auto record"}));
  EXPECT_EQ(w.log.back(), (LogLine{2, 1, "12:00 stop auto record"}));
  // The last tick falls on 3 March, yet the folder still names 2 March: a tick that starts nothing
  // leaves the folder as it was.
  EXPECT_STREQ(LOCAL_SETTINGS.recordDir, "D:\\mpeg4record\\2009-03-02\\");
}

TEST_F(RecordTimers, ScheduleHoldsOffWhileCyclingOrDrivesFull) {
  LOCAL_SETTINGS.autoRecord = 1;
  setPeriod(kMonday, 0, 800, 1200);
  Windows w(2);
  w.preview = {true, true};
  LOCAL_SETTINGS.recordDrivesFull = 1;
  client::RecordScheduleTick(at(2009, 3, 2, 9, 0, 0, kMonday), w, drives_, host_);
  EXPECT_EQ(w.starts, 0);
  // One line for the tick, not one per previewed window. The 3 is the device that Host reports as
  // the current one.
  EXPECT_EQ(host_.lines, (std::vector<LogLine>{{3, 1, "Client Hard Disk is full, pause recording"}}));

  // While cycle preview runs neither a start nor a stop (also of a recording started by hand).
  LOCAL_SETTINGS.recordDrivesFull = 0;
  LOCAL_SETTINGS.cycleRunning = 1;
  w.recording[1] = true;
  client::RecordScheduleTick(at(2009, 3, 2, 9, 0, 0, kMonday), w, drives_, host_);
  client::RecordScheduleTick(at(2009, 3, 2, 13, 0, 0, kMonday), w, drives_, host_);
  // The first tick lies inside the period with window 0 idle, the second outside it with window 1
  // recording, so they would give a start and a stop if cycling did not hold both back.
  EXPECT_EQ(w.starts + w.stops, 0);
  LOCAL_SETTINGS.cycleRunning = 0;
  client::RecordScheduleTick(at(2009, 3, 2, 13, 0, 0, kMonday), w, drives_, host_);
  EXPECT_EQ(w.stops, 1);  // outside the schedule a hand-started recording stops too

  // Without automatic recording nothing happens.
  LOCAL_SETTINGS.autoRecord = 0;
  client::RecordScheduleTick(at(2009, 3, 2, 9, 0, 0, kMonday), w, drives_, host_);
  EXPECT_EQ(w.starts, 0);
}

TEST_F(RecordTimers, SplitWhenTheSplitTimeHasCome) {
  Windows w(3);
  w.preview = {true, true, false};
  w.recording = {true, true, true};
  const SYSTEMTIME started = at(2009, 3, 5, 14, 25, 1);
  const int64_t due = client::LocalSeconds(started) + 3600;  // recordFileMinutes 60
  // Window 0 is due at 15:25:01, an hour after its start, and window 1 at 15:25:11. The ticks at
  // 15:25:00, :02 and :12 therefore fall before both, between them and after both.
  w.split = {due, due + 10, due};
  client::RecordSplitTick(at(2009, 3, 5, 15, 25, 0), w, drives_);
  EXPECT_TRUE(w.splitOf.empty());
  client::RecordSplitTick(at(2009, 3, 5, 15, 25, 2), w, drives_);
  EXPECT_EQ(w.splitOf, std::vector<int>{0});  // window 2 has no preview
  client::RecordSplitTick(at(2009, 3, 5, 15, 25, 12), w, drives_);
  EXPECT_EQ(w.splitOf, (std::vector<int>{0, 1}));
}

// A refused write: a drive with room means the file is at fault (stop); a full drive runs the
// disk-full rules, and a deletion that made room gets the window a new file.
TEST(RecordWriteFailure, StopsOrSplitsAsTheDriveSays) {
  // The capacities are set around the minimum free space. In the second case a 2 MiB file on a
  // drive 1 MiB above the minimum leaves 1 MiB too little, and deleting it leaves 1 MiB to spare.
  // In the third, even the empty drive is one byte short.
  const struct {
    const char* name;
    uint64_t capacity;
    bool oldFile, autoDelete;
    bool recording;
    std::vector<int> splits;
    int fullStops;
  } cases[] = {
      {"room: the file is at fault", 1ull << 30, false, false, false, {}, 0},
      {"full, the oldest file goes", client::kRecordDriveMinFree + (1 << 20), true, true, true, {0}, 0},
      {"full, nothing to delete", client::kRecordDriveMinFree - 1, false, false, false, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetClientRecords();
    LOCAL_SETTINGS.autoDelete = c.autoDelete;
    // Made inside the loop so that each case has its own temp root and drive table, and no file or
    // capacity carries over to the next.
    Drives table;
    const fs::path d = table.add('D', c.capacity);
    if (c.oldFile) writeFile(d / "mpeg4record" / "2009-03-01" / "old.mp4", 2 << 20, 3600);
    Host host;
    char fixed[26] = {};
    int count = 0;
    char drive = 0;
    client::RecordDrives drives{fixed, count, drive, host};
    drives.ScanFixedDrives();
    drives.SelectStartDrive();
    Windows w(2);
    w.preview = {true, true};
    w.recording = {true, true};
    client::RecordWriteFailed(at(2009, 3, 5, 14, 25, 1), 0, w, drives);
    EXPECT_EQ(w.recording[0], c.recording);
    EXPECT_TRUE(w.recording[1]) << "the other window is left alone";
    EXPECT_EQ(w.splitOf, c.splits);
    // Only the last case asks the host for the disk-full stop; with room on the drive just the
    // failing window is stopped. Host merely counts the call, so window 1 keeps its flag in that
    // case too.
    EXPECT_EQ(host.fullStops, c.fullStops);
    // Says something only in the second case, where the file was written and must have been
    // deleted. In the others it never existed.
    EXPECT_EQ(fs::exists(d / "mpeg4record" / "2009-03-01" / "old.mp4"), false);
  }
}

TEST(DailyMoments, CrossedSinceTheLastTick) {
  const struct {
    SYSTEMTIME last, now;
    // The time of day as decimal hhmmss: 30000 is 3:00:00, 0 is midnight, and 250000 would be hour
    // 25. A moment fires when it lies after the last tick and no later than the present one, so
    // two neighbouring ticks cannot both fire it.
    int32_t at;
    bool fires;
  } cases[] = {
      {at(2009, 3, 5, 2, 59, 59), at(2009, 3, 5, 3, 0, 0), 30000, true},
      {at(2009, 3, 5, 2, 59, 58), at(2009, 3, 5, 3, 0, 2), 30000, true},  // late tick
      {at(2009, 3, 5, 3, 0, 0), at(2009, 3, 5, 3, 0, 1), 30000, false},   // already seen
      {at(2009, 3, 5, 3, 0, 1), at(2009, 3, 5, 2, 0, 0), 30000, false},   // clock set back
      {at(2009, 3, 5, 23, 59, 59), at(2009, 3, 6, 0, 0, 1), 0, true},     // over midnight
      {at(2009, 12, 31, 23, 59, 58), at(2010, 1, 1, 0, 0, 0), 0, true},
      {at(2009, 3, 5, 2, 0, 0), at(2009, 3, 5, 4, 0, 0), 250000, false},  // no such time
  };
  for (const auto& c : cases)
    EXPECT_EQ(client::TimeOfDayCrossed(c.last, c.now, c.at), c.fires)
        << c.last.wHour << ":" << c.last.wMinute << ":" << c.last.wSecond << " -> " << c.now.wHour
        << ":" << c.now.wMinute << ":" << c.now.wSecond << " at " << c.at;
  EXPECT_TRUE(client::DateCrossed(at(2009, 3, 5, 23, 59, 59), at(2009, 3, 6, 0, 0, 3)));
  // Same day and month a year apart: a comparison that left out the year would miss this.
  EXPECT_TRUE(client::DateCrossed(at(2009, 3, 5, 12, 0, 0), at(2010, 3, 5, 12, 0, 0)));
  EXPECT_FALSE(client::DateCrossed(at(2009, 3, 5, 0, 0, 0), at(2009, 3, 5, 23, 59, 59)));
}

}  // namespace
