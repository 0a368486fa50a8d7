// The decoder card's display outputs: standards, the four-quarter and full-picture regions of
// each pair of display channels and the routes of the decode channels to them (TamCard), and the
// display records the grid gives the card. Window-free.
#pragma once

#include <functional>

#include <TamCard.h>

namespace client {

// Decode channels of the card the client uses at most.
constexpr int kMaxCardChannels = 16;

struct CardStandard {
  UINT value;          // TAMCARD_NTSC or TAMCARD_PAL
  UINT width, height;  // the full picture; a quarter is half of each
};
// cardStandard of the local settings: non-zero NTSC, else PAL.
CardStandard CardStandardFor(int cardStandard);

// Colour word of region i of a display channel.
UINT CardRegionColour(UINT i);

// Sets up the display channels of the card for `cardStandard`: for each pair 2k, 2k+1 of display
// channels, four quarters on 2k fed by decode channels 4k .. 4k+3 and the full picture on 2k+1
// fed by decode channel 4k. Nothing with fewer than two display channels. Failed region calls go
// to `log` (level, text); the other results are not checked, as the card keeps going without them.
void SetupCardDisplays(int cardStandard, const std::function<void(int, const char*)>& log);

}  // namespace client
