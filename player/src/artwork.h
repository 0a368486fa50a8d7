// The program's own artwork: its icons and bitmaps are painted at start-up.
#pragma once

namespace player {
void registerArtwork();
}  // namespace player
