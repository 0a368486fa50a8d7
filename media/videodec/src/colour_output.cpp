// Output of a decoded picture: BT.601 studio-range conversion to RGB, YUY2, planar copy, grey
// fills and the raw planes, always cropped to the real picture size.
#include <algorithm>
#include <array>
#include <cstring>

#include "decoder_context.h"

namespace mv::videodec {
namespace {

// Needed after the colour sums, which leave the byte range for saturated colours or luma outside
// the studio range; a plain cast would wrap around.
inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Rgb {
  uint8_t r, g, b;
};
// Fixed-point sum with luma offset 16 and chroma centred on 128. With u = v = 128 the chroma terms
// vanish and all three channels are equal; y = 16 then gives 0, 0, 0. Clamping comes after the
// shift because the sums may be negative.
inline Rgb toRgb(int y, int u, int v) {
  const int l = kLuma * (y - 16);
  return Rgb{clampByte((l + kRv * (v - 128)) >> kColourShift),
             clampByte((l - kGu * (u - 128) - kGv * (v - 128)) >> kColourShift),
             clampByte((l + kBu * (u - 128)) >> kColourShift)};
}

// The stride is signed, so with a bottom-up output the rows run towards lower addresses from
// startOffset. The offset is widened before the multiplication to keep large pictures out of int
// overflow.
inline uint8_t* rowAt(uint8_t* output, const OutputSettings& o, int y) {
  return output + o.startOffset + static_cast<ptrdiff_t>(y) * o.stride;
}

inline const uint8_t* lumaRow(const VideoDecoder& d, const PlaneSet& p, int y) {
  return p.luma + static_cast<ptrdiff_t>(y) * d.stride;
}
// Two luma rows share one chroma row: rows 4 and 5 both use chroma row 2.
inline ptrdiff_t chromaAt(const VideoDecoder& d, int y) { return static_cast<ptrdiff_t>(y >> 1) * d.chromaStride; }

template <typename WritePixel>
void convertRgb(const VideoDecoder& d, const PlaneSet& p, uint8_t* output, WritePixel write) {
  for (int y = 0; y < d.realHeight; ++y) {
    const uint8_t* ly = lumaRow(d, p, y);
    const uint8_t* lu = p.cb + chromaAt(d, y);
    const uint8_t* lv = p.cr + chromaAt(d, y);
    uint8_t* out = rowAt(output, d.output, y);
    // Chroma is repeated, not interpolated: pixels 4 and 5 both take sample 2. With an odd width
    // the last pixel still needs its own chroma sample.
    for (int x = 0; x < d.realWidth; ++x) write(out, x, toRgb(ly[x], lu[x >> 1], lv[x >> 1]));
  }
}

// Hands whole rows to a routine from the decoder's table, so that routine does the horizontal
// chroma doubling, while this loop does the vertical one and crops to the real size.
void convertRows(const VideoDecoder& d, const PlaneSet& p, uint8_t* output, VideoDsp::ColourRowFn row) {
  for (int y = 0; y < d.realHeight; ++y)
    row(rowAt(output, d.output, y), lumaRow(d, p, y), p.cb + chromaAt(d, y), p.cr + chromaAt(d, y), d.realWidth);
}

void convertYuy2(const VideoDecoder& d, const PlaneSet& p, uint8_t* output) {
  for (int y = 0; y < d.realHeight; ++y) {
    const uint8_t* ly = lumaRow(d, p, y);
    const uint8_t* lu = p.cb + chromaAt(d, y);
    const uint8_t* lv = p.cr + chromaAt(d, y);
    uint8_t* out = rowAt(output, d.output, y);
    // Each step writes two pixels as Y0 U Y1 V; the bound leaves a last unpaired pixel to the code
    // below.
    for (int x = 0; x + 1 < d.realWidth; x += 2) {
      out[2 * x] = ly[x];
      out[2 * x + 1] = lu[x >> 1];
      out[2 * x + 2] = ly[x + 1];
      out[2 * x + 3] = lv[x >> 1];
    }
    // An unpaired pixel gets only Y and U. At width 5 these are bytes 8 and 9 of a 10-byte row,
    // and a V at byte 11 would lie outside it.
    if (d.realWidth & 1) {
      const int x = d.realWidth - 1;
      out[2 * x] = ly[x];
      out[2 * x + 1] = lu[x >> 1];
    }
  }
}

// One plane of the planar output: rows of `width` bytes with a signed stride, bottom-up when
// the stride is negative.
struct PlanarPlane {
  // The lowest address of the plane for either stride sign, unlike rowAt, where row 0 starts at
  // startOffset.
  uint8_t* base;
  ptrdiff_t stride;
  int rows;
  // With 288 rows and stride -352, row 0 lies 287 * 352 = 101024 bytes above the base and row 287
  // at the base itself.
  uint8_t* row(int y) const {
    return base + (stride < 0 ? static_cast<ptrdiff_t>(rows - 1 - y) * -stride
                              : static_cast<ptrdiff_t>(y) * stride);
  }
};
struct PlanarLayout {
  PlanarPlane y, u, v;
  int chromaWidth;
};
// Places Y, U and V one behind the other from output, in that order for both stride signs. With
// stride 352 or -352 and height 288, U starts at 101376 and V at 126720. Odd sizes round down, so
// a height of 5 has two chroma rows.
PlanarLayout planarLayout(const VideoDecoder& d, uint8_t* output) {
  const ptrdiff_t s = d.output.stride;
  const ptrdiff_t a = s < 0 ? -s : s;
  const int ch = d.realHeight / 2;
  PlanarLayout l{};
  l.y = {output, s, d.realHeight};
  l.u = {output + a * d.realHeight, s / 2, ch};
  l.v = {l.u.base + (a / 2) * ch, s / 2, ch};
  l.chromaWidth = d.realWidth / 2;
  return l;
}

void convertPlanar(const VideoDecoder& d, const PlaneSet& p, uint8_t* output) {
  const PlanarLayout l = planarLayout(d, output);
  for (int y = 0; y < l.y.rows; ++y)
    std::memcpy(l.y.row(y), p.luma + static_cast<ptrdiff_t>(y) * d.stride,
                static_cast<size_t>(d.realWidth));
  for (int y = 0; y < l.u.rows; ++y) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(y) * d.chromaStride;
    std::memcpy(l.u.row(y), p.cb + at, static_cast<size_t>(l.chromaWidth));
    std::memcpy(l.v.row(y), p.cr + at, static_cast<size_t>(l.chromaWidth));
  }
}

// Stores the low byte first by hand, which needs no alignment of the output and does not depend on
// the host byte order.
inline void put16(uint8_t* out, int x, int v) {
  out[2 * x] = static_cast<uint8_t>(v);
  out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

namespace {

// B, G, R and, with four bytes a pixel, a zero.
template <int kBytes>
void rgbRow(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width) {
  for (int x = 0; x < width; ++x, out += kBytes) {
    const Rgb c = toRgb(y[x], u[x >> 1], v[x >> 1]);
    out[0] = c.b;
    out[1] = c.g;
    out[2] = c.r;
    // Compiled only for four-byte pixels; with three bytes, out[3] would belong to the next pixel,
    // or lie past the row after the last one.
    if constexpr (kBytes == 4) out[3] = 0;
  }
}

}  // namespace

void rgb32RowPortable(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width) {
  rgbRow<4>(out, y, u, v, width);
}
void rgb24RowPortable(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width) {
  rgbRow<3>(out, y, u, v, width);
}

// Only the two byte-per-channel RGB formats go through the decoder's selectable row routines; the
// others have a single implementation here.
void convertPicture(const VideoDecoder& d, const PlaneSet& p, uint8_t* output) {
  switch (d.output.format) {
    case kVideoOutputYuy2:
      convertYuy2(d, p, output);
      break;
    case kVideoOutputRgb32:
      convertRows(d, p, output, d.dsp.rgb32Row);
      break;
    case kVideoOutputRgb24:
      convertRows(d, p, output, d.dsp.rgb24Row);
      break;
    case kVideoOutputRgb565:
      convertRgb(d, p, output, [](uint8_t* out, int x, Rgb c) {
        // Red takes the top 5 bits, green 6 and blue 5: the colour 255, 128, 0 becomes 0xF800 |
        // 0x0400 = 0xFC00.
        put16(out, x, (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
      });
      break;
    case kVideoOutputRgb555:
      convertRgb(d, p, output, [](uint8_t* out, int x, Rgb c) {
        // Green keeps only 5 bits and bit 15 stays clear: 255, 128, 0 becomes 0x7C00 | 0x0200 =
        // 0x7E00.
        put16(out, x, (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
      });
      break;
    case kVideoOutputPlanar420:
      convertPlanar(d, p, output);
      break;
    default:
      break;  // no format chosen: nothing is written
  }
}

// The level is stored as it is, as luma or as RGB bytes, without the studio-range conversion.
// Sizes and row addresses match convertPicture, so a fill covers the same picture area.
void fillPicture(const VideoDecoder& d, uint8_t level, uint8_t* output) {
  const OutputSettings& o = d.output;
  const size_t w = static_cast<size_t>(d.realWidth);
  auto fillRows = [&](auto&& fillRow) {
    for (int y = 0; y < d.realHeight; ++y) fillRow(rowAt(output, o, y));
  };
  switch (o.format) {
    case kVideoOutputYuy2:
      fillRows([&](uint8_t* r) {
        for (size_t x = 0; x < w; ++x) {
          r[2 * x] = level;
          // 128 is neutral chroma, so the fill is grey at any level.
          r[2 * x + 1] = 128;
        }
      });
      break;
    case kVideoOutputRgb32:
      // The fourth byte of a pixel gets the level too, whereas converted pixels carry a zero
      // there.
      fillRows([&](uint8_t* r) { std::memset(r, level, 4 * w); });
      break;
    case kVideoOutputRgb24:
      fillRows([&](uint8_t* r) { std::memset(r, level, 3 * w); });
      break;
    case kVideoOutputRgb565: {
      const int f = level >> 3;
      // Green has 6 bits, so the 5-bit value is doubled: level 128 gives f = 16 and v = 0x8410.
      const int v = f << 11 | (f << 1) << 5 | f;
      fillRows([&](uint8_t* r) {
        for (size_t x = 0; x < w; ++x) put16(r, static_cast<int>(x), v);
      });
      break;
    }
    case kVideoOutputRgb555: {
      const int f = level >> 3;
      const int v = f << 10 | f << 5 | f;
      fillRows([&](uint8_t* r) {
        for (size_t x = 0; x < w; ++x) put16(r, static_cast<int>(x), v);
      });
      break;
    }
    case kVideoOutputPlanar420: {
      const PlanarLayout l = planarLayout(d, output);
      for (int y = 0; y < l.y.rows; ++y) std::memset(l.y.row(y), level, w);
      for (int y = 0; y < l.u.rows; ++y) {
        std::memset(l.u.row(y), 128, static_cast<size_t>(l.chromaWidth));
        std::memset(l.v.row(y), 128, static_cast<size_t>(l.chromaWidth));
      }
      break;
    }
    default:
      break;
  }
}

// The raw layout keeps the form the planes once had: a luma row is the stride bytes from its
// first pixel (the right border and the next row's left border with it); a chroma row of the
// same length holds the Cb row with its right border, the Cr row with both borders and the next
// Cb row's left border.
void copyRawPlanes(const VideoDecoder& d, const PlaneSet& p, uint8_t* output) {
  // Half the luma stride is taken as the chroma stride, so one output row of s bytes holds one row
  // of both chroma planes.
  const size_t s = static_cast<size_t>(d.stride), cs = s / 2, b = kChromaBorder;
  for (int y = 0; y < d.realHeight; ++y)
    std::memcpy(output + y * s, p.luma + y * s, s);
  uint8_t* chroma = output + d.realHeight * s;
  // Rounds up, so a height of 5 keeps three chroma rows, where the planar output has two.
  for (int y = 0; y < (d.realHeight + 1) / 2; ++y) {
    uint8_t* row = chroma + y * s;
    std::memcpy(row, p.cb + y * cs, cs - b);
    // Starting b bytes before the first Cr pixel puts that pixel at exactly s / 2 in the output
    // row. The three copies add up to (cs - b) + cs + b = s bytes.
    std::memcpy(row + cs - b, p.cr + y * cs - b, cs);
    std::memcpy(row + s - b, p.cb + (y + 1) * cs - b, b);
  }
}

void fillRawPlanes(const VideoDecoder& d, uint8_t level, uint8_t* output) {
  const size_t s = static_cast<size_t>(d.stride);
  // The raw layout has no gaps between rows, so a single fill covers picture and borders. Cb and
  // Cr share the value 128, so their interleaving does not matter below.
  std::memset(output, level, d.realHeight * s);
  std::memset(output + d.realHeight * s, 128, ((d.realHeight + 1) / 2) * s);
}

}  // namespace mv::videodec
