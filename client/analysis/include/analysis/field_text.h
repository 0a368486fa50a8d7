// Texts in fixed-width fields of device records: read within the field, written cut to leave
// room for the terminator, never splitting a UTF-8 character.
#pragma once

#include <cstddef>
#include <string>

namespace client::analysis {

// The field's text: up to its first NUL, at most width - 1 bytes.
std::string ReadFieldText(const char* field, size_t width);
// Clears the field and copies in at most width - 1 bytes of text.
void WriteFieldText(char* field, size_t width, const char* text);

}  // namespace client::analysis
