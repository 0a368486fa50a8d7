/*
 * Draws ready-made overlay plans on a device context, with GDI for outlines and labels and GDI+
 * for translucent fills and arrows. Positions come from the plan, and nothing is kept between
 * calls. BeginOverlay sets the text background mode that the labels rely on, so it comes before
 * the painters.
 */
#include "rule_painter.h"

#include <cstdio>

#include <gdi/gdiplus.h>

namespace client::analysis {

namespace {

// Owns one pen for a block. A copy would delete the pen twice, so it is used only as a local.
class PenScope {
 public:
  PenScope(HDC dc, COLORREF colour) : dc_(dc), pen_(CreatePen(PS_SOLID, 1, colour)) {
    old_ = SelectObject(dc_, pen_);
  }
  ~PenScope() {
    // The old pen goes back first, because a pen must not be deleted while it is selected.
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

void label(HDC dc, const RECT& box, bool right, int index) {
  char text[16];
  std::snprintf(text, sizeof(text), "(%d)", index);
  RECT r = box;
  DrawText(dc, text, -1, &r, (right ? DT_RIGHT : DT_LEFT) | DT_SINGLELINE);
}

Gdiplus::Color translucent(COLORREF c) { return Gdiplus::Color::FromCOLORREF(kFillAlpha, c); }

}  // namespace

void BeginOverlay(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
}

void PaintPolygon(HDC dc, const PolygonPlan& plan, COLORREF colour, int labelIndex) {
  if (dc == nullptr || plan.pointCount == 0) return;
  Gdiplus::Graphics g(dc);
  Gdiplus::SolidBrush brush(translucent(colour));
  PenScope pen(dc, colour);
  const COLORREF oldText = SetTextColor(dc, colour);
  MoveToEx(dc, plan.points[0].x, plan.points[0].y, nullptr);
  // lineTo is the last vertex joined: with 4 points and lineTo 2, edges run to points 1 and 2
  // only.
  for (int i = 1; i <= plan.lineTo && i < plan.pointCount; ++i) LineTo(dc, plan.points[i].x, plan.points[i].y);
  if (plan.fill) {
    // Fixed size, so plan.pointCount must not exceed kMaxPolygonPoints.
    Gdiplus::Point pts[kMaxPolygonPoints];
    for (int i = 0; i < plan.pointCount; ++i) pts[i] = {plan.points[i].x, plan.points[i].y};
    g.FillPolygon(&brush, pts, plan.pointCount, Gdiplus::FillModeAlternate);
    // The closing edge and the label belong to filled polygons; an unfilled one stays open.
    MoveToEx(dc, plan.points[plan.pointCount - 1].x, plan.points[plan.pointCount - 1].y, nullptr);
    LineTo(dc, plan.points[0].x, plan.points[0].y);
    if (labelIndex >= 0) label(dc, plan.labelBox, plan.labelRight, labelIndex);
  }
  SetTextColor(dc, oldText);
}

void PaintAlertLine(HDC dc, const AlertLinePlan& p, COLORREF colour, int labelIndex) {
  if (dc == nullptr || !p.valid) return;
  Gdiplus::Graphics g(dc);
  const COLORREF oldText = SetTextColor(dc, colour);
  if (p.bandAsLine) {
    Gdiplus::Pen band(translucent(colour), 4.0f);
    g.DrawLine(&band, p.bandFrom.x, p.bandFrom.y, p.bandTo.x, p.bandTo.y);
  } else {
    Gdiplus::SolidBrush brush(translucent(colour));
    Gdiplus::Point quad[4];
    for (int i = 0; i < 4; ++i) quad[i] = {p.quad[i].x, p.quad[i].y};
    g.FillPolygon(&brush, quad, 4);
  }
  {
    PenScope pen(dc, colour);
    MoveToEx(dc, p.a.x, p.a.y, nullptr);
    LineTo(dc, p.b.x, p.b.y);
  }
  if (p.arrowCount > 0) {
    Gdiplus::Pen arrow(Gdiplus::Color(kArrowArgb), 5.0f);
    // Replaces the width of 5 given to the constructor.
    arrow.SetWidth(p.arrowWidth);
    arrow.SetStartCap(Gdiplus::LineCapFlat);
    arrow.SetEndCap(Gdiplus::LineCapArrowAnchor);
    for (int i = 0; i < p.arrowCount; ++i)
      g.DrawLine(&arrow, p.arrows[i].from.x, p.arrows[i].from.y, p.arrows[i].to.x, p.arrows[i].to.y);
  }
  if (labelIndex >= 0) label(dc, p.labelBox, p.labelRight, labelIndex);
  SetTextColor(dc, oldText);
}

void PaintSizeBoxes(HDC dc, const RECT* boxes, int count, COLORREF colour) {
  if (dc == nullptr) return;
  HBRUSH brush = CreateSolidBrush(colour);
  PenScope pen(dc, colour);
  // FrameRect draws only a thin border with the brush, so the picture inside stays visible.
  for (int i = 0; i < count; ++i) FrameRect(dc, &boxes[i], brush);
  DeleteObject(brush);
}

}  // namespace client::analysis
