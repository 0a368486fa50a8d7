// Our decode of dual-writer payloads against FFmpeg's decode of their standard twins.
#include <gtest/gtest.h>

#include <random>

#include "desc_builder.h"
#include "mpeg4_oracle.h"
#include "picture_compare.h"
#include "videoenc/dual_writer.h"

namespace mv::videodec::testing {
namespace {

struct Chain {
  const char* name;
  int width, height, qp;
  int pictures;  // 1 I picture, then P pictures
  Content intra;
  Content predicted;
  int bound;  // largest per-sample difference allowed on any picture of the chain
};

// Runs one chain through both decoders; returns the largest difference seen.
int runChain(const Chain& c, uint32_t seed) {
  std::mt19937 rng(seed);
  VideoDecoder* ours = VideoDecoderCreate(c.width, c.height, nullptr);
  videoenc::TwinWriter twin(c.width, c.height);
  videoenc::Mpeg4Oracle ffmpeg(twin.header(), c.width, c.height);
  EXPECT_TRUE(ffmpeg.ok());
  int worst = 0;
  for (int i = 0; i < c.pictures; ++i) {
    const bool p = i > 0;
    const PictureDesc desc = randomPicture(rng, c.width, c.height, p, c.qp, p ? c.predicted : c.intra);
    std::vector<uint8_t> vop;
    EXPECT_TRUE(twin.picture(desc, vop));
    Picture a, b;
    EXPECT_TRUE(decodeToPicture(ours, videoenc::writePayload(desc), c.width, c.height, a));
    EXPECT_TRUE(ffmpeg.decode(vop, b)) << c.name << " picture " << i;
    worst = std::max(worst, maxAbsDiff(a, b));
  }
  VideoDecoderDestroy(ours);
  return worst;
}

TEST(DecoderVsFfmpeg, ChainsStayWithinTheirBounds) {
  const Content dcOnly{};
  Content withAc;
  withAc.ac = true;
  withAc.acPred = true;
  withAc.escapes = true;
  Content fullVectors;
  fullVectors.vectors = VectorKind::FullSample;
  fullVectors.skipPercent = 20;
  fullVectors.intraPercent = 10;
  Content halfVectors = fullVectors;
  halfVectors.vectors = VectorKind::OneDirectionHalf;
  Content anyWithAc = withAc;
  anyWithAc.vectors = VectorKind::Any;
  anyWithAc.skipPercent = 15;
  anyWithAc.intraPercent = 10;

  const Chain chains[] = {
      // Exact: DC-only blocks and vectors needing no two-direction average.
      {"I DC only CIF", 352, 288, 5, 1, dcOnly, dcOnly, 0},
      {"I DC only, 120 rows", 176, 120, 12, 1, dcOnly, dcOnly, 0},
      {"P full-sample vectors", 176, 144, 4, 6, dcOnly, fullVectors, 0},
      {"P one-direction half-sample", 176, 144, 9, 6, dcOnly, halfVectors, 0},
      {"P half-sample at 120 rows", 176, 120, 2, 5, dcOnly, halfVectors, 0},
      // Two inverse transforms: one unit per sample on intra pictures with AC.
      {"I with AC, AC prediction, escapes", 352, 288, 6, 1, withAc, withAc, 1},
      {"I with AC at QP 1", 176, 144, 1, 1, withAc, withAc, 1},
      {"I with AC at QP 31", 176, 144, 31, 1, withAc, withAc, 1},
      // Short P chains with AC and every vector kind (the two-step diagonal average too):
      // rounding differences accumulate to at most 4 over five pictures.
      {"P chain with AC", 176, 144, 8, 5, withAc, anyWithAc, 4},
  };
  uint32_t seed = 1;
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(runChain(c, seed++), c.bound);
  }
}

}  // namespace
}  // namespace mv::videodec::testing
