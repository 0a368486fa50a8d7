// The 40-byte stream header that opens every live stream (data type 1 of the real-play data
// callback) and every file of the card family's StreamFrames. Players open their stream with it;
// its sizes are outside input and are checked by whoever reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace mvnet {

constexpr char kStreamMagic[4] = {'M', 'V', 'S', 'H'};
constexpr uint16_t kStreamHeaderVersion = 1;
constexpr size_t kStreamHeaderSize = 40;

#pragma pack(push, 1)
struct StreamHeader {
  char magic[4];            // "MVSH"
  uint16_t version;         // kStreamHeaderVersion
  uint16_t size;            // 40
  int32_t channel;          // the device's channel number
  uint8_t pictureFormat;    // streamfmt::PictureFormat of the video frames
  uint8_t subStream;        // 1: the channel's sub stream
  uint16_t width;
  uint16_t height;
  uint16_t framesPerSecond;
  uint32_t audioSampleRate;  // 0: no audio
  uint16_t audioChannels;
  uint16_t audioBitsPerSample;
  uint8_t reserved[12];
};
#pragma pack(pop)
static_assert(sizeof(StreamHeader) == kStreamHeaderSize);
static_assert(offsetof(StreamHeader, channel) == 8);
static_assert(offsetof(StreamHeader, width) == 14);
static_assert(offsetof(StreamHeader, audioSampleRate) == 20);

// Reads a stream header from outside bytes: false unless they hold a whole header of our magic
// and version with a picture size that is not zero.
inline bool readStreamHeader(std::span<const uint8_t> data, StreamHeader* out) {
  if (data.size() < kStreamHeaderSize) return false;
  StreamHeader h;
  std::memcpy(&h, data.data(), sizeof(h));
  if (std::memcmp(h.magic, kStreamMagic, 4) != 0 || h.version != kStreamHeaderVersion ||
      h.size != kStreamHeaderSize || h.width == 0 || h.height == 0)
    return false;
  *out = h;
  return true;
}

}  // namespace mvnet
