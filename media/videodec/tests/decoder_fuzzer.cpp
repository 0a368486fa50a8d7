// Arbitrary payloads through the decoder: every plane and output buffer is sized exactly, so
// any write outside them is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "videodec/video_decoder.h"

namespace {

struct Size {
  int w, h;
};
constexpr Size kSizes[4] = {{16, 16}, {176, 120}, {50, 34}, {96, 64}};
constexpr int kBytes[7] = {1, 2, 4, 3, 2, 2, 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Size s = kSizes[data[0] & 3];
  const uint32_t format = (data[0] >> 2) & 7;
  const bool bottomUp = data[0] & 0x20;
  const bool fixHeader = data[0] & 0x40;
  const uint32_t flags = data[1] & 3;
  std::vector<uint8_t> payload(data + 2, data + size);

  if (fixHeader && payload.size() >= 8) {
    // A well-formed little-endian header so that the bitstream itself gets exercised.
    payload.resize(payload.size() & ~size_t{3});
    const uint32_t header = static_cast<uint32_t>(payload.size()) | ((data[1] & 4) ? 2u : 0u) | 1u;
    std::memcpy(payload.data(), &header, 4);
  }

  VideoDecoder* d = VideoDecoderCreate(s.w, s.h, nullptr);
  if (!d) return 0;
  const int bytes = kBytes[format < 7 ? format : 0];
  const int stride = s.w * bytes * (bottomUp ? -1 : 1);
  VideoDecoderSetOutput(d, stride, format << 8 | static_cast<uint32_t>(bytes));
  size_t outSize = static_cast<size_t>(s.w) * s.h * bytes;
  if (format == kVideoOutputPlanar420) outSize = static_cast<size_t>(s.w) * s.h + 2 * (s.w / 2) * (s.h / 2);
  if (flags & kVideoDecodeRawPlanes) outSize = VideoDecoderRawPlanesSize(d);
  std::vector<uint8_t> out(outSize);
  // The same bytes as an I picture, then as a P picture predicting from it.
  VideoDecoderDecode(d, payload.data(), payload.size(), out.data(), flags);
  if (payload.size() >= 4) payload[0] ^= 2;
  VideoDecoderDecode(d, payload.data(), payload.size(), out.data(), flags);
  std::vector<uint8_t> raw(VideoDecoderRawPlanesSize(d), 0x80);
  std::vector<uint8_t> shown(static_cast<size_t>(s.w) * s.h * bytes +
                             (format == kVideoOutputPlanar420 ? 2 * (s.w / 2) * (s.h / 2) : 0));
  VideoDecoderFilterPicture(d, raw.data(), shown.data());
  // Once more left in the decoder, then written out in the chosen format.
  if (payload.size() >= 4) payload[0] ^= 2;
  if (VideoDecoderDecodePlanes(d, payload.data(), payload.size(), flags, nullptr) != 0 &&
      !(flags & kVideoDecodeRawPlanes))
    VideoDecoderWriteShown(d, out.data());
  VideoDecoderDestroy(d);
  return 0;
}
