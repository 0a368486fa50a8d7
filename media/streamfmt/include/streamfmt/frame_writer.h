// Builds StreamFrames from what the DSP hands over, one writer per channel. The writer owns the
// channel's two frame counters (video and audio run separately, the first frame of each is 1).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <streamfmt/stream_frame.h>

namespace streamfmt {

// One encoded picture as the DSP program produced it.
struct DspVideoFrame {
  PictureFormat format = PictureFormat::PalCif;  // the channel's picture-format code
  uint8_t keyByte = 0;                           // non-zero: key-frame flag set
  uint8_t typeByte = 3;                          // FrameType: 1 key, 3 other
  uint32_t timeStamp = 0;                        // milliseconds
  uint32_t timeWord = 0;                         // hour << 16 | minute << 8 | second
  // The payload; its first word is the DSP date word (years since 1984 << 16 | month << 8 | day)
  // and is replaced by the PackedDateTime in the frame.
  std::span<const uint8_t> payload;
  // The DSP's own 32-bit length for the payload; it is what the header has to carry.
  uint32_t payloadLength = 0;
};

struct DspAudioFrame {
  uint32_t timeStamp = 0;
  std::span<const uint8_t> payload;
  uint32_t payloadLength = 0;
};

enum class RefuseReason : uint8_t {
  None,
  TooLong,       // the payload does not fit the 16-bit length field
  BadLength,     // the stated length exceeds the bytes given, or a video payload has no date word
  BadFrameType,  // a video type byte other than 1 or 3
};

class FrameWriter {
 public:
  // Builds the next video frame; nothing (and no counter step) when the DSP frame is refused.
  std::optional<StreamFrame> video(const DspVideoFrame& in);
  // Builds the next audio frame (payload passed through unchanged).
  std::optional<StreamFrame> audio(const DspAudioFrame& in);

  // Clears both counters, as a DSP initialisation does.
  void resetCounters();

  uint32_t videoCounter() const { return videoCounter_; }
  uint32_t audioCounter() const { return audioCounter_; }
  // Frames refused since construction, and why the last one was.
  uint64_t refusedFrames() const { return refused_; }
  RefuseReason lastRefuseReason() const { return lastReason_; }

 private:
  std::nullopt_t refuse(RefuseReason reason);

  uint32_t videoCounter_ = 0;
  uint32_t audioCounter_ = 0;
  uint64_t refused_ = 0;
  RefuseReason lastReason_ = RefuseReason::None;
};

}  // namespace streamfmt
