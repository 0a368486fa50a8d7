// Macroblock layer: modes, patterns, motion vectors, intra DC/AC prediction, coefficients and
// reconstruction into the current planes.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "bit_reader.h"
#include "decoder_context.h"
#include "videodec/video_tables.h"

namespace mv::videodec {
namespace {

namespace t = tables;

// Lookup tables on a fixed window of bits; every bit pattern maps to some entry.
struct Entry {
  uint8_t length;
  uint8_t value;
};
// The run, level and last flag of one coefficient code; last ends the block.
struct CoefEntry {
  uint8_t length;
  uint8_t last;
  uint8_t run;
  uint8_t level;  // 0: escape code
};

constexpr int kCoefBits = 12;
constexpr int kMotionBits = 12;
// DC size codes longer than this have no entry in the table and are skipped when it is built.
constexpr int kDcBits = 11;

// Each table is indexed by a peek of its full width, after which the reader skips just the length
// found in the entry. One look-up thus resolves a code of variable length.
struct Lookups {
  Entry mcbpcI[8];    // value: cbpc
  Entry mcbpcP[16];   // value: intra << 2 | cbpc
  Entry cbpy[64];
  Entry motion[1 << kMotionBits];
  Entry dcSize[1 << kDcBits];
  CoefEntry coef[2][1 << kCoefBits];  // [intra]
};

// Stores the entry at every index that starts with the code, so the bits after it don't matter.
// With bits 6, code 3 and length 2, the shift is 4 and indexes 48 to 63 are filled. The length
// must not exceed bits, or the shift turns negative.
template <size_t N>
void fill(Entry (&tab)[N], int bits, uint32_t code, int length, uint8_t value) {
  int shift = bits - length;
  for (uint32_t i = 0; i < (1u << shift); ++i)
    tab[(code << shift) | i] = Entry{static_cast<uint8_t>(length), value};
}

// Tables are first filled with a default of nonzero length, then overwritten by the real codes. A
// pattern without a code therefore still moves the reader forward.
Lookups buildLookups() {
  Lookups l{};
  for (auto& e : l.mcbpcI) e = {3, 0};
  for (const auto& c : t::kMcbpcIntraPicture) fill(l.mcbpcI, 3, c.code, c.length, c.cbpc);
  for (auto& e : l.mcbpcP) e = {4, 0};
  for (const auto& c : t::kMcbpcPredictedPicture)
    fill(l.mcbpcP, 4, c.code, c.length, static_cast<uint8_t>(c.intra << 2 | c.cbpc));
  for (auto& e : l.cbpy) e = {6, 0};
  for (int v = 0; v < 16; ++v) fill(l.cbpy, 6, t::kCbpy[v].code, t::kCbpy[v].length, v);
  for (auto& e : l.motion) e = {kMotionBits, 0};
  for (int m = 0; m <= 32; ++m)
    fill(l.motion, kMotionBits, t::kMotionCode[m].code, t::kMotionCode[m].length, m);
  for (auto& e : l.dcSize) e = {kDcBits, 0};
  for (int s = 0; s <= 12; ++s)
    if (t::kDcSizeLuma[s].length <= kDcBits)
      fill(l.dcSize, kDcBits, t::kDcSizeLuma[s].code, t::kDcSizeLuma[s].length, s);
  for (int intra = 0; intra < 2; ++intra) {
    auto& tab = l.coef[intra];
    // An unassigned pattern reads as a last coefficient of level 1, which ends the block instead
    // of running on through damaged data.
    for (auto& e : tab) e = CoefEntry{kCoefBits, 1, 0, 1};
    const auto& codes = intra ? t::kIntraCoef : t::kInterCoef;
    for (const auto& c : codes) {
      int shift = kCoefBits - c.length;
      for (uint32_t i = 0; i < (1u << shift); ++i)
        tab[(uint32_t{c.code} << shift) | i] = CoefEntry{c.length, c.last, c.run, c.level};
    }
    // Level 0 is what decodeCoefficients tests to recognise the escape, so no ordinary code may
    // carry it.
    int shift = kCoefBits - t::kCoefEscape.length;
    for (uint32_t i = 0; i < (1u << shift); ++i)
      tab[(uint32_t{t::kCoefEscape.code} << shift) | i] =
          CoefEntry{t::kCoefEscape.length, 0, 0, 0};
  }
  return l;
}

// Built on the first call and read-only afterwards, so all decoders share one copy; C++ makes the
// initialisation of a local static thread-safe.
const Lookups& lookups() {
  static const Lookups l = buildLookups();
  return l;
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
inline int16_t saturate(int v) { return static_cast<int16_t>(clampInt(v, -2048, 2047)); }

// The blocks are kept apart from the reader: the transforms are handed the blocks' memory, and a
// context whose memory is handed out keeps its reader in memory too, stored and read back
// around every call.
struct MacroblockContext {
  VideoDecoder& d;
  BitReader br;
  const Lookups& lk;
  // Six blocks that must be all zero before coefficients are decoded into them, because
  // decodeCoefficients writes just the positions it reaches.
  int16_t (*blocks)[64];
};

// Decodes one block's coefficients into blk (dequantised). Returns true when a coefficient
// other than raster position 0 was written.
template <bool kIntra>
bool decodeCoefficients(MacroblockContext& m, int16_t* blk, const uint8_t* scan, int pos) {
  // A copy of the reader for the loop: its state stays in registers instead of being stored and
  // read back around each coefficient's table look-up.
  BitReader br = m.br;
  const CoefEntry* tab = m.lk.coef[kIntra ? 1 : 0];
  const int twoQp = m.d.twoQp;
  // A level becomes 2 * qp * level + offset, where the offset is qp made odd. For qp 8 the offset
  // is 7, so level 3 gives 16 * 3 + 7 = 55, and level -3 gives -55.
  const int q = m.d.offset;
  bool ac = false;
  for (;;) {
    // The code and its sign bit in one window.
    const uint32_t window = br.peek(kCoefBits + 1);
    CoefEntry e = tab[window >> 1];
    int last, run, level;
    bool negative;
    if (e.level != 0) {
      last = e.last;
      run = e.run;
      level = e.level;
      // The window holds 13 bits with the code at the top, so the sign lies right below it: for a
      // code of length 4, bits 12 to 9 are the code and bit 8 is the sign.
      negative = (window >> (kCoefBits - e.length)) & 1;
      br.skip(e.length + 1);
    } else {
      br.skip(e.length);
      // The bits after the escape choose its form: 0 raises the level of a second code, 10
      // lengthens its run, and 11 introduces fixed-length fields. The first form is one bit long,
      // hence the skip of 1 after a peek of 2.
      uint32_t mode = br.peek(2);
      if (mode < 2) {
        br.skip(1);
        CoefEntry c = tab[br.peek(kCoefBits)];
        br.skip(c.length);
        last = c.last;
        run = c.run;
        // The escaped level continues above the largest one the table has for this last flag and
        // run.
        level = c.level + t::kMaxLevel[kIntra][last][run];
        negative = br.bit();
      } else if (mode == 2) {
        br.skip(2);
        CoefEntry c = tab[br.peek(kCoefBits)];
        br.skip(c.length);
        last = c.last;
        level = c.level;
        run = c.run + t::kMaxRun[kIntra][last][level] + 1;
        negative = br.bit();
      } else {
        br.skip(2);
        uint32_t v = br.read(21);  // last, run(6), marker, level(12), marker
        last = static_cast<int>(v >> 20);
        run = static_cast<int>((v >> 14) & 63);
        level = static_cast<int>((v >> 1) & 0xFFF);
        // Sign-extends the 12-bit field, so 0xFFE becomes -2; sign and magnitude are then split to
        // share the dequantisation below.
        if (level & 0x800) level -= 0x1000;
        negative = level < 0;
        level = std::abs(level);
      }
    }
    pos += run;
    // Runs in damaged data can carry pos past 63. The mask keeps the write inside the block, and
    // the test below then ends the loop: pos 60 with run 10 gives 70, which writes at scan
    // position 6 and stops.
    int index = scan[pos & 63];
    int value = level ? twoQp * level + q : 0;
    blk[index] = saturate(negative ? -value : value);
    ac |= index != 0;
    ++pos;
    if (last || pos >= 64) break;
  }
  // Without this the caller would go on reading from the start of the block.
  m.br = br;
  return ac;
}

// Adds a predictor to a dequantised coefficient as the sum of their quantised levels would be.
inline int16_t addPredicted(int value, int predictor, int q) {
  int a = value > 0 ? value - q : value < 0 ? value + q : 0;
  int b = predictor > 0 ? predictor - q : predictor < 0 ? predictor + q : 0;
  int s = a + b;
  return saturate(s > 0 ? s + q : s < 0 ? s - q : 0);
}

// A macroblock word holds x in its low byte, a flag in bit 8 that marks it as not intra, and y in
// the top seven bits. Intra is the word 0, which also reads as a zero vector.
inline int vectorX(uint16_t word) { return static_cast<int8_t>(word & 0xFF); }
inline int vectorY(uint16_t word) { return static_cast<int16_t>(word) >> 9; }

inline int median(int a, int b, int c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// A nonzero table value is followed by a sign and one more magnitude bit: value 3 with that bit
// set gives 2 * 2 + 1 + 1 = 6. Value 0 has neither bit.
int decodeVectorComponent(MacroblockContext& m, int predictor) {
  BitReader& br = m.br;
  Entry e = m.lk.motion[br.peek(kMotionBits)];
  br.skip(e.length);
  int diff = 0;
  if (e.value != 0) {
    bool negative = br.bit();
    int r = static_cast<int>(br.bit());
    diff = (e.value - 1) * 2 + r + 1;
    if (negative) diff = -diff;
  }
  // In half samples, so a vector reaches at most 16 samples outside the picture, which the
  // extended borders must cover.
  return clampInt(predictor + diff, -31, 31);
}

// Neighbour of an intra block for DC/AC prediction: which macroblock (0 current, 1 left,
// 2 above, 3 above-left) and which of its blocks.
struct Neighbour {
  uint8_t mb;
  uint8_t block;
};
// Indexed by block: 0 to 3 are luma in raster order, 4 is Cb and 5 is Cr. Block 1, for example,
// has block 0 of the same macroblock on its left.
constexpr Neighbour kLeft[6] = {{1, 1}, {0, 0}, {1, 3}, {0, 2}, {1, 4}, {1, 5}};
constexpr Neighbour kAboveLeft[6] = {{3, 3}, {2, 2}, {1, 1}, {0, 0}, {3, 4}, {3, 5}};
constexpr Neighbour kAbove[6] = {{2, 2}, {2, 3}, {0, 0}, {0, 1}, {2, 4}, {2, 5}};

// Blocks must be decoded in order, since later luma blocks predict from records that earlier ones
// have just stored in cur. The caller has to set this macroblock's word to 0 for its neighbours to
// use those records.
void decodeIntraMacroblock(MacroblockContext& m, int mbx, int mby, int cbp, uint8_t* luma,
                           uint8_t* cb, uint8_t* cr) {
  VideoDecoder& d = m.d;
  BitReader& br = m.br;
  const ptrdiff_t stride = d.stride;
  const ptrdiff_t strides[6] = {stride, stride, stride, stride, d.chromaStride, d.chromaStride};
  const uint16_t* info = d.mbInfo + mby * d.mbInfoStride + mbx;
  // Two rows of records alternate by the parity of mby, so the row above survives while this one
  // is written.
  BlockPrediction* cur = d.predRows[mby & 1] + mbx * 6;
  BlockPrediction* rows[4] = {cur, nullptr, nullptr, nullptr};
  // Records are stored for intra macroblocks alone, so a nonzero word means the record is stale.
  // The border words are nonzero too, which keeps these pointers from being used outside the
  // picture.
  if (info[-1] == 0) rows[1] = cur - 6;
  BlockPrediction* above = d.predRows[(mby & 1) ^ 1] + mbx * 6;
  if (info[-d.mbInfoStride] == 0) rows[2] = above;
  if (info[-d.mbInfoStride - 1] == 0) rows[3] = above - 6;

  uint8_t* dst[6] = {luma, luma + 8, luma + 8 * stride, luma + 8 * stride + 8, cb, cr};
  for (int b = 0; b < 6; ++b) {
    const int comp = b < 4 ? 0 : 1;
    const BlockPrediction& def = d.defaults[comp];
    auto pick = [&](Neighbour n) -> const BlockPrediction& {
      return rows[n.mb] ? rows[n.mb][n.block] : def;
    };
    const BlockPrediction& a = pick(kLeft[b]);
    const BlockPrediction& bl = pick(kAboveLeft[b]);
    const BlockPrediction& c = pick(kAbove[b]);

    Entry size = m.lk.dcSize[br.peek(kDcBits)];
    br.skip(size.length);
    // This bit sits between the size code and the difference bits, so the reading order matters.
    const bool acPred = br.bit();
    int diff = 0;
    if (size.value) {
      uint32_t v = br.read(size.value);
      // A leading 1 bit means a positive difference, a leading 0 a negative one. For size 3, the
      // bits 101 give 5, and 010 give 2 - 7 = -5.
      diff = (v >> (size.value - 1)) ? static_cast<int>(v)
                                     : static_cast<int>(v) - ((1 << size.value) - 1);
    }
    // Predicts along the direction of smaller DC change. With left 1000, above-left 1008 and above
    // 1200, 8 < 192 selects the block above; a tie selects the left one.
    const bool fromAbove = std::abs(a.dc - bl.dc) < std::abs(bl.dc - c.dc);
    const BlockPrediction& p = fromAbove ? c : a;
    // Levels can be added without rescaling because qp is fixed for the whole picture.
    const int level = clampInt(p.dcLevel + diff, -2048, 2047);

    int16_t* blk = m.blocks[b];
    blk[0] = saturate(level * d.dcScaler[comp]);
    bool ac = false;
    if (cbp & (32 >> b)) {
      const uint8_t* scan = !acPred    ? t::kZigzag.data()
                            : fromAbove ? t::kAlternateHorizontal.data()
                                        : t::kAlternateVertical.data();
      // Starts at 1 because the DC coefficient has already been decoded.
      ac = decodeCoefficients<true>(m, blk, scan, 1);
    }
    // Applies even to a block without coded coefficients, where the predictor is added to zeros;
    // the full transform is then needed.
    if (acPred) {
      if (fromAbove) {
        for (int i = 1; i < 8; ++i) blk[i] = addPredicted(blk[i], p.row[i - 1], d.offset);
      } else {
        for (int i = 1; i < 8; ++i) blk[8 * i] = addPredicted(blk[8 * i], p.col[i - 1], d.offset);
      }
      ac = true;
    }
    // Stored after prediction, so that it carries on to later blocks, and before the transform,
    // which may change the block.
    BlockPrediction& rec = cur[b];
    rec.dc = blk[0];
    rec.dcLevel = static_cast<int16_t>(level);
    for (int i = 1; i < 8; ++i) {
      rec.row[i - 1] = blk[i];
      rec.col[i - 1] = blk[8 * i];
    }
    if (ac) {
      d.dsp.idctPut(blk, dst[b], strides[b]);
    } else {
      d.dsp.dcPut(dst[b], strides[b], dcOnlyValue(blk[0]));
      // The other 63 coefficients are still zero, so this restores the block for its next use.
      blk[0] = 0;
    }
  }
}

}  // namespace

void decodeMacroblocks(VideoDecoder& d, bool predicted, const uint8_t* bits, size_t length) {
  // Aligned for the SSE2 transforms, which use aligned loads and stores.
  alignas(16) int16_t blocks[6][64] = {};
  // Reading starts after the 32-bit header word and the five bits of qp.
  MacroblockContext m{d, BitReader(bits, length, 4 * 8 + 5), lookups(), blocks};
  BitReader& br = m.br;
  const ptrdiff_t stride = d.stride;
  const PlaneSet& curPlanes = d.planes[d.current];
  const PlaneSet& refPlanes = d.planes[d.reference];
  const ptrdiff_t cstride = d.chromaStride;
  const ptrdiff_t strides[6] = {stride, stride, stride, stride, cstride, cstride};

  for (int mby = 0; mby < d.mbRows; ++mby) {
    uint16_t* info = d.mbInfo + mby * d.mbInfoStride;
    for (int mbx = 0; mbx < d.mbCols; ++mbx) {
      const ptrdiff_t lumaPos = (16 * mby) * stride + 16 * mbx;
      const ptrdiff_t chromaPos = (8 * mby) * cstride + 8 * mbx;
      uint8_t* luma = curPlanes.luma + lumaPos;
      uint8_t* cb = curPlanes.cb + chromaPos;
      uint8_t* cr = curPlanes.cr + chromaPos;
      // The reference and the picture under way of the next macroblock row are asked for a row
      // ahead: with dozens of streams decoded in turn, neither is in the cache any more, and
      // every row of a predicted block would wait on memory. One line covers four macroblocks
      // of luma and eight of chroma.
      if (predicted && mby + 1 < d.mbRows) {
        if ((mbx & 3) == 0) {
          const ptrdiff_t below = lumaPos + 16 * stride;
          for (int r = 0; r < 16; ++r) {
            __builtin_prefetch(refPlanes.luma + below + r * stride);
            __builtin_prefetch(curPlanes.luma + below + r * stride, 1);
          }
        }
        if ((mbx & 7) == 0) {
          const ptrdiff_t below = chromaPos + 8 * cstride;
          for (int r = 0; r < 8; ++r) {
            __builtin_prefetch(refPlanes.cb + below + r * cstride);
            __builtin_prefetch(refPlanes.cr + below + r * cstride);
            __builtin_prefetch(curPlanes.cb + below + r * cstride, 1);
            __builtin_prefetch(curPlanes.cr + below + r * cstride, 1);
          }
        }
      }

      bool intra = true;
      int cbpc;
      if (predicted) {
        if (br.bit()) {  // not coded: the reference area as it is
          d.dsp.predict[0][0](luma, refPlanes.luma + lumaPos, stride);
          d.dsp.predict[1][0](cb, refPlanes.cb + chromaPos, cstride);
          d.dsp.predict[1][0](cr, refPlanes.cr + chromaPos, cstride);
          // Not intra, with a zero vector, so that neighbours neither use its DC/AC records nor
          // predict a motion from it.
          info[mbx] = 0x0100;
          continue;
        }
        Entry e = m.lk.mcbpcP[br.peek(4)];
        br.skip(e.length);
        intra = e.value >> 2;
        cbpc = e.value & 3;
      } else {
        Entry e = m.lk.mcbpcI[br.peek(3)];
        br.skip(e.length);
        cbpc = e.value;
      }
      Entry y = m.lk.cbpy[br.peek(6)];
      br.skip(y.length);
      // Predicted macroblocks carry the luma pattern inverted: a table value of 3 means 12.
      int cbpy = intra ? y.value : y.value ^ 15;
      // Bit 5 stands for block 0 and bit 0 for block 5, matching the 32 >> b tests.
      const int cbp = cbpy << 2 | cbpc;

      if (intra) {
        info[mbx] = 0;
        decodeIntraMacroblock(m, mbx, mby, cbp, luma, cb, cr);
        continue;
      }

      // The words have a border column on both sides, so the first and last macroblocks of a row
      // need no special case.
      const uint16_t left = info[mbx - 1];
      const uint16_t above = info[mbx - d.mbInfoStride];
      const uint16_t aboveRight = info[mbx + 1 - d.mbInfoStride];
      const int mvx = decodeVectorComponent(
          m, median(vectorX(left), vectorX(above), vectorX(aboveRight)));
      const int mvy = decodeVectorComponent(
          m, median(vectorY(left), vectorY(above), vectorY(aboveRight)));
      // For the vector (-3, 5) this gives 0xFD | 0x100 | 0xA00 = 0x0BFD, which vectorX and vectorY
      // turn back into -3 and 5.
      info[mbx] = static_cast<uint16_t>((mvx & 0xFF) | 0x100 | ((mvy & 0x7F) << 9));

      // The shift rounds down and the low bit adds the half sample, also for negative vectors: -3
      // is -2 whole samples plus a half, or -1.5.
      const uint8_t* src = refPlanes.luma + lumaPos + (mvy >> 1) * stride + (mvx >> 1);
      d.dsp.predict[0][(mvy & 1) << 1 | (mvx & 1)](luma, src, stride);
      // Halves the vector for chroma and moves quarter positions to a half sample: 5 becomes 3,
      // and -3 becomes -1.
      const int cx = (mvx >> 1) | (mvx & 1);
      const int cy = (mvy >> 1) | (mvy & 1);
      const ptrdiff_t cpos = chromaPos + (cy >> 1) * cstride + (cx >> 1);
      const int cmode = (cy & 1) << 1 | (cx & 1);
      d.dsp.predict[1][cmode](cb, refPlanes.cb + cpos, cstride);
      d.dsp.predict[1][cmode](cr, refPlanes.cr + cpos, cstride);

      if (cbp == 0) continue;
      uint8_t* dst[6] = {luma, luma + 8, luma + 8 * stride, luma + 8 * stride + 8, cb, cr};
      for (int b = 0; b < 6; ++b) {
        if (!(cbp & (32 >> b))) continue;
        int16_t* blk = m.blocks[b];
        // Starts at 0, as the DC of a predicted block is coded like its other coefficients. A
        // block with nothing beyond raster position 0 takes the cheaper DC path.
        if (decodeCoefficients<false>(m, blk, t::kZigzag.data(), 0)) {
          d.dsp.idctAdd(blk, dst[b], strides[b]);
        } else {
          d.dsp.dcAdd(dst[b], strides[b], dcOnlyValue(blk[0]));
          blk[0] = 0;
        }
      }
    }
  }
}

}  // namespace mv::videodec
