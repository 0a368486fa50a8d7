// Normalised shapes on a preview: the geometric checks behind a polygon's closing, and the
// mapping between the preview's pixels and fractions of the picture. The checks read at most the
// polygon's ten slots in place: nothing is allocated.
#pragma once

#include <cmath>
#include <cstdint>

#include <mvnet/records.h>
#include <win/types.h>

#include <analysis/prompts.h>

namespace client::analysis {

// The vertex count a reader may use: a device's count clamped to the ten slots.
inline int pointCount(const NORM_POLYGON& p) {
  return p.pointNum > static_cast<uint32_t>(kMaxPolygonPoints) ? kMaxPolygonPoints
                                                               : static_cast<int>(p.pointNum);
}

// Two points within a hundredth of the picture of each other on both axes: one point to an editor.
inline bool IsSamePoint(NORM_POINT a, NORM_POINT b) {
  constexpr double kSame = 0.01;
  return std::fabs(static_cast<double>(a.x) - b.x) <= kSame && std::fabs(static_cast<double>(a.y) - b.y) <= kSame;
}

// Segment p1p2 and segment p3p4 straddle each other (a zero cross product counts as not
// negative, so touching and collinear cases follow that rule).
BOOL SegmentsIntersect(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y,
                       float p4x, float p4y);
// Every vertex on one straight line; null: FALSE.
BOOL IsPolygonCollinear(const NORM_POLYGON* polygon);
// Two non-adjacent edges of the open polyline cross; null: FALSE.
BOOL IsPolygonSelfIntersect(const NORM_POLYGON* polygon);
// The closing edge (last vertex back to the first) crosses an edge of the polyline; null: FALSE.
// Ten-vertex polygons are tested like the others.
BOOL IsClosingEdgeCrossing(const NORM_POLYGON* polygon);
// Whether the polygon may be closed: None, or the box to show (Collinear, ClosingEdgeCrosses).
Prompt CheckPolygonClose(const NORM_POLYGON* polygon);

// The preview static reshaped to the 352:288 aspect, centred on the old one (client coordinates).
RECT FitPreviewRect(const RECT& r);
// A screen position as a fraction of the preview's screen rectangle; false outside it.
bool Normalise(const RECT& screenRect, POINT cursor, NORM_POINT* out);
// A fraction as a pixel of a preview `extent` pixels wide or high, truncated. False for a value
// that is not finite or lands far outside the preview (then nothing is painted).
bool ToPixel(int extent, float value, int* out);

}  // namespace client::analysis
