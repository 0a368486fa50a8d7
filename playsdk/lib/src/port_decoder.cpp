#include "port_decoder.h"

#include "library.h"

namespace qxplay {

namespace {
constexpr uint32_t kPlanarOutput = 0x601;  // planar 4:2:0, one byte per sample
}

void destroyPortDecoder(LONG port) {
  PortRecord& p = portOf(port);
  std::lock_guard guard(sideOf(port).portLock);
  std::lock_guard decoders(lib().decoderLock);
  if (p.decoder != nullptr && lib().decoder.destroy != nullptr) lib().decoder.destroy(p.decoder);
  p.decoder = nullptr;
  p.decoderCreated = 0;
}

bool makePortDecoder(LONG port, uint32_t width, uint32_t height) {
  PortRecord& p = portOf(port);
  if (p.decoderKind > 1 || width == 0 || height == 0 || width > kMaxWidth || height > kMaxHeight) return false;
  destroyPortDecoder(port);
  std::lock_guard guard(sideOf(port).portLock);
  p.width = width;
  p.height = height;
  if (!ensurePicture(p)) {
    setError(port, kOutOfMemory);
    return false;
  }
  std::lock_guard decoders(lib().decoderLock);
  const VideoDecoderEntries& e = lib().decoder;
  if (e.create == nullptr) return false;
  p.decoder = e.create(static_cast<int>(width), static_cast<int>(height), nullptr);
  if (p.decoder == nullptr) return false;
  e.setOutput(p.decoder, static_cast<int>(width), kPlanarOutput);
  p.decoderCreated = 1;
  return true;
}

int decodeIntoPicture(LONG port, const uint8_t* payload, size_t length, uint32_t flags) {
  PortRecord& p = portOf(port);
  std::lock_guard guard(sideOf(port).portLock);
  if (p.decoder == nullptr || payload == nullptr || p.picture == nullptr ||
      size_t{p.width} * p.height * 3 / 2 > p.pictureBuffer.capacity)
    return 0;
  std::lock_guard decoders(lib().decoderLock);
  return lib().decoder.decode(p.decoder, payload, length, p.picture, flags);
}

}  // namespace qxplay
