/*
 * Decides, without calling the device, which command a playback button sends, how the flags change
 * afterwards, and what a polled status means for the progress display.
 */
#include <decoder/remote_play.h>

#include <MVNetSDK.h>

namespace decoder {

PlayCommand commandFor(PlayFlags f, PlayButton b) {
  if (b == PlayButton::Stop) return {MVNET_PLAYSTOP, 0};
  if (f.playing && f.paused) return {MVNET_PLAYRESTART, 0};
  if (f.playing) return {MVNET_PLAYPAUSE, 0};
  return {MVNET_PLAYSTART, 0};
}

// The branches must mirror commandFor's, and f must be the flags the command was chosen from.
PlayFlags afterCommand(PlayFlags f, PlayButton b, bool succeeded) {
  if (!succeeded) return f;
  if (b == PlayButton::Stop) return {};
  if (f.playing && f.paused) return {true, false};
  if (f.playing) return {true, true};
  return {true, false};
}

Progress progressOf(PlayFlags f, bool statusRead, uint32_t linkState, bool playStatusRead,
                    uint32_t playState) {
  if (!f.playing || !statusRead) return Progress::Idle;
  if (linkState < 3) return Progress::NotDecodingYet;
  if (!playStatusRead) return Progress::Idle;
  return playState == MVNET_REMOTE_PLAY_FINISHED ? Progress::Finished : Progress::Shown;
}

int sliderPos(uint32_t played, uint32_t total) {
  if (total == 0) return -1;
  // Widened to 64 bits because played * 100 overflows 32 bits above 42949672 seconds; 30 of 120
  // gives 25.
  return static_cast<int>(static_cast<uint64_t>(played) * 100 / total);
}

}  // namespace decoder
