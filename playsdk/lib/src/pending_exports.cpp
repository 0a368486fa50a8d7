// Exports of the stream input. Their ports, arguments and no-source checks
// answer as they will; everything that needs a stream reader refuses with error 16 until that
// reader is built.
#include <cstring>

#include "library.h"
#include "playback_hooks.h"

namespace qxplay {

void startOrResumeNetPlayer(LONG) {}
void pauseNetPlayer(LONG) {}

namespace {

BOOL refuse(LONG port) {
  if (validPort(port)) setError(port, kNotAllowed);
  return 0;
}

bool needStream(LONG port) {
  if (!validPort(port)) return false;
  if (portOf(port).streamOpen) return true;
  setError(port, kNoStream);
  return false;
}

}  // namespace
}  // namespace qxplay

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

BOOL QXPlay_OpenStream(LONG port, BYTE*, DWORD, DWORD) { return refuse(port); }
BOOL QXPlay_OpenStreamEx(LONG port, BYTE*, DWORD, DWORD) { return refuse(port); }
BOOL QXPlay_InputData(LONG port, BYTE* data, DWORD length) {
  if (!needStream(port)) return 0;
  if (data == nullptr || length == 0) {
    setError(port, kBadParameter);
    return 0;
  }
  return refuse(port);
}
BOOL QXPlay_CloseStream(LONG port) { return needStream(port) ? refuse(port) : 0; }
BOOL QXPlay_CloseStreamEx(LONG port) { return QXPlay_CloseStream(port); }
DWORD QXPlay_GetSourceBufferRemain(LONG port) { return static_cast<DWORD>(refuse(port)); }
BOOL QXPlay_ResetSourceBuffer(LONG port) { return validPort(port) ? 0 : 1; }
BOOL QXPlay_ResetSourceBufFlag(LONG port) {
  if (!validPort(port)) return 0;
  return portOf(port).streamMode != kStreamMode1 ? port : 1;
}
