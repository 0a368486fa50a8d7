// One number in a printf format ("%d", "%dMB", "Camera%d", ...), for list cells and texts. The
// value is passed as long long, so formats use %lld and friends.
#pragma once

#include <cstdio>
#include <string>

namespace client::config {

inline std::string NumberText(const char* format, long long value) {
  char text[96];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace client::config
