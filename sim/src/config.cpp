/*
 * Turns the simulator's text configuration into a SimConfig with one DeviceConfig per [device]
 * section. loadConfig reads a file into memory and hands its text to parseConfig, which goes line
 * by line and applies each key to the section opened last, so a section header must come before
 * its keys. Values of several fields go to line parsers of their own, and the analysis and decoder
 * settings to key parsers that sit in the same chain of tests. The first line that cannot be taken
 * ends the parse: the caller then gets no configuration, just the reason.
 */
#include <mvdevsim/sim.h>

#include "analysis.h"

#include <charconv>
#include <iterator>
#include <fstream>
#include <sstream>

namespace mvdevsim {
namespace {

// Carriage return counts as a blank, so the lines of a CRLF file come out the same; a text of
// blanks alone gives an empty string.
std::string trim(std::string s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// The number must fill the whole text: for "12x" from_chars stops at the x and the value is
// refused, as are an empty text and one too big for an int. *out keeps its old value on failure.
bool toInt(const std::string& v, int lo, int hi, int* out) {
  int x = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (ec != std::errc() || p != v.data() + v.size() || x < lo || x > hi) return false;
  *out = x;
  return true;
}

// The loop ends with the shorter text, so the last test is what tells "port" from "ports".
bool lowerEquals(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

}  // namespace

// Takes six items: the name, then the numbers in the order of the table below, item i + 1 going to
// entry i. The name must have 1 to 31 bytes.
std::optional<AccessPoint> parseAccessPointLine(const std::string& value) {
  const std::vector<std::string> items = configItems(value);
  if (items.size() != 6 || items[0].empty() || items[0].size() > 31) return std::nullopt;
  AccessPoint a;
  a.ssid = items[0];
  long v = 0;
  const struct {
    long lo, hi;
    uint32_t* field;
  } numbers[] = {{0, 1, &a.mode}, {0, 2, &a.security}, {1, 14, &a.channel},
                 {0, 100, &a.strength}, {1, 1000, &a.rate}};
  for (size_t i = 0; i < std::size(numbers); ++i) {
    if (!configNumber(items[i + 1], numbers[i].lo, numbers[i].hi, &v)) return std::nullopt;
    *numbers[i].field = static_cast<uint32_t>(v);
  }
  return a;
}

std::optional<SimConfig> parseConfig(const std::string& text, std::string* error) {
  SimConfig cfg;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  DeviceConfig* dev = nullptr;
  auto bad = [&](const std::string& why) -> std::optional<SimConfig> {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return bad("unterminated section");
      std::string sec = trim(line.substr(1, line.size() - 2));
      // Just the beginning is compared, so [device 2] opens a section as well.
      if (sec.rfind("device", 0) != 0) return bad("unknown section [" + sec + "]");
      cfg.devices.emplace_back();
      // The vector may move its devices when it grows, so the pointer is taken anew after each
      // header.
      dev = &cfg.devices.back();
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) return bad("expected key = value");
    if (!dev) return bad("key outside a [device] section");
    std::string key = trim(line.substr(0, eq));
    std::string val = trim(line.substr(eq + 1));
    int n = 0;
    auto num = [&](int lo, int hi, int* field) {
      if (!toInt(val, lo, hi, &n)) return false;
      *field = n;
      return true;
    };
    bool ok = true;
    if (lowerEquals(key, "address")) {
      dev->address = val;
    } else if (lowerEquals(key, "port")) {
      ok = toInt(val, 0, 65535, &n);
      dev->port = static_cast<uint16_t>(n);
    } else if (lowerEquals(key, "type")) {
      ok = num(0, 255, &dev->deviceType);
    } else if (lowerEquals(key, "name")) {
      dev->name = val;
    } else if (lowerEquals(key, "serial")) {
      dev->serial = val;
    } else if (lowerEquals(key, "channels")) {
      ok = num(0, 32, &dev->analogChannels);
    } else if (lowerEquals(key, "startChannel")) {
      ok = num(0, 255, &dev->startChannel);
    } else if (lowerEquals(key, "ipChannels")) {
      ok = num(0, 32, &dev->ipChannels);
    } else if (lowerEquals(key, "audioChannels")) {
      ok = num(0, 2, &dev->audioChannels);
    } else if (lowerEquals(key, "alarmIn")) {
      ok = num(0, 255, &dev->alarmIn);
    } else if (lowerEquals(key, "alarmOut")) {
      ok = num(0, 255, &dev->alarmOut);
    } else if (lowerEquals(key, "disks")) {
      ok = num(0, 33, &dev->disks);
    } else if (lowerEquals(key, "multicast")) {
      dev->multicast = val;
    } else if (lowerEquals(key, "watermark")) {
      dev->watermarkChannels.clear();
      std::stringstream items(val);
      std::string item;
      // An empty item, as in "1,,2", is a bad number and ends the loop; a good line replaces an
      // earlier list of the same key.
      while (ok && std::getline(items, item, ',')) {
        ok = toInt(trim(item), 1, 64, &n);
        if (ok) dev->watermarkChannels.push_back(n);
      }
    } else if (lowerEquals(key, "serialEcho")) {
      dev->serialEcho.clear();
      std::stringstream items(val);
      std::string item;
      while (ok && std::getline(items, item, ',')) {
        ok = toInt(trim(item), 1, 255, &n);
        if (ok) dev->serialEcho.push_back(n);
      }
    } else if (lowerEquals(key, "offlineIp") || lowerEquals(key, "unconfiguredIp")) {
      auto& list = lowerEquals(key, "offlineIp") ? dev->offlineIpChannels
                                                 : dev->unconfiguredIpChannels;
      list.clear();
      std::stringstream items(val);
      std::string item;
      while (ok && std::getline(items, item, ',')) {
        ok = toInt(trim(item), 1, 32, &n);
        if (ok) list.push_back(n);
      }
    } else if (lowerEquals(key, "ipAlarmIn")) {
      ok = num(0, 128, &dev->ipAlarmIn);
    } else if (lowerEquals(key, "ipAlarmOut")) {
      ok = num(0, 64, &dev->ipAlarmOut);
    } else if (detail::parseAnalysisKey(key, val, dev, &ok)) {
    } else if (lowerEquals(key, "record")) {
      auto r = parseRecordLine(val);
      ok = r.has_value();
      if (ok) dev->recordings.push_back(*r);
    } else if (lowerEquals(key, "accessPoint")) {
      auto a = parseAccessPointLine(val);
      // One access point over the limit makes the line bad instead of being dropped.
      ok = a.has_value() && dev->accessPoints.size() < kMaxAccessPoints;
      if (ok) dev->accessPoints.push_back(*a);
    } else if (lowerEquals(key, "behaviour")) {
      auto b = parseBehaviourLine(val);
      ok = b.has_value();
      if (ok) dev->behaviours.push_back(*b);
    } else if (lowerEquals(key, "user")) {
      // Splits at the first colon, so a password may hold colons itself or be empty.
      size_t colon = val.find(':');
      if (colon == std::string::npos || colon == 0) return bad("user needs name:password");
      dev->users.push_back({val.substr(0, colon), val.substr(colon + 1)});
    } else if (auto known = parseDecoderKey(dev->decoder, key, val)) {
      // No value from parseDecoderKey means the key is not the decoder's; false means it is, but
      // with a bad value.
      ok = *known;
    } else {
      return bad("unknown key " + key);
    }
    if (!ok) return bad("bad value for " + key);
  }
  if (cfg.devices.empty()) {
    if (error) *error = "no [device] section";
    return std::nullopt;
  }
  return cfg;
}

std::optional<SimConfig> loadConfig(const std::string& path, std::string* error) {
  std::ifstream f(path);
  if (!f) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return parseConfig(ss.str(), error);
}

}  // namespace mvdevsim
