// Helpers for reading drawn pixels back as COLORREF values.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <gdi/gdi.h>

inline COLORREF pixelAt(const QImage& img, int x, int y) {
  QRgb p = img.pixel(x, y);
  return RGB(static_cast<BYTE>(qRed(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qBlue(p)));
}

inline QImage whiteImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// Runs draw on a context over img and releases it, so every pixel has landed.
template <typename F>
void paint(QImage& img, F&& draw) {
  HDC dc = gdi::createImageDC(&img);
  ASSERT_NE(dc, nullptr);
  draw(dc);
  gdi::releaseDC(dc);
}
