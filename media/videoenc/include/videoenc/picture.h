// A picture in planar 4:2:0 (Y, Cb, Cr), the form the encoder takes and the decoder's raw
// planes are compared in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv::videoenc {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y;  // width x height
  std::vector<uint8_t> u;  // chromaWidth() x chromaHeight()
  std::vector<uint8_t> v;

  Picture() = default;
  Picture(int w, int h)
      : width(w), height(h), y(static_cast<size_t>(w) * h),
        u(static_cast<size_t>(chromaWidth()) * chromaHeight()), v(u.size()) {}
  int chromaWidth() const { return (width + 1) / 2; }
  int chromaHeight() const { return (height + 1) / 2; }
};

}  // namespace mv::videoenc
