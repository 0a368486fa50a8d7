/*
 * Encodes a planar luma and chroma picture as a baseline JPEG, to a file or to a caller's buffer.
 * It works in two passes, because the Huffman tables are built from the picture's own symbols. The
 * first pass transforms the rows into stored blocks and counts symbols, the second builds the
 * tables and emits the same blocks as bits. Both passes must walk the blocks in the same order and
 * derive the same symbols, or the scan would need codes the tables lack. The public functions
 * check the arguments, pick a quality level and hand an output writer to the implementation, which
 * keeps its tables and blocks between calls.
 */
#include <jpeg/jpeg_encoder.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "block_transform.h"
#include "huffman.h"
#include "output_writer.h"
#include "quality_tables.h"

namespace jpeg {
namespace {

constexpr int kMaxDimension = 65535;  // the frame header holds 16 bits

// The divisors as written to the file, next to the reciprocals derived from them. A change to
// values takes effect in the transform only after the multipliers are recomputed.
struct QuantTable {
  std::array<uint16_t, 64> values{};  // natural order
  std::array<double, 64> multiplier{};
  std::array<float, 64> multiplierF{};  // what the block transform multiplies by
  bool used = false;
};

// Filled by position in the encoder's constructor, so the field order matters. The predictor is
// the component's previous DC value and runs across blocks.
struct ComponentCoder {
  int id;
  int hSampling;
  int vSampling;
  int quantTable;
  int dcTable;
  int acTable;
  int dcPredictor;
};

// Gives the JPEG size category, the number of bits in the magnitude: 0 gives 0, 1 gives 1, -5
// gives 3. Zero is handled apart because __builtin_clz is undefined for it.
inline int bitCount(int v) {
  const unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
  return a == 0 ? 0 : 32 - __builtin_clz(a);
}

// Counts the block's symbols into its tables.
inline void countBlock(const Block& b, int& dcPredictor, HuffmanTable& dc, HuffmanTable& ac) {
  const int diff = b.coef[0] - dcPredictor;
  dcPredictor = b.coef[0];
  ++dc.counts[static_cast<std::size_t>(bitCount(diff))];
  // Bit k of the mask stands for zigzag position k, and only set bits are visited. Bit 0, the DC
  // term, must be clear, or the first run would come out as -1.
  uint64_t m = b.nonZero;
  int last = 0;
  while (m != 0) {
    const int k = __builtin_ctzll(m);
    m &= m - 1;
    // Zeros skipped since the last coded coefficient. With the first one at k = 20 and value 5,
    // the run is 19: one 0xF0 symbol for 16 zeros, then 3 << 4 | 3 = 0x33.
    int run = k - last - 1;
    while (run >= 16) {
      ++ac.counts[0xF0];
      run -= 16;
    }
    ++ac.counts[static_cast<std::size_t>(run << 4 | bitCount(b.coef[kNaturalOrder[static_cast<std::size_t>(k)]]))];
    last = k;
  }
  // The end-of-block symbol is left out when position 63 was coded, as the decoder then knows the
  // block is full. A block without AC terms has last = 0 and gets it.
  if (last != 63) ++ac.counts[0x00];
}

// Entropy-coded output with byte stuffing, 64 bits at a time.
class BitWriter {
 public:
  explicit BitWriter(OutputWriter& out) : out_(out) {}

  // Room for one MCU: three blocks of at most 1681 bits each, every byte possibly stuffed, and
  // the pending word.
  void beginMcu() {
    // The cursor is cached in p_, so nothing else may write to out_ until endMcu reports the bytes
    // used. Three blocks and 63 pending bits make 5106 bits, 639 bytes or 1278 stuffed, which fits
    // the room.
    out_.reserve(kMcuRoom);
    p_ = out_.cursor();
    start_ = p_;
  }
  void endMcu() { out_.advance(static_cast<std::size_t>(p_ - start_)); }

  // v holds n bits (n <= 32), nothing above them.
  inline void put(uint64_t v, int n) {
    // Strictly less, so free_ stays between 1 and 64. A value that fills the word exactly goes the
    // other way, with over = 0, and leaves the accumulator empty.
    if (n < free_) {
      acc_ = (acc_ << n) | v;
      free_ -= n;
      return;
    }
    // With 10 bits free and n = 16, the top 10 bits complete the word and over = 6 bits stay
    // behind, so free_ becomes 58.
    const int over = n - free_;
    const uint64_t word = (acc_ << free_) | (v >> over);
    store(word);
    acc_ = v;  // bits above the low `over` are shifted out before they are stored
    free_ = 64 - over;
  }

  // Completes the last byte with 1-bits and writes what is left.
  void finish() {
    out_.reserve(32);
    p_ = out_.cursor();
    start_ = p_;
    int n = 64 - free_;
    // With 13 bits pending, pad is 3 and two bytes go out. With none pending, nothing is written.
    // Stale bits above the pending ones do no harm, since each byte is cut out by the cast.
    const int pad = (8 - n % 8) % 8;
    const uint64_t v = (acc_ << pad) | ((uint64_t{1} << pad) - 1);
    n += pad;
    for (int s = n - 8; s >= 0; s -= 8) {
      const uint8_t b = static_cast<uint8_t>(v >> s);
      *p_++ = b;
      if (b == 0xFF) *p_++ = 0;
    }
    endMcu();
    acc_ = 0;
    free_ = 64;
  }

 private:
  static constexpr std::size_t kMcuRoom = 2048;

  inline void store(uint64_t w) {
    // A 0xFF byte in w is a zero byte in t, and the expression is the usual test for a zero byte
    // in a word. Without one, no stuffing is needed and all eight bytes go out at once.
    const uint64_t t = ~w;
    if (((t - 0x0101010101010101ull) & ~t & 0x8080808080808080ull) == 0) {
      // The first bit of the stream is the top bit of w, so a little-endian machine has to swap
      // the bytes before copying.
      const uint64_t be = __builtin_bswap64(w);
      std::memcpy(p_, &be, 8);
      p_ += 8;
      return;
    }
    // Each 0xFF must be followed by a zero byte, or a decoder would take it for the start of a
    // marker.
    for (int s = 56; s >= 0; s -= 8) {
      const uint8_t b = static_cast<uint8_t>(w >> s);
      *p_++ = b;
      if (b == 0xFF) *p_++ = 0;
    }
  }

  OutputWriter& out_;
  uint8_t* p_ = nullptr;
  uint8_t* start_ = nullptr;
  uint64_t acc_ = 0;
  int free_ = 64;
};

// Code and length per symbol, with room for the extra bits appended.
struct EmitTable {
  std::array<uint32_t, 256> code{};
  std::array<uint8_t, 256> length{};
  explicit EmitTable(const HuffmanTable& t) {
    for (int s = 0; s < 256; ++s) {
      code[static_cast<std::size_t>(s)] = t.code[static_cast<std::size_t>(s)];
      length[static_cast<std::size_t>(s)] = t.length[static_cast<std::size_t>(s)];
    }
  }
};

// Emits exactly the symbols countBlock counted, each code joined with its extra bits in one put. A
// change to the run or end-of-block logic must be made in both functions.
inline void emitBlock(BitWriter& w, const Block& b, int& dcPredictor, const EmitTable& dc, const EmitTable& ac) {
  int diff = b.coef[0] - dcPredictor;
  dcPredictor = b.coef[0];
  int size = bitCount(diff);
  // For -5 the size is 3 and the value becomes -6, whose low three bits are 010. The leading 0
  // tells the decoder the value is negative. With size 0 the mask is 0 and only the code goes out.
  if (diff < 0) diff -= 1;  // negative values go out as value - 1 in the low bits
  w.put(static_cast<uint64_t>(dc.code[static_cast<std::size_t>(size)]) << size |
            (static_cast<uint64_t>(static_cast<uint32_t>(diff)) & ((uint64_t{1} << size) - 1)),
        dc.length[static_cast<std::size_t>(size)] + size);

  uint64_t m = b.nonZero;
  int last = 0;
  while (m != 0) {
    const int k = __builtin_ctzll(m);
    m &= m - 1;
    int run = k - last - 1;
    while (run >= 16) {
      w.put(ac.code[0xF0], ac.length[0xF0]);
      run -= 16;
    }
    int v = b.coef[kNaturalOrder[static_cast<std::size_t>(k)]];
    size = bitCount(v);
    if (v < 0) v -= 1;
    const std::size_t sym = static_cast<std::size_t>(run << 4 | size);
    w.put(static_cast<uint64_t>(ac.code[sym]) << size |
              (static_cast<uint64_t>(static_cast<uint32_t>(v)) & ((uint64_t{1} << size) - 1)),
          ac.length[sym] + size);
    last = k;
  }
  if (last != 63) w.put(ac.code[0x00], ac.length[0x00]);
}

// Goes past the bit writer and its stuffing, so inside the entropy-coded data it would land ahead
// of pending bits. The end marker therefore follows finish.
void writeMarker(OutputWriter& out, uint8_t marker) {
  out.put(0xFF);
  out.put(marker);
}

}  // namespace

class JpegEncoderImpl {
 public:
  JpegEncoderImpl() {
    // Luma uses table set 0 and both chroma components share set 1. All sampling factors are 1, so
    // an MCU is one 8x8 block of each component.
    components_[0] = {1, 1, 1, 0, 0, 0, 0};
    components_[1] = {2, 1, 1, 1, 1, 1, 0};
    components_[2] = {3, 1, 1, 1, 1, 1, 0};
    applyLevel();
  }

  void setLevel(int level) {
    // A level out of range is ignored and the previous one stays in force.
    if (level < 0 || level >= kQualityLevels) return;
    level_ = level;
    applyLevel();
  }
  int level() const { return level_; }

  bool encode(OutputWriter& out, const uint8_t* picture, int width, int height);

 private:
  void applyLevel() {
    const QualityTables& t = kQualityTables[static_cast<std::size_t>(level_)];
    for (int i = 0; i < 4; ++i) {
      // Even slots take the luma table and odd ones the chroma table. Only slots 0 and 1 are
      // marked used, and these are the two the components refer to and the file carries.
      const uint16_t* src = t.table[i & 1];
      std::copy(src, src + 64, quant_[static_cast<std::size_t>(i)].values.begin());
      quant_[static_cast<std::size_t>(i)].used = i < 2;
    }
  }
  void computeMultipliers();
  void transformPicture(const uint8_t* picture);
  void writeHeaders(OutputWriter& out);
  void writeTables(OutputWriter& out);
  void writeScan(OutputWriter& out);

  int level_ = kDefaultLevel;
  std::array<QuantTable, 4> quant_{};
  std::array<HuffmanTable, 2> dcTables_{};
  std::array<HuffmanTable, 2> acTables_{};
  std::array<ComponentCoder, 3> components_{};
  std::unique_ptr<Block[]> blocks_;  // MCU order: Y, Cb, Cr of each MCU
  TransformRowFn transformRow_ = chooseTransformRow();
  int width_ = 0;
  int height_ = 0;
  int mcusPerRow_ = 0;
  int mcuRows_ = 0;
  // No restart interval: the scan carries no restart markers (and the file no DRI segment).
};

void JpegEncoderImpl::computeMultipliers() {
  std::array<double, 8> s{};
  s[0] = 1.0;
  // These are the scale factors of the AAN fast DCT, which leaves its outputs scaled by row and
  // column. Folding them into the quantizer saves separate multiplications.
  for (int k = 1; k < 8; ++k) s[static_cast<std::size_t>(k)] = std::sqrt(2.0) * std::cos(k * M_PI / 16.0);
  for (QuantTable& q : quant_) {
    if (!q.used) continue;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const std::size_t i = static_cast<std::size_t>(r * 8 + c);
        // Undoes the DCT scaling and divides by the quantizer in one step. For the DC term with a
        // quantizer of 16 this is 1 / (8 * 16) = 0.0078125.
        q.multiplier[i] = 1.0 / (8.0 * s[static_cast<std::size_t>(r)] * s[static_cast<std::size_t>(c)] * q.values[i]);
        q.multiplierF[i] = static_cast<float>(q.multiplier[i]);
      }
  }
}

void JpegEncoderImpl::transformPicture(const uint8_t* picture) {
  // The picture is one buffer: the full-size Y plane, then Cb and Cr with a quarter as many
  // samples each. It must hold width * height * 3 / 2 bytes.
  const std::size_t ySize = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  PlanarPicture p;
  p.y = picture;
  p.cb = picture + ySize;
  p.cr = p.cb + ySize / 4;
  p.width = width_;
  p.lumMultiplier = quant_[static_cast<std::size_t>(components_[0].quantTable)].multiplierF.data();
  p.chromaMultiplier = quant_[static_cast<std::size_t>(components_[1].quantTable)].multiplierF.data();

  // Counts and predictors left from an earlier picture would distort the tables of this one.
  for (HuffmanTable& t : dcTables_) t.clearCounts();
  for (HuffmanTable& t : acTables_) t.clearCounts();
  for (ComponentCoder& c : components_) c.dcPredictor = 0;

  // Transform a row of MCUs, then count its symbols while the row is still in cache.
  const std::size_t rowBlocks = static_cast<std::size_t>(mcusPerRow_) * 3;
  for (int my = 0; my < mcuRows_; ++my) {
    Block* row = blocks_.get() + static_cast<std::size_t>(my) * rowBlocks;
    transformRow_(p, my, mcusPerRow_, row);
    for (std::size_t i = 0; i < rowBlocks; i += 3)
      for (std::size_t c = 0; c < 3; ++c) {
        ComponentCoder& cc = components_[c];
        countBlock(row[i + c], cc.dcPredictor, dcTables_[static_cast<std::size_t>(cc.dcTable)],
                   acTables_[static_cast<std::size_t>(cc.acTable)]);
      }
  }
}

void JpegEncoderImpl::writeHeaders(OutputWriter& out) {
  writeMarker(out, 0xD8);  // SOI
  static constexpr uint8_t kApp0[] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
                                      0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  for (uint8_t b : kApp0) out.put(b);
}

void JpegEncoderImpl::writeTables(OutputWriter& out) {
  writeMarker(out, 0xC0);  // SOF0
  out.put16(17);
  out.put(8);
  out.put16(static_cast<unsigned>(height_));
  out.put16(static_cast<unsigned>(width_));
  out.put(3);
  for (const ComponentCoder& c : components_) {
    out.put(static_cast<uint8_t>(c.id));
    out.put(static_cast<uint8_t>(c.hSampling << 4 | c.vSampling));
    out.put(static_cast<uint8_t>(c.quantTable));
  }
  writeMarker(out, 0xDB);  // DQT: tables 0 and 1 in one segment
  // Two bytes for the length itself, then for each table one id byte and 64 entries.
  out.put16(2 + 2 * 65);
  for (int t = 0; t < 2; ++t) {
    out.put(static_cast<uint8_t>(t));
    // Entries go out in zigzag order and as single bytes, so the quantizer values must not exceed
    // 255.
    for (int k = 0; k < 64; ++k)
      out.put(static_cast<uint8_t>(quant_[static_cast<std::size_t>(t)].values[kNaturalOrder[static_cast<std::size_t>(k)]]));
  }
}

void JpegEncoderImpl::writeScan(OutputWriter& out) {
  // Needs the counts of the whole picture, so transformPicture must have run first.
  for (HuffmanTable& t : dcTables_) t.build();
  for (HuffmanTable& t : acTables_) t.build();

  writeMarker(out, 0xC4);  // DHT: DC 0, AC 0, DC 1, AC 1 in one segment
  const HuffmanTable* order[4] = {&dcTables_[0], &acTables_[0], &dcTables_[1], &acTables_[1]};
  const uint8_t classId[4] = {0x00, 0x10, 0x01, 0x11};
  unsigned length = 2;
  // 17 is the class and id byte plus the 16 counts of codes per length. The symbols follow them.
  for (const HuffmanTable* t : order) length += 17 + static_cast<unsigned>(t->valueCount);
  out.put16(length);
  for (int i = 0; i < 4; ++i) {
    out.put(classId[i]);
    for (int l = 1; l <= 16; ++l) out.put(order[i]->bits[static_cast<std::size_t>(l)]);
    for (int v = 0; v < order[i]->valueCount; ++v) out.put(order[i]->values[static_cast<std::size_t>(v)]);
  }

  // This header is constant, so it has to agree with the component ids and Huffman table numbers
  // set in the constructor.
  static constexpr uint8_t kSos[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02,
                                     0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
  for (uint8_t b : kSos) out.put(b);

  const EmitTable dc[2] = {EmitTable(dcTables_[0]), EmitTable(dcTables_[1])};
  const EmitTable ac[2] = {EmitTable(acTables_[0]), EmitTable(acTables_[1])};
  BitWriter w(out);
  // The first pass left the predictors at the last block's values. They must start from 0 again so
  // that the differences match the counted ones.
  for (ComponentCoder& c : components_) c.dcPredictor = 0;
  const Block* b = blocks_.get();
  const std::size_t mcus = static_cast<std::size_t>(mcusPerRow_) * static_cast<std::size_t>(mcuRows_);
  for (std::size_t m = 0; m < mcus; ++m) {
    w.beginMcu();
    for (ComponentCoder& c : components_) {
      emitBlock(w, *b++, c.dcPredictor, dc[c.dcTable], ac[c.acTable]);
    }
    w.endMcu();
  }
  w.finish();
}

bool JpegEncoderImpl::encode(OutputWriter& out, const uint8_t* picture, int width, int height) {
  width_ = width;
  height_ = height;
  computeMultipliers();
  mcusPerRow_ = (width + 7) / 8;
  mcuRows_ = (height + 7) / 8;
  // The whole picture's blocks are kept, since no bit can be written before all symbols are
  // counted. A 640x480 picture takes 80 * 60 * 3 = 14400 blocks. A failed allocation throws
  // std::bad_alloc.
  blocks_.reset(new Block[static_cast<std::size_t>(mcusPerRow_) * static_cast<std::size_t>(mcuRows_) * 3]);

  writeHeaders(out);
  transformPicture(picture);
  writeTables(out);
  writeScan(out);
  writeMarker(out, 0xD9);  // EOI
  // Flushing comes before the check, so that an error in the last write counts too. Write errors
  // are not looked at earlier.
  out.flush();
  return !out.failed();
}

namespace {

// Sizes must be multiples of 8 because partial blocks at the edges are not padded here. The
// rounding up in encode is then exact.
bool acceptable(const uint8_t* picture, int width, int height) {
  return picture != nullptr && width > 0 && height > 0 && width % 8 == 0 && height % 8 == 0 &&
         width <= kMaxDimension && height <= kMaxDimension;
}

}  // namespace

int JpegQualityLevel(int quality) {
  // Values outside 11 to 100 select the default level, not the nearest one. Inside the range, 84
  // gives 8 and 85 gives 9, as long as the tables have that level.
  if (quality < 11 || quality > 100) return kDefaultLevel;
  const int level = (quality + 5) / 10;  // trunc(q * 0.1 + 0.5)
  return level < kQualityLevels ? level : kDefaultLevel;
}

std::size_t JpegWorstCaseSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Markers and tables stay below 1 KiB. A block is at most 27 bits of DC and 63 x 26 bits of AC
  // plus an end-of-block code: 1681 bits, 211 bytes, 422 when every byte is stuffed.
  const std::size_t blocks = 3 * static_cast<std::size_t>((width + 7) / 8) * static_cast<std::size_t>((height + 7) / 8);
  // For 16x8 this is 1024 + 6 * 422 = 3556 bytes.
  return 1024 + blocks * 422;
}

JpegEncoder::JpegEncoder() : impl_(new JpegEncoderImpl) {}
JpegEncoder::~JpegEncoder() = default;

void JpegEncoder::setQuality(int quality) { impl_->setLevel(JpegQualityLevel(quality)); }
void JpegEncoder::setLevel(int level) { impl_->setLevel(level); }
int JpegEncoder::level() const { return impl_->level(); }

bool JpegEncoder::encodeToFile(const char* fileName, const uint8_t* picture, int width, int height) {
  // Checked before the file is opened, so bad arguments leave an existing file alone.
  if (!acceptable(picture, width, height)) return false;
  FileWriter out;
  if (!out.open(fileName)) return false;
  const bool written = impl_->encode(out, picture, width, height);
  // close comes first in the expression so that it runs even when encoding failed, and its own
  // failure counts as well.
  return out.close() && written;
}

std::size_t JpegEncoder::encodeToMemory(uint8_t* buffer, std::size_t capacity, const uint8_t* picture, int width,
                                        int height) {
  // 0 stands for any failure, as a finished JPEG is never empty.
  if (buffer == nullptr || !acceptable(picture, width, height)) return 0;
  MemoryWriter out(buffer, capacity);
  if (!impl_->encode(out, picture, width, height)) return 0;
  return out.written();
}

// Uses a new encoder per call and turns a failed allocation into 0. The JpegEncoder methods
// themselves let std::bad_alloc through to the caller.
int EncodeJpegFile(const char* fileName, const uint8_t* picture, int width, int height, int quality) {
  try {
    JpegEncoder encoder;
    encoder.setQuality(quality);
    return encoder.encodeToFile(fileName, picture, width, height) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::size_t EncodeJpegMemory(uint8_t* buffer, std::size_t capacity, const uint8_t* picture, int width, int height,
                             int quality) {
  try {
    JpegEncoder encoder;
    encoder.setQuality(quality);
    return encoder.encodeToMemory(buffer, capacity, picture, width, height);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace jpeg
