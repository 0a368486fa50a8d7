// Watermarks in a device's stream: a private StreamFrame kind that carries the 17-byte
// WatermarkRecord (when the picture was taken, and which device and channel took it). Devices send
// one a second on channels that have watermarks turned on; players take them out of the stream
// before decoding and hand each to the application when the picture after it is shown. The card
// format never writes this kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace mvnet {

constexpr uint8_t kWatermarkKind = 5;       // FrameHeader flags bits 0-2
constexpr uint8_t kWatermarkFrameType = 5;  // FrameHeader frameType
constexpr size_t kWatermarkRecordSize = 17;

#pragma pack(push, 1)
struct WatermarkRecord {
  // Bits 31..26 year - 2000, 25..22 month, 21..17 day, 16..12 hour, 11..6 minute, 5..0 second.
  uint32_t packedTime;
  int32_t deviceSerial;
  uint8_t mac[6];  // in display order
  uint8_t deviceType;
  uint8_t deviceInfo;
  uint8_t channel;
};
#pragma pack(pop)
static_assert(sizeof(WatermarkRecord) == kWatermarkRecordSize);

constexpr uint32_t packWatermarkTime(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(year - 2000) & 63) << 26 | (static_cast<uint32_t>(month) & 15) << 22 |
         (static_cast<uint32_t>(day) & 31) << 17 | (static_cast<uint32_t>(hour) & 31) << 12 |
         (static_cast<uint32_t>(minute) & 63) << 6 | (static_cast<uint32_t>(second) & 63);
}

// The 16-byte frame header in front of a record (layout of streamfmt::FrameHeader).
inline std::vector<uint8_t> watermarkFrame(const WatermarkRecord& r, uint32_t frameNumber, uint32_t timeStamp) {
  std::vector<uint8_t> f(16 + kWatermarkRecordSize);
  const uint8_t sync[4] = {0x00, 0x00, 0x01, 0x89};
  std::memcpy(f.data(), sync, 4);
  const auto length = static_cast<uint16_t>(kWatermarkRecordSize);
  std::memcpy(f.data() + 4, &length, 2);
  f[6] = kWatermarkKind;
  f[7] = kWatermarkFrameType;
  std::memcpy(f.data() + 8, &frameNumber, 4);
  std::memcpy(f.data() + 12, &timeStamp, 4);
  std::memcpy(f.data() + 16, &r, kWatermarkRecordSize);
  return f;
}

// The record of a watermark frame at the start of data; nothing unless data starts with a whole
// frame of this kind and length.
inline std::optional<WatermarkRecord> readWatermarkFrame(std::span<const uint8_t> data) {
  if (data.size() < 16 + kWatermarkRecordSize) return std::nullopt;
  if (data[0] != 0x00 || data[1] != 0x00 || data[2] != 0x01 || data[3] != 0x89) return std::nullopt;
  uint16_t length = 0;
  std::memcpy(&length, data.data() + 4, 2);
  if ((data[6] & 7) != kWatermarkKind || length != kWatermarkRecordSize) return std::nullopt;
  WatermarkRecord r;
  std::memcpy(&r, data.data() + 16, kWatermarkRecordSize);
  return r;
}

}  // namespace mvnet
