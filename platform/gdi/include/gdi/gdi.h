// GDI over QPainter: device contexts on a QImage (a frame, a surface) or on a painter already
// active on a widget, pens, brushes, lines, rectangles, polygons, edges and text.
//
// A device context is used by one thread at a time; GDI objects (pens, brushes) may be created,
// selected and deleted on any thread. Selecting copies the object's look into the context, so
// deleting an object that is still selected never leaves the context with freed memory; a
// deleted or unknown object handle is refused (SelectObject returns null, DeleteObject FALSE).
// Text needs a QGuiApplication (font database); without one the text calls draw nothing.
#pragma once

#include <win/types.h>

class QImage;
class QPainter;

// GDI object handles. One handle type underneath, so the usual casts of SelectObject's result
// (HPEN old = (HPEN)SelectObject(...)) compile and mean what they say.
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;

namespace gdi {

// A context drawing into image (which must outlive it). Null for a null or empty image.
HDC createImageDC(QImage* image);
// A context drawing through a painter that is already active (a widget's paint event). The
// painter stays the caller's; releaseDC leaves it active.
HDC createPainterDC(QPainter* painter);
// Ends the context (an image context ends its painter, so the image holds every drawn pixel).
// Null is accepted.
void releaseDC(HDC dc);
// The painter behind a context, or null.
QPainter* painterOf(HDC dc);
// The image behind an image context, or null.
QImage* imageOf(HDC dc);

}  // namespace gdi

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Raster operations of SetROP2.
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// DrawEdge: edge kinds and borders.
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT BDR_OUTER = BDR_RAISEDOUTER | BDR_SUNKENOUTER;
constexpr UINT BDR_INNER = BDR_RAISEDINNER | BDR_SUNKENINNER;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
constexpr UINT BF_MONO = 0x8000;

// The 3-D colours DrawEdge paints with.
constexpr COLORREF kColor3dHighlight = RGB(255, 255, 255);
constexpr COLORREF kColor3dLight = RGB(227, 227, 227);
constexpr COLORREF kColor3dFace = RGB(240, 240, 240);
constexpr COLORREF kColor3dShadow = RGB(160, 160, 160);
constexpr COLORREF kColor3dDarkShadow = RGB(105, 105, 105);

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Objects. A width of 0 is a one-pixel pen. Null on failure.
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// Stock objects live for the whole process; deleting one is a harmless no-op (TRUE).
HGDIOBJ GetStockObject(int which);
// Selects a pen or brush into the context and returns the one it replaces (null on failure).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

// State. Each returns the previous value (CLR_INVALID / 0 for a null context).
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int rop);
int SetPolyFillMode(HDC dc, int mode);

// Lines with the selected pen, from the current position; the end point becomes the position.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);

// Shapes outlined with the selected pen and filled with the selected brush. As in GDI the right
// and bottom edges are exclusive: Rectangle(dc, 0, 0, 4, 4) covers pixels 0..3.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);

// Brush-only operations on rectangles (right and bottom exclusive).
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Three-dimensional edges of the given kind on the given borders; BF_ADJUST shrinks rect by the
// edge drawn, BF_MIDDLE fills the inside with the face colour.
BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);

// Text in UTF-8; count -1 means up to the terminating zero. Drawn in the text colour; with OPAQUE
// background mode the text's box is filled with the background colour first.
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
// Returns the height of the text drawn (0 on failure). DT_CALCRECT only measures: rect's right and
// bottom are set to fit the text.
int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size);
