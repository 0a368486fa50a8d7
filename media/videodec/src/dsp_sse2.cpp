// SSE2 build of the prediction, DC-only and transform routines (byte averages round upwards as
// required) and of the 32-bit colour rows.
#include "decoder_context.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>

#include "colour_simd.h"
#include "transpose_sse2.h"
#include "idct_sparse.h"

namespace mv::videodec {
namespace {

// Sources are loaded unaligned because a prediction block can start at any byte of the reference
// picture. The 8-byte forms touch exactly eight bytes, and the load leaves the upper half of the
// register zero.
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Any N other than 16 takes the 8-byte path, so 16 and 8 are the only sizes to instantiate.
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
// Each row reads N + 1 source bytes, so one column right of the block must be readable. The
// average is (a + b + 1) >> 1: 10 and 13 give 12.
template <int N>
void halfH(uint8_t* dst, const uint8_t* src, ptrdiff_t s) {
  for (int r = 0; r < N; ++r, dst += s, src += s)
    store<N>(dst, _mm_avg_epu8(load<N>(src), load<N>(src + 1)));
}
template <int N>
void halfV(uint8_t* dst, const uint8_t* src, ptrdiff_t s) {
  // The row above is carried over in a, so each source row is loaded once. N + 1 rows are read in
  // all.
  __m128i a = load<N>(src);
  for (int r = 0; r < N; ++r, dst += s, src += s) {
    __m128i b = load<N>(src + s);
    store<N>(dst, _mm_avg_epu8(a, b));
    a = b;
  }
}
// The horizontal averages are rounded before the vertical one, and the order must match predictHV.
// For samples 0, 1 over 0, 0 the steps give 1, then 0, then 1, where a single (sum + 2) >> 2 would
// give 0.
template <int N>
void halfHV(uint8_t* dst, const uint8_t* src, ptrdiff_t s) {
  __m128i a = _mm_avg_epu8(load<N>(src), load<N>(src + 1));
  for (int r = 0; r < N; ++r, dst += s, src += s) {
    __m128i b = _mm_avg_epu8(load<N>(src + s), load<N>(src + s + 1));
    store<N>(dst, _mm_avg_epu8(a, b));
    a = b;
  }
}

void dcPut(uint8_t* dst, ptrdiff_t s, int value) {
  // The clamp has to come before the narrowing to a byte, which would otherwise turn 300 into 44.
  const int v = value < 0 ? 0 : value > 255 ? 255 : value;
  const __m128i x = _mm_set1_epi8(static_cast<char>(v));
  for (int r = 0; r < 8; ++r, dst += s) store8(dst, x);
}

void dcAdd(uint8_t* dst, ptrdiff_t s, int value) {
  const __m128i zero = _mm_setzero_si128();
  // The sum is formed in 16-bit lanes and clamped by the unsigned pack: 250 + 20 = 270 is stored
  // as 255. A value from dcOnlyValue keeps it within -256..510.
  const __m128i add = _mm_set1_epi16(static_cast<short>(value));
  for (int r = 0; r < 8; ++r, dst += s) {
    __m128i p = _mm_unpacklo_epi8(load8(dst), zero);
    store8(dst, _mm_packus_epi16(_mm_add_epi16(p, add), zero));
  }
}


// The inverse transform, the same arithmetic as the portable one: products as pairs of 16-bit
// multiplies with 32-bit sums (pmaddwd), eight rows or columns at a time.
constexpr int kW1 = 2841, kW2 = 2676, kW3 = 2408, kW5 = 1609, kW6 = 1108, kW7 = 565;

// a goes to the even lanes and b to the odd ones, matching the order in which madd interleaves its
// operands. Both must fit in a signed 16-bit lane.
inline __m128i pairConst(int a, int b) {
  return _mm_set_epi16(static_cast<short>(b), static_cast<short>(a), static_cast<short>(b),
                       static_cast<short>(a), static_cast<short>(b), static_cast<short>(a),
                       static_cast<short>(b), static_cast<short>(a));
}

struct Wide {
  __m128i lo, hi;  // lanes 0..3 and 4..7 as 32-bit values
};
// Interleaving a and b lets pmaddwd compute a * k.first + b * k.second in 32 bits per lane. Low
// and high halves stay in lane order, so pack needs no shuffle afterwards.
inline Wide madd(__m128i a, __m128i b, __m128i k) {
  return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k)};
}
inline Wide add(Wide a, Wide b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Wide sub(Wide a, Wide b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
inline Wide addConst(Wide a, __m128i c) { return {_mm_add_epi32(a.lo, c), _mm_add_epi32(a.hi, c)}; }
template <int N>
inline Wide shr(Wide a) { return {_mm_srai_epi32(a.lo, N), _mm_srai_epi32(a.hi, N)}; }

// SSE2 has no 32-bit low multiply, so 181 is built from shifts as 128 + 32 + 16 + 4 + 1.
inline __m128i times181(__m128i a) {
  __m128i r = _mm_add_epi32(_mm_slli_epi32(a, 7), _mm_slli_epi32(a, 5));
  r = _mm_add_epi32(r, _mm_slli_epi32(a, 4));
  r = _mm_add_epi32(r, _mm_slli_epi32(a, 2));
  return _mm_add_epi32(r, a);
}
// (181 x a + 128) >> 8 exactly, as the portable code splits it.
inline __m128i scale181(__m128i a) {
  // The arithmetic shift keeps negative input exact. For a = -1 the high part is -181 and the low
  // part (255 * 181 + 128) >> 8 = 180, which add up to -1.
  const __m128i high = times181(_mm_srai_epi32(a, 8));
  // The low byte times 181 plus 128 stays below 2^16: a 16-bit multiply is exact here.
  const __m128i low = _mm_mullo_epi16(_mm_and_si128(a, _mm_set1_epi32(255)), _mm_set1_epi32(181));
  return _mm_add_epi32(high, _mm_srli_epi32(_mm_add_epi32(low, _mm_set1_epi32(128)), 8));
}
inline Wide scale181(Wide a) { return {scale181(a.lo), scale181(a.hi)}; }
// The signed saturation does the work of clampRow after the row pass. After the column pass it
// does no harm, since idct clamps to a narrower range.
inline __m128i pack(Wide a) { return _mm_packs_epi32(a.lo, a.hi); }

// One pass over eight lanes; v[k] holds input k of every lane. Column passes round the odd
// products by (x + 4) >> 3 and shift the results by 14, row passes by 8.
template <bool kColumn>
__attribute__((always_inline)) inline void idctPass(__m128i* v) {
  const __m128i four = _mm_set1_epi32(4);
  auto odd = [&](Wide w) { return kColumn ? shr<3>(addConst(w, four)) : w; };
  // These are the rotations of idctRowPortable and idctColumnPortable multiplied out: their x8 +
  // (kW1 - kW7) * x4 is kW1 * x4 + kW7 * x5. The integers are identical before rounding, so the
  // results are too.
  const Wide x4 = odd(madd(v[1], v[7], pairConst(kW1, kW7)));
  const Wide x5 = odd(madd(v[1], v[7], pairConst(kW7, -kW1)));
  const Wide x6 = odd(madd(v[5], v[3], pairConst(kW5, kW3)));
  const Wide x7 = odd(madd(v[5], v[3], pairConst(kW3, -kW5)));
  const Wide x2 = odd(madd(v[2], v[6], pairConst(kW6, -kW2)));
  const Wide x3 = odd(madd(v[2], v[6], pairConst(kW2, kW6)));
  // The scales are the portable << 11 for rows and << 8 for columns. Each bias is half of the
  // final divisor, 128 for >> 8 and 8192 for >> 14, and makes that shift round to nearest.
  const int dcScale = kColumn ? 256 : 2048;
  const __m128i bias = _mm_set1_epi32(kColumn ? 8192 : 128);
  const Wide e8 = addConst(madd(v[0], v[4], pairConst(dcScale, dcScale)), bias);
  const Wide e0 = addConst(madd(v[0], v[4], pairConst(dcScale, -dcScale)), bias);

  const Wide s1 = add(x4, x6), s4 = sub(x4, x6), s6 = add(x5, x7), s5 = sub(x5, x7);
  const Wide t7 = add(e8, x3), t8 = sub(e8, x3), t3 = add(e0, x2), t0 = sub(e0, x2);
  const Wide u2 = scale181(add(s4, s5)), u4 = scale181(sub(s4, s5));

  constexpr int kShift = kColumn ? 14 : 8;
  // Outputs k and 7 - k are the sum and the difference of the same even and odd parts.
  v[0] = pack(shr<kShift>(add(t7, s1)));
  v[1] = pack(shr<kShift>(add(t3, u2)));
  v[2] = pack(shr<kShift>(add(t0, u4)));
  v[3] = pack(shr<kShift>(add(t8, s6)));
  v[4] = pack(shr<kShift>(sub(t8, s6)));
  v[5] = pack(shr<kShift>(sub(t0, u4)));
  v[6] = pack(shr<kShift>(sub(t3, u2)));
  v[7] = pack(shr<kShift>(sub(t7, s1)));
}

// Residual rows (clamped to -256..255) of one block.
__attribute__((always_inline)) inline void idct(int16_t* block, __m128i* rows) {
  // The aligned load requires block to lie on a 16-byte boundary. Each row is cleared as soon as
  // it is in a register, which keeps the promise made by IdctFn.
  for (int i = 0; i < 8; ++i) {
    rows[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), _mm_setzero_si128());
  }
  // A pass works across lanes, so the row pass needs coefficient k of all rows in one register,
  // and the column pass needs whole rows again. After the second pass rows[r] is already a picture
  // row and no third transpose follows.
  transposeWords(rows);       // rows[k] = coefficient k of every row
  idctPass<false>(rows); // rows[k] = row result k of every row
  transposeWords(rows);       // rows[r] = row r's results
  idctPass<true>(rows);  // rows[r] = output row r
  // This is the range of clampResidual. It also keeps the 16-bit addition in idctAdd within
  // -256..510, so that it cannot wrap.
  const __m128i lo = _mm_set1_epi16(-256), hi = _mm_set1_epi16(255);
  for (int i = 0; i < 8; ++i) rows[i] = _mm_min_epi16(_mm_max_epi16(rows[i], lo), hi);
}

void idctPut(int16_t* block, uint8_t* dst, ptrdiff_t s) {
  // On true nothing more is done here, so the sparse path must by then have written dst and
  // cleared block.
  if (sparse::transform<false>(block, dst, s)) return;
  __m128i rows[8];
  idct(block, rows);
  // The unsigned pack turns negative residuals into 0. Both halves hold the same eight bytes and
  // the low one is stored.
  for (int i = 0; i < 8; ++i, dst += s) store8(dst, _mm_packus_epi16(rows[i], rows[i]));
}

void idctAdd(int16_t* block, uint8_t* dst, ptrdiff_t s) {
  if (sparse::transform<true>(block, dst, s)) return;
  __m128i rows[8];
  idct(block, rows);
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i, dst += s) {
    const __m128i p = _mm_unpacklo_epi8(load8(dst), zero);
    store8(dst, _mm_packus_epi16(_mm_add_epi16(p, rows[i]), zero));
  }
}

void rgb32Row(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width) {
  int x = 0;
  // A group reads eight luma and four samples of each chroma row and writes exactly 32 bytes, so
  // nothing past the row is touched. x stays a multiple of 8, which keeps x / 2 exact.
  for (; x + 8 <= width; x += 8, out += 32) {
    __m128i a, b;
    colour::bgra(colour::convert8(y + x, u + x / 2, v + x / 2), a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
  }
  // The remaining 0 to 7 pixels go through the portable routine. For width 20 two groups leave x =
  // 16, so it gets four pixels with chroma from offset 8.
  rgb32RowPortable(out, y + x, u + x / 2, v + x / 2, width - x);
}

}  // namespace

// rgb24Row is left alone, so initPortableDsp has to fill the table first. initAvx2Dsp must come
// later, or its transforms would be replaced by these. No processor check is made, because this
// branch is built only where SSE2 is part of the target.
bool initSse2Dsp(VideoDsp& dsp) {
  dsp.rgb32Row = rgb32Row;
  dsp.idctPut = idctPut;
  dsp.idctAdd = idctAdd;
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
// The table is not touched, so the routines already in it stay in use.
bool initSse2Dsp(VideoDsp&) { return false; }
}  // namespace mv::videodec

#endif
