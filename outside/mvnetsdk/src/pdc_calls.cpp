// People-counting device requests: the counter reset and the calibration check.
#include "devlinks.h"

#include <mvnet/proto_pdc.h>

using namespace mvnet;
using namespace mvnet::detail;

// The channel is passed on unchecked, and success means only that the device request succeeded, as
// no data comes back.
MVNET_API BOOL MVNET_ResetCounter(LONG loginId, LONG channel) {
  DWORD err = deviceRequest(loginId, proto::kPdcResetCounter, channel, {}, 0, {}, nullptr, 0);
  return err == MVNET_NOERROR ? ok() : fail(err);
}

MVNET_API BOOL MVNET_VerifyCalibration(LONG loginId, DWORD command, LONG channel, void* inBuffer,
                                       DWORD inSize, void* outBuffer, DWORD outSize) {
  // The box check is the one command taken; another value is refused before the buffers are looked
  // at.
  if (command != layout::kVerifyCalibrationBox) return fail(MVNET_PARAMETER_ERROR);
  if (!inBuffer || !outBuffer) return fail(MVNET_PARAMETER_ERROR);
  // Sizes must match exactly, one point in and one rectangle out, because the reply is received
  // directly in the caller's buffer.
  if (inSize != sizeof(NORM_POINT) || outSize != sizeof(NORM_RECT)) return fail(MVNET_SIZE_ERROR);
  std::span<const uint8_t> in(static_cast<const uint8_t*>(inBuffer), inSize);
  DWORD err = deviceRequest(loginId, proto::kPdcVerify, channel,
                            {static_cast<int32_t>(command), 0, 0, 0}, 0, in, outBuffer, outSize);
  return err == MVNET_NOERROR ? ok() : fail(err);
}
