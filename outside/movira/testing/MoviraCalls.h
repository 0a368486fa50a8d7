// For tests only (target mv::movira_calls): an observer of the Movira calls that move a file's
// position, told each call with its arguments and result, in the order the calls are made.
#pragma once

#include <Movira.h>

// One observed call. The calls observed are Movik_SetCurrentFrameNum (frame),
// Movik_SetPlayPos (position), Movik_SetPlayedTimeEx (milliseconds), Movik_OneByOne and
// Movik_OneByOneBack (no arguments).
struct MOVIK_CALL {
  const char* name;  // the function's name, "Movik_SetCurrentFrameNum"
  LONG port;
  double args[2];    // the arguments after the port, in order
  int argCount;
  BOOL result;       // what the call returned
};
using MovikCallObserver = void (*)(const MOVIK_CALL* call, void* user);
// observer(call, user) after each observed call, on the caller's thread; null ends observing.
MOVIK_API BOOL Movik_SetCallObserver(MovikCallObserver observer, void* user);
