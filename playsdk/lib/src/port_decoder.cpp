#include "port_decoder.h"

#include "library.h"

namespace qxplay {

namespace {
constexpr uint32_t kPlanarOutput = 0x601;  // planar 4:2:0, one byte per sample
}

void destroyPortDecoder(LONG port) {
  PortRecord& p = portOf(port);
  std::lock_guard guard(sideOf(port).portLock);
  // The last picture outlives its decoder in the port's picture.
  packPicture(port);
  std::shared_lock decoders(lib().decoderLock);
  if (p.decoder != nullptr && lib().decoder.destroy != nullptr) lib().decoder.destroy(p.decoder);
  p.decoder = nullptr;
  p.decoderCreated = 0;
}

bool makePortDecoder(LONG port, uint32_t width, uint32_t height) {
  PortRecord& p = portOf(port);
  if (p.decoderKind > 1 || width == 0 || height == 0 || width > kMaxWidth || height > kMaxHeight) return false;
  // The former decoder goes and the new one comes under one hold of the port lock: two threads
  // making this port's decoder at once would otherwise both create, and one decoder be lost.
  std::lock_guard guard(sideOf(port).portLock);
  destroyPortDecoder(port);
  p.width = width;
  p.height = height;
  if (!ensurePicture(p)) {
    setError(port, kOutOfMemory);
    return false;
  }
  std::shared_lock decoders(lib().decoderLock);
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
  std::shared_lock decoders(lib().decoderLock);
  VideoDecodedPlanes planes{};
  const int result = lib().decoder.decodePlanes(p.decoder, payload, length, flags, &planes);
  if (result != 0) {
    p.decodedPlanes = planes;
    p.pictureInDecoder = true;
  }
  return result;
}

bool packPicture(LONG port) {
  PortRecord& p = portOf(port);
  std::lock_guard guard(sideOf(port).portLock);
  const bool fits = p.picture != nullptr && p.width > 0 && p.height > 0 &&
                    size_t{p.width} * p.height * 3 / 2 <= p.pictureBuffer.capacity;
  if (p.pictureInDecoder) {
    // Only this port's decoder is read, and the port lock keeps its decodes out.
    if (fits && p.decoder != nullptr) lib().decoder.writeShown(p.decoder, p.picture);
    p.pictureInDecoder = false;
  }
  return fits;
}

const VideoDecodedPlanes* planesInDecoder(const PortRecord& p) {
  const VideoDecodedPlanes& d = p.decodedPlanes;
  if (!p.pictureInDecoder || p.decoder == nullptr || d.y == nullptr) return nullptr;
  return static_cast<uint32_t>(d.width) == p.width && static_cast<uint32_t>(d.height) == p.height ? &d : nullptr;
}

}  // namespace qxplay
