/*
 * Moves text between strings and fixed-width record fields that may lack a terminator.
 */
#include <analysis/record_text.h>

#include <algorithm>
#include <cstring>

#include <analysis/rule_text.h>

namespace client::analysis {

std::string FieldText(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

// Clearing first leaves no old bytes behind a shorter text. A terminator is certain only if
// maxBytes is below width; null text just empties the field.
void StoreFieldText(char* field, size_t width, const char* text, size_t maxBytes) {
  std::memset(field, 0, width);
  const std::string cut = CutUtf8(text, std::min(maxBytes, width));
  std::memcpy(field, cut.data(), cut.size());
}

FrontAccount ReadFrontAccount(const MVNET_PU_STREAMCFG& s) {
  FrontAccount a;
  a.address = FieldText(s.sDevIP, sizeof(s.sDevIP));
  a.port = s.wDevPort;
  a.user = FieldText(s.sUserName, sizeof(s.sUserName));
  a.password = FieldText(s.sPassword, sizeof(s.sPassword));
  a.channel = s.byChannel;
  return a;
}

}  // namespace client::analysis
