// The preview window's window-free rules.
#include <shell/preview_window.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(PreviewRules, ZoomFrameScalesTheDragAndNamesItsDirection) {
  struct Case {
    POINT start, end;
    int width, height;
    // Coordinates scale to 0..255 with the fraction dropped: x 100 of 352 gives 100 * 255 / 352 =
    // 72, y 80 of 288 gives 70. The last number is the drag's direction: 1 up-left, 2 up-right, 3
    // down-left, 4 down-right.
    SEL_ZOOM_FRAME want;
  } cases[] = {
      {{100, 80}, {20, 10}, 352, 288, {72, 70, 14, 8, 1}},
      {{10, 10}, {200, 150}, 352, 288, {7, 8, 144, 132, 4}},
      {{10, 100}, {200, 50}, 352, 288, {7, 88, 144, 44, 2}},
      {{200, 10}, {100, 150}, 352, 288, {144, 8, 72, 132, 3}},
      {{50, 50}, {50, 50}, 352, 288, {36, 44, 36, 44, 1}},  // neither right nor below
      // A drag that leaves the window is held inside it.
      {{300, 200}, {500, -40}, 352, 288, {217, 177, 255, 0, 2}},
      // A window that was never laid out sends zero coordinates instead of dividing by zero.
      {{10, 10}, {20, 20}, 0, 0, {0, 0, 0, 0, 4}},
  };
  for (const auto& c : cases) {
    SEL_ZOOM_FRAME f = client::makeSelZoomFrame(c.start, c.end, c.width, c.height);
    // The comparison covers the whole struct, so a difference in a member the message doesn't
    // print fails the case too.
    EXPECT_EQ(std::memcmp(&f, &c.want, sizeof(f)), 0)
        << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y << ": got "
        << f.startX << " " << f.startY << " " << f.endX << " " << f.endY << " " << f.counter;
  }
}

TEST(PreviewRules, DisplayBuffersOfTheNetworkDelayListAndTheCard) {
  struct Case {
    // 20 and 0 share list position 2 with 15, but the card's value still follows the frame count:
    // 2 for 20, 1 for 0.
    int frames, position;
    unsigned long cardSeconds;
  } cases[] = {{1, 0, 1}, {6, 1, 1}, {15, 2, 2}, {30, 3, 3}, {45, 4, 5}, {20, 2, 2}, {0, 2, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(client::netDelayPosition(c.frames), c.position) << c.frames;
    EXPECT_EQ(client::cardStreamOpenMode(c.frames), c.cardSeconds) << c.frames;
  }
  // The round trip holds only from position to frames and back; 15 and 20 both land on position 2,
  // which can return just one of them.
  for (int p = 0; p < 5; ++p) EXPECT_EQ(client::netDelayPosition(client::netDelayFrames(p)), p);
  // Positions just outside 0..4 fall back to 15 frames; -1 is also what a combo box reports with
  // no selection.
  EXPECT_EQ(client::netDelayFrames(-1), 15);
  EXPECT_EQ(client::netDelayFrames(5), 15);
}

// Grid -> one window -> full screen -> grid for a previewing window; an idle window only leaves
// multi-window full screen.
TEST(PreviewRules, DoubleClickLayoutCycle) {
  using L = client::DblClickLayout;
  struct Case {
    // windowFull has to outrank single: rows two and three differ only in it, yet one enlarges and
    // the other restores.
    bool previews, single, gridFull, windowFull;
    // With one window visible, a previewing window skips OneWindow and goes straight to full
    // screen.
    int visible;
    L want;
  } cases[] = {
      {true, false, false, false, 9, L::OneWindow},
      {true, true, false, false, 9, L::WindowFullScreen},
      {true, true, false, true, 9, L::Restore},
      {true, false, false, false, 1, L::WindowFullScreen},
      {true, false, true, false, 9, L::Restore},
      {false, false, false, false, 9, L::None},
      {false, false, true, false, 9, L::Restore},
      {false, true, false, false, 9, L::WindowFullScreen},
  };
  for (const auto& c : cases)
    EXPECT_EQ(client::dblClickLayout(c.previews, c.single, c.gridFull, c.windowFull, c.visible), c.want)
        << c.previews << c.single << c.gridFull << c.windowFull << " " << c.visible;
}

TEST(PreviewRules, StreamHeaderCopyTakesAtMostItsRoom) {
  std::vector<uint8_t> big(60);
  // Each byte holds its one-based position and none is zero, so a zero in dest can only come from
  // clearing.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i + 1);
  // One byte more than the 40 offered, as a guard against writing too far.
  uint8_t dest[41];
  std::memset(dest, 0xEE, sizeof(dest));
  EXPECT_EQ(client::copyStreamHeader(dest, 40, big.data(), big.size()), 40u);
  EXPECT_EQ(dest[39], 40);
  EXPECT_EQ(dest[40], 0xEE) << "nothing past the header's room";
  // dest still holds the first copy, so dest[10] would stay 11 if the rest weren't cleared.
  EXPECT_EQ(client::copyStreamHeader(dest, 40, big.data(), 10), 10u);
  EXPECT_EQ(dest[9], 10);
  EXPECT_EQ(dest[10], 0) << "a short header leaves no bytes of the last one";
  // A null source counts as empty whatever its stated size, and the old header is still wiped.
  EXPECT_EQ(client::copyStreamHeader(dest, 40, nullptr, 30), 0u);
  EXPECT_EQ(dest[0], 0);
}

}  // namespace
