// The remote-playback dialog's state: what the play and stop buttons send and what the flags
// become, and what a progress reading means.
#pragma once

#include <cstdint>

namespace decoder {

struct PlayFlags {
  bool playing = false;
  bool paused = false;
  bool operator==(const PlayFlags&) const = default;
};

enum class PlayButton { PlayPause, Stop };

struct PlayCommand {
  uint32_t command;
  uint32_t inValue;
};

// The command a button sends in this state: play/pause sends resume (4) when paused, pause (3)
// when playing, else start (1); stop sends 2.
PlayCommand commandFor(PlayFlags f, PlayButton b);
// The flags after the button's command: unchanged when it failed.
PlayFlags afterCommand(PlayFlags f, PlayButton b, bool succeeded);

// What one progress reading of the timer means.
enum class Progress { Idle, NotDecodingYet, Shown, Finished };
Progress progressOf(PlayFlags f, bool statusRead, uint32_t linkState, bool playStatusRead,
                    uint32_t playState);
// The slider position of played of total seconds; -1 (leave it) when total is 0.
int sliderPos(uint32_t played, uint32_t total);

}  // namespace decoder
