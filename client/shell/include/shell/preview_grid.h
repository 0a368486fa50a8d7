// Geometry of the preview grid and the window counts the main window's controls stand for,
// without any window code.
#pragma once

#include <vector>

namespace client {

// Largest grid the window-count box offers: 19 items, (position + 1)^2 windows.
constexpr int kWindowCountItems = 19;
// Gap between two cells and the margin of the normal grid inside the video area.
constexpr int kGridGap = 4;
constexpr int kGridMargin = 5;

struct GridCell {
  int x = 0, y = 0, width = 0, height = 0;
};

// Side of the square grid for `count` windows: the integer part of its square root (0 for 0).
int GridSide(int count);

// Cells for grid positions 0 .. count-1 over an area of width x height pixels: n = GridSide(count)
// columns and rows of (size - 4n + 4) / n pixels, 4 pixels apart; the normal grid starts 5 pixels
// in, the full-screen grid at the corner. Empty for count 0 or less.
std::vector<GridCell> GridCells(int count, int width, int height, bool fullScreen);

// The window-count box: (position + 1)^2 windows; -1 for a position outside the box.
int WindowCountForPosition(int position);
// The box position showing `count` windows (GridSide(count) - 1), -1 when count is not one of
// its items.
int PositionForWindowCount(int count);

// Windows shown for the decoder card's channels: 1 for 1, 4 up to 4, 9 up to 9, else 16.
int WindowCountForCardChannels(int channels);

}  // namespace client
