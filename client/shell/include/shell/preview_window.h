// Window-free rules of a preview window: the display-buffer positions of the network-delay list,
// the decoder card's buffer, the 3D-zoom frame, the double-click layout cycle and the copy of the
// stream header. Pure functions; tested without widgets.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/types.h>

#include <MVNetSDK.h>  // SEL_ZOOM_FRAME


namespace client {

// The network-delay list's buffers in frames, by position.
constexpr int kNetDelayFrames[5] = {1, 6, 15, 30, 45};
// The list position that shows a window's buffer: 1, 6, 30, 45 have their own, any other is 2.
int netDelayPosition(int frames);
// The buffer of a list position (15 for a position outside the list).
int netDelayFrames(int position);

// The decoder card's stream buffer in seconds for a display buffer in frames.
inline unsigned long cardStreamOpenMode(int frames) {
  return frames > 0 ? static_cast<unsigned long>((frames + 9) / 10) : 1;
}

// The zoom frame of a drag from start to end in a window of width x height: each coordinate is
// scaled to 0..255 of the window (integer division) and held inside that range; a window without
// a size gives zero coordinates.
SEL_ZOOM_FRAME makeSelZoomFrame(POINT start, POINT end, int width, int height);

// What a double-click on a preview window does to the layout.
enum class DblClickLayout { None, OneWindow, WindowFullScreen, Restore };
// previews: the window has a live handle; visibleCount: windows of the grid.
DblClickLayout dblClickLayout(bool previews, bool singleWindow, bool gridFullScreen,
                              bool windowFullScreen, int visibleCount);

// Copies the first bytes of a stream header (at most `capacity`), zeroes the rest; returns the
// number copied.
size_t copyStreamHeader(uint8_t* dest, size_t capacity, const uint8_t* header, size_t length);

}  // namespace client
