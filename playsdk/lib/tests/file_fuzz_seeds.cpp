// Seeds of the file fuzzer: short recordings as the tests make them (key pictures every few
// frames, with and without sound, a picture-size change), each big enough to show pictures.
#include <testsupport/fuzz_seeds.h>

#include "recording.h"

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    using qxplay::testing::RecordingOptions;
    RecordingOptions plain;
    plain.frames = 8;
    plain.keyInterval = 4;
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
