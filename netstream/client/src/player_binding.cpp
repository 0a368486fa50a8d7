/*
 * Loads the player module and fills one function table by ordinal, held in a single process-wide
 * object; the table is published only after every lookup has succeeded.
 */
#include "player_binding.h"

namespace qxclient {

PlayerBinding& PlayerBinding::instance() {
  static PlayerBinding binding;
  return binding;
}

namespace {
template <class F>
bool take(HMODULE m, unsigned ordinal, F& out) {
  out = reinterpret_cast<F>(GetProcAddress(m, MAKEINTRESOURCE(ordinal)));
  return out != nullptr;
}
}  // namespace

bool PlayerBinding::bind(const char* fileName) {
  std::lock_guard lk(lock_);
  // Cleared before the old module is freed, so playerBound() turns false before the old pointers
  // go stale.
  bound_ = false;
  api_ = PlayerApi{};
  if (module_) FreeLibrary(module_);
  module_ = fileName ? LoadLibrary(fileName) : nullptr;
  if (!module_) return false;
  // Filled as a local copy, so a missing ordinal leaves api_ all null.
  PlayerApi a;
  bool ok = take(module_, 1, a.InitDDraw) && take(module_, 2, a.RealeseDDraw) && take(module_, 5, a.Play) &&
            take(module_, 6, a.Stop) && take(module_, 14, a.SetVolume) && take(module_, 15, a.StopSound) &&
            take(module_, 16, a.PlaySound) && take(module_, 17, a.OpenStream) && take(module_, 18, a.InputData) &&
            take(module_, 19, a.CloseStream) && take(module_, 33, a.SetStreamOpenMode) &&
            take(module_, 40, a.SetPicQuality) && take(module_, 82, a.CaptureImageEx);
  if (!ok) {
    FreeLibrary(module_);
    module_ = nullptr;
    return false;
  }
  api_ = a;
  bound_ = true;
  return true;
}

}  // namespace qxclient
