/*
 * Edits a calibration block's rectangles: a start appends one without size, a drag moves the far
 * corner of the last, and CalibrationFrame turns one into pixels. The starting corner stays fixed,
 * so sizes may be negative until the frame orders its sides.
 */
#include <analysis/pdc_calibration.h>

#include <algorithm>
#include <iterator>

#include <analysis/norm_shapes.h>

namespace client::analysis {

MVNET_CALIBRATION_BLOCK BoundedCalibration(const MVNET_CALIBRATION_BLOCK& block) {
  MVNET_CALIBRATION_BLOCK b = block;
  b.rectCount = static_cast<uint8_t>(std::min<int>(b.rectCount, kMaxCalibrationRects));
  return b;
}

bool StartCalibrationRect(MVNET_CALIBRATION_BLOCK& b, NORM_POINT at) {
  // A refused start leaves the last rectangle current, and a drag after it would resize that one.
  if (b.rectCount >= kMaxCalibrationRects) return false;
  b.rects[b.rectCount++] = {at.x, at.y, 0, 0};
  return true;
}

void DragCalibrationRect(MVNET_CALIBRATION_BLOCK& b, NORM_POINT at) {
  if (b.rectCount == 0) return;
  // The count is limited again here, so one above the maximum still indexes the last slot.
  NORM_RECT& r = b.rects[std::min<int>(b.rectCount, kMaxCalibrationRects) - 1];
  r.width = at.x - r.x;
  r.height = at.y - r.y;
}

void ClearCalibration(MVNET_CALIBRATION_BLOCK& b) {
  b.rectCount = 0;
  std::fill(std::begin(b.rects), std::end(b.rects), NORM_RECT{});
}

bool CalibrationFrame(const NORM_RECT& box, int width, int height, RECT* out) {
  int l, t, r, b;
  if (!ToPixel(width, box.x, &l) || !ToPixel(height, box.y, &t) ||
      !ToPixel(width, box.x + box.width, &r) || !ToPixel(height, box.y + box.height, &b))
    return false;
  *out = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
  return true;
}

}  // namespace client::analysis
