// Forward DCT and quantisation of the picture's 8x8 blocks, one MCU row at a time. The routine is
// chosen once by processor features; both give the same coefficients.
#pragma once

#include <array>
#include <cstdint>

namespace jpeg {

// Zigzag position k -> natural (row-major) index.
inline constexpr std::array<uint8_t, 64> kNaturalOrder{
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// 64 quantised coefficients in natural order; bit k of nonZero is set when the coefficient at
// zigzag position k (k >= 1) is not zero.
struct Block {
  uint64_t nonZero;
  int16_t coef[64];
};

struct PlanarPicture {
  const uint8_t* y;
  const uint8_t* cb;
  const uint8_t* cr;
  int width;  // of Y; the chroma planes are half as wide and half as high
  const float* lumMultiplier;     // natural order, 1 / (8 s(r) s(c) q)
  const float* chromaMultiplier;
};

// Transforms MCU row mcuRow: for each MCU the Y, Cb and Cr blocks (chroma repeated 2x2 to full
// size), written to out in that order.
using TransformRowFn = void (*)(const PlanarPicture& p, int mcuRow, int mcusPerRow, Block* out);

TransformRowFn chooseTransformRow();
void transformRowPortable(const PlanarPicture& p, int mcuRow, int mcusPerRow, Block* out);
#if defined(__x86_64__) || defined(__i386__)
void transformRowAvx2(const PlanarPicture& p, int mcuRow, int mcusPerRow, Block* out);
#endif

// Zigzag bits of the non-zero coefficients of natural row r, from a byte of per-column flags.
extern const std::array<std::array<uint64_t, 256>, 8> kZigzagRowBits;

}  // namespace jpeg
