#include <config/field_text.h>

#include <algorithm>
#include <cstring>

namespace client::config {

std::string FieldText(const uint8_t* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n]) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

size_t SetFieldText(uint8_t* field, size_t width, const std::string& text) {
  size_t n = std::min(text.size(), width);
  // Back off continuation bytes (10xxxxxx) and the lead byte of a character cut short.
  if (n < text.size()) {
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), n);
  return n;
}

}  // namespace client::config
