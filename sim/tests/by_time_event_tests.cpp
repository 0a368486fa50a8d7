// Playback and download by time, and the event search: the simulator's span streams and events,
// and the network library's calls against it on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/events.h>
#include <mvdevsim/recordings.h>
#include <mvdevsim/sim.h>
#include <win/files.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include "poll_until.h"
#include "sim_drive_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using mvdevsim::Recording;
using simtest::pollUntil;
namespace fs = std::filesystem;

// Checks playback, download and event search by time against one fixed day of short recordings.
// The fixture gives the simulated device recordings on three of its four channels and one
// behaviour event, and the expected numbers in the tests follow from that list. Spans are first
// checked directly on the simulator's recordings; the library's playback must then show the same
// times, and its download must yield the same bytes as the simulator's span file. Event searches
// go through one helper that opens a search, reads it to its final code and closes it, so the
// tests can also check that no search stays open.
DEVICE_TIME at(uint32_t h, uint32_t mi, uint32_t s) { return DEVICE_TIME{2026, 12, 16, h, mi, s}; }

Recording rec(int32_t ch, DEVICE_TIME start, uint32_t seconds, uint32_t type) {
  Recording r;
  r.channel = ch;
  r.start = start;
  r.seconds = seconds;
  r.type = type;
  return r;
}

// A file that is missing or cannot be opened reads as empty, so a comparison with expected bytes
// fails instead of crashing.
std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool same(const DEVICE_TIME& a, const DEVICE_TIME& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

class ByTimeTest : public simtest::SimDriveTest {
 protected:
  ByTimeTest() : SimDriveTest(mvdevsim::SimConfig{{config()}}, "mvnet_bytime_") {}
  // Static because the constructor calls it to build the argument for the base class, before any
  // part of the fixture exists.
  static mvdevsim::DeviceConfig config() {
    auto c = testsupport::simDevice("bytime", 4);
    c.alarmIn = 2;
    // The last argument also decides which events the search finds for a recording: 1 is motion, 2
    // an alarm input, 3 both, while 0 and 7 give neither. Channel 1's recordings leave a gap from
    // 08:00:04 to 08:00:10, which the span tests cross.
    c.recordings = {rec(1, at(8, 0, 0), 4, 0),  rec(1, at(8, 0, 10), 2, 1), rec(2, at(8, 0, 0), 2, 3),
                    rec(3, at(9, 0, 0), 2, 2),  rec(1, at(9, 0, 0), 3, 7)};
    mvdevsim::BehaviourEvent b;
    b.channel = 2;
    b.start = at(10, 0, 0);
    b.seconds = 5;
    b.minor = 3;
    b.ruleId = 4;
    b.ruleName = "door";
    c.behaviours = {b};
    return c;
  }
  mvdevsim::Recordings& files() { return sim_.recordings(0); }
  mvdevsim::DeviceEvents& events() { return sim_.eventSearch(0); }

  // Every event a search finds, and its final code.
  std::pair<std::vector<EVENT_SEARCH_RESULT>, LONG> searchAll(EVENT_SEARCH_COND c) {
    std::vector<EVENT_SEARCH_RESULT> out;
    const LONG find = MVNET_FindFileByEvent(id_, &c);
    // A refused search has no handle to close, so it returns -1 with no results.
    if (find < 0) return {out, -1};
    LONG r = 0;
    // The bound ends the loop if the device keeps answering that it is still searching; each such
    // answer uses up one round.
    for (int i = 0; i < 10000; ++i) {
      EVENT_SEARCH_RESULT e{};
      r = MVNET_FindNextEvent(find, &e);
      if (r == MVNET_ISFINDING) continue;
      // Whatever code ends the search is handed back, so callers can tell an empty search from one
      // that ran out of results.
      if (r != MVNET_FILE_SUCCESS) break;
      out.push_back(e);
    }
    EXPECT_TRUE(MVNET_FindClose(find));
    return {out, r};
  }
  static EVENT_SEARCH_COND cond(uint16_t major, std::vector<int> selected, uint16_t minor = 0xFFFF,
                                DEVICE_TIME from = at(0, 0, 0), DEVICE_TIME to = at(23, 59, 59)) {
    EVENT_SEARCH_COND c{};
    c.majorType = major;
    c.minorType = minor;
    c.startTime = from;
    c.stopTime = to;
    // The selection is indexed from zero: {0} chooses channel 1 in a motion or behaviour search.
    for (int i : selected) c.selection[i] = 1;
    return c;
  }
};

TEST_F(ByTimeTest, TheSpanIsTheChannelsRecordingsBackToBackFromTheKeyPictureBefore) {
  auto s = files().spanFile(1, at(8, 0, 1), at(8, 0, 11));
  ASSERT_TRUE(s.file) << s.status;
  const auto& f = *s.file;
  auto first = files().file("ch01_20261216080000");
  auto second = files().file("ch01_20261216080010");
  // The header once, the first recording from its key picture at the start (one a second), the
  // second's frames up to the stop.
  ASSERT_FALSE(f.pieces.empty());
  EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.begin() + 40, first->bytes.begin()));
  EXPECT_TRUE(f.pieces.front().key);
  EXPECT_EQ(f.pieces.front().clock, mvdevsim::deviceSeconds(at(8, 0, 1)));
  EXPECT_LT(f.pieces.back().clock, mvdevsim::deviceSeconds(at(8, 0, 11)));
  // The second recording covers 08:00:10 and 08:00:11, but the stop time is exclusive, so only its
  // first second is in the span.
  EXPECT_EQ(f.pieces.back().clock, mvdevsim::deviceSeconds(at(8, 0, 10)));
  // Searches backwards for the last key picture at or before the start. The base of a reverse
  // iterator lies one past the element it refers to, hence the 1 taken off: a match at index 7 has
  // its base at 8.
  const size_t firstFrom = static_cast<size_t>(
      std::find_if(first->pieces.rbegin(), first->pieces.rend(), [&](const auto& p) {
        return p.video && p.key && p.clock <= mvdevsim::deviceSeconds(at(8, 0, 1));
      }).base() - first->pieces.begin() - 1);
  const size_t secondPieces = static_cast<size_t>(std::count_if(
      second->pieces.begin(), second->pieces.end(),
      [&](const auto& p) { return p.clock < mvdevsim::deviceSeconds(at(8, 0, 11)); }));
  // The first recording counts from that key picture to its end, the second from its beginning to
  // the stop.
  EXPECT_EQ(f.pieces.size(), first->pieces.size() - firstFrom + secondPieces);
  // Played time runs on across the gap; the pieces lie where they say.
  for (size_t i = 1; i < f.pieces.size(); ++i) {
    EXPECT_GE(f.pieces[i].millis, f.pieces[i - 1].millis);
    EXPECT_EQ(f.pieces[i].offset, f.pieces[i - 1].offset + f.pieces[i - 1].size);
  }
  // Together with the offset check in the loop, this shows that the pieces reach the end of the
  // file with no gap or overlap between them.
  EXPECT_EQ(f.pieces.back().offset + f.pieces.back().size, f.bytes.size());
  EXPECT_EQ(s.seconds, 4u);  // 08:00:01 to 08:00:04, then 08:00:10
  // Set only now, because the 4-second span above would be refused under a bound of 3. The row
  // from 08:00:00 to 08:00:04 holds 4 recorded seconds and so is too long.
  files().setSpanBound(3);
  const struct {
    int32_t channel;
    DEVICE_TIME from, to;
    uint32_t status;
  } refused[] = {
      {1, at(8, 0, 11), at(8, 0, 1), 3},           // reversed
      {1, at(7, 0, 0), at(7, 59, 59), MVNET_SPAN_EMPTY},
      {4, at(0, 0, 0), at(23, 59, 59), MVNET_SPAN_EMPTY},
      {1, at(8, 0, 0), at(8, 0, 4), MVNET_SPAN_TOO_LONG},
      {1, DEVICE_TIME{2026, 2, 30, 0, 0, 0}, at(8, 0, 4), 3},
  };
  for (const auto& r : refused) {
    auto x = files().spanFile(r.channel, r.from, r.to);
    EXPECT_FALSE(x.file);
    EXPECT_EQ(x.status, r.status) << r.channel << " " << r.from.hour;
  }
}

TEST_F(ByTimeTest, PlaybackByTimePlaysTheSpanWithItsTimesAndEnds) {
  DEVICE_TIME from = at(8, 0, 2), to = at(8, 0, 11);
  LONG h = MVNET_PlayBackByTime(id_, 1, &from, &to, nullptr);
  ASSERT_GE(h, 0);
  // The playback is looked up on the simulator's side, so the test waits for it to appear there.
  ASSERT_TRUE(pollUntil([&] { return !files().playbacks().empty(); }));
  auto state = files().playbacks().back();
  EXPECT_EQ(state.spanChannel, 1);
  EXPECT_TRUE(same(state.spanStart, from));
  EXPECT_TRUE(same(state.spanStop, to));
  DWORD v = 0;
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_GETTOTALTIME, 0, &v));
  EXPECT_EQ(v, 3u);  // 08:00:02 to 08:00:04, then 08:00:10
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYFAST, 0, nullptr));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYFAST, 0, nullptr));
  DEVICE_TIME osd{};
  ASSERT_TRUE(pollUntil([&] { return MVNET_GetPlayBackOsdTime(h, &osd) == TRUE; }));
  EXPECT_EQ(osd.hour, 8u);
  EXPECT_GE(osd.second, 2u);
  // The first recording ends at 08:00:04, so from 08:00:02 its pictures can only show seconds 2
  // and 3.
  EXPECT_LE(osd.second, 3u);
  // The second recording's pictures carry their own recorded time.
  ASSERT_TRUE(pollUntil([&] { return MVNET_GetPlayBackOsdTime(h, &osd) && osd.second == 10; }));
  ASSERT_TRUE(pollUntil([&] { return MVNET_PlayBackControl(h, MVNET_PLAYGETPOS, 0, &v) && v == 100; }));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYGETTIME, 0, &v));
  // The played seconds 08:00:02, 08:00:03 and 08:00:10 count as 0, 1 and 2, so the last value is 2
  // although the total is 3.
  EXPECT_EQ(v, 2u);  // seconds from the span's start
  EXPECT_TRUE(MVNET_StopPlayBack(h));

  // Refusals: a reversed span, a span with nothing, a channel the device lacks, no times.
  EXPECT_EQ(MVNET_PlayBackByTime(id_, 1, &to, &from, nullptr), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  DEVICE_TIME early = at(7, 0, 0), earlyEnd = at(7, 30, 0);
  EXPECT_EQ(MVNET_PlayBackByTime(id_, 1, &early, &earlyEnd, nullptr), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_SPAN_EMPTY);
  EXPECT_EQ(MVNET_PlayBackByTime(id_, 9, &from, &to, nullptr), -1);
  // A channel the device lacks has its own error, distinct from an existing channel with nothing
  // recorded in the span.
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
  EXPECT_EQ(MVNET_PlayBackByTime(id_, 1, nullptr, &to, nullptr), -1);
}

TEST_F(ByTimeTest, DownloadByTimeIsTheSpanUnderItsNameOnlyWhenWhole) {
  DEVICE_TIME from = at(8, 0, 2), to = at(8, 0, 11);
  char local[] = "D:\\span.mp4";
  LONG h = MVNET_GetFileByTime(id_, 1, &from, &to, local);
  ASSERT_GE(h, 0);
  // The file has its temporary name as soon as the download is opened, before the transfer is
  // started.
  EXPECT_TRUE(fs::exists(dir_ / "span.mp4.part"));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  DWORD pos = 0;
  // Position 100 has to be reached before the stop, since stopping earlier discards the file.
  ASSERT_TRUE(pollUntil([&] { return MVNET_PlayBackControl(h, MVNET_PLAYGETPOS, 0, &pos) && pos == 100; }));
  EXPECT_TRUE(MVNET_StopGetFile(h));
  EXPECT_EQ(readFile(dir_ / "span.mp4"), files().spanFile(1, from, to).file->bytes);
  EXPECT_FALSE(fs::exists(dir_ / "span.mp4.part"));

  // Stopped before the end, or refused: nothing is left behind.
  files().setTransferRate(20000);
  char local2[] = "D:\\stopped.mp4";
  h = MVNET_GetFileByTime(id_, 1, &from, &to, local2);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  EXPECT_TRUE(MVNET_StopGetFile(h));
  char local3[] = "D:\\reversed.mp4";
  EXPECT_EQ(MVNET_GetFileByTime(id_, 1, &to, &from, local3), -1);
  // With the finished download removed, an empty directory proves that neither the stopped nor the
  // reversed request left a file, under its final or its temporary name.
  fs::remove(dir_ / "span.mp4");
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(ByTimeTest, EventSearchMatchesTypeMinorSelectionRuleAndSpan) {
  mvdevsim::BehaviourEvent other;
  other.channel = 1;
  other.start = at(11, 0, 0);
  other.seconds = 2;
  other.minor = 3;
  other.ruleId = 1;
  // Added while the simulator runs, so the searches see it beside the configured event of channel
  // 2 and rule 4.
  events().addBehaviour(other);
  auto starts = [](const std::vector<EVENT_SEARCH_RESULT>& es) {
    std::vector<std::pair<uint16_t, uint32_t>> out;  // major, start hour*10000+min*100+sec
    // Packs the time of day into one number: 08:00:10 becomes 80010 and 10:00:00 becomes 100000.
    for (const auto& e : es)
      out.emplace_back(e.majorType, e.startTime.hour * 10000 + e.startTime.minute * 100 + e.startTime.second);
    return out;
  };
  using V = std::vector<std::pair<uint16_t, uint32_t>>;
  auto ruled = [](EVENT_SEARCH_COND c, uint8_t rule) {
    // Writes the rule byte at its offset in the raw condition. The value 0xFF matches every rule,
    // and the condition is a copy, so the caller's stays unchanged.
    reinterpret_cast<uint8_t*>(&c)[kEventRuleIdOffset] = rule;
    return c;
  };
  // Alarm rows select inputs, not channels. With two inputs, channel indices 0 and 2 share input 1
  // and index 1 has input 2, so channel 3's recording at 09:00:00 is found under input 1. The span
  // row drops channel 2's motion because that recording is over by 08:00:02, before the search
  // starts at 08:00:05.
  const struct {
    const char* what;
    EVENT_SEARCH_COND c;
    V want;
  } cases[] = {
      {"motion of channel index 0", cond(0, {0}), V{{0, 80010}}},
      {"motion of indices 0 and 1", cond(0, {0, 1}), V{{0, 80000}, {0, 80010}}},
      {"motion of nothing chosen", cond(0, {}), V{}},
      {"motion in a span", cond(0, {0, 1}, 0xFFFF, at(8, 0, 5), at(8, 30, 0)), V{{0, 80010}}},
      {"alarm input 1 (indices 0, 2)", cond(1, {0}), V{{1, 90000}}},
      {"alarm input 2 (index 1)", cond(1, {1}), V{{1, 80000}}},
      {"behaviour, any", ruled(cond(2, {0, 1}), 0xFF), V{{2, 100000}, {2, 110000}}},
      {"behaviour of rule 4", ruled(cond(2, {0, 1}), 4), V{{2, 100000}}},
      {"behaviour of another kind", ruled(cond(2, {0, 1}, 2), 0xFF), V{}},
      {"behaviour of channel index 0", ruled(cond(2, {0}, 3), 0xFF), V{{2, 110000}}},
  };
  for (const auto& c : cases) {
    auto [found, last] = searchAll(c.c);
    EXPECT_EQ(starts(found), c.want) << c.what;
    // A search without any result ends with a different code from one whose results have run out.
    EXPECT_EQ(last, found.empty() ? MVNET_FILE_NOFIND : MVNET_NOMOREFILE) << c.what;
  }
  auto [found, last] = searchAll(ruled(cond(2, {1}), 0xFF));
  ASSERT_EQ(found.size(), 1u);
  // The selection counts from zero but the result's source from one, so index 1 comes back as 2.
  EXPECT_EQ(found[0].source, 2u);
  EXPECT_EQ(found[0].ruleId, 4);
  EXPECT_STREQ(found[0].ruleName, "door");
  EXPECT_EQ(found[0].minorType, 3);
  // The stop time is the start plus the configured 5 seconds.
  EXPECT_TRUE(same(found[0].stopTime, at(10, 0, 5)));
  EXPECT_EQ(events().openFinds(), 0);
  EXPECT_EQ(events().conditions().back().majorType, 2);
}

TEST_F(ByTimeTest, EventSearchThroughBusyAnswersCraftedResultsAndRefusals) {
  EVENT_SEARCH_RESULT odd{};
  odd.majorType = 9;
  odd.channels[0] = odd.channels[5] = 1;
  std::memset(odd.ruleName, 'x', sizeof(odd.ruleName));  // no end inside its field
  // The crafted results replace the real matches: the condition used below selects nothing and
  // would otherwise find nothing. The two busy answers make the helper ask again before it gets
  // them.
  events().answerNextSearch({odd, odd});
  events().setBusyAnswers(2);
  auto [found, last] = searchAll(cond(0, {}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].majorType, 9);
  // Compared over the whole field, because the name has no terminator and a string comparison
  // would read past it.
  EXPECT_EQ(std::memcmp(found[1].ruleName, odd.ruleName, sizeof(odd.ruleName)), 0);
  EXPECT_EQ(last, MVNET_NOMOREFILE);

  EVENT_SEARCH_COND reversed = cond(0, {0}, 0xFFFF, at(9, 0, 0), at(8, 0, 0));
  EXPECT_EQ(MVNET_FindFileByEvent(id_, &reversed), -1);
  EXPECT_EQ(MVNET_FindFileByEvent(id_, nullptr), -1);
  EVENT_SEARCH_RESULT e{};
  EXPECT_EQ(MVNET_FindNextEvent(12345, &e), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  EXPECT_FALSE(MVNET_FindClose(12345));
  // Neither the refused searches nor the calls with an unknown handle leave a search open.
  EXPECT_EQ(events().openFinds(), 0);
}

TEST(BehaviourLine, ParsesTheConfiguredEventsAndRefusesBadOnes) {
  auto b = mvdevsim::parseBehaviourLine("2, 2026-12-16 10:00:00, 5, 3, 4, door");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->channel, 2);
  EXPECT_EQ(b->seconds, 5u);
  EXPECT_EQ(b->minor, 3);
  EXPECT_EQ(b->ruleId, 4);
  EXPECT_EQ(b->ruleName, "door");
  std::string err;
  // The rule name may be left out, as in the second line, and the events keep the order of their
  // lines.
  auto cfg = mvdevsim::parseConfig("[device1]\nbehaviour = 2, 2026-12-16 10:00:00, 5, 3, 4, door\n"
                                   "behaviour = 1, 2026-12-16 11:00:00, 2, 20, 0\n", &err);
  ASSERT_TRUE(cfg) << err;
  ASSERT_EQ(cfg->devices.at(0).behaviours.size(), 2u);
  EXPECT_EQ(cfg->devices[0].behaviours[1].minor, 20);
  EXPECT_FALSE(mvdevsim::parseConfig("[device1]\nbehaviour = 2, 2026-12-16 10:00:00\n", &err));
  // In order: no rule id, channel 0, month 13, a length of 0 seconds, rule id 255, which a search
  // uses for any rule, and a name of 32 characters.
  for (const char* bad : {"2, 2026-12-16 10:00:00, 5, 3", "0, 2026-12-16 10:00:00, 5, 3, 4",
                          "2, 2026-13-16 10:00:00, 5, 3, 4", "2, 2026-12-16 10:00:00, 0, 3, 4",
                          "2, 2026-12-16 10:00:00, 5, 3, 255",
                          "2, 2026-12-16 10:00:00, 5, 3, 4, 01234567890123456789012345678901"})
    EXPECT_FALSE(mvdevsim::parseBehaviourLine(bad)) << bad;
}

}  // namespace
