// 8x8 inverse transform on the Chen-Wang factorisation (IEEE 1180 accurate in 16-bit fixed
// point), and the portable prediction routines.
#include <algorithm>

#include "decoder_context.h"

namespace mv::videodec {
namespace {

constexpr int kW1 = 2841;  // 2048 * sqrt(2) * cos(1 * pi / 16)
// The others follow the same formula with their own index. Index 4 would give exactly 2048, which
// is why that coefficient is scaled by a shift instead.
constexpr int kW2 = 2676;
constexpr int kW3 = 2408;
constexpr int kW5 = 1609;
constexpr int kW6 = 1108;
constexpr int kW7 = 565;

// (181 x a + 128) >> 8 without overflowing 32 bits for any a: split a into its high part and
// its low 8 bits (181 x 2^8 x high is exact, the low part carries the rounding).
inline int scale181(int a) { return 181 * (a >> 8) + ((181 * (a & 255) + 128) >> 8); }
// Row results kept in 16 bits as the fixed-point design assumes (only damaged streams reach it).
inline int clampRow(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// The same limits as in dcOnlyValue and in the SSE2 idct; the builds must agree on them.
inline int clampResidual(int v) { return v < -256 ? -256 : v > 255 ? 255 : v; }
inline uint8_t clampPixel(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void idctRowPortable(const int16_t* in, int* out) {
  int x1 = in[4] << 11, x2 = in[6], x3 = in[2], x4 = in[1], x5 = in[7], x6 = in[5], x7 = in[3];
  // With only in[0] set, (in[0] * 2048 + 128) >> 8 reduces to in[0] * 8. For in[0] from -4096 to
  // 4095 clampRow would change nothing, so the shortcut gives the full path's result.
  if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
    int v = in[0] * 8;
    for (int i = 0; i < 8; ++i) out[i] = v;
    return;
  }
  // The 128 rounds the final >> 8. Scaling by 2048 and shifting by 8 leaves the row results 8
  // times too large, three fraction bits that the column pass removes.
  int x0 = (in[0] * 2048) + 128;
  // A rotation with three multiplies instead of four: x4 becomes kW1 * x4 + kW7 * x5 and x5
  // becomes kW7 * x4 - kW1 * x5. The shared product in x8 must be taken before x4 is overwritten.
  int x8 = kW7 * (x4 + x5);
  x4 = x8 + (kW1 - kW7) * x4;
  x5 = x8 - (kW1 + kW7) * x5;
  x8 = kW3 * (x6 + x7);
  x6 = x8 - (kW3 - kW5) * x6;
  x7 = x8 - (kW3 + kW5) * x7;

  x8 = x0 + x1;
  x0 -= x1;
  x1 = kW6 * (x3 + x2);
  x2 = x1 - (kW2 + kW6) * x2;
  x3 = x1 + (kW2 - kW6) * x3;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;

  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  // 181 / 256 approximates 1 / sqrt(2). The order matters: x3 has already absorbed the old x2, and
  // x2 must read x4 before the next line replaces it.
  x2 = scale181(x4 + x5);
  x4 = scale181(x4 - x5);

  out[0] = clampRow((x7 + x1) >> 8);
  out[1] = clampRow((x3 + x2) >> 8);
  out[2] = clampRow((x0 + x4) >> 8);
  out[3] = clampRow((x8 + x6) >> 8);
  out[4] = clampRow((x8 - x6) >> 8);
  out[5] = clampRow((x0 - x4) >> 8);
  out[6] = clampRow((x3 - x2) >> 8);
  out[7] = clampRow((x7 - x1) >> 8);
}

// All eight inputs are read into locals before anything is written, which is what allows the
// transform to run in place.
void idctColumnPortable(int* blk) {
  int x1 = blk[8 * 4] * 256, x2 = blk[8 * 6], x3 = blk[8 * 2], x4 = blk[8 * 1], x5 = blk[8 * 7],
      x6 = blk[8 * 5], x7 = blk[8 * 3];
  // (256 * b + 8192) >> 14 equals (b + 32) >> 6. A block with DC 10 arrives here as 80 and gives
  // 112 >> 6 = 1, the same as dcOnlyValue(10).
  if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
    int v = clampResidual((blk[0] + 32) >> 6);
    for (int i = 0; i < 8; ++i) blk[8 * i] = v;
    return;
  }
  int x0 = (blk[0] * 256) + 8192;
  // The products lose three bits here, rounded by the 4, to save headroom in 32 bits. That matches
  // the DC scale of 256 above, which is 2048 / 8.
  int x8 = kW7 * (x4 + x5) + 4;
  x4 = (x8 + (kW1 - kW7) * x4) >> 3;
  x5 = (x8 - (kW1 + kW7) * x5) >> 3;
  x8 = kW3 * (x6 + x7) + 4;
  x6 = (x8 - (kW3 - kW5) * x6) >> 3;
  x7 = (x8 - (kW3 + kW5) * x7) >> 3;

  x8 = x0 + x1;
  x0 -= x1;
  x1 = kW6 * (x3 + x2) + 4;
  x2 = (x1 - (kW2 + kW6) * x2) >> 3;
  x3 = (x1 + (kW2 - kW6) * x3) >> 3;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;

  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = scale181(x4 + x5);
  x4 = scale181(x4 - x5);

  // The shift by 14 takes out the scale of 256 and a further 64, of which 8 came from the row
  // pass. The net gain on DC is 1/8.
  blk[8 * 0] = clampResidual((x7 + x1) >> 14);
  blk[8 * 1] = clampResidual((x3 + x2) >> 14);
  blk[8 * 2] = clampResidual((x0 + x4) >> 14);
  blk[8 * 3] = clampResidual((x8 + x6) >> 14);
  blk[8 * 4] = clampResidual((x8 - x6) >> 14);
  blk[8 * 5] = clampResidual((x0 - x4) >> 14);
  blk[8 * 6] = clampResidual((x3 - x2) >> 14);
  blk[8 * 7] = clampResidual((x7 - x1) >> 14);
}

namespace {

void idct(int16_t* block, int* out) {
  // The block may be cleared only after the row pass has read it; the column pass works on out
  // alone.
  for (int r = 0; r < 8; ++r) idctRowPortable(block + 8 * r, out + 8 * r);
  for (int i = 0; i < 64; ++i) block[i] = 0;
  for (int c = 0; c < 8; ++c) idctColumnPortable(out + c);
}

void idctPutC(int16_t* block, uint8_t* dst, ptrdiff_t stride) {
  int t[64];
  idct(block, t);
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int c = 0; c < 8; ++c) dst[c] = clampPixel(t[8 * r + c]);
}

void idctAddC(int16_t* block, uint8_t* dst, ptrdiff_t stride) {
  int t[64];
  idct(block, t);
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int c = 0; c < 8; ++c) dst[c] = clampPixel(dst[c] + t[8 * r + c]);
}

void dcPutC(uint8_t* dst, ptrdiff_t stride, int value) {
  uint8_t v = clampPixel(value);
  for (int r = 0; r < 8; ++r, dst += stride) std::fill(dst, dst + 8, v);
}

void dcAddC(uint8_t* dst, ptrdiff_t stride, int value) {
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int c = 0; c < 8; ++c) dst[c] = clampPixel(dst[c] + value);
}

// Rounds halves upwards, exactly as _mm_avg_epu8 does in the SSE2 build.
inline uint8_t avg(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

template <int N>
void predictFull(uint8_t* dst, const uint8_t* src, ptrdiff_t stride) {
  for (int r = 0; r < N; ++r, dst += stride, src += stride) std::copy(src, src + N, dst);
}
template <int N>
void predictH(uint8_t* dst, const uint8_t* src, ptrdiff_t stride) {
  // src[c + 1] reaches one column right of the block, and predictV likewise reads one row below
  // it.
  for (int r = 0; r < N; ++r, dst += stride, src += stride)
    for (int c = 0; c < N; ++c) dst[c] = avg(src[c], src[c + 1]);
}
template <int N>
void predictV(uint8_t* dst, const uint8_t* src, ptrdiff_t stride) {
  for (int r = 0; r < N; ++r, dst += stride, src += stride)
    for (int c = 0; c < N; ++c) dst[c] = avg(src[c], src[c + stride]);
}
// Both halves: two rounded steps, the horizontal averages of both rows first.
template <int N>
void predictHV(uint8_t* dst, const uint8_t* src, ptrdiff_t stride) {
  // Reads N + 1 rows of N + 1 samples, 17 by 17 for the large block.
  for (int r = 0; r < N; ++r, dst += stride, src += stride)
    for (int c = 0; c < N; ++c)
      dst[c] = avg(avg(src[c], src[c + 1]), avg(src[c + stride], src[c + stride + 1]));
}

}  // namespace

// Fills every entry of the table, so it has to run before the other init functions, which replace
// only the routines they have and would otherwise be overwritten.
void initPortableDsp(VideoDsp& dsp) {
  dsp.idctPut = idctPutC;
  dsp.idctAdd = idctAddC;
  dsp.dcPut = dcPutC;
  dsp.dcAdd = dcAddC;
  dsp.predict[0][0] = predictFull<16>;
  dsp.predict[0][1] = predictH<16>;
  dsp.predict[0][2] = predictV<16>;
  dsp.predict[0][3] = predictHV<16>;
  dsp.predict[1][0] = predictFull<8>;
  dsp.predict[1][1] = predictH<8>;
  dsp.predict[1][2] = predictV<8>;
  dsp.predict[1][3] = predictHV<8>;
  dsp.rgb32Row = rgb32RowPortable;
  dsp.rgb24Row = rgb24RowPortable;
}

}  // namespace mv::videodec
