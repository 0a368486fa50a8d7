// The inverse transform of the blocks most intra pictures are made of: coefficients in the first
// row alone or in the first column alone. With one pass reduced to copies, the block is one
// portable row (or column) transform spread over all eight rows (or columns): the same values as
// the full transform, at a fraction of its cost. SSE2, for the SSE2 and AVX2 builds.
#pragma once

#include <emmintrin.h>

#include <cstring>

#include "decoder_context.h"

namespace mv::videodec::sparse {

enum class Shape { FirstRow, FirstColumn, Other };

inline __m128i loadRow(const int16_t* block, int r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
}

inline Shape shapeOf(const int16_t* block) {
  __m128i below = loadRow(block, 1);
  for (int r = 2; r < 8; ++r) below = _mm_or_si128(below, loadRow(block, r));
  const __m128i zero = _mm_setzero_si128();
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(below, zero)) == 0xFFFF) return Shape::FirstRow;
  // Everything but element 0 of each row.
  const __m128i notFirst = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  __m128i right = _mm_and_si128(loadRow(block, 0), notFirst);
  for (int r = 1; r < 8; ++r) right = _mm_or_si128(right, _mm_and_si128(loadRow(block, r), notFirst));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(right, zero)) == 0xFFFF) return Shape::FirstColumn;
  return Shape::Other;
}

inline void clear(int16_t* block) {
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * r), zero);
}

// Eight residuals of -256..255 as 16-bit lanes.
inline __m128i residuals(const int* v) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4));
  const __m128i r = _mm_packs_epi32(lo, hi);
  return _mm_min_epi16(_mm_max_epi16(r, _mm_set1_epi16(-256)), _mm_set1_epi16(255));
}

inline void putRow(uint8_t* dst, __m128i residual16) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(residual16, residual16));
}
inline void addRow(uint8_t* dst, __m128i residual16) {
  const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), _mm_setzero_si128());
  putRow(dst, _mm_add_epi16(p, residual16));
}

// First row alone: the columns see one input each, so every output row is the row transform
// rounded as the column pass rounds a lone value.
inline void firstRowResiduals(const int16_t* block, __m128i& out) {
  int row[8];
  idctRowPortable(block, row);
  int v[8];
  for (int c = 0; c < 8; ++c) v[c] = (row[c] + 32) >> 6;
  out = residuals(v);
}

// First column alone: every row is a lone value spread by the row pass, so all columns are the
// same column transform; out[r] is output row r's residual.
inline void firstColumnResiduals(const int16_t* block, int (&out)[64]) {
  for (int r = 0; r < 8; ++r) out[8 * r] = block[8 * r] * 8;
  idctColumnPortable(out);
}

// The put and add of a sparse block; false for a block of another shape (left untouched).
template <bool kAdd>
inline bool transform(int16_t* block, uint8_t* dst, ptrdiff_t stride) {
  const Shape shape = shapeOf(block);
  if (shape == Shape::Other) return false;
  if (shape == Shape::FirstRow) {
    __m128i r;
    firstRowResiduals(block, r);
    for (int i = 0; i < 8; ++i, dst += stride) kAdd ? addRow(dst, r) : putRow(dst, r);
  } else {
    int column[64];
    firstColumnResiduals(block, column);
    for (int i = 0; i < 8; ++i, dst += stride) {
      const int v = column[8 * i] < -256 ? -256 : column[8 * i] > 255 ? 255 : column[8 * i];
      const __m128i r = _mm_set1_epi16(static_cast<short>(v));
      kAdd ? addRow(dst, r) : putRow(dst, r);
    }
  }
  clear(block);
  return true;
}

}  // namespace mv::videodec::sparse
