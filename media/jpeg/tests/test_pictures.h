// Test pictures and libjpeg helpers shared by the encoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace jpegtest {

// Planar 4:2:0: Y, then Cb, then Cr.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> yuv;
  uint8_t y(int x, int yy) const { return yuv[static_cast<std::size_t>(yy * width + x)]; }
  // Full-size chroma sample (component 1 Cb, 2 Cr), every sample repeated 2 x 2.
  uint8_t chroma(int comp, int x, int yy) const;
  uint8_t sample(int comp, int x, int yy) const { return comp == 0 ? y(x, yy) : chroma(comp, x, yy); }
};

// Gradients, soft texture, a few hard edges and a little noise.
Picture naturalPicture(int width, int height, unsigned seed);
Picture flatPicture(int width, int height, uint8_t y, uint8_t cb, uint8_t cr);
Picture noisePicture(int width, int height, unsigned seed);

std::vector<uint8_t> encode(const Picture& p, int quality);
std::vector<uint8_t> encodeAtLevel(const Picture& p, int level);

// What libjpeg makes of a JPEG.
struct Decoded {
  bool ok = false;
  std::string error;
  long warnings = 0;
  int width = 0, height = 0, components = 0;
  int sampling[3][2] = {};
  int quantIndex[3] = {};
  std::vector<uint16_t> quant[2];              // natural order
  std::vector<std::vector<int16_t>> coef[3];   // per component, per block, natural order
  std::vector<uint8_t> ycc;                    // decoded Y, Cb, Cr interleaved
};
Decoded decodeWithLibjpeg(const std::vector<uint8_t>& jpeg, bool coefficients, bool pixels);

// libjpeg's own encoding of the picture (chroma brought to full size, sampling 1x1, float DCT)
// with the given quantisation tables in natural order.
std::vector<uint8_t> encodeWithLibjpeg(const Picture& p, const std::vector<uint16_t>& lum,
                                       const std::vector<uint16_t>& chroma);

// libjpeg's own optimised re-encoding of the same coefficients.
std::vector<uint8_t> reencodeOptimised(const std::vector<uint8_t>& jpeg);

struct Segment {
  uint8_t marker;
  std::vector<uint8_t> bytes;  // from FF xx through the end of the segment
};
// Marker segments up to and including SOS; scanData gets the entropy-coded bytes up to EOI.
std::vector<Segment> segments(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* scanData = nullptr);

struct Huffman {
  std::vector<uint8_t> bits, values;
  bool operator==(const Huffman&) const = default;
};
// (class << 4 | id) -> table, from every DHT segment.
std::map<int, Huffman> huffmanTables(const std::vector<uint8_t>& jpeg);

}  // namespace jpegtest
