// Exports of the file reader, file playback, stream input and seeking. Their ports, arguments and
// no-source checks answer as they will; everything that needs a file or stream reader refuses
// with error 16 until those readers are built.
#include <cstring>

#include "library.h"
#include "playback_hooks.h"

namespace qxplay {

BOOL playFile(LONG port) {
  setError(port, kNotAllowed);
  return 0;
}

namespace {

BOOL refuse(LONG port) {
  if (validPort(port)) setError(port, kNotAllowed);
  return 0;
}

// A file open in file mode, else error 14.
bool needFile(LONG port) {
  if (!validPort(port)) return false;
  PortRecord& p = portOf(port);
  if (p.fileOpen && p.streamMode == kFileMode) return true;
  setError(port, kNoFile);
  return false;
}

}  // namespace
}  // namespace qxplay

using namespace qxplay;

BOOL QXPlay_OpenFile(LONG port, LPSTR) { return refuse(port); }
BOOL QXPlay_CloseFile(LONG port) {
  if (!validPort(port)) return 0;
  if (!portOf(port).fileOpen) {
    setError(port, kNoFile);
    return 0;
  }
  return refuse(port);
}
BOOL QXPlay_Fast(LONG port) { return refuse(port); }
BOOL QXPlay_Slow(LONG port) { return refuse(port); }
BOOL QXPlay_OneByOne(LONG port) { return refuse(port); }
BOOL QXPlay_OneByOneBack(LONG port) { return needFile(port) ? refuse(port) : 0; }
BOOL QXPlay_SetPlayPos(LONG port, float) { return needFile(port) ? refuse(port) : 0; }
BOOL QXPlay_SetPlayPosEx(LONG port, float) { return needFile(port) ? refuse(port) : 0; }
BOOL QXPlay_SetPlayedTime(LONG port, DWORD) { return needFile(port) ? refuse(port) : 0; }
BOOL QXPlay_SetPlayedTimeEx(LONG port, DWORD) { return needFile(port) ? refuse(port) : 0; }
BOOL QXPlay_SetCurrentFrameNum(LONG port, DWORD) { return needFile(port) ? refuse(port) : 0; }
BOOL QXPlay_SetCurrentFrameNumEx(LONG port, DWORD) { return needFile(port) ? refuse(port) : 0; }
float QXPlay_GetPlayPos(LONG port) {
  needFile(port);
  return 0.0f;
}
DWORD QXPlay_GetFileTime(LONG port) { return needFile(port) ? portOf(port).fileTime : 0; }
DWORD QXPlay_GetFileTotalFrames(LONG port) { return needFile(port) ? portOf(port).totalFrames : 0; }
DWORD QXPlay_GetFileLength(LONG port) { return needFile(port) ? portOf(port).fileLength : 0; }
DWORD QXPlay_GetPlayedLength(LONG port) {
  needFile(port);  // no file reader yet: no position to report
  return 0;
}
DWORD QXPlay_GetPlayedTime(LONG port) {
  return needFile(port) && portOf(port).playState != kStopped ? portOf(port).playedTime : 0;
}
DWORD QXPlay_GetPlayedTimeEx(LONG port) { return QXPlay_GetPlayedTime(port); }
DWORD QXPlay_GetPlayedFrames(LONG port) {
  return needFile(port) && portOf(port).playState != kStopped ? portOf(port).playedFrames : 0;
}
DWORD QXPlay_GetCurrentFrameNum(LONG port) { return QXPlay_GetPlayedFrames(port); }
DWORD QXPlay_GetCurrentFrameRate(LONG port) {
  if (!validPort(port) || portOf(port).fileTime == 0) return 0;
  return static_cast<DWORD>(static_cast<int32_t>(portOf(port).totalFrames * 1000) /
                            static_cast<int32_t>(portOf(port).fileTime));
}
BOOL QXPlay_GetKeyFramePos(LONG port, DWORD, DWORD, QXPLAY_FRAME_POS*) { return needFile(port) ? refuse(port) : 0; }
BOOL QXPlay_GetNextKeyFramePos(LONG port, DWORD, DWORD, QXPLAY_FRAME_POS*) {
  return needFile(port) ? refuse(port) : 0;
}
LONG QXPlay_GetAbsoluteTime(LONG port, DWORD, DWORD, SYSTEMTIME* time) {
  if (!validPort(port) || time == nullptr) return kBadParameter;
  if (!needFile(port)) return kNoFile;
  return kNotAllowed;
}
LONG QXPlay_SaveToFile(LONG port, char* fileName, LONG, LONG) {
  if (!validPort(port) || fileName == nullptr) return kBadParameter;
  if (!needFile(port)) return kNoFile;
  return 0;
}
LONG QXPlay_SaveToFileEx(char*, char*, LONG, LONG) { return 0; }
HANDLE QXPlay_GetPlayerHandle(LONG port) { return validPort(port) ? portOf(port).playThread : nullptr; }

// Where the scan for a file's first frame starts; returns the first-frame offset of the file
// opened last.
DWORD QXPlay_SetFileHeadSize(DWORD size) {
  lib().fileHeadSize = size;
  return lib().firstFrameOffset;
}
// Whether opens build the key-frame index; returns the former setting.
LONG QXPlay_SetFileFrameIndex(LONG flag) { return lib().fileFrameIndex.exchange(flag); }

BOOL QXPlay_SetFileRefCallBack(LONG port, QXPlayFileRefCallBack callback, DWORD_PTR user) {
  if (!validPort(port)) return 0;
  sideOf(port).fileRefCallBack = callback;
  portOf(port).fileRefUser = user;
  return 1;
}

// Every frame read from a file goes to callback instead of the video decoder.
BOOL QXPlay_SetStreamBufCallBack(LONG port, QXPlayStreamBufCallBack callback, DWORD_PTR user) {
  if (!validPort(port) || callback == nullptr) return 0;
  sideOf(port).streamBufCallBack = callback;
  sideOf(port).streamBufUser = user;
  portOf(port).decodeVideo = 0;
  return 1;
}

