// Builders of picture descriptions for the decoder tests: seeded random macroblock content with
// knobs for what the two decoders must agree on exactly.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "videoenc/dual_writer.h"
#include "videodec/video_tables.h"
#include "videoenc/picture_desc.h"

namespace mv::videodec::testing {

using videoenc::BlockDesc;
using videoenc::Coefficient;
using videoenc::MacroblockDesc;
using videoenc::MbMode;
using videoenc::PictureDesc;
using videoenc::Vector;

enum class VectorKind { Zero, FullSample, OneDirectionHalf, Any };

struct Content {
  bool ac = false;        // AC coefficients (else DC-only blocks)
  bool acPred = false;    // intra macroblocks with the AC prediction flag (randomly)
  bool escapes = false;   // levels and runs that need the escape modes
  VectorKind vectors = VectorKind::Zero;
  int skipPercent = 0;
  int intraPercent = 0;   // intra macroblocks inside P pictures
};

// Levels whose dequantised value stays near what real pictures give (|F| <= 320), where two
// accurate inverse transforms agree to one unit; larger ones leave the pixel range.
inline int levelLimit(int qp) { return std::max(4, 320 / (2 * qp)); }

inline void randomCoefficients(std::mt19937& rng, BlockDesc& b, int start, bool escapes,
                               int maxLevel) {
  b.count = 0;
  int pos = start;
  const int n = std::uniform_int_distribution<int>(1, 5)(rng);
  for (int i = 0; i < n && pos < 64; ++i) {
    int run = std::uniform_int_distribution<int>(0, escapes ? 20 : 6)(rng);
    if (pos + run > 63) run = 63 - pos;
    int level = std::uniform_int_distribution<int>(1, 3)(rng);
    if (escapes && (rng() % 4) == 0) level = std::uniform_int_distribution<int>(4, maxLevel)(rng);
    if (rng() & 1) level = -level;
    b.coefs[b.count++] = Coefficient{0, static_cast<uint8_t>(run), static_cast<int16_t>(level)};
    pos += run + 1;
  }
  b.coefs[b.count - 1].last = 1;
}

// Follows the DC prediction of a picture so that random DC levels stay inside the range real
// pictures give (a DC below 0 or above 2047 is clipped differently by different decoders).
class DcTracker {
 public:
  DcTracker(int cols, int rows, int qp)
      : cols_(cols), intra_(static_cast<size_t>(cols) * rows, 0), level_(intra_.size() * 6, 0) {
    scaler_[0] = videodec::tables::kDcScalerLuma[qp];
    scaler_[1] = videodec::tables::kDcScalerChroma[qp];
  }
  // Picks block b's DC difference of macroblock (x, y) as a small random step.
  int16_t next(std::mt19937& rng, int x, int y, int b) {
    static constexpr int kLeft[6][2] = {{-1, 1}, {0, 0}, {-1, 3}, {0, 2}, {-1, 4}, {-1, 5}};
    static constexpr int kAboveLeft[6][3] = {{-1, -1, 3}, {0, -1, 2}, {-1, 0, 1}, {0, 0, 0}, {-1, -1, 4}, {-1, -1, 5}};
    static constexpr int kAbove[6][3] = {{0, -1, 2}, {0, -1, 3}, {0, 0, 0}, {0, 0, 1}, {0, -1, 4}, {0, -1, 5}};
    const int comp = b < 4 ? 0 : 1;
    const int s = scaler_[comp];
    const int def = (1024 + s / 2) / s;
    intra_[y * cols_ + x] = 1;
    auto levelAt = [&](int dx, int dy, int blk) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || !intra_[ny * cols_ + nx]) return def;
      return level_[(ny * cols_ + nx) * 6 + blk];
    };
    const int a = levelAt(kLeft[b][0], 0, kLeft[b][1]);
    const int bl = levelAt(kAboveLeft[b][0], kAboveLeft[b][1], kAboveLeft[b][2]);
    const int c = levelAt(kAbove[b][0], kAbove[b][1], kAbove[b][2]);
    const int pred = std::abs(a * s - bl * s) < std::abs(bl * s - c * s) ? c : a;
    const int lo = 240 / s + 1, hi = 1800 / s;
    const int target = std::clamp(pred + std::uniform_int_distribution<int>(-3, 3)(rng), lo, hi);
    level_[(y * cols_ + x) * 6 + b] = target;
    return static_cast<int16_t>(target - pred);
  }

 private:
  int cols_;
  int scaler_[2];
  std::vector<uint8_t> intra_;
  std::vector<int> level_;
};

inline void randomIntra(std::mt19937& rng, MacroblockDesc& mb, const Content& c, int qp,
                        DcTracker& dc, int x, int y) {
  mb = MacroblockDesc{};
  mb.mode = MbMode::Intra;
  const bool acPred = c.acPred && (rng() & 1);
  const int maxLevel = levelLimit(qp);
  for (int b = 0; b < 6; ++b) {
    mb.blocks[b].acPred = acPred;
    mb.blocks[b].dcDiff = dc.next(rng, x, y, b);
    if (c.ac && (rng() % 3) != 0) randomCoefficients(rng, mb.blocks[b], 1, c.escapes, maxLevel);
  }
  mb.cbp = videoenc::cbpOf(mb);
}

inline Vector randomVector(std::mt19937& rng, VectorKind kind) {
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (kind) {
    case VectorKind::Zero:
      return {};
    case VectorKind::FullSample:  // luma and chroma on whole samples
      return {4 * r(-7, 7), 4 * r(-7, 7)};
    case VectorKind::OneDirectionHalf: {
      // One component zero: neither luma nor chroma needs the two-direction average.
      const int v = r(-31, 31);
      return (rng() & 1) ? Vector{v, 0} : Vector{0, v};
    }
    case VectorKind::Any:
      return {r(-31, 31), r(-31, 31)};
  }
  return {};
}

inline PictureDesc randomPicture(std::mt19937& rng, int width, int height, bool predicted,
                                 int qp, const Content& c) {
  PictureDesc d;
  d.predicted = predicted;
  d.qp = qp;
  d.mbCols = (width + 15) / 16;
  d.mbRows = (height + 15) / 16;
  d.mbs.resize(static_cast<size_t>(d.mbCols) * d.mbRows);
  std::vector<Vector> vectors(d.mbs.size());
  DcTracker dc(d.mbCols, d.mbRows, qp);
  const int maxLevel = levelLimit(qp);
  for (int y = 0; y < d.mbRows; ++y) {
    for (int x = 0; x < d.mbCols; ++x) {
      MacroblockDesc& mb = d.mbs[y * d.mbCols + x];
      const int roll = static_cast<int>(rng() % 100);
      if (!predicted || roll < c.intraPercent) {
        randomIntra(rng, mb, c, qp, dc, x, y);
        continue;
      }
      if (roll < c.intraPercent + c.skipPercent) {
        mb = MacroblockDesc{};
        mb.mode = MbMode::Skipped;
        continue;
      }
      mb = MacroblockDesc{};
      mb.mode = MbMode::Inter;
      const Vector v = randomVector(rng, c.vectors);
      const Vector p = videoenc::predictVector(vectors, d.mbCols, x, y);
      mb.mvdx = static_cast<int8_t>(v.x - p.x);
      mb.mvdy = static_cast<int8_t>(v.y - p.y);
      vectors[y * d.mbCols + x] = v;
      for (int b = 0; b < 6; ++b) {
        if ((rng() % 3) != 0) continue;
        BlockDesc& blk = mb.blocks[b];
        if (c.ac) {
          randomCoefficients(rng, blk, 0, c.escapes, maxLevel);
        } else {
          blk.count = 1;
          blk.coefs[0] = Coefficient{1, 0, static_cast<int16_t>(std::uniform_int_distribution<int>(-4, 4)(rng) | 1)};
        }
      }
      mb.cbp = videoenc::cbpOf(mb);
    }
  }
  return d;
}

}  // namespace mv::videodec::testing
