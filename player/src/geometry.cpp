/*
 * Computes control and window rectangles from plain sizes, without touching a window. The layout
 * hangs from the bottom and right edges of the client area, and the picture takes what remains.
 * The window sizing functions add back the same margins, 80 below the picture and 188 or 8 beside
 * it, so a change to one side must be made in the other. Results that resize the window pass
 * through one helper that limits them to the screen and centres them.
 */
#include "geometry.h"

#include <algorithm>

#include "resource.h"

namespace player {

namespace {
Place at(int x, int y, int w, int h, bool shown = true) { return Place{RECT{x, y, x + w, y + h}, shown}; }
}  // namespace

Layout layoutControls(int w, int b, bool listShown, int top) {
  Layout l;
  const int y = b - 50;
  l[IDC_STATUS] = at(0, b - 20, 80, 20);
  l[IDC_TIME] = at(80, b - 20, w - 80, 20);
  struct Row {
    UINT id;
    int x;
    // The limits keep the left-hand buttons clear of the sound button at w - 100. At w = 345 the
    // snapshot button ends at 244 and sound starts at 245.
    int minWidth;  // shown when w > minWidth
    int width;
  };
  static constexpr Row kRow[] = {
      {IDC_PLAY, 5, -1, 20},      {IDC_PAUSE, 25, -1, 20},    {IDC_STOP, 45, -1, 20},     {IDC_SEP1, 70, -1, 3},
      {IDC_FIRST, 78, 271, 20},   {IDC_SLOWER, 98, 271, 20},  {IDC_FASTER, 118, 271, 20}, {IDC_LAST, 138, 271, 20},
      {IDC_SEP2, 163, 271, 3},    {IDC_STEPBACK, 171, 324, 20}, {IDC_STEP, 191, 324, 20}, {IDC_SEP3, 216, 324, 3},
      {IDC_SNAPSHOT, 224, 344, 20},
  };
  for (const Row& r : kRow) l[r.id] = at(r.x, y, r.width, 20, w > r.minWidth);
  l[IDC_VOLUME] = at(w - 80, y - 5, 80, 25);
  l[IDC_SOUND] = at(w - 100, y, 20, 20);
  l[IDC_PROGRESS] = at(0, b - 70, w, 10);
  l[IDC_PROGRESS_PLACE] = l[IDC_PROGRESS];
  // The picture ends at b - 80, 10 above the progress bar.
  const int h = b - 80 - top;
  if (listShown) {
    l[IDC_PICTURE] = at(0, top, w - 188, h);
    l[IDC_DIVIDER] = at(w - 187, top, 8, h);
    l[IDC_LISTTOGGLE] = at(w - 186, top + h / 2 - 20, 6, 40);
    // Starts 30 lower than the picture and is 30 shorter, so both end at b - 80.
    l[IDC_PLAYLIST] = at(w - 180, top + 30, 180, b - 110 - top);
    l[IDC_LISTCAPTION] = at(w - 175, top + 10, 65, 15);
    l[IDC_LISTADD] = at(w - 85, top + 10, 20, 20);
    l[IDC_LISTDELETE] = at(w - 65, top + 10, 20, 20);
    l[IDC_LISTCLEAR] = at(w - 45, top + 10, 20, 20);
    l[IDC_PLAYMODE] = at(w - 25, top + 10, 20, 20);
  } else {
    l[IDC_PICTURE] = at(0, top, w - 8, h);
    l[IDC_DIVIDER] = at(w - 7, top, 8, h);
    l[IDC_LISTTOGGLE] = at(w - 6, top + h / 2 - 20, 6, 40);
    // Hidden controls still get an entry, so the map holds the same ids in both modes.
    for (UINT id : {IDC_PLAYLIST, IDC_LISTCAPTION, IDC_LISTADD, IDC_LISTDELETE, IDC_LISTCLEAR, IDC_PLAYMODE})
      l[id] = Place{RECT{}, false};
  }
  return l;
}

namespace {
// Limiting the size first keeps the left and top edges from falling before the monitor's own.
RECT centred(int width, int height, const RECT& monitor, int screenWidth, int screenHeight) {
  width = std::min(width, screenWidth);
  height = std::min(height, screenHeight);
  const int left = monitor.left + (screenWidth - width) / 2;
  const int top = monitor.top + (screenHeight - height) / 2;
  return RECT{left, top, left + width, top + height};
}
}  // namespace

// With the list shown and frame metrics 4 and 45, a 704 x 576 picture gives 704 + 8 + 188 = 900 by
// 576 + 80 + 45 + 4 = 705.
RECT windowForPicture(int w, int h, bool listShown, const FrameMetrics& f, const RECT& monitor, int sw, int sh) {
  return centred(w + 2 * f.frameWidth + (listShown ? 188 : 8), h + 80 + f.captionHeight + f.frameWidth, monitor, sw, sh);
}

RECT windowAfterListToggle(int cw, int ch, int nonClientHeight, bool shown, const FrameMetrics& f, const RECT& monitor,
                           int sw, int sh) {
  const int width = shown ? cw + 2 * f.frameWidth + 188 : cw + 2 * f.frameWidth - 172;
  int height = ch + nonClientHeight;
  // Tests the limited width, because that is what centred will really give the window.
  if (std::min(width, sw) < 200) height += 20;  // the menu bar wraps
  return centred(width, height, monitor, sw, sh);
}

int shownPictureHeight(int width, int height) { return width == 704 && height <= 288 ? height * 2 : height; }

int displayDeviceOf(const RECT& r, int sw, int sh, RECT* monitor) {
  // Compares twice the centre with twice the screen size, which avoids rounding. On a 1920 screen,
  // edges 1800 and 2200 give 4000 > 3840, so column 1; a centre exactly on the border stays in
  // column 0.
  const int hx = r.left + r.right > 2 * sw ? 1 : 0;
  const int vy = r.top + r.bottom > 2 * sh ? 1 : 0;
  if (monitor) *monitor = RECT{hx * sw, vy * sh, (hx + 1) * sw, (vy + 1) * sh};
  return hx + 2 * vy;
}

// Pushes the borders off the monitor. If the client area starts 4 right of the window, the new
// left edge is m.left - 4.
RECT fullScreenPlacement(const RECT& w, const RECT& c, const RECT& m) {
  return RECT{m.left + (w.left - c.left), m.top + (w.top - c.top), m.right + (w.right - c.right),
              m.bottom + (w.bottom - c.bottom)};
}

int minimumWidth(const FrameMetrics& f) { return 2 * f.frameWidth + 176; }

}  // namespace player
