// The display sink of a window that shows a live picture (a preview window, an analysis
// dialog's preview): what the display layer presents to the window lands in the window as its
// picture.
#pragma once

#include <memory>

#include <ddraw/ddraw.h>
#include <win/types.h>

namespace client {

std::shared_ptr<ddraw::WindowSink> makeWindowDisplaySink(HWND window);

}  // namespace client
