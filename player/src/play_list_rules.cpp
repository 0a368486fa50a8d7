/*
 * Works out display names and the next file from plain strings, without touching any control.
 */
#include "play_list_rules.h"

#include <algorithm>

namespace player {

std::string FileNameOf(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string NextFile(const std::vector<std::string>& paths, const std::string& current, int playMode, bool loop) {
  const auto it = std::find(paths.begin(), paths.end(), current);
  // A path that is not in the list has no successor, even in single or loop mode.
  if (it == paths.end()) return {};
  if (playMode == kSingle) return current;
  if (it + 1 != paths.end()) return *(it + 1);
  return loop ? paths.front() : std::string();
}

}  // namespace player
