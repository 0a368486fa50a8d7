// The play list's rules, apart from its control: file names, the next file to play.
#pragma once

#include <string>
#include <vector>

namespace player {

enum PlayMode : int { kSequential = 0, kSingle = 1 };

// The name shown for a path: what follows its last separator (either kind), or the whole path.
std::string FileNameOf(const std::string& path);

// The file to play after `current` ends, from the list's paths in order; empty for none.
std::string NextFile(const std::vector<std::string>& paths, const std::string& current, int playMode, bool loop);

}  // namespace player
