/*
 * Turns decimal text into 32-bit numbers. Both entry points pass the text to one helper that trims
 * and checks it, then apply their own range; the output is written only on success, so a refused
 * text leaves the caller's value as it was.
 */
#include <analysis/behavior_key.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace client::analysis {

namespace {

// The text without surrounding blanks, when it is a whole decimal number.
bool parseWhole(const char* text, long long* out) {
  if (text == nullptr) return false;
  std::string t(text);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  size_t start = 0;
  while (start < t.size() && std::isspace(static_cast<unsigned char>(t[start]))) ++start;
  t = t.substr(start);
  // Twelve characters hold each value the two ranges admit and keep strtoll from overflowing.
  if (t.empty() || t.size() > 12) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i])) && !(i == 0 && t[i] == '-')) return false;
  if (t == "-") return false;
  errno = 0;
  *out = std::strtoll(t.c_str(), nullptr, 10);
  return errno == 0;
}

}  // namespace

bool ParseBehaviorKey(const char* text, uint32_t* key) {
  long long v = 0;
  // -1 is stored as 255, the same as the text 255; -2 and 256 are refused.
  if (!parseWhole(text, &v) || v < -1 || v > 255) return false;
  *key = v == -1 ? 255u : static_cast<uint32_t>(v);
  return true;
}

bool ParseKeyValue(const char* text, uint32_t* value) {
  long long v = 0;
  if (!parseWhole(text, &v) || v < 0 || v > 0xFFFFFFFFll) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace client::analysis
