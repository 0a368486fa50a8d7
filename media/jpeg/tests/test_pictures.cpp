/*
 * Produces synthetic pictures, encodes them with the encoder under test or with libjpeg, and takes
 * JPEG files apart for the tests. Samples sit in one vector: full-size Y, then Cb and Cr at half
 * width and height. Fatal libjpeg errors jump back into the calling helper, which cleans up and
 * reports them as ok = false or an empty vector. huffmanTables() builds on the marker split done
 * by segments().
 */
#include "test_pictures.h"

#include <jpeg/jpeg_encoder.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <random>
#include <stdexcept>

#include <jpeglib.h>

namespace jpegtest {

// Takes full-size coordinates and halves them, so a 2x2 group of pixels shares one sample.
// Component 2 starts one chrominance plane later: for 352x288 that is 101376 + 25344 = 126720.
uint8_t Picture::chroma(int comp, int x, int yy) const {
  const int cw = width / 2, ch = height / 2;
  const std::size_t base = static_cast<std::size_t>(width * height) + (comp == 2 ? static_cast<std::size_t>(cw * ch) : 0);
  return yuv[base + static_cast<std::size_t>((yy / 2) * cw + x / 2)];
}

namespace {

// The bounds are tested before rounding, so the rounded value fits a byte and the cast cannot
// wrap.
uint8_t clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); }

}  // namespace

Picture naturalPicture(int width, int height, unsigned seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.yuv.resize(static_cast<std::size_t>(width * height * 3 / 2));
  // One generator feeds the three planes in turn, so an added or removed draw changes the samples
  // that follow. The same seed repeats the same picture, which lets tests encode it twice and
  // compare.
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 3.0);
  const double phase = seed * 0.37;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = 40 + 150.0 * x / width + 40.0 * y / height;                      // sky-like gradient
      v += 18 * std::sin(x * 0.11 + phase) * std::cos(y * 0.07);                   // soft texture
      v += 8 * std::sin((x + 2 * y) * 0.45);                                       // fine texture
      // Works on cells of 48x40 pixels and darkens those whose column and row numbers add up to a
      // multiple of five. The first nine columns of such a cell stay as they are, which leaves a
      // sharp vertical edge.
      if ((x / 48 + y / 40) % 5 == 0 && x % 48 > 8) v = v * 0.45 + 20;             // hard-edged shapes
      v += noise(rng);
      p.yuv[static_cast<std::size_t>(y * width + x)] = clamp8(v);
    }
  const int cw = width / 2, ch = height / 2;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      // Cb drifts by about 20 to either side of 128 across the width, and Cr by about 17 down the
      // height, with weaker noise than in Y.
      const double cb = 128 + 40.0 * (x - cw / 2) / cw + 10 * std::sin(y * 0.2 + phase) + noise(rng) * 0.5;
      const double cr = 128 - 35.0 * (y - ch / 2) / ch + 12 * std::cos(x * 0.15) + noise(rng) * 0.5;
      p.yuv[static_cast<std::size_t>(width * height + y * cw + x)] = clamp8(cb);
      p.yuv[static_cast<std::size_t>(width * height + cw * ch + y * cw + x)] = clamp8(cr);
    }
  return p;
}

Picture flatPicture(int width, int height, uint8_t y, uint8_t cb, uint8_t cr) {
  Picture p;
  p.width = width;
  p.height = height;
  const std::size_t n = static_cast<std::size_t>(width * height);
  p.yuv.assign(n, y);
  // resize() fills only the elements it adds, so each call appends one plane: for 176x120 the
  // vector grows from 21120 to 26400 and then 31680 bytes.
  p.yuv.resize(n + n / 4, cb);
  p.yuv.resize(n + n / 2, cr);
  return p;
}

Picture noisePicture(int width, int height, unsigned seed) {
  Picture p;
  p.width = width;
  p.height = height;
  std::mt19937 rng(seed);
  p.yuv.resize(static_cast<std::size_t>(width * height * 3 / 2));
  // Keeps the low 8 bits of each draw. Neighbouring samples are unrelated, which leaves little to
  // compress and gives large files.
  for (auto& b : p.yuv) b = static_cast<uint8_t>(rng());
  return p;
}

std::vector<uint8_t> encode(const Picture& p, int quality) {
  std::vector<uint8_t> out(jpeg::JpegWorstCaseSize(p.width, p.height));
  const std::size_t n = jpeg::EncodeJpegMemory(out.data(), out.size(), p.yuv.data(), p.width, p.height, quality);
  // A refused picture returns 0 bytes, so callers get an empty vector.
  out.resize(n);
  return out;
}

std::vector<uint8_t> encodeAtLevel(const Picture& p, int level) {
  jpeg::JpegEncoder e;
  e.setLevel(level);
  std::vector<uint8_t> out(jpeg::JpegWorstCaseSize(p.width, p.height));
  // The encoder runs while the argument is evaluated, when out still has its worst-case size; the
  // vector is cut afterwards.
  out.resize(e.encodeToMemory(out.data(), out.size(), p.yuv.data(), p.width, p.height));
  return out;
}

namespace {

// pub has to stay the first member, because onError() casts libjpeg's pointer to it back to the
// whole structure.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler not return, and its default one ends the process. The text is
// formatted before the jump, while the libjpeg object is still intact.
void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
  // libjpeg passes -1 for warnings about corrupt data and 0 or more for trace messages. Counting
  // without printing keeps test output quiet and supplies Decoded::warnings.
  if (level < 0) ++cinfo->err->num_warnings;
}

}  // namespace

// Reads the header in every case, then either the quantised coefficients or the pixels. If both
// flags are set, coefficients win.
Decoded decodeWithLibjpeg(const std::vector<uint8_t>& jpeg, bool coefficients, bool pixels) {
  Decoded d;
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.emit_message = onMessage;
  // Has to come before the first libjpeg call that can fail, so that onError() has a place to
  // return to.
  if (setjmp(err.jump)) {
    d.ok = false;
    d.error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return d;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  d.width = static_cast<int>(cinfo.image_width);
  d.height = static_cast<int>(cinfo.image_height);
  d.components = cinfo.num_components;
  for (int c = 0; c < cinfo.num_components && c < 3; ++c) {
    d.sampling[c][0] = cinfo.comp_info[c].h_samp_factor;
    d.sampling[c][1] = cinfo.comp_info[c].v_samp_factor;
    d.quantIndex[c] = cinfo.comp_info[c].quant_tbl_no;
  }
  for (int t = 0; t < 2; ++t)
    if (cinfo.quant_tbl_ptrs[t] != nullptr)
      d.quant[t].assign(cinfo.quant_tbl_ptrs[t]->quantval, cinfo.quant_tbl_ptrs[t]->quantval + 64);

  if (coefficients) {
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    for (int c = 0; c < cinfo.num_components && c < 3; ++c) {
      jpeg_component_info& ci = cinfo.comp_info[c];
      for (JDIMENSION by = 0; by < ci.height_in_blocks; ++by) {
        // Fetches one row of blocks, read-only. The row is valid just until the next access, so
        // its blocks are copied out at once.
        JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], by, 1, FALSE);
        for (JDIMENSION bx = 0; bx < ci.width_in_blocks; ++bx)
          d.coef[c].emplace_back(row[0][bx], row[0][bx] + 64);
      }
    }
    jpeg_finish_decompress(&cinfo);
  } else if (pixels) {
    // Asking for YCbCr avoids a conversion to RGB, so the output can be compared directly with the
    // picture's own samples.
    cinfo.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&cinfo);
    d.ycc.resize(static_cast<std::size_t>(d.width * d.height * 3));
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = d.ycc.data() + static_cast<std::size_t>(cinfo.output_scanline) * d.width * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  d.warnings = err.pub.num_warnings;
  jpeg_destroy_decompress(&cinfo);
  d.ok = true;
  return d;
}

std::vector<uint8_t> encodeWithLibjpeg(const Picture& p, const std::vector<uint16_t>& lum,
                                       const std::vector<uint16_t>& chroma) {
  jpeg_compress_struct c{};
  ErrorManager err{};
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = 3;
  c.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_YCbCr);
  // The defaults would subsample chrominance. Setting 1x1 afterwards gives the same block layout
  // as the encoder under test.
  for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  c.dct_method = JDCT_FLOAT;
  unsigned int l[64], ch[64];
  for (int i = 0; i < 64; ++i) {
    l[i] = lum[static_cast<std::size_t>(i)];
    ch[i] = chroma[static_cast<std::size_t>(i)];
  }
  // A scale of 100 percent leaves the values as given, and TRUE limits them to the 8-bit baseline
  // range. This must follow jpeg_set_defaults(), which installs tables of its own.
  jpeg_add_quant_table(&c, 0, l, 100, TRUE);
  jpeg_add_quant_table(&c, 1, ch, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<std::size_t>(p.width * 3));
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < p.width; ++x)
      for (int k = 0; k < 3; ++k) row[static_cast<std::size_t>(x * 3 + k)] = p.sample(k, x, y);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The output buffer was allocated by libjpeg but belongs to the caller, so it is copied here and
  // freed separately from the compressor.
  std::vector<uint8_t> result(out, out + outSize);
  jpeg_destroy_compress(&c);
  std::free(out);
  return result;
}

std::vector<uint8_t> reencodeOptimised(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct src{};
  jpeg_compress_struct dst{};
  ErrorManager err{};
  src.err = jpeg_std_error(&err.pub);
  // Sharing one error manager sends failures of either object to the same jump target, which
  // destroys both.
  dst.err = src.err;
  err.pub.error_exit = onError;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    std::free(out);
    return {};
  }
  jpeg_create_decompress(&src);
  jpeg_create_compress(&dst);
  jpeg_mem_src(&src, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&src, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&src);
  jpeg_copy_critical_parameters(&src, &dst);
  // Must come after the parameter copy, which resets the defaults and would switch optimisation
  // off again.
  dst.optimize_coding = TRUE;
  jpeg_mem_dest(&dst, &out, &outSize);
  jpeg_write_coefficients(&dst, arrays);
  // The coefficients are read from the source's arrays during this call, so the decompressor may
  // be finished only afterwards.
  jpeg_finish_compress(&dst);
  jpeg_finish_decompress(&src);
  std::vector<uint8_t> result(out, out + outSize);
  jpeg_destroy_compress(&dst);
  jpeg_destroy_decompress(&src);
  std::free(out);
  return result;
}

// Splits a file at its markers up to and including the scan header. A segment's bytes include
// marker and length. Data without a start marker gives an empty list, and a length that runs past
// the end stops the walk.
std::vector<Segment> segments(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* scanData) {
  std::vector<Segment> out;
  std::size_t p = 0;
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return out;
  out.push_back({0xD8, {0xFF, 0xD8}});
  p = 2;
  while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF) {
    const uint8_t m = jpeg[p + 1];
    const std::size_t len = static_cast<std::size_t>(jpeg[p + 2] << 8 | jpeg[p + 3]);
    if (p + 2 + len > jpeg.size()) break;
    out.push_back({m, std::vector<uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(p),
                                           jpeg.begin() + static_cast<std::ptrdiff_t>(p + 2 + len))});
    // The length field counts itself but not the marker, so a table segment of length 132 takes
    // 134 bytes.
    p += 2 + len;
    if (m == 0xDA) {
      // Entropy-coded data has no length field, so the rest of the file except its last two bytes,
      // the end marker, is taken as the scan. The size check keeps the range from running
      // backwards.
      if (scanData != nullptr && jpeg.size() >= p + 2)
        scanData->assign(jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.end() - 2);
      break;
    }
  }
  return out;
}

std::map<int, Huffman> huffmanTables(const std::vector<uint8_t>& jpeg) {
  std::map<int, Huffman> tables;
  for (const Segment& s : segments(jpeg)) {
    if (s.marker != 0xC4) continue;
    // Skips the marker and length. One segment may hold several tables, so the loop goes on until
    // fewer than 17 bytes are left.
    std::size_t p = 4;
    while (p + 17 <= s.bytes.size()) {
      Huffman h;
      const int key = s.bytes[p];
      h.bits.assign(s.bytes.begin() + static_cast<std::ptrdiff_t>(p + 1), s.bytes.begin() + static_cast<std::ptrdiff_t>(p + 17));
      std::size_t n = 0;
      for (uint8_t b : h.bits) n += b;
      if (p + 17 + n > s.bytes.size()) break;
      h.values.assign(s.bytes.begin() + static_cast<std::ptrdiff_t>(p + 17),
                      s.bytes.begin() + static_cast<std::ptrdiff_t>(p + 17 + n));
      // The key is the raw id byte, for example 0x11 for AC table 1. A later definition with the
      // same id replaces the earlier one, as it does in a decoder.
      tables[key] = h;
      p += 17 + n;
    }
  }
  return tables;
}

}  // namespace jpegtest
