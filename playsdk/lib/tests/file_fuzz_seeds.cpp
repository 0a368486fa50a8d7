// Seeds of the file fuzzer: first the inputs it once found faults with (kept in file_fuzz_finds)
// and recordings whose stamps and clock lie at the signed 32-bit limit, then short recordings as
// the tests make them (key pictures every few frames, with and without sound, a picture-size
// change), each big enough to show pictures.
#include <testsupport/fuzz_seeds.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "recording.h"

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    using qxplay::testing::RecordingOptions;
    std::vector<std::filesystem::path> finds;
    for (const auto& e : std::filesystem::directory_iterator(QXPLAY_FUZZ_FINDS))
      if (e.path().extension() == ".bin") finds.push_back(e.path());
    std::sort(finds.begin(), finds.end());
    for (const auto& path : finds) {
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      corpus.add("0-found-" + path.stem().string(), bytes);
    }
    RecordingOptions plain;
    plain.frames = 8;
    plain.keyInterval = 4;
    // Sound just below the signed limit ahead of pictures just past it, and pictures that cross it.
    RecordingOptions limit = plain;
    limit.audio = true;
    limit.leadingAudio = 2;
    limit.firstStamp = 0x80000010u;
    corpus.add("1-stamps-past-the-limit", qxplay::testing::makeRecording(limit).bytes);
    limit.firstStamp = 0x7FFFFF90u;
    corpus.add("1-stamps-across-the-limit", qxplay::testing::makeRecording(limit).bytes);
    corpus.add("qcif", qxplay::testing::makeRecording(plain).bytes);
    RecordingOptions sound = plain;
    sound.audio = true;
    sound.leadingAudio = 1;
    corpus.add("qcif-audio", qxplay::testing::makeRecording(sound).bytes);
    RecordingOptions change = plain;
    change.frames = 4;
    change.formatChangeAt = 2;
    corpus.add("size-change", qxplay::testing::makeRecording(change).bytes);
  });
}
