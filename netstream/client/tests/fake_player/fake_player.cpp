/*
 * Exports C functions that decode nothing. Apart from the accessor, each one turns its arguments
 * into a Call, numbered by ordinal, and passes it to record, which appends it to the one shared
 * State. Flags in that State choose the answer of Play, OpenStream and InputData, and a refused
 * call is recorded like an accepted one. InputData also keeps the frame's stamp per port, which
 * CaptureImageEx later returns with its made-up picture.
 */
#include "fake_player.h"

#include <cstring>

#define FAKE_API extern "C" __attribute__((visibility("default")))

using fakeplayer::Call;

namespace {
fakeplayer::State& st() {
  static fakeplayer::State s;
  return s;
}
BOOL record(Call c, BOOL result = TRUE) {
  std::lock_guard lk(st().lock);
  st().calls.push_back(std::move(c));
  return result;
}
// The time stamp of the last video frame a port took, for the picture it "decoded".
DWORD lastStamp[128];
}  // namespace

FAKE_API fakeplayer::State* FakePlayer_State() { return &st(); }

FAKE_API BOOL QXPlay_InitDDraw(HWND w) { return record({1, -1, 0, 0, w, {}}); }
FAKE_API BOOL QXPlay_RealeseDDraw() { return record({2, -1, 0, 0, nullptr, {}}); }
FAKE_API BOOL QXPlay_Play(LONG port, HWND w) { return record({5, port, 0, 0, w, {}}, st().failPlay ? FALSE : TRUE); }
FAKE_API BOOL QXPlay_Stop(LONG port) { return record({6, port, 0, 0, nullptr, {}}); }
FAKE_API BOOL QXPlay_SetVolume(LONG port, DWORD v) { return record({14, port, v, 0, nullptr, {}}); }
FAKE_API BOOL QXPlay_StopSound() { return record({15, -1, 0, 0, nullptr, {}}); }
FAKE_API BOOL QXPlay_PlaySound(LONG port) { return record({16, port, 0, 0, nullptr, {}}); }
FAKE_API BOOL QXPlay_OpenStream(LONG port, BYTE*, DWORD headSize, DWORD size) {
  return record({17, port, headSize, size, nullptr, {}}, st().failOpen ? FALSE : TRUE);
}
FAKE_API BOOL QXPlay_InputData(LONG port, BYTE* data, DWORD size) {
  // The bytes are copied, so the recorded call does not depend on the caller's buffer afterwards.
  Call c{18, port, size, 0, nullptr, {data, data + size}};
  // Byte 7 is the frame type, 4 for audio, which must not replace the video stamp. The stamp is
  // bytes 12 to 15, hence the minimum of 16.
  if (size >= 16 && port >= 0 && port < 128 && data[7] != 4) std::memcpy(&lastStamp[port], data + 12, 4);
  return record(std::move(c), st().refuseInput ? FALSE : TRUE);
}
FAKE_API BOOL QXPlay_CloseStream(LONG port) { return record({19, port, 0, 0, nullptr, {}}); }
FAKE_API BOOL QXPlay_SetStreamOpenMode(LONG port, DWORD mode) { return record({33, port, mode, 0, nullptr, {}}); }
FAKE_API BOOL QXPlay_SetPicQuality(LONG port, BOOL q) { return record({40, port, static_cast<DWORD>(q), 0, nullptr, {}}); }
// Writes a picture of the set size whose every pixel is (port, 1, 2, 3).
FAKE_API BOOL QXPlay_CaptureImageEx(LONG port, BYTE* picture, DWORD* size, DWORD* width, DWORD* height, DWORD* stamp) {
  DWORD w, h;
  {
    // The lock ends with this block because record takes the same non-recursive mutex below.
    std::lock_guard lk(st().lock);
    w = st().pictureWidth;
    h = st().pictureHeight;
  }
  for (DWORD i = 0; i < w * h; ++i) {
    picture[i * 4] = static_cast<BYTE>(port);
    picture[i * 4 + 1] = 1;
    picture[i * 4 + 2] = 2;
    picture[i * 4 + 3] = 3;
  }
  *size = w * h * 4;
  *width = w;
  *height = h;
  *stamp = (port >= 0 && port < 128) ? lastStamp[port] : 0;
  return record({82, port, w, h, nullptr, {}});
}
