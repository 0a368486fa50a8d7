// Movira over the QXPlaySDK player: a table of Movira ports, each bound to a player port while
// it plays, and trampolines that give callbacks the Movira port number.
#include <Movira.h>

#include <QXPlaySDK.h>
#include <ddraw/ddraw.h>

#include <array>
#include <atomic>
#include <mutex>

namespace movira {
namespace {

constexpr LONG kPlayerPorts = 128;  // ports of the player below

struct Port {
  bool handedOut = false;  // by Movik_GetPort (the file port counts as always available)
  std::atomic<LONG> player{-1};
  std::atomic<DWORD> lastError{MOVIK_NOERROR};
  std::atomic<MovikDisplayCallBack> display{nullptr};
  std::atomic<MovikDecCallBack> decoded{nullptr};
  std::atomic<MovikDrawFun> draw{nullptr};
  std::atomic<LONG> drawUser{0};
  std::atomic<MovikFileRefCallBack> fileRef{nullptr};
  std::atomic<DWORD> fileRefUser{0};
  std::atomic<DWORD> ddrawDevice{1};
};

struct Library {
  std::mutex m;  // hand-out and binding; callbacks and data calls read the atomics only
  std::array<Port, kMovikPortCount> ports;
  std::array<std::atomic<LONG>, kPlayerPorts> owner;  // player port -> Movira port, -1 free
  std::atomic<LONG> displayDevices{0};
  Library() {
    for (auto& o : owner) o = -1;
  }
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

// A port the caller may use: handed out, or the file port.
bool usable(LONG port) {
  if (!validPort(port)) return false;
  if (port == kMovikFilePort) return true;
  std::lock_guard lk(lib().m);
  return lib().ports[port].handedOut;
}

LONG movikPortOf(LONG player) {
  return player >= 0 && player < kPlayerPorts ? lib().owner[player].load() : -1;
}

void onDisplay(LONG player, char* picture, LONG size, LONG width, LONG height, LONG stamp,
               LONG type, LONG reserved) {
  const LONG port = movikPortOf(player);
  if (port < 0) return;
  if (auto cb = lib().ports[port].display.load())
    cb(port, picture, size, width, height, stamp, type, reserved);
}

void onDecoded(LONG player, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG a, LONG b) {
  const LONG port = movikPortOf(player);
  if (port < 0 || !info) return;
  MOVIK_FRAME_INFO mi{info->width, info->height, info->stamp, info->type,
                      info->type == QXPLAY_T_AUDIO16 ? info->rate.sampleRate
                                                     : static_cast<LONG>(info->rate.frameRate)};
  if (auto cb = lib().ports[port].decoded.load()) cb(port, buffer, size, &mi, a, b);
}

void onDraw(LONG player, HDC dc, LONG_PTR) {
  const LONG port = movikPortOf(player);
  if (port < 0) return;
  const Port& p = lib().ports[port];
  if (auto cb = p.draw.load()) cb(port, dc, p.drawUser.load());
}

void onFileRef(LONG player, DWORD_PTR) {
  const LONG port = movikPortOf(player);
  if (port < 0) return;
  const Port& p = lib().ports[port];
  if (auto cb = p.fileRef.load()) cb(port, p.fileRefUser.load());
}

// The player port behind a usable port, bound now when it has none; -1 (error set) otherwise.
LONG bind(LONG port) {
  if (!usable(port)) return fail(port, validPort(port) ? MOVIK_ORDER_ERROR : MOVIK_PARA_OVER), -1;
  Port& p = lib().ports[port];
  std::lock_guard lk(lib().m);
  if (p.player >= 0) return p.player;
  for (LONG q = 0; q < kPlayerPorts; ++q) {
    if (lib().owner[q] >= 0) continue;
    lib().owner[q] = port;
    p.player = q;
    // The trampolines stay registered for the binding's life; they read the port's atomics.
    QXPlay_SetDisplayCallBack(q, p.display.load() ? onDisplay : nullptr);
    QXPlay_RigisterDrawFun(q, p.draw.load() ? onDraw : nullptr, 0);
    return q;
  }
  p.lastError = MOVIK_NO_PLAYER;
  return -1;
}

// The bound player port, or -1 (error set) when the port plays nothing.
LONG bound(LONG port) {
  if (!usable(port)) return fail(port, validPort(port) ? MOVIK_ORDER_ERROR : MOVIK_PARA_OVER), -1;
  const LONG q = lib().ports[port].player;
  if (q < 0) fail(port, QXPLAY_STREAM_NOT_OPEN);
  return q;
}

// Result of a player call, its failure kept as the port's last error.
BOOL result(LONG port, LONG player, BOOL ok) {
  lib().ports[port].lastError = ok ? MOVIK_NOERROR : QXPlay_GetLastError(player);
  return ok ? TRUE : FALSE;
}

// Stops and closes what the player port still holds, and frees it.
void unbind(LONG port) {
  Port& p = lib().ports[port];
  LONG q;
  {
    std::lock_guard lk(lib().m);
    q = p.player.exchange(-1);
  }
  if (q < 0) return;
  QXPlay_SetDisplayCallBack(q, nullptr);
  QXPlay_SetDecCallBack(q, nullptr);
  QXPlay_RigisterDrawFun(q, nullptr, 0);
  QXPlay_SetFileRefCallBack(q, nullptr, 0);
  QXPlay_Stop(q);
  QXPlay_CloseStream(q);
  QXPlay_CloseFile(q);
  lib().owner[q] = -1;
}

template <class F>
BOOL forward(LONG port, F&& call) {
  const LONG q = bound(port);
  if (q < 0) return FALSE;
  return result(port, q, call(q));
}

template <class F>
BOOL forwardBinding(LONG port, F&& call) {
  const LONG q = bind(port);
  if (q < 0) return FALSE;
  return result(port, q, call(q));
}

}  // namespace
}  // namespace movira

using namespace movira;

MOVIK_API BOOL Movik_GetPort(LONG* port) {
  if (!port) return FALSE;
  std::lock_guard lk(lib().m);
  for (LONG i = 0; i < kMovikPortCount; ++i) {
    if (i == kMovikFilePort || lib().ports[i].handedOut) continue;
    Port& p = lib().ports[i];
    p.handedOut = true;
    p.lastError = MOVIK_NOERROR;
    p.display = nullptr;
    p.decoded = nullptr;
    p.draw = nullptr;
    p.fileRef = nullptr;
    p.ddrawDevice = 1;
    *port = i;
    return TRUE;
  }
  *port = -1;
  return FALSE;
}

MOVIK_API BOOL Movik_FreePort(LONG port) {
  if (!validPort(port) || port == kMovikFilePort) return fail(port, MOVIK_PARA_OVER);
  if (!usable(port)) return fail(port, MOVIK_ORDER_ERROR);
  unbind(port);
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
  return forwardBinding(port, [&](LONG q) { return QXPlay_SetStreamOpenMode(q, mode); });
}
MOVIK_API BOOL Movik_OpenStream(LONG port, BYTE* header, DWORD headerLength, DWORD poolSize) {
  return forwardBinding(port,
                        [&](LONG q) { return QXPlay_OpenStream(q, header, headerLength, poolSize); });
}
MOVIK_API BOOL Movik_InputData(LONG port, BYTE* data, DWORD length) {
  return forward(port, [&](LONG q) { return QXPlay_InputData(q, data, length); });
}
MOVIK_API BOOL Movik_InputVideoData(LONG port, BYTE* data, DWORD length) {
  return forward(port, [&](LONG q) { return QXPlay_InputVideoData(q, data, length); });
}
MOVIK_API BOOL Movik_CloseStream(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_CloseStream(q); });
}
MOVIK_API BOOL Movik_SetDisplayBuf(LONG port, DWORD frames) {
  return forward(port, [&](LONG q) { return QXPlay_SetDisplayBuf(q, frames); });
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
  if (!usable(port)) return fail(port, validPort(port) ? MOVIK_ORDER_ERROR : MOVIK_PARA_OVER);
  lib().ports[port].fileRefUser = user;
  lib().ports[port].fileRef = callback;
  return forwardBinding(port, [&](LONG q) {
    return QXPlay_SetFileRefCallBack(q, callback ? onFileRef : nullptr, 0);
  });
}
MOVIK_API BOOL Movik_OpenFile(LONG port, char* path) {
  return forwardBinding(port, [&](LONG q) { return QXPlay_OpenFile(q, path); });
}
MOVIK_API BOOL Movik_CloseFile(LONG port) {
  const BOOL ok = forward(port, [&](LONG q) { return QXPlay_CloseFile(q); });
  if (ok && port == kMovikFilePort) unbind(port);  // the file port is never freed by its caller
  return ok;
}
MOVIK_API DWORD Movik_GetFileTime(LONG port) {
  const LONG q = bound(port);
  return q < 0 ? 0 : QXPlay_GetFileTime(q);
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
MOVIK_API float Movik_GetPlayPos(LONG port) {
  const LONG q = bound(port);
  return q < 0 ? 0.0f : QXPlay_GetPlayPos(q);
}
MOVIK_API DWORD Movik_GetPlayedTime(LONG port) {
  const LONG q = bound(port);
  return q < 0 ? 0 : QXPlay_GetPlayedTime(q);
}
MOVIK_API BOOL Movik_SetPlayedTimeEx(LONG port, DWORD milliseconds) {
  return forward(port, [&](LONG q) { return QXPlay_SetPlayedTimeEx(q, milliseconds); });
}

MOVIK_API BOOL Movik_PlaySound(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_PlaySound(q); });
}
MOVIK_API BOOL Movik_StopSound() { return QXPlay_StopSound(); }
MOVIK_API BOOL Movik_PlaySoundShare(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_PlaySoundShare(q); });
}
MOVIK_API BOOL Movik_StopSoundShare(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_StopSoundShare(q); });
}
MOVIK_API BOOL Movik_SetVolume(LONG port, WORD volume) {
  // The player's device volume runs 0..10000.
  const DWORD v = static_cast<DWORD>(volume) * 10000u / 0xFFFFu;
  return forward(port, [&](LONG q) { return QXPlay_SetVolume(q, v); });
}

MOVIK_API BOOL Movik_SetDisplayCallBack(LONG port, MovikDisplayCallBack callback) {
  if (!usable(port)) return fail(port, validPort(port) ? MOVIK_ORDER_ERROR : MOVIK_PARA_OVER);
  lib().ports[port].display = callback;
  return forwardBinding(port, [&](LONG q) {
    return QXPlay_SetDisplayCallBack(q, callback ? onDisplay : nullptr);
  });
}
MOVIK_API BOOL Movik_SetDecCallBack(LONG port, MovikDecCallBack callback) {
  if (!usable(port)) return fail(port, validPort(port) ? MOVIK_ORDER_ERROR : MOVIK_PARA_OVER);
  lib().ports[port].decoded = callback;
  if (lib().ports[port].player < 0 && !callback) return TRUE;  // nothing to remove
  return forwardBinding(port, [&](LONG q) {
    return QXPlay_SetDecCallBack(q, callback ? onDecoded : nullptr);
  });
}
MOVIK_API BOOL Movik_RigisterDrawFun(LONG port, MovikDrawFun callback, LONG user) {
  if (!usable(port)) return fail(port, validPort(port) ? MOVIK_ORDER_ERROR : MOVIK_PARA_OVER);
  lib().ports[port].drawUser = user;
  lib().ports[port].draw = callback;
  if (lib().ports[port].player < 0 && !callback) return TRUE;
  return forwardBinding(port, [&](LONG q) {
    return QXPlay_RigisterDrawFun(q, callback ? onDraw : nullptr, 0);
  });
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
  if (!usable(port)) return fail(port, validPort(port) ? MOVIK_ORDER_ERROR : MOVIK_PARA_OVER);
  if (device < 1 || device > static_cast<DWORD>(lib().displayDevices.load()))
    return fail(port, MOVIK_PARA_OVER);
  // The player shows on the one simulated adapter; the choice is kept for the port.
  lib().ports[port].ddrawDevice = device;
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}
