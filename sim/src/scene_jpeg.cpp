// JPEG pictures of a channel's live scene.
#include <mvdevsim/scene_jpeg.h>
#include <mvdevsim/sim.h>

#include <jpeg/jpeg_encoder.h>

#include <array>
#include <cstring>
#include <ctime>

namespace mvdevsim {
namespace {

// The position is the size code a client sends, so the order is part of the protocol: code 0 gives
// 352x288 and code 5 gives 1280x720.
constexpr std::array<JpegPictureSize, 9> kSizes{{{352, 288},
                                                 {176, 144},
                                                 {704, 576},
                                                 {1600, 1200},
                                                 {800, 600},
                                                 {1280, 720},
                                                 {640, 480},
                                                 {1280, 960},
                                                 {1600, 900}}};
// Indexed by quality code in the same way: 0 gives 90, 2 gives 50.
constexpr std::array<int, 3> kQualities{90, 75, 50};

// Rewrites the picture height of the baseline frame header (SOF0). With every component sampled
// 1x1 the rows of blocks stay the same when the height only loses the padding rows.
void setFrameHeight(std::vector<uint8_t>& jpg, int height) {
  // The scan starts behind the two bytes of the start marker. The bound on i + 8 keeps the writes
  // at i + 5 and i + 6 inside the buffer, and a picture without the header stays as it is.
  for (size_t i = 2; i + 8 < jpg.size(); ++i) {
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
      // Marker, two length bytes and one precision byte come before the height, which is
      // big-endian: 900 goes in as 0x03 0x84.
      jpg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpg[i + 6] = static_cast<uint8_t>(height & 0xFF);
      return;
    }
  }
}

}  // namespace

std::optional<JpegPictureSize> jpegPictureSize(int sizeCode) {
  // The sign is tested before the cast to size_t, which would turn a negative code into a huge
  // index.
  if (sizeCode < 0 || sizeCode >= static_cast<int>(kSizes.size())) return std::nullopt;
  return kSizes[static_cast<size_t>(sizeCode)];
}

std::optional<int> jpegQuality(int qualityCode) {
  if (qualityCode < 0 || qualityCode >= static_cast<int>(kQualities.size())) return std::nullopt;
  return kQualities[static_cast<size_t>(qualityCode)];
}

uint32_t sceneSecondNow(const DeviceConfig& device) {
  // A fixed start wraps at midnight, so 86401 gives 1. A negative one means the local wall clock.
  if (device.sceneStartSeconds >= 0) return static_cast<uint32_t>(device.sceneStartSeconds % 86400);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return static_cast<uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

std::vector<uint8_t> sceneJpeg(int channel, int width, int height, uint32_t sceneSeconds,
                               int quality) {
  // Rounded up to whole rows of 8x8 blocks: 900 gives 904, while 720 stays 720.
  const int coded = (height + 7) / 8 * 8;
  mv::videoenc::Picture p = livePicture(channel, width, coded, 0, sceneSeconds % 86400);
  std::vector<uint8_t> planar;
  // The encoder takes one buffer, with the Y, U and V planes one behind the other.
  planar.reserve(p.y.size() + p.u.size() + p.v.size());
  planar.insert(planar.end(), p.y.begin(), p.y.end());
  planar.insert(planar.end(), p.u.begin(), p.u.end());
  planar.insert(planar.end(), p.v.begin(), p.v.end());
  // Sized for the worst case, then cut to the n bytes written. With n of 0 the caller gets an
  // empty vector.
  std::vector<uint8_t> out(jpeg::JpegWorstCaseSize(width, coded));
  size_t n = jpeg::EncodeJpegMemory(out.data(), out.size(), planar.data(), width, coded, quality);
  out.resize(n);
  // The picture was coded with padding rows, so the header is set back to the height asked for and
  // a viewer does not show them.
  if (n && coded != height) setFrameHeight(out, height);
  return out;
}

}  // namespace mvdevsim
