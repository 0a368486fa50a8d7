#include <widgets/held_slider.h>

namespace client {

namespace {

// The user's hand is on a slider while the mouse button or a key that moves it is down; a move
// that comes with neither (the wheel) leaves nothing held.
bool handOnIt() {
  if (GetKeyState(VK_LBUTTON) < 0) return true;
  for (int vk : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END})
    if (GetKeyState(vk) < 0) return true;
  return false;
}

}  // namespace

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
bool HeldSlider::Held() const { return held_ && IsWindowEnabled() && handOnIt(); }

void HeldSlider::ShowPos(int pos) {
  if (Held()) return;
  held_ = false;
  SetPos(pos);
}

}  // namespace client
