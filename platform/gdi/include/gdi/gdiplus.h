// GDI+ over QPainter: a Graphics on a device context with translucent solid brushes and pens with
// widths and line caps, antialiased as GDI+ draws them. The small subset the system paints with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gdi/gdi.h>

namespace Gdiplus {

using ARGB = uint32_t;
using REAL = float;

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2 };

enum LineCap {
  LineCapFlat = 0,
  LineCapSquare = 1,
  LineCapRound = 2,
  LineCapTriangle = 3,
  LineCapNoAnchor = 0x10,
  LineCapSquareAnchor = 0x11,
  LineCapRoundAnchor = 0x12,
  LineCapDiamondAnchor = 0x13,
  LineCapArrowAnchor = 0x14,
};

enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };

enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };

class Color {
 public:
  Color() = default;
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  explicit Color(ARGB argb) : argb_(argb) {}
  static constexpr ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }
  ARGB GetValue() const { return argb_; }
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  // The GDI+ colour of a COLORREF (0x00BBGGRR) with the given alpha.
  static Color FromCOLORREF(BYTE alpha, COLORREF c) { return Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c)); }

 private:
  ARGB argb_ = 0xFF000000;
};

struct Point {
  INT X = 0;
  INT Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};

struct PointF {
  REAL X = 0;
  REAL Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
};

struct Rect {
  INT X = 0;
  INT Y = 0;
  INT Width = 0;
  INT Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};

class Brush {
 public:
  virtual ~Brush() = default;
  const Color& color() const { return color_; }

 protected:
  explicit Brush(const Color& c) : color_(c) {}
  Color color_;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& c) : Brush(c) {}
  Status SetColor(const Color& c) {
    color_ = c;
    return Ok;
  }
  Status GetColor(Color* c) const {
    if (c == nullptr) return InvalidParameter;
    *c = color_;
    return Ok;
  }
};

class CustomLineCap;

class Pen {
 public:
  explicit Pen(const Color& c, REAL width = 1.0f) : color_(c), width_(width) {}
  Status SetWidth(REAL w) {
    width_ = w;
    return Ok;
  }
  REAL GetWidth() const { return width_; }
  Status SetColor(const Color& c) {
    color_ = c;
    return Ok;
  }
  Status SetStartCap(LineCap cap) {
    startCap_ = cap;
    return Ok;
  }
  Status SetEndCap(LineCap cap) {
    endCap_ = cap;
    return Ok;
  }
  Status SetLineCap(LineCap start, LineCap end, int /*dashCap*/) {
    startCap_ = start;
    endCap_ = end;
    return Ok;
  }
  LineCap GetStartCap() const { return startCap_; }
  LineCap GetEndCap() const { return endCap_; }
  const Color& color() const { return color_; }
  // The pen keeps its own copy of the cap (null: none); a custom cap replaces the plain one.
  Status SetCustomStartCap(const CustomLineCap* cap);
  Status SetCustomEndCap(const CustomLineCap* cap);
  const CustomLineCap* customStartCap() const { return customStart_.get(); }
  const CustomLineCap* customEndCap() const { return customEnd_.get(); }

 private:
  Color color_;
  REAL width_;
  LineCap startCap_ = LineCapFlat;
  LineCap endCap_ = LineCapFlat;
  std::shared_ptr<const CustomLineCap> customStart_, customEnd_;
};

// Figures of straight lines. Points are kept as given; a figure ends at CloseFigure (closed) or
// StartFigure (open).
class GraphicsPath {
 public:
  struct Figure {
    std::vector<PointF> points;
    bool closed = false;
  };
  GraphicsPath() = default;
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
  Status AddLines(const PointF* points, INT count);
  Status StartFigure();
  Status CloseFigure();
  Status Reset();
  INT GetPointCount() const;
  const std::vector<Figure>& figures() const { return figures_; }

 private:
  Figure& open();
  std::vector<Figure> figures_;
};

// A line end drawn from paths in units of the pen's width: the cap's y axis runs along the line
// out of its end, its x axis across it. The fill path is filled and the stroke path stroked with
// the line's pen; the line itself stops baseInset widths short of its end.
class CustomLineCap {
 public:
  CustomLineCap(const GraphicsPath* fillPath, const GraphicsPath* strokePath,
                LineCap baseCap = LineCapFlat, REAL baseInset = 0);
  Status SetWidthScale(REAL scale) {
    widthScale_ = scale;
    return Ok;
  }
  REAL GetWidthScale() const { return widthScale_; }
  Status SetBaseInset(REAL inset) {
    baseInset_ = inset;
    return Ok;
  }
  REAL GetBaseInset() const { return baseInset_; }
  LineCap GetBaseCap() const { return baseCap_; }
  const GraphicsPath& fillPath() const { return fill_; }
  const GraphicsPath& strokePath() const { return stroke_; }

 private:
  GraphicsPath fill_, stroke_;
  LineCap baseCap_;
  REAL baseInset_;
  REAL widthScale_ = 1;
};

// Draws on a device context. The context's painter state (pen, brush, render hints) is saved at
// construction and restored at destruction, so GDI drawing after it is unaffected.
class Graphics {
 public:
  explicit Graphics(HDC dc);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  static Graphics* FromHDC(HDC dc) { return new Graphics(dc); }
  Status GetLastStatus() const { return dc_ != nullptr ? Ok : InvalidParameter; }

  Status SetSmoothingMode(SmoothingMode mode);
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, const Point& a, const Point& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
  Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
  Status DrawPolygon(const Pen* pen, const Point* points, INT count);
  Status DrawLines(const Pen* pen, const Point* points, INT count);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
  Status FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode = FillModeAlternate);
  Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);

 private:
  HDC dc_;
  bool antialias_ = true;
};

struct GdiplusStartupInput {
  uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

// Nothing to start over QPainter; the token is nonzero so callers that check it are satisfied.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus

namespace gdiplus = Gdiplus;
