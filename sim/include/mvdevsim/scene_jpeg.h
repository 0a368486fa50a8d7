// JPEG pictures of a channel's live scene, as a device takes them on request.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mvdevsim {

struct DeviceConfig;

struct JpegPictureSize {
  int width;
  int height;
};
// The picture size of a JPEG size code 0..8 (CIF, QCIF, 4CIF, UXGA, SVGA, HD720p, VGA, XVGA,
// HD900p); nullopt for any other code.
std::optional<JpegPictureSize> jpegPictureSize(int sizeCode);
// The encoder quality of a JPEG quality code 0 best, 1 better, 2 normal; nullopt for others.
std::optional<int> jpegQuality(int qualityCode);

// A JPEG of the channel's live scene at `sceneSeconds` of the day (its first picture of that
// second), width x height (any even size; heights that are no multiple of 8 are coded from the
// next multiple and cut in the frame header), at the encoder's quality.
// The scene second a device pictures now: its fixed scene start when configured, else the local
// time of day.
uint32_t sceneSecondNow(const DeviceConfig& device);

std::vector<uint8_t> sceneJpeg(int channel, int width, int height, uint32_t sceneSeconds,
                               int quality);

}  // namespace mvdevsim
