// Seeds of the configuration fuzzer: the simulator's own default device list.
#include <testsupport/fuzz_seeds.h>

#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    std::ifstream in(MVDEVSIM_DEFAULT_CONFIG, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty()) corpus.add("devices.ini", text);
  });
}
