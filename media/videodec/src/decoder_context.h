// The decoder record and its table of inner routines (private to the decoder).
#pragma once

#include <cstddef>
#include <cstdint>

#include "videodec/video_decoder.h"

namespace mv::videodec {

inline constexpr int kLumaBorder = 16;
inline constexpr int kChromaBorder = 8;
inline constexpr size_t kScratchSize = 262140;  // largest length the header word can express
inline constexpr size_t kScratchPadding = 16;
inline constexpr int kMaxMacroblocks = 255;

// What later blocks need of a decoded intra block for DC and AC prediction.
struct BlockPrediction {
  int16_t dc;        // dequantised DC value F
  int16_t dcLevel;   // quantised DC level
  int16_t row[7];    // first-row coefficients 1..7 (dequantised)
  int16_t col[7];    // first-column coefficients 8, 16, .. 56 (dequantised)
};

using PredictFn = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t stride);
// Inverse transform of block into dst; leaves the block cleared for the next use.
using IdctFn = void (*)(int16_t* block, uint8_t* dst, ptrdiff_t stride);

// Inner routines, chosen at creation by processor features.
struct VideoDsp {
  IdctFn idctPut;
  IdctFn idctAdd;
  // [0] 16x16, [1] 8x8; index (mvy & 1) << 1 | (mvx & 1).
  PredictFn predict[2][4];
  // Blocks whose only coefficient is DC: the transform gives one value for all 64 samples.
  void (*dcPut)(uint8_t* dst, ptrdiff_t stride, int value);
  void (*dcAdd)(uint8_t* dst, ptrdiff_t stride, int value);
  // One row of colour output: width pixels from a luma row and the chroma rows beside it (one
  // chroma sample for two pixels), as B, G, R, 0 (rgb32Row) or B, G, R (rgb24Row).
  using ColourRowFn = void (*)(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width);
  ColourRowFn rgb32Row;
  ColourRowFn rgb24Row;
};

// The transform's value for a block whose only nonzero coefficient is dc.
inline int dcOnlyValue(int dc) {
  int v = (dc + 4) >> 3;
  return v < -256 ? -256 : v > 255 ? 255 : v;
}

void initPortableDsp(VideoDsp& dsp);
void rgb32RowPortable(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width);
void rgb24RowPortable(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width);
// The two passes of the portable inverse transform: one row of coefficients to eight 32-bit row
// results, and one column (elements 8 apart) in place to residuals. The faster builds use them
// for the blocks whose coefficients lie in the first row or the first column alone.
void idctRowPortable(const int16_t* in, int* out);
void idctColumnPortable(int* column);
// Each replaces what it has a faster build of; false when this build or processor has none.
bool initSse2Dsp(VideoDsp& dsp);
bool initSsse3Dsp(VideoDsp& dsp);
bool initAvx2Dsp(VideoDsp& dsp);

// BT.601 studio range to RGB in 13-bit fixed point, the one conversion every build computes:
// l = kLuma (y - 16); r = (l + kRv (v - 128)) >> 13, g = (l - kGu (u - 128) - kGv (v - 128)) >> 13,
// b = (l + kBu (u - 128)) >> 13, each clamped to 0..255.
inline constexpr int kColourShift = 13;
inline constexpr int kLuma = 9535, kRv = 13074, kGu = 3203, kGv = 6660, kBu = 16531;

// One picture's planes, each with its border, laid out as an I420 picture of planeRows rows:
// cb = luma + stride * planeRows, cr = cb + chromaStride * planeRows / 2, so that a display can
// show them where they are.
struct PlaneSet {
  uint8_t* luma;  // top-left picture pixel; rows stride apart
  uint8_t* cb;    // top-left Cb pixel; rows chromaStride apart
  uint8_t* cr;    // top-left Cr pixel; rows chromaStride apart
};

struct OutputSettings {
  uint32_t format = 0;
  int bytesPerPixel = 0;
  int stride = 0;
  ptrdiff_t startOffset = 0;  // for bottom-up output: (height - 1) * -stride
  ptrdiff_t rowPairSkip = 0;
};

}  // namespace mv::videodec

struct VideoDecoder {
  int realWidth;
  int realHeight;
  int width;   // rounded up to 16
  int height;  // rounded up to 16
  int mbCols;
  int mbRows;
  int stride;        // internal stride of the luma rows
  int chromaStride;  // stride / 2: of the Cb and Cr rows
  int planeRows;     // luma rows of the I420 view of a plane set (picture, borders and a gap)

  mv::videodec::PlaneSet planes[3];
  int current;
  int reference;
  mv::videodec::PlaneSet filterPlanes;  // destination of VideoDecoderFilterPicture

  uint8_t* scratch;

  uint16_t* mbInfo;  // top-left picture macroblock; row stride mbInfoStride
  int mbInfoStride;
  mv::videodec::BlockPrediction* predRows[2];  // 6 records per macroblock
  mv::videodec::BlockPrediction defaults[2];   // luma, chroma

  int qp;
  int twoQp;
  int offset;
  int dcScaler[2];
  int lastQp;

  mv::videodec::OutputSettings output;
  // The picture of the last VideoDecoderDecodePlanes call (its planes, or a grey level when
  // shownGrey >= 0); hasShown is cleared by every other decode.
  mv::videodec::PlaneSet shown;
  int shownGrey;
  bool hasShown;
  void* ownBlock;
  mv::videodec::VideoDsp dsp;
};

namespace mv::videodec {

// Picture-level helpers shared by the entry points.
void setupPicture(VideoDecoder& d, int qp);
void extendBorders(VideoDecoder& d, const PlaneSet& p);
void decodeMacroblocks(VideoDecoder& d, bool predicted, const uint8_t* bits, size_t length);

// Post-filter of one picture from src planes into dst planes (same geometry).
void postFilterPicture(const VideoDecoder& d, const PlaneSet& src, const PlaneSet& dst, int qp);
// Post-filter of one plane; exposed for the filter's own tests.
void postFilterPlane(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, int width, int height,
                     int qp);

// Output of planes in the configured format, cropped to the real size.
void convertPicture(const VideoDecoder& d, const PlaneSet& p, uint8_t* output);
void fillPicture(const VideoDecoder& d, uint8_t level, uint8_t* output);
void copyRawPlanes(const VideoDecoder& d, const PlaneSet& p, uint8_t* output);
void fillRawPlanes(const VideoDecoder& d, uint8_t level, uint8_t* output);

}  // namespace mv::videodec
