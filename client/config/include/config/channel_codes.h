// Codes of the channel records as the channel page lists them: resolutions, bitrates, frame
// rates and the I-frame interval that goes with a rate, and the names channels have in lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace client::config {

struct CodedItem {
  const char* text;
  uint8_t code;
};
// Every resolution a stream may have, and the three of the network stream.
std::span<const CodedItem> StreamResolutions();
std::span<const CodedItem> NetStreamResolutions();

// The bitrate list: 22 presets ("32K" .. "2048K", codes 2..23), then "自定义" (custom).
constexpr int kBitratePresets = 22;
constexpr int kBitrateCustomPosition = 22;
constexpr int kMinCustomKbps = 32, kMaxCustomKbps = 8192;
std::span<const char* const> BitrateTexts();  // 23 items
// The record's maximum-bitrate dword for a list position (custom: kbps kept within 32..8,192,
// times 1024, bit 31 set).
uint32_t BitrateField(int position, long long customKbps);
// The list position and custom kbps (0 for a preset) of a stored dword; position -1 for a preset
// code outside the list.
void BitratePosition(uint32_t field, int* position, int* customKbps);

// The frame-rate list ("全部" .. "22", 17 items) and the I-frame interval for a position: four
// times the pictures a second, full rate counted as 25 and rates of 1 or less as 1.
std::span<const char* const> FrameRateTexts();
int IFrameInterval(int frameRatePosition);

// The name every list gives channel index i (0..63) of a device that counts from startChannel:
// "Camera%d" with startChannel + i below 32, "IPCamera%d" with startChannel + i - 32 from 32 on,
// whatever the device's channel count.
std::string ChannelItemName(int startChannel, int index);
constexpr bool IsIpChannel(int index) { return index >= 32; }
constexpr int kChannelSlots = 64;

}  // namespace client::config
