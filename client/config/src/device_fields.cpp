/*
 * Formats packed version, date and MAC values for display, lists the device families and checks
 * typed addresses. The functions share no changing state; only the family table outlives a call.
 * Both version texts end in the same date suffix.
 */
#include <config/device_fields.h>

#include <shell/device_types.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace client::config {

namespace {
std::string dateText(uint32_t d) {
  char t[32];
  // The leading space lets callers append this directly: 0x0A0C1F gives " build 101231".
  std::snprintf(t, sizeof(t), " build %02u%02u%02u", d >> 16, (d >> 8) & 0xFF, d & 0xFF);
  return t;
}
}  // namespace

std::string SoftwareVersionText(uint32_t version, uint32_t buildDate) {
  char t[48];
  // The top byte picks the layout: 0x00020001 reads "V2.1", 0x02010003 reads "V2.1.3".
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
  // The list's own order of codes; the names are the ones every type list shows.
  static constexpr uint8_t kOrder[] = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,  18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 30, 31, 32, 40, 41, 42, 50, 63, 62, 64, 66,  110, 71, 72, 73,
      76, 77, 81, 82, 83, 84, 85, 86, 87, 88, 90, 91, 92, 100, 101, 102, 105, 106, 107, 108,
  };
  static_assert(std::size(kOrder) == 62);
  // Built once, at the first call, so the returned span stays valid. The name pointers are stored,
  // not the texts, so DeviceTypeNameOf must return strings that last as long.
  static const auto kFamilies = [] {
    std::array<DeviceFamily, std::size(kOrder)> f{};
    for (size_t i = 0; i < f.size(); ++i) f[i] = {kOrder[i], client::DeviceTypeNameOf(kOrder[i])};
    return f;
  }();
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
    // Runs one step past the last character so that the end closes the final number as a dot
    // would. "1.2.3" closes three parts and fails the count below; "1..2" fails on a part without
    // digits.
    for (size_t i = 0; i <= t.size(); ++i) {
      if (i == t.size() || t[i] == '.') {
        if (digits == 0 || value > 255) return std::nullopt;
        ++parts;
        digits = value = 0;
      } else if (t[i] >= '0' && t[i] <= '9') {
        // The limit also keeps value at 999 or less, so it cannot overflow before the 255 test.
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
  // Finds the first '@'; a second one lands in the domain, where IsValidEmailChar(false) refuses
  // it.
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
