// Painting the people-counting rule over the preview: the region (yellow, no label) and the
// counting direction as a translucent arrow whose head is a custom cap of the pen.
#pragma once

#include <gdi/gdi.h>

#include <analysis/pdc_draw.h>

namespace client::analysis {

void PaintPdcArrow(HDC dc, const PdcArrowPlan& plan);
void PaintPdcOverlay(HDC dc, const PdcOverlayPlan& plan);

}  // namespace client::analysis
