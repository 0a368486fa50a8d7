// Abstract description of one coded picture of the card format: macroblock modes, patterns,
// prediction flags, DC differences, coefficient triples and vector differences. The dual writer
// turns it into this format's payload and into a standard MPEG-4 Visual elementary stream.
#pragma once

#include <cstdint>
#include <vector>

namespace mv::videoenc {

struct Coefficient {
  uint8_t last;  // 1 on the block's final coefficient
  uint8_t run;   // zeros before it in scan order
  int16_t level; // nonzero
};

struct BlockDesc {
  bool acPred = false;  // intra blocks (the standard's stream needs one value per macroblock)
  int16_t dcDiff = 0;   // intra blocks: DC level difference
  uint8_t count = 0;    // coefficients in `coefs`; their block's cbp bit must be set iff count > 0
  Coefficient coefs[64]{};
};

enum class MbMode : uint8_t { Skipped, Inter, Intra };

struct MacroblockDesc {
  MbMode mode = MbMode::Intra;
  uint8_t cbp = 0;       // bit 5 = Y0 .. bit 2 = Y3, bit 1 = Cb, bit 0 = Cr
  int8_t mvdx = 0;       // vector difference in this format (half samples, -64..64)
  int8_t mvdy = 0;
  BlockDesc blocks[6];
};

struct PictureDesc {
  bool predicted = false;
  int qp = 1;               // 0: grey frame
  uint8_t greyLevel = 0;    // qp 0 only
  int mbCols = 0;
  int mbRows = 0;
  std::vector<MacroblockDesc> mbs;  // mbCols * mbRows, row by row
};

// The coded block pattern the coefficient lists imply.
inline uint8_t cbpOf(const MacroblockDesc& mb) {
  uint8_t cbp = 0;
  for (int b = 0; b < 6; ++b)
    if (mb.blocks[b].count) cbp |= static_cast<uint8_t>(32 >> b);
  return cbp;
}

}  // namespace mv::videoenc
