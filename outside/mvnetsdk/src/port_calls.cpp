// Calls the client's serial page uses beside the configuration records: the PTZ protocol list.
#include "devlinks.h"

using namespace mvnet;
using namespace mvnet::detail;
using proto::DeviceOp;

// The reply is received directly in the caller's list, unlike the record reads below, which go
// through a local copy.
MVNET_API BOOL MVNET_GetPTZProtocol(LONG loginId, PTZ_PROTOCOL_LIST* list) {
  if (!list) return fail(MVNET_PARAMETER_ERROR);
  const DWORD err =
      deviceRequest(loginId, DeviceOp::GetPtzProtocol, 0, {}, 0, {}, list, sizeof(*list));
  return err == MVNET_NOERROR ? ok() : fail(err);
}

// --- cash-machine (ATM) settings: reads and writes of the library's ATM records ---

namespace {
// T fixes the size asked for, so it must be the record type that belongs to the command. On
// failure FALSE is returned without calling fail, which leaves the error to MVNET_GetDVRConfig.
template <typename T>
BOOL readRecord(LONG loginId, uint32_t command, LONG channel, T* out) {
  if (!out) return fail(MVNET_PARAMETER_ERROR);
  T got{};
  DWORD n = 0;
  if (!MVNET_GetDVRConfig(loginId, command, channel, &got, sizeof(got), &n)) return FALSE;
  *out = got;  // only a whole record replaces the caller's
  return ok();
}
// The size sent is that of T, and the result of MVNET_SetDVRConfig is returned unchanged.
template <typename T>
BOOL writeRecord(LONG loginId, uint32_t command, LONG channel, T* in) {
  if (!in) return fail(MVNET_PARAMETER_ERROR);
  return MVNET_SetDVRConfig(loginId, command, channel, in, sizeof(*in));
}
}  // namespace

// The port is put together from two bytes, low byte first, so the host's byte order does not
// matter: 0x90 followed by 0x1F gives 0x1F90, which is 8080.
MVNET_API BOOL MVNET_GetATMPortCFG(LONG loginId, uint16_t* port) {
  if (!port) return fail(MVNET_PARAMETER_ERROR);
  uint8_t rec[atmrec::kPortSize] = {};
  DWORD n = 0;
  if (!MVNET_GetDVRConfig(loginId, atmrec::kGetPort, 0, rec, sizeof(rec), &n)) return FALSE;
  *port = static_cast<uint16_t>(rec[atmrec::kPortValue] | rec[atmrec::kPortValue + 1] << 8);
  return ok();
}

// This pair has no channel parameter and uses channel 0; the V30 pair below passes the caller's
// ATM channel and uses its own commands and record type.
MVNET_API BOOL MVNET_ClientGetframeformat(LONG loginId, ATM_FRAME_FORMAT* format) {
  return readRecord(loginId, atmrec::kGetFrameFormat, 0, format);
}
MVNET_API BOOL MVNET_ClientSetframeformat(LONG loginId, ATM_FRAME_FORMAT* format) {
  return writeRecord(loginId, atmrec::kSetFrameFormat, 0, format);
}
MVNET_API BOOL MVNET_GetAtmFrameFormat_V30(LONG loginId, LONG atmChannel, ATM_FRAME_FORMAT_V30* format) {
  return readRecord(loginId, atmrec::kGetFrameFormatV30, atmChannel, format);
}
MVNET_API BOOL MVNET_SetAtmFrameFormat_V30(LONG loginId, LONG atmChannel, ATM_FRAME_FORMAT_V30* format) {
  return writeRecord(loginId, atmrec::kSetFrameFormatV30, atmChannel, format);
}
MVNET_API BOOL MVNET_GetAtmProtocol(LONG loginId, ATM_PROTOCOL_LIST* list) {
  return readRecord(loginId, atmrec::kGetProtocolList, 0, list);
}
