// Device contexts over raw pixel memory (a display surface), for layers that keep their pictures
// in plain memory and must not depend on Qt themselves.
#pragma once

#include <win/types.h>

namespace gdi {

// A context drawing straight into bits: width x height pixels, pitch bytes per row, 16 bits per
// pixel (5-6-5), 24 (B, G, R) or 32 (B, G, R, X). Null for another depth, a null pointer or a
// pitch too small for the width. The memory must stay valid until releaseMemoryDC.
HDC createMemoryDC(void* bits, int width, int height, int pitch, int bitsPerPixel);
// Ends the context (every drawn pixel is then in the memory). Null is accepted.
void releaseMemoryDC(HDC dc);

}  // namespace gdi
