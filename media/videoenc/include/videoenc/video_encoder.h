// Encoder of the card video format: I and P pictures with half-sample motion search, intra
// DC/AC prediction and the H.263 quantiser. Used by the device simulator, the simulated DSP
// program and the tests; it keeps its reference as the decoder reconstructs it, so its
// pictures never drift.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "videoenc/dual_writer.h"
#include "videoenc/picture.h"
#include "videoenc/picture_desc.h"

struct VideoDecoder;

namespace mv::videoenc {

struct EncoderSettings {
  int qp = 6;               // 1..31; raised per picture while the payload is too large
  int keyInterval = 25;     // an I picture every keyInterval pictures (0: only the first)
  int searchRange = 15;     // full samples, at most 15 (vectors are limited to +-31 halves)
  size_t maxPayload = kMaxPayloadBytes;
  // A block of macroblocks at the top left that P pictures leave as their reference has it and
  // never predict from: another encoder's key pictures may fill it differently (a caption), and
  // the P pictures that follow still decode exactly everywhere else.
  int frozenCols = 0;
  int frozenRows = 0;
  // False: an encoded picture's description carries its picture fields but no macroblocks, which
  // spares a copy of some 600 KB a CIF picture when only the payload is wanted.
  bool keepDescription = true;
};

struct EncodedPicture {
  std::vector<uint8_t> payload;  // little-endian words; word 0 the decoder's header word
  PictureDesc desc;              // what was coded (for the twin writer)
  bool key = false;
};

class VideoEncoder {
 public:
  VideoEncoder(int width, int height, EncoderSettings settings = {});
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Encodes one picture of the encoder's size.
  EncodedPicture encode(const Picture& picture, bool forceKey = false);
  // A grey frame; the reference stays as it was.
  EncodedPicture encodeGrey(uint8_t level);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Impl;
  int width_;
  int height_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mv::videoenc
