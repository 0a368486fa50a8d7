// The simulated camera's scene: its caption names the channel and shows the clock of the picture.
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>

namespace {

TEST(LiveScene, CaptionTexts) {
  struct Case {
    int channel, frame;
    uint32_t start;
    const char* name;
    const char* clock;
  } cases[] = {
      {1, 0, 10 * 3600 + 20 * 60 + 30, "CAMERA 01", "10:20:30"},
      {12, 24, 59, "CAMERA 12", "00:00:59"},
      {4, 25, 59, "CAMERA 04", "00:01:00"},
      {33, 0, 86399, "IPCAMERA 01", "23:59:59"},
      {40, 50, 86399, "IPCAMERA 08", "00:00:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mvdevsim::liveChannelName(c.channel), c.name);
    EXPECT_EQ(mvdevsim::liveClockText(c.frame, c.start), c.clock);
  }
}

// Counts the caption pixels that differ between two pictures, and those elsewhere.
struct Diff {
  int caption = 0, rest = 0;
};
Diff diff(const mv::videoenc::Picture& a, const mv::videoenc::Picture& b, int width, int captionH) {
  Diff d;
  for (size_t i = 0; i < a.y.size(); ++i) {
    if (a.y[i] == b.y[i]) continue;
    const int y = static_cast<int>(i) / width;
    const int x = static_cast<int>(i) % width;
    (y < captionH && x < 140) ? ++d.caption : ++d.rest;
  }
  return d;
}

// Channels differ only in their caption; a new second changes the caption's clock.
TEST(LiveScene, CaptionTellsChannelsAndSecondsApart) {
  for (auto [w, h] : {std::pair{352, 288}, std::pair{176, 144}}) {
    auto one = mvdevsim::livePicture(1, w, h, 24, 0);
    auto two = mvdevsim::livePicture(2, w, h, 24, 0);
    Diff d = diff(one, two, w, w >= 352 ? 40 : 20);
    EXPECT_GT(d.caption, 0) << w;
    EXPECT_EQ(d.rest, 0) << w;
    // Picture 24 and the next share the scene's second except for the clock.
    auto next = mvdevsim::livePicture(1, w, h, 25, 0);
    int clockRow = 0;
    const int top = w >= 352 ? 22 : 11, bottom = w >= 352 ? 36 : 18;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < (w >= 352 ? 120 : 60); ++x)
        clockRow += one.y[static_cast<size_t>(y) * w + x] != next.y[static_cast<size_t>(y) * w + x];
    EXPECT_GT(clockRow, 0) << w;
  }
}

}  // namespace
