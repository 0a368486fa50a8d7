/*
 * Tests and converts shapes held as fractions of the picture. One segment test, built on the signs
 * of cross products, serves both the edges already drawn and the closing edge; CheckPolygonClose
 * joins the latter with the collinear test to pick the prompt for a close.
 */
#include <analysis/norm_shapes.h>

#include <cmath>
#include <cstdlib>

namespace client::analysis {

namespace {
bool negative(float v) { return v < 0.0f; }
float cross(float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; }

BOOL edgesCross(const NORM_POINT& a, const NORM_POINT& b, const NORM_POINT& c, const NORM_POINT& d) {
  return SegmentsIntersect(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
}
}  // namespace

BOOL SegmentsIntersect(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y,
                       float p4x, float p4y) {
  const float c1 = cross(p1x - p3x, p1y - p3y, p4x - p3x, p4y - p3y);
  const float c2 = cross(p4x - p3x, p4y - p3y, p2x - p3x, p2y - p3y);
  const float c3 = cross(p3x - p1x, p3y - p1y, p2x - p1x, p2y - p1y);
  const float c4 = cross(p2x - p1x, p2y - p1y, p4x - p1x, p4y - p1y);
  // c1 and c2 take their vectors in opposite order, so equal signs mean p1 and p2 lie on opposite
  // sides of the line p3-p4; c3 and c4 ask the same of p3 and p4. Zero counts as non-negative.
  return negative(c1) == negative(c2) && negative(c3) == negative(c4);
}

BOOL IsPolygonCollinear(const NORM_POLYGON* polygon) {
  if (polygon == nullptr) return FALSE;
  const int n = pointCount(*polygon);
  if (n < 2) return TRUE;
  const NORM_POINT& a = polygon->points[0];
  const NORM_POINT& b = polygon->points[1];
  const bool sameX = a.x == b.x;
  const bool sameY = a.y == b.y;
  // An upright first edge must be handled here, as the slope below would divide by zero.
  if (sameX || sameY) {
    for (int i = 2; i < n; ++i) {
      if (sameX && polygon->points[i].x != a.x) return FALSE;
      if (sameY && polygon->points[i].y != a.y) return FALSE;
    }
    return TRUE;
  }
  const double k = (static_cast<double>(a.y) - b.y) / (static_cast<double>(a.x) - b.x);
  const double c = a.y - k * a.x;
  const double norm = std::sqrt(k * k + 1.0);
  for (int i = 2; i < n; ++i) {
    const NORM_POINT& p = polygon->points[i];
    if (std::fabs(k * p.x - p.y + c) / norm > 1e-6) return FALSE;
  }
  return TRUE;
}

BOOL IsPolygonSelfIntersect(const NORM_POLYGON* polygon) {
  if (polygon == nullptr) return FALSE;
  const int n = pointCount(*polygon);
  if (n < 3) return FALSE;
  const NORM_POINT* v = polygon->points;
  // Starting at k + 2 skips the neighbouring edge, which shares a vertex; with four vertices only
  // edge 0-1 against 2-3 is tested.
  for (int k = 0; k <= n - 4; ++k)
    for (int j = k + 2; j <= n - 2; ++j)
      if (edgesCross(v[k], v[k + 1], v[j], v[j + 1])) return TRUE;
  return FALSE;
}

BOOL IsClosingEdgeCrossing(const NORM_POLYGON* polygon) {
  if (polygon == nullptr) return FALSE;
  const int n = pointCount(*polygon);
  if (n < 2) return FALSE;
  const NORM_POINT* v = polygon->points;
  // The first and last edges share a vertex with the closing edge. That makes two products zero
  // and the other two opposite in sign, so they count as crossing only when on one line with it.
  for (int i = 0; i <= n - 2; ++i)
    if (edgesCross(v[0], v[n - 1], v[i], v[i + 1])) return TRUE;
  return FALSE;
}

Prompt CheckPolygonClose(const NORM_POLYGON* polygon) {
  if (polygon == nullptr) return Prompt::Collinear;
  // Collinear goes first because vertices on one line can also count as a crossing.
  if (IsPolygonCollinear(polygon)) return Prompt::Collinear;
  if (IsClosingEdgeCrossing(polygon)) return Prompt::ClosingEdgeCrosses;
  return Prompt::None;
}

RECT FitPreviewRect(const RECT& r) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // A 288-high area gives a 352-wide picture; in an area 400 wide it starts 24 pixels in.
  const int fitted = h * 352 / 288;
  const int left = r.left + std::abs(w - fitted) / 2;
  return RECT{left, r.top, left + fitted, r.top + h};
}

bool Normalise(const RECT& rc, POINT p, NORM_POINT* out) {
  if (p.x < rc.left || p.x >= rc.right || p.y < rc.top || p.y >= rc.bottom) return false;
  out->x = static_cast<float>(static_cast<double>(p.x - rc.left) / (rc.right - rc.left));
  out->y = static_cast<float>(static_cast<double>(p.y - rc.top) / (rc.bottom - rc.top));
  return true;
}

bool ToPixel(int extent, float value, int* out) {
  // NaN would pass both range comparisons below, so it is refused here.
  if (!std::isfinite(value)) return false;
  const double px = static_cast<double>(extent) * value;
  // A device's wild value would overflow the conversion; a few pictures off the edge is plenty.
  if (px < -4.0 * extent - 64 || px > 5.0 * extent + 64) return false;
  *out = static_cast<int>(px);
  return true;
}

}  // namespace client::analysis
