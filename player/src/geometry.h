// The main window's geometry in pixels: where every control goes for a client size, the window
// size for a picture, showing and hiding the list, full screen and the display device of a window
// position. Pure arithmetic, so the window and the tests share it.
#pragma once

#include <map>

#include <win/types.h>

namespace player {

struct Place {
  RECT rect{};
  bool shown = true;
};
using Layout = std::map<UINT, Place>;

// Frame metrics of the window: half the width it adds, and what lies above the client area
// (caption and menu bar).
struct FrameMetrics {
  int frameWidth = 0;
  int captionHeight = 0;
};

// The controls for a client area of width w and bottom b (top at `top`, below a menu bar that
// lies inside the window). Includes the picture area, whose rectangle is also the video position.
Layout layoutControls(int w, int b, bool listShown, int top = 0);

// The window rectangle (screen coordinates) for a picture of w x h: the size that gives the
// picture area exactly w x h, limited to the screen, centred on the monitor.
RECT windowForPicture(int w, int h, bool listShown, const FrameMetrics& frame, const RECT& monitor, int screenWidth,
                      int screenHeight);

// The window rectangle after the list was shown or hidden, from the client size before.
RECT windowAfterListToggle(int clientWidth, int clientHeight, int nonClientHeight, bool listNowShown,
                           const FrameMetrics& frame, const RECT& monitor, int screenWidth, int screenHeight);

// A picture format change: a 704-wide picture of 288 lines or fewer is shown twice as high.
int shownPictureHeight(int width, int height);

// The display device (0..3) of a window rectangle on the 2 x 2 grid of primary-sized screens, and
// the monitor rectangle of that cell.
int displayDeviceOf(const RECT& window, int screenWidth, int screenHeight, RECT* monitor);

// The window placement that makes the client area cover the monitor exactly.
RECT fullScreenPlacement(const RECT& window, const RECT& clientOnScreen, const RECT& monitor);

// Smallest window size.
int minimumWidth(const FrameMetrics& frame);
constexpr int kMinimumHeight = 304;

}  // namespace player
