// The key and value forms of the behaviour-analysis keyword dialog.
#pragma once

#include <cstdint>

namespace client::analysis {

// A key number -1..255 (surrounding blanks allowed); -1, all bits set, goes to the device as
// 255. False for anything else.
bool ParseBehaviorKey(const char* text, uint32_t* key);
// An unsigned 32-bit decimal value; false for anything else.
bool ParseKeyValue(const char* text, uint32_t* value);

}  // namespace client::analysis
