// Encoder: mode decision, motion search, transform, quantisation and intra prediction produce a
// picture description; the dual writer turns it into the payload; the decoder's reconstruction
// of that payload becomes the next reference.
#include "videoenc/video_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "videodec/video_decoder.h"
#include "videodec/video_tables.h"

namespace mv::videoenc {
namespace {

namespace t = mv::videodec::tables;

// Vectors reach at most 31 half samples, so a luma prediction reads up to 16 samples past the edge
// and a chroma one up to 8. Both borders leave room beyond that; a longer vector range would need
// them checked again.
constexpr int kLumaPad = 32;
constexpr int kChromaPad = 16;

// Orthonormal 8x8 forward transform (DC = 8 x mean).
struct Dct {
  double c[8][8];
  Dct() {
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x)
        c[u][x] = 0.5 * (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * M_PI / 16);
  }
  // Transforms rows into tmp and then columns, rounding halves away from zero. A flat block of 100
  // gives a DC of 800 and zeros elsewhere.
  void forward(const int* in, int* out) const {
    double tmp[64];
    for (int y = 0; y < 8; ++y)
      for (int u = 0; u < 8; ++u) {
        double s = 0;
        for (int x = 0; x < 8; ++x) s += c[u][x] * in[8 * y + x];
        tmp[8 * y + u] = s;
      }
    for (int v = 0; v < 8; ++v)
      for (int u = 0; u < 8; ++u) {
        double s = 0;
        for (int y = 0; y < 8; ++y) s += c[v][y] * tmp[8 * y + u];
        out[8 * v + u] = static_cast<int>(s + (s >= 0 ? 0.5 : -0.5));
      }
  }
};
// The cosine table is built on the first call and then shared by all encoders.
const Dct& dct() {
  static const Dct d;
  return d;
}

// A plane with a replicated border, so that every read of the motion search and of the
// prediction is a plain pointer access.
struct PaddedPlane {
  int width = 0, height = 0, pad = 0, stride = 0;
  std::vector<uint8_t> data;
  void init(int w, int h, int p) {
    width = w;
    height = h;
    pad = p;
    stride = w + 2 * p;
    data.assign(static_cast<size_t>(stride) * (h + 2 * p), 0);
  }
  // Coordinates may run from -pad to width + pad - 1, and likewise vertically; there is no check.
  uint8_t* at(int x, int y) { return data.data() + (y + pad) * stride + x + pad; }
  const uint8_t* at(int x, int y) const { return data.data() + (y + pad) * stride + x + pad; }
  // Must run again whenever the plane's samples change. The sides are filled first, so that
  // copying whole padded rows up and down also fills the corners.
  void extend() {
    for (int y = 0; y < height; ++y) {
      uint8_t* r = at(0, y);
      std::memset(r - pad, r[0], static_cast<size_t>(pad));
      std::memset(r + width, r[width - 1], static_cast<size_t>(pad));
    }
    for (int i = 1; i <= pad; ++i) {
      std::memcpy(at(-pad, -i), at(-pad, 0), static_cast<size_t>(stride));
      std::memcpy(at(-pad, height - 1 + i), at(-pad, height - 1), static_cast<size_t>(stride));
    }
  }
};

inline int avg(int a, int b) { return (a + b + 1) >> 1; }

// The decoder's prediction of an n x n area at half-sample vector (mx, my) from (x, y).
template <int kMode>
void predictMode(const uint8_t* s, int st, int n, uint8_t* out) {
  // The diagonal case averages two averages, each rounded up, which is not the same as one rounded
  // sum of four: the samples 0, 1 and 0, 0 give 1 here, but (1 + 2) >> 2 would give 0. The
  // encoder's residual depends on using exactly this rounding.
  for (int r = 0; r < n; ++r, s += st, out += n) {
    for (int c = 0; c < n; ++c) {
      int v;
      if constexpr (kMode == 0) v = s[c];
      else if constexpr (kMode == 1) v = avg(s[c], s[c + 1]);
      else if constexpr (kMode == 2) v = avg(s[c], s[c + st]);
      else v = avg(avg(s[c], s[c + 1]), avg(s[c + st], s[c + st + 1]));
      out[c] = static_cast<uint8_t>(v);
    }
  }
}

// The shift rounds down and the low bit adds the half back, which also holds for negative vectors:
// -3 starts at -2 and adds a half, making -1.5 samples.
void predict(const PaddedPlane& ref, int x, int y, int mx, int my, int n, uint8_t* out) {
  const uint8_t* s = ref.at(x + (mx >> 1), y + (my >> 1));
  switch ((my & 1) << 1 | (mx & 1)) {
    case 0: predictMode<0>(s, ref.stride, n, out); break;
    case 1: predictMode<1>(s, ref.stride, n, out); break;
    case 2: predictMode<2>(s, ref.stride, n, out); break;
    default: predictMode<3>(s, ref.stride, n, out); break;
  }
}

// Gives up after the row in which the sum reaches the limit, so a result at or above the limit may
// be partial and serves only to reject a candidate.
int sad16(const uint8_t* a, int as, const uint8_t* b, int bs, int limit) {
  int s = 0;
  for (int r = 0; r < 16; ++r, a += as, b += bs) {
    for (int c = 0; c < 16; ++c) s += std::abs(a[c] - b[c]);
    if (s >= limit) return s;
  }
  return s;
}

// What later blocks predict from: the reconstructed DC, its quantised level, and the AC levels of
// the first row and first column. The default DC of 1024 is that of a flat block of 128.
struct IntraRecord {
  int dc = 1024;
  int level = 0;
  int row[7]{};
  int col[7]{};
};

}  // namespace

struct VideoEncoder::Impl {
  EncoderSettings s;
  int w = 0, h = 0, cols = 0, rows = 0;
  VideoDecoder* decoder = nullptr;
  std::vector<uint8_t> raw;
  PaddedPlane src[3];
  PaddedPlane ref[3];
  bool haveRef = false;
  // Counts encode() calls to place key pictures; encodeGrey leaves it alone.
  int frames = 0;

  // Per picture.
  int qp = 1, offset = 1, scaler[2]{8, 8};
  IntraRecord defaults[2];
  // Two rows of records, picked by the parity of the macroblock row, with six records per
  // macroblock. Inter and skipped macroblocks leave old records behind, so intraFlags must be
  // checked before a neighbour's record is used.
  std::vector<IntraRecord> recRows[2];
  std::vector<uint8_t> intraFlags;
  std::vector<Vector> vectors;

  ~Impl() { VideoDecoderDestroy(decoder); }

  // Repeats the last column and row to fill the size rounded up to macroblocks: at width 360,
  // columns 360 to 367 copy column 359.
  void loadSource(const Picture& p) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        *src[0].at(x, y) = p.y[static_cast<size_t>(std::min(y, p.height - 1)) * p.width +
                               std::min(x, p.width - 1)];
    const int cw = p.chromaWidth(), ch = p.chromaHeight();
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) {
        const size_t i = static_cast<size_t>(std::min(y, ch - 1)) * cw + std::min(x, cw - 1);
        *src[1].at(x, y) = p.u[i];
        *src[2].at(x, y) = p.v[i];
      }
    for (auto& pl : src) pl.extend();
  }

  // Clears the whole prediction state, so a picture can be coded again at another quantiser
  // without traces of the earlier attempt.
  void setupPicture(int q) {
    qp = q;
    // The quantiser, or one less when it is even: 5 gives 5 and 6 gives 5. maxLevel counts it as
    // part of the reconstructed value.
    offset = (q & 1) ? q : q - 1;
    scaler[0] = t::kDcScalerLuma[q];
    scaler[1] = t::kDcScalerChroma[q];
    for (int c = 0; c < 2; ++c) {
      defaults[c] = IntraRecord{};
      defaults[c].level = (1024 + scaler[c] / 2) / scaler[c];
    }
    for (auto& r : recRows) r.assign(static_cast<size_t>(cols) * 6, IntraRecord{});
    intraFlags.assign(static_cast<size_t>(cols) * rows, 0);
    vectors.assign(static_cast<size_t>(cols) * rows, Vector{});
  }

  // Largest level whose value 2 * qp * level + offset stays within 2047. For qp 6 that is 2042 /
  // 12 = 170, which stands for 2045.
  int maxLevel() const { return (2047 - offset) / (2 * qp); }

  // Blocks 0 to 3 are the luma quarters in reading order, 4 is Cb and 5 is Cr.
  void sourceBlock(int b, int mbx, int mby, int* out) const {
    const PaddedPlane& p = b < 4 ? src[0] : src[b - 3];
    const int x = b < 4 ? 16 * mbx + 8 * (b & 1) : 8 * mbx;
    const int y = b < 4 ? 16 * mby + 8 * (b >> 1) : 8 * mby;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) out[8 * r + c] = *p.at(x + c, y + r);
  }

  // Turns levels in scan order into run and level pairs, dropping trailing zeros. The sequence 5,
  // 0, 0, -1 and then zeros becomes (run 0, level 5) and (run 2, level -1, last). Intra blocks
  // start at 1, as their DC is coded apart.
  static void runLength(const int* q, const uint8_t* scan, int start, BlockDesc& b) {
    b.count = 0;
    int run = 0;
    for (int i = start; i < 64; ++i) {
      const int v = q[scan[i]];
      if (v == 0) {
        ++run;
        continue;
      }
      b.coefs[b.count++] = Coefficient{0, static_cast<uint8_t>(run), static_cast<int16_t>(v)};
      run = 0;
    }
    if (b.count) b.coefs[b.count - 1].last = 1;
  }

  void encodeIntra(int mbx, int mby, MacroblockDesc& mb) {
    // The macroblock still holds what an earlier picture or attempt left in it, so it is reset
    // first.
    mb = MacroblockDesc{};
    mb.mode = MbMode::Intra;
    intraFlags[mby * cols + mbx] = 1;
    IntraRecord* cur = &recRows[mby & 1][static_cast<size_t>(mbx) * 6];
    IntraRecord* above = &recRows[(mby & 1) ^ 1][static_cast<size_t>(mbx) * 6];
    const bool hasLeft = mbx > 0 && intraFlags[mby * cols + mbx - 1];
    const bool hasAbove = mby > 0 && intraFlags[(mby - 1) * cols + mbx];
    const bool hasAboveLeft = mbx > 0 && mby > 0 && intraFlags[(mby - 1) * cols + mbx - 1];
    // The tables below pair an index into this array with a block number. Block 3, for instance,
    // has block 2 on its left, 0 above left and 1 above, all in the current macroblock. A null
    // entry makes pick() fall back to the default record.
    const IntraRecord* mbs[4] = {cur, hasLeft ? cur - 6 : nullptr, hasAbove ? above : nullptr,
                                 hasAboveLeft ? above - 6 : nullptr};
    static constexpr uint8_t kLeft[6][2] = {{1, 1}, {0, 0}, {1, 3}, {0, 2}, {1, 4}, {1, 5}};
    static constexpr uint8_t kAboveLeft[6][2] = {{3, 3}, {2, 2}, {1, 1}, {0, 0}, {3, 4}, {3, 5}};
    static constexpr uint8_t kAbove[6][2] = {{2, 2}, {2, 3}, {0, 0}, {0, 1}, {2, 4}, {2, 5}};

    int levels[6][64];
    bool fromAbove[6];
    int pred[6][7];
    long gain = 0;
    const int lmax = maxLevel();
    for (int b = 0; b < 6; ++b) {
      const int comp = b < 4 ? 0 : 1;
      auto pick = [&](const uint8_t (&n)[2]) -> const IntraRecord& {
        return mbs[n[0]] ? mbs[n[0]][n[1]] : defaults[comp];
      };
      const IntraRecord& a = pick(kLeft[b]);
      const IntraRecord& bl = pick(kAboveLeft[b]);
      const IntraRecord& c = pick(kAbove[b]);
      // Predicts along the direction in which the DC changes less. With left 800, above left 808
      // and above 1000, 8 < 192 selects the block above. The description has no field for this
      // choice, so the decoder has to reach the same one from its own DC values.
      fromAbove[b] = std::abs(a.dc - bl.dc) < std::abs(bl.dc - c.dc);
      const IntraRecord& p = fromAbove[b] ? c : a;

      int pix[64], f[64];
      sourceBlock(b, mbx, mby, pix);
      dct().forward(pix, f);
      int* q = levels[b];
      const int sc = scaler[comp];
      // Rounds to the nearest level and caps it so that neither 255 nor a reconstructed value of
      // 2047 is exceeded.
      q[0] = std::clamp((f[0] + sc / 2) / sc, 0, std::min(255, 2047 / sc));
      for (int i = 1; i < 64; ++i) {
        // Intra AC levels are truncated without an offset: at qp 6, a coefficient of 47 gives 47 /
        // 12 = 3.
        const int l = std::min(std::abs(f[i]) / (2 * qp), lmax);
        q[i] = f[i] < 0 ? -l : l;
      }
      mb.blocks[b].dcDiff = static_cast<int16_t>(q[0] - p.level);
      for (int i = 1; i < 8; ++i) {
        pred[b][i - 1] = fromAbove[b] ? p.row[i - 1] : p.col[i - 1];
        const int actual = fromAbove[b] ? q[i] : q[8 * i];
        // Sums how much smaller the levels become when predicted. The total over all six blocks
        // decides, so some blocks may lose while the macroblock gains.
        gain += std::abs(actual) - std::abs(actual - pred[b][i - 1]);
      }
      // The record keeps the levels before AC prediction, because neighbours predict from the full
      // values and not from the coded differences.
      IntraRecord& rec = cur[b];
      rec.level = q[0];
      rec.dc = q[0] * sc;
      for (int i = 1; i < 8; ++i) {
        rec.row[i - 1] = q[i];
        rec.col[i - 1] = q[8 * i];
      }
    }
    const bool acPred = gain > 0;
    for (int b = 0; b < 6; ++b) {
      int coded[64];
      std::memcpy(coded, levels[b], sizeof(coded));
      const uint8_t* scan = t::kZigzag.data();
      if (acPred) {
        for (int i = 1; i < 8; ++i) {
          if (fromAbove[b]) {
            coded[i] -= pred[b][i - 1];
          } else {
            coded[8 * i] -= pred[b][i - 1];
          }
        }
        // The scan follows the prediction direction, which changes where the remaining levels tend
        // to lie. Without AC prediction the zigzag scan stays.
        scan = fromAbove[b] ? t::kAlternateHorizontal.data() : t::kAlternateVertical.data();
      }
      mb.blocks[b].acPred = acPred;
      runLength(coded, scan, 1, mb.blocks[b]);
    }
    mb.cbp = cbpOf(mb);
  }

  // Residual of an inter macroblock at vector v; false when nothing is coded.
  void encodeInterTexture(int mbx, int mby, Vector v, MacroblockDesc& mb) {
    uint8_t pl[256], pc[2][64];
    predict(ref[0], 16 * mbx, 16 * mby, v.x, v.y, 16, pl);
    // Halves the luma vector for chroma and moves quarter positions to a half: 4 gives 2, 5 gives
    // 3 and 6 gives 3. outsideFrozen repeats this rule and must stay in step with it.
    const int cx = (v.x >> 1) | (v.x & 1), cy = (v.y >> 1) | (v.y & 1);
    predict(ref[1], 8 * mbx, 8 * mby, cx, cy, 8, pc[0]);
    predict(ref[2], 8 * mbx, 8 * mby, cx, cy, 8, pc[1]);
    const int lmax = maxLevel();
    for (int b = 0; b < 6; ++b) {
      int pix[64], f[64], q[64];
      sourceBlock(b, mbx, mby, pix);
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
          const int p = b < 4 ? pl[(8 * (b >> 1) + r) * 16 + 8 * (b & 1) + c] : pc[b - 4][8 * r + c];
          pix[8 * r + c] -= p;
        }
      // Every coefficient is at most a quarter of the residual's absolute sum; below 2.5 QP
      // each one quantises to zero and the transform can be skipped.
      int energy = 0;
      for (int i = 0; i < 64; ++i) energy += std::abs(pix[i]);
      if (energy < 10 * qp) {
        mb.blocks[b].count = 0;
        continue;
      }
      dct().forward(pix, f);
      for (int i = 0; i < 64; ++i) {
        // Subtracting half the quantiser widens the range that becomes zero: at qp 6, 14 gives 11
        // / 12 = 0 and 15 gives 1. The DC of an inter block goes through here like the other
        // coefficients.
        const int l = std::min(std::max(std::abs(f[i]) - qp / 2, 0) / (2 * qp), lmax);
        q[i] = f[i] < 0 ? -l : l;
      }
      runLength(q, t::kZigzag.data(), 0, mb.blocks[b]);
    }
    mb.cbp = cbpOf(mb);
  }

  int sadAt(int mbx, int mby, Vector v, int limit) const {
    const uint8_t* s = src[0].at(16 * mbx, 16 * mby);
    // With both components even the reference can be compared in place, without building a
    // prediction first.
    if (!((v.x | v.y) & 1))
      return sad16(s, src[0].stride, ref[0].at(16 * mbx + (v.x >> 1), 16 * mby + (v.y >> 1)),
                   ref[0].stride, limit);
    uint8_t p[256];
    predict(ref[0], 16 * mbx, 16 * mby, v.x, v.y, 16, p);
    return sad16(s, src[0].stride, p, 16, limit);
  }

  Vector search(int mbx, int mby, int& bestSad) {
    // searchRange is in full samples while vectors are in half samples, so 15 becomes 30.
    const int range = 2 * std::clamp(s.searchRange, 0, 15);
    auto inRange = [&](Vector v) {
      return std::abs(v.x) <= range && std::abs(v.y) <= range && outsideFrozen(mbx, mby, v);
    };
    Vector best{0, 0};
    // The zero vector needs no frozen test: a macroblock outside the frozen block then reads just
    // its own area. The limit of 1 << 30 lies far above the largest possible sum, 256 * 255.
    bestSad = sadAt(mbx, mby, best, 1 << 30);
    auto tryVec = [&](Vector v) {
      if (!inRange(v)) return false;
      const int sad = sadAt(mbx, mby, v, bestSad);
      if (sad < bestSad) {
        bestSad = sad;
        best = v;
        return true;
      }
      return false;
    };
    const Vector p = predictVector(vectors, cols, mbx, mby);
    // Clearing the low bit gives a full-sample start, for example 5 to 4 and -3 to -4.
    // Neighbouring vectors are good guesses where a larger area moves together.
    tryVec(Vector{p.x & ~1, p.y & ~1});
    if (mbx > 0) {
      const Vector l = vectors[mby * cols + mbx - 1];
      tryVec(Vector{l.x & ~1, l.y & ~1});
    }
    if (mby > 0) {
      const Vector a = vectors[(mby - 1) * cols + mbx];
      tryVec(Vector{a.x & ~1, a.y & ~1});
    }
    // Steps of 4, 2 and 1 full samples. The four probes surround a copy of the best vector, since
    // best itself can change between them; a round without gain moves on to the finer step.
    for (int step : {8, 4, 2}) {
      for (int iter = 0; iter < 16; ++iter) {
        const Vector c = best;
        bool moved = false;
        for (Vector d : {Vector{step, 0}, Vector{-step, 0}, Vector{0, step}, Vector{0, -step}})
          moved |= tryVec(Vector{c.x + d.x, c.y + d.y});
        if (!moved) break;
      }
    }
    const Vector c = best;
    // Tries the eight half-sample neighbours. The bound here is 31 rather than range, so the
    // result may lie half a sample beyond searchRange.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const Vector v{c.x + dx, c.y + dy};
        if ((dx || dy) && std::abs(v.x) <= 31 && std::abs(v.y) <= 31 && outsideFrozen(mbx, mby, v)) {
          const int sad = sadAt(mbx, mby, v, bestSad);
          if (sad < bestSad) {
            bestSad = sad;
            best = v;
          }
        }
      }
    return best;
  }

  bool frozen(int mbx, int mby) const { return mbx < s.frozenCols && mby < s.frozenRows; }

  // Whether the prediction at vector v reads no sample of the frozen block, in luma and chroma.
  // The block lies at the top left, so the first sample read decides (reads beyond the picture's
  // edge take the edge's samples, hence the clamp at 0).
  bool outsideFrozen(int mbx, int mby, Vector v) const {
    if (s.frozenCols <= 0 || s.frozenRows <= 0) return true;
    const int cx = (v.x >> 1) | (v.x & 1), cy = (v.y >> 1) | (v.y & 1);
    // The prediction touches the block only if both coordinates fall inside it. With frozenCols 2,
    // a macroblock in column 2 and v.x = -1 starts reading at luma column 31, which is inside if
    // the row is too.
    const bool luma = std::max(0, 16 * mbx + (v.x >> 1)) < 16 * s.frozenCols &&
                      std::max(0, 16 * mby + (v.y >> 1)) < 16 * s.frozenRows;
    const bool chroma = std::max(0, 8 * mbx + (cx >> 1)) < 8 * s.frozenCols &&
                        std::max(0, 8 * mby + (cy >> 1)) < 8 * s.frozenRows;
    return !luma && !chroma;
  }

  // Chooses between skipped, inter and intra. Frozen macroblocks are skipped before any search, so
  // they keep the reference's samples.
  void encodePredicted(int mbx, int mby, MacroblockDesc& mb) {
    if (frozen(mbx, mby)) {
      mb = MacroblockDesc{MbMode::Skipped};
      return;
    }
    int sad = 0;
    Vector v = search(mbx, mby, sad);
    // Zero vector is cheaper to code and may skip: keep it unless clearly worse.
    const int sad0 = sadAt(mbx, mby, Vector{0, 0}, 1 << 30);
    // The margin favours the zero vector: with a best sum of 900, a zero-vector sum of 960 still
    // wins, while 970 does not.
    if (sad0 <= sad + 64 && outsideFrozen(mbx, mby, Vector{0, 0})) {
      v = Vector{0, 0};
      sad = sad0;
    }
    const uint8_t* s = src[0].at(16 * mbx, 16 * mby);
    int sum = 0;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) sum += s[r * src[0].stride + c];
    const int mean = (sum + 128) / 256;
    int dev = 0;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) dev += std::abs(s[r * src[0].stride + c] - mean);
    // The deviation from the mean estimates what intra coding would cost. With a deviation of
    // 1000, intra is taken once the motion sum exceeds 1512.
    if (dev + 512 < sad) {
      encodeIntra(mbx, mby, mb);
      return;
    }
    mb = MacroblockDesc{};
    mb.mode = MbMode::Inter;
    encodeInterTexture(mbx, mby, v, mb);
    // A macroblock with a nonzero vector is still sent even when no block is coded, because
    // skipping implies the zero vector.
    if (v.x == 0 && v.y == 0 && mb.cbp == 0) {
      mb.mode = MbMode::Skipped;
      return;
    }
    const Vector p = predictVector(vectors, cols, mbx, mby);
    // Both vectors lie in -31..31, so the difference fits int8_t and the clamp in
    // reconstructVectors leaves the sum unchanged.
    mb.mvdx = static_cast<int8_t>(v.x - p.x);
    mb.mvdy = static_cast<int8_t>(v.y - p.y);
    // Stored for inter macroblocks alone; skipped and intra ones keep the zero set by
    // setupPicture, as reconstructVectors has it.
    vectors[mby * cols + mbx] = v;
  }

  // Codes into `work`, whose macroblocks are kept from picture to picture (no allocation).
  const PictureDesc& encodePicture(bool predicted, int q) {
    setupPicture(q);
    PictureDesc& d = work;
    d.predicted = predicted;
    d.qp = q;
    d.mbCols = cols;
    d.mbRows = rows;
    d.mbs.resize(static_cast<size_t>(cols) * rows);
    // Row by row, since the DC, AC and vector predictors read macroblocks to the left and above.
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        MacroblockDesc& mb = d.mbs[static_cast<size_t>(y) * cols + x];
        if (predicted) {
          encodePredicted(x, y, mb);
        } else {
          encodeIntra(x, y, mb);
        }
      }
    return d;
  }

  PictureDesc work;

  // Decodes the payload just written, without the post filter, so the next picture is predicted
  // from what the decoder itself produces.
  void updateReference(const std::vector<uint8_t>& payload) {
    if (VideoDecoderDecode(decoder, payload.data(), payload.size(), raw.data(),
                           kVideoDecodeRawPlanes | kVideoDecodeNoPostFilter) == 0)
      throw std::logic_error("encoder produced a payload its decoder rejects");
    const int rs = VideoDecoderRawStride(decoder);
    for (int y = 0; y < h; ++y) std::memcpy(ref[0].at(0, y), raw.data() + y * rs, w);
    // The raw buffer holds the luma rows, then chroma rows of the same stride with Cb in the first
    // half and Cr in the second.
    const uint8_t* chroma = raw.data() + static_cast<size_t>(h) * rs;
    for (int y = 0; y < h / 2; ++y) {
      std::memcpy(ref[1].at(0, y), chroma + y * rs, w / 2);
      std::memcpy(ref[2].at(0, y), chroma + y * rs + rs / 2, w / 2);
    }
    for (auto& pl : ref) pl.extend();
    haveRef = true;
  }
};

VideoEncoder::VideoEncoder(int width, int height, EncoderSettings settings)
    : width_(width), height_(height), impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.s = settings;
  m.s.qp = std::clamp(m.s.qp, 1, 31);
  m.cols = (width + 15) / 16;
  m.rows = (height + 15) / 16;
  m.w = m.cols * 16;
  m.h = m.rows * 16;
  // The reconstruction is decoded at the rounded size so that the bottom and right macroblocks
  // reach the reference in full.
  m.decoder = VideoDecoderCreate(m.w, m.h, nullptr);
  // Throws when no decoder can be had for the rounded size, before any plane is allocated.
  if (!m.decoder) throw std::invalid_argument("unsupported picture size");
  m.raw.resize(VideoDecoderRawPlanesSize(m.decoder));
  m.src[0].init(m.w, m.h, kLumaPad);
  m.src[1].init(m.w / 2, m.h / 2, kChromaPad);
  m.src[2].init(m.w / 2, m.h / 2, kChromaPad);
  m.ref[0].init(m.w, m.h, kLumaPad);
  m.ref[1].init(m.w / 2, m.h / 2, kChromaPad);
  m.ref[2].init(m.w / 2, m.h / 2, kChromaPad);
}

VideoEncoder::~VideoEncoder() = default;

EncodedPicture VideoEncoder::encode(const Picture& picture, bool forceKey) {
  Impl& m = *impl_;
  if (picture.width != width_ || picture.height != height_)
    throw std::invalid_argument("picture size differs from the encoder's");
  m.loadSource(picture);
  // The first picture has no reference and must be a key. That stays so after a fallback to grey,
  // which sets no reference.
  const bool key = forceKey || !m.haveRef ||
                   (m.s.keyInterval > 0 && m.frames % m.s.keyInterval == 0);
  EncodedPicture out;
  out.key = key;
  // Raises the quantiser by 2 until the payload fits: from 6 through 8, 10 and on to 30, then 31,
  // where it stops in any case. The reference is untouched during the loop, so the attempts all
  // start from the same state.
  for (int q = m.s.qp;; q = std::min(31, q + 2)) {
    out.payload = writePayload(m.encodePicture(!key, q));
    if (out.payload.size() <= m.s.maxPayload || q == 31) break;
  }
  PictureDesc grey;
  const PictureDesc* coded = &m.work;
  if (out.payload.size() > m.s.maxPayload) {
    // Still too large at the coarsest quantiser: repeat the reference (or show grey).
    if (m.haveRef) {
      // Skipping every macroblock repeats the reference at one bit each. The result is no longer a
      // key picture, even if one was asked for.
      m.work.predicted = true;
      for (auto& mb : m.work.mbs) mb = MacroblockDesc{MbMode::Skipped};
      out.key = false;
    } else {
      grey.qp = 0;
      grey.greyLevel = 128;
      coded = &grey;
    }
    out.payload = writePayload(*coded);
  }
  if (m.s.keepDescription) {
    out.desc = *coded;
  } else {
    out.desc.predicted = coded->predicted;
    out.desc.qp = coded->qp;
    out.desc.greyLevel = coded->greyLevel;
    out.desc.mbCols = coded->mbCols;
    out.desc.mbRows = coded->mbRows;
  }
  // A grey frame has quantiser 0 and leaves the reference alone. Any other picture has to update
  // it, or the next one would be predicted from the wrong samples.
  if (out.desc.qp != 0) m.updateReference(out.payload);
  ++m.frames;
  return out;
}

// Touches neither the reference nor the picture count, so the key picture rhythm of encode() goes
// on as before.
EncodedPicture VideoEncoder::encodeGrey(uint8_t level) {
  EncodedPicture out;
  out.desc.qp = 0;
  out.desc.greyLevel = level;
  out.payload = writeGreyPayload(level);
  return out;
}

}  // namespace mv::videoenc
