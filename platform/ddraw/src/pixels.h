// Pixel formats of memory surfaces and the copies between them.
#pragma once

#include <cstdint>

#include <ddraw/ddraw.h>

namespace ddraw {

enum class PixelKind { Rgb16, Rgb24, Rgb32, Yuy2 };

struct PixelView {
  uint8_t* bits;
  int width;
  int height;
  int pitch;
  PixelKind kind;
};

struct Rgb {
  uint8_t r, g, b;
};

int bytesPerPixel(PixelKind kind);
PixelFormat pixelFormatOf(PixelKind kind);
Rgb readPixel(const PixelView& v, int x, int y);
void writePixel(const PixelView& v, int x, int y, Rgb c);
// The stored value of an RGB pixel with only its colour bits (no X byte); 0 for YUY2.
uint32_t rawColour(const PixelView& v, int x, int y);

// Copies src rectangle sr onto dst rectangle dr, scaled to fit (nearest sample), writing only
// the pixels of dr inside clip. With key, only destination pixels whose colour lies within
// [key->low, key->high] are replaced (destination colour keying).
void copyScaled(const PixelView& src, const RECT& sr, const PixelView& dst, const RECT& dr, const RECT& clip,
                const ColorKey* key);

}  // namespace ddraw
