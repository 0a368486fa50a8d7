#include "pdc_painter.h"

#include <gdi/gdiplus.h>

#include "rule_painter.h"

namespace client::analysis {

void PaintPdcArrow(HDC dc, const PdcArrowPlan& plan) {
  if (dc == nullptr || !plan.draw) return;
  Gdiplus::Graphics g(dc);
  Gdiplus::Pen pen(Gdiplus::Color(kPdcArrowArgb), kPdcArrowWidth);
  pen.SetStartCap(Gdiplus::LineCapFlat);
  // The head: from the shaft's middle out to one side, on to the tip four widths out, back to
  // the other side.
  Gdiplus::GraphicsPath head;
  const Gdiplus::PointF pts[] = {{0, -1}, {2, -1}, {0, 4}, {-2, -1}};
  head.AddLines(pts, 4);
  Gdiplus::CustomLineCap cap(nullptr, &head);
  pen.SetCustomEndCap(&cap);
  g.DrawLine(&pen, plan.from.x, plan.from.y, plan.to.x, plan.to.y);
}

void PaintPdcOverlay(HDC dc, const PdcOverlayPlan& plan) {
  BeginOverlay(dc);
  PaintPolygon(dc, plan.polygon, kPdcRegionColour, -1);
  PaintPdcArrow(dc, plan.arrow);
}

}  // namespace client::analysis
