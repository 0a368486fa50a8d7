// Test fixtures: temporary folders, a registry file, and a simulated card attached to the layer.
#pragma once

#include <gtest/gtest.h>

#include <tmman.h>
#include <tmsim/driver.h>
#include <win/registry.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/dsphost-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Registry contents for the manager key; empty = no registry at all.
class Registry {
 public:
  explicit Registry(const std::string& body = "") {
    if (body.empty()) {
      win::registry::setFile("");
      return;
    }
    writeFile(dir_.file("registry.txt"), body);
    win::registry::setFile(dir_.file("registry.txt"));
  }
  ~Registry() { win::registry::setFile(""); }

 private:
  TempDir dir_;
};

constexpr const char* kKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PhilipsSemiconductors\\TriMedia\\TMMan]\n";

// A card of `dsps` DSPs attached to the manager layer for the test's life.
class Card {
 public:
  explicit Card(tmsim::Config config = {}) {
    tmsim::setProgram({});
    EXPECT_TRUE(tmsim::configure(config));
    EXPECT_EQ(TMManDllMain(nullptr, 1, nullptr), 1);
  }
  ~Card() {
    TMManDllMain(nullptr, 0, nullptr);
    tmsim::setProgram({});
    tmsim::clearFaults();
    tmsim::setLogging(false);
  }
  uint32_t open(uint32_t dsp) {
    uint32_t h = 0;
    EXPECT_EQ(TMManOpenDsp(dsp, &h), 0u);
    return h;
  }
};

inline tmsim::Config smallCard(int dsps) {
  tmsim::Config c;
  c.dspCount = dsps;
  c.sdramSize = 1u << 20;
  return c;
}

}  // namespace testing_support
