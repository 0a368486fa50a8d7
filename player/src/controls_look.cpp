/*
 * Computes what the player's controls show from plain arguments, without a window or state of its
 * own, using integer arithmetic that drops fractions when it maps times and slider positions.
 */
#include "controls_look.h"

#include <cstdio>

#include "resource.h"

namespace player {

std::array<ButtonLook, 11> buttonLooks(int s, bool soundOn) {
  const bool on = s != kNone;
  const bool running = s == kPlaying || s == kPaused;
  // The sound-on icon needs both a playing or paused file and the sound switched on; otherwise
  // 162, the crossed speaker, is shown.
  const UINT sound = (running && soundOn) ? 163 : 162;
  return {{
      {IDC_PLAY, s == kNone ? 159u : s == kPlaying ? 158u : 160u, 0, on, s == kPlaying ? 1 : 0},
      {IDC_PAUSE, s == kNone ? 156u : s == kPaused ? 155u : 157u, 0, on, s == kPaused ? 1 : 0},
      {IDC_STOP, s == kNone ? 170u : s == kStopped ? 169u : 171u, 0, on, s == kStopped ? 1 : 0},
      {IDC_FIRST, running ? 154u : 153u, 0, running, -1},
      {IDC_SLOWER, on ? 148u : 147u, 0, on, -1},
      {IDC_FASTER, on ? 150u : 149u, 0, on, -1},
      {IDC_LAST, running ? 152u : 151u, 0, on, -1},
      {IDC_STEPBACK, running ? 165u : 164u, 0, running, -1},
      {IDC_STEP, running ? 168u : 166u, 0, running, -1},
      {IDC_SNAPSHOT, running ? 144u : 145u, running ? 146u : 0u, running, -1},
      {IDC_SOUND, sound, 0, on, -1},
  }};
}

int speedFactor(int level) {
  const int a = level < 0 ? -level : level;
  return a >= 1 && a <= 4 ? 1 << a : 0;
}

std::string statusText(int playState, int speedLevel) {
  char buf[64];
  switch (playState) {
    case kPlaying:
      if (speedLevel > 0) {
        std::snprintf(buf, sizeof buf, "速度 X %d", speedFactor(speedLevel));
        return buf;
      }
      if (speedLevel < 0) {
        std::snprintf(buf, sizeof buf, "速度 / %d", speedFactor(speedLevel));
        return buf;
      }
      return "正在播放";
    case kPaused:
      return "暂停";
    case kStopped:
      return "停止";
    default:
      return "准备就绪";
  }
}

std::string timeText(int frame, int totalFrames, int seconds, int totalHour, int totalMin, int totalSec) {
  char buf[96];
  // Played hours wrap after a day, so 90061 seconds print as 01:01:01; the total hours are printed
  // as given.
  std::snprintf(buf, sizeof buf, "%d/%d %02d:%02d:%02d/%02d:%02d:%02d", frame, totalFrames, (seconds / 3600) % 24,
                seconds % 3600 / 60, seconds % 60, totalHour, totalMin, totalSec);
  return buf;
}

int progressPosition(int seconds, int totalSeconds) {
  if (totalSeconds <= 0) return 0;
  return static_cast<int>(static_cast<unsigned>(seconds) * 200u / static_cast<unsigned>(totalSeconds));
}

unsigned progressSeconds(int position, int totalSeconds) {
  return static_cast<unsigned>(totalSeconds) * static_cast<unsigned>(position) / 200u;
}

int volumeKeyUp(int p) { return p + 6553 > 65534 ? 65534 : p + 6553; }
// The key drops to 10 as soon as less than a full step would be left: 13000 would give 6447 and so
// gives 10. The menu goes on to 6447 and ends at 0.
int volumeKeyDown(int p) { return p - 6553 < 6553 ? 10 : p - 6553; }
int volumeMenuUp(int p) { return p > 58981 ? 65534 : p + 6553; }
int volumeMenuDown(int p) { return p - 6553 <= 10 ? 0 : p - 6553; }

long graphVolume(int position, bool soundOn) {
  if (!soundOn) return -5000;
  // Below one step the slider counts as 10, which the division turns into the full -5000; 32767
  // gives 2500 - 5000 = -2500 and 65534 gives 0.
  const long v = position < 6553 ? 10 : position;
  return v * 5000 / 65534 - 5000;
}

}  // namespace player
