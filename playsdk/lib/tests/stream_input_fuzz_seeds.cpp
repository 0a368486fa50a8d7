// Seeds of the stream-input fuzzer: a recording cut into the fuzzer's pieces (a leading mode
// byte, then pieces of 8 n + 1 bytes each led by n), once for each stream mode.
#include <testsupport/fuzz_seeds.h>

#include "recording.h"

namespace {

std::vector<uint8_t> cut(uint8_t mode, const std::vector<uint8_t>& stream, uint8_t pieceByte) {
  std::vector<uint8_t> out{mode};
  const size_t piece = pieceByte * 8u + 1;
  for (size_t at = 0; at < stream.size(); at += piece) {
    out.push_back(pieceByte);
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + piece)));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    qxplay::testing::RecordingOptions o;
    o.frames = 6;
    o.keyInterval = 3;
    o.audio = true;
    const auto stream = qxplay::testing::makeRecording(o).bytes;
    corpus.add("mode0-large-pieces", cut(0, stream, 255));
    corpus.add("mode1-large-pieces", cut(1, stream, 255));
    corpus.add("mode0-small-pieces", cut(0, stream, 40));
  });
}
