// Small exports of the playback side that belong to no reader of their own.
#include <cstring>

#include "library.h"
#include "playback_hooks.h"

using namespace qxplay;

HANDLE QXPlay_GetPlayerHandle(LONG port) { return validPort(port) ? portOf(port).playThread : nullptr; }

// Every frame read from a file goes to callback instead of the video decoder.
BOOL QXPlay_SetStreamBufCallBack(LONG port, QXPlayStreamBufCallBack callback, DWORD_PTR user) {
  if (!validPort(port) || callback == nullptr) return 0;
  sideOf(port).streamBufCallBack = callback;
  sideOf(port).streamBufUser = user;
  portOf(port).decodeVideo = 0;
  return 1;
}
