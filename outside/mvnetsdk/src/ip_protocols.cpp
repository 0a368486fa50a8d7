// The IP-camera protocol list of a recorder: one device request on the login's session.
#include "devlinks.h"

#include <mvnet/ip_protocols.h>

using namespace mvnet;
using namespace mvnet::detail;

MVNET_API BOOL MVNET_GetIPCProtoList(LONG loginId, MVNET_IPC_PROTO_LIST* list) {
  if (!list) return fail(MVNET_PARAMETER_ERROR);
  MVNET_IPC_PROTO_LIST got{};
  const DWORD err = deviceRequest(loginId, proto::DeviceOp::GetIpcProtoList, 0, {}, 0, {}, &got,
                                  sizeof(got));
  if (err != MVNET_NOERROR) return fail(err);
  *list = got;  // the caller's list changes only when the whole list came
  return ok();
}
