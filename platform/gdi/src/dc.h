// The device context and GDI object records behind the opaque handles.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <memory>

#include <gdi/gdi.h>

enum class GdiKind { Pen, Brush, Font };

struct HGDIOBJ__ {
  GdiKind kind;
  int style = 0;  // pen style; for brushes 0 solid, 1 hollow
  int width = 0;
  COLORREF color = 0;
  bool stock = false;
};

struct HDC__ {
  QPainter* painter = nullptr;
  std::unique_ptr<QPainter> ownPainter;  // image contexts own theirs
  QImage* image = nullptr;
  HGDIOBJ__ pen{GdiKind::Pen, PS_SOLID, 0, RGB(0, 0, 0), true};
  HGDIOBJ__ brush{GdiKind::Brush, 0, 0, RGB(255, 255, 255), true};
  HGDIOBJ penHandle = nullptr;
  HGDIOBJ brushHandle = nullptr;
  HGDIOBJ fontHandle = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop = R2_COPYPEN;
  int fillMode = ALTERNATE;
  QPoint position;
};

namespace gdi::detail {

inline QColor toQColor(COLORREF c, int alpha = 255) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c), alpha);
}
// Prepares the painter for a GDI call: no antialiasing, the context's raster operation.
void beginGdiCall(HDC dc);

}  // namespace gdi::detail
