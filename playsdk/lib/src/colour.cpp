/*
 * Turns packed planar 4:2:0 pictures into what a display surface takes: RGB rows through the Xvid
 * converter, YUY2 rows by its own loops, or an I420 copy plane by plane. Source plane addresses
 * are derived from the picture's width and height, as its planes lie back to back, while
 * destination rows step by the surface's pitch. Only the RGB path needs the converter set up, and
 * it does that itself on first use.
 */
#include "colour.h"

#include <xvid.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace qxplay {

void initColourConversion() {
  // Pictures may be converted on several threads; call_once makes later callers wait until the
  // first has finished the set-up.
  static std::once_flag once;
  std::call_once(once, [] {
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  });
}

bool convertToRgb(uint8_t* dst, int pitch, const uint8_t* picture, int width, int height, int bitsPerPixel) {
  int csp;
  switch (bitsPerPixel) {
    case 16: csp = XVID_CSP_RGB565; break;
    case 24: csp = XVID_CSP_BGR; break;
    case 32: csp = XVID_CSP_BGRA; break;
    default: return false;
  }
  // The chroma planes are half size each way, so below 2 pixels a side they would be empty.
  if (dst == nullptr || picture == nullptr || width < 2 || height < 2) return false;
  initColourConversion();
  // The converter reads one contiguous picture with the Cr plane before the Cb plane.
  size_t luma = static_cast<size_t>(width) * height;
  size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
  // One buffer per thread needs no lock, and it keeps its capacity, so pictures of the same size
  // cause no further allocation.
  thread_local std::vector<uint8_t> scratch;
  scratch.resize(luma + 2 * chroma);
  std::memcpy(scratch.data(), picture, luma);
  // The source has Cb first, so its second chroma plane, at luma + chroma, goes first here;
  // copying them in order would swap red and blue tints.
  std::memcpy(scratch.data() + luma, picture + luma + chroma, chroma);
  std::memcpy(scratch.data() + luma + chroma, picture + luma, chroma);
  xvid_gbl_convert_t c;
  std::memset(&c, 0, sizeof c);
  c.version = XVID_VERSION;
  c.input.csp = XVID_CSP_YV12;
  c.input.plane[0] = scratch.data();
  c.input.stride[0] = width;
  c.output.csp = csp;
  c.output.plane[0] = dst;
  c.output.stride[0] = pitch;
  c.width = width;
  c.height = height;
  c.interlacing = 0;
  // Xvid reports failure as a negative code.
  return xvid_global(nullptr, XVID_GBL_CONVERT, &c, nullptr) >= 0;
}

void convertToYuy2(uint8_t* dst, int pitch, const uint8_t* picture, int width, int height) {
  const uint8_t* cb = picture + static_cast<size_t>(width) * height;
  const uint8_t* cr = cb + static_cast<size_t>(width / 2) * (height / 2);
  for (int y = 0; y < height; ++y) {
    const uint8_t* yr = picture + static_cast<size_t>(y) * width;
    // Rows 0 and 1 both read chroma row 0, rows 2 and 3 read row 1, and so on.
    const uint8_t* br = cb + static_cast<size_t>(y / 2) * (width / 2);
    const uint8_t* rr = cr + static_cast<size_t>(y / 2) * (width / 2);
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * pitch;
    const int pairs = width / 2;
    // Shared by the vector and scalar loops: a row 176 pixels wide has 88 pairs, so five vector
    // passes do 80 and the scalar loop the last 8.
    int i = 0;
#if defined(__SSE2__)
    // 16 pairs at a time: Cb and Cr interleaved, then the luma bytes between them.
    for (; i + 16 <= pairs; i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(br + i));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rr + i));
      const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + 2 * i));
      const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + 2 * i + 16));
      // lo holds Cb0 Cr0 to Cb7 Cr7 and hi the other eight pairs; interleaving luma with them
      // gives Y0 Cb0 Y1 Cr0, 64 bytes a pass.
      const __m128i lo = _mm_unpacklo_epi8(b, r), hi = _mm_unpackhi_epi8(b, r);
      auto* o = reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(i) * 4);
      _mm_storeu_si128(o, _mm_unpacklo_epi8(y0, lo));
      _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(y0, lo));
      _mm_storeu_si128(o + 2, _mm_unpacklo_epi8(y1, hi));
      _mm_storeu_si128(o + 3, _mm_unpackhi_epi8(y1, hi));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      // One 32-bit store per pair (Y0 Cb Y1 Cr in memory order).
      for (; i < pairs; ++i) {
        const uint32_t v = uint32_t{yr[2 * i]} | uint32_t{br[i]} << 8 | uint32_t{yr[2 * i + 1]} << 16 |
                           uint32_t{rr[i]} << 24;
        std::memcpy(out + static_cast<ptrdiff_t>(i) * 4, &v, 4);
      }
    } else {
      for (; i < pairs; ++i) {
        out[i * 4] = yr[2 * i];
        out[i * 4 + 1] = br[i];
        out[i * 4 + 2] = yr[2 * i + 1];
        out[i * 4 + 3] = rr[i];
      }
    }
  }
}

void copyToI420(uint8_t* dst, int pitch, uint32_t surfaceHeight, const uint8_t* picture, uint32_t pictureWidth,
                uint32_t pictureHeight, int w, int h) {
  const uint8_t* cb = picture + size_t{pictureWidth} * pictureHeight;
  const uint8_t* cr = cb + size_t{pictureWidth / 2} * (pictureHeight / 2);
  const int cp = pitch / 2;
  // The planes start after whole surface rows, not after the h rows copied: with pitch 384 and 288
  // rows, U is at 110592 and V at 110592 + 192 * 144 = 138240. An odd row count rounds the chroma
  // rows up.
  uint8_t* uPlane = dst + static_cast<ptrdiff_t>(pitch) * surfaceHeight;
  uint8_t* vPlane = uPlane + static_cast<ptrdiff_t>(cp) * ((surfaceHeight + 1) / 2);
  for (int y = 0; y < h; ++y)
    std::memcpy(dst + static_cast<ptrdiff_t>(y) * pitch, picture + size_t{pictureWidth} * y, static_cast<size_t>(w));
  for (int y = 0; y < h / 2; ++y) {
    std::memcpy(uPlane + static_cast<ptrdiff_t>(y) * cp, cb + size_t{pictureWidth / 2} * y, static_cast<size_t>(w / 2));
    std::memcpy(vPlane + static_cast<ptrdiff_t>(y) * cp, cr + size_t{pictureWidth / 2} * y, static_cast<size_t>(w / 2));
  }
}

}  // namespace qxplay
