// Seeds of the decoder fuzzer: whole coded pictures from the card encoder at the fuzzer's
// picture sizes (the leading two bytes choose size, output form and decode flags).
#include <testsupport/fuzz_seeds.h>

#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <string>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    struct Size {
      uint8_t index;
      int w, h;
    };
    // The fuzzer's sizes 0, 1 and 3 (16x16, 176x120, 96x64).
    const Size sizes[] = {{0, 16, 16}, {1, 176, 120}, {3, 96, 64}};
    for (const Size& s : sizes) {
      mv::videoenc::VideoEncoder enc(s.w, s.h);
      const auto key = enc.encode(mv::videoenc::makeTestPicture(s.w, s.h, 0), true);
      const auto next = enc.encode(mv::videoenc::makeTestPicture(s.w, s.h, 1));
      // Output forms: 2 (32-bit colour), 1 (YUY2, bottom-up), 6 (planar 4:2:0); raw planes once.
      const uint8_t choices[][2] = {{uint8_t(s.index | 2 << 2), 0},
                                    {uint8_t(s.index | 1 << 2 | 0x20), 1},
                                    {uint8_t(s.index | 6 << 2), 0},
                                    {uint8_t(s.index | 2 << 2), 2}};
      int n = 0;
      for (const auto& c : choices) {
        const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h) + "-" + std::to_string(n++);
        corpus.add(name + "-key", testsupport::concat({c, key.payload}));
        corpus.add(name + "-predicted", testsupport::concat({c, next.payload}));
      }
    }
  });
}
