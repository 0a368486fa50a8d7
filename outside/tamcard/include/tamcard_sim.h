// The simulated card's control side for tests: its size, what it was called with, and what its
// streams decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <TamCard.h>

namespace tamcard {

// Resets the card to `displayChannels` display and `decodeChannels` decode channels, no streams,
// and an empty call record.
void resetCard(int displayChannels, int decodeChannels);

// Every call in order, as "Name(arg, arg, ...)" with its result: "=> n".
std::vector<std::string> calls();

struct RegionState {
  UINT standard = 0;
  std::vector<REGION_PARAM> regions;
};
RegionState displayChannel(UINT channel);

// A decode channel's route: display channel and region, or -1 when not routed.
struct Route {
  int displayChannel = -1;
  int region = -1;
};
Route route(UINT decodeChannel, UINT port);

struct StreamState {
  bool open = false;
  bool playing = false;
  ULONG bufferSeconds = 0;
  DISPLAY_PARA display{};
  int width = 0, height = 0;
  uint64_t framesDecoded = 0;
  std::vector<uint8_t> luma;  // last decoded picture's Y plane, width x height
};
// False for a handle that is not open.
bool stream(LONG handle, StreamState* out);

}  // namespace tamcard
