// IMA ADPCM codec object of the player library, and the 8-bit PCM expansion that shares its
// decode slot. All decoded output is 16-bit signed PCM, mono, 8000 samples per second.
#pragma once

#include <cstdint>

#include <audiocodec/audio_payloads.h>

namespace audiocodec {

// Opaque to callers: create with AdpcmCodecCreate, free with AdpcmCodecFree.
struct AdpcmCodec;

// The player's decode slot: (codec, payload, samples out, payload length) -> samples written.
// AdpcmCodecDecode and Pcm8Expand both have this shape.
using AudioDecodeFn = int (*)(AdpcmCodec* codec, const uint8_t* payload, int16_t* samples, int payloadLength);

inline constexpr int kModeMuLaw = 1;  // mode 1: the encoder takes G.711 mu-law bytes
inline constexpr int kModePcm16 = 3;  // every other mode: 16-bit PCM

// Allocates a codec with encoder state (0, 0) and the encoder chosen by mode; 0, or -1 when
// memory is exhausted (nothing stored).
int AdpcmCodecCreate(AdpcmCodec** out, int mode);
// -1 for a null codec, else frees it and returns 0.
int AdpcmCodecFree(AdpcmCodec* codec);

// Decodes the AdpcmPayload at payload (8-byte header, then payloadLength - 8 code bytes) into
// 2 x (payloadLength - 8) samples; 0 when the length leaves no codes. The codec may be null:
// the decoder keeps no state of its own.
int AdpcmCodecDecode(AdpcmCodec* codec, const uint8_t* payload, int16_t* samples, int payloadLength);

// Encodes sampleCount input samples with the codec's encoder (16-bit samples, or mu-law bytes in
// mode 1) into block: header with the codec's state, then the codes. Returns 8 + ceil(n / 2).
int AdpcmCodecEncode(AdpcmCodec* codec, const void* input, uint8_t* block, int sampleCount);

// The decoder proper: state from header (a step index above 88 is taken as 88), header never
// written. Returns the samples written, 2 per code byte; a count below 1 writes nothing, 0.
int AdpcmDecodeBlock(const uint8_t* codes, int16_t* samples, int codeByteCount, const uint8_t* header);

// Block encoders: write the codec state as the header (bytes 2-3 untouched), the codes from +8
// (first sample of a pair in the high nibble; after an odd count the last low nibble is 0),
// store the state after the last sample back into codec; return 8 + ceil(sampleCount / 2), or 8
// for a count below 1.
int AdpcmEncodePcm16(const int16_t* samples, uint8_t* block, int sampleCount, AdpcmCodec* codec);
int AdpcmEncodeMuLaw(const uint8_t* mulaw, uint8_t* block, int sampleCount, AdpcmCodec* codec);

// G.711 mu-law byte to 16-bit linear.
int16_t MuLawExpand(uint8_t byte);

// Expands a Pcm8Payload: each sample byte becomes the high byte of a 16-bit sample. Writes and
// returns payloadLength - 8 samples; 0 for a payload of 8 bytes or less. The codec is not used.
int Pcm8Expand(AdpcmCodec* codec, const uint8_t* payload, int16_t* samples, int payloadLength);

}  // namespace audiocodec
