// Play, stop and pause: the state moves every port goes through.
#include "display.h"
#include "library.h"
#include "playback_hooks.h"
#include "sound.h"

using namespace qxplay;

// Starts or resumes playing into window (0: decode without display).
BOOL QXPlay_Play(LONG port, HWND window) {
  if (!validPort(port)) return 0;
  if (!lib().initialised && !startLibrary()) {
    setError(port, kSurfaceFailed);
    return 0;
  }
  PortRecord& p = portOf(port);
  {
    std::lock_guard guard(lib().displayLock);
    if (p.surface == nullptr) makeSurface(port, kCifWidth, kCifHeight);  // without one the port plays undisplayed
    p.playWindow = window;
  }
  if (p.streamMode == kFileMode) {
    if (!p.fileOpen) {
      setError(port, kNoFile);
      return 0;
    }
    return playFile(port);
  }
  p.playState = kPlaying;
  if (p.streamMode == kStreamMode1) startOrResumeNetPlayer(port);
  return 1;
}

// Stops playing; always 1 for a valid port.
BOOL QXPlay_Stop(LONG port) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.playState != kStopped) {
    p.playState = kStopped;
    setPacingEvent();
    wakePlayThread(port);
  }
  if (p.streamMode == kStreamMode1) pauseNetPlayer(port);
  if (p.soundOn) resetSoundOutput();
  std::lock_guard guard(sideOf(port).portLock);
  p.backCache.clear();
  return 1;
}

// pause != 0 pauses a playing port; 0 resumes a paused one.
BOOL QXPlay_Pause(LONG port, DWORD pause) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (pause == 0 && p.playState == kPaused) return QXPlay_Play(port, p.playWindow);
  if (p.streamMode == kStreamMode0) {
    setError(port, kNotAllowed);
    return 0;
  }
  if (pause == 0 || p.playState != kPlaying) return 1;
  p.playState = kPaused;
  if (p.streamMode == kStreamMode1) pauseNetPlayer(port);
  // A file step in progress ends before the pause returns: the caller sees the picture the port
  // stays on.
  if (p.streamMode == kFileMode) {
    std::lock_guard guard(sideOf(port).portLock);
  }
  return 1;
}
