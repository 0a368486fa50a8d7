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

struct QuantTable {
  std::array<uint16_t, 64> values{};  // natural order
  std::array<double, 64> multiplier{};
  std::array<float, 64> multiplierF{};  // what the block transform multiplies by
  bool used = false;
};

struct ComponentCoder {
  int id;
  int hSampling;
  int vSampling;
  int quantTable;
  int dcTable;
  int acTable;
  int dcPredictor;
};

inline int bitCount(int v) {
  const unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
  return a == 0 ? 0 : 32 - __builtin_clz(a);
}

// One symbol of the scan as it will go out: the extra bits (0..15), the table slot (16..25: the
// table's index times 256 plus the Huffman symbol) and the count of extra bits (26..30). The
// symbols are counted and kept in one pass, so that writing the scan is one flat loop of code
// look-ups with no block structure left in it.
using Token = uint32_t;
// A block is a DC symbol, at most 63 coefficients or zero runs, and an end-of-block code.
constexpr std::size_t kMaxTokensPerBlock = 65;
// Table slots: DC and AC of luma, then of chroma.
constexpr int kTableSlots = 4 * 256;
inline int dcSlot(int table) { return 512 * table; }
inline int acSlot(int table) { return 512 * table + 256; }

inline Token makeToken(int slot, int size, int value) {
  if (value < 0) value -= 1;  // negative values go out as value - 1 in the low bits
  return (static_cast<Token>(value) & ((Token{1} << size) - 1)) | static_cast<Token>(slot) << 16 |
         static_cast<Token>(size) << 26;
}

// Counts the block's symbols and appends them to out. Two sets of counts take turns, so that a
// run of one symbol does not wait on its own count from the token before.
inline Token* tokeniseBlock(const Block& b, int& dcPredictor, uint32_t (*counts)[kTableSlots], int dc, int ac,
                            Token* out) {
  const int diff = b.coef[0] - dcPredictor;
  dcPredictor = b.coef[0];
  const int dcSize = bitCount(diff);
  ++counts[0][dc + dcSize];
  *out++ = makeToken(dc + dcSize, dcSize, diff);
  uint64_t m = b.nonZero;
  int last = 0;
  int turn = 1;
  while (m != 0) {
    const int k = __builtin_ctzll(m);
    m &= m - 1;
    int run = k - last - 1;
    while (run >= 16) {
      ++counts[turn][ac + 0xF0];
      turn ^= 1;
      *out++ = static_cast<Token>(ac + 0xF0) << 16;
      run -= 16;
    }
    const int v = b.coef[kNaturalOrder[static_cast<std::size_t>(k)]];
    const int size = bitCount(v);
    const int slot = ac + (run << 4 | size);
    ++counts[turn][slot];
    turn ^= 1;
    *out++ = makeToken(slot, size, v);
    last = k;
  }
  if (last != 63) {
    ++counts[turn][ac];
    *out++ = static_cast<Token>(ac) << 16;
  }
  return out;
}

// Entropy-coded output with byte stuffing, 64 bits at a time.
class BitWriter {
 public:
  explicit BitWriter(OutputWriter& out) : out_(out) {}

  // Room for `tokens` more tokens of at most 32 bits each, every byte possibly stuffed, and the
  // pending word.
  void begin(std::size_t tokens) {
    out_.reserve(tokens * 8 + 16);
    p_ = out_.cursor();
    start_ = p_;
  }
  void end() { out_.advance(static_cast<std::size_t>(p_ - start_)); }

  // v holds n bits (n <= 32), nothing above them.
  inline void put(uint64_t v, int n) {
    if (n < free_) {
      acc_ = (acc_ << n) | v;
      free_ -= n;
      return;
    }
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
    const int pad = (8 - n % 8) % 8;
    const uint64_t v = (acc_ << pad) | ((uint64_t{1} << pad) - 1);
    n += pad;
    for (int s = n - 8; s >= 0; s -= 8) {
      const uint8_t b = static_cast<uint8_t>(v >> s);
      *p_++ = b;
      if (b == 0xFF) *p_++ = 0;
    }
    end();
    acc_ = 0;
    free_ = 64;
  }

 private:
  inline void store(uint64_t w) {
    const uint64_t t = ~w;
    if (((t - 0x0101010101010101ull) & ~t & 0x8080808080808080ull) == 0) {
      const uint64_t be = __builtin_bswap64(w);
      std::memcpy(p_, &be, 8);
      p_ += 8;
      return;
    }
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

// Code (low 16 bits) and length (above) of every table slot.
struct EmitTable {
  std::array<uint32_t, kTableSlots> entry{};
  EmitTable(const HuffmanTable* const (&tables)[4]) {
    for (int t = 0; t < 4; ++t)
      for (int s = 0; s < 256; ++s)
        entry[static_cast<std::size_t>(t * 256 + s)] = tables[t]->code[static_cast<std::size_t>(s)] |
                                                       uint32_t{tables[t]->length[static_cast<std::size_t>(s)]} << 16;
  }
  inline void put(BitWriter& w, Token t) const {
    const uint32_t e = entry[(t >> 16) & (kTableSlots - 1)];
    const int size = static_cast<int>(t >> 26);
    w.put(static_cast<uint64_t>(e & 0xFFFF) << size | (t & 0xFFFF), static_cast<int>(e >> 16) + size);
  }
};

void writeMarker(OutputWriter& out, uint8_t marker) {
  out.put(0xFF);
  out.put(marker);
}

}  // namespace

class JpegEncoderImpl {
 public:
  JpegEncoderImpl() {
    components_[0] = {1, 1, 1, 0, 0, 0, 0};
    components_[1] = {2, 1, 1, 1, 1, 1, 0};
    components_[2] = {3, 1, 1, 1, 1, 1, 0};
    applyLevel();
  }

  void setLevel(int level) {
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
  std::unique_ptr<Block[]> rowBlocks_;  // one MCU row: Y, Cb, Cr of each MCU
  std::unique_ptr<Token[]> tokens_;     // the whole scan
  uint32_t counts_[2][kTableSlots]{};
  std::size_t tokenCount_ = 0;
  std::size_t tokenCapacity_ = 0;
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
  for (int k = 1; k < 8; ++k) s[static_cast<std::size_t>(k)] = std::sqrt(2.0) * std::cos(k * M_PI / 16.0);
  for (QuantTable& q : quant_) {
    if (!q.used) continue;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const std::size_t i = static_cast<std::size_t>(r * 8 + c);
        q.multiplier[i] = 1.0 / (8.0 * s[static_cast<std::size_t>(r)] * s[static_cast<std::size_t>(c)] * q.values[i]);
        q.multiplierF[i] = static_cast<float>(q.multiplier[i]);
      }
  }
}

void JpegEncoderImpl::transformPicture(const uint8_t* picture) {
  const std::size_t ySize = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  PlanarPicture p;
  p.y = picture;
  p.cb = picture + ySize;
  p.cr = p.cb + ySize / 4;
  p.width = width_;
  p.lumMultiplier = quant_[static_cast<std::size_t>(components_[0].quantTable)].multiplierF.data();
  p.chromaMultiplier = quant_[static_cast<std::size_t>(components_[1].quantTable)].multiplierF.data();

  std::memset(counts_, 0, sizeof counts_);
  for (ComponentCoder& c : components_) c.dcPredictor = 0;

  // Transform a row of MCUs, then count and keep its symbols while the row is still in cache.
  const std::size_t rowBlocks = static_cast<std::size_t>(mcusPerRow_) * 3;
  tokenCount_ = 0;
  for (int my = 0; my < mcuRows_; ++my) {
    const std::size_t room = rowBlocks * kMaxTokensPerBlock;
    if (tokenCapacity_ - tokenCount_ < room) {
      const std::size_t capacity = std::max(2 * tokenCapacity_, tokenCount_ + room);
      std::unique_ptr<Token[]> grown(new Token[capacity]);
      std::copy(tokens_.get(), tokens_.get() + tokenCount_, grown.get());
      tokens_ = std::move(grown);
      tokenCapacity_ = capacity;
    }
    Block* row = rowBlocks_.get();
    transformRow_(p, my, mcusPerRow_, row);
    Token* out = tokens_.get() + tokenCount_;
    for (std::size_t i = 0; i < rowBlocks; i += 3)
      for (std::size_t c = 0; c < 3; ++c) {
        ComponentCoder& cc = components_[c];
        out = tokeniseBlock(row[i + c], cc.dcPredictor, counts_, dcSlot(cc.dcTable), acSlot(cc.acTable), out);
      }
    tokenCount_ = static_cast<std::size_t>(out - tokens_.get());
  }
  for (int t = 0; t < 2; ++t) {
    dcTables_[static_cast<std::size_t>(t)].clearCounts();
    acTables_[static_cast<std::size_t>(t)].clearCounts();
    for (int s = 0; s < 256; ++s) {
      dcTables_[static_cast<std::size_t>(t)].counts[static_cast<std::size_t>(s)] = counts_[0][dcSlot(t) + s] + counts_[1][dcSlot(t) + s];
      acTables_[static_cast<std::size_t>(t)].counts[static_cast<std::size_t>(s)] = counts_[0][acSlot(t) + s] + counts_[1][acSlot(t) + s];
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
  out.put16(2 + 2 * 65);
  for (int t = 0; t < 2; ++t) {
    out.put(static_cast<uint8_t>(t));
    for (int k = 0; k < 64; ++k)
      out.put(static_cast<uint8_t>(quant_[static_cast<std::size_t>(t)].values[kNaturalOrder[static_cast<std::size_t>(k)]]));
  }
}

void JpegEncoderImpl::writeScan(OutputWriter& out) {
  for (HuffmanTable& t : dcTables_) t.build();
  for (HuffmanTable& t : acTables_) t.build();

  writeMarker(out, 0xC4);  // DHT: DC 0, AC 0, DC 1, AC 1 in one segment
  const HuffmanTable* order[4] = {&dcTables_[0], &acTables_[0], &dcTables_[1], &acTables_[1]};
  const uint8_t classId[4] = {0x00, 0x10, 0x01, 0x11};
  unsigned length = 2;
  for (const HuffmanTable* t : order) length += 17 + static_cast<unsigned>(t->valueCount);
  out.put16(length);
  for (int i = 0; i < 4; ++i) {
    out.put(classId[i]);
    for (int l = 1; l <= 16; ++l) out.put(order[i]->bits[static_cast<std::size_t>(l)]);
    for (int v = 0; v < order[i]->valueCount; ++v) out.put(order[i]->values[static_cast<std::size_t>(v)]);
  }

  static constexpr uint8_t kSos[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02,
                                     0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
  for (uint8_t b : kSos) out.put(b);

  const EmitTable codes(order);
  BitWriter w(out);
  constexpr std::size_t kChunk = 256;
  for (std::size_t i = 0; i < tokenCount_;) {
    const std::size_t n = std::min(kChunk, tokenCount_ - i);
    w.begin(n);
    for (const Token* t = tokens_.get() + i, *e = t + n; t != e; ++t) codes.put(w, *t);
    w.end();
    i += n;
  }
  w.finish();
}

bool JpegEncoderImpl::encode(OutputWriter& out, const uint8_t* picture, int width, int height) {
  width_ = width;
  height_ = height;
  computeMultipliers();
  mcusPerRow_ = (width + 7) / 8;
  mcuRows_ = (height + 7) / 8;
  rowBlocks_.reset(new Block[static_cast<std::size_t>(mcusPerRow_) * 3]);
  const std::size_t estimate = static_cast<std::size_t>(mcusPerRow_) * static_cast<std::size_t>(mcuRows_) * 3 * 16;
  if (tokenCapacity_ < estimate) {
    tokens_.reset(new Token[estimate]);
    tokenCapacity_ = estimate;
  }

  writeHeaders(out);
  transformPicture(picture);
  writeTables(out);
  writeScan(out);
  writeMarker(out, 0xD9);  // EOI
  out.flush();
  return !out.failed();
}

namespace {

bool acceptable(const uint8_t* picture, int width, int height) {
  return picture != nullptr && width > 0 && height > 0 && width % 8 == 0 && height % 8 == 0 &&
         width <= kMaxDimension && height <= kMaxDimension;
}

}  // namespace

int JpegQualityLevel(int quality) {
  if (quality < 11 || quality > 100) return kDefaultLevel;
  const int level = (quality + 5) / 10;  // trunc(q * 0.1 + 0.5)
  return level < kQualityLevels ? level : kDefaultLevel;
}

std::size_t JpegWorstCaseSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Markers and tables stay below 1 KiB. A block is at most 27 bits of DC and 63 x 26 bits of AC
  // plus an end-of-block code: 1681 bits, 211 bytes, 422 when every byte is stuffed.
  const std::size_t blocks = 3 * static_cast<std::size_t>((width + 7) / 8) * static_cast<std::size_t>((height + 7) / 8);
  return 1024 + blocks * 422;
}

JpegEncoder::JpegEncoder() : impl_(new JpegEncoderImpl) {}
JpegEncoder::~JpegEncoder() = default;

void JpegEncoder::setQuality(int quality) { impl_->setLevel(JpegQualityLevel(quality)); }
void JpegEncoder::setLevel(int level) { impl_->setLevel(level); }
int JpegEncoder::level() const { return impl_->level(); }

bool JpegEncoder::encodeToFile(const char* fileName, const uint8_t* picture, int width, int height) {
  if (!acceptable(picture, width, height)) return false;
  FileWriter out;
  if (!out.open(fileName)) return false;
  const bool written = impl_->encode(out, picture, width, height);
  return out.close() && written;
}

std::size_t JpegEncoder::encodeToMemory(uint8_t* buffer, std::size_t capacity, const uint8_t* picture, int width,
                                        int height) {
  if (buffer == nullptr || !acceptable(picture, width, height)) return 0;
  MemoryWriter out(buffer, capacity);
  if (!impl_->encode(out, picture, width, height)) return 0;
  return out.written();
}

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
