// Where the display layer's pictures for a window of the player go: the window's own picture
// layer (the picture area and the region navigator are both such windows).
#pragma once

#include <win/types.h>

namespace player {

// Registers (or removes) the display sink that hands a window's part of the screen to it.
void attachPictureSink(HWND window);
void detachPictureSink(HWND window);

}  // namespace player
