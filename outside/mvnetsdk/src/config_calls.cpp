// Calls the client's channel configuration dialogs use: the plain live view behind their
// drawing previews.
#include "library.h"

MVNET_API LONG MVNET_RealPlay(LONG loginId, MVNET_CLIENTINFO* info) {
  return MVNET_RealPlay_V30(loginId, info, nullptr, nullptr, FALSE);
}
