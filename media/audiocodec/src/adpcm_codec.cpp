/*
 * Converts 16-bit or mu-law samples to 4-bit IMA ADPCM codes and the codes back to samples. Both
 * directions keep a predicted sample and a step index and move them by the same arithmetic, so a
 * decoder started from a block's header follows the encoder's prediction. The encoder takes this
 * state from the codec object and stores it back after the block; the decoder takes it from the
 * header and keeps nothing. The mode picks the encoder once, at creation, through slot functions
 * that give both encoders one signature.
 */
#include <cstring>
#include <new>

#include "adpcm_codec_record.h"
#include "adpcm_tables.h"

namespace audiocodec {
namespace {

inline int clampIndex(int i) { return i < 0 ? 0 : (i > kMaxStepIndex ? kMaxStepIndex : i); }

// One encoder step; returns the 4-bit code and updates (p, i).
inline unsigned encodeSample(int s, int& p, int& i) {
  const int step = kAdpcmStepTable[static_cast<std::size_t>(i)];
  int diff = s - p;
  unsigned code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  // vp is the change the decoder will compute from this code: step / 8 plus the parts of the step
  // whose bits are set. With step 16 and diff 13 the code is 3 (8 + 4) and vp is 2 + 8 + 4 = 14.
  int vp = step >> 3;
  if (diff >= step) {
    code |= 4;
    diff -= step;
    vp += step;
  }
  if (diff >= step >> 1) {
    code |= 2;
    diff -= step >> 1;
    vp += step >> 1;
  }
  if (diff >= step >> 2) {
    code |= 1;
    vp += step >> 2;
  }
  if (code & 8) {
    p -= vp;
    if (p < -32768) p = -32768;
  } else {
    p += vp;
    if (p > 32767) p = 32767;
  }
  // The index moves after the step was read, so a code is scaled by the step that the codes before
  // it led to.
  i = clampIndex(i + kAdpcmIndexTable[code]);
  return code;
}

// Adds the same parts of the step as encodeSample does and clamps at the same limits; a change to
// one alone makes the decoder drift away from the encoder.
inline int decodeCode(unsigned code, int& p, int& i) {
  const int step = kAdpcmStepTable[static_cast<std::size_t>(i)];
  i = clampIndex(i + kAdpcmIndexTable[code]);
  int d = step >> 3;
  if (code & 4) d += step;
  if (code & 2) d += step >> 1;
  if (code & 1) d += step >> 2;
  if (code & 8) {
    p -= d;
    if (p < -32768) p = -32768;
  } else {
    p += d;
    if (p > 32767) p = 32767;
  }
  return p;
}

void writeHeader(uint8_t* block, const AdpcmCodec& c) {
  std::memcpy(block, &c.predictedSample, 2);
  std::memcpy(block + 4, &c.stepIndex, 4);
}

template <typename Sample>
int encodeBlock(const Sample* in, uint8_t* block, int n, AdpcmCodec* codec, int (*toLinear)(Sample)) {
  // The header goes out before any sample is encoded: it must hold the state the decoder starts
  // from, not the one reached at the end.
  writeHeader(block, *codec);
  if (n < 1) return 8;
  int p = codec->predictedSample;
  // Compared as unsigned, so a value too large for int becomes 88 and not, as a negative number,
  // 0.
  int i = clampIndex(static_cast<int>(codec->stepIndex > 88u ? 88u : codec->stepIndex));
  uint8_t* out = block + 8;
  int k = 0;
  for (; k + 1 < n; k += 2) {
    // Two statements rather than one expression: each call moves p and i, so the earlier sample
    // has to be encoded first.
    const unsigned hi = encodeSample(toLinear(in[k]), p, i);
    const unsigned lo = encodeSample(toLinear(in[k + 1]), p, i);
    *out++ = static_cast<uint8_t>(hi << 4 | lo);
  }
  if (k < n) *out++ = static_cast<uint8_t>(encodeSample(toLinear(in[k]), p, i) << 4);
  codec->predictedSample = static_cast<int16_t>(p);
  codec->stepIndex = static_cast<uint32_t>(i);
  return 8 + (n + 1) / 2;
}

int pcm16Linear(int16_t s) { return s; }
int muLawLinear(uint8_t b) { return MuLawExpand(b); }

int encodePcm16Slot(const void* in, uint8_t* block, int n, AdpcmCodec* c) {
  return AdpcmEncodePcm16(static_cast<const int16_t*>(in), block, n, c);
}
int encodeMuLawSlot(const void* in, uint8_t* block, int n, AdpcmCodec* c) {
  return AdpcmEncodeMuLaw(static_cast<const uint8_t*>(in), block, n, c);
}

}  // namespace

// Mu-law bytes are stored inverted; after the flip the top bit is the sign, the next three the
// exponent and the low four the mantissa. The bias of 132 goes in before the shift and comes off
// after it. Byte 0x00 flips to 0xFF: (15 * 8 + 132) << 7 is 32256, less 132 is 32124, and the sign
// makes it -32124.
int16_t MuLawExpand(uint8_t byte) {
  const unsigned u = static_cast<uint8_t>(~byte);
  const int mantissa = static_cast<int>(u & 15u);
  const int exponent = static_cast<int>((u >> 4) & 7u);
  const int magnitude = ((mantissa * 8) + 132) << exponent;
  return static_cast<int16_t>((u & 0x80u) ? 132 - magnitude : magnitude - 132);
}

int AdpcmCodecCreate(AdpcmCodec** out, int mode) {
  if (out == nullptr) return -1;
  auto* c = new (std::nothrow) AdpcmCodec{};
  if (c == nullptr) return -1;
  c->predictedSample = 0;
  c->stepIndex = 0;
  c->mode = mode;
  c->encoder = mode == kModeMuLaw ? encodeMuLawSlot : encodePcm16Slot;
  c->decoder = AdpcmDecodeBlock;
  *out = c;
  return 0;
}

int AdpcmCodecFree(AdpcmCodec* codec) {
  if (codec == nullptr) return -1;
  delete codec;
  return 0;
}

int AdpcmCodecDecode(AdpcmCodec* codec, const uint8_t* payload, int16_t* samples, int payloadLength) {
  if (payload == nullptr || payloadLength <= kPayloadHeaderSize) return 0;
  const AdpcmDecodeFn decode = codec != nullptr ? codec->decoder : AdpcmDecodeBlock;
  return decode(payload + kPayloadHeaderSize, samples, payloadLength - kPayloadHeaderSize, payload);
}

int AdpcmCodecEncode(AdpcmCodec* codec, const void* input, uint8_t* block, int sampleCount) {
  if (codec == nullptr || block == nullptr) return 0;
  return codec->encoder(input, block, sampleCount, codec);
}

int AdpcmDecodeBlock(const uint8_t* codes, int16_t* samples, int codeByteCount, const uint8_t* header) {
  if (codeByteCount < 1 || codes == nullptr || samples == nullptr || header == nullptr) return 0;
  int16_t p16 = 0;
  uint32_t index = 0;
  std::memcpy(&p16, header, 2);
  std::memcpy(&index, header + 4, 4);
  int p = p16;
  // The header comes from the stream: an index past the table is taken as its last entry.
  int i = static_cast<int>(index > 88u ? 88u : index);
  for (int k = 0; k < codeByteCount; ++k) {
    const unsigned byte = codes[k];
    samples[2 * k] = static_cast<int16_t>(decodeCode(byte >> 4, p, i));
    samples[2 * k + 1] = static_cast<int16_t>(decodeCode(byte & 15u, p, i));
  }
  return 2 * codeByteCount;
}

int AdpcmEncodePcm16(const int16_t* samples, uint8_t* block, int sampleCount, AdpcmCodec* codec) {
  if (block == nullptr || codec == nullptr) return 0;
  // Null samples still produce an empty block: the header alone, 8 bytes.
  if (samples == nullptr) sampleCount = 0;
  return encodeBlock<int16_t>(samples, block, sampleCount, codec, pcm16Linear);
}

int AdpcmEncodeMuLaw(const uint8_t* mulaw, uint8_t* block, int sampleCount, AdpcmCodec* codec) {
  if (block == nullptr || codec == nullptr) return 0;
  if (mulaw == nullptr) sampleCount = 0;
  return encodeBlock<uint8_t>(mulaw, block, sampleCount, codec, muLawLinear);
}

}  // namespace audiocodec
