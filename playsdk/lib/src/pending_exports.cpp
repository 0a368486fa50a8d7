// Exports of the file copy. Their ports, arguments and no-source checks answer as they will.
#include <cstring>

#include "library.h"
#include "playback_hooks.h"

namespace qxplay {

namespace {

// A file open in file mode, else error 14.
[[maybe_unused]] bool needFile(LONG port) {
  if (!validPort(port)) return false;
  PortRecord& p = portOf(port);
  if (p.fileOpen && p.streamMode == kFileMode) return true;
  setError(port, kNoFile);
  return false;
}

}  // namespace
}  // namespace qxplay

using namespace qxplay;

LONG QXPlay_SaveToFile(LONG port, char* fileName, LONG, LONG) {
  if (!validPort(port) || fileName == nullptr) return kBadParameter;
  if (!needFile(port)) return kNoFile;
  return 0;
}
LONG QXPlay_SaveToFileEx(char*, char*, LONG, LONG) { return 0; }
HANDLE QXPlay_GetPlayerHandle(LONG port) { return validPort(port) ? portOf(port).playThread : nullptr; }

// Every frame read from a file goes to callback instead of the video decoder.
BOOL QXPlay_SetStreamBufCallBack(LONG port, QXPlayStreamBufCallBack callback, DWORD_PTR user) {
  if (!validPort(port) || callback == nullptr) return 0;
  sideOf(port).streamBufCallBack = callback;
  sideOf(port).streamBufUser = user;
  portOf(port).decodeVideo = 0;
  return 1;
}

