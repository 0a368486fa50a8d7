/*
 * Carries out GDI drawing calls on a QPainter. A device context holds a painter, either its own
 * over an image or one lent by the caller, together with the selected pen and brush records,
 * colours, modes and current position. Drawing calls first run beginGdiCall to reset the painter,
 * then either hand the records to it as a QPen and QBrush or fill exact pixel rectangles. Created
 * objects are kept in a registry under a lock, while a context has no lock of its own, so one
 * context must not be used by two threads at once.
 */
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPolygon>
#include <QString>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "dc.h"

namespace {

// Live object handles: a stale or foreign handle is refused instead of dereferenced.
std::mutex gObjectsLock;
// Guarded by gObjectsLock. Only objects made by registerObject enter; stock objects are recognised
// by address instead.
std::unordered_set<HGDIOBJ> gObjects;

// The stock constants index this array directly, as in gStock[BLACK_PEN], so the order of entries
// must match their values.
HGDIOBJ__ gStock[] = {
    {GdiKind::Brush, 0, 0, RGB(255, 255, 255), true},  // WHITE_BRUSH
    {GdiKind::Brush, 0, 0, RGB(192, 192, 192), true},  // LTGRAY_BRUSH
    {GdiKind::Brush, 0, 0, RGB(128, 128, 128), true},  // GRAY_BRUSH
    {GdiKind::Brush, 0, 0, RGB(64, 64, 64), true},     // DKGRAY_BRUSH
    {GdiKind::Brush, 0, 0, RGB(0, 0, 0), true},        // BLACK_BRUSH
    {GdiKind::Brush, 1, 0, RGB(0, 0, 0), true},        // NULL_BRUSH
    {GdiKind::Pen, PS_SOLID, 0, RGB(255, 255, 255), true},
    {GdiKind::Pen, PS_SOLID, 0, RGB(0, 0, 0), true},
    {GdiKind::Pen, PS_NULL, 0, RGB(0, 0, 0), true},
};
HGDIOBJ__ gDefaultFont{GdiKind::Font, 0, 0, 0, true};

// Compares addresses without reading through the handle, so it can be asked about a handle that is
// already deleted.
bool isStock(HGDIOBJ o) {
  return (o >= &gStock[0] && o < &gStock[0] + std::size(gStock)) || o == &gDefaultFont;
}

// Copies the object's record while holding the lock; false for an unknown handle.
bool readObject(HGDIOBJ o, HGDIOBJ__* out) {
  if (o == nullptr) return false;
  if (isStock(o)) {
    *out = *o;
    return true;
  }
  // The lock covers both the lookup and the copy; otherwise DeleteObject on another thread could
  // free the record in between.
  std::lock_guard lock(gObjectsLock);
  if (gObjects.count(o) == 0) return false;
  *out = *o;
  return true;
}

// The caller owns the returned handle until it passes it to DeleteObject.
HGDIOBJ registerObject(HGDIOBJ__ record) {
  auto* o = new HGDIOBJ__(record);
  std::lock_guard lock(gObjectsLock);
  gObjects.insert(o);
  return o;
}

// Qt's font classes need a QGuiApplication. With only a QCoreApplication, or no application at
// all, the text functions return early instead of touching fonts.
bool textAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// A negative count means the text ends at its null byte. Otherwise count is in bytes, not
// characters: a letter that takes two bytes in UTF-8 needs a count of 2.
QString toQString(LPCSTR text, int count) {
  if (text == nullptr) return {};
  size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  return QString::fromUtf8(text, static_cast<qsizetype>(n));
}

QPen qpenOf(const HGDIOBJ__& p) {
  if (p.style == PS_NULL) return QPen(Qt::NoPen);
  QPen pen(gdi::detail::toQColor(p.color));
  // GDI width 0 means one pixel, so 0 and 1 give the same pen.
  pen.setWidth(std::max(1, p.width));
  switch (p.style) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    // PS_INSIDEFRAME, which CreatePen accepts, is drawn solid here too.
    default: pen.setStyle(Qt::SolidLine); break;
  }
  // One-pixel pens leave out the last pixel of a line, as GDI does; wide pens have round ends.
  pen.setCapStyle(p.width > 1 ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(p.width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
  return pen;
}

QBrush qbrushOf(const HGDIOBJ__& b) {
  if (b.style == 1) return QBrush(Qt::NoBrush);
  return QBrush(gdi::detail::toQColor(b.color));
}

// The colour a pen or brush paints with under the context's raster operation.
COLORREF ropColor(HDC dc, COLORREF c) {
  // Black and white replace the colour here. R2_NOT and R2_XORPEN keep it, because beginGdiCall
  // handles them through the composition mode.
  if (dc->rop == R2_BLACK) return RGB(0, 0, 0);
  if (dc->rop == R2_WHITE) return RGB(255, 255, 255);
  return c;
}

void applyPenAndBrush(HDC dc, bool withBrush) {
  // Works on copies, so a colour replaced by the raster operation is not stored and the selected
  // one returns after the next SetROP2.
  HGDIOBJ__ pen = dc->pen;
  pen.color = ropColor(dc, pen.color);
  dc->painter->setPen(qpenOf(pen));
  if (withBrush) {
    HGDIOBJ__ brush = dc->brush;
    brush.color = ropColor(dc, brush.color);
    dc->painter->setBrush(qbrushOf(brush));
  } else {
    // Cleared explicitly, since an earlier call may have left a brush on the painter.
    dc->painter->setBrush(Qt::NoBrush);
  }
}

// Right and bottom are exclusive: left 2 and right 5 paint columns 2, 3 and 4. An empty or
// reversed rectangle paints nothing.
void fillPixels(HDC dc, int left, int top, int right, int bottom, COLORREF c) {
  if (right <= left || bottom <= top) return;
  dc->painter->fillRect(QRect(left, top, right - left, bottom - top), gdi::detail::toQColor(c));
}

// A frame `width` pixels thick inside the rectangle.
void framePixels(HDC dc, int l, int t, int r, int b, int width, COLORREF c) {
  width = std::max(1, width);
  // When opposite bars would meet, the whole area is frame. A 10 x 10 rectangle with width 5 is
  // filled outright; with width 3 a 4 x 4 hole remains.
  if (r - l <= 2 * width || b - t <= 2 * width) {
    fillPixels(dc, l, t, r, b, c);
    return;
  }
  fillPixels(dc, l, t, r, t + width, c);
  fillPixels(dc, l, b - width, r, b, c);
  // The side bars start below the top bar and end above the bottom one. With no overlap at the
  // corners, an inverting raster operation does not flip a pixel twice.
  fillPixels(dc, l, t + width, l + width, b - width, c);
  fillPixels(dc, r - width, t + width, r, b - width, c);
}

}  // namespace

namespace gdi {

namespace detail {
// Run before each drawing call, because the painter keeps its settings between calls and others
// can reach it through painterOf.
void beginGdiCall(HDC dc) {
  QPainter* p = dc->painter;
  p->setRenderHint(QPainter::Antialiasing, false);
  // Raster operations work only on paint engines that offer them; elsewhere the mode stays at
  // plain source-over.
  bool rasterOps = p->paintEngine() != nullptr && p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  if (rasterOps && dc->rop == R2_NOT) mode = QPainter::RasterOp_NotDestination;
  if (rasterOps && dc->rop == R2_XORPEN) mode = QPainter::RasterOp_SourceXorDestination;
  p->setCompositionMode(mode);
}
}  // namespace detail

// The image is not owned and must outlive the context. Returns null for a null or empty image, or
// when the painter cannot begin on it.
HDC createImageDC(QImage* image) {
  if (image == nullptr || image->isNull()) return nullptr;
  auto* dc = new HDC__;
  dc->ownPainter = std::make_unique<QPainter>();
  if (!dc->ownPainter->begin(image)) {
    delete dc;
    return nullptr;
  }
  dc->painter = dc->ownPainter.get();
  dc->image = image;
  // Starting with stock handles that match the default records lets the first SelectObject return
  // a real previous object, as null means failure.
  dc->penHandle = &gStock[BLACK_PEN];
  dc->brushHandle = &gStock[WHITE_BRUSH];
  dc->fontHandle = &gDefaultFont;
  return dc;
}

HDC createPainterDC(QPainter* painter) {
  if (painter == nullptr || !painter->isActive()) return nullptr;
  auto* dc = new HDC__;
  dc->painter = painter;
  // Paired with the restore in releaseDC, which gives the caller its painter state back. The
  // painter must stay active until then, and any saves made in between must be undone.
  painter->save();
  dc->penHandle = &gStock[BLACK_PEN];
  dc->brushHandle = &gStock[WHITE_BRUSH];
  dc->fontHandle = &gDefaultFont;
  return dc;
}

void releaseDC(HDC dc) {
  if (dc == nullptr) return;
  // An owned painter is ended so the image is free for other use; a borrowed one is only restored
  // and stays active.
  if (dc->ownPainter) {
    dc->ownPainter->end();
  } else if (dc->painter != nullptr) {
    dc->painter->restore();
  }
  delete dc;
}

QPainter* painterOf(HDC dc) { return dc != nullptr ? dc->painter : nullptr; }
QImage* imageOf(HDC dc) { return dc != nullptr ? dc->image : nullptr; }

}  // namespace gdi

using gdi::detail::beginGdiCall;

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME || width < 0) return nullptr;
  // The mask keeps the 24 colour bits: 0x12345678 is stored as 0x345678.
  return registerObject({GdiKind::Pen, style, width, color & 0xFFFFFF, false});
}

HBRUSH CreateSolidBrush(COLORREF color) { return registerObject({GdiKind::Brush, 0, 0, color & 0xFFFFFF, false}); }

HGDIOBJ GetStockObject(int which) {
  // Tested before the range check, because the font lies outside gStock.
  if (which == DEFAULT_GUI_FONT) return &gDefaultFont;
  if (which < 0 || which >= static_cast<int>(std::size(gStock))) return nullptr;
  return &gStock[which];
}

// Copies the object's record into the context, so drawing with it does not depend on the object
// staying alive. Returns the handle it replaces, for the caller to select again later; a null or
// unknown handle changes nothing.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  HGDIOBJ__ record{};
  if (dc == nullptr || !readObject(object, &record)) return nullptr;
  HGDIOBJ previous = nullptr;
  switch (record.kind) {
    case GdiKind::Pen:
      previous = dc->penHandle;
      dc->pen = record;
      dc->penHandle = object;
      break;
    case GdiKind::Brush:
      previous = dc->brushHandle;
      dc->brush = record;
      dc->brushHandle = object;
      break;
    case GdiKind::Font:
      previous = dc->fontHandle;
      dc->fontHandle = object;
      break;
  }
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (object == nullptr) return FALSE;
  // Stock objects are static and must not be freed, so deleting one succeeds without effect.
  if (isStock(object)) return TRUE;
  {
    std::lock_guard lock(gObjectsLock);
    // Erasing decides who frees the object: if two threads delete the same handle, only one finds
    // it and goes on to delete.
    if (gObjects.erase(object) == 0) return FALSE;
  }
  delete object;
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (dc == nullptr) return CLR_INVALID;
  return std::exchange(dc->textColor, color & 0xFFFFFF);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (dc == nullptr) return CLR_INVALID;
  return std::exchange(dc->bkColor, color & 0xFFFFFF);
}

int SetBkMode(HDC dc, int mode) {
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->bkMode, mode);
}

int GetBkMode(HDC dc) { return dc != nullptr ? dc->bkMode : 0; }

int SetROP2(HDC dc, int rop) {
  if (dc == nullptr || rop < R2_BLACK || rop > R2_WHITE) return 0;
  return std::exchange(dc->rop, rop);
}

int SetPolyFillMode(HDC dc, int mode) {
  if (dc == nullptr || (mode != ALTERNATE && mode != WINDING)) return 0;
  return std::exchange(dc->fillMode, mode);
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  if (dc == nullptr) return FALSE;
  if (previous != nullptr) *previous = POINT{dc->position.x(), dc->position.y()};
  dc->position = QPoint(x, y);
  return TRUE;
}

// Draws from the current position and leaves it at the end point, so repeated calls continue the
// line. Polyline and Polygon do not use or move that position.
BOOL LineTo(HDC dc, int x, int y) {
  if (dc == nullptr) return FALSE;
  beginGdiCall(dc);
  applyPenAndBrush(dc, false);
  dc->painter->drawLine(dc->position, QPoint(x, y));
  dc->position = QPoint(x, y);
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (dc == nullptr || points == nullptr || count < 2) return FALSE;
  QPolygon poly;
  poly.reserve(count);
  for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
  beginGdiCall(dc);
  applyPenAndBrush(dc, false);
  dc->painter->drawPolyline(poly);
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (dc == nullptr) return FALSE;
  // Corners may come in any order; fillPixels would draw nothing for a reversed pair.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  beginGdiCall(dc);
  // Filled and framed pixel-exactly: inside the rectangle, right and bottom exclusive.
  if (dc->brush.style != 1) fillPixels(dc, left, top, right, bottom, ropColor(dc, dc->brush.color));
  // The frame comes after the fill, which covers the full rectangle and would hide it.
  if (dc->pen.style != PS_NULL) framePixels(dc, left, top, right, bottom, dc->pen.width, ropColor(dc, dc->pen.color));
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (dc == nullptr) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // With one pixel taken off each side below, a smaller size would leave no width or height to
  // draw.
  if (right - left < 2 || bottom - top < 2) return TRUE;
  beginGdiCall(dc);
  applyPenAndBrush(dc, true);
  // A one-pixel outline reaches one pixel past the QRect's size, so for 0 to 10 a size of 9 keeps
  // it within pixels 0 to 9.
  dc->painter->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (dc == nullptr || points == nullptr || count < 2) return FALSE;
  QPolygon poly;
  poly.reserve(count);
  for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
  beginGdiCall(dc);
  applyPenAndBrush(dc, true);
  // The painter joins the last point to the first, so callers need not repeat it.
  dc->painter->drawPolygon(poly, dc->fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  return TRUE;
}

// Uses the brush passed in, not the selected one. A handle of another kind is refused, while a
// hollow brush succeeds without painting.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  HGDIOBJ__ b{};
  if (dc == nullptr || rect == nullptr || !readObject(brush, &b) || b.kind != GdiKind::Brush) return 0;
  beginGdiCall(dc);
  if (b.style != 1) fillPixels(dc, rect->left, rect->top, rect->right, rect->bottom, b.color);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  HGDIOBJ__ b{};
  if (dc == nullptr || rect == nullptr || !readObject(brush, &b) || b.kind != GdiKind::Brush) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 0;
  beginGdiCall(dc);
  if (b.style != 1) framePixels(dc, rect->left, rect->top, rect->right, rect->bottom, 1, b.color);
  return 1;
}

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  if (dc == nullptr || rect == nullptr) return FALSE;
  beginGdiCall(dc);
  RECT r = *rect;
  // Outer layer first, then the inner one a pixel further in.
  for (int layer = 0; layer < 2; ++layer) {
    UINT raised = layer == 0 ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
    UINT sunken = layer == 0 ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
    // A layer that is not asked for also takes no space, so the next one is drawn at the same
    // place.
    if ((edge & (raised | sunken)) == 0) continue;
    COLORREF topLeft;
    COLORREF bottomRight;
    if (flags & BF_MONO) {
      topLeft = bottomRight = layer == 0 ? RGB(0, 0, 0) : kColor3dFace;
    } else if (flags & BF_FLAT) {
      topLeft = bottomRight = layer == 0 ? kColor3dShadow : kColor3dFace;
    } else if (edge & raised) {
      topLeft = layer == 0 ? kColor3dLight : kColor3dHighlight;
      bottomRight = layer == 0 ? kColor3dDarkShadow : kColor3dShadow;
    } else {
      topLeft = layer == 0 ? kColor3dShadow : kColor3dDarkShadow;
      bottomRight = layer == 0 ? kColor3dHighlight : kColor3dLight;
    }
    if (r.right <= r.left || r.bottom <= r.top) break;
    if (flags & BF_TOP) fillPixels(dc, r.left, r.top, r.right, r.top + 1, topLeft);
    if (flags & BF_LEFT) fillPixels(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    // Drawn after top and left, so the corners shared with them take the bottom-right colour.
    if (flags & BF_BOTTOM) fillPixels(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (flags & BF_RIGHT) fillPixels(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
    // Only sides that were drawn move inwards. Two layers on all four sides turn 0, 0, 10, 10 into
    // 2, 2, 8, 8, which BF_ADJUST hands back to the caller.
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  }
  if (flags & BF_MIDDLE) fillPixels(dc, r.left, r.top, r.right, r.bottom, kColor3dFace);
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count) {
  if (dc == nullptr || text == nullptr) return FALSE;
  if (!textAvailable()) return TRUE;
  QString s = toQString(text, count);
  beginGdiCall(dc);
  QFontMetrics fm(dc->painter->font());
  // The point is the top-left corner of the text, and the measured box is also the area the opaque
  // background covers.
  QRect box(x, y, fm.horizontalAdvance(s), fm.height());
  if (dc->bkMode == OPAQUE) dc->painter->fillRect(box, gdi::detail::toQColor(dc->bkColor));
  dc->painter->setPen(gdi::detail::toQColor(dc->textColor));
  dc->painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, s);
  return TRUE;
}

int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
  if (dc == nullptr || text == nullptr || rect == nullptr) return 0;
  if (!textAvailable()) return 0;
  QString s = toQString(text, count);
  int flags = 0;
  // DT_RIGHT wins over DT_CENTER when both are set. Vertical alignment below counts only with
  // DT_SINGLELINE.
  flags |= (format & DT_RIGHT) ? Qt::AlignRight : (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
  if (format & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    flags |= (format & DT_BOTTOM) ? Qt::AlignBottom : (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
  }
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
  QRect box(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  QFontMetrics fm(dc->painter->font());
  QRect needed = fm.boundingRect(box, flags, s);
  // Measuring only: left and top stay, and nothing is painted. With left 10 and a needed width of
  // 40, right becomes 50.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + needed.width();
    rect->bottom = rect->top + needed.height();
    return needed.height();
  }
  beginGdiCall(dc);
  // The background stays inside the rectangle even when DT_NOCLIP lets the text run past it.
  if (dc->bkMode == OPAQUE) dc->painter->fillRect(needed.intersected(box), gdi::detail::toQColor(dc->bkColor));
  dc->painter->setPen(gdi::detail::toQColor(dc->textColor));
  dc->painter->drawText(box, flags, s);
  return needed.height();
}

// The height is that of the font, whatever the text, so an empty string measures 0 wide but a full
// line high.
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size) {
  if (dc == nullptr || text == nullptr || size == nullptr) return FALSE;
  if (!textAvailable()) {
    *size = SIZE{0, 0};
    return FALSE;
  }
  QFontMetrics fm(dc->painter->font());
  QString s = toQString(text, count);
  *size = SIZE{fm.horizontalAdvance(s), fm.height()};
  return TRUE;
}
