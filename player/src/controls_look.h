// How the main window's controls follow the play state, the status texts of the play timer and
// the volume steps of the keys and the context menu.
#pragma once

#include <array>
#include <string>

#include <win/types.h>

namespace player {

enum PlayState : int { kNone = 0, kPlaying = 1, kPaused = 2, kStopped = 3 };
enum MediaType : int { kMediaNone = 0, kMediaLibrary = 1, kMediaGraph = 2 };

struct ButtonLook {
  UINT id;
  UINT icon;
  UINT hoverIcon;  // 0: none
  bool enabled;
  int checked;  // -1: not touched (not a check-box button)
};

// The eleven playback buttons 1001..1011 for a play state.
std::array<ButtonLook, 11> buttonLooks(int playState, bool soundOn);

// The factor shown for a speed level: 2, 4, 8, 16 for |level| 1..4, else 0.
int speedFactor(int level);
// Status text of the play timer for a state and speed level.
std::string statusText(int playState, int speedLevel);
// "%d/%d %02d:%02d:%02d/%02d:%02d:%02d" (frame, total frames, played and total time).
std::string timeText(int frame, int totalFrames, int seconds, int totalHour, int totalMin, int totalSec);
// Progress bar position (0..200) for a played time.
int progressPosition(int seconds, int totalSeconds);
// Seconds of a progress bar position.
unsigned progressSeconds(int position, int totalSeconds);

// Volume slider steps (0..65534).
int volumeKeyUp(int position);
int volumeKeyDown(int position);
int volumeMenuUp(int position);
int volumeMenuDown(int position);
// The graph's volume (1/100 dB) for a slider position.
long graphVolume(int position, bool soundOn);

}  // namespace player
