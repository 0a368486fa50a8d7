/*
 * Does the integer arithmetic that links a zoom frame in the small navigator to the part of the
 * picture it marks. RegionState carries everything between calls: resetRegion starts it for a
 * picture, layoutNavigator rescales it to the dialog, and the move and drag functions shift the
 * centre. The centre in picture pixels is remembered after each move, so a new navigator size can
 * place the frame from it.
 */
#include "region_math.h"

#include <algorithm>

namespace player {

namespace {
int div(long long a, long long b) { return b == 0 ? 0 : static_cast<int>(a / b); }
void remember(RegionState& s) {
  s.standard = POINT{div(static_cast<long long>(s.picWidth) * s.centreX, s.navWidth),
                     div(static_cast<long long>(s.picHeight) * s.centreY, s.navHeight)};
}
}  // namespace

void resetRegion(RegionState& s, int height, int width) {
  s.picHeight = height;
  s.picWidth = width;
  s.centreX = 176;
  s.navWidth = 352;
  // A picture of 704 x 576 gives a navigator of 352 x 288.
  s.navHeight = div(static_cast<long long>(height) * 352, width);
  s.centreY = s.navHeight / 2;
  s.standard = POINT{176, s.navHeight / 2};
  s.zoom = 100;
}

RECT frameRect(RegionState& s) {
  const int zoom = std::max(s.zoom, 1);
  const int fw = s.navWidth * 100 / zoom, fh = s.navHeight * 100 / zoom;
  RECT r{s.centreX - fw / 2, s.centreY - fh / 2, 0, 0};
  r.right = r.left + fw;
  r.bottom = r.top + fh;
  if (r.bottom > s.navHeight) {
    const int d = r.bottom - s.navHeight;
    r.top -= d;
    r.bottom -= d;
    s.centreY -= d;
  }
  // At zoom 200 in 352 x 288 the frame is 176 x 144; a centre at x 300 gives 212 to 388, pushed
  // back by 36 to 176 to 352 with the centre at 264. The top and left tests come last and so win.
  if (r.right > s.navWidth) {
    const int d = r.right - s.navWidth;
    r.left -= d;
    r.right -= d;
    s.centreX -= d;
  }
  if (r.top < 0) {
    r.top = 0;
    r.bottom = fh;
    s.centreY = fh / 2;
  }
  if (r.left < 0) {
    r.left = 0;
    r.right = fw;
    s.centreX = fw / 2;
  }
  return r;
}

RECT pictureRect(RegionState& s) {
  const RECT f = frameRect(s);
  const long long fw = f.right - f.left, fh = f.bottom - f.top;
  RECT r;
  r.left = div(static_cast<long long>(s.picWidth) * s.centreX, s.navWidth) - div(s.picWidth * (fw / 2), s.navWidth);
  r.top = div(static_cast<long long>(s.picHeight) * s.centreY, s.navHeight) - div(s.picHeight * (fh / 2), s.navHeight);
  r.right = r.left + div(s.picWidth * fw, s.navWidth);
  r.bottom = r.top + div(fh * s.picHeight, s.navHeight);
  return r;
}

bool layoutNavigator(RegionState& s, int cw, int ch, RECT* nav) {
  const int a = cw - 4, b = ch - 85;
  if (a < 0 || b < 0) return false;
  // Compares the two shapes by cross-multiplying: a picture too tall for the space takes its full
  // height, otherwise its full width.
  if (static_cast<long long>(s.picHeight) * a > static_cast<long long>(s.picWidth) * b) {
    s.navHeight = b;
    s.navWidth = div(static_cast<long long>(s.picWidth) * b, s.picHeight);
    // Scaled from the remembered picture point, not from the old centre, so repeated resizing does
    // not add up rounding.
    s.centreX = div(static_cast<long long>(s.standard.x) * b, s.picHeight);
    s.centreY = div(static_cast<long long>(s.standard.y) * b, s.picHeight);
  } else {
    s.navWidth = a;
    s.navHeight = div(static_cast<long long>(s.picHeight) * a, s.picWidth);
    s.centreX = div(static_cast<long long>(s.standard.x) * a, s.picWidth);
    s.centreY = div(static_cast<long long>(s.standard.y) * a, s.picWidth);
  }
  if (nav) {
    const int x = (cw - s.navWidth) / 2, y = (ch - s.navHeight - 80) / 2;
    *nav = RECT{x, y, x + s.navWidth, y + s.navHeight};
  }
  return true;
}

void moveCentreTo(RegionState& s, POINT p) {
  const int zoom = std::max(s.zoom, 1);
  const int fw = s.navWidth * 100 / zoom, fh = s.navHeight * 100 / zoom;
  s.centreX = std::max(std::min<int>(p.x, s.navWidth - fw / 2), fw / 2);
  s.centreY = std::max(std::min<int>(p.y, s.navHeight - fh / 2), fh / 2);
  remember(s);
}

void dragBy(RegionState& s, int dx, int dy) {
  s.centreX += dx;
  s.centreY += dy;
  frameRect(s);  // pushes the centre back where the frame left the navigator
  remember(s);
}

}  // namespace player
