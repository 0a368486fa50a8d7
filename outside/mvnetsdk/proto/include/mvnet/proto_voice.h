// Voice on the wire, beside device control (mvnet/proto_dev.h).
//
// DeviceRequest op VoiceStart (arg0 audio channel 1 or 2, arg1 VoiceCoding) grants a token; the
// library opens a new connection whose first frame is VoiceAttach(token); the device answers with
// a Reply and from then on VoiceData frames go both ways, one every 40 ms from the device, until
// either side closes the link. One link holds an audio channel at a time.
// G.726 links carry 80-byte frames (1 to 51 whole frames a VoiceData); mu-law links 8 kHz codes.
#pragma once

#include <cstdint>

#include <mvnet/proto_dev.h>

namespace mvnet::proto {

constexpr MsgType kVoiceAttach = static_cast<MsgType>(110);
constexpr MsgType kVoiceData = static_cast<MsgType>(111);

constexpr DeviceOp kVoiceStart = static_cast<DeviceOp>(40);     // out: StreamTokenMsg
constexpr DeviceOp kDecoderStatus = static_cast<DeviceOp>(41);  // out: MVNET_MATRIX_DEVICE_STATUS

enum VoiceCoding : int32_t { kVoiceG726 = 0, kVoiceMuLaw = 1 };

constexpr uint32_t kVoiceFrameBytes = 80;
constexpr uint32_t kMaxVoiceFrames = 51;  // of one VoiceData
constexpr uint32_t kMaxVoiceData = kVoiceFrameBytes * kMaxVoiceFrames;

// Whether a VoiceData payload of `size` bytes is whole for the coding.
constexpr bool voiceDataFits(int32_t coding, uint32_t size) {
  if (size == 0 || size > kMaxVoiceData) return false;
  return coding != kVoiceG726 || size % kVoiceFrameBytes == 0;
}

}  // namespace mvnet::proto
