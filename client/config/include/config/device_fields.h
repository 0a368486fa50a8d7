// What the device page shows of the device and network records and how it takes an operator's
// text back: version texts, device families, addresses and ports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace client::config {

// "V2.1 build 101231" for a version whose top byte is 0 (major << 16 | minor), else
// "V2.1.3 build 101231" (major, minor bytes and a 16-bit build); the date is yy << 16 | mm << 8 | dd.
std::string SoftwareVersionText(uint32_t version, uint32_t buildDate);
// The DSP's version, always in the first form.
std::string DspVersionText(uint32_t version, uint32_t buildDate);
std::string MacText(const uint8_t* mac);

struct DeviceFamily {
  uint8_t code;
  const char* name;
};
// The 62 device families the device-type list shows, in its order.
std::span<const DeviceFamily> DeviceFamilies();

// An address as typed: blanks stripped; nothing when over 15 characters or not a dotted IPv4
// address (the empty text passes).
std::optional<std::string> AddressText(const std::string& typed);
// A port the operator typed into an enabled edit: 1..65535.
constexpr bool ValidPort(long long value) { return value >= 1 && value <= 65535; }

// Letters, digits and '.'; with allowExtra also '-' and '_'. Every byte of a multi-byte
// character fails.
bool IsValidEmailChar(bool allowExtra, char ch);
// A local part of IsValidEmailChar(true) characters, one '@' neither first nor last, and a
// domain of IsValidEmailChar(false) characters whose first '.' is neither its first nor its last.
bool IsValidEmailAddress(const std::string& text);

}  // namespace client::config
