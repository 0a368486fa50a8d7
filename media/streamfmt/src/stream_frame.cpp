/*
 * Holds the picture-size table and converts the stream's records to and from bytes. Headers and
 * motion blocks are copied as memory images, which matches the wire format because the build
 * insists on a little-endian host. The date conversions mask fields to their width instead of
 * rejecting bad values, whereas MotionRecord::parse refuses a count that the data cannot back.
 */
#include <streamfmt/stream_frame.h>

namespace streamfmt {

// The order matters, as the code is the index: code 9 is the NTSC bit 8 plus size 1, giving
// 176x120.
const std::array<PictureFormatEntry, 16> PictureFormatTable{{
    {352, 288, 2, 0},
    {176, 144, 2, 1},
    {704, 288, 2, 2},
    {704, 576, 2, 3},
    {88, 72, 2, 4},
    {528, 432, 2, 5},
    {440, 360, 2, 6},
    {352, 576, 2, 7},
    {352, 240, 1, 0},
    {176, 120, 1, 1},
    {704, 240, 1, 2},
    {704, 480, 1, 3},
    {88, 60, 1, 4},
    {528, 360, 1, 5},
    {440, 300, 1, 6},
    {352, 480, 1, 7},
}};

const PictureFormatEntry& pictureFormatEntry(unsigned code) { return PictureFormatTable[code & 15u]; }

// The key flag is not looked at, so one that disagrees with the frame type still passes.
bool isKnownFrame(const FrameHeader& h) {
  switch (h.mediaKind()) {
    case static_cast<uint8_t>(MediaKind::Video):
      return h.frameType == static_cast<uint8_t>(FrameType::KeyVideo) ||
             h.frameType == static_cast<uint8_t>(FrameType::Video);
    case static_cast<uint8_t>(MediaKind::Audio):
      return h.frameType == static_cast<uint8_t>(FrameType::Audio);
    default:
      return false;
  }
}

// The header goes out as it stands. Whoever changes payload must update payloadLength too, or
// readers will look for the next frame in the wrong place.
void StreamFrame::appendTo(std::vector<uint8_t>& out) const {
  const auto* h = reinterpret_cast<const uint8_t*>(&header);
  out.insert(out.end(), h, h + sizeof(FrameHeader));
  out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> StreamFrame::bytes() const {
  std::vector<uint8_t> out;
  out.reserve(size());
  appendTo(out);
  return out;
}

std::size_t StreamFrame::copyTo(uint8_t* out, std::size_t capacity) const {
  // A result of 0 cannot be mistaken for a written frame, since size() is at least 16.
  if (out == nullptr || capacity < size()) return 0;
  std::memcpy(out, &header, sizeof(FrameHeader));
  if (!payload.empty()) std::memcpy(out + sizeof(FrameHeader), payload.data(), payload.size());
  return size();
}

PackedDateTime PackedDateTime::pack(const DateTimeFields& f) {
  // Masking stops an oversized value from spilling into its neighbours. 15 March 2024, 12:30:45
  // packs to 0xB5E63CD8; the year 1999 becomes 63 and unpacks as 2063.
  const auto u = [](int v, unsigned bits) { return static_cast<uint32_t>(v) & ((1u << bits) - 1u); };
  PackedDateTime p;
  p.value = u(f.year - 2000, 6) | u(f.month, 4) << 6 | u(f.day, 5) << 10 | u(f.hour, 5) << 15 |
            u(f.minute, 6) << 20 | u(f.second, 6) << 26;
  return p;
}

// Calendar validity is not checked: a zero word yields month 0 and day 0.
DateTimeFields PackedDateTime::unpack() const {
  DateTimeFields f;
  f.year = 2000 + static_cast<int>(value & 63u);
  f.month = static_cast<int>((value >> 6) & 15u);
  f.day = static_cast<int>((value >> 10) & 31u);
  f.hour = static_cast<int>((value >> 15) & 31u);
  f.minute = static_cast<int>((value >> 20) & 63u);
  f.second = static_cast<int>((value >> 26) & 63u);
  return f;
}

// The year 2024 arrives as 40, and 40 - 16 = 24.
PackedDateTime PackedDateTime::fromDsp(uint32_t dateWord, uint32_t timeWord) {
  // The DSP counts years from 1984; the field wraps modulo 64 below 2000.
  const uint32_t year = ((dateWord >> 16) - 16u) & 63u;
  const uint32_t month = (dateWord >> 8) & 15u;
  const uint32_t day = dateWord & 31u;
  const uint32_t hour = (timeWord >> 16) & 31u;
  const uint32_t minute = (timeWord >> 8) & 63u;
  const uint32_t second = timeWord & 63u;
  PackedDateTime p;
  p.value = year | month << 6 | day << 10 | hour << 15 | minute << 20 | second << 26;
  return p;
}

std::vector<uint8_t> MotionRecord::bytes() const {
  std::vector<uint8_t> out(size());
  const auto n = static_cast<uint32_t>(blocks.size());
  std::memcpy(out.data(), &n, 4);
  if (n != 0) std::memcpy(out.data() + 4, blocks.data(), 4 * blocks.size());
  return out;
}

bool MotionRecord::parse(std::span<const uint8_t> data, MotionRecord& out, std::size_t maxBlocks) {
  if (data.size() < 4) return false;
  uint32_t n = 0;
  std::memcpy(&n, data.data(), 4);
  // Tested before resize, so a false count cannot cause a huge allocation, and by division, so
  // nothing overflows. With 14 bytes (14 - 4) / 4 = 2 blocks fit; the 2 bytes left over are
  // ignored.
  if (n > maxBlocks || n > (data.size() - 4) / 4) return false;
  out.blocks.resize(n);
  if (n != 0) std::memcpy(out.blocks.data(), data.data() + 4, 4 * static_cast<std::size_t>(n));
  return true;
}

}  // namespace streamfmt
