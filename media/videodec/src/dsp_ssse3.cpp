// SSSE3 build of the 24-bit colour rows: the pixels converted as in SSE2, then packed from
// B, G, R, 0 to B, G, R by byte shuffles instead of one store per byte.
#include "decoder_context.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

#include "colour_simd.h"

namespace mv::videodec {
namespace {

__attribute__((target("ssse3"))) void rgb24Row(uint8_t* out, const uint8_t* y, const uint8_t* u,
                                               const uint8_t* v, int width) {
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  // Eight pixels are 24 bytes and the second store reaches 4 bytes beyond them: a group goes
  // this way only while two more pixels of the row follow it and overwrite those bytes.
  for (; x + 10 <= width; x += 8, out += 24) {
    __m128i a, b;
    colour::bgra(colour::convert8(y + x, u + x / 2, v + x / 2), a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(a, drop));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_shuffle_epi8(b, drop));
  }
  rgb24RowPortable(out, y + x, u + x / 2, v + x / 2, width - x);
}

}  // namespace

bool initSsse3Dsp(VideoDsp& dsp) {
  if (!__builtin_cpu_supports("ssse3")) return false;
  dsp.rgb24Row = rgb24Row;
  return true;
}

}  // namespace mv::videodec

#else

namespace mv::videodec {
bool initSsse3Dsp(VideoDsp&) { return false; }
}  // namespace mv::videodec

#endif
