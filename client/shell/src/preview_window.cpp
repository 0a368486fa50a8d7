/*
 * Stateless calculations for the preview window: frame counts against list positions, a dragged
 * rectangle scaled to a 0 to 255 range, the layout a double click leads to, and a stream header
 * copied into a fixed buffer.
 */
#include <shell/preview_window.h>

#include <algorithm>
#include <cstring>

namespace client {

int netDelayPosition(int frames) {
  switch (frames) {
    case 1: return 0;
    case 6: return 1;
    case 30: return 3;
    case 45: return 4;
    default: return 2;
  }
}

int netDelayFrames(int position) {
  if (position < 0 || position >= 5) return 15;
  return kNetDelayFrames[position];
}

SEL_ZOOM_FRAME makeSelZoomFrame(POINT start, POINT end, int width, int height) {
  // A drag that leaves the window would give coordinates the device cannot place.
  auto scale = [](LONG v, int size) -> int32_t {
    if (size <= 0) return 0;
    // Widened to 64 bits before multiplying. A drag to 160 in a width of 320 gives 127.
    int64_t s = static_cast<int64_t>(v) * 255 / size;
    return static_cast<int32_t>(std::clamp<int64_t>(s, 0, 255));
  };
  SEL_ZOOM_FRAME f{};
  f.startX = scale(start.x, width);
  f.startY = scale(start.y, height);
  f.endX = scale(end.x, width);
  f.endY = scale(end.y, height);
  const bool right = end.x > start.x;
  const bool below = end.y > start.y;
  // The number encodes the drag direction; equal coordinates count as left or up, so a plain click
  // gives 1.
  f.counter = right ? (below ? 4 : 2) : (below ? 3 : 1);
  return f;
}

DblClickLayout dblClickLayout(bool previews, bool singleWindow, bool gridFullScreen,
                              bool windowFullScreen, int visibleCount) {
  if (!previews && !singleWindow) return gridFullScreen ? DblClickLayout::Restore : DblClickLayout::None;
  if (gridFullScreen || windowFullScreen) return DblClickLayout::Restore;
  if (!singleWindow && visibleCount > 1) return DblClickLayout::OneWindow;
  return DblClickLayout::WindowFullScreen;
}

size_t copyStreamHeader(uint8_t* dest, size_t capacity, const uint8_t* header, size_t length) {
  size_t n = header ? std::min(length, capacity) : 0;
  if (n) std::memcpy(dest, header, n);
  // The tail is zeroed so no old bytes follow a short header; a null header clears the whole
  // buffer.
  if (n < capacity) std::memset(dest + n, 0, capacity - n);
  return n;
}

}  // namespace client
