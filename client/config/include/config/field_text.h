// Texts in fixed-width record fields and list selections stored as record codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace client::config {

// The text of a field that need not be terminated: up to the first zero byte or the width.
std::string FieldText(const uint8_t* field, size_t width);
// Writes text into a field of `width` bytes: cut so that no UTF-8 character is split, the rest
// zero-filled. Returns the bytes written (without the zeros).
size_t SetFieldText(uint8_t* field, size_t width, const std::string& text);

// A list position into a record field: no selection (-1) keeps the field as it was.
template <typename T>
void ComboToField(int position, T& field, int offset = 0) {
  if (position < 0) return;
  field = static_cast<T>(position + offset);
}
// A record field into a list position of a list of `count` items: a value outside the list
// selects nothing (-1).
inline int FieldToCombo(long long value, int count, int offset = 0) {
  const long long p = value - offset;
  return p >= 0 && p < count ? static_cast<int>(p) : -1;
}

}  // namespace client::config
