/*
 * Turns DSP output into frames that own a copy of the payload. Both builders check the stated
 * length first, then fill the header, take the next number from their own counter and copy the
 * payload; video also rewrites the date word. A failed check goes through refuse, which records it
 * and yields an empty optional.
 */
#include <streamfmt/frame_writer.h>

namespace streamfmt {

std::nullopt_t FrameWriter::refuse(RefuseReason reason) {
  ++refused_;
  lastReason_ = reason;
  return std::nullopt;
}

std::optional<StreamFrame> FrameWriter::video(const DspVideoFrame& in) {
  // The DSP's length is 32 bits; a frame that would need more than the 16-bit field is refused
  // rather than written with a length that lies about its payload.
  if (in.payloadLength > kMaxPayload) return refuse(RefuseReason::TooLong);
  if (in.payloadLength > in.payload.size() || in.payloadLength < 4) return refuse(RefuseReason::BadLength);
  if (in.typeByte != static_cast<uint8_t>(FrameType::KeyVideo) &&
      in.typeByte != static_cast<uint8_t>(FrameType::Video))
    return refuse(RefuseReason::BadFrameType);

  StreamFrame f;
  f.header.sync = FRAME_SYNC;
  f.header.payloadLength = static_cast<uint16_t>(in.payloadLength);
  // An NtscCif picture with keyByte set gives 0x80 | 0x01 | 0x08 = 0x89. The key flag follows
  // keyByte alone and is not compared with typeByte.
  f.header.flags = static_cast<uint8_t>((static_cast<unsigned>(in.format) & 15u) << 4 |
                                        static_cast<unsigned>(MediaKind::Video) |
                                        (in.keyByte != 0 ? kFlagKey : 0));
  f.header.frameType = in.typeByte;
  // Stepped after the checks, so a refusal leaves no gap in the numbers.
  f.header.frameNumber = ++videoCounter_;
  f.header.timeStamp = in.timeStamp;
  f.payload.assign(in.payload.begin(), in.payload.begin() + in.payloadLength);

  uint32_t dateWord = 0;
  std::memcpy(&dateWord, f.payload.data(), 4);
  const PackedDateTime packed = PackedDateTime::fromDsp(dateWord, in.timeWord);
  std::memcpy(f.payload.data(), &packed.value, 4);
  // An accepted frame of either kind clears the reason, so read it before the next success.
  lastReason_ = RefuseReason::None;
  return f;
}

std::optional<StreamFrame> FrameWriter::audio(const DspAudioFrame& in) {
  if (in.payloadLength > kMaxPayload) return refuse(RefuseReason::TooLong);
  // A length of 0 passes and gives a bare 16-byte header.
  if (in.payloadLength > in.payload.size()) return refuse(RefuseReason::BadLength);

  StreamFrame f;
  f.header.sync = FRAME_SYNC;
  f.header.payloadLength = static_cast<uint16_t>(in.payloadLength);
  f.header.flags = static_cast<uint8_t>(MediaKind::Audio);
  f.header.frameType = static_cast<uint8_t>(FrameType::Audio);
  f.header.frameNumber = ++audioCounter_;
  f.header.timeStamp = in.timeStamp;
  f.payload.assign(in.payload.begin(), in.payload.begin() + in.payloadLength);
  lastReason_ = RefuseReason::None;
  return f;
}

void FrameWriter::resetCounters() {
  videoCounter_ = 0;
  audioCounter_ = 0;
}

}  // namespace streamfmt
