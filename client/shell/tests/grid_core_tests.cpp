// The preview grid's geometry, the play list and its pages, cycle preview on the settable clock
// and the decoder card's outputs on the simulated card. No windows.
#include <shell/cycle_play.h>
#include <shell/decode_card.h>
#include <shell/play_list.h>
#include <shell/preview_grid.h>

#include <tamcard_sim.h>
#include <win/clock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using client::GridCell;

// Cells are laid out row by row with 4 pixels between neighbours, and the division rounds down.
// For 9 cells in 785 x 620, the width is (785 - 2 * 4) / 3 = 259, so columns step by 263: 5, 268,
// 531. The normal grid starts at 5,5 and the full-screen one at 0,0.
TEST(PreviewGrid, CellsOverTheVideoAreaAndTheScreen) {
  struct Case {
    int count, width, height;
    bool fullScreen;
    std::vector<int> xs, ys;  // the distinct columns and rows
    int cellWidth, cellHeight;
  } cases[] = {
      {9, 785, 620, false, {5, 268, 531}, {5, 213, 421}, 259, 204},
      {1, 785, 620, false, {5}, {5}, 785, 620},
      {4, 785, 620, false, {5, 399}, {5, 317}, 390, 308},
      {16, 1024, 768, true, {0, 257, 514, 771}, {0, 193, 386, 579}, 253, 189},
      {361, 785, 620, false, {}, {}, 37, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<GridCell> cells = client::GridCells(c.count, c.width, c.height, c.fullScreen);
    ASSERT_EQ(cells.size(), static_cast<size_t>(c.count));
    const int n = client::GridSide(c.count);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(cells[i].width, c.cellWidth);
      EXPECT_EQ(cells[i].height, c.cellHeight);
      // The 361-cell case lists no columns or rows, so only its cell size and its last cell's
      // edges are checked.
      if (!c.xs.empty()) {
        EXPECT_EQ(cells[i].x, c.xs[i % n]);
        EXPECT_EQ(cells[i].y, c.ys[i / n]);
      }
    }
    // The grid spans the area, shifted by the margin in the normal grid.
    const GridCell& last = cells.back();
    const int margin = c.fullScreen ? 0 : client::kGridMargin;
    EXPECT_LE(last.x + last.width, c.width + margin);
    // Rounding down loses at most n - 1 pixels per axis, which bounds the unused strip. With 361
    // cells, n is 19 and the right edge is 5 + 18 * 41 + 37 = 780, between 771 and 790.
    EXPECT_GT(last.x + last.width, c.width + margin - n);
    EXPECT_LE(last.y + last.height, c.height + margin);
    EXPECT_GT(last.y + last.height, c.height + margin - n);
  }
  EXPECT_TRUE(client::GridCells(0, 785, 620, false).empty());
}

TEST(PreviewGrid, WindowCountBoxAndCard) {
  // Position p stands for a (p + 1) x (p + 1) grid, so 14 gives 225. Positions outside 0 to 18
  // give -1.
  const int positions[][2] = {{0, 1}, {1, 4}, {8, 81}, {9, 100}, {14, 225}, {18, 361}, {19, -1}, {-1, -1}};
  for (auto [pos, count] : positions) EXPECT_EQ(client::WindowCountForPosition(pos), count) << pos;
  // The inverse accepts only the squares the box offers: 5 is not a square, and 400 would need a
  // side of 20, one past the largest.
  for (auto [count, pos] : std::vector<std::pair<int, int>>{{1, 0}, {36, 5}, {361, 18}, {5, -1}, {0, -1}, {400, -1}})
    EXPECT_EQ(client::PositionForWindowCount(count), pos) << count;
  // A card gets the smallest square grid that holds its channels, so 5 channels already need 9
  // windows.
  for (auto [channels, windows] : std::vector<std::pair<int, int>>{{1, 1}, {2, 4}, {3, 4}, {4, 4}, {5, 9}, {9, 9}, {10, 16}, {16, 16}})
    EXPECT_EQ(client::WindowCountForCardChannels(channels), windows) << channels;
}

class PlayList : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClientRecords();
    g_PlayListCount = 0;
    g_PlayListPos = 0;
  }
  // A logged-in device with `channels` enabled channels.
  static void device(int d, int channels, int loginId = 7) {
    DEVICE_RECORD& r = g_DeviceTable[d];
    r.deviceIndex = d;
    r.loginId = loginId;
    r.channelCount = channels;
    // Only the first `channels` entries are written; flags set earlier on higher channels stay
    // until the records are reset.
    for (int c = 0; c < channels; ++c) {
      r.channels[c].deviceIndex = d;
      r.channels[c].channelIndex = c;
      r.channels[c].enabled = 1;
    }
  }
  // Gives the page as an inclusive range of list indexes: first 8 with count 2 reads "8-9".
  static std::string shown(const client::PagePlan& p) {
    return std::to_string(p.first) + "-" + std::to_string(p.first + p.count - 1);
  }
};

TEST_F(PlayList, FillsInDeviceAndChannelOrderUpToTheListSize) {
  device(0, 2);
  device(1, 3, -1);  // logged out
  device(3, 4);
  g_DeviceTable[3].channels[1].enabled = 0;
  // Channel 40 lies beyond the device's channelCount of 4 and is still expected in the list, so
  // the enabled flag decides and not the count.
  g_DeviceTable[3].channels[40].enabled = 1;  // an IP channel
  ASSERT_EQ(client::FillPlayList(), 6);
  const std::pair<int, int> expected[] = {{0, 0}, {0, 1}, {3, 0}, {3, 2}, {3, 3}, {3, 40}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(g_PlayList[i].deviceIndex, expected[i].first) << i;
    EXPECT_EQ(g_PlayList[i].channelIndex, expected[i].second) << i;
  }

  // Nine devices of 64 channels: the list holds the first 512 and no more.
  for (int d = 0; d < 9; ++d) device(d, 64);
  ASSERT_EQ(client::FillPlayList(), MAX_OUTPUT_WINDOWS);
  EXPECT_EQ(g_PlayListCount, MAX_OUTPUT_WINDOWS);
  // Eight devices of 64 channels make exactly 512 entries, so the last one is channel 63 of device
  // 7 and device 8 gets none.
  EXPECT_EQ(g_PlayList[511].deviceIndex, 7);
  EXPECT_EQ(g_PlayList[511].channelIndex, 63);

  ResetClientRecords();
  EXPECT_EQ(client::FillPlayList(), 0);
}

TEST_F(PlayList, FirstPageAndTheCycleOverTenChannelsInFourWindows) {
  device(0, 10);
  client::FillPlayList();
  client::PagePlan p = client::FirstPage(4);
  EXPECT_EQ(shown(p), "0-3");
  EXPECT_EQ(LOCAL_SETTINGS.morePages, 1);
  EXPECT_EQ(LOCAL_SETTINGS.pageMoved, 0);
  // The position is left just past the page shown, which is where CycleNextPage takes up.
  EXPECT_EQ(g_PlayListPos, 4);
  std::vector<std::string> pages;
  for (int i = 0; i < 4; ++i) {
    p = client::CycleNextPage(4);
    ASSERT_TRUE(p.run);
    pages.push_back(shown(p));
  }
  // Past the last page the cycle starts again at the first.
  EXPECT_EQ(pages, (std::vector<std::string>{"4-7", "8-9", "0-3", "4-7"}));
  EXPECT_EQ(LOCAL_SETTINGS.morePages, 1);

  // Three channels in four windows: the first page is the whole list and the cycle leaves it.
  ResetClientRecords();
  device(0, 3);
  client::FillPlayList();
  EXPECT_EQ(shown(client::FirstPage(4)), "0-2");
  EXPECT_EQ(LOCAL_SETTINGS.morePages, 0);
  EXPECT_FALSE(client::CycleNextPage(4).run);
}

// The cycle thread on the manual clock: a page after every interval, the end within a second of
// cycleRunning being cleared.
class Cycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClientRecords();
    win::clock::useManual(1000, 1'700'000'000'000);
  }
  // Stop comes before the return to the real clock, so the cycle thread never runs on real time or
  // calls a hook on a fixture being torn down.
  void TearDown() override {
    player_.Stop();
    win::clock::useReal();
  }
  client::CyclePlayer::Hooks hooks() {
    return {[this](unsigned g) { note("page", g); }, [this](unsigned g) { note("stopped", g); }};
  }
  // The hooks run while the test thread reads the results, so both fields are written under the
  // lock.
  void note(const char* what, unsigned g) {
    std::lock_guard lk(m_);
    seen_.push_back(what);
    generation_ = g;
  }
  // Bounded wait for the thread to have reported `n` things.
  bool waitSeen(size_t n) {
    // Up to 500 real sleeps of 10 ms, about five seconds, whatever the manual clock says. The lock
    // is released before each sleep so that note() can get in.
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lk(m_);
        if (seen_.size() >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<std::string> seen() {
    std::lock_guard lk(m_);
    return seen_;
  }
  // Declared first and so destroyed last, after the mutex and the vector its hooks use. The thread
  // must therefore have ended in TearDown.
  client::CyclePlayer player_;
  std::mutex m_;
  std::vector<std::string> seen_;
  unsigned generation_ = 0;
};

TEST_F(Cycle, PagesEveryIntervalAndStopsWithinASecond) {
  LOCAL_SETTINGS.cycleSeconds = 3;
  client::SetCycleRunning(true);
  player_.Start(hooks());
  win::clock::advance(2000);
  win::clock::advance(999);
  // Real time for the thread to wake and report a page too early; at 2999 ms of 3000 it must not.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(seen().empty());  // not yet three seconds
  win::clock::advance(1);
  ASSERT_TRUE(waitSeen(1));
  // Both intervals that fall due in this jump must give their own page; they are not merged into
  // one.
  win::clock::advance(6000);  // two more intervals in one step
  ASSERT_TRUE(waitSeen(3));
  EXPECT_EQ(seen(), (std::vector<std::string>{"page", "page", "page"}));
  EXPECT_TRUE(player_.IsCurrent(generation_));

  client::SetCycleRunning(false);
  win::clock::advance(1000);
  ASSERT_TRUE(waitSeen(4));
  EXPECT_EQ(seen().back(), "stopped");
  // The "stopped" hook can report before the thread has finished, so its end is polled for
  // separately.
  for (int i = 0; i < 500 && player_.Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(player_.Running());
  EXPECT_TRUE(player_.IsCurrent(generation_));  // its stop request is still the one to carry out
  const unsigned old = generation_;
  // Stop makes the old generation stale, so a request still carrying that number can be told apart
  // and dropped.
  player_.Stop();
  EXPECT_FALSE(player_.IsCurrent(old));
}

TEST_F(Cycle, StopEndsTheThreadWithoutItsHooks) {
  client::SetCycleRunning(true);
  player_.Start(hooks());
  player_.Stop();
  EXPECT_FALSE(player_.Running());
  // Moving the clock far ahead would wake a surviving thread; neither a page nor a "stopped" may
  // be reported.
  win::clock::advance(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(seen().empty());
}

TEST(DecodeCard, DisplayPairsGetQuartersAndTheFullPicture) {
  struct Case {
    int cardStandard;
    UINT standard, width, height;
  } cases[] = {{0, TAMCARD_PAL, 704, 576}, {1, TAMCARD_NTSC, 704, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cardStandard);
    tamcard::resetCard(4, 8);
    std::vector<std::string> logged;
    client::SetupCardDisplays(c.cardStandard, [&](int, const char* t) { logged.push_back(t); });
    EXPECT_TRUE(logged.empty());
    // Display channels work in pairs: 2k shows four quarters and 2k + 1 one full picture.
    for (UINT k = 0; k < 2; ++k) {
      tamcard::RegionState quad = tamcard::displayChannel(2 * k);
      EXPECT_EQ(quad.standard, c.standard);
      ASSERT_EQ(quad.regions.size(), 4u);
      const UINT qw = c.width / 2, qh = c.height / 2;
      const UINT at[4][2] = {{0, 0}, {qw, 0}, {0, qh}, {qw, qh}};
      // Region i has the colour i * 0x100801, which makes every quarter's colour different.
      const UINT colours[4] = {0x000000, 0x100801, 0x201002, 0x301803};
      for (UINT i = 0; i < 4; ++i) {
        EXPECT_EQ(quad.regions[i].left, at[i][0]);
        EXPECT_EQ(quad.regions[i].top, at[i][1]);
        EXPECT_EQ(quad.regions[i].width, qw);
        EXPECT_EQ(quad.regions[i].height, qh);
        EXPECT_EQ(quad.regions[i].color, colours[i]);
        // Four decoder channels feed each pair. For k = 1 and i = 2, channel 6 goes to region 2 of
        // display channel 2.
        tamcard::Route r = tamcard::route(4 * k + i, 0);
        EXPECT_EQ(r.displayChannel, static_cast<int>(2 * k));
        EXPECT_EQ(r.region, static_cast<int>(i));
      }
      tamcard::RegionState full = tamcard::displayChannel(2 * k + 1);
      EXPECT_EQ(full.standard, c.standard);
      ASSERT_EQ(full.regions.size(), 1u);
      EXPECT_EQ(full.regions[0].width, c.width);
      EXPECT_EQ(full.regions[0].height, c.height);
      // The first decoder channel of each four also feeds the full picture, through its second
      // route.
      EXPECT_EQ(tamcard::route(4 * k, 1).displayChannel, static_cast<int>(2 * k + 1));
    }
  }
  // Each byte wraps on its own: for 17, 16 * 17 = 272 becomes 16, without carrying into a
  // neighbour, giving 0x108811.
  EXPECT_EQ(client::CardRegionColour(17), (16u * 17 % 256) * 65536 + (8u * 17 % 256) * 256 + 17);
}

TEST(DecodeCard, FewerThanTwoDisplayChannelsSetNothingUp) {
  tamcard::resetCard(1, 4);
  client::SetupCardDisplays(0, nullptr);
  // One display channel cannot form a pair, so setup ends after asking for the count. Comparing
  // the whole call list shows that no region or route was touched.
  EXPECT_EQ(tamcard::calls(), std::vector<std::string>{"GetDisplayChannelCount() => 1"});
}

}  // namespace
