// The main window's calls into the network library's decoder-card functions (open and release
// the card, clear its surface, place a preview on it), gathered in one place. Each returns what
// the library call returned. GUI thread.
#pragma once

#include <win/types.h>

struct CARD_DISPLAY_PARA;

namespace grid_card {

BOOL initDDraw(HWND window, COLORREF colorKey);
BOOL initDevice(LONG* channels);
void releaseDevice();
void releaseDDraw();
void clearSurface();
BOOL resetPara(LONG realHandle, CARD_DISPLAY_PARA* para);

}  // namespace grid_card
