// SSE2 build of the prediction and DC-only routines (byte averages round upwards as required).
#include "decoder_context.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>

namespace mv::videodec {
namespace {

// Block prediction and DC-only reconstruction on 8-bit samples, handed out through the table that
// initSse2Dsp fills. The predictors are templates over the block width N, 16 or 8, and build N
// rows through load and store, with one stride s stepping both source and destination.
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

template <int N>
inline __m128i load(const uint8_t* p) {
  if constexpr (N == 16) return load16(p); else return load8(p);
}
template <int N>
inline void store(uint8_t* p, __m128i v) {
  if constexpr (N == 16) store16(p, v); else store8(p, v);
}

template <int N>
void full(uint8_t* dst, const uint8_t* src, ptrdiff_t s) {
  for (int r = 0; r < N; ++r, dst += s, src += s) store<N>(dst, load<N>(src));
}
// Reads N + 1 samples per row, so the column right of the block must be readable.
template <int N>
void halfH(uint8_t* dst, const uint8_t* src, ptrdiff_t s) {
  for (int r = 0; r < N; ++r, dst += s, src += s)
    store<N>(dst, _mm_avg_epu8(load<N>(src), load<N>(src + 1)));
}
template <int N>
void halfV(uint8_t* dst, const uint8_t* src, ptrdiff_t s) {
  // Each row's lower neighbour is kept as the next row's upper one, so N + 1 source rows are read,
  // each loaded once.
  __m128i a = load<N>(src);
  for (int r = 0; r < N; ++r, dst += s, src += s) {
    __m128i b = load<N>(src + s);
    store<N>(dst, _mm_avg_epu8(a, b));
    a = b;
  }
}
template <int N>
void halfHV(uint8_t* dst, const uint8_t* src, ptrdiff_t s) {
  // Pairs are averaged across first, then down, rounding up each time: 0, 0 above 0, 1 gives 0 and
  // 1, then 1.
  __m128i a = _mm_avg_epu8(load<N>(src), load<N>(src + 1));
  for (int r = 0; r < N; ++r, dst += s, src += s) {
    __m128i b = _mm_avg_epu8(load<N>(src + s), load<N>(src + s + 1));
    store<N>(dst, _mm_avg_epu8(a, b));
    a = b;
  }
}

void dcPut(uint8_t* dst, ptrdiff_t s, int value) {
  // Clamped before the narrowing to a byte, which would otherwise wrap 256 to 0.
  const int v = value < 0 ? 0 : value > 255 ? 255 : value;
  const __m128i x = _mm_set1_epi8(static_cast<char>(v));
  for (int r = 0; r < 8; ++r, dst += s) store8(dst, x);
}

void dcAdd(uint8_t* dst, ptrdiff_t s, int value) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i add = _mm_set1_epi16(static_cast<short>(value));
  for (int r = 0; r < 8; ++r, dst += s) {
    __m128i p = _mm_unpacklo_epi8(load8(dst), zero);
    // Sums stay in signed 16 bits until the pack saturates them: 250 + 10 stores 255, 5 - 10
    // stores 0.
    store8(dst, _mm_packus_epi16(_mm_add_epi16(p, add), zero));
  }
}

}  // namespace

bool initSse2Dsp(VideoDsp& dsp) {
  // First index: 0 for 16x16, 1 for 8x8. Second: bit 0 is the horizontal half step, bit 1 the
  // vertical.
  dsp.predict[0][0] = full<16>;
  dsp.predict[0][1] = halfH<16>;
  dsp.predict[0][2] = halfV<16>;
  dsp.predict[0][3] = halfHV<16>;
  dsp.predict[1][0] = full<8>;
  dsp.predict[1][1] = halfH<8>;
  dsp.predict[1][2] = halfV<8>;
  dsp.predict[1][3] = halfHV<8>;
  dsp.dcPut = dcPut;
  dsp.dcAdd = dcAdd;
  return true;
}

}  // namespace mv::videodec

#else

namespace mv::videodec {
// Without SSE2 the table is left untouched and false tells the caller so.
bool initSse2Dsp(VideoDsp&) { return false; }
}  // namespace mv::videodec

#endif
