/*
 * Draws GDI+ style lines, outlines and fills through the QPainter behind a device context. A
 * Graphics saves the painter's state when it is built and restores it when it is destroyed, so
 * pens, brushes and hints set in between do not reach later drawing on the same context. Drawing
 * calls check their arguments and paint at once; DrawLine also shortens the line and adds anchors
 * or custom caps at its ends. GraphicsPath gathers points into figures, CustomLineCap copies such
 * paths, and Pen keeps its own copy of a cap.
 */
#include <gdi/gdiplus.h>

#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

#include "dc.h"

namespace Gdiplus {

namespace {

QColor qcolorOf(const Color& c) { return QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA()); }

// Relies on the enum order: LineCapNoAnchor and whatever is numbered after it count as anchors.
// LineCapNoAnchor itself passes too, but drawAnchor then draws nothing.
bool isAnchor(LineCap cap) { return cap >= LineCapNoAnchor; }

Qt::PenCapStyle qcapOf(LineCap cap) {
  switch (cap) {
    case LineCapRound: return Qt::RoundCap;
    case LineCapSquare: return Qt::SquareCap;
    // Anchors land here as well: the stroke ends flat and drawAnchor adds the shape afterwards.
    default: return Qt::FlatCap;
  }
}

// Draws an anchor cap centred (arrow: tipped) at `at`, pointing along `dir` (unit vector).
void drawAnchor(QPainter* p, LineCap cap, QPointF at, QPointF dir, double width, const QColor& color) {
  // Twice the pen width but at least 4, so thin lines still get a visible anchor: width 5 gives
  // 10, width 1 gives 4.
  double size = std::max(2.0 * width, 4.0);
  QPointF normal(-dir.y(), dir.x());
  p->setPen(Qt::NoPen);
  p->setBrush(color);
  switch (cap) {
    case LineCapArrowAnchor: {
      // The tip is the end point itself. Width 4 ending at (50, 20) and pointing right gives size
      // 8, a base at x 42 and corners at y 16 and 24.
      QPointF base = at - dir * size;
      QPolygonF tri{at, base + normal * (size / 2), base - normal * (size / 2)};
      p->drawPolygon(tri);
      break;
    }
    case LineCapRoundAnchor: p->drawEllipse(at, size / 2, size / 2); break;
    case LineCapSquareAnchor: p->drawRect(QRectF(at.x() - size / 2, at.y() - size / 2, size, size)); break;
    case LineCapDiamondAnchor: {
      QPolygonF d{at + dir * (size / 2), at + normal * (size / 2), at - dir * (size / 2), at - normal * (size / 2)};
      p->drawPolygon(d);
      break;
    }
    default: break;
  }
}

// How far a line is shortened at an anchored end so that the anchor, not the line, forms the tip.
double anchorInset(LineCap cap, double width) {
  // Half the arrow's length: there the triangle is as wide as a pen of width 2 or more, so the
  // line's square end stays under it. The other anchors are centred on the end point and need no
  // shortening.
  return cap == LineCapArrowAnchor ? std::max(2.0 * width, 4.0) * 0.5 : 0.0;
}

// A cap's figures placed at `at`, its y axis along `dir` and its units `unit` pixels.
QPainterPath placedPath(const GraphicsPath& path, QPointF at, QPointF dir, double unit) {
  const QPointF across(-dir.y(), dir.x());
  QPainterPath out;
  for (const GraphicsPath::Figure& f : path.figures()) {
    if (f.points.empty()) continue;
    // With `at` (60, 50), `dir` (1, 0) and unit 7, the cap point (0, 4) lands on (88, 50) and (2,
    // -1) on (53, 64).
    auto place = [&](const PointF& p) { return at + across * (p.X * unit) + dir * (p.Y * unit); };
    out.moveTo(place(f.points[0]));
    for (size_t i = 1; i < f.points.size(); ++i) out.lineTo(place(f.points[i]));
    if (f.closed) out.closeSubpath();
  }
  return out;
}

void drawCustomCap(QPainter* p, const CustomLineCap& cap, QPointF at, QPointF dir, double width,
                   const QColor& color) {
  // Widths below 1 count as 1, so the cap of a zero-width pen does not shrink to a point.
  const double unit = std::max(width, 1.0) * cap.GetWidthScale();
  const QPainterPath fill = placedPath(cap.fillPath(), at, dir, unit);
  if (!fill.isEmpty()) p->fillPath(fill, color);
  const QPainterPath stroke = placedPath(cap.strokePath(), at, dir, unit);
  if (!stroke.isEmpty()) {
    // The width scale enlarges the cap's shape only; its outline keeps the pen's own width.
    QPen qp(color, width > 0 ? width : 1.0);
    qp.setCapStyle(Qt::FlatCap);
    qp.setJoinStyle(Qt::MiterJoin);
    p->strokePath(stroke, qp);
  }
}

}  // namespace

// A context without a painter is stored as null, which makes the drawing calls return
// InvalidParameter.
Graphics::Graphics(HDC dc) : dc_(gdi::painterOf(dc) != nullptr ? dc : nullptr) {
  if (dc_ == nullptr) return;
  // Paired with the restore in the destructor. The painter keeps saved states on a stack, so
  // nested Graphics objects on one context must end in reverse order, and the context must outlive
  // them.
  dc_->painter->save();
  // A raster operation set on the context can leave another composition mode, under which alpha
  // would not blend.
  dc_->painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

Graphics::~Graphics() {
  if (dc_ != nullptr) dc_->painter->restore();
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  // Only remembered here; the drawing calls that need it pass it to the painter.
  antialias_ = mode != SmoothingModeNone;
  return Ok;
}

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
  // The casts select the REAL overload; with plain INT arguments this would call itself without
  // end.
  return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  if (dc_ == nullptr || pen == nullptr) return InvalidParameter;
  QPainter* p = dc_->painter;
  p->setRenderHint(QPainter::Antialiasing, antialias_);
  QColor color = qcolorOf(pen->color());
  double width = std::max<double>(pen->GetWidth(), 0.0);
  QPointF a(x1, y1);
  QPointF b(x2, y2);
  double length = QLineF(a, b).length();
  // A zero-length line has no direction, so it is taken to point right, which avoids dividing by
  // zero and still lets caps be drawn.
  QPointF dir = length > 0 ? (b - a) / length : QPointF(1, 0);
  const CustomLineCap* cs = pen->customStartCap();
  const CustomLineCap* ce = pen->customEndCap();
  // A custom cap overrides the pen's built-in cap at its end and brings its own base cap for the
  // stroke.
  LineCap sc = cs ? cs->GetBaseCap() : pen->GetStartCap();
  LineCap ec = ce ? ce->GetBaseCap() : pen->GetEndCap();
  const double unit = std::max(width, 1.0);
  // A base inset of 2 on a pen of width 4, with width scale 1, moves the line's end 8 back from
  // the given point.
  QPointF la = a + dir * (cs ? cs->GetBaseInset() * unit * cs->GetWidthScale() : anchorInset(sc, width));
  QPointF lb = b - dir * (ce ? ce->GetBaseInset() * unit * ce->GetWidthScale() : anchorInset(ec, width));
  QPen qp(color, width > 0 ? width : 1.0);
  // One cap style per stroke: the non-anchor cap of either end.
  qp.setCapStyle(qcapOf(isAnchor(sc) ? ec : sc));
  p->setPen(qp);
  p->setBrush(Qt::NoBrush);
  p->drawLine(la, lb);
  // Heads come after the line so that they cover its ends. The start cap takes `-dir` because it
  // points away from the line.
  if (cs) drawCustomCap(p, *cs, a, -dir, width, color);
  else if (isAnchor(sc)) drawAnchor(p, sc, a, -dir, width, color);
  if (ce) drawCustomCap(p, *ce, b, dir, width, color);
  else if (isAnchor(ec)) drawAnchor(p, ec, b, dir, width, color);
  return Ok;
}

Status Graphics::DrawLines(const Pen* pen, const Point* points, INT count) {
  if (dc_ == nullptr || pen == nullptr || points == nullptr || count < 2) return InvalidParameter;
  for (INT i = 0; i + 1 < count; ++i) DrawLine(pen, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y);
  return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
  if (dc_ == nullptr || pen == nullptr) return InvalidParameter;
  QPainter* p = dc_->painter;
  p->setRenderHint(QPainter::Antialiasing, antialias_);
  QPen qp(qcolorOf(pen->color()), std::max<double>(pen->GetWidth(), 1.0));
  qp.setJoinStyle(Qt::MiterJoin);
  p->setPen(qp);
  p->setBrush(Qt::NoBrush);
  p->drawRect(QRectF(x, y, width, height));
  return Ok;
}

Status Graphics::DrawPolygon(const Pen* pen, const Point* points, INT count) {
  if (dc_ == nullptr || pen == nullptr || points == nullptr || count < 2) return InvalidParameter;
  QPainter* p = dc_->painter;
  p->setRenderHint(QPainter::Antialiasing, antialias_);
  QPolygonF poly;
  for (INT i = 0; i < count; ++i) poly << QPointF(points[i].X, points[i].Y);
  p->setPen(QPen(qcolorOf(pen->color()), std::max<double>(pen->GetWidth(), 1.0)));
  p->setBrush(Qt::NoBrush);
  // The painter joins the last point to the first, so callers need not repeat it.
  p->drawPolygon(poly);
  return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (dc_ == nullptr || brush == nullptr) return InvalidParameter;
  if (width <= 0 || height <= 0) return Ok;
  dc_->painter->fillRect(QRect(x, y, width, height), qcolorOf(brush->color()));
  return Ok;
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode) {
  if (dc_ == nullptr || brush == nullptr || points == nullptr || count < 3) return InvalidParameter;
  QPainter* p = dc_->painter;
  p->setRenderHint(QPainter::Antialiasing, antialias_);
  QPolygonF poly;
  for (INT i = 0; i < count; ++i) poly << QPointF(points[i].X, points[i].Y);
  // Without this the fill would be outlined with whatever pen was set before.
  p->setPen(Qt::NoPen);
  p->setBrush(qcolorOf(brush->color()));
  // Where the outline overlaps itself, the even-odd rule can leave holes that the winding rule
  // fills.
  p->drawPolygon(poly, mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  return Ok;
}

Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (dc_ == nullptr || brush == nullptr) return InvalidParameter;
  QPainter* p = dc_->painter;
  p->setRenderHint(QPainter::Antialiasing, antialias_);
  p->setPen(Qt::NoPen);
  p->setBrush(qcolorOf(brush->color()));
  p->drawEllipse(QRectF(x, y, width, height));
  return Ok;
}

// --- pens' custom caps, paths ---

Status Pen::SetCustomStartCap(const CustomLineCap* cap) {
  // Copied, so the caller's cap may go at once; null removes the custom cap and DrawLine uses the
  // built-in one again.
  customStart_ = cap ? std::make_shared<const CustomLineCap>(*cap) : nullptr;
  return Ok;
}

Status Pen::SetCustomEndCap(const CustomLineCap* cap) {
  customEnd_ = cap ? std::make_shared<const CustomLineCap>(*cap) : nullptr;
  return Ok;
}

// Returns the figure that new points belong to, starting one when there is none or the last is
// closed. The reference holds only until figures_ changes.
GraphicsPath::Figure& GraphicsPath::open() {
  if (figures_.empty() || figures_.back().closed) figures_.emplace_back();
  return figures_.back();
}

// The end points are compared exactly. (0, -1) to (2, -1) followed by (2, -1) to (0, 4) stores
// three points, while a start that is off by rounding adds a vertex and a joining line.
Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  Figure& f = open();
  // A line that starts where the figure ends continues it.
  if (f.points.empty() || f.points.back().X != x1 || f.points.back().Y != y1) f.points.emplace_back(x1, y1);
  f.points.emplace_back(x2, y2);
  return Ok;
}

Status GraphicsPath::AddLines(const PointF* points, INT count) {
  if (points == nullptr || count < 2) return InvalidParameter;
  for (INT i = 0; i + 1 < count; ++i) AddLine(points[i], points[i + 1]);
  return Ok;
}

Status GraphicsPath::StartFigure() {
  // An empty or closed last figure needs no successor, so repeated calls do not pile up empty
  // figures.
  if (!figures_.empty() && !figures_.back().points.empty() && !figures_.back().closed)
    figures_.emplace_back();
  return Ok;
}

Status GraphicsPath::CloseFigure() {
  // Closing only sets a flag and adds no point, so GetPointCount stays the same; the next AddLine
  // begins a new figure through open().
  if (!figures_.empty() && !figures_.back().points.empty()) figures_.back().closed = true;
  return Ok;
}

Status GraphicsPath::Reset() {
  figures_.clear();
  return Ok;
}

INT GraphicsPath::GetPointCount() const {
  INT n = 0;
  for (const Figure& f : figures_) n += static_cast<INT>(f.points.size());
  return n;
}

// Both paths are copied. A null one becomes an empty path, which drawCustomCap skips.
CustomLineCap::CustomLineCap(const GraphicsPath* fillPath, const GraphicsPath* strokePath,
                             LineCap baseCap, REAL baseInset)
    : fill_(fillPath ? *fillPath : GraphicsPath()),
      stroke_(strokePath ? *strokePath : GraphicsPath()),
      baseCap_(baseCap),
      baseInset_(baseInset) {}

// There is no library state to set up; the token only has to be non-zero, and GdiplusShutdown has
// nothing to undo.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* /*input*/, GdiplusStartupOutput* output) {
  if (token == nullptr) return InvalidParameter;
  *token = 1;
  if (output != nullptr) *output = GdiplusStartupOutput{};
  return Ok;
}

void GdiplusShutdown(ULONG_PTR /*token*/) {}

}  // namespace Gdiplus
