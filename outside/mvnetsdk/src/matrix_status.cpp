// A decoder's whole state in one request.
#include "devlinks.h"

#include <mvnet/proto_matrix.h>

using namespace mvnet;
using namespace mvnet::detail;

// The reply lands in a zeroed local and is copied out only on success, so a failed request leaves
// the caller's status as it was.
MVNET_API BOOL MVNET_MatrixGetDeviceStatus(LONG loginId, MVNET_MATRIX_DEVICE_STATUS* status) {
  if (!status) return fail(MVNET_PARAMETER_ERROR);
  MVNET_MATRIX_DEVICE_STATUS r{};
  const DWORD err =
      deviceRequest(loginId, static_cast<proto::DeviceOp>(proto::kDecoderStatusOp), 0, {}, 0, {},
                    &r, sizeof(r));
  if (err != MVNET_NOERROR) return fail(err);
  *status = r;
  return ok();
}
