// The two files a simulated device takes whole from a client: the firmware pack (made by
// mkfwpack) and the configuration file (made by the device's own export). Both are our formats,
// little-endian, and end their header or body with a SHA-256, so a damaged or cut file is
// refused before anything of it is used. The readers take outside bytes: every length and count
// is checked against what is there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mvdevsim {

// SHA-256 of a followed by b.
std::array<uint8_t, 32> sha256(std::span<const uint8_t> a, std::span<const uint8_t> b = {});

// --- firmware pack ---
//   0 char[8] "MVFWPACK", 8 u32 format (1), 12 u32 device type, 16 u32 language,
//  20 u32 version (as the device record's software version), 24 u32 build date (yy << 16 |
//  mm << 8 | dd), 28 u32 payload length, 32 SHA-256 of bytes 0..31 and the payload, 64 payload.
constexpr size_t kFirmwareHeaderSize = 64;
constexpr uint32_t kFirmwareMaxPayload = 8u << 20;
constexpr uint32_t kLanguageChinese = 1;
constexpr uint32_t kLanguageEnglish = 2;

struct FirmwarePack {
  uint32_t deviceType = 0;
  uint32_t language = kLanguageChinese;
  uint32_t version = 0;
  uint32_t buildDate = 0;
  std::vector<uint8_t> payload;
};

std::vector<uint8_t> writeFirmwarePack(const FirmwarePack& pack);
// The pack, or nothing when the bytes are not a whole, undamaged pack of format 1.
std::optional<FirmwarePack> readFirmwarePack(std::span<const uint8_t> bytes);
// "2.1" style version words: major << 16 | minor.
std::optional<uint32_t> parseFirmwareVersion(const std::string& text);
std::optional<uint32_t> parseBuildDate(const std::string& yyyymmdd);

// --- configuration file ---
//   0 char[8] "MVCFGFIL", 8 u32 format (1), 12 u32 device type, 16 u32 analogue channels,
//  20 u32 IP channels, 24 u32 start channel, 28 u32 record count, 32 records
//  {u32 read command, i32 channel, u32 size, size bytes}..., then the SHA-256 of all before it.
constexpr uint32_t kConfigMaxRecords = 4096;
constexpr uint32_t kConfigMaxRecordSize = 1u << 20;

struct ConfigLayout {
  uint32_t deviceType = 0;
  uint32_t analogChannels = 0;
  uint32_t ipChannels = 0;
  uint32_t startChannel = 0;
  bool operator==(const ConfigLayout&) const = default;
};
struct ConfigFileRecord {
  uint32_t command = 0;  // the record's read command
  int32_t channel = 0;
  std::vector<uint8_t> bytes;
};
struct ConfigFile {
  ConfigLayout layout;
  std::vector<ConfigFileRecord> records;
};

std::vector<uint8_t> writeConfigFile(const ConfigFile& file);
std::optional<ConfigFile> readConfigFile(std::span<const uint8_t> bytes);

}  // namespace mvdevsim
