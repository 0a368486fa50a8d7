// The bitmap reader over arbitrary file bytes.
#include "bitmap_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> out(1 << 20);
  int w = 0, h = 0;
  qx::bitmapToYuv422(data, size, out.data(), out.size(), &w, &h);
  return 0;
}
