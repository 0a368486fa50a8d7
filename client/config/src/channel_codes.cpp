/*
 * Holds the fixed tables behind the channel lists and converts between list positions and record
 * values. A resolution carries its code beside its text, a preset bitrate's code is its position
 * plus 2, and an I-frame interval is looked up by frame-rate position. The spans handed out point
 * to constants, so callers may keep them.
 */
#include <config/channel_codes.h>

#include <algorithm>
#include <cstdio>

namespace client::config {

namespace {

constexpr CodedItem kResolutions[] = {
    {"DCIF", 0},  {"CIF", 1},  {"QCIF", 2},  {"4CIF", 3},  {"2CIF", 4},
    {"VGA(640*480)", 16},  {"UXGA(1600*1200)", 17},  {"SVGA(800*600)", 18},
    {"HD720p(1280*720)", 19},  {"XVGA", 20},  {"HD900p", 21},  {"HD1080i", 27},
    {"2560*1920", 28},  {"1600*340", 29},  {"2048*1536", 30},  {"2448*2048", 31},
};
constexpr CodedItem kNetResolutions[] = {{"CIF", 1}, {"QCIF", 2}, {"4CIF", 3}};

constexpr const char* kBitrates[] = {
    "32K",  "48K",  "64K",  "80K",  "96K",   "128K",  "160K",  "192K",  "224K",  "256K",  "320K",
    "384K", "448K", "512K", "640K", "768K", "896K", "1024K", "1280K", "1536K", "1792K", "2048K",
    "自定义"};
static_assert(std::size(kBitrates) == kBitratePresets + 1);

constexpr const char* kFrameRates[] = {"全部", "1/16", "1/8", "1/4", "1/2", "1",  "2",  "4", "6",
                                       "8",    "10",   "12",  "16",  "20",  "15", "18", "22"};
// Entry i belongs to kFrameRates[i]; the assert compares lengths only, so reorder both together.
// Position 14 ("15") gives 15 * 4 = 60.
constexpr int kIFrames[] = {100, 4, 4, 4, 4, 4, 8, 16, 24, 32, 40, 48, 64, 80, 60, 72, 88};
static_assert(std::size(kFrameRates) == std::size(kIFrames));

}  // namespace

std::span<const CodedItem> StreamResolutions() { return kResolutions; }
std::span<const CodedItem> NetStreamResolutions() { return kNetResolutions; }
std::span<const char* const> BitrateTexts() { return kBitrates; }
std::span<const char* const> FrameRateTexts() { return kFrameRates; }

uint32_t BitrateField(int position, long long customKbps) {
  if (position == kBitrateCustomPosition) {
    const long long kbps = std::clamp<long long>(customKbps, kMinCustomKbps, kMaxCustomKbps);
    // The largest product, 8192 * 1024 = 0x800000, stays clear of the custom flag in bit 31; 512
    // kbps becomes 0x80080000.
    return 0x80000000u | static_cast<uint32_t>(kbps * 1024);
  }
  // No selection (-1) gives 1, which BitratePosition turns back into -1.
  return static_cast<uint32_t>(position + 2);
}

void BitratePosition(uint32_t field, int* position, int* customKbps) {
  if (field & 0x80000000u) {
    *position = kBitrateCustomPosition;
    *customKbps = static_cast<int>((field & 0x7FFFFFFFu) >> 10);
    return;
  }
  *customKbps = 0;
  *position = field >= 2 && field < 2 + kBitratePresets ? static_cast<int>(field - 2) : -1;
}

int IFrameInterval(int frameRatePosition) {
  // No selection (-1) also ends here, with the table's smallest interval.
  if (frameRatePosition < 0 || frameRatePosition >= static_cast<int>(std::size(kIFrames))) return 4;
  return kIFrames[frameRatePosition];
}

std::string ChannelItemName(int startChannel, int index) {
  const bool ip = IsIpChannel(index);
  // With startChannel 1, index 31 is "Camera32" and index 32 is "IPCamera1".
  const int n = ip ? startChannel + index - 32 : startChannel + index;
  char text[32];
  std::snprintf(text, sizeof(text), ip ? "IPCamera%d" : "Camera%d", n);
  return text;
}

}  // namespace client::config
