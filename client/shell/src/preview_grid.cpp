/*
 * Splits a preview area into a square grid and maps window counts to list positions and back.
 * GridSide supplies the side length used by both GridCells and PositionForWindowCount, and no
 * state is kept.
 */
#include <shell/preview_grid.h>

#include <cstddef>

namespace client {

int GridSide(int count) {
  if (count <= 0) return 0;
  int n = 1;
  while ((n + 1) * (n + 1) <= count) ++n;
  return n;
}

std::vector<GridCell> GridCells(int count, int width, int height, bool fullScreen) {
  std::vector<GridCell> cells;
  const int n = GridSide(count);
  if (n == 0) return cells;
  // n cells share the width with n - 1 gaps, and the integer division drops the remainder.
  const int w = (width - kGridGap * n + kGridGap) / n;
  const int h = (height - kGridGap * n + kGridGap) / n;
  const int origin = fullScreen ? 0 : kGridMargin;
  cells.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    cells.push_back({origin + (i % n) * (w + kGridGap), origin + (i / n) * (h + kGridGap), w, h});
  return cells;
}

int WindowCountForPosition(int position) {
  if (position < 0 || position >= kWindowCountItems) return -1;
  return (position + 1) * (position + 1);
}

int PositionForWindowCount(int count) {
  const int n = GridSide(count);
  // Exact squares alone have a position: 9 gives 2, while 8 gives -1.
  if (n == 0 || n * n != count || n > kWindowCountItems) return -1;
  return n - 1;
}

int WindowCountForCardChannels(int channels) {
  if (channels <= 1) return 1;
  if (channels <= 4) return 4;
  if (channels <= 9) return 9;
  return 16;
}

}  // namespace client
