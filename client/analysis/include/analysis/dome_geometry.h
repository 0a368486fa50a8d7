// Where a click on a dome's or a master camera's preview lands: a calibration point's fraction
// of the picture, cut (not rounded) to three decimals, and the select-and-zoom box that brings
// the clicked spot to the dome's centre.
#pragma once

#include <win/types.h>

#include <mvnet/records.h>

namespace client::analysis {

// truncate(v * 1000) * 0.001: 0.4567 gives 0.456.
float CutToThousandths(double v);
// The point's place in the rectangle as fractions of its width and height from its top-left
// corner; false when the rectangle is empty or the point lies outside it.
bool FractionIn(const RECT& r, POINT p, double* x, double* y);
// A one-point box at the cursor scaled to 0..255 of the preview (integer arithmetic).
SEL_ZOOM_FRAME CentreZoomFrame(const RECT& preview, POINT cursor);

}  // namespace client::analysis
