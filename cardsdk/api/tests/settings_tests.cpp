// Start-up settings, the processor clock, the settings file's place and channel handles.
#include <gtest/gtest.h>

#include "card_state.h"

#include <win/sync.h>
#include <win/files.h>
#include <win/registry.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Owns one fresh directory for a test; the destructor deletes the whole tree, so a path returned
// by write() is good only while its Temp lives.
struct Temp {
  std::string path;
  Temp() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array
    // rather than a pointer to a literal.
    char t[] = "/tmp/qxapi-XXXXXX";
    path = ::mkdtemp(t);
  }
  ~Temp() { std::filesystem::remove_all(path); }
  std::string write(const std::string& name, const std::string& text) const {
    std::string p = path + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // path is returned. Writing the same name again replaces the old contents.
    std::ofstream(p) << text;
    return p;
  }
};

// An out-of-range value is dropped for the default, not clamped: viContrast=200 gives 64. Some
// keys also depend on another: rgbformat=3 counts only with overlay=0, and fixcount=9 only with
// fdsystem=1.
TEST(CardSettings, FileValuesOverDefaultsWithinTheirRanges) {
  Temp t;
  qx::CardSettings defaults;
  defaults.CpuFreq = 300000;  // as from the registry
  struct Case {
    const char* ini;
    // A member pointer lets one table check different int fields; CpuFreq is compared as uint32_t
    // and so has its own table below.
    int qx::CardSettings::*field;
    int expect;
  } cases[] = {
      {"", &qx::CardSettings::viContrast, 64},
      {"[video]\nviContrast=100\n", &qx::CardSettings::viContrast, 100},
      {"[video]\nviContrast=200\n", &qx::CardSettings::viContrast, 64},
      {"[VIDEO]\nviBrightness = 255\n", &qx::CardSettings::viBrightness, 255},
      {"[video]\nviBrightness=-1\n", &qx::CardSettings::viBrightness, 128},
      {"[video]\nviCaptureMode=4\n", &qx::CardSettings::viCaptureMode, 1},
      {"[video]\noverlay=0\nrgbformat=7\n", &qx::CardSettings::rgbformat, 1},
      {"[video]\noverlay=0\nrgbformat=3\n", &qx::CardSettings::rgbformat, 3},
      {"[video]\nrgbformat=3\n", &qx::CardSettings::rgbformat, 1},
      {"[video]\nfxdevice=1\n", &qx::CardSettings::fxdevice, 1},
      {"[video]\noverlay=0\nfxdevice=1\n", &qx::CardSettings::fxdevice, 0},
      {"[encode]\nfixcount=9\n", &qx::CardSettings::fixcount, 3},
      {"[encode]\nfdsystem=1\nfixcount=9\n", &qx::CardSettings::fixcount, 9},
      {"[system]\nsnformat=41\n", &qx::CardSettings::snformat, 16},
      {"[system]\nsnformat=0\n", &qx::CardSettings::snformat, 0},
      {"[audio]\nAudioInGain=70\n", &qx::CardSettings::AudioInGain, 70},
  };
  for (auto& c : cases) {
    std::string file = c.ini[0] ? t.write("s.ini", c.ini) : std::string();
    EXPECT_EQ(qx::readSettings(file, defaults).*c.field, c.expect) << c.ini;
  }
  struct Cpu {
    const char* ini;
    uint32_t expect;
  } cpus[] = {{"[system]\nCpuFreq=50000\n", 300000}, {"[system]\nCpuFreq=1250000\n", 1250000},
              {"[system]\nCpuFreq=1250001\n", 300000}, {"[system]\nCpuFreq=4294967295\n", 300000}};
  // 1250000 is the highest value shown to be accepted; one more, or 50000, falls back to the
  // 300000 passed in as the default.
  for (auto& c : cpus) EXPECT_EQ(qx::readSettings(t.write("c.ini", c.ini), defaults).CpuFreq, c.expect) << c.ini;
}

TEST(CardSettings, ProcessorClockFromTheRegistry) {
  Temp t;
  const char* key = "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n";
  struct Case {
    std::string values;
    // The dwords are hexadecimal megahertz and the result is that clock times 125: 0x960 is 2400,
    // giving 300000. The value name matches in either case, and without it the argument comes
    // back.
    uint32_t expect;
  } cases[] = {{"\"~MHz\"=dword:00000960\n", 300000},
               {"\"~mhz\"=dword:000003e8\n", 125000},
               {"\"Other\"=dword:00000001\n", 250000}};
  for (auto& c : cases) {
    win::registry::setFile(t.write("reg.txt", key + c.values));
    EXPECT_EQ(qx::cpuFreqFromRegistry(250000), c.expect) << c.values;
  }
  // Also drops the path into t's directory, which is about to be deleted.
  win::registry::setFile("");
  EXPECT_EQ(qx::cpuFreqFromRegistry(250000), 250000u);
}

TEST(CardSettings, RootFileWinsOverTheOneBesideTheLibrary) {
  Temp root, module;
  // The drive mapping outlives this call, so the test removes it at the end.
  win::drives::set('C', root.path);
  EXPECT_EQ(qx::chooseSettingsFile(module.path), "");
  std::string beside = module.write("dvrsInit.ini", "[video]\nviHue=1\n");
  EXPECT_EQ(qx::chooseSettingsFile(module.path), beside);
  root.write("dvrsInit.ini", "[video]\nviHue=2\n");
  std::string chosen = qx::chooseSettingsFile(module.path);
  EXPECT_EQ(qx::readSettings(chosen, {}).viHue, 2);
  EXPECT_EQ(qx::readSettings(chosen, {}).viSaturation, 64) << "the two files are never merged";
  win::drives::remove('C');
}

TEST(ChannelHandles, OnlyWholeRecordsOfTheTableAreHandles) {
  auto& channels = qx::card().channels;
  // Booted but not open, so the two checkHandle calls below differ only in their second argument.
  channels[3].booted = 1;
  channels[3].open = 0;
  struct Case {
    uint32_t handle;
    qx::ChannelState* record;
  } cases[] = {{qx::handleOf(0), &channels[0]},
               {qx::handleOf(3), &channels[3]},
               {qx::handleOf(31), &channels[31]},
               {qx::handleOf(3) + 1, nullptr},
               {qx::handleOf(3) - 1, nullptr},
               {qx::handleOf(32), nullptr},
               {0, nullptr},
               {0xFFFFFFFF, nullptr}};
  // recordOf depends on the handle's value alone: record 3 is found although it is closed, while
  // one past the last record, handleOf(32), gives null.
  for (auto& c : cases) EXPECT_EQ(qx::recordOf(c.handle), c.record) << std::hex << c.handle;
  EXPECT_EQ(qx::checkHandle(qx::handleOf(3), false), &channels[3]);
  EXPECT_EQ(qx::checkHandle(qx::handleOf(3), true), nullptr) << "not open";
  EXPECT_EQ(qx::checkHandle(qx::handleOf(4), false), nullptr) << "not booted";
  EXPECT_EQ(GetLastErrorNum(qx::handleOf(3) + 1, nullptr, nullptr), QX_ERR_HANDLE);
  EXPECT_EQ(GetSoundLevel(qx::handleOf(5)), 60u);
  // The channel table is shared by the whole process; resetting the record keeps later tests from
  // finding channel 3 booted.
  channels[3] = qx::ChannelState{};
}

}  // namespace
