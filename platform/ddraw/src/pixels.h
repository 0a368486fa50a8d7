// Pixel formats of memory surfaces and the copies between them.
#pragma once

#include <cstdint>

#include <ddraw/ddraw.h>

namespace ddraw {

// Rgb16 is 5-6-5, Rgb555 5-5-5 with the top bit unused, Rgb332 one byte R3 G3 B2; Yuy2 and Uyvy
// are packed 4:2:2 pairs (Y0 U Y1 V and U Y0 V Y1); Yv12 is planar 4:2:0: the Y plane (pitch
// bytes a row), then the V plane and the U plane, each of half the pitch and (height + 1) / 2 rows;
// I420 the same with the U plane first.
enum class PixelKind { Rgb16, Rgb24, Rgb32, Yuy2, Rgb555, Rgb332, Uyvy, Yv12, I420 };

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

// Bytes per pixel of the first (for Yv12 the Y) plane.
int bytesPerPixel(PixelKind kind);
// The memory of a surface of that pitch and height, chroma planes included (pitch even for Yv12).
size_t surfaceBytes(PixelKind kind, int pitch, int height);
PixelFormat pixelFormatOf(PixelKind kind);
// The kind a pixel format asks for; false for one this display cannot make. RGB masks of zero mean
// the usual masks of that depth.
bool kindOf(const PixelFormat& pf, PixelKind* kind);
bool isYuv(PixelKind kind);
bool isPlanar(PixelKind kind);
// Kinds a GDI context can draw into directly (others go through a 32-bit copy).
bool gdiNative(PixelKind kind);
Rgb readPixel(const PixelView& v, int x, int y);
void writePixel(const PixelView& v, int x, int y, Rgb c);
// The stored value of an RGB pixel with only its colour bits (no X or alpha bits); 0 for YUV.
uint32_t rawColour(const PixelView& v, int x, int y);

// Copies src rectangle sr onto dst rectangle dr, scaled to fit (nearest sample), writing only
// the pixels of dr inside clip. With key, only destination pixels whose colour lies within
// [key->low, key->high] are replaced (destination colour keying).
void copyScaled(const PixelView& src, const RECT& sr, const PixelView& dst, const RECT& dr, const RECT& clip,
                const ColorKey* key);
// The same copy pixel by pixel through readPixel/writePixel: the reference the row paths of
// copyScaled are held to.
void copyScaledPerPixel(const PixelView& src, const RECT& sr, const PixelView& dst, const RECT& dr,
                        const RECT& clip, const ColorKey* key);
// n pixels of row y from column x as B, G, R, 0 bytes (as readPixel gives them).
void readRowBgrx(const PixelView& v, int x, int y, int n, uint8_t* out);
// The same as B, G, R, 255 (an opaque picture's pixels).
void readRowOpaque(const PixelView& v, int x, int y, int n, uint8_t* out);

}  // namespace ddraw
