// The library's frame: its state, start and end, load and unload, and the small exports.
#include "library.h"

#include <unistd.h>
#include <cstring>

#include "colour.h"
#include "display.h"
#include "file_player.h"
#include "port_decoder.h"

namespace qxplay {
namespace {

// All process-wide state lives in this one object, so it exists before the load-time start
// below runs and is destroyed only after the unload-time end.
Library gLibrary;

void CALLBACK pacingTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  HANDLE e = gLibrary.pacingEvent;
  if (e != nullptr) PulseEvent(e);
}

// Pulses the vertical-blank event at each blank while the wait is switched on; while it is off the
// thread sleeps until it is switched on or the library ends (no wake-ups with nothing to do).
void vblankLoop(std::stop_token stop) {
  Library& l = gLibrary;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(l.display.vblankLock);
      if (!l.display.vblankSwitched.wait(lock, stop, [&] { return l.display.waitVerticalBlank.load() != 0; }))
        return;
    }
    if (l.display.device != nullptr && l.display.device->waitForVerticalBlank(ddraw::kWaitVbBlockBegin) == ddraw::kOk)
      PulseEvent(l.display.vblankEvent);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void resetPort(int i) {
  PortRecord& p = gLibrary.ports[i];
  PortSide& s = gLibrary.side[i];
  s.lastError = kNoError;
  s.soundSelected = 0;
  s.syncFound = 0;
  s.streamBufCallBack = nullptr;
  s.streamBufUser = 0;
  s.drawFun = nullptr;
  s.drawUser = 0;
  s.displayCallBack = nullptr;
  s.fileRefCallBack = nullptr;
  s.decCallBack = nullptr;
  std::lock_guard guard(s.portLock);
  p.videoStart = nullptr;
  releasePicture(p);
  p.fileOpen = 0;
  p.streamOpen = 0;
  p.picQuality = 0;
  p.decodeVideo = 1;
  p.audioRead = nullptr;
  p.audioBuf = nullptr;
  p.pcm = nullptr;
  p.pcmBuffer.reset();
  p.surface = nullptr;
  p.hasDisplayPath = false;
  p.overlayWanted = 1;
  p.playWindow = nullptr;
  p.endMsg = 0;
  p.indexHead = nullptr;
  p.indexTail = nullptr;
  p.indexThread = nullptr;
  p.streamMode = kStreamMode1;
  p.netPlayer.setPort(i);
  p.lastStamp = 0;
  p.lastFrameNumber = 0;
  p.audioFrameNumber = 0;
  p.streamFrames = 2;
  p.fileHandle = -1;
  if (p.stopEvent != nullptr) CloseHandle(p.stopEvent);
  p.stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  for (int r = 0; r < 4; ++r) p.regions[r].enabled = 0;
}

// What the ports and the library still hold once ended: an unloaded library's statics are
// gone, so whatever they point to would be lost. Threads first, then what they use.
void freeAtUnload() {
  freeFileSides();
  for (int i = 0; i < kPortCount; ++i) {
    PortRecord& p = gLibrary.ports[i];
    p.netPlayer.stop();
    destroyPortDecoder(i);
    // A file its caller left open would keep its descriptor for the life of the process.
    if (p.fileHandle >= 0) ::close(p.fileHandle);
    p.fileHandle = -1;
  }
  std::lock_guard g(gLibrary.codecLock);
  if (gLibrary.audioCodec != nullptr) audiocodec::AdpcmCodecFree(gLibrary.audioCodec);
  gLibrary.audioCodec = nullptr;
}

// Process attach and detach: the library starts when it is loaded and ends when unloaded.
struct LoadUnload {
  LoadUnload() {
    VideoDecoderGetEntries(&gLibrary.decoder);
    gLibrary.openFiles = 0;
    startLibrary();  // the load succeeds whatever the start gives
  }
  ~LoadUnload() {
    endLibrary();
    freeAtUnload();
  }
  LoadUnload(const LoadUnload&) = delete;
  LoadUnload& operator=(const LoadUnload&) = delete;
} gLoadUnload;

}  // namespace

Library& lib() { return gLibrary; }

void setErrorAll(uint32_t code) {
  for (auto& s : gLibrary.side) s.lastError = code;
}

void setPacingEvent() {
  if (gLibrary.pacingEvent != nullptr) SetEvent(gLibrary.pacingEvent);
}

void holdPacing() {
  Library& l = gLibrary;
  std::lock_guard g(l.pacingLock);
  if (++l.pacingUsers == 1 && l.initialised && l.pacingTimer == 0)
    l.pacingTimer = timeSetEvent(5, 5, pacingTick, 0, TIME_PERIODIC);
}

void releasePacing() {
  Library& l = gLibrary;
  std::lock_guard g(l.pacingLock);
  if (l.pacingUsers == 0 || --l.pacingUsers > 0 || l.pacingTimer == 0) return;
  timeKillEvent(l.pacingTimer);  // the tick takes no lock of ours: no wait on us
  l.pacingTimer = 0;
}

void setWaitVerticalBlank(uint32_t wait) {
  DisplayState& d = gLibrary.display;
  {
    std::lock_guard lock(d.vblankLock);
    d.waitVerticalBlank = wait;
  }
  d.vblankSwitched.notify_all();
}

bool ensurePicture(PortRecord& p) {
  size_t need = std::max(kPictureBytes, size_t{p.width} * p.height * 3 / 2);
  if (p.pictureBuffer.capacity < need) {
    // A new buffer starts empty, and so does the port: no older picture comes back from the
    // decoder's planes.
    p.pictureInDecoder = false;
    if (!p.pictureBuffer.allocate(need)) {
      p.picture = nullptr;
      return false;
    }
  }
  p.picture = p.pictureBuffer.get();
  return true;
}

void releasePicture(PortRecord& p) {
  p.pictureBuffer.reset();
  p.picture = nullptr;
  p.pictureInDecoder = false;
}

bool ensurePcm(PortRecord& p) {
  if (p.pcmBuffer.capacity < kPcmBytes && !p.pcmBuffer.allocate(kPcmBytes)) {
    p.pcm = nullptr;
    return false;
  }
  p.pcm = p.pcmBuffer.get();
  return true;
}

size_t decodeAudioPayload(const uint8_t* payload, int length, uint8_t* pcm, size_t capacity) {
  if (payload == nullptr || pcm == nullptr || length <= 8) return 0;
  auto* samples = reinterpret_cast<int16_t*>(pcm);
  if (length == 328) {
    size_t bytes = static_cast<size_t>(length - 8) * 2;
    if (bytes > capacity) return 0;
    return static_cast<size_t>(audiocodec::Pcm8Expand(nullptr, payload, samples, length)) * 2;
  }
  size_t bytes = static_cast<size_t>(length - 8) * 4;  // two samples per code byte
  if (bytes > capacity) return 0;
  std::lock_guard guard(gLibrary.codecLock);
  return static_cast<size_t>(audiocodec::AdpcmCodecDecode(gLibrary.audioCodec, payload, samples, length)) * 2;
}

bool startLibrary() {
  Library& l = gLibrary;
  std::lock_guard start(l.startLock);
  if (l.initialised) return true;
  l.soundOpen = 0;
  for (int i = 0; i < kPortCount; ++i) resetPort(i);
  if (!startDisplay()) return false;
  l.initialised = 1;
  if (l.pacingEvent == nullptr) l.pacingEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  {
    std::lock_guard g(l.pacingLock);
    if (l.pacingUsers > 0 && l.pacingTimer == 0) l.pacingTimer = timeSetEvent(5, 5, pacingTick, 0, TIME_PERIODIC);
  }
  if (l.display.vblankEvent == nullptr) l.display.vblankEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  l.vblankThread = std::jthread(vblankLoop);
  return true;
}

void endLibrary() {
  Library& l = gLibrary;
  // Before the locks: a play thread may be waiting for one of them.
  if (l.initialised) endFilePorts();
  // The start lock before the decoder lock, as the start takes a port's lock and a port's lock
  // is held while its decoder is made or freed under the decoder lock.
  std::lock_guard start(l.startLock);
  std::lock_guard decoders(l.decoderLock);
  if (!l.initialised) return;
  setPacingEvent();
  for (auto& p : l.ports) p.playState = kStopped;
  {
    std::lock_guard g(l.pacingLock);
    if (l.pacingTimer != 0) timeKillEvent(l.pacingTimer);
    l.pacingTimer = 0;
  }
  if (l.vblankThread.joinable()) {
    l.vblankThread.request_stop();
    l.vblankThread.join();
  }
  endDisplay();
  l.initialised = 0;
  for (auto& p : l.ports) {
    if (p.stopEvent != nullptr) CloseHandle(p.stopEvent);
    p.stopEvent = nullptr;
  }
  if (l.pacingEvent != nullptr) CloseHandle(l.pacingEvent);
  l.pacingEvent = nullptr;
  if (l.display.vblankEvent != nullptr) CloseHandle(l.display.vblankEvent);
  l.display.vblankEvent = nullptr;
}

}  // namespace qxplay

using namespace qxplay;

// Library start; 1 when ready (also when started already), 0 when the display cannot be set up.
BOOL QXPlay_InitDDraw(HWND) { return startLibrary() ? 1 : 0; }

// Library end: every port stops, display objects are released; always 1.
BOOL QXPlay_RealeseDDraw() {
  endLibrary();
  return 1;
}

// The port's last error; 1 for a port outside 0..127.
DWORD QXPlay_GetLastError(LONG port) { return validPort(port) ? sideOf(port).lastError.load() : kBadParameter; }

DWORD QXPlay_GetSdkVersion() { return 0x08020206; }
int QXPlay_GetCaps() { return 511; }
DWORD QXPlay_GetFileHeadLength() { return kHeaderLength; }

// Writes the current picture size; 1 for a valid port.
BOOL QXPlay_GetPictureSize(LONG port, LONG* width, LONG* height) {
  if (!validPort(port)) return 0;
  if (width != nullptr) *width = static_cast<LONG>(portOf(port).width);
  if (height != nullptr) *height = static_cast<LONG>(portOf(port).height);
  return 1;
}

BOOL QXPlay_GetPictureQuality(LONG port, BOOL* highQuality) {
  if (!validPort(port)) return 0;
  if (highQuality == nullptr) {
    setError(port, kBadParameter);
    return 0;
  }
  *highQuality = static_cast<BOOL>(portOf(port).picQuality);
  return 1;
}

// Frames the file reader keeps ahead; only while nothing is open on the port.
BOOL QXPlay_SetDisplayBuf(LONG port, DWORD frames) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.fileOpen || p.streamOpen) return 0;
  p.videoCapacity = frames;
  return 1;
}

DWORD QXPlay_GetDisplayBuf(LONG port) { return validPort(port) ? portOf(port).videoCapacity : 0; }
LONG QXPlay_GetOverlayMode(LONG) { return 0; }
BOOL QXPlay_SetDisplayType(LONG port, LONG) { return validPort(port) ? 1 : 0; }
BOOL QXPlay_ThrowBFrameNum(LONG port, DWORD) { return validPort(port) ? 1 : 0; }
LONG QXPlay_GetDisplayType(LONG port) { return validPort(port) ? 1 : 0; }
BOOL QXPlay_SetTimerType(LONG port, DWORD, DWORD) { return validPort(port) ? 1 : 0; }

BOOL QXPlay_GetTimerType(LONG port, DWORD* type, DWORD*) {
  if (!validPort(port)) return 0;
  if (type != nullptr) *type = 1;
  return 1;
}

BOOL QXPlay_SetVideoCodec(LONG, LONG) { return 1; }

// Motion analysis is not offered: 0 for a valid port, 1 for an invalid one.
BOOL QXPlay_SetMotionPara(LONG port, DWORD, DWORD, DWORD, DWORD, DWORD) { return validPort(port) ? 0 : 1; }
BOOL QXPlay_SetMotionDetect(LONG port, DWORD, DWORD, DWORD) { return validPort(port) ? 0 : 1; }

// The address of the port's record; null for a port outside 0..127.
void* QXPlay_GetPlayerHandleEx(LONG port) { return validPort(port) ? &portOf(port) : nullptr; }

// Pictures decoded with the post-filter; see the stream input for the rule.
BOOL QXPlay_SetPicQuality(LONG port, BOOL highQuality) {
  if (!validPort(port)) return 0;
  portOf(port).picQuality = static_cast<uint32_t>(highQuality);
  return 1;
}

// 1..31 sets the number of playing ports from which pictures lose the post-filter; returns the
// former value (any other count changes nothing and returns the present one).
DWORD QXPlay_SetMaxHighQuality(DWORD count) {
  uint32_t old = lib().maxHighQuality;
  if (count >= 1 && count <= 31) lib().maxHighQuality = count;
  return old;
}

// Stream mode for the next open: 0 or 1.
BOOL QXPlay_SetStreamOpenMode(LONG port, DWORD mode) {
  if (!validPort(port)) return 0;
  if (mode > 1) {
    setError(port, kBadParameter);
    return 0;
  }
  portOf(port).streamMode = mode;
  return 1;
}

LONG QXPlay_GetStreamOpenMode(LONG port) { return validPort(port) ? static_cast<LONG>(portOf(port).streamMode) : 0; }

// End-of-file message to a window (the last of this and the thread form decides for all ports).
BOOL QXPlay_SetFileEndMsg(LONG port, HWND window, UINT message) {
  if (!validPort(port)) return 0;
  portOf(port).endMsgTarget = reinterpret_cast<uintptr_t>(window);
  portOf(port).endMsg = message;
  lib().endMsgPoster = EndMsgPoster::PostMessageA;
  return 1;
}

// End-of-file message to a thread.
BOOL QXPlay_SetFileEndMsgEx(LONG port, DWORD threadId, UINT message) {
  if (!validPort(port)) return 0;
  portOf(port).endMsgTarget = threadId;
  portOf(port).endMsg = message;
  lib().endMsgPoster = EndMsgPoster::PostThreadMessageA;
  return 1;
}

// ---- Not supported: error 16 in a valid port, 0. ----

namespace {
BOOL notSupported(LONG port) {
  if (validPort(port)) setError(port, kNotAllowed);
  return 0;
}
}  // namespace

BOOL QXPlay_PlaySoundShare(LONG port) { return notSupported(port); }
BOOL QXPlay_StopSoundShare(LONG port) { return notSupported(port); }
BOOL QXPlay_ResetBuffer(LONG port, DWORD) { return notSupported(port); }
DWORD QXPlay_GetBufferValue(LONG port, DWORD) { return static_cast<DWORD>(notSupported(port)); }
BOOL QXPlay_AdjustWaveAudio(LONG port, LONG) { return notSupported(port); }
BOOL QXPlay_SetDecCBStream(LONG port, DWORD) { return notSupported(port); }
BOOL QXPlay_SetSourceBufCallBack(LONG port, DWORD, void*, DWORD_PTR, void*) { return notSupported(port); }
BOOL QXPlay_SetVerifyCallBack(LONG port, DWORD, DWORD, void*, DWORD_PTR) { return notSupported(port); }
BOOL QXPlay_SetColor(LONG port, DWORD, int, int, int, int) { return notSupported(port); }
BOOL QXPlay_GetColor(LONG port, DWORD, int*, int*, int*, int*) { return notSupported(port); }
BOOL QXPlay_BackFast(LONG port, DWORD, DWORD) { return notSupported(port); }
BOOL QXPlay_SetBackFastEndMsg(LONG port, DWORD, DWORD) { return notSupported(port); }
BOOL QXPlay_SetAutoFast(LONG port, DWORD, DWORD) { return notSupported(port); }
BOOL QXPlay_GetRefValue(LONG port, BYTE*, DWORD*) { return notSupported(port); }
BOOL QXPlay_SetRefValue(LONG port, BYTE*, DWORD) { return notSupported(port); }
BOOL QXPlay_InputVideoData(LONG port, BYTE*, DWORD) { return notSupported(port); }
BOOL QXPlay_InputAudioData(LONG port, BYTE*, DWORD) { return notSupported(port); }
BOOL QXPlay_SetAudioCallBack(LONG port, void*, DWORD_PTR) { return notSupported(port); }
BOOL QXPlay_SetEncTypeChangeCallBack(LONG port, void*, DWORD_PTR) { return notSupported(port); }
