// Both writers of a picture description. The macroblock texture syntax is shared; the two
// differ in the macroblock type codes, where the AC prediction flag sits, the chroma DC size
// code, the vector differences (this format clamps, the standard wraps) and the headers.
#include "videoenc/dual_writer.h"

#include <algorithm>
#include <cstdlib>

#include "videodec/video_tables.h"
#include "videoenc/bit_writer.h"

namespace mv::videoenc {
namespace {

namespace t = mv::videodec::tables;

void putVlc(BitWriter& w, t::Vlc v) { w.put(v.code, v.length); }

// The standard's macroblock type and chroma pattern codes: intra of an I-VOP, inter and intra
// of a P-VOP, indexed by cbpc.
constexpr t::Vlc kStdMcbpcIntraI[4] = {{0b1, 1}, {0b001, 3}, {0b010, 3}, {0b011, 3}};
constexpr t::Vlc kStdMcbpcInterP[4] = {{0b1, 1}, {0b0011, 4}, {0b0010, 4}, {0b000101, 6}};
constexpr t::Vlc kStdMcbpcIntraP[4] = {
    {0b00011, 5}, {0b00000100, 8}, {0b00000011, 8}, {0b0000011, 7}};

// Code lookup for (intra, last, run, level) -> table index, or -1.
struct CoefIndex {
  // Levels 1 to 27 and runs 0 to 63 can be looked up; -1 marks a combination that has no code of
  // its own.
  int16_t index[2][2][64][28];
  CoefIndex() {
    for (auto& a : index)
      for (auto& b : a)
        for (auto& c : b)
          for (auto& d : c) d = -1;
    for (int intra = 0; intra < 2; ++intra) {
      const auto& tab = intra ? t::kIntraCoef : t::kInterCoef;
      for (int i = 0; i < t::kCoefCodeCount; ++i)
        index[intra][tab[i].last][tab[i].run][tab[i].level] = static_cast<int16_t>(i);
    }
  }
  // The range check also serves the escape attempts in putCoefficient, which may pass a level of 0
  // or less, or a negative run, after subtracting the table maximum.
  int find(int intra, int last, int run, int level) const {
    if (run < 0 || run > 63 || level <= 0 || level > 27) return -1;
    return index[intra][last][run][level];
  }
};
const CoefIndex& coefIndex() {
  static const CoefIndex c;
  return c;
}

// Tries four forms in turn: the direct code, an escape with the level reduced, an escape with the
// run reduced, and an escape with fixed-length fields. The sign is a separate bit in the first
// three, so the lookups work on the magnitude.
void putCoefficient(BitWriter& w, bool intra, const Coefficient& c) {
  const auto& tab = intra ? t::kIntraCoef : t::kInterCoef;
  const CoefIndex& ix = coefIndex();
  const int last = c.last ? 1 : 0;
  const int run = c.run;
  const int mag = std::abs(c.level);
  const uint32_t sign = c.level < 0 ? 1 : 0;
  int i = ix.find(intra, last, run, mag);
  if (i >= 0) {
    w.put(tab[i].code, tab[i].length);
    w.putBit(sign);
    return;
  }
  putVlc(w, t::kCoefEscape);
  // Level escape: the code for the level minus the largest one the table has for this last and
  // run. If that maximum were 3, a level of -5 would go out as the code for 2 with sign bit 1. A
  // maximum of 0 would only repeat the lookup that has just failed.
  const int lmax = t::kMaxLevel[intra][last][run];
  if (lmax && (i = ix.find(intra, last, run, mag - lmax)) >= 0) {
    w.putBit(0);
    w.put(tab[i].code, tab[i].length);
    w.putBit(sign);
    return;
  }
  // Run escape: the run is lowered by the longest coded run for this level plus one. With a
  // maximum of 10, run 12 is sent as run 1. The test against 64 keeps large magnitudes from
  // indexing past the table.
  const int rmax = mag < 64 ? t::kMaxRun[intra][last][mag] : 0;
  if ((i = ix.find(intra, last, run - rmax - 1, mag)) >= 0) {
    w.put(0b10, 2);
    w.put(tab[i].code, tab[i].length);
    w.putBit(sign);
    return;
  }
  // Fixed-length form: last, six bits of run, then the level as 12-bit two's complement between
  // two marker bits. A level of -3 becomes 0xFFD; the level must lie in -2048..2047 to survive the
  // mask.
  w.put(0b11, 2);
  w.putBit(static_cast<uint32_t>(last));
  w.put(static_cast<uint32_t>(run), 6);
  w.putBit(1);
  w.put(static_cast<uint32_t>(c.level) & 0xFFF, 12);
  w.putBit(1);
}

void putCoefficients(BitWriter& w, bool intra, const BlockDesc& b) {
  for (int i = 0; i < b.count; ++i) putCoefficient(w, intra, b.coefs[i]);
}

// Number of bits in the magnitude: 0 gives 0, -5 gives 3, 255 gives 8 and 256 gives 9.
int dcSize(int diff) {
  int a = std::abs(diff), s = 0;
  while (a) {
    ++s;
    a >>= 1;
  }
  return s;
}

// A negative difference is offset so that its top bit is 0, which tells it from a positive one of
// the same size. With size 3, 5 is written as 101 and -5 as -5 + 8 - 1 = 2, that is 010. Size 0
// has no bits at all.
void putDcDiff(BitWriter& w, int diff, int size) {
  if (size == 0) return;
  const uint32_t v = diff > 0 ? static_cast<uint32_t>(diff)
                              : static_cast<uint32_t>(diff + (1 << size) - 1);
  w.put(v, size);
}

// This format's and the standard's vector difference (motion code, sign, one residual bit).
void putVectorDiff(BitWriter& w, int d) {
  if (d == 0) {
    w.putBit(1);
    return;
  }
  // Each motion code covers two magnitudes and the residual bit picks one: 1 and 2 share code 1, 3
  // and 4 share code 2. For d = -5 the code is 3, the sign 1 and the residual 0.
  const int mag = std::abs(d);
  const int code = (mag - 1) / 2 + 1;
  putVlc(w, t::kMotionCode[code]);
  w.putBit(d < 0 ? 1 : 0);
  w.putBit(static_cast<uint32_t>((mag - 1) & 1));
}

// Expects at least four bytes, the first four being room for the header word, which counts in the
// length.
std::vector<uint8_t> storeLittleEndianWords(std::vector<uint8_t> bits, bool predicted) {
  while (bits.size() % 4) bits.push_back(0);
  // After padding, the length is a multiple of 4, so its two low bits are free for the picture
  // type and the marker. A predicted payload of 1000 bytes gets 1000 | 2 | 1 = 1003, stored as EB
  // 03 00 00 once the word is reversed.
  const uint32_t header = static_cast<uint32_t>(bits.size()) | (predicted ? 2u : 0u) | 1u;
  bits[0] = static_cast<uint8_t>(header >> 24);
  bits[1] = static_cast<uint8_t>(header >> 16);
  bits[2] = static_cast<uint8_t>(header >> 8);
  bits[3] = static_cast<uint8_t>(header);
  for (size_t i = 0; i < bits.size(); i += 4) {
    std::swap(bits[i], bits[i + 3]);
    std::swap(bits[i + 1], bits[i + 2]);
  }
  return bits;
}

}  // namespace

// Vector predictor of the standard: median of left, above and above-right; outside the
// picture 0, in the first row the left vector alone.
Vector predictVector(const std::vector<Vector>& v, int cols, int x, int y) {
  // Reads entries of the row above and the one to the left, so a caller that is still filling the
  // list must go row by row from the left.
  const Vector zero{};
  const Vector left = x > 0 ? v[y * cols + x - 1] : zero;
  if (y == 0) return left;
  const Vector above = v[(y - 1) * cols + x];
  const Vector aboveRight = x + 1 < cols ? v[(y - 1) * cols + x + 1] : zero;
  // Median without sorting: for 4, -2 and 10 it is max(-2, min(4, 10)) = 4.
  auto med = [](int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
  return Vector{med(left.x, above.x, aboveRight.x), med(left.y, above.y, aboveRight.y)};
}

// Later predictors use the clamped vectors, and the zeros of skipped and intra macroblocks, so the
// list is built in coding order. A picture that is not predicted yields zeros throughout.
std::vector<Vector> reconstructVectors(const PictureDesc& desc) {
  std::vector<Vector> v(desc.mbs.size());
  if (!desc.predicted) return v;
  for (int y = 0; y < desc.mbRows; ++y) {
    for (int x = 0; x < desc.mbCols; ++x) {
      const MacroblockDesc& mb = desc.mbs[y * desc.mbCols + x];
      if (mb.mode != MbMode::Inter) continue;
      const Vector p = predictVector(v, desc.mbCols, x, y);
      v[y * desc.mbCols + x] = Vector{std::clamp(p.x + mb.mvdx, -31, 31),
                                      std::clamp(p.y + mb.mvdy, -31, 31)};
    }
  }
  return v;
}

// Writes the quantiser and then the macroblocks in order. In a picture that is not predicted,
// every macroblock must be Intra, because the type code chosen there carries no mode.
std::vector<uint8_t> writePayload(const PictureDesc& desc) {
  if (desc.qp == 0) return writeGreyPayload(desc.greyLevel);
  BitWriter w;
  w.put(0, 32);  // header word, filled in below
  w.put(static_cast<uint32_t>(desc.qp), 5);
  for (const MacroblockDesc& mb : desc.mbs) {
    if (desc.predicted) {
      if (mb.mode == MbMode::Skipped) {
        w.putBit(1);
        continue;
      }
      w.putBit(0);
    }
    const bool intra = mb.mode == MbMode::Intra;
    const int cbpc = mb.cbp & 3;
    if (desc.predicted) {
      for (const auto& c : t::kMcbpcPredictedPicture)
        if (c.intra == (intra ? 1 : 0) && c.cbpc == cbpc) w.put(c.code, c.length);
    } else {
      for (const auto& c : t::kMcbpcIntraPicture)
        if (c.cbpc == cbpc) w.put(c.code, c.length);
    }
    const int cbpy = (mb.cbp >> 2) & 15;
    // Inter macroblocks use the luma pattern inverted: with all four luma blocks coded, cbpy 15
    // selects entry 0, while intra uses entry 15.
    putVlc(w, t::kCbpy[intra ? cbpy : cbpy ^ 15]);
    if (intra) {
      for (int b = 0; b < 6; ++b) {
        const BlockDesc& blk = mb.blocks[b];
        const int size = dcSize(blk.dcDiff);
        // Chroma blocks take the luma size table here too, and the AC prediction flag sits between
        // the size code and the difference bits of each block; TwinWriter::picture differs on both
        // points.
        putVlc(w, t::kDcSizeLuma[size]);
        w.putBit(blk.acPred ? 1 : 0);
        putDcDiff(w, blk.dcDiff, size);
        if (mb.cbp & (32 >> b)) putCoefficients(w, true, blk);
      }
    } else {
      putVectorDiff(w, mb.mvdx);
      putVectorDiff(w, mb.mvdy);
      for (int b = 0; b < 6; ++b)
        if (mb.cbp & (32 >> b)) putCoefficients(w, false, mb.blocks[b]);
    }
  }
  w.alignZero();
  return storeLittleEndianWords(std::move(w.bytes()), desc.predicted);
}

// The zero byte after the header word holds the 5-bit quantiser field, and 0 there marks a grey
// frame. The level follows in the next byte of the bitstream, which lands at payload offset 6
// after the word swap.
std::vector<uint8_t> writeGreyPayload(uint8_t level) {
  std::vector<uint8_t> bits(8, 0);
  bits[5] = level;
  return storeLittleEndianWords(std::move(bits), false);
}

// Reversing a word twice restores it, so the same call also turns big-endian words back. One to
// three trailing bytes would stay as they are.
std::vector<uint8_t> toBigEndianWords(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(payload);
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    std::swap(out[i], out[i + 3]);
    std::swap(out[i + 1], out[i + 2]);
  }
  return out;
}

// Rounds up to whole macroblocks: 360 becomes 368, 352 stays.
TwinWriter::TwinWriter(int width, int height)
    : width_((width + 15) / 16 * 16), height_((height + 15) / 16 * 16) {}

namespace {
constexpr int kTimeResolution = 25;
constexpr int kTimeBits = 5;  // bits for 0 .. kTimeResolution - 1
}  // namespace

std::vector<uint8_t> TwinWriter::header() const {
  BitWriter w;
  w.put(0x00000100, 32);  // video object
  w.put(0x00000120, 32);  // video object layer
  w.putBit(0);            // random_accessible_vol
  w.put(1, 8);            // video_object_type_indication: simple
  w.putBit(0);            // is_object_layer_identifier
  w.put(1, 4);            // aspect_ratio_info: square
  w.putBit(0);            // vol_control_parameters
  w.put(0, 2);            // rectangular
  // The single 1 bits without a field name are marker bits, which keep long zero runs from
  // imitating a start code.
  w.putBit(1);
  w.put(kTimeResolution, 16);
  w.putBit(1);
  w.putBit(0);  // fixed_vop_rate
  w.putBit(1);
  w.put(static_cast<uint32_t>(width_), 13);
  w.putBit(1);
  w.put(static_cast<uint32_t>(height_), 13);
  w.putBit(1);
  w.putBit(0);  // interlaced
  w.putBit(1);  // obmc_disable
  w.putBit(0);  // sprite_enable
  w.putBit(0);  // not_8_bit
  w.putBit(0);  // quant_type: H.263
  w.putBit(1);  // complexity_estimation_disable
  w.putBit(1);  // resync_marker_disable
  w.putBit(0);  // data_partitioned
  w.putBit(0);  // scalability
  w.stuffing();
  return std::move(w.bytes());
}

// The frame counter moves on only when a VOP is produced, so a refused description takes up no
// time in the stream.
bool TwinWriter::picture(const PictureDesc& desc, std::vector<uint8_t>& out) {
  out.clear();
  if (desc.qp == 0) return false;
  for (const MacroblockDesc& mb : desc.mbs)
    if (mb.mode == MbMode::Intra)
      for (int b = 1; b < 6; ++b)
        if (mb.blocks[b].acPred != mb.blocks[0].acPred) return false;

  BitWriter w;
  w.put(0x000001B6, 32);
  w.put(desc.predicted ? 1 : 0, 2);
  const int seconds = frame_ / kTimeResolution;
  const int prevSeconds = frame_ ? (frame_ - 1) / kTimeResolution : 0;
  // One 1 bit for each full second begun since the previous VOP. Frame 25 has seconds 1 and
  // prevSeconds 0, so it writes one bit and then a time increment of 0; frame 26 writes none and
  // an increment of 1.
  for (int i = prevSeconds; i < seconds; ++i) w.putBit(1);  // modulo_time_base
  w.putBit(0);
  w.putBit(1);
  w.put(static_cast<uint32_t>(frame_ % kTimeResolution), kTimeBits);
  w.putBit(1);
  w.putBit(1);  // vop_coded
  if (desc.predicted) w.putBit(0);  // vop_rounding_type
  w.put(0, 3);                      // intra_dc_vlc_thr
  w.put(static_cast<uint32_t>(desc.qp), 5);
  if (desc.predicted) w.put(2, 3);  // vop_fcode_forward

  const std::vector<Vector> vectors = reconstructVectors(desc);
  for (int y = 0; y < desc.mbRows; ++y) {
    for (int x = 0; x < desc.mbCols; ++x) {
      const MacroblockDesc& mb = desc.mbs[y * desc.mbCols + x];
      if (desc.predicted) {
        if (mb.mode == MbMode::Skipped) {
          w.putBit(1);
          continue;
        }
        w.putBit(0);
      }
      const bool intra = mb.mode == MbMode::Intra;
      const int cbpc = mb.cbp & 3;
      const int cbpy = (mb.cbp >> 2) & 15;
      if (!desc.predicted) {
        putVlc(w, kStdMcbpcIntraI[cbpc]);
      } else {
        putVlc(w, intra ? kStdMcbpcIntraP[cbpc] : kStdMcbpcInterP[cbpc]);
      }
      if (intra) w.putBit(mb.blocks[0].acPred ? 1 : 0);
      putVlc(w, t::kCbpy[intra ? cbpy : cbpy ^ 15]);
      if (intra) {
        for (int b = 0; b < 6; ++b) {
          const BlockDesc& blk = mb.blocks[b];
          const int size = dcSize(blk.dcDiff);
          putVlc(w, b < 4 ? t::kDcSizeLuma[size] : t::kDcSizeChroma[size]);
          putDcDiff(w, blk.dcDiff, size);
          // The standard wants a marker bit after differences longer than 8 bits, that is from
          // magnitude 256 up.
          if (size > 8) w.putBit(1);
          if (mb.cbp & (32 >> b)) putCoefficients(w, true, blk);
        }
      } else {
        const Vector v = vectors[y * desc.mbCols + x];
        const Vector p = predictVector(vectors, desc.mbCols, x, y);
        // The difference is taken from the clamped vector rather than from mvdx: with predictor 30
        // and mvdx 10 the vector is 31, so 1 is written. Both operands lie in -31..31, so the
        // result stays within -62..62 and needs no wrapping at fcode 2.
        putVectorDiff(w, v.x - p.x);
        putVectorDiff(w, v.y - p.y);
        for (int b = 0; b < 6; ++b)
          if (mb.cbp & (32 >> b)) putCoefficients(w, false, mb.blocks[b]);
      }
    }
  }
  w.stuffing();
  out = std::move(w.bytes());
  ++frame_;
  return true;
}

}  // namespace mv::videoenc
