// The watermark a channel's live stream carries once a second: the scene's clock on the day the
// stream runs, the device's serial number (its digits), its MAC and type, and the channel.
#include <mvdevsim/sim.h>
#include <mvnet/watermark.h>

#include <cctype>

namespace mvdevsim {

std::vector<uint8_t> liveWatermarkFrame(const DeviceConfig& device, int deviceIndex, int channel, int frame,
                                        uint32_t startSeconds, uint32_t dateWord, uint32_t frameNumber) {
  const uint32_t t = (startSeconds + static_cast<uint32_t>(frame / kLiveFramesPerSecond)) % 86400;
  mvnet::WatermarkRecord r{};
  r.packedTime = mvnet::packWatermarkTime(static_cast<int>(dateWord >> 16) + 1984, static_cast<int>((dateWord >> 8) & 0xFF),
                                          static_cast<int>(dateWord & 0xFF), static_cast<int>(t / 3600),
                                          static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
  int64_t serial = 0;
  for (char c : device.serial)
    if (std::isdigit(static_cast<unsigned char>(c)) && serial < 100000000) serial = serial * 10 + (c - '0');
  r.deviceSerial = static_cast<int32_t>(serial);
  const uint8_t mac[6] = {0x00, 0x4D, 0x56, 0x00, 0x00, static_cast<uint8_t>(deviceIndex)};
  std::copy(std::begin(mac), std::end(mac), r.mac);
  r.deviceType = static_cast<uint8_t>(device.deviceType);
  r.deviceInfo = 0;
  r.channel = static_cast<uint8_t>(channel);
  return mvnet::watermarkFrame(r, frameNumber, static_cast<uint32_t>(frame * 1000 / kLiveFramesPerSecond));
}

}  // namespace mvdevsim
