#include <config/device_fields.h>

#include <cstdio>
#include <cstring>

namespace client::config {

namespace {
std::string dateText(uint32_t d) {
  char t[32];
  std::snprintf(t, sizeof(t), " build %02u%02u%02u", d >> 16, (d >> 8) & 0xFF, d & 0xFF);
  return t;
}
}  // namespace

std::string SoftwareVersionText(uint32_t version, uint32_t buildDate) {
  char t[48];
  if ((version >> 24) == 0)
    std::snprintf(t, sizeof(t), "V%u.%u", version >> 16, version & 0xFFFF);
  else
    std::snprintf(t, sizeof(t), "V%u.%u.%u", version >> 24, (version >> 16) & 0xFF, version & 0xFFFF);
  return t + dateText(buildDate);
}

std::string DspVersionText(uint32_t version, uint32_t buildDate) {
  char t[48];
  std::snprintf(t, sizeof(t), "V%u.%u", version >> 16, version & 0xFFFF);
  return t + dateText(buildDate);
}

std::string MacText(const uint8_t* m) {
  char t[24];
  std::snprintf(t, sizeof(t), "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return t;
}

std::span<const DeviceFamily> DeviceFamilies() {
  static constexpr DeviceFamily kFamilies[] = {
      {1, "DVR"}, {2, "ATM DVR"}, {3, "DVS"}, {4, "Decoder"}, {5, "Matrix Decoder"},
      {6, "Video Matrix"}, {7, "Encoder Card"}, {8, "Compact DVR"}, {9, "Embedded DVR"},
      {10, "Embedded ATM DVR"}, {11, "Network Server"}, {12, "Mobile DVR"},
      {13, "Mobile DVS"}, {14, "Hybrid DVR"}, {15, "Standard DVR"}, {16, "Economy DVR"},
      {17, "Dual-Stream DVR"}, {18, "Professional DVR"}, {19, "Vehicle DVR"},
      {20, "Card Server"}, {21, "Single-Channel DVS"}, {22, "Multi-Channel DVS"},
      {23, "High-Definition DVS"}, {24, "Analysis Server"}, {25, "Analysis DVS"},
      {26, "Storage Server"}, {27, "Alarm Server"}, {30, "IP Camera"}, {31, "IP Dome"},
      {32, "IP Module"}, {40, "Transcoder"}, {41, "Stream Server"}, {42, "Stream Gateway"},
      {50, "Network Video Recorder"}, {63, "Hybrid NVR"}, {62, "Compact NVR"},
      {64, "Professional NVR"}, {66, "Storage NVR"}, {110, "Cloud Recorder"},
      {71, "Multi-Screen Decoder"}, {72, "Video Wall Decoder"}, {73, "Display Controller"},
      {76, "Matrix Switch"}, {77, "Matrix Controller"}, {81, "Standard Recorder"},
      {82, "Recorder S"}, {83, "Recorder H"}, {84, "Recorder HS"}, {85, "Recorder E"},
      {86, "Recorder ES"}, {87, "Recorder P"}, {88, "Recorder PS"}, {90, "Access Recorder"},
      {91, "Access Recorder S"}, {92, "Access Recorder H"}, {100, "Analysis Camera"},
      {101, "Analysis Dome"}, {102, "Analysis Box"}, {105, "Counting Camera"},
      {106, "Traffic Camera"}, {107, "Traffic Server"}, {108, "Traffic Recorder"},
  };
  static_assert(std::size(kFamilies) == 62);
  return kFamilies;
}

std::optional<std::string> AddressText(const std::string& typed) {
  std::string t;
  for (char c : typed)
    if (c != ' ' && c != '\t') t += c;
  if (t.size() > 15) return std::nullopt;
  // Four numbers 0..255 with three dots, nothing else.
  if (!t.empty()) {
    int parts = 0, digits = 0, value = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
      if (i == t.size() || t[i] == '.') {
        if (digits == 0 || value > 255) return std::nullopt;
        ++parts;
        digits = value = 0;
      } else if (t[i] >= '0' && t[i] <= '9') {
        if (++digits > 3) return std::nullopt;
        value = value * 10 + (t[i] - '0');
      } else {
        return std::nullopt;
      }
    }
    if (parts != 4) return std::nullopt;
  }
  return t;
}

bool IsValidEmailChar(bool allowExtra, char ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.')
    return true;
  return allowExtra && (ch == '-' || ch == '_');
}

bool IsValidEmailAddress(const std::string& text) {
  const size_t at = text.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == text.size()) return false;
  for (size_t i = 0; i < at; ++i)
    if (!IsValidEmailChar(true, text[i])) return false;
  const std::string domain = text.substr(at + 1);
  const size_t dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == domain.size()) return false;
  for (char c : domain)
    if (!IsValidEmailChar(false, c)) return false;
  return true;
}

}  // namespace client::config
