// People counters of the simulator through the network library: the people-flow search with its
// busy and failing runs and its one close call, the counter reset, the calibration check and the
// per-analysis-channel records.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto_pdc.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <cstring>
#include <vector>

namespace {

using mvdevsim::FlowSearchScript;
namespace proto = mvnet::proto;

// Drives the people-counter calls of the network library against two simulated devices on
// loopback: index 0 has the counter, index 1 is a plain recorder used for refusals. SetUp logs in
// to device 0, and each test then acts through the library calls and compares their answers with
// the simulator's own state, read through counter_. Scripts and failures are planted on counter_
// before the call that is to meet them.
class PeopleCounterSimTest : public ::testing::Test {
 protected:
  // Static, because it feeds the member initialiser of sim_ before SetUp runs. The order counts:
  // tests address the counter as device 0 and the recorder as device 1.
  static mvdevsim::SimConfig config() {
    auto d = testsupport::simDevice("pdc", 4, 110);
    d.vcaChannels = 2;
    return mvdevsim::SimConfig{{d, testsupport::simDevice("dvr")}};
  }
  // The simulator has to be up before the login, which needs the port it listens on. A failed
  // assertion here skips the test body, but TearDown still runs.
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(sim_.start(&err)) << err;
    ASSERT_TRUE(MVNET_Init());
    MVNET_DEVICEINFO_V30 info{};
    id_ = MVNET_Login_V30("127.0.0.1", sim_.port(0), testsupport::kSimUser,
                          testsupport::kSimPassword, &info);
    ASSERT_GE(id_, 0);
    counter_ = sim_.peopleCounter(0);
    ASSERT_NE(counter_, nullptr);
  }
  // The library goes first, so that it ends its logins while the devices can still answer.
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  // Every answer of a search until it ends: the codes, and the periods of the 1000s.
  struct Run {
    // Holds the ending code too, so codes.back() tells how a search ended; periods grows only on a
    // 1000.
    std::vector<LONG> codes;
    std::vector<MVNET_PDC_QUERY> periods;
  };
  // Asks again without a pause until a code is neither a period nor busy. The limit ends a search
  // that stays busy for ever, which then shows as exactly that many codes. The handle stays open
  // and is the caller's to close.
  static Run drain(LONG handle, int limit = 200) {
    Run r;
    for (int i = 0; i < limit; ++i) {
      MVNET_PDC_QUERY q{};
      const LONG code = MVNET_FindNextPDCInfo(handle, &q);
      r.codes.push_back(code);
      if (code == MVNET_FILE_SUCCESS) r.periods.push_back(q);
      else if (code != MVNET_ISFINDING) break;
    }
    return r;
  }
  mvdevsim::Simulator sim_{config()};
  // Borrowed from sim_, which owns it.
  mvdevsim::PeopleCounter* counter_ = nullptr;
  LONG id_ = -1;
};

TEST_F(PeopleCounterSimTest, FlowSearchGivesEachHourWithItsCountsThenEnds) {
  // Both ends fall inside an hour. The span 22:30 to 01:15 touches four clock hours, and each is
  // reported whole, so the first period starts at 22:00 and the last ends at 01:59:59.
  DEVICE_TIME start{2026, 12, 31, 22, 30, 0}, end{2027, 1, 1, 1, 15, 0};
  const LONG h = MVNET_FindPDCInfo(id_, 2, &start, &end);
  ASSERT_GE(h, 0);
  const Run r = drain(h);
  ASSERT_EQ(r.periods.size(), 4u) << "22, 23, 0 and 1 o'clock, over the year's end";
  EXPECT_EQ(r.codes.back(), MVNET_NOMOREFILE);
  const DEVICE_TIME starts[4] = {{2026, 12, 31, 22, 0, 0}, {2026, 12, 31, 23, 0, 0},
                                 {2027, 1, 1, 0, 0, 0}, {2027, 1, 1, 1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    const MVNET_PDC_QUERY& q = r.periods[i];
    EXPECT_EQ(std::memcmp(&q.start, &starts[i], sizeof(DEVICE_TIME)), 0) << i;
    EXPECT_EQ(q.end.hour, starts[i].hour);
    EXPECT_EQ(q.end.minute, 59u);
    EXPECT_EQ(q.end.second, 59u);
    // The expected counts depend on the channel and the start of the hour, so the channel here
    // must be the one searched above.
    const mvdevsim::FlowCount want = mvdevsim::peopleFlowCount(2, starts[i]);
    EXPECT_EQ(q.leaveNum, want.leaving) << i;
    EXPECT_EQ(q.enterNum, want.entering) << i;
  }
  EXPECT_NE(mvdevsim::peopleFlowCount(1, starts[0]).entering, mvdevsim::peopleFlowCount(2, starts[0]).entering)
      << "channels count apart";
  // Reaching the end does not close a search; the device keeps it open until the close call.
  EXPECT_EQ(counter_->openSearches(), 1);
  EXPECT_TRUE(MVNET_FindLogClose_V30(h));
  EXPECT_EQ(counter_->openSearches(), 0);
  EXPECT_FALSE(MVNET_FindLogClose_V30(h)) << "closed once";
  MVNET_PDC_QUERY q{};
  EXPECT_EQ(MVNET_FindNextPDCInfo(h, &q), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
}

TEST_F(PeopleCounterSimTest, ScriptedBusyRunsFailuresAndEmptySpans) {
  DEVICE_TIME start{2026, 5, 4, 8, 0, 0}, end{2026, 5, 4, 11, 59, 59};
  // The script's numbers are the busy answers given first (-1 for no end), the periods given
  // before a failure (-1 for none) and the error code of that failure.
  struct Case {
    const char* name;
    FlowSearchScript script;
    DEVICE_TIME end;
    std::vector<LONG> codes;
  } cases[] = {
      {"busy first", {3, -1, 15}, end, {1002, 1002, 1002, 1000, 1000, 1000, 1000, 1003}},
      {"fails after two", {0, 2, 15}, end, {1000, 1000, -1}},
      {"empty span", {}, {2026, 5, 4, 7, 0, 0}, {1001}},
  };
  for (const Case& c : cases) {
    // Set before the search starts, since the script applies to the next one. The span 8:00:00 to
    // 11:59:59 covers four hours, so "busy first" gives 3 busy codes, 4 periods and the end, 8
    // codes in all. The empty span ends an hour before it starts.
    counter_->scriptNextSearch(c.script);
    DEVICE_TIME e = c.end;
    const LONG h = MVNET_FindPDCInfo(id_, 1, &start, &e);
    ASSERT_GE(h, 0) << c.name;
    const Run r = drain(h);
    EXPECT_EQ(r.codes, c.codes) << c.name;
    // Read before the close below, because a later library call sets the last error anew.
    if (r.codes.back() == -1) EXPECT_EQ(MVNET_GetLastError(), 15u) << c.name;
    EXPECT_TRUE(MVNET_FindLogClose_V30(h)) << c.name;
  }
  EXPECT_EQ(counter_->openSearches(), 0);

  // A search busy until closed, and a start the device refuses.
  counter_->scriptNextSearch({-1, -1, 15});
  const LONG busy = MVNET_FindPDCInfo(id_, 1, &start, &end);
  // The parentheses matter: they make 50 equal codes, where braces would make a list of two.
  EXPECT_EQ(drain(busy, 50).codes, std::vector<LONG>(50, MVNET_ISFINDING));
  EXPECT_TRUE(MVNET_FindLogClose_V30(busy));
  // The failure hits the start itself, so no handle comes back and there is nothing to close.
  counter_->failNext(static_cast<uint32_t>(proto::kPdcFindStart), 15);
  EXPECT_EQ(MVNET_FindPDCInfo(id_, 1, &start, &end), -1);
  EXPECT_EQ(MVNET_GetLastError(), 15u);
  EXPECT_EQ(MVNET_FindPDCInfo(id_, 3, &start, &end), -1) << "no third analysis channel";
  DEVICE_TIME bad{2026, 13, 1, 0, 0, 0};
  EXPECT_EQ(MVNET_FindPDCInfo(id_, 1, &bad, &end), -1);
}

TEST_F(PeopleCounterSimTest, ResetZeroesTheChannelsCountersOnly) {
  const mvdevsim::FlowCount before1 = counter_->counters(1), before2 = counter_->counters(2);
  // Counters already at zero would let the checks after the reset pass without a reset.
  ASSERT_GT(before1.entering + before1.leaving, 0u);
  counter_->failNext(static_cast<uint32_t>(proto::kPdcResetCounter), 15);
  EXPECT_FALSE(MVNET_ResetCounter(id_, 1));
  EXPECT_EQ(counter_->counters(1).entering, before1.entering) << "a refused reset changes nothing";
  EXPECT_TRUE(MVNET_ResetCounter(id_, 1));
  EXPECT_EQ(counter_->counters(1).entering, 0u);
  EXPECT_EQ(counter_->counters(1).leaving, 0u);
  EXPECT_EQ(counter_->counters(2).entering, before2.entering);
  // One, not two: the refused attempt is not counted as a reset.
  EXPECT_EQ(counter_->resets(1), 1);
  // Analysis channels count from 1.
  EXPECT_FALSE(MVNET_ResetCounter(id_, 0));
  MVNET_DEVICEINFO_V30 info{};
  const LONG dvr = MVNET_Login_V30("127.0.0.1", sim_.port(1), testsupport::kSimUser,
                                   testsupport::kSimPassword, &info);
  ASSERT_GE(dvr, 0);
  EXPECT_FALSE(MVNET_ResetCounter(dvr, 1)) << "a recorder counts nobody";
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
}

TEST_F(PeopleCounterSimTest, VerifyAnswersFromTheStoredBoxes) {
  MVNET_CALIBRATION cal{};
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_CALIBRATION, 1, &cal, sizeof(cal), &got));
  ASSERT_EQ(cal.block.rectCount, 2);
  // The stored box nearest in height gives the size, and the answer is centred on the point: for
  // (0.5, 0.15) and a box of 0.1 by 0.2, the corner is 0.5 - 0.05 = 0.45 and 0.15 - 0.1 = 0.05.
  const struct {
    NORM_POINT at;
    NORM_RECT want;
  } cases[] = {
      {{0.5f, 0.15f}, {0.45f, 0.05f, 0.1f, 0.2f}},   // near the far person's height
      {{0.25f, 0.8f}, {0.15f, 0.6f, 0.2f, 0.4f}},    // near the near one's
  };
  for (const auto& c : cases) {
    NORM_POINT p = c.at;
    NORM_RECT box{};
    ASSERT_TRUE(MVNET_VerifyCalibration(id_, 1, 1, &p, sizeof(p), &box, sizeof(box)));
    EXPECT_FLOAT_EQ(box.x, c.want.x);
    EXPECT_FLOAT_EQ(box.y, c.want.y);
    EXPECT_FLOAT_EQ(box.width, c.want.width);
    EXPECT_FLOAT_EQ(box.height, c.want.height);
  }
  // No stored box: a zero box at the point. A device count beyond the 13 slots is bounded.
  cal.block.rectCount = 0;
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_CALIBRATION, 1, &cal, sizeof(cal)));
  NORM_POINT p{0.3f, 0.4f};
  // Filled with ones, so a zero width can only come from the answer.
  NORM_RECT box{1, 1, 1, 1};
  ASSERT_TRUE(MVNET_VerifyCalibration(id_, 1, 1, &p, sizeof(p), &box, sizeof(box)));
  EXPECT_EQ(box.width, 0.0f);
  EXPECT_FLOAT_EQ(box.x, 0.3f);
  // Changed in the local copy only and given straight to verifyAnswer; the device still holds the
  // record with no boxes.
  cal.block.rectCount = 200;
  EXPECT_TRUE(mvdevsim::verifyAnswer(cal, p).width >= 0);
  EXPECT_FALSE(MVNET_VerifyCalibration(id_, 2, 1, &p, sizeof(p), &box, sizeof(box))) << "command 1 only";
  EXPECT_FALSE(MVNET_VerifyCalibration(id_, 1, 1, &p, 4, &box, sizeof(box)));
  ASSERT_TRUE(counter_->lastVerifyPoint().has_value());
  EXPECT_FLOAT_EQ(counter_->lastVerifyPoint()->y, 0.4f);
}

TEST_F(PeopleCounterSimTest, RecordsPerAnalysisChannel) {
  MVNET_PDC_RULECFG rule{};
  MVNET_PU_STREAMCFG src{};
  MVNET_CALIBRATION cal{};
  DWORD got = 0;
  for (LONG c = 1; c <= 2; ++c) {
    ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_PDC_RULECFG, c, &rule, sizeof(rule), &got)) << c;
    EXPECT_EQ(rule.polygon.pointNum, 4u);
    ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_PU_STREAMCFG, c, &src, sizeof(src), &got)) << c;
    EXPECT_EQ(src.wDevPort, 8000);
    ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_CALIBRATION, c, &cal, sizeof(cal), &got)) << c;
  }
  EXPECT_FALSE(MVNET_GetDVRConfig(id_, MVNET_GET_PDC_RULECFG, 3, &rule, sizeof(rule), &got));
  EXPECT_FALSE(MVNET_GetDVRConfig(id_, MVNET_GET_PDC_RULECFG, 1, &rule, 100, &got));
  rule.enable = 0;
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_PDC_RULECFG, 2, &rule, sizeof(rule)));
  // The simulator files a record under its read command, even when it was written with the set
  // command.
  auto stored = sim_.record(0, MVNET_GET_PDC_RULECFG, 2);
  ASSERT_EQ(stored.size(), sizeof(rule));
  EXPECT_EQ(stored[4], 0);
  EXPECT_TRUE(sim_.record(1, MVNET_GET_PDC_RULECFG, 1).empty()) << "a recorder keeps none";
}

}  // namespace
