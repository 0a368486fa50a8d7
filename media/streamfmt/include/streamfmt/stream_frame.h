// Records of the card family's stream: one encoded picture or audio block is a StreamFrame, a
// 16-byte FrameHeader followed by its payload. Recorded files are StreamFrames back to back.
// All multi-byte fields are little-endian on the wire and in files.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace streamfmt {

static_assert(std::endian::native == std::endian::little,
              "stream records are copied as little-endian memory images");

// The sync word opening every FrameHeader: the bytes 00 00 01 89.
inline constexpr uint32_t FRAME_SYNC = 0x89010000u;
inline constexpr std::array<uint8_t, 4> kFrameSyncBytes{0x00, 0x00, 0x01, 0x89};

// flags bits 0-2.
enum class MediaKind : uint8_t { Video = 1, Audio = 2 };

// Byte 7 of the header, and the out value of the card library's read call (Motion is never
// written into a header: motion records have none).
enum class FrameType : uint8_t { KeyVideo = 1, Video = 3, Audio = 4, Motion = 5 };

// flags bits 4-7: index into PictureFormatTable. Bit 3 of the code means NTSC, bits 0-2 the size.
// The card writes only these four; readers accept all sixteen codes of the table.
enum class PictureFormat : uint8_t {
  PalCif = 0,
  PalQcif = 1,
  NtscCif = 8,
  NtscQcif = 9,
};

struct PictureFormatEntry {
  uint16_t width;
  uint16_t height;
  uint8_t standard;  // 2 PAL, 1 NTSC
  uint8_t sizeCode;
};

// The header carries no other size information: a video frame's size comes from this table.
extern const std::array<PictureFormatEntry, 16> PictureFormatTable;

// Size of a picture-format code; only the low four bits take part.
const PictureFormatEntry& pictureFormatEntry(unsigned code);

inline constexpr uint8_t kFlagKindMask = 0x07;
inline constexpr uint8_t kFlagKey = 0x08;
inline constexpr std::size_t kMaxPayload = 0xFFFF;  // the payload length field is 16 bits

struct FrameHeader {
  uint32_t sync;
  uint16_t payloadLength;  // payload bytes behind the header
  uint8_t flags;           // bits 0-2 MediaKind, bit 3 key, bits 4-7 PictureFormat
  uint8_t frameType;       // FrameType
  uint32_t frameNumber;    // per channel and media kind, from 1
  uint32_t timeStamp;      // milliseconds, wraps at 2^32

  uint8_t mediaKind() const { return flags & kFlagKindMask; }
  bool keyFlag() const { return (flags & kFlagKey) != 0; }
  uint8_t pictureFormat() const { return static_cast<uint8_t>(flags >> 4); }
  std::size_t frameSize() const { return sizeof(FrameHeader) + payloadLength; }
};
static_assert(sizeof(FrameHeader) == 16);
static_assert(offsetof(FrameHeader, payloadLength) == 4);
static_assert(offsetof(FrameHeader, flags) == 6);
static_assert(offsetof(FrameHeader, frameType) == 7);
static_assert(offsetof(FrameHeader, frameNumber) == 8);
static_assert(offsetof(FrameHeader, timeStamp) == 12);

// A header with a known kind and a frame type that fits it (video 1 or 3, audio 4).
bool isKnownFrame(const FrameHeader& h);

// One frame that owns its payload.
struct StreamFrame {
  FrameHeader header{};
  std::vector<uint8_t> payload;

  std::size_t size() const { return sizeof(FrameHeader) + payload.size(); }
  // The frame's bytes exactly as they go into a file or a packet.
  std::vector<uint8_t> bytes() const;
  void appendTo(std::vector<uint8_t>& out) const;
  // Copies the frame into out; 0 (nothing written) when it does not fit in capacity.
  std::size_t copyTo(uint8_t* out, std::size_t capacity) const;
};

// Calendar fields of a PackedDateTime; year is the full year.
struct DateTimeFields {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// 32 bits: year-2000 (bits 0-5), month (6-9), day (10-14), hour (15-19), minute (20-25),
// second (26-31). The first word of every video payload.
struct PackedDateTime {
  uint32_t value = 0;

  // Each field is cut to its width (the year modulo 64 from 2000).
  static PackedDateTime pack(const DateTimeFields& f);
  DateTimeFields unpack() const;
  // From the DSP's date word (year since 1984 << 16 | month << 8 | day) and time word
  // (hour << 16 | minute << 8 | second).
  static PackedDateTime fromDsp(uint32_t dateWord, uint32_t timeWord);

  friend bool operator==(PackedDateTime, PackedDateTime) = default;
};
static_assert(sizeof(PackedDateTime) == 4);

// The card library's read call returns motion data as: u32 N, then N block words (one per
// 16x16 block, row by row, 22 to a row). No FrameHeader, no sync word.
struct MotionRecord {
  std::vector<uint32_t> blocks;

  static constexpr std::size_t kBlocksPerRow = 22;
  static constexpr std::size_t sizeFor(std::size_t n) { return 4 + 4 * n; }
  std::size_t size() const { return sizeFor(blocks.size()); }
  // Bits 16-31 of a block word are its motion measure.
  static uint16_t measure(uint32_t blockWord) { return static_cast<uint16_t>(blockWord >> 16); }

  std::vector<uint8_t> bytes() const;
  // Reads a record from outside bytes; false when N does not fit in the bytes given or
  // exceeds maxBlocks.
  static bool parse(std::span<const uint8_t> data, MotionRecord& out, std::size_t maxBlocks = 0x10000);
};

}  // namespace streamfmt
