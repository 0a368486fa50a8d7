// Seeds of the bitmap fuzzer: pictures the card library itself saves as bitmap files (a
// padded odd width, a larger one), and one stored top row first.
#include <testsupport/fuzz_seeds.h>

#include "bitmap_file.h"

#include <cstring>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    auto picture = [](int w, int h) {
      std::vector<uint8_t> uyvy(static_cast<size_t>(w) * h * 2);
      for (size_t i = 0; i < uyvy.size(); ++i) uyvy[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
      return qx::uyvyToBitmap(uyvy.data(), w, h);
    };
    corpus.add("10x6", picture(10, 6));
    corpus.add("64x48", picture(64, 48));
    auto topDown = picture(16, 8);
    const int32_t rows = -8;
    std::memcpy(topDown.data() + 22, &rows, 4);
    corpus.add("16x8-top-down", topDown);
  });
}
