#include <widgets/held_slider.h>

namespace client {

bool HeldSlider::Scrolled(UINT code) {
  // Windows ends every move (drag, channel click, key) with TB_ENDTRACK; TB_THUMBPOSITION comes
  // just before it, at the drag's release.
  if (code == TB_ENDTRACK) {
    held_ = false;
    return true;
  }
  held_ = true;
  return false;
}

// A slider disabled while held (the playing stopped under the user's hand) gets no release.
bool HeldSlider::Held() const { return held_ && IsWindowEnabled(); }

void HeldSlider::ShowPos(int pos) {
  if (Held()) return;
  held_ = false;
  SetPos(pos);
}

}  // namespace client
