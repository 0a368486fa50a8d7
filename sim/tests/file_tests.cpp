// Record files: the simulator's catalogue and files, and the network library's search, lock,
// download and playback by name against it on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/recordings.h>
#include <mvdevsim/sim.h>
#include <win/files.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include "poll_until.h"
#include "sim_drive_fixture.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using mvdevsim::Recording;
using simtest::pollUntil;
namespace fs = std::filesystem;

// Nothing is checked here, so an impossible date such as 30 February passes through as given, and
// a test can hand it to the library.
DEVICE_TIME at(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s) {
  return DEVICE_TIME{y, mo, d, h, mi, s};
}

// The stop time is not stored: it follows from start and seconds, so 09:00:00 with 2 seconds ends
// at 09:00:02. The defaults give an unlocked file without a card number.
Recording rec(int32_t ch, DEVICE_TIME start, uint32_t seconds, uint32_t type, bool locked = false,
              std::string card = {}) {
  Recording r;
  r.channel = ch;
  r.start = start;
  r.seconds = seconds;
  r.type = type;
  r.locked = locked;
  r.card = std::move(card);
  return r;
}

std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // The empty braces are the end-of-stream iterator, so the whole file is read. A file that cannot
  // be opened gives an empty vector, which then fails the comparison with the device's bytes.
  return {std::istreambuf_iterator<char>(in), {}};
}

// Filled by the library's callback and read by the polling test, so both sides take the mutex.
struct Exceptions {
  std::mutex m;
  // Exception type and the handle it was raised for, one entry per call, so a repeated report
  // shows as a second entry.
  std::vector<std::pair<DWORD, LONG>> seen;
};
// The user pointer is the Exceptions object given at registration. The first LONG is dropped; the
// second is the handle a test compares with its own.
void onException(DWORD type, LONG, LONG handle, void* user) {
  auto* e = static_cast<Exceptions*>(user);
  std::lock_guard lk(e->m);
  e->seen.emplace_back(type, handle);
}

// Runs one simulated recorder with a known set of files. Tests change the device through files(),
// act through the library on the login id_, and then compare the two sides.
class FileTest : public simtest::SimDriveTest {
 protected:
  FileTest() : SimDriveTest(mvdevsim::SimConfig{{config()}}, "mvnet_files_") {}
  // Static because the constructor calls it before the base class exists. A test also calls it
  // again to rebuild one of these recordings.
  static mvdevsim::DeviceConfig config() {
    auto c = testsupport::simDevice("files", 4);
    c.ipChannels = 1;
    // The order counts: SearchAnswersAtOnceWithoutMakingFiles takes index 3 as the channel 2 file.
    // The third entry starts at 23:59:58 and lasts 4 seconds, so it ends at 00:00:02 the next day,
    // which the midnight search relies on.
    c.recordings = {
        rec(1, at(2026, 12, 16, 8, 0, 0), 4, 0),
        rec(1, at(2026, 12, 16, 9, 0, 0), 2, 1, true),
        rec(1, at(2026, 12, 16, 23, 59, 58), 4, 2, false, "CARD7"),
        rec(2, at(2026, 12, 16, 8, 0, 0), 2, 0),
        rec(33, at(2026, 12, 16, 10, 0, 0), 2, 3),
    };
    return c;
  }
  // Registered ahead of the login, so the callback is in place before any link that could break is
  // opened.
  void beforeLogin() override { MVNET_SetExceptionCallBack_V30(0, nullptr, onException, &exc_); }
  // A reference to the running device's own catalogue: a change made through it is seen by the
  // next library call.
  mvdevsim::Recordings& files() { return sim_.recordings(0); }

  // 0xFF as type or lock state filters nothing; a lock state of 0 or 1 selects unlocked or locked
  // files. The card number counts only when one is passed.
  FILE_SEARCH_COND cond(int32_t ch, DEVICE_TIME from, DEVICE_TIME to, uint32_t type = 0xFF,
                        uint32_t lock = 0xFF, const char* card = nullptr) {
    FILE_SEARCH_COND c{};
    c.channel = ch;
    c.fileType = type;
    c.lockState = lock;
    c.startTime = from;
    c.stopTime = to;
    if (card) {
      c.useCardNumber = 1;
      // Copies at most one byte less than the field holds. The structure was zeroed above, so even
      // a cut card number stays terminated.
      std::strncpy(c.cardNumber, card, sizeof(c.cardNumber) - 1);
    }
    return c;
  }
  // Every result of a search: the names found and how many 1002 answers came; the final code.
  struct Found {
    std::vector<std::string> names;
    std::vector<FILE_FIND_DATA> data;
    int busy = 0;
    LONG last = 0;
  };
  // Opens a search, steps it to its end and closes it. The final answer stays in last, so the
  // caller can tell a normal end from an empty result or a failure.
  Found search(FILE_SEARCH_COND c) {
    Found f;
    LONG h = MVNET_FindFile_V30(id_, &c);
    // An EXPECT with an explicit return, because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_GE(h, 0);
    if (h < 0) return f;
    // The bound keeps a search that never ends from hanging the test. Busy answers use up turns as
    // well as files do.
    for (int i = 0; i < 1000; ++i) {
      FILE_FIND_DATA d{};
      f.last = MVNET_FindNextFile_V30(h, &d);
      if (f.last == MVNET_ISFINDING) {
        ++f.busy;
        continue;
      }
      // The end of the list, nothing found and an error all leave the loop here; only a success
      // carries a file in d.
      if (f.last != MVNET_FILE_SUCCESS) break;
      // The name may fill its array without a terminator, so its length is bounded by the array's
      // size.
      f.names.emplace_back(d.fileName, strnlen(d.fileName, sizeof(d.fileName)));
      f.data.push_back(d);
    }
    EXPECT_TRUE(MVNET_FindClose_V30(h));
    return f;
  }

  Exceptions exc_;
};

// The fields of a line are channel, start, seconds, type, then optionally the lock flag and the
// card number.
TEST(RecordingCatalogue, ConfigurationLinesAndNames) {
  auto r = mvdevsim::parseRecordLine("3, 2026-12-16 08:05:09, 60, 7, 1, 8899");
  ASSERT_TRUE(r);
  EXPECT_EQ(mvdevsim::recordingName(*r), "ch03_20261216080509");
  EXPECT_EQ(r->seconds, 60u);
  EXPECT_EQ(r->type, 7u);
  EXPECT_TRUE(r->locked);
  EXPECT_EQ(r->card, "8899");
  // Each line breaks one rule: a day that does not exist, a length of zero, type 10, a start
  // without a time, a lock flag other than 0 or 1, and a channel that is no number.
  for (const char* bad : {"1, 2026-02-30 08:00:00, 5, 0", "1, 2026-12-16 08:00:00, 0, 0",
                          "1, 2026-12-16 08:00:00, 5, 10", "1, 2026-12-16, 5, 0",
                          "1, 2026-12-16 08:00:00, 5, 0, 2", "x, 2026-12-16 08:00:00, 5, 0"})
    EXPECT_FALSE(mvdevsim::parseRecordLine(bad)) << bad;
  std::string error;
  auto cfg = mvdevsim::parseConfig(
      "[device]\nrecord = 1, 2026-12-16 08:00:00, 5, 0\nrecord = 2, 2026-12-16 09:00:00, 5, 1, 1\n",
      &error);
  ASSERT_TRUE(cfg) << error;
  EXPECT_EQ(cfg->devices[0].recordings.size(), 2u);
  // One bad record line, here with month 13, refuses the whole configuration.
  EXPECT_FALSE(mvdevsim::parseConfig("[device]\nrecord = 1, 2026-13-01 08:00:00, 5, 0\n", &error));
  // "today": the local date the line is read.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  auto today = mvdevsim::parseRecordLine("1, today 14:00:00, 3600, 0");
  ASSERT_TRUE(today);
  EXPECT_EQ(today->start.year, static_cast<uint32_t>(tm.tm_year + 1900));
  EXPECT_EQ(today->start.day, static_cast<uint32_t>(tm.tm_mday));
  EXPECT_EQ(today->start.hour, 14u);
  EXPECT_EQ(today->seconds, 3600u);
  // The word stands for the date only: the time must still be there and be a valid one.
  EXPECT_FALSE(mvdevsim::parseRecordLine("1, today 25:00:00, 5, 0"));
  EXPECT_FALSE(mvdevsim::parseRecordLine("1, today, 5, 0"));
}

TEST(RecordingCatalogue, FilesAreTheSameBytesEveryTimeAndCachedWithinTheBound) {
  const Recording r = rec(1, at(2026, 12, 16, 8, 0, 0), 2, 0);
  auto a = mvdevsim::makeRecordingFile(r);
  auto b = mvdevsim::makeRecordingFile(r);
  EXPECT_EQ(a.bytes, b.bytes);
  // Two seconds at 25 pictures each make 50. The pieces that are not video also number 50, which
  // the count below checks.
  EXPECT_EQ(a.videoFrames, 50u);
  ASSERT_FALSE(a.pieces.empty());
  EXPECT_TRUE(a.pieces.front().video && a.pieces.front().key);
  EXPECT_EQ(std::count_if(a.pieces.begin(), a.pieces.end(), [](auto& p) { return !p.video; }), 50);

  mvdevsim::Recordings store({r, rec(2, at(2026, 12, 16, 8, 0, 0), 2, 0)});
  // Room for one file and ten bytes more, so making the second file must push out the first.
  store.setCacheBound(a.bytes.size() + 10);
  ASSERT_TRUE(store.file("ch01_20261216080000"));
  EXPECT_EQ(store.cachedBytes(), a.bytes.size());
  ASSERT_TRUE(store.file("ch02_20261216080000"));
  EXPECT_LE(store.cachedBytes(), a.bytes.size() + 10);  // the older one went
  // The first file was dropped from the cache, so it is made again here and must come out with the
  // same bytes.
  EXPECT_EQ(store.file("ch01_20261216080000")->bytes, a.bytes);
  EXPECT_FALSE(store.file("ch09_20261216080000"));
}

TEST_F(FileTest, SearchListsExactlyTheMatchingFiles) {
  const DEVICE_TIME day0 = at(2026, 12, 16, 0, 0, 0), day1 = at(2026, 12, 16, 23, 59, 59);
  // The names are compared in order, so the table also fixes the order of the answers. For the
  // file from 08:00:00 to 08:00:04, a search from 08:00:03 finds it and one from 08:00:04 does
  // not, while one that stops at 08:00:00 does: the file's end is exclusive, the search's stop
  // inclusive.
  struct Case {
    FILE_SEARCH_COND c;
    std::vector<std::string> names;
  } cases[] = {
      {cond(1, day0, day1), {"ch01_20261216080000", "ch01_20261216090000", "ch01_20261216235958"}},
      {cond(1, day0, day1, 1), {"ch01_20261216090000"}},
      {cond(1, day0, day1, 0xFF, 0), {"ch01_20261216080000", "ch01_20261216235958"}},
      {cond(1, day0, day1, 0xFF, 1), {"ch01_20261216090000"}},
      {cond(1, day0, day1, 0xFF, 0xFF, "CARD7"), {"ch01_20261216235958"}},
      // Overlap: a span that begins inside a file finds it; one that ends at its start too.
      {cond(1, at(2026, 12, 16, 8, 0, 3), at(2026, 12, 16, 8, 30, 0)), {"ch01_20261216080000"}},
      {cond(1, at(2026, 12, 16, 7, 0, 0), at(2026, 12, 16, 8, 0, 0)), {"ch01_20261216080000"}},
      {cond(1, at(2026, 12, 16, 8, 0, 4), at(2026, 12, 16, 8, 59, 59)), {}},
      // A file running past midnight is found from the next day.
      {cond(1, at(2026, 12, 17, 0, 0, 0), at(2026, 12, 17, 1, 0, 0)), {"ch01_20261216235958"}},
      {cond(33, day0, day1), {"ch33_20261216100000"}},
  };
  for (const auto& k : cases) {
    Found f = search(k.c);
    EXPECT_EQ(f.names, k.names) << k.c.channel << " " << k.c.fileType << " " << k.c.lockState;
    // The two ends differ: a search that gave no file at all ends with NOFIND, one that gave some
    // ends with NOMOREFILE.
    EXPECT_EQ(f.last, k.names.empty() ? MVNET_FILE_NOFIND : MVNET_NOMOREFILE);
  }
  Found all = search(cond(1, day0, day1));
  ASSERT_EQ(all.data.size(), 3u);
  const FILE_FIND_DATA& locked = all.data[1];
  EXPECT_EQ(locked.locked, 1);
  EXPECT_EQ(locked.stopTime.hour, 9u);
  EXPECT_EQ(locked.stopTime.second, 2u);
  // Each search above closed its handle, so the device must hold none open.
  EXPECT_EQ(files().openFinds(), 0);
}

// A search answers at once, for an hour of recording too, and makes no file: every recording is
// listed with the size its file has, which its length gives; a file of its own with that file's.
TEST_F(FileTest, SearchAnswersAtOnceWithoutMakingFiles) {
  const Recording half = rec(2, at(2026, 12, 16, 12, 0, 0), 30, 0);
  const Recording hour = rec(2, at(2026, 12, 16, 14, 0, 0), 3600, 0);
  files().add(half);
  files().add(hour);
  auto all = [&] { return search(cond(2, at(2026, 12, 16, 0, 0, 0), at(2026, 12, 16, 23, 59, 59))); };
  Found f = all();
  ASSERT_EQ(f.names, (std::vector<std::string>{"ch02_20261216080000", "ch02_20261216120000",
                                                "ch02_20261216140000"}));
  EXPECT_EQ(files().cachedBytes(), 0u) << "nothing made for the search";
  // Index 3 of the configured recordings is the 08:00:00 file of channel 2, the first name in the
  // list above.
  const size_t shortSize = mvdevsim::makeRecordingFile(config().recordings[3]).bytes.size();
  EXPECT_EQ(f.data[0].fileSize, shortSize);
  EXPECT_EQ(f.data[1].fileSize, mvdevsim::recordingFileSize(half));
  EXPECT_EQ(f.data[2].fileSize, mvdevsim::recordingFileSize(hour));
  EXPECT_EQ(f.data[2].stopTime.hour, 15u);
  mvdevsim::RecordingFile own;
  own.bytes.assign(123457, 0);
  ASSERT_TRUE(files().setFile("ch02_20261216120000", own));
  // A bound of 0 leaves no room for cached files, yet the file set by hand must still be listed
  // with its own size.
  files().setCacheBound(0);
  f = all();
  ASSERT_EQ(f.data.size(), 3u);
  EXPECT_EQ(f.data[1].fileSize, 123457u);
  EXPECT_EQ(f.data[0].fileSize, shortSize);
}

// Every second of a recording takes the same bytes, on every channel's scene and at any time of
// the day, so that the size listed before anything is made is the file's, and a share of the
// file is that share of the recording's time.
TEST(RecordingCatalogue, EverySecondTakesTheSameBytes) {
  const struct {
    Recording r;
    uint32_t second;
  } cases[] = {
      {rec(1, at(2026, 12, 16, 17, 7, 30), 5, 0), 0},   {rec(2, at(2026, 12, 16, 17, 7, 30), 5, 0), 4},
      {rec(3, at(2026, 12, 16, 0, 0, 0), 5, 0), 0},     {rec(4, at(2026, 12, 16, 23, 59, 50), 5, 0), 2},
      {rec(1, at(2026, 12, 16, 9, 0, 3), 3600, 0), 3599},
  };
  for (const auto& [r, k] : cases) {
    SCOPED_TRACE(mvdevsim::recordingName(r) + " second " + std::to_string(k));
    const mvdevsim::RecordedSecond s = mvdevsim::makeRecordedSecond(r, k);
    // Counted back from the end of the file, so whatever precedes the first second is allowed for.
    // Second 4 of 5 starts exactly one second's bytes before the end.
    EXPECT_EQ(s.offset, mvdevsim::recordingFileSize(r) - (r.seconds - k) * mvdevsim::kRecordedSecondBytes);
    EXPECT_EQ(s.bytes.size(), mvdevsim::kRecordedSecondBytes);
    ASSERT_EQ(s.pieces.size(), 50u);
    EXPECT_TRUE(s.pieces.front().video && s.pieces.front().key) << "a second starts with a key picture";
    // Pictures are numbered from 1 through the whole recording: second 4 starts with picture 101.
    EXPECT_EQ(s.pieces.front().videoFrame, k * 25 + 1);
    // Piece offsets are positions in the whole file, not in the second, and the last piece must
    // end where the second ends.
    EXPECT_EQ(s.pieces.back().offset + s.pieces.back().size, s.offset + s.bytes.size());
    EXPECT_EQ(s.pieces.front().clock, mvdevsim::deviceSeconds(r.start) + k);
  }
  const Recording two = rec(1, at(2026, 12, 16, 8, 0, 0), 2, 0);
  EXPECT_EQ(mvdevsim::makeRecordingFile(two).bytes.size(), mvdevsim::recordingFileSize(two));
}

TEST_F(FileTest, BusyAnswersMidwayFailureAndBadSpans) {
  const DEVICE_TIME day0 = at(2026, 12, 16, 0, 0, 0), day1 = at(2026, 12, 16, 23, 59, 59);
  files().setBusyAnswers(3);
  Found f = search(cond(1, day0, day1));
  EXPECT_EQ(f.names.size(), 3u);
  // Three busy answers at each of four steps, the three files and the end: 3 * 4 = 12.
  EXPECT_EQ(f.busy, 12);  // before each file and before the end
  files().setBusyAnswers(0);
  files().failFindAfter(1);
  f = search(cond(1, day0, day1));
  EXPECT_EQ(f.names.size(), 1u);
  // A failure midway ends with -1, not with NOMOREFILE, so the one name already received cannot
  // pass for a complete list.
  EXPECT_EQ(f.last, -1);
  files().failFindAfter(-1);

  // These three conditions are refused when the search is opened. No handle comes back, so there
  // is nothing to close.
  FILE_SEARCH_COND reversed = cond(1, day1, day0);
  EXPECT_EQ(MVNET_FindFile_V30(id_, &reversed), -1);
  FILE_SEARCH_COND invalid = cond(1, at(2026, 2, 30, 0, 0, 0), day1);
  EXPECT_EQ(MVNET_FindFile_V30(id_, &invalid), -1);
  FILE_SEARCH_COND noChannel = cond(9, day0, day1);
  EXPECT_EQ(MVNET_FindFile_V30(id_, &noChannel), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
  FILE_FIND_DATA d;
  EXPECT_EQ(MVNET_FindNextFile_V30(77, &d), -1);
}

TEST_F(FileTest, LockAndUnlockFlipTheDevicesFlag) {
  // The library takes names as char*, so they are kept in arrays rather than passed as literals.
  char name[] = "ch01_20261216080000";
  ASSERT_TRUE(MVNET_LockFileByName(id_, name));
  EXPECT_TRUE(files().find(name)->locked);
  ASSERT_TRUE(MVNET_UnlockFileByName(id_, name));
  EXPECT_FALSE(files().find(name)->locked);
  // Well formed, but the device has no such recording, so the answer is about the file and not
  // about the name's form.
  char unknown[] = "ch01_20990101000000";
  EXPECT_FALSE(MVNET_LockFileByName(id_, unknown));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_FILE_NOT_FOUND);
}

TEST_F(FileTest, DownloadWritesTheDevicesBytesUnderTheNameOnlyWhenWhole) {
  char name[] = "ch01_20261216080000";
  // The fixture's drive D: is dir_, so this path is dl/one.mp4 below it.
  char local[] = "D:\\dl\\one.mp4";
  fs::create_directories(dir_ / "dl");
  // Slows the transfer so that the polling below can catch positions between 0 and 100.
  files().setTransferRate(200000);
  LONG h = MVNET_GetFileByName(id_, name, local);
  ASSERT_GE(h, 0);
  EXPECT_EQ(MVNET_GetDownloadPos(h), 0);  // nothing before the start
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  // Only changes are kept. The poll also ends on a negative position or one above 100, so a failed
  // download fails the next check at once instead of running into the timeout.
  std::vector<int> seen;
  ASSERT_TRUE(pollUntil([&] {
    int p = MVNET_GetDownloadPos(h);
    if (seen.empty() || seen.back() != p) seen.push_back(p);
    return p == 100 || p < 0 || p > 100;
  }));
  EXPECT_EQ(seen.back(), 100);
  EXPECT_GT(seen.size(), 2u);  // progress in between
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(MVNET_StopGetFile(h));
  EXPECT_EQ(readFile(dir_ / "dl" / "one.mp4"), files().file(name)->bytes);
  EXPECT_FALSE(fs::exists(dir_ / "dl" / "one.mp4.part"));
  // Stopping released the handle, so asking for its position is now an error.
  EXPECT_EQ(MVNET_GetDownloadPos(h), -1);
}

TEST_F(FileTest, BrokenOrStoppedDownloadsLeaveNoFile) {
  char name[] = "ch01_20261216080000";
  char local[] = "D:\\broken.mp4";
  files().breakNextLinkAfter(100000);
  LONG h = MVNET_GetFileByName(id_, name, local);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  // A position above 100 is no percentage: it reports that the transfer broke.
  ASSERT_TRUE(pollUntil([&] { return MVNET_GetDownloadPos(h) > 100; }));
  DWORD pos = 0;
  EXPECT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYGETPOS, 0, &pos));
  EXPECT_GT(pos, 100u);
  EXPECT_TRUE(MVNET_StopGetFile(h));
  // An empty directory rules out both the final name and any partial file.
  EXPECT_TRUE(fs::is_empty(dir_));

  // Slow enough that the stop below comes while the transfer is still under way.
  files().setTransferRate(20000);
  char local2[] = "D:\\stopped.mp4";
  h = MVNET_GetFileByName(id_, name, local2);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  ASSERT_TRUE(pollUntil([&] { return MVNET_GetDownloadPos(h) > 0; }));
  EXPECT_TRUE(MVNET_StopGetFile(h));
  EXPECT_TRUE(fs::is_empty(dir_));

  // Drive Q: has no directory behind it in this fixture, so the call fails before any transfer.
  char refused[] = "Q:\\nowhere.mp4";
  EXPECT_EQ(MVNET_GetFileByName(id_, name, refused), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_FILE_ERROR);
  char unknown[] = "ch05_20990101000000";
  char local3[] = "D:\\unknown.mp4";
  EXPECT_EQ(MVNET_GetFileByName(id_, unknown, local3), -1);
  EXPECT_TRUE(fs::is_empty(dir_));
}

struct Received {
  std::mutex m;
  std::condition_variable cv;
  int headers = 0;
  int frames = 0;
};
// Counts calls by their type: the stream header apart from the data that follows it.
void onPlayData(LONG, DWORD type, BYTE*, DWORD, void* user) {
  auto* r = static_cast<Received*>(user);
  std::lock_guard lk(r->m);
  if (type == MVNET_SYSHEAD) ++r->headers;
  if (type == MVNET_STREAMDATA) ++r->frames;
  r->cv.notify_all();
}

TEST_F(FileTest, PlaybackIsPacedByTheDeviceAndControlled) {
  char name[] = "ch01_20261216080000";
  // Without a window nothing is drawn; the data reaches the test through the callback alone.
  LONG h = MVNET_PlayBackByName(id_, name, nullptr);
  ASSERT_GE(h, 0);
  Received got;
  // Set before the start, so the header that opens the stream is not missed.
  ASSERT_TRUE(MVNET_SetPlayDataCallBack(h, onPlayData, &got));
  DWORD v = 0;
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_GETTOTALTIME, 0, &v));
  EXPECT_EQ(v, 4u);
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_GETTOTALFRAMES, 0, &v));
  // 4 seconds at 25 pictures each.
  EXPECT_EQ(v, 100u);
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  ASSERT_TRUE(pollUntil([&] {
    std::lock_guard lk(got.m);
    return got.frames >= 20;
  }));
  EXPECT_EQ(got.headers, 1);
  DEVICE_TIME osd{};
  ASSERT_TRUE(MVNET_GetPlayBackOsdTime(h, &osd));
  EXPECT_EQ(osd.year, 2026u);
  EXPECT_EQ(osd.hour, 8u);
  EXPECT_LE(osd.second, 1u);

  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYPAUSE, 0, nullptr));
  // The device's own state is awaited before counting, since data sent before the pause took hold
  // would otherwise look like a failure.
  ASSERT_TRUE(pollUntil([&] { return files().playbacks().back().paused; }));
  int held;
  {
    std::lock_guard lk(got.m);
    held = got.frames;
  }
  std::this_thread::sleep_for(200ms);  // a paused device sends nothing more
  {
    std::lock_guard lk(got.m);
    // Leaves room for two calls that were already on their way.
    EXPECT_LE(got.frames, held + 2);
  }
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYRESTART, 0, nullptr));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYFAST, 0, nullptr));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYFAST, 0, nullptr));
  // Each FAST raises the speed by one step and each SLOW lowers it by one: two up give 2, one down
  // gives 1.
  ASSERT_TRUE(pollUntil([&] { return files().playbacks().back().speed == 2; }));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSLOW, 0, nullptr));
  ASSERT_TRUE(pollUntil([&] { return files().playbacks().back().speed == 1; }));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYAUDIOVOLUME, 655 * 40, nullptr));
  ASSERT_TRUE(pollUntil([&] { return files().playbacks().back().volume == 655u * 40; }));
  // An unknown command and a position above 100 percent are refused without ending the playback,
  // which goes on below.
  EXPECT_FALSE(MVNET_PlayBackControl(h, 99, 0, nullptr));
  EXPECT_FALSE(MVNET_PlayBackControl(h, MVNET_PLAYSETPOS, 101, nullptr));

  // A seek goes on at the key picture at or before the percent of the bytes.
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSETPOS, 60, nullptr));
  ASSERT_TRUE(pollUntil([&] { return files().playbacks().back().seeks == 1; }));
  ASSERT_TRUE(pollUntil([&] {
    DWORD p = 0;
    return MVNET_PlayBackControl(h, MVNET_PLAYGETPOS, 0, &p) && p == 100;
  }));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYGETTIME, 0, &v));
  // Time counts whole seconds from 0, so the last picture of a 4-second file lies in second 3.
  EXPECT_EQ(v, 3u);
  EXPECT_TRUE(MVNET_StopPlayBack(h));
  EXPECT_FALSE(MVNET_StopPlayBack(h));
  // The device learns of the stop over the link, so its side is polled rather than read at once.
  ASSERT_TRUE(pollUntil([&] { return !files().playbacks().back().open; }));
}

TEST_F(FileTest, ADroppedPlaybackLinkReportsBrokenAndRaisesTheException) {
  char name[] = "ch01_20261216080000";
  LONG h = MVNET_PlayBackByName(id_, name, nullptr);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  // Waits until pictures are really flowing, so the drop hits a running playback.
  ASSERT_TRUE(pollUntil([&] { return files().playbacks().back().videoFrame > 3; }));
  EXPECT_EQ(files().dropFileLinks(), 1);
  ASSERT_TRUE(pollUntil([&] {
    DWORD p = 0;
    return MVNET_PlayBackControl(h, MVNET_PLAYGETPOS, 0, &p) && p > 100;
  }));
  // The position and the callback report the break separately, so this is polled too. Exactly one
  // entry for this handle is wanted.
  ASSERT_TRUE(pollUntil([&] {
    std::lock_guard lk(exc_.m);
    return std::count(exc_.seen.begin(), exc_.seen.end(),
                      std::make_pair(MVNET_EXCEPTION_PLAYBACK, h)) == 1;
  }));
  // A broken playback keeps its handle until it is stopped.
  EXPECT_TRUE(MVNET_StopPlayBack(h));
  char unknown[] = "ch01_20990101000000";
  EXPECT_EQ(MVNET_PlayBackByName(id_, unknown, nullptr), -1);
}

}  // namespace
