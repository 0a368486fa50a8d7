// Seeds of the firmware and configuration-file fuzzers: packs and files as mkfwpack and a
// device's export write them (good ones, another type, another language, one naming a record the
// device lacks).
#include "fuzz_tool_files.h"

#include <mvdevsim/tool_files.h>
#include <testsupport/fuzz_seeds.h>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    for (uint32_t type : {90u, 3u})
      for (uint32_t language : {mvdevsim::kLanguageChinese, mvdevsim::kLanguageEnglish}) {
        mvdevsim::FirmwarePack p;
        p.deviceType = type;
        p.language = language;
        p.version = 3 << 16 | 1;
        p.payload.assign(300 + type, static_cast<uint8_t>(type));
        corpus.add("fw_" + std::to_string(type) + "_" + std::to_string(language), mvdevsim::writeFirmwarePack(p));
      }
    mvdevsim::ConfigFile f;
    const auto d = fuzztools::device();
    f.layout = {90, static_cast<uint32_t>(d.analogChannels), 1, static_cast<uint32_t>(d.startChannel)};
    for (const auto& [k, v] : fuzztools::records()) f.records.push_back({k.first, k.second, v});
    corpus.add("cfg_good", mvdevsim::writeConfigFile(f));
    f.records.push_back({1040, 9, std::vector<uint8_t>(116, 5)});
    corpus.add("cfg_unknown_record", mvdevsim::writeConfigFile(f));
    f.layout.deviceType = 3;
    corpus.add("cfg_other_type", mvdevsim::writeConfigFile(f));
  });
}
