/*
 * Passes decoder-card calls straight to the network library, converting only the placement record.
 */
#include "grid_card_sdk.h"

#include <MVNetSDK.h>

#include "dlg_output.h"

namespace grid_card {

static_assert(sizeof(CARD_DISPLAY_PARA) == sizeof(MVNET_DISPLAY_PARA));

BOOL initDDraw(HWND window, COLORREF colorKey) { return MVNET_InitDDraw_Card(window, colorKey); }
BOOL initDevice(LONG* channels) { return MVNET_InitDevice_Card(channels); }
void releaseDevice() { MVNET_ReleaseDevice_Card(); }
void releaseDDraw() { MVNET_ReleaseDDraw_Card(); }
void clearSurface() { MVNET_ClearSurface_Card(); }

BOOL resetPara(LONG realHandle, CARD_DISPLAY_PARA* para) {
  if (!para) return FALSE;
  // Fields are copied by position, so their order here must follow the library's record; the
  // assertion above compares sizes only.
  MVNET_DISPLAY_PARA p{para->showOnScreen, para->toVideoOutput, para->left, para->top,
                       para->width, para->height};
  return MVNET_ResetPara_Card(realHandle, &p);
}

}  // namespace grid_card
