// Test oracle: FFmpeg's MPEG-4 Visual decoder (integer IDCT, one thread) on the twin streams.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "videoenc/picture.h"

namespace mv::videoenc {

class Mpeg4Oracle {
 public:
  // header: the twin writer's VOL header. The decoder's picture is cropped to width x height.
  Mpeg4Oracle(const std::vector<uint8_t>& header, int width, int height, bool integerIdct = true);
  ~Mpeg4Oracle();
  Mpeg4Oracle(const Mpeg4Oracle&) = delete;
  Mpeg4Oracle& operator=(const Mpeg4Oracle&) = delete;

  bool ok() const;
  // Decodes one VOP into out; false when FFmpeg reports an error or gives no picture.
  bool decode(const std::vector<uint8_t>& vop, Picture& out);
  // Decodes one VOP and drops the picture (benchmarks).
  bool decodeOnly(const std::vector<uint8_t>& vop);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mv::videoenc
