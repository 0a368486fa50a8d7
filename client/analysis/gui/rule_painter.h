// Painting a rule's overlay over the preview picture from the plans of the core: polygons with
// their translucent fill and label, the alert line with its band and arrows, the size boxes.
// Every GDI object made for a pass is deleted at its end and the previous pen selected back.
#pragma once

#include <gdi/gdi.h>

#include <analysis/overlay_geometry.h>
#include <analysis/polygon_editor.h>

namespace client::analysis {

// labelIndex < 0: no label (the region dialogs).
void PaintPolygon(HDC dc, const PolygonPlan& plan, COLORREF colour, int labelIndex);
void PaintAlertLine(HDC dc, const AlertLinePlan& plan, COLORREF colour, int labelIndex);
void PaintSizeBoxes(HDC dc, const RECT* boxes, int count, COLORREF colour);
// Transparent background and white text, as every draw callback starts.
void BeginOverlay(HDC dc);

}  // namespace client::analysis
