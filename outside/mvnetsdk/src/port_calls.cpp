// Calls the client's serial page uses beside the configuration records: the PTZ protocol list.
#include "devlinks.h"

using namespace mvnet;
using namespace mvnet::detail;
using proto::DeviceOp;

MVNET_API BOOL MVNET_GetPTZProtocol(LONG loginId, PTZ_PROTOCOL_LIST* list) {
  if (!list) return fail(MVNET_PARAMETER_ERROR);
  const DWORD err =
      deviceRequest(loginId, DeviceOp::GetPtzProtocol, 0, {}, 0, {}, list, sizeof(*list));
  return err == MVNET_NOERROR ? ok() : fail(err);
}
