// The people-counting calibration on a still picture: person boxes drawn with Ctrl and the mouse
// (13 at most, the block's room) and their frames in pixels of the picture.
#pragma once

#include <mvnet/pdc_records.h>
#include <win/types.h>

namespace client::analysis {

// A device's block with its count bounded to the 13 slots.
MVNET_CALIBRATION_BLOCK BoundedCalibration(const MVNET_CALIBRATION_BLOCK& block);
// A new box at the point, width and height 0; false (nothing changes) when 13 are there.
bool StartCalibrationRect(MVNET_CALIBRATION_BLOCK& block, NORM_POINT at);
// The newest box's size: the point minus its corner.
void DragCalibrationRect(MVNET_CALIBRATION_BLOCK& block, NORM_POINT at);
void ClearCalibration(MVNET_CALIBRATION_BLOCK& block);
// The frame of a box on a picture width x height: (W·x, H·y) to (W·(x + width), H·(y + height)),
// ordered so that a box dragged up or left is framed too; false when it cannot be painted.
bool CalibrationFrame(const NORM_RECT& box, int width, int height, RECT* out);

}  // namespace client::analysis
