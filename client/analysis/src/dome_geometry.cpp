/*
 * Converts a cursor position in a preview rectangle to fractions or to a zoom frame on a 0 to 255
 * scale, and cuts numbers to three decimals.
 */
#include <analysis/dome_geometry.h>

#include <cmath>

namespace client::analysis {

float CutToThousandths(double v) { return static_cast<float>(std::trunc(v * 1000.0) * 0.001); }

bool FractionIn(const RECT& r, POINT p, double* x, double* y) {
  const long w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return false;
  *x = static_cast<double>(p.x - r.left) / w;
  *y = static_cast<double>(p.y - r.top) / h;
  return true;
}

SEL_ZOOM_FRAME CentreZoomFrame(const RECT& preview, POINT cursor) {
  const long w = preview.right - preview.left, h = preview.bottom - preview.top;
  SEL_ZOOM_FRAME f{};
  if (w <= 0 || h <= 0) return f;
  // Start and end are the same point: a cursor 100 pixels into a 200-wide preview gives 127 for
  // both.
  f.startX = f.endX = static_cast<int32_t>((cursor.x - preview.left) * 255 / w);
  f.startY = f.endY = static_cast<int32_t>((cursor.y - preview.top) * 255 / h);
  return f;
}

}  // namespace client::analysis
