// Writers of a picture description: the card format's payload, and its twin in the standard
// MPEG-4 Visual Simple-profile syntax (VOL: rectangular, quant_type 0, resync markers off, size
// rounded to 16; VOP: rounding type 0, intra_dc_vlc_thr 0, fcode 2) that a standard decoder
// decodes to the same picture wherever the two formats agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "videoenc/picture_desc.h"

namespace mv::videoenc {

// Largest payload the card stores for one picture.
inline constexpr size_t kMaxPayloadBytes = 42992;

// The payload as the card stores it: header word (length, picture type, byte-order marker),
// then the bitstream, padded to whole 32-bit words, every word stored little-endian.
std::vector<uint8_t> writePayload(const PictureDesc& desc);

// A grey frame (quantiser 0) of the given level.
std::vector<uint8_t> writeGreyPayload(uint8_t level);

// The same payload stored big-endian word by word (bitstream byte order).
std::vector<uint8_t> toBigEndianWords(const std::vector<uint8_t>& payload);

// Vectors the description gives each macroblock (this format's clamped reconstruction), in
// half samples; skipped and intra macroblocks hold 0.
struct Vector {
  int x = 0;
  int y = 0;
};
std::vector<Vector> reconstructVectors(const PictureDesc& desc);
// Vector predictor for macroblock (x, y) from the vectors of the earlier macroblocks: median of
// left, above and above-right; 0 outside the picture; the left vector alone in the first row.
Vector predictVector(const std::vector<Vector>& vectors, int mbCols, int x, int y);

class TwinWriter {
 public:
  TwinWriter(int width, int height);
  // Visual object and video object layer headers.
  std::vector<uint8_t> header() const;
  // One VOP. False when the description cannot be expressed exactly (ac_pred differing inside
  // a macroblock, grey frames); `out` is then empty.
  bool picture(const PictureDesc& desc, std::vector<uint8_t>& out);

 private:
  int width_;
  int height_;
  int frame_ = 0;
};

}  // namespace mv::videoenc
