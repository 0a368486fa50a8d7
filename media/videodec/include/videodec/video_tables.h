// Code tables of the card video format, shared by the decoder, the encoder and the test writer.
#pragma once

#include <array>
#include <cstdint>

namespace mv::videodec::tables {

// One variable-length code: `code` holds the `length` low bits, sent most significant first.
struct Vlc {
  uint16_t code;
  uint8_t length;
};

// One texture coefficient code (the sign bit follows it in the stream).
struct CoefCode {
  uint16_t code;
  uint8_t length;
  uint8_t last;
  uint8_t run;
  uint8_t level;
};

inline constexpr int kCoefCodeCount = 102;
inline constexpr Vlc kCoefEscape{0x3, 7};

// Macroblock type and chroma pattern of this format (not the standard's codes).
struct McbpcCode {
  uint16_t code;
  uint8_t length;
  uint8_t intra;  // 1 = intra macroblock
  uint8_t cbpc;   // bit 1 = Cb, bit 0 = Cr
};
extern const std::array<McbpcCode, 4> kMcbpcIntraPicture;
extern const std::array<McbpcCode, 8> kMcbpcPredictedPicture;

// Luma coded pattern, indexed by the intra meaning (bit 3 = Y0 .. bit 0 = Y3).
extern const std::array<Vlc, 16> kCbpy;
// Motion code magnitude 0..32 (a sign bit follows every nonzero code).
extern const std::array<Vlc, 33> kMotionCode;
// Intra DC size codes 0..12: luminance (this format uses it for chroma too) and chrominance.
extern const std::array<Vlc, 13> kDcSizeLuma;
extern const std::array<Vlc, 13> kDcSizeChroma;

extern const std::array<CoefCode, kCoefCodeCount> kIntraCoef;
extern const std::array<CoefCode, kCoefCodeCount> kInterCoef;

// Largest level for (last, run) and largest run for (last, level) of a coefficient table; the
// escape modes add them. Index [intra][last][run or level]; 0 where the table has no code.
extern const uint8_t (&kMaxLevel)[2][2][64];
extern const uint8_t (&kMaxRun)[2][2][64];

// Scans: position in scan order -> raster index in the 8x8 block.
extern const std::array<uint8_t, 64> kZigzag;
extern const std::array<uint8_t, 64> kAlternateHorizontal;
extern const std::array<uint8_t, 64> kAlternateVertical;

// Intra DC scaler by quantiser 0..31 (entry 0 unused).
extern const std::array<uint8_t, 32> kDcScalerLuma;
extern const std::array<uint8_t, 32> kDcScalerChroma;

}  // namespace mv::videodec::tables
