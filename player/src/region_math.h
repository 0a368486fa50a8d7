// The region display's arithmetic: the frame in the navigator, the part of the picture it marks,
// the navigator's size in the dialog. Every division guards a zero size.
#pragma once

#include <win/types.h>

namespace player {

struct RegionState {
  int picWidth = 352, picHeight = 288;
  int navWidth = 352, navHeight = 288;
  int centreX = 176, centreY = 144;
  int zoom = 100;  // percent, 100..1100
  POINT standard{176, 144};  // frame centre in picture pixels once moved
};

// After a new picture size.
void resetRegion(RegionState& s, int height, int width);
// The frame in navigator coordinates (client rectangle 0,0,navWidth,navHeight), kept inside; the
// centre follows where it was pushed.
RECT frameRect(RegionState& s);
// The part of the picture the frame marks, in picture pixels.
RECT pictureRect(RegionState& s);
// The navigator size and place for a dialog client area; false when it does not fit.
bool layoutNavigator(RegionState& s, int clientWidth, int clientHeight, RECT* navigator);
// A button-down at a navigator point outside the frame: the centre moves there, kept inside.
void moveCentreTo(RegionState& s, POINT p);
// A drag by (dx, dy): the centre moves and is pushed back inside.
void dragBy(RegionState& s, int dx, int dy);

}  // namespace player
