// AVX2 build of the inverse transform: the arithmetic of the portable one, with each pass's
// 32-bit intermediate values of all eight rows (or columns) in one register instead of two.
#include "decoder_context.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "idct_sparse.h"
#include "transpose_sse2.h"

#define MV_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace mv::videodec {
namespace {

constexpr int kW1 = 2841, kW2 = 2676, kW3 = 2408, kW5 = 1609, kW6 = 1108, kW7 = 565;

MV_AVX2 __m256i pairConst(int a, int b) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(b) << 16) |
                                            (static_cast<uint32_t>(a) & 0xFFFF)));
}

// a[i] * k.first + b[i] * k.second for the eight lanes, as 32-bit values in lane order.
MV_AVX2 __m256i madd(__m128i a, __m128i b, __m256i k) {
  const __m256i pairs = _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
  return _mm256_madd_epi16(pairs, k);
}

// (181 x a + 128) >> 8 exactly, split as the portable code does so that nothing overflows.
MV_AVX2 __m256i scale181(__m256i a) {
  const __m256i k = _mm256_set1_epi32(181);
  const __m256i high = _mm256_mullo_epi32(_mm256_srai_epi32(a, 8), k);
  // The low byte times 181 plus 128 stays below 2^16: a 16-bit multiply is exact here.
  const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(a, _mm256_set1_epi32(255)), k);
  return _mm256_add_epi32(high, _mm256_srli_epi32(_mm256_add_epi32(low, _mm256_set1_epi32(128)), 8));
}

// Saturating narrowing to eight 16-bit lanes in order.
MV_AVX2 __m128i pack(__m256i a) {
  return _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
}

// One pass over eight lanes; v[k] holds input k of every lane. Column passes round the odd
// products by (x + 4) >> 3 and shift the results by 14, row passes by 8.
template <bool kColumn>
MV_AVX2 __m256i odd(__m256i w) {
  if constexpr (kColumn) return _mm256_srai_epi32(_mm256_add_epi32(w, _mm256_set1_epi32(4)), 3);
  return w;
}
template <int kShift>
MV_AVX2 __m128i out(__m256i x) { return pack(_mm256_srai_epi32(x, kShift)); }

template <bool kColumn>
MV_AVX2 void idctPass(__m128i* v) {
  const __m256i x4 = odd<kColumn>(madd(v[1], v[7], pairConst(kW1, kW7)));
  const __m256i x5 = odd<kColumn>(madd(v[1], v[7], pairConst(kW7, -kW1)));
  const __m256i x6 = odd<kColumn>(madd(v[5], v[3], pairConst(kW5, kW3)));
  const __m256i x7 = odd<kColumn>(madd(v[5], v[3], pairConst(kW3, -kW5)));
  const __m256i x2 = odd<kColumn>(madd(v[2], v[6], pairConst(kW6, -kW2)));
  const __m256i x3 = odd<kColumn>(madd(v[2], v[6], pairConst(kW2, kW6)));
  const int dcScale = kColumn ? 256 : 2048;
  const __m256i bias = _mm256_set1_epi32(kColumn ? 8192 : 128);
  const __m256i e8 = _mm256_add_epi32(madd(v[0], v[4], pairConst(dcScale, dcScale)), bias);
  const __m256i e0 = _mm256_add_epi32(madd(v[0], v[4], pairConst(dcScale, -dcScale)), bias);

  const __m256i s1 = _mm256_add_epi32(x4, x6), s4 = _mm256_sub_epi32(x4, x6);
  const __m256i s6 = _mm256_add_epi32(x5, x7), s5 = _mm256_sub_epi32(x5, x7);
  const __m256i t7 = _mm256_add_epi32(e8, x3), t8 = _mm256_sub_epi32(e8, x3);
  const __m256i t3 = _mm256_add_epi32(e0, x2), t0 = _mm256_sub_epi32(e0, x2);
  const __m256i u2 = scale181(_mm256_add_epi32(s4, s5));
  const __m256i u4 = scale181(_mm256_sub_epi32(s4, s5));

  constexpr int kShift = kColumn ? 14 : 8;
  v[0] = out<kShift>(_mm256_add_epi32(t7, s1));
  v[1] = out<kShift>(_mm256_add_epi32(t3, u2));
  v[2] = out<kShift>(_mm256_add_epi32(t0, u4));
  v[3] = out<kShift>(_mm256_add_epi32(t8, s6));
  v[4] = out<kShift>(_mm256_sub_epi32(t8, s6));
  v[5] = out<kShift>(_mm256_sub_epi32(t0, u4));
  v[6] = out<kShift>(_mm256_sub_epi32(t3, u2));
  v[7] = out<kShift>(_mm256_sub_epi32(t7, s1));
}

// Residual rows (clamped to -256..255) of one block; the block is left cleared.
MV_AVX2 void idct(int16_t* block, __m128i* rows) {
  for (int i = 0; i < 8; ++i) rows[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < 64; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), zero);
  transposeWords(rows);        // rows[k] = coefficient k of every row
  idctPass<false>(rows);  // rows[k] = row result k of every row
  transposeWords(rows);        // rows[r] = row r's results
  idctPass<true>(rows);   // rows[r] = output row r
  const __m128i lo = _mm_set1_epi16(-256), hi = _mm_set1_epi16(255);
  for (int i = 0; i < 8; ++i) rows[i] = _mm_min_epi16(_mm_max_epi16(rows[i], lo), hi);
}

__attribute__((target("avx2"))) void idctPut(int16_t* block, uint8_t* dst, ptrdiff_t s) {
  if (sparse::transform<false>(block, dst, s)) return;
  __m128i rows[8];
  idct(block, rows);
  for (int i = 0; i < 8; i += 2, dst += 2 * s) {
    const __m128i two = _mm_packus_epi16(rows[i], rows[i + 1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), two);
    _mm_storeh_pd(reinterpret_cast<double*>(dst + s), _mm_castsi128_pd(two));
  }
}

__attribute__((target("avx2"))) void idctAdd(int16_t* block, uint8_t* dst, ptrdiff_t s) {
  if (sparse::transform<true>(block, dst, s)) return;
  __m128i rows[8];
  idct(block, rows);
  for (int i = 0; i < 8; i += 2, dst += 2 * s) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + s));
    const __m256i p = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(a, b));
    const __m256i sum = _mm256_add_epi16(p, _mm256_set_m128i(rows[i + 1], rows[i]));
    const __m128i two = _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), two);
    _mm_storeh_pd(reinterpret_cast<double*>(dst + s), _mm_castsi128_pd(two));
  }
}

}  // namespace

bool initAvx2Dsp(VideoDsp& dsp) {
  if (!__builtin_cpu_supports("avx2")) return false;
  dsp.idctPut = idctPut;
  dsp.idctAdd = idctAdd;
  return true;
}

}  // namespace mv::videodec

#else

namespace mv::videodec {
bool initAvx2Dsp(VideoDsp&) { return false; }
}  // namespace mv::videodec

#endif
