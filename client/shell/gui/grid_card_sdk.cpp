#include "grid_card_sdk.h"

#include "dlg_output.h"

namespace grid_card {

// The card functions are not served by this build of the network library: opening the card
// fails as the library does without a card, so the client previews on screen only.
BOOL initDDraw(HWND, COLORREF) { return FALSE; }
BOOL initDevice(LONG* channels) {
  if (channels) *channels = 0;
  return FALSE;
}
void releaseDevice() {}
void releaseDDraw() {}
void clearSurface() {}
BOOL resetPara(LONG, CARD_DISPLAY_PARA*) { return FALSE; }

}  // namespace grid_card
