// Preview display: registration of the draw hooks, the overlay colour key and mode. Starting a
// preview needs the display surfaces, which this library does not make yet.
#include "card_state.h"

using namespace qx;

namespace qx {
PreviewHooks& previewHooks() {
  static PreviewHooks h;
  return h;
}
}  // namespace qx

extern "C" {

CardStatus StartVideoPreview(uint32_t handle, HWND, const RECT*, uint32_t, uint32_t, uint32_t) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (c->previewOn) return QX_OK;
  return QX_ERR_NOT_SUPPORTED;
}

CardStatus StartVideoPreviewEx(uint32_t handle, HWND window, const RECT* rectangle, uint32_t overlay, uint32_t a,
                               uint32_t b) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (rectangle) {
    c->ownRect[0] = rectangle->left;
    c->ownRect[1] = rectangle->top;
    c->ownRect[2] = rectangle->right;
    c->ownRect[3] = rectangle->bottom;
  }
  c->previewWindow = window;
  if (c->previewOn) return QX_OK;
  return StartVideoPreview(handle, window, reinterpret_cast<const RECT*>(c->ownRect), overlay, a, b);
}

CardStatus StopVideoPreview(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (!c->previewOn) return QX_OK;
  GroupLock lock(static_cast<int>(c - card().channels));
  CardStatus st = hostCommand(static_cast<int>(c - card().channels), 15);
  c->previewOn = 0;
  return st;
}

CardStatus StopVideoPreviewEx(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (c->previewOn) {
    static const RECT kEmpty{};
    c->previewRect = &kEmpty;
  }
  return QX_OK;
}

CardStatus RegisterDrawFun(uint32_t index, PreviewDrawFun fn, void* user) {
  if (index >= static_cast<uint32_t>(kMaxChannels)) return QX_ERR_ARGUMENT;
  win::CsLock lock(card().displayLock);
  previewHooks().fn[index] = fn;
  previewHooks().user[index] = user;
  return QX_OK;
}

CardStatus StopRegisterDrawFun(uint32_t index) { return RegisterDrawFun(index, nullptr, nullptr); }

uint32_t SetOverlayColorKey(uint32_t rgb) {
  const uint32_t key = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  previewHooks().colourKey = key;
  return key;
}

CardStatus SetPreviewOverlayMode(uint32_t mode) {
  card().settings.overlay = static_cast<int>(mode);
  return QX_OK;
}

uint32_t RestoreOverlay(int32_t) { return 0; }

}  // extern "C"
