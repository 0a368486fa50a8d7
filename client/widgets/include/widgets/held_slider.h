// A position slider that a timer keeps up to date while the user may be holding it: from the
// user's first move of the thumb (a drag, a click on the channel, a key) to the TB_ENDTRACK that
// ends it, the timer leaves the thumb where the user has it, and the release is the one moment the
// new position is acted on. Every playing page with a progress slider uses it.
#pragma once

#include <mfc/mfc.h>

namespace client {

class HeldSlider : public CSliderCtrl {
 public:
  // One scroll code of this slider (WM_HSCROLL / WM_VSCROLL): true at the release, when the
  // position the user chose is to be acted on.
  bool Scrolled(UINT code);
  // Whether the user holds the thumb now. A disabled slider is held by nobody.
  bool Held() const;
  // A position from a timer: left alone while the user holds the thumb.
  void ShowPos(int pos);

 private:
  bool held_ = false;
};

}  // namespace client
