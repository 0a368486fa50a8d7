#include "block_transform.h"

#include <cmath>

namespace jpeg {
namespace {

std::array<std::array<uint64_t, 256>, 8> makeZigzagRowBits() {
  std::array<uint8_t, 64> zigzagOf{};
  for (int k = 0; k < 64; ++k) zigzagOf[kNaturalOrder[static_cast<std::size_t>(k)]] = static_cast<uint8_t>(k);
  std::array<std::array<uint64_t, 256>, 8> t{};
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 256; ++b) {
      uint64_t m = 0;
      for (int c = 0; c < 8; ++c)
        if (b & (1 << c)) m |= uint64_t{1} << zigzagOf[static_cast<std::size_t>(r * 8 + c)];
      t[static_cast<std::size_t>(r)][static_cast<std::size_t>(b)] = m & ~uint64_t{1};
    }
  return t;
}

// Floating-point Arai-Agui-Nakajima forward DCT along the first index, for each of the eight
// lanes of the second.
inline void aanLanes(float (&d)[8][8]) {
  for (int c = 0; c < 8; ++c) {
    const float tmp0 = d[0][c] + d[7][c];
    const float tmp7 = d[0][c] - d[7][c];
    const float tmp1 = d[1][c] + d[6][c];
    const float tmp6 = d[1][c] - d[6][c];
    const float tmp2 = d[2][c] + d[5][c];
    const float tmp5 = d[2][c] - d[5][c];
    const float tmp3 = d[3][c] + d[4][c];
    const float tmp4 = d[3][c] - d[4][c];

    float tmp10 = tmp0 + tmp3;
    const float tmp13 = tmp0 - tmp3;
    float tmp11 = tmp1 + tmp2;
    float tmp12 = tmp1 - tmp2;
    d[0][c] = tmp10 + tmp11;
    d[4][c] = tmp10 - tmp11;
    const float z1 = (tmp12 + tmp13) * 0.707106781f;
    d[2][c] = tmp13 + z1;
    d[6][c] = tmp13 - z1;

    tmp10 = tmp4 + tmp5;
    tmp11 = tmp5 + tmp6;
    tmp12 = tmp6 + tmp7;
    const float z5 = (tmp10 - tmp12) * 0.382683433f;
    const float z2 = 0.541196100f * tmp10 + z5;
    const float z4 = 1.306562965f * tmp12 + z5;
    const float z3 = tmp11 * 0.707106781f;
    const float z11 = tmp7 + z3;
    const float z13 = tmp7 - z3;
    d[5][c] = z13 + z2;
    d[3][c] = z13 - z2;
    d[1][c] = z11 + z4;
    d[7][c] = z11 - z4;
  }
}

// in holds the block transposed (in[x][y]): rows are transformed first, then columns.
void transformBlock(float (&in)[8][8], const float* multiplier, Block& out) {
  aanLanes(in);  // lane y: the DCT of row y, as in[u][y]
  float t[8][8];
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) t[y][u] = in[u][y];
  aanLanes(t);  // lane u: the DCT of column u, as t[v][u]

  const float* f = &t[0][0];
  uint64_t mask = 0;
  for (int r = 0; r < 8; ++r) {
    unsigned rowBits = 0;
    for (int c = 0; c < 8; ++c) {
      const int n = r * 8 + c;
      // Nearest integer, halves away from zero: truncate |q| + 0.5, then give it q's sign.
      const float q = f[n] * multiplier[n];
      const int ia = static_cast<int>(std::fabs(q) + 0.5f);
      out.coef[n] = static_cast<int16_t>(q < 0 ? -ia : ia);
      rowBits |= (ia != 0 ? 1u : 0u) << c;
    }
    mask |= kZigzagRowBits[static_cast<std::size_t>(r)][rowBits];
  }
  out.nonZero = mask;
}

}  // namespace

const std::array<std::array<uint64_t, 256>, 8> kZigzagRowBits = makeZigzagRowBits();

void transformRowPortable(const PlanarPicture& p, int mcuRow, int mcusPerRow, Block* out) {
  const int w = p.width;
  const int cw = w / 2;
  float d[8][8];
  for (int mx = 0; mx < mcusPerRow; ++mx) {
    // Y as it stands, loaded transposed (d[x][y]) and centred on zero.
    const uint8_t* src = p.y + static_cast<std::size_t>(mcuRow * 8) * static_cast<std::size_t>(w) + mx * 8;
    for (int y = 0; y < 8; ++y, src += w)
      for (int x = 0; x < 8; ++x) d[x][y] = static_cast<float>(src[x]) - 128.0f;
    transformBlock(d, p.lumMultiplier, *out++);
    // Cb and Cr at full size: every sample repeated twice across and every row twice down.
    for (const uint8_t* plane : {p.cb, p.cr}) {
      const uint8_t* c = plane + static_cast<std::size_t>(mcuRow * 4) * static_cast<std::size_t>(cw) + mx * 4;
      for (int y = 0; y < 8; ++y) {
        const uint8_t* row = c + static_cast<std::size_t>(y >> 1) * static_cast<std::size_t>(cw);
        for (int x = 0; x < 8; ++x) d[x][y] = static_cast<float>(row[x >> 1]) - 128.0f;
      }
      transformBlock(d, p.chromaMultiplier, *out++);
    }
  }
}

TransformRowFn chooseTransformRow() {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(MV_JPEG_PORTABLE_ONLY)
  if (__builtin_cpu_supports("avx2")) return transformRowAvx2;
#endif
  return transformRowPortable;
}

}  // namespace jpeg
