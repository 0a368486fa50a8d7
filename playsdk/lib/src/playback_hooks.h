// What the play controls hand to the file player (file_play.cpp) and the network stream player
// (stream_input.cpp), so the controls know neither side's internals.
#pragma once

#include <win/types.h>

namespace qxplay {

// QXPlay_Play on a file port with a file open: start, resume or restart its play thread.
BOOL playFile(LONG port);
// QXPlay_Play on a stream-mode-1 port: resume the paused player or (re)start it.
void startOrResumeNetPlayer(LONG port);
// QXPlay_Stop and QXPlay_Pause on a stream-mode-1 port.
void pauseNetPlayer(LONG port);
// Wakes a file port's play thread after its play state changed.
void wakePlayThread(LONG port);

}  // namespace qxplay
