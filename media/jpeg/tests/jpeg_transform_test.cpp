// The processor-specific block transform against the portable one.
#include <gtest/gtest.h>

#include <cstring>

#include "block_transform.h"
#include "test_pictures.h"

namespace jpegtest {
namespace {

TEST(JpegTransform, ChosenRoutineGivesThePortableCoefficients) {
  const Picture pic = naturalPicture(352, 288, 41);
  std::vector<float> lum(64), chroma(64);
  // Reciprocal divisors, from 1/8 up to 1/104 for luminance and 1/56 for chrominance. The
  // different periods make a mix-up of the tables or a misplaced coefficient show.
  for (int i = 0; i < 64; ++i) {
    lum[static_cast<std::size_t>(i)] = 1.0f / (8.0f * (1 + i % 13));
    chroma[static_cast<std::size_t>(i)] = 1.0f / (8.0f * (1 + i % 7));
  }
  const std::size_t ySize = static_cast<std::size_t>(pic.width * pic.height);
  // The planes lie back to back: 101376 luminance bytes, then 25344 for Cb and as many for Cr.
  const jpeg::PlanarPicture p{pic.yuv.data(), pic.yuv.data() + ySize, pic.yuv.data() + ySize + ySize / 4,
                              pic.width, lum.data(), chroma.data()};
  const int mcus = pic.width / 8;
  // Three blocks per MCU, so a row has 44 * 3 = 132.
  std::vector<jpeg::Block> portable(static_cast<std::size_t>(mcus * 3)), chosen(portable.size());
  const jpeg::TransformRowFn fn = jpeg::chooseTransformRow();
  for (int row = 0; row < pic.height / 8; ++row) {
    jpeg::transformRowPortable(p, row, mcus, portable.data());
    fn(p, row, mcus, chosen.data());
    for (std::size_t b = 0; b < portable.size(); ++b) {
      ASSERT_EQ(portable[b].nonZero, chosen[b].nonZero) << row << " " << b;
      // Compares bytes, without tolerance: both routines must round identically.
      ASSERT_EQ(std::memcmp(portable[b].coef, chosen[b].coef, sizeof portable[b].coef), 0) << row << " " << b;
    }
  }
}

}  // namespace
}  // namespace jpegtest
