// Texts in fixed-width record fields: read within the field (a device's text need not end in
// a zero), written cut to the field on a character boundary and zero-filled; and the front
// device account an analyser slot names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <MVNetSDK.h>

namespace client::analysis {

// The text up to its zero, or the whole field.
std::string FieldText(const char* field, size_t width);
// The field cleared, then at most maxBytes bytes of text (fewer when a character would split).
void StoreFieldText(char* field, size_t width, const char* text, size_t maxBytes);

// Where and as whom an analyser logs into a slot's front device.
struct FrontAccount {
  std::string address;
  uint16_t port = 0;
  std::string user, password;
  int channel = 0;
};
FrontAccount ReadFrontAccount(const MVNET_PU_STREAMCFG& source);

}  // namespace client::analysis
