// Seeds of the object-module fuzzer: the card program image the build installs, and its
// variants in the other storage forms the reader takes.
#include <testsupport/fuzz_seeds.h>

#include <dspcore/image.h>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    dspcore::ImageOptions o;
    corpus.add("dspcore.img", dspcore::makeImage(o));
    dspcore::ImageOptions big = o;
    big.storageBigEndian = true;
    big.codeBigEndian = true;
    corpus.add("big-endian", dspcore::makeImage(big));
    dspcore::ImageOptions old = o;
    old.oldGeneration = true;
    old.withDescriptor = false;
    corpus.add("old-generation", dspcore::makeImage(old));
    dspcore::ImageOptions few = o;
    few.mmioNodeParameters = 2;
    few.withShared = false;
    corpus.add("two-nodes", dspcore::makeImage(few));
  });
}
