// The firmware pack and the configuration file: writers and checked readers.
#include <mvdevsim/tool_files.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

namespace mvdevsim {
namespace {

constexpr char kFirmwareMagic[8] = {'M', 'V', 'F', 'W', 'P', 'A', 'C', 'K'};
constexpr char kConfigMagic[8] = {'M', 'V', 'C', 'F', 'G', 'F', 'I', 'L'};
constexpr uint32_t kFormat = 1;
constexpr size_t kHash = 32;
// Eight magic bytes plus six 32-bit words: format, device type, analog channels, IP channels,
// start channel and record count. 8 + 6 * 4 = 32, so the first record starts here.
constexpr size_t kConfigHeader = 32;
// Command, channel and byte count, four bytes each, ahead of a record's bytes.
constexpr size_t kRecordHead = 12;

// Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
  // Each byte is widened before its shift; a plain byte would promote to int, and a top byte of
  // 0x80 or more would reach the sign bit. The caller must have checked that four bytes are there.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

// Hashes a followed by b as one stream, so a header and its payload need not be joined in memory
// first.
std::array<uint8_t, 32> sha256(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  std::array<uint8_t, 32> h{};
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  unsigned n = 0;
  EVP_DigestInit_ex(c, EVP_sha256(), nullptr);
  EVP_DigestUpdate(c, a.data(), a.size());
  if (!b.empty()) EVP_DigestUpdate(c, b.data(), b.size());
  EVP_DigestFinal_ex(c, h.data(), &n);
  EVP_MD_CTX_free(c);
  return h;
}

std::vector<uint8_t> writeFirmwarePack(const FirmwarePack& pack) {
  std::vector<uint8_t> v(kFirmwareMagic, kFirmwareMagic + 8);
  put32(v, kFormat);
  put32(v, pack.deviceType);
  put32(v, pack.language);
  put32(v, pack.version);
  put32(v, pack.buildDate);
  put32(v, static_cast<uint32_t>(pack.payload.size()));
  // Taken while v holds just the 32 header bytes, so the digest covers header and payload but not
  // itself. The digest then fills bytes 32 to 63 and the payload follows from 64.
  const auto h = sha256(v, pack.payload);
  v.insert(v.end(), h.begin(), h.end());
  v.insert(v.end(), pack.payload.begin(), pack.payload.end());
  return v;
}

std::optional<FirmwarePack> readFirmwarePack(std::span<const uint8_t> bytes) {
  // The size test comes first: the comparison here and the fixed offsets read below rely on a
  // whole header being present.
  if (bytes.size() < kFirmwareHeaderSize || std::memcmp(bytes.data(), kFirmwareMagic, 8) != 0)
    return std::nullopt;
  const uint8_t* p = bytes.data();
  if (get32(p + 8) != kFormat) return std::nullopt;
  const uint32_t length = get32(p + 28);
  // The subtraction can't wrap, because the size was checked above. Equality refuses both a
  // cut-off payload and extra bytes after it.
  if (length > kFirmwareMaxPayload || bytes.size() - kFirmwareHeaderSize != length) return std::nullopt;
  const auto payload = bytes.subspan(kFirmwareHeaderSize);
  const auto h = sha256(bytes.first(32), payload);
  if (std::memcmp(h.data(), p + 32, kHash) != 0) return std::nullopt;
  FirmwarePack pack;
  pack.deviceType = get32(p + 12);
  pack.language = get32(p + 16);
  pack.version = get32(p + 20);
  pack.buildDate = get32(p + 24);
  pack.payload.assign(payload.begin(), payload.end());
  return pack;
}

std::optional<uint32_t> parseFirmwareVersion(const std::string& text) {
  unsigned major = 0, minor = 0;
  char tail = 0;
  // The trailing %c catches leftovers: "4.30x" converts three fields and is refused, "4" converts
  // one. "4.30" gives 4 << 16 | 30, which is 0x4001E.
  if (std::sscanf(text.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 255 || minor > 0xFFFF)
    return std::nullopt;
  return major << 16 | minor;
}

std::optional<uint32_t> parseBuildDate(const std::string& yyyymmdd) {
  unsigned y = 0, m = 0, d = 0;
  char tail = 0;
  // The year limit keeps y - 2000 within one byte. "20240315" becomes 24 << 16 | 3 << 8 | 15,
  // which is 0x18030F.
  if (yyyymmdd.size() != 8 || std::sscanf(yyyymmdd.c_str(), "%4u%2u%2u%c", &y, &m, &d, &tail) != 3 ||
      y < 2000 || y > 2255 || m < 1 || m > 12 || d < 1 || d > 31)
    return std::nullopt;
  return (y - 2000) << 16 | m << 8 | d;
}

std::vector<uint8_t> writeConfigFile(const ConfigFile& file) {
  std::vector<uint8_t> v(kConfigMagic, kConfigMagic + 8);
  put32(v, kFormat);
  put32(v, file.layout.deviceType);
  put32(v, file.layout.analogChannels);
  put32(v, file.layout.ipChannels);
  put32(v, file.layout.startChannel);
  put32(v, static_cast<uint32_t>(file.records.size()));
  for (const auto& r : file.records) {
    put32(v, r.command);
    put32(v, static_cast<uint32_t>(r.channel));
    put32(v, static_cast<uint32_t>(r.bytes.size()));
    v.insert(v.end(), r.bytes.begin(), r.bytes.end());
  }
  // The digest goes last and covers everything before it, header and records alike.
  const auto h = sha256(v);
  v.insert(v.end(), h.begin(), h.end());
  return v;
}

std::optional<ConfigFile> readConfigFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kConfigHeader + kHash || std::memcmp(bytes.data(), kConfigMagic, 8) != 0)
    return std::nullopt;
  const auto body = bytes.first(bytes.size() - kHash);
  const auto h = sha256(body);
  // Checked before any field is parsed, so a damaged file is refused whole.
  if (std::memcmp(h.data(), bytes.data() + body.size(), kHash) != 0) return std::nullopt;
  const uint8_t* p = body.data();
  if (get32(p + 8) != kFormat) return std::nullopt;
  ConfigFile f;
  f.layout = {get32(p + 12), get32(p + 16), get32(p + 20), get32(p + 24)};
  const uint32_t count = get32(p + 28);
  if (count > kConfigMaxRecords) return std::nullopt;
  size_t at = kConfigHeader;
  for (uint32_t i = 0; i < count; ++i) {
    if (body.size() - at < kRecordHead) return std::nullopt;
    ConfigFileRecord r;
    r.command = get32(p + at);
    // Undoes the writer's cast, so a negative channel survives: -1 is stored as 0xFFFFFFFF and
    // comes back as -1.
    r.channel = static_cast<int32_t>(get32(p + at + 4));
    const uint32_t size = get32(p + at + 8);
    at += kRecordHead;
    // at never passes the end of body, so the subtraction can't wrap. Comparing what is left also
    // avoids adding an unchecked size to at.
    if (size > kConfigMaxRecordSize || body.size() - at < size) return std::nullopt;
    r.bytes.assign(p + at, p + at + size);
    at += size;
    f.records.push_back(std::move(r));
  }
  // Bytes left over after the counted records mean that count and content disagree.
  if (at != body.size()) return std::nullopt;
  return f;
}

}  // namespace mvdevsim
