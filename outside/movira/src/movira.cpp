// Movira over its own copy of the player engine, built with a port table as large as Movira's: a
// Movira port is the engine port of the same number, so every window of the largest grid plays at
// once. Callbacks go through trampolines that give them Movira's types and user values.
#include <Movira.h>

#include <QXPlaySDK.h>
#include <ddraw/ddraw.h>

#include <array>
#include <atomic>
#include <mutex>

#include "display.h"
#include "library.h"  // the engine's own state: pictures and the shared sound reach its ports
#include "sound.h"
#include "sound_mix.h"

static_assert(qxplay::kPortCount == kMovikPortCount, "one engine port per Movira port");

namespace movira {
namespace {

struct Port {
  bool handedOut = false;  // by Movik_GetPort (the file port counts as always available)
  std::atomic<DWORD> lastError{MOVIK_NOERROR};
  std::atomic<MovikDisplayCallBack> display{nullptr};
  std::atomic<MovikDecCallBack> decoded{nullptr};
  std::atomic<MovikDrawFun> draw{nullptr};
  std::atomic<LONG> drawUser{0};
  std::atomic<MovikFileRefCallBack> fileRef{nullptr};
  std::atomic<DWORD> fileRefUser{0};
  std::atomic<DWORD> ddrawDevice{1};
  std::atomic<bool> soundShared{false};
};

void writeOut(const uint8_t* block) { qxplay::lib().soundOut.write(block); }

struct Library {
  std::mutex m;          // hand-out
  std::mutex soundLock;  // the sound calls, one at a time
  std::array<Port, kMovikPortCount> ports;
  std::atomic<LONG> displayDevices{0};
  std::atomic<int> sharing{0};  // ports in the shared sound
  SoundMixer mixer{writeOut};
};

Library& lib() {
  static Library* l = new Library;  // outlives callers' static destruction
  return *l;
}

bool validPort(LONG port) { return port >= 0 && port < kMovikPortCount; }

BOOL fail(LONG port, DWORD error) {
  if (validPort(port)) lib().ports[port].lastError = error;
  return FALSE;
}

// A port the caller may use: handed out, or the file port. Sets the error otherwise.
bool usable(LONG port) {
  if (!validPort(port)) return fail(port, MOVIK_PARA_OVER), false;
  if (port == kMovikFilePort) return true;
  std::lock_guard lk(lib().m);
  if (!lib().ports[port].handedOut) return fail(port, MOVIK_ORDER_ERROR), false;
  return true;
}

// While any port shares the sound, every sounding port's blocks are mixed.
void audioOut(LONG port, const uint8_t* block) {
  if (lib().sharing.load() > 0)
    lib().mixer.add(port, block);
  else
    writeOut(block);
}

// Every picture a port decodes for showing goes to its display callback, in planar 4:2:0.
void onPicture(LONG port) {
  if (!validPort(port)) return;
  MovikDisplayCallBack cb = lib().ports[port].display.load();
  if (!cb) return;
  const qxplay::PortRecord& p = qxplay::portOf(port);
  const size_t bytes = size_t{p.width} * p.height * 3 / 2;
  if (p.picture == nullptr || bytes == 0 || bytes > p.pictureBuffer.capacity) return;
  cb(port, reinterpret_cast<char*>(p.picture), static_cast<LONG>(bytes), static_cast<LONG>(p.width),
     static_cast<LONG>(p.height), p.videoStamp, QXPLAY_T_YV12, 0);
}

void CALLBACK onDecoded(LONG port, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG a, LONG b) {
  if (!validPort(port) || !info) return;
  MOVIK_FRAME_INFO mi{info->width, info->height, info->stamp, info->type,
                      info->type == QXPLAY_T_AUDIO16 ? info->rate.sampleRate
                                                     : static_cast<LONG>(info->rate.frameRate)};
  if (auto cb = lib().ports[port].decoded.load()) cb(port, buffer, size, &mi, a, b);
}

void CALLBACK onDraw(LONG port, HDC dc, LONG_PTR) {
  if (!validPort(port)) return;
  const Port& p = lib().ports[port];
  if (auto cb = p.draw.load()) cb(port, dc, p.drawUser.load());
}

void CALLBACK onFileRef(LONG port, DWORD_PTR) {
  if (!validPort(port)) return;
  const Port& p = lib().ports[port];
  if (auto cb = p.fileRef.load()) cb(port, p.fileRefUser.load());
}

// Result of an engine call, its failure kept as the port's last error.
BOOL result(LONG port, BOOL ok) {
  lib().ports[port].lastError = ok ? MOVIK_NOERROR : QXPlay_GetLastError(port);
  return ok ? TRUE : FALSE;
}

template <class F>
BOOL forward(LONG port, F&& call) {
  if (!usable(port)) return FALSE;
  return result(port, call(port));
}

// Takes the port out of the shared sound; the output closes when no port sounds any more.
// Under soundLock.
bool leaveShare(LONG port) {
  Port& p = lib().ports[port];
  if (!p.soundShared.exchange(false)) return false;
  qxplay::portOf(port).soundOn = 0;
  qxplay::sideOf(port).soundSelected = 0;
  lib().mixer.flush();
  if (--lib().sharing == 0) {
    bool anySounding = false;
    for (LONG i = 0; i < kMovikPortCount && !anySounding; ++i) anySounding = qxplay::portOf(i).soundOn != 0;
    if (!anySounding) QXPlay_StopSound();
  }
  return true;
}

void endShares() {
  for (LONG i = 0; i < kMovikPortCount; ++i) lib().ports[i].soundShared = false;
  lib().sharing = 0;
  lib().mixer.clear();
}

// Stops and closes what the port still holds and forgets its callbacks.
void release(LONG port) {
  {
    std::lock_guard s(lib().soundLock);
    leaveShare(port);
  }
  QXPlay_SetDisplayCallBack(port, nullptr);
  QXPlay_SetDecCallBack(port, nullptr);
  QXPlay_RigisterDrawFun(port, nullptr, 0);
  QXPlay_SetFileRefCallBack(port, nullptr, 0);
  QXPlay_Stop(port);
  QXPlay_CloseStream(port);
  QXPlay_CloseFile(port);
  Port& p = lib().ports[port];
  p.display = nullptr;
  p.decoded = nullptr;
  p.draw = nullptr;
  p.fileRef = nullptr;
  p.ddrawDevice = 1;
}

}  // namespace
}  // namespace movira

using namespace movira;

MOVIK_API BOOL Movik_GetPort(LONG* port) {
  if (!port) return FALSE;
  std::lock_guard lk(lib().m);
  for (LONG i = 0; i < kMovikPortCount; ++i) {
    if (i == kMovikFilePort || lib().ports[i].handedOut) continue;
    lib().ports[i].handedOut = true;
    lib().ports[i].lastError = MOVIK_NOERROR;
    *port = i;
    return TRUE;
  }
  *port = -1;
  return FALSE;
}

MOVIK_API BOOL Movik_FreePort(LONG port) {
  if (!validPort(port) || port == kMovikFilePort) return fail(port, MOVIK_PARA_OVER);
  if (!usable(port)) return FALSE;
  release(port);
  std::lock_guard lk(lib().m);
  lib().ports[port].handedOut = false;
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}

MOVIK_API DWORD Movik_GetLastError(LONG port) {
  return validPort(port) ? lib().ports[port].lastError.load() : MOVIK_PARA_OVER;
}

MOVIK_API DWORD Movik_GetSdkVersion() { return QXPlay_GetSdkVersion(); }

MOVIK_API BOOL Movik_SetStreamOpenMode(LONG port, DWORD mode) {
  return forward(port, [&](LONG q) { return QXPlay_SetStreamOpenMode(q, mode); });
}
MOVIK_API BOOL Movik_OpenStream(LONG port, BYTE* header, DWORD headerLength, DWORD poolSize) {
  return forward(port, [&](LONG q) { return QXPlay_OpenStream(q, header, headerLength, poolSize); });
}
MOVIK_API BOOL Movik_InputData(LONG port, BYTE* data, DWORD length) {
  return forward(port, [&](LONG q) { return QXPlay_InputData(q, data, length); });
}
// The second data kind of the network library's callback carries the same StreamFrames.
MOVIK_API BOOL Movik_InputVideoData(LONG port, BYTE* data, DWORD length) {
  return forward(port, [&](LONG q) { return QXPlay_InputData(q, data, length); });
}
MOVIK_API BOOL Movik_CloseStream(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_CloseStream(q); });
}
// The display buffer counts for files read ahead; a live stream plays from its pool, so once a
// stream or file is open the call changes nothing and still succeeds (callers set it after
// Movik_Play).
MOVIK_API BOOL Movik_SetDisplayBuf(LONG port, DWORD frames) {
  if (!usable(port)) return FALSE;
  QXPlay_SetDisplayBuf(port, frames);
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}
MOVIK_API BOOL Movik_SetOverlayMode(LONG port, BOOL overlay, COLORREF colorKey) {
  return forward(port, [&](LONG q) { return QXPlay_SetOverlayMode(q, overlay, colorKey); });
}
MOVIK_API BOOL Movik_ThrowBFrameNum(LONG port, DWORD count) {
  return forward(port, [&](LONG q) { return QXPlay_ThrowBFrameNum(q, count); });
}
MOVIK_API BOOL Movik_Play(LONG port, HWND window) {
  return forward(port, [&](LONG q) { return QXPlay_Play(q, window); });
}
MOVIK_API BOOL Movik_Stop(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_Stop(q); });
}
MOVIK_API BOOL Movik_Pause(LONG port, DWORD pause) {
  return forward(port, [&](LONG q) { return QXPlay_Pause(q, pause); });
}
MOVIK_API BOOL Movik_RefreshPlay(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_RefreshPlay(q); });
}

MOVIK_API BOOL Movik_SetFileRefCallBack(LONG port, MovikFileRefCallBack callback, DWORD user) {
  if (!usable(port)) return FALSE;
  lib().ports[port].fileRefUser = user;
  lib().ports[port].fileRef = callback;
  return result(port, QXPlay_SetFileRefCallBack(port, callback ? onFileRef : nullptr, 0));
}
MOVIK_API BOOL Movik_OpenFile(LONG port, char* path) {
  return forward(port, [&](LONG q) { return QXPlay_OpenFile(q, path); });
}
MOVIK_API BOOL Movik_CloseFile(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_CloseFile(q); });
}
// Seconds, rounded up: a file with any length to play is not taken for an empty one.
MOVIK_API DWORD Movik_GetFileTime(LONG port) {
  if (!usable(port)) return 0;
  const DWORD ms = QXPlay_GetFileTime(port);
  return ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
}
MOVIK_API BOOL Movik_Fast(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_Fast(q); });
}
MOVIK_API BOOL Movik_Slow(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_Slow(q); });
}
MOVIK_API BOOL Movik_OneByOne(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_OneByOne(q); });
}
MOVIK_API BOOL Movik_OneByOneBack(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_OneByOneBack(q); });
}
MOVIK_API float Movik_GetPlayPos(LONG port) { return usable(port) ? QXPlay_GetPlayPos(port) : 0.0f; }
// Whole seconds played.
MOVIK_API DWORD Movik_GetPlayedTime(LONG port) { return usable(port) ? QXPlay_GetPlayedTime(port) / 1000 : 0; }
MOVIK_API BOOL Movik_SetPlayedTimeEx(LONG port, DWORD milliseconds) {
  return forward(port, [&](LONG q) { return QXPlay_SetPlayedTimeEx(q, milliseconds); });
}

MOVIK_API BOOL Movik_PlaySound(LONG port) {
  if (!usable(port)) return FALSE;
  std::lock_guard s(lib().soundLock);
  endShares();
  return result(port, QXPlay_PlaySound(port));
}
MOVIK_API BOOL Movik_StopSound() {
  std::lock_guard s(lib().soundLock);
  endShares();
  return QXPlay_StopSound();
}
MOVIK_API BOOL Movik_PlaySoundShare(LONG port) {
  if (!usable(port)) return FALSE;
  std::lock_guard s(lib().soundLock);
  qxplay::setAudioOutHook(audioOut);
  Port& p = lib().ports[port];
  if (p.soundShared) return result(port, TRUE);
  // The first sounding port opens the output (and silences any port that had it alone).
  if (lib().sharing == 0 && !QXPlay_PlaySound(port)) return result(port, FALSE);
  p.soundShared = true;
  ++lib().sharing;
  qxplay::sideOf(port).soundSelected = 1;
  qxplay::portOf(port).soundOn = 1;
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_StopSoundShare(LONG port) {
  if (!usable(port)) return FALSE;
  std::lock_guard s(lib().soundLock);
  if (!leaveShare(port)) return fail(port, MOVIK_ORDER_ERROR);
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_SetVolume(LONG port, WORD volume) {
  // The engine's device volume runs 0..10000.
  const DWORD v = static_cast<DWORD>(volume) * 10000u / 0xFFFFu;
  return forward(port, [&](LONG q) { return QXPlay_SetVolume(q, v); });
}

MOVIK_API BOOL Movik_SetDisplayCallBack(LONG port, MovikDisplayCallBack callback) {
  if (!usable(port)) return FALSE;
  qxplay::setPictureHook(onPicture);
  lib().ports[port].display = callback;
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}
MOVIK_API BOOL Movik_SetDecCallBack(LONG port, MovikDecCallBack callback) {
  if (!usable(port)) return FALSE;
  lib().ports[port].decoded = callback;
  return result(port, QXPlay_SetDecCallBack(port, callback ? onDecoded : nullptr));
}
MOVIK_API BOOL Movik_RigisterDrawFun(LONG port, MovikDrawFun callback, LONG user) {
  if (!usable(port)) return FALSE;
  lib().ports[port].drawUser = user;
  lib().ports[port].draw = callback;
  return result(port, QXPlay_RigisterDrawFun(port, callback ? onDraw : nullptr, 0));
}
MOVIK_API BOOL Movik_ConvertToBmpFile(char* picture, LONG size, LONG width, LONG height,
                                      LONG type, char* fileName) {
  return QXPlay_ConvertToBmpFile(picture, size, width, height, type, fileName);
}

MOVIK_API BOOL Movik_InitDDrawDevice() {
  lib().displayDevices = ddraw::displayDeviceCount();
  return lib().displayDevices > 0 ? TRUE : FALSE;
}
MOVIK_API LONG Movik_GetDDrawDeviceTotalNums() { return lib().displayDevices; }
MOVIK_API BOOL Movik_SetDDrawDevice(LONG port, DWORD device) {
  if (!usable(port)) return FALSE;
  if (device < 1 || device > static_cast<DWORD>(lib().displayDevices.load()))
    return fail(port, MOVIK_PARA_OVER);
  // The engine shows on the one simulated adapter; the choice is kept for the port.
  lib().ports[port].ddrawDevice = device;
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}
