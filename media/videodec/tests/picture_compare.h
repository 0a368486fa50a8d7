// Decoding into Picture form and comparing pictures.
#pragma once

#include <testsupport/psnr.h>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "videodec/video_decoder.h"
#include "videoenc/picture.h"

namespace mv::videodec::testing {

using videoenc::Picture;

// Our decoder's picture (raw planes, no post-filter) in Picture form; false when rejected.
inline bool decodeToPicture(VideoDecoder* d, const std::vector<uint8_t>& payload, int width,
                            int height, Picture& out) {
  std::vector<uint8_t> raw(VideoDecoderRawPlanesSize(d));
  // A zero return leaves `out` untouched, so the caller must check the result before comparing
  // pictures.
  if (VideoDecoderDecode(d, payload.data(), payload.size(), raw.data(),
                         kVideoDecodeRawPlanes | kVideoDecodeNoPostFilter) == 0)
    return false;
  const int s = VideoDecoderRawStride(d);
  out = Picture(width, height);
  // Rows are copied one by one because the decoder's stride `s` may differ from the packed width
  // of `Picture`.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.y[y * width + x] = raw[y * s + x];
  // Chroma follows `height` luma rows; each chroma row holds U from its start and V from `s / 2`.
  // With s = 352 and height = 288, chroma begins at byte 101376 and V 176 bytes into each row.
  const uint8_t* c = raw.data() + static_cast<size_t>(height) * s;
  for (int y = 0; y < out.chromaHeight(); ++y)
    for (int x = 0; x < out.chromaWidth(); ++x) {
      out.u[y * out.chromaWidth() + x] = c[y * s + x];
      out.v[y * out.chromaWidth() + x] = c[y * s + s / 2 + x];
    }
  return true;
}

inline int maxAbsDiff(const Picture& a, const Picture& b) {
  int m = 0;
  auto plane = [&](const std::vector<uint8_t>& p, const std::vector<uint8_t>& q) {
    // Samples promote to int before subtracting, so 3 - 5 gives 2, not a wrapped byte. Only the
    // length both planes share is compared, so pictures should have equal dimensions.
    for (size_t i = 0; i < p.size() && i < q.size(); ++i) m = std::max(m, std::abs(p[i] - q[i]));
  };
  plane(a.y, b.y);
  plane(a.u, b.u);
  plane(a.v, b.v);
  return m;
}

// Luma PSNR in dB (99 for identical pictures).
inline double psnr(const Picture& a, const Picture& b) {
  // The count comes from `a` alone, so `b` needs at least as many luma samples.
  return testsupport::psnr(a.y.data(), b.y.data(), a.y.size());
}

}  // namespace mv::videodec::testing
