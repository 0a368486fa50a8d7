// The block transform on eight float lanes at a time: one register holds a row of a block.
#include "block_transform.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define MV_AVX2 __attribute__((target("avx2")))

namespace jpeg {
namespace {

MV_AVX2 inline void transpose8(__m256 (&r)[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
  const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
  const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
  const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
  const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
  r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// The same butterflies as the portable routine, in the same order (no fused multiply-add, so
// both round alike).
MV_AVX2 inline void aan(__m256 (&d)[8]) {
  const __m256 tmp0 = _mm256_add_ps(d[0], d[7]);
  const __m256 tmp7 = _mm256_sub_ps(d[0], d[7]);
  const __m256 tmp1 = _mm256_add_ps(d[1], d[6]);
  const __m256 tmp6 = _mm256_sub_ps(d[1], d[6]);
  const __m256 tmp2 = _mm256_add_ps(d[2], d[5]);
  const __m256 tmp5 = _mm256_sub_ps(d[2], d[5]);
  const __m256 tmp3 = _mm256_add_ps(d[3], d[4]);
  const __m256 tmp4 = _mm256_sub_ps(d[3], d[4]);

  __m256 tmp10 = _mm256_add_ps(tmp0, tmp3);
  const __m256 tmp13 = _mm256_sub_ps(tmp0, tmp3);
  __m256 tmp11 = _mm256_add_ps(tmp1, tmp2);
  __m256 tmp12 = _mm256_sub_ps(tmp1, tmp2);
  d[0] = _mm256_add_ps(tmp10, tmp11);
  d[4] = _mm256_sub_ps(tmp10, tmp11);
  const __m256 z1 = _mm256_mul_ps(_mm256_add_ps(tmp12, tmp13), _mm256_set1_ps(0.707106781f));
  d[2] = _mm256_add_ps(tmp13, z1);
  d[6] = _mm256_sub_ps(tmp13, z1);

  tmp10 = _mm256_add_ps(tmp4, tmp5);
  tmp11 = _mm256_add_ps(tmp5, tmp6);
  tmp12 = _mm256_add_ps(tmp6, tmp7);
  const __m256 z5 = _mm256_mul_ps(_mm256_sub_ps(tmp10, tmp12), _mm256_set1_ps(0.382683433f));
  const __m256 z2 = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.541196100f), tmp10), z5);
  const __m256 z4 = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(1.306562965f), tmp12), z5);
  const __m256 z3 = _mm256_mul_ps(tmp11, _mm256_set1_ps(0.707106781f));
  const __m256 z11 = _mm256_add_ps(tmp7, z3);
  const __m256 z13 = _mm256_sub_ps(tmp7, z3);
  d[5] = _mm256_add_ps(z13, z2);
  d[3] = _mm256_sub_ps(z13, z2);
  d[1] = _mm256_add_ps(z11, z4);
  d[7] = _mm256_sub_ps(z11, z4);
}

// Quantises the transformed block d[v] (lanes u, natural order) into out.
MV_AVX2 inline void quantise(const __m256 (&d)[8], const float* multiplier, Block& out) {
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  const __m256 half = _mm256_set1_ps(0.5f);
  uint64_t mask = 0;
  __m256i prev = _mm256_setzero_si256();
  for (int v = 0; v < 8; ++v) {
    // Nearest integer, halves away from zero: truncate |q| + 0.5, then give it q's sign.
    const __m256 q = _mm256_mul_ps(d[v], _mm256_loadu_ps(multiplier + v * 8));
    const __m256 a = _mm256_andnot_ps(signBit, q);
    const __m256i ia = _mm256_cvttps_epi32(_mm256_add_ps(a, half));
    const __m256i r = _mm256_sign_epi32(ia, _mm256_castps_si256(q));
    const unsigned zero = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(ia, _mm256_setzero_si256()))));
    mask |= kZigzagRowBits[static_cast<std::size_t>(v)][~zero & 0xFFu];
    if (v & 1) {
      // Two rows of int32 to sixteen int16 in order.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(prev, r), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.coef + (v - 1) * 8), packed);
    } else {
      prev = r;
    }
  }
  out.nonZero = mask;
}

// rows[y] holds row y of the centred block (lanes x).
MV_AVX2 inline void transformBlock(__m256 (&d)[8], const float* multiplier, Block& out) {
  transpose8(d);  // d[x], lanes y
  aan(d);         // d[u], lanes y: the row transforms
  transpose8(d);  // d[y], lanes u
  aan(d);         // d[v], lanes u: the column transforms, natural order
  quantise(d, multiplier, out);
}

// The Cb and Cr blocks of one MCU. Both are their 4x4 samples repeated 2x2, so their eight row
// transforms come down to four distinct rows each: lanes 0..3 hold Cb's rows, 4..7 Cr's, and
// every input column stands twice. Each lane sees the operations of the full-size transform on
// the same values, so the coefficients are those of transformBlock.
MV_AVX2 inline void transformChromaPair(const uint8_t* cb, const uint8_t* cr, std::size_t stride,
                                        const float* multiplier, Block& outCb, Block& outCr) {
  int32_t rows[8];
  for (int i = 0; i < 4; ++i) {
    __builtin_memcpy(&rows[i], cb + static_cast<std::size_t>(i) * stride, 4);
    __builtin_memcpy(&rows[4 + i], cr + static_cast<std::size_t>(i) * stride, 4);
  }
  const __m256i packed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows));
  const __m256i low = _mm256_set1_epi32(0xFF);
  __m256 d[8];
  for (int j = 0; j < 4; ++j) {
    const __m256i column = _mm256_and_si256(_mm256_srli_epi32(packed, 8 * j), low);
    d[2 * j] = _mm256_sub_ps(_mm256_cvtepi32_ps(column), _mm256_set1_ps(128.0f));
    d[2 * j + 1] = d[2 * j];
  }
  aan(d);         // d[u], lanes: Cb rows 0..3, Cr rows 0..3
  transpose8(d);  // lanes u: Cb rows 0..3 in d[0..3], Cr rows in d[4..7]
  for (int c = 0; c < 2; ++c) {
    __m256 e[8];
    for (int y = 0; y < 8; ++y) e[y] = d[4 * c + (y >> 1)];
    aan(e);  // e[v], lanes u: the column transforms
    quantise(e, multiplier, c == 0 ? outCb : outCr);
  }
}

MV_AVX2 inline __m256 loadRow8(const uint8_t* p) {
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b)), _mm256_set1_ps(128.0f));
}

}  // namespace

MV_AVX2 void transformRowAvx2(const PlanarPicture& p, int mcuRow, int mcusPerRow, Block* out) {
  const int w = p.width;
  const int cw = w / 2;
  __m256 d[8];
  const uint8_t* yRow = p.y + static_cast<std::size_t>(mcuRow * 8) * static_cast<std::size_t>(w);
  const uint8_t* cbRow = p.cb + static_cast<std::size_t>(mcuRow * 4) * static_cast<std::size_t>(cw);
  const uint8_t* crRow = p.cr + static_cast<std::size_t>(mcuRow * 4) * static_cast<std::size_t>(cw);
  for (int mx = 0; mx < mcusPerRow; ++mx) {
    for (int y = 0; y < 8; ++y) d[y] = loadRow8(yRow + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + mx * 8);
    transformBlock(d, p.lumMultiplier, *out++);
    transformChromaPair(cbRow + mx * 4, crRow + mx * 4, static_cast<std::size_t>(cw), p.chromaMultiplier, out[0],
                        out[1]);
    out += 2;
  }
}

}  // namespace jpeg

#endif
