/*
 * Plans in pixels how an alert line and a size box are painted, without painting. The line's ends
 * become pixels first; a band along it, up to two arrows across its middle and the label box are
 * then derived from them. An end that ToPixel refuses stops the plan before any of these.
 */
#include <analysis/overlay_geometry.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <analysis/norm_shapes.h>
#include <analysis/polygon_editor.h>

namespace client::analysis {

namespace {
constexpr double kDegreesPerRadian = 57.295780490442965;
constexpr double kRadiansPerDegree = 0.017453292222222222;

void planArrows(const NORM_LINE& l, uint32_t direction, int w, int h, AlertLinePlan* p) {
  const float dy = static_cast<float>(h) * l.end.y - static_cast<float>(h) * l.start.y;
  const float dx = static_cast<float>(w) * l.end.x - static_cast<float>(w) * l.start.x;
  if (dx == 0.0f && dy == 0.0f) return;  // a point has no direction
  int mx, my;
  if (!ToPixel(w, (l.start.x + l.end.x) * 0.5f, &mx) || !ToPixel(h, (l.start.y + l.end.y) * 0.5f, &my))
    return;
  // A vertical line has an infinite slope of the sign of its run down the picture.
  const float k = dx != 0.0f ? dy / dx
                             : (dy > 0 ? std::numeric_limits<float>::infinity()
                                       : -std::numeric_limits<float>::infinity());
  // The width falls from 8 on a level line to about 5.7 at slope 1, and is 4 from slope 2 on.
  p->arrowWidth = std::fabs(k) < 2.0f ? static_cast<float>(8.0 / std::sqrt(static_cast<double>(k) * k + 1.0))
                                      : 4.0f;
  Arrow first, second;
  if (k == 0.0f) {
    first = {{mx, my}, {mx, my + 20}};
    second = {{mx, my - 8}, {mx, my - 28}};
  } else {
    const double degrees = std::trunc(std::atan2(-1.0 / k, 1.0) * kDegreesPerRadian);
    const double a = degrees * kRadiansPerDegree;
    const double s = std::sin(a), c = std::cos(a);
    const POINT mid{mx, my};
    const POINT moved{static_cast<int>(mx - 7 * s * c), static_cast<int>(my - 7 * s * s)};
    // The arrow on the band's side starts up to 7 pixels off the line; the sign of k tells which
    // of the two that is.
    const POINT s1 = k > 0 ? moved : mid;
    const POINT s2 = k > 0 ? mid : moved;
    first = {s1, {static_cast<int>(s1.x + 20 * c), static_cast<int>(s1.y + 20 * s)}};
    second = {s2, {static_cast<int>(s2.x - 20 * c), static_cast<int>(s2.y - 20 * s)}};
  }
  // 0 plans both arrows, 1 the first, 2 the second, and other values none.
  if (direction == 0 || direction == 1) p->arrows[p->arrowCount++] = first;
  if (direction == 0 || direction == 2) p->arrows[p->arrowCount++] = second;
}
}  // namespace

AlertLinePlan PlanAlertLine(const NORM_LINE& l, uint32_t direction, int w, int h) {
  AlertLinePlan p;
  int x1, y1, x2, y2;
  if (!ToPixel(w, l.start.x, &x1) || !ToPixel(h, l.start.y, &y1) || !ToPixel(w, l.end.x, &x2) ||
      !ToPixel(h, l.end.y, &y2))
    return p;
  p.valid = true;
  p.a = {x1, y1};
  p.b = {x2, y2};
  // Integer division cuts the slope: 19 down over 10 across gives 1 and the quad, 20 gives 2 and
  // the line. An upright line must not reach the division.
  const int quotient = x1 != x2 ? (y2 - y1) / (x2 - x1) : 0;
  if (x1 == x2 || std::abs(quotient) > 1) {
    const int s = quotient < 0 ? -1 : 1;
    p.bandAsLine = true;
    p.bandFrom = {x1 + 2 * s, y1 - 1};
    p.bandTo = {x2 + 2 * s, y2 - 1};
  } else {
    p.quad[0] = {x1, y1};
    p.quad[1] = {x2, y2};
    p.quad[2] = {x2, y2 - 8};
    p.quad[3] = {x1, y1 - 8};
  }
  planArrows(l, direction, w, h, &p);
  LabelBox(p.a, l.start, &p.labelBox, &p.labelRight);
  return p;
}

// A negative width or height is put in order: x 0.5 with width -0.25 in 100 pixels spans 25 to 50.
bool PlanSizeBox(const NORM_RECT& b, int w, int h, RECT* out) {
  int l, t, r, bt;
  if (!ToPixel(w, b.x, &l) || !ToPixel(h, b.y, &t) || !ToPixel(w, b.x + b.width, &r) ||
      !ToPixel(h, b.y + b.height, &bt))
    return false;
  *out = RECT{std::min(l, r), std::min(t, bt), std::max(l, r), std::max(t, bt)};
  return true;
}

}  // namespace client::analysis
