// Texts of rule records: device names are cut to their field without splitting a character.
#pragma once

#include <cstddef>
#include <string>

namespace client::analysis {

// At most maxBytes bytes of text, ending on a UTF-8 character boundary.
std::string CutUtf8(const char* text, size_t maxBytes);

}  // namespace client::analysis
