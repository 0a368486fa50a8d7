// What a channel dialog draws over its live preview, and where the library's draw callback finds
// it: shapes published per real-play handle. The callback runs on the library's display thread
// and takes a copy under a small mutex, so the dialog may publish new shapes at any time.
#pragma once

#include <win/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace client::config {

struct DrawShapes {
  std::vector<RECT> edges;  // sunken edges (DrawEdge BDR_SUNKENOUTER, BF_RECT)
  std::vector<RECT> fills;  // solid white
};

void PublishDrawShapes(LONG handle, DrawShapes shapes);
void WithdrawDrawShapes(LONG handle);
// A copy of what is published for the handle, or nothing.
std::optional<DrawShapes> DrawShapesOf(LONG handle);

// The watched cells of a MOTION_BLOCK's 64 x 96 grid that lie inside a width x height preview.
DrawShapes MotionCellShapes(const uint8_t* motionBlock, int cell, int width, int height);
// The grid rebuilt from drawn rectangles (normalised; rows and columns from the top-left cell up
// to, not including, the bottom-right one; cells outside the grid left out).
void FillMotionGrid(uint8_t* motionBlock, const RECT* rects, int count, int cell);

}  // namespace client::config
