// Finding windows by their place on the screen (a decoder card's overlay shows in the windows
// that lie at a stream's place).
#pragma once

#include <vector>

#include <win/types.h>

namespace gdi {

// The shown windows whose client area on the screen is not empty and lies within `screen`, the
// deeper ones first: of windows at one place, a child is the one seen, over its parent.
std::vector<HWND> windowsWithin(const RECT& screen);

}  // namespace gdi
