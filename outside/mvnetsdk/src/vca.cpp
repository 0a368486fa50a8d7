// Analysis calls: the overlay options travel as a per-channel configuration record, the restart
// as a device request.
#include "devlinks.h"

using namespace mvnet;
using namespace mvnet::detail;

// The record is read straight into the caller's struct, and the count of bytes returned is not
// passed on.
MVNET_API BOOL MVNET_GetVCADrawMode(LONG loginId, LONG channel, MVNET_VCA_DRAW_MODE* mode) {
  if (!mode) return fail(MVNET_PARAMETER_ERROR);
  DWORD returned = 0;
  return MVNET_GetDVRConfig(loginId, MVNET_GET_VCA_DRAW_MODE, channel, mode, sizeof(*mode), &returned);
}

MVNET_API BOOL MVNET_SetVCADrawMode(LONG loginId, LONG channel, const MVNET_VCA_DRAW_MODE* mode) {
  if (!mode) return fail(MVNET_PARAMETER_ERROR);
  // A local copy goes down, so the caller's const struct is never handed on as writable.
  MVNET_VCA_DRAW_MODE copy = *mode;
  return MVNET_SetDVRConfig(loginId, MVNET_SET_VCA_DRAW_MODE, channel, &copy, sizeof(copy));
}

MVNET_API BOOL MVNET_VCA_RestartLib(LONG loginId, LONG channel) {
  // The request has no body and wants no reply data, so the error code alone decides the result.
  DWORD err = deviceRequest(loginId, proto::DeviceOp::VcaRestartLib, channel, {}, 0, {}, nullptr, 0);
  return err == MVNET_NOERROR ? ok() : fail(err);
}
