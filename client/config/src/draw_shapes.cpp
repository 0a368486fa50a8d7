/*
 * Keeps the shapes to draw for each handle, and converts between a motion record's cell grid and
 * rectangles in pixels. Shapes are published as a whole set and read as a copy, both under one
 * mutex, so a reader on another thread holds no reference into the map.
 */
#include <config/draw_shapes.h>

#include <mvnet/channel_records.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace client::config {

namespace {
std::mutex gShapesM;
std::map<LONG, DrawShapes>& shapes() {
  static auto* m = new std::map<LONG, DrawShapes>;  // library threads may draw until the end
  return *m;
}
}  // namespace

void PublishDrawShapes(LONG handle, DrawShapes s) {
  std::lock_guard lk(gShapesM);
  shapes()[handle] = std::move(s);
}

void WithdrawDrawShapes(LONG handle) {
  std::lock_guard lk(gShapesM);
  shapes().erase(handle);
}

std::optional<DrawShapes> DrawShapesOf(LONG handle) {
  std::lock_guard lk(gShapesM);
  auto it = shapes().find(handle);
  if (it == shapes().end()) return std::nullopt;
  return it->second;
}

DrawShapes MotionCellShapes(const uint8_t* motion, int cell, int width, int height) {
  using namespace mvnet::chanrec;
  DrawShapes s;
  if (cell <= 0) return s;
  // A cell is kept if its left and top edges lie inside the picture, so one crossing the right or
  // bottom edge is returned at full size.
  for (int r = 0; r < kMotionRows && r * cell < height; ++r)
    for (int c = 0; c < kMotionColumns && c * cell < width; ++c)
      if (motion[kMdGrid + r * kMotionColumns + c] == 1)
        s.edges.push_back({c * cell, r * cell, (c + 1) * cell, (r + 1) * cell});
  return s;
}

void FillMotionGrid(uint8_t* motion, const RECT* rects, int count, int cell) {
  using namespace mvnet::chanrec;
  std::fill(motion + kMdGrid, motion + kMdGrid + kMotionRows * kMotionColumns, uint8_t{0});
  if (cell <= 0) return;
  for (int i = 0; i < count; ++i) {
    const RECT& r = rects[i];
    // A rectangle dragged leftwards or upwards has its corners swapped, so they are put in order
    // first.
    const int left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    // Both ends round down: with cells of 16, a span from 20 to 50 marks cells 1 and 2 (20/16 = 1,
    // 50/16 = 3, end excluded). A span inside one cell marks nothing.
    for (int row = std::max(0, top / cell); row < bottom / cell && row < kMotionRows; ++row)
      for (int col = std::max(0, left / cell); col < right / cell && col < kMotionColumns; ++col)
        motion[kMdGrid + row * kMotionColumns + col] = 1;
  }
}

}  // namespace client::config
