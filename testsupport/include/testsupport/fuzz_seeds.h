// Seed corpora for the fuzz targets: each target's seed program writes a few inputs made by the
// project's own writers into the folder the build gives it, so a short fuzz run starts from
// inputs that reach deep into the code instead of from nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class SeedCorpus {
 public:
  explicit SeedCorpus(std::string folder) : folder_(std::move(folder)) {}

  void add(std::string_view name, std::span<const uint8_t> bytes) {
    const std::string path = folder_ + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write the seed %s\n", path.c_str());
      std::exit(1);
    }
    ++written_;
  }
  void add(std::string_view name, std::string_view text) {
    add(name, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  int written() const { return written_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  int written_ = 0;
};

// The body of a seed program: `write` fills the corpus in argv[1]; writing none is an error.
inline int seedMain(int argc, char** argv, const std::function<void(SeedCorpus&)>& write) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  SeedCorpus corpus(argv[1]);
  write(corpus);
  if (corpus.written() == 0) {
    std::fprintf(stderr, "%s wrote no seeds\n", argv[0]);
    return 1;
  }
  return 0;
}

// Bytes appended in order; for inputs made of a leading choice byte and a body.
inline std::vector<uint8_t> concat(std::initializer_list<std::span<const uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace testsupport
