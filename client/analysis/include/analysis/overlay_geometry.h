// Where a rule's overlay lands on the preview: the alert line with its band and direction arrows,
// and the size filter's boxes, in pixels of the preview rectangle saved when the preview started.
// The painters draw exactly this.
#pragma once

#include <mvnet/records.h>
#include <win/types.h>

namespace client::analysis {

// Overlay colours (COLORREF 0x00BBGGRR) and the translucent alpha of bands and fills.
constexpr COLORREF kRuleColour = 0x00FFFF;
constexpr COLORREF kSizeBoxColour = 0x7DFF00;
constexpr unsigned kFillAlpha = 0x32;
constexpr unsigned kArrowArgb = 0x50FFFF00;

struct Arrow {
  POINT from;
  POINT to;
};

struct AlertLinePlan {
  bool valid = false;  // false: nothing is painted (a coordinate that is not finite)
  POINT a{}, b{};      // the line
  bool bandAsLine = false;
  POINT bandFrom{}, bandTo{};  // width 4
  POINT quad[4] = {};          // else the quadrilateral 8 pixels above the line
  int arrowCount = 0;
  Arrow arrows[2] = {};
  float arrowWidth = 0;
  RECT labelBox{};
  bool labelRight = false;
};

// direction: 0 both ways, 1 left to right (the first arrow), 2 right to left (the second).
AlertLinePlan PlanAlertLine(const NORM_LINE& line, uint32_t direction, int width, int height);

// One box's frame from (x, y) to (x + width, y + height); false when it cannot be painted.
// A box drawn up or to the left of its origin is framed all the same.
bool PlanSizeBox(const NORM_RECT& box, int width, int height, RECT* out);

}  // namespace client::analysis
