#include <analysis/rule_text.h>

#include <cstring>

namespace client::analysis {

std::string CutUtf8(const char* text, size_t maxBytes) {
  if (text == nullptr) return {};
  size_t n = strnlen(text, maxBytes + 1);
  if (n <= maxBytes) return std::string(text, n);
  n = maxBytes;
  // Back off continuation bytes (10xxxxxx) to the start of the cut character.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text, n);
}

}  // namespace client::analysis
