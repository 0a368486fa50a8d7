// The colour conversion of eight pixels in SSE2, the integer arithmetic of the portable routine
// (products and sums in 32 bits by pmaddwd), for the SIMD builds of the colour rows.
#pragma once

#include <emmintrin.h>

#include <cstring>

#include "decoder_context.h"

namespace mv::videodec::colour {

struct Bgr8 {
  __m128i b, g, r;  // eight bytes each in the low half
};

inline __m128i pairs(int a, int b) {
  return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xFFFF)));
}

// (lo, hi) pmaddwd results of eight pixels to eight clamped bytes.
inline __m128i toBytes(__m128i lo, __m128i hi) {
  const __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, kColourShift), _mm_srai_epi32(hi, kColourShift));
  return _mm_packus_epi16(words, words);
}

// Pixels x..x+7 (x even) of a row.
inline Bgr8 convert8(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
  const __m128i zero = _mm_setzero_si128();
  int32_t u4, v4;
  std::memcpy(&u4, u, 4);
  std::memcpy(&v4, v, 4);
  const __m128i ys = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), zero),
                                   _mm_set1_epi16(16));
  const __m128i uBytes = _mm_cvtsi32_si128(u4), vBytes = _mm_cvtsi32_si128(v4);
  const __m128i us = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(uBytes, uBytes), zero), _mm_set1_epi16(128));
  const __m128i vs = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(vBytes, vBytes), zero), _mm_set1_epi16(128));
  const __m128i yvLo = _mm_unpacklo_epi16(ys, vs), yvHi = _mm_unpackhi_epi16(ys, vs);
  const __m128i yuLo = _mm_unpacklo_epi16(ys, us), yuHi = _mm_unpackhi_epi16(ys, us);
  const __m128i v0Lo = _mm_unpacklo_epi16(vs, zero), v0Hi = _mm_unpackhi_epi16(vs, zero);
  const __m128i kR = pairs(kLuma, kRv), kB = pairs(kLuma, kBu), kG = pairs(kLuma, -kGu), kGv0 = pairs(-kGv, 0);
  Bgr8 out;
  out.r = toBytes(_mm_madd_epi16(yvLo, kR), _mm_madd_epi16(yvHi, kR));
  out.b = toBytes(_mm_madd_epi16(yuLo, kB), _mm_madd_epi16(yuHi, kB));
  out.g = toBytes(_mm_add_epi32(_mm_madd_epi16(yuLo, kG), _mm_madd_epi16(v0Lo, kGv0)),
                  _mm_add_epi32(_mm_madd_epi16(yuHi, kG), _mm_madd_epi16(v0Hi, kGv0)));
  return out;
}

// B, G, R, 0 of eight pixels: two registers of four pixels.
inline void bgra(const Bgr8& c, __m128i& first, __m128i& second) {
  const __m128i bg = _mm_unpacklo_epi8(c.b, c.g);
  const __m128i r0 = _mm_unpacklo_epi8(c.r, _mm_setzero_si128());
  first = _mm_unpacklo_epi16(bg, r0);
  second = _mm_unpackhi_epi16(bg, r0);
}

}  // namespace mv::videodec::colour
