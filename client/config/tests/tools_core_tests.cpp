// The device tools' file names: device texts never move a file out of its folder.
#include <config/device_tools.h>

#include <gtest/gtest.h>

namespace {

using namespace client::config;

// Runs device texts through fileNamePart and the two builders of full paths. Dots survive while
// separators go, so "../../etc" becomes "....etc", one plain name.
TEST(ToolNames, DeviceTextsLoseSeparatorsAndReservedCharacters) {
  const struct {
    const char* text;
    const char* part;
  } cases[] = {
      {"192.168.1.20", "192.168.1.20"}, {"../../etc", "....etc"}, {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
      {"cam\x01\x7f", "cam"},           {"前门", "前门"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileNamePart(c.text), c.part) << c.text;
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 3;
  t.wDay = 7;
  t.wHour = 9;
  t.wMinute = 5;
  t.wSecond = 2;
  EXPECT_EQ(jpegFileName("C:\\Picture", "../x", 33, t, 123456), "C:\\Picture\\JPEG_..x_33_20260307_090502_123456.jpg");
  // With a folder of 243 characters the builder answers with an empty string, not with a cut-off
  // path.
  EXPECT_EQ(jpegFileName("C:\\" + std::string(240, 'p'), "10.0.0.1", 1, t, 1), "");
  EXPECT_EQ(configFileName("C:\\Cfg", "yard/../gate"), "C:\\Cfg\\yard..gate.cfg");
}

}  // namespace
