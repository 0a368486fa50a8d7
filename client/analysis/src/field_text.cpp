#include <analysis/field_text.h>

#include <cstring>

#include <analysis/rule_text.h>

namespace client::analysis {

std::string ReadFieldText(const char* field, size_t width) {
  if (field == nullptr || width == 0) return {};
  // A device's unterminated text stops at the field's last byte.
  std::string bounded(field, strnlen(field, width - 1));
  return CutUtf8(bounded.c_str(), width - 1);
}

void WriteFieldText(char* field, size_t width, const char* text) {
  if (field == nullptr || width == 0) return;
  std::memset(field, 0, width);
  const std::string cut = CutUtf8(text, width - 1);
  std::memcpy(field, cut.data(), cut.size());
}

}  // namespace client::analysis
