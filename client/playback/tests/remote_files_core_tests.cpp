// The remote-file page's logic without windows: row texts, channel numbers, local names, the
// time text, and the search object against mvdevsim.
#include <playback/remote_files.h>

#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace {

using client::playback::FileSearch;
using namespace std::chrono_literals;

// Sizes are cut down, not rounded, and change unit at 1024. 1048575 bytes are just under 1024K and
// give 1023K; 429496730 are about 409.6M and give 409M. The largest 32-bit size gives 4095M.
TEST(RemoteFileRows, TextsStayInsideTheirFields) {
  struct {
    uint32_t size;
    const char* text;
  } sizes[] = {{0, "0"},     {1023, "1023"},   {1024, "1K"},        {1048575, "1023K"},
               {1048576, "1M"}, {429496730u, "409M"}, {0xFFFFFFFFu, "4095M"}};
  for (const auto& s : sizes) EXPECT_EQ(client::playback::sizeText(s.size), s.text) << s.size;

  FILE_FIND_DATA d;
  std::memset(&d, 'x', sizeof(d));  // no terminator anywhere
  // 429496730 * 10 is 4294967300, just above the 32-bit limit of 4294967295. Size and lock must
  // therefore come through as separate values.
  d.fileSize = 429496730u;          // size x 10 + lock would not fit 32 bits
  d.locked = 1;
  d.startTime = {2026, 12, 16, 8, 0, 0};
  auto row = client::playback::fileRowOf(d);
  // The name field holds 100 characters. With no terminator in it, the copy has to stop at the
  // field's end and not run on into the next one.
  EXPECT_EQ(row.name, std::string(100, 'x'));
  EXPECT_EQ(row.size, 429496730u);
  EXPECT_EQ(row.locked, 1);
  EXPECT_EQ(client::playback::timeText(row.start), "20261216080000");
  EXPECT_EQ(client::playback::lockText(1, false), "锁定");
  EXPECT_EQ(client::playback::lockText(0, true), "Unlock");
  // A lock value other than 0 or 1 gives an empty text, not a wrong one.
  EXPECT_EQ(client::playback::lockText(2, false), "");
}

TEST(RemoteFileRows, ChannelNumbersNamesAndTimeText) {
  struct {
    int s, k, n, p, want;
  } channels[] = {{1, 0, 4, 0, 1},  {1, 3, 4, 0, 4},   {1, 3, 8, 4, 4},  {1, 4, 8, 4, 33},
                  {1, 5, 8, 4, 34}, {1, 0, 2, 2, 33}, {1, 1, 2, 2, 34}, {33, 0, 1, 1, 65}};
  // The rows fit one rule: for k below n - p the number is s + k, otherwise s + 32 + k - (n - p).
  // So 1, 5, 8, 4 gives 1 + 32 + 5 - 4 = 34, and 33, 0, 1, 1 gives 65.
  for (const auto& c : channels)
    EXPECT_EQ(client::playback::searchChannelNumber(c.s, c.k, c.n, c.p), c.want)
        << c.s << " " << c.k << " " << c.n << " " << c.p;
  EXPECT_EQ(client::playback::downloadLocalName("C:\\DownLoad", "10.1.2.3", 1, "20080430080000",
                                                "20080430090000"),
            "C:\\DownLoad\\10.1.2.3_01_D20080430080000_20080430090000.mp4");
  // Characters that a Windows file name cannot hold each become one underscore, so the length
  // stays the same. Dots are kept.
  EXPECT_EQ(client::playback::addressForFileName("..\\a/b:c*?\"<>|d"), ".._a_b_c______d");
  // The elapsed hours wrap at 24 while those of the total do not: 25 hours and 61 seconds show as
  // 01:01:01, but the total of one second more shows as 25:01:02.
  EXPECT_EQ(client::playback::playTimeText(25 * 3600 + 61, 25 * 3600 + 62, "f"),
            "01:01:01/25:01:02  f");
}

// A search against the simulator: what the worker queues, in order, and its stop.
class SearchTest : public ::testing::Test {
 protected:
  static mvdevsim::DeviceConfig config() {
    auto c = testsupport::simDevice("search", 2);
    // Six one-second files start on the hour from 08:00 to 13:00, so the hour of a row tells its
    // place in the order. Channel 2 gets none, for the empty search.
    for (int i = 0; i < 6; ++i) {
      mvdevsim::Recording r;
      r.channel = 1;
      r.start = DEVICE_TIME{2026, 12, 16, static_cast<uint32_t>(8 + i), 0, 0};
      r.seconds = 1;
      c.recordings.push_back(r);
    }
    return c;
  }
  // The simulator starts first because its port is needed for the login, and the library is
  // initialised before its first use.
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    MVNET_DEVICEINFO_V30 info{};
    id_ = MVNET_Login_V30("127.0.0.1", sim_.port(0), "admin", "12345", &info);
    ASSERT_GE(id_, 0);
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  // The span covers the whole day, so the six files lie inside it. The handle goes straight to
  // FileSearch::start(), and from then on the search has to close it; the tests never do.
  LONG find(int32_t channel = 1) {
    FILE_SEARCH_COND c{};
    c.channel = channel;
    c.fileType = c.lockState = 0xFF;
    c.startTime = {2026, 12, 16, 0, 0, 0};
    c.stopTime = {2026, 12, 16, 23, 59, 59};
    return MVNET_FindFile_V30(id_, &c);
  }
  // Takes results until the end (bounded).
  std::vector<FileSearch::Result> all(FileSearch& s) {
    std::vector<FileSearch::Result> out;
    // If no end arrives within 10 seconds, what has come so far is returned, and the caller's size
    // check fails instead of the test hanging.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      for (auto& r : s.take()) out.push_back(r);
      // A result that is not a row is the last one of its search, whether it is NoMore, NoFile or
      // Failed.
      if (!out.empty() && out.back().kind != FileSearch::Result::Row) break;
      std::this_thread::sleep_for(2ms);
    }
    return out;
  }
  mvdevsim::Simulator sim_{mvdevsim::SimConfig{{config()}}};
  std::string err_;
  LONG id_ = -1;
};

TEST_F(SearchTest, RowsInOrderThenTheEndAndTheFindIsClosed) {
  // The counter is atomic because the callback may run on the worker's thread while the test reads
  // on its own.
  std::atomic<int> notes{0};
  FileSearch s([&] { ++notes; });
  sim_.recordings(0).setBusyAnswers(2);
  const unsigned g = s.start(find());
  ASSERT_NE(g, 0u);
  auto got = all(s);
  ASSERT_EQ(got.size(), 7u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(got[i].kind, FileSearch::Result::Row);
    EXPECT_EQ(got[i].generation, g);
    EXPECT_EQ(got[i].row.start.hour, static_cast<uint32_t>(8 + i));
  }
  EXPECT_EQ(got[6].kind, FileSearch::Result::NoMore);
  // One note for each queued result: six rows and the end. The two busy answers queue nothing and
  // give no note.
  EXPECT_EQ(notes.load(), 7);
  EXPECT_FALSE(s.running());
  EXPECT_EQ(sim_.recordings(0).openFinds(), 0);

  // The same object takes a new search after the last one ended. With no rows at all the end is
  // NoFile and not NoMore, so a caller can tell the two apart.
  s.start(find(2));
  got = all(s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, FileSearch::Result::NoFile);

  // The rows received before the failure are still delivered, followed by Failed as the third and
  // last result.
  sim_.recordings(0).failFindAfter(2);
  s.start(find());
  got = all(s);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].kind, FileSearch::Result::Failed);
}

TEST_F(SearchTest, NothingIsTakenAfterAStop) {
  // A search without a callback is allowed; its results are then fetched by take() alone.
  FileSearch s(nullptr);
  sim_.recordings(0).setBusyAnswers(1000000);  // the device keeps answering "still searching"
  const unsigned g = s.start(find());
  ASSERT_NE(g, 0u);
  // The short wait lets the worker get into its repeated asking, so the stop meets it at work and
  // not before it began.
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(s.running());
  EXPECT_TRUE(s.stop(2000));
  // The stop moves the generation on, so a result that carries the old number can be recognised as
  // out of date.
  EXPECT_NE(s.generation(), g);
  EXPECT_TRUE(s.take().empty());
  EXPECT_FALSE(s.running());
  EXPECT_EQ(sim_.recordings(0).openFinds(), 0);  // closed once, on the device too
  EXPECT_TRUE(s.stop());                          // a second stop has nothing to do
}

}  // namespace
