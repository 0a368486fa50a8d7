// The simulated card's control side for tests: its size, what it was called with, and what its
// streams decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <TamCard.h>
#include <audio/wave_out.h>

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

// Shows a display channel's video output in a window (null: nowhere): its regions composed at the
// standard's full picture (704 x 576 PAL, 704 x 480 NTSC; 704 x 576 before a standard is set),
// each region showing the decode channel routed to it or its colour, scaled to the window's client
// area. Display channels without a window still compose their output.
void setMonitorWindow(UINT displayChannel, HWND window);
// A display channel's composed output as 32-bit pixels B, G, R, X, top row first; empty for a
// channel that has no regions.
struct OutputPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> bgrx;
};
OutputPicture displayOutput(UINT displayChannel);

struct StreamState {
  bool open = false;
  bool playing = false;
  ULONG bufferSeconds = 0;
  DISPLAY_PARA display{};
  int width = 0, height = 0;
  uint64_t framesDecoded = 0;
  std::vector<uint8_t> luma;  // last decoded picture's Y plane, width x height
  bool audioPreview = false;
  WORD volume = 0;
  uint64_t audioBlocksDecoded = 0;
  uint64_t audioBlocksPlayed = 0;  // handed to the computer's sound output
  HWAVEOUT sound = nullptr;        // that output while audio preview is on
};
// False for a handle that is not open.
bool stream(LONG handle, StreamState* out);
// The stream's last picture as shown (32-bit B, G, R, X); empty before one was shown.
OutputPicture shownPicture(LONG handle);
// The card audio output a decode channel's sound goes to, -1 for none.
int audioOutput(UINT decodeChannel);

}  // namespace tamcard
