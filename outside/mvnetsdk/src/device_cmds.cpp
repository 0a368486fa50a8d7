// Device commands, queries and PTZ: each one device request on the login's session.
#include "devlinks.h"

#include <mvnet/proto_matrix.h>

using namespace mvnet;
using namespace mvnet::detail;
using proto::DeviceOp;

namespace mvnet::detail {

// Carries every device call here: it builds one request, waits for the reply on the login's
// session and returns an error code that the exported calls turn into BOOL through result(). Calls
// that start from a live stream handle first go through realPlayTarget to find their login and
// channel. The args array, the input bytes and the expected reply size are all that differ between
// operations. Nothing is written to out unless the exchange succeeded and the reply size was
// accepted.
DWORD deviceRequest(LONG loginId, DeviceOp op, int32_t channel, std::array<int32_t, 4> args,
                    uint32_t flags, std::span<const uint8_t> in, void* out, uint32_t outSize) {
  if (!initialised()) return MVNET_NOT_INITIALISED;
  // The input limit depends on the operation and is checked before the session lookup, so
  // oversized input reports a parameter error even on a bad login.
  if (in.size() > proto::maxRequestInput(static_cast<uint32_t>(op))) return MVNET_PARAMETER_ERROR;
  auto s = findSession(loginId);
  if (!s) return MVNET_INVALID_HANDLE;
  proto::DeviceRequestMsg req{};
  req.op = static_cast<uint32_t>(op);
  req.channel = channel;
  std::copy(args.begin(), args.end(), req.arg);
  req.flags = flags;
  req.outSize = outSize;
  req.inSize = static_cast<uint32_t>(in.size());
  // The message is the fixed header followed directly by the input bytes, and inSize tells the
  // receiver where they end.
  std::vector<uint8_t> payload(sizeof(req) + in.size());
  std::memcpy(payload.data(), &req, sizeof(req));
  // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!in.empty()) std::memcpy(payload.data() + sizeof(req), in.data(), in.size());
  std::vector<uint8_t> data;
  DWORD err = exchange(*s, proto::kDeviceRequest, payload, &data);
  if (err != MVNET_NOERROR) return err;
  if (flags & proto::kReplyUpTo) {
    // Here outSize is a ceiling: a shorter reply, even an empty one, is accepted, so callers that
    // need data must check for it.
    if (data.size() > outSize) return MVNET_BAD_DATA;
    auto* v = static_cast<std::vector<uint8_t>*>(out);
    *v = std::move(data);
    return MVNET_NOERROR;
  }
  // Without kReplyUpTo the size must match exactly. With outSize 0, a reply that carries any data
  // is an error too.
  if (data.size() != outSize) return MVNET_BAD_DATA;
  if (outSize) std::memcpy(out, data.data(), outSize);
  return MVNET_NOERROR;
}

bool realPlayTarget(LONG realHandle, LONG* loginId, LONG* channel) {
  // Both values are copied out under the library lock, so the caller can go on to a slow device
  // exchange without holding it or depending on the stream entry staying in the map.
  std::lock_guard lk(lib().m);
  auto it = lib().realPlays.find(realHandle);
  if (it == lib().realPlays.end()) return false;
  *loginId = it->second->loginId;
  *channel = it->second->channel;
  return true;
}

}  // namespace mvnet::detail

namespace {


// For operations that send no input and expect an empty reply; arguments left out travel as zeros.
BOOL simple(LONG loginId, DeviceOp op, int32_t channel = 0, std::array<int32_t, 4> args = {}) {
  return result(deviceRequest(loginId, op, channel, args, 0, {}, nullptr, 0));
}

// A PTZ request on a login's channel, or on the channel of a live stream.
BOOL ptzByLogin(LONG loginId, LONG channel, DeviceOp op, std::array<int32_t, 4> args,
                std::span<const uint8_t> in = {}, uint32_t flags = 0) {
  return result(deviceRequest(loginId, op, channel, args, flags, in, nullptr, 0));
}

// Resolves the stream to its login and channel, then sends the same request as ptzByLogin with
// kViaPreview set. An unknown handle fails locally and nothing is sent.
BOOL ptzByHandle(LONG realHandle, DeviceOp op, std::array<int32_t, 4> args,
                 std::span<const uint8_t> in = {}) {
  LONG loginId = -1, channel = -1;
  if (!realPlayTarget(realHandle, &loginId, &channel)) return fail(MVNET_INVALID_HANDLE);
  return ptzByLogin(loginId, channel, op, args, in, proto::kViaPreview);
}

}  // namespace

MVNET_API BOOL MVNET_RebootDVR(LONG loginId) { return simple(loginId, DeviceOp::Reboot); }

MVNET_API BOOL MVNET_ShutDownDVR(LONG loginId) { return simple(loginId, DeviceOp::ShutDown); }

MVNET_API BOOL MVNET_RestoreConfig(LONG loginId) {
  return simple(loginId, DeviceOp::RestoreConfig);
}

MVNET_API BOOL MVNET_StartDVRRecord(LONG loginId, LONG channel, LONG recordType) {
  return simple(loginId, DeviceOp::StartRecord, channel, {recordType, 0, 0, 0});
}

MVNET_API BOOL MVNET_StopDVRRecord(LONG loginId, LONG channel) {
  return simple(loginId, DeviceOp::StopRecord, channel);
}

MVNET_API BOOL MVNET_GetDVRWorkState_V30(LONG loginId, DEVICE_WORK_STATE* state) {
  // Only the pointer can be checked here. The reply must be exactly one record long, so a device
  // with a different record size yields MVNET_BAD_DATA and leaves the caller's record untouched.
  if (!state) return fail(MVNET_PARAMETER_ERROR);
  return result(
      deviceRequest(loginId, DeviceOp::WorkState, 0, {}, 0, {}, state, sizeof(*state)));
}

// Input is optional, but a non-zero length needs a buffer. The reply must fill outBuffer exactly:
// with outLength 4096, a reply of 1000 bytes fails with MVNET_BAD_DATA.
MVNET_API BOOL MVNET_GetDeviceAbility(LONG loginId, DWORD abilityType, char* inBuffer,
                                      DWORD inLength, char* outBuffer, DWORD outLength) {
  if (!outBuffer || outLength == 0 || outLength > proto::kMaxPayload / 2 ||
      inLength > proto::kMaxRequestInput || (inLength > 0 && !inBuffer))
    return fail(MVNET_PARAMETER_ERROR);
  // A null buffer becomes an empty span, so no input bytes are sent.
  std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(inBuffer), inBuffer ? inLength : 0);
  return result(deviceRequest(loginId, DeviceOp::Ability, 0, {i32(abilityType), 0, 0, 0}, 0, in,
                              outBuffer, outLength));
}

MVNET_API BOOL MVNET_GetAlarmOut_V30(LONG loginId, MVNET_ALARMOUTSTATUS_V30* state) {
  if (!state) return fail(MVNET_PARAMETER_ERROR);
  return result(
      deviceRequest(loginId, DeviceOp::GetAlarmOut, 0, {}, 0, {}, state, sizeof(*state)));
}

MVNET_API BOOL MVNET_SetAlarmOut(LONG loginId, LONG outputPort, LONG value) {
  return simple(loginId, DeviceOp::SetAlarmOut, 0, {outputPort, value, 0, 0});
}

// Takes no login and sends nothing: the mode is kept once for the whole library, in an atomic that
// other threads can read without a lock.
MVNET_API BOOL MVNET_SetAudioMode(DWORD mode) {
  if (mode != 1 && mode != 2) return fail(MVNET_PARAMETER_ERROR);
  devlib().audioMode = mode;
  return ok();
}

// --- PTZ ---

MVNET_API BOOL MVNET_PTZControl(LONG realHandle, DWORD command, DWORD stop) {
  return ptzByHandle(realHandle, DeviceOp::PtzControl, {i32(command), i32(stop), 0, 0});
}

MVNET_API BOOL MVNET_PTZControl_EX(LONG realHandle, DWORD command, DWORD stop) {
  return MVNET_PTZControl(realHandle, command, stop);
}

MVNET_API BOOL MVNET_PTZControlWithSpeed(LONG realHandle, DWORD command, DWORD stop, DWORD speed) {
  // The speed travels as the third argument, where the calls without speed send 0. As 0 is refused
  // here, the two forms stay distinct on the wire.
  if (speed < 1 || speed > 7) return fail(MVNET_PARAMETER_ERROR);
  return ptzByHandle(realHandle, DeviceOp::PtzControl, {i32(command), i32(stop), i32(speed), 0});
}

MVNET_API BOOL MVNET_PTZControl_Other(LONG loginId, LONG channel, DWORD command, DWORD stop) {
  return ptzByLogin(loginId, channel, DeviceOp::PtzControl, {i32(command), i32(stop), 0, 0});
}

MVNET_API BOOL MVNET_PTZControlWithSpeed_Other(LONG loginId, LONG channel, DWORD command,
                                               DWORD stop, DWORD speed) {
  // Same bounds as the stream handle form, so a speed of 8 fails before the login is even looked
  // up.
  if (speed < 1 || speed > 7) return fail(MVNET_PARAMETER_ERROR);
  return ptzByLogin(loginId, channel, DeviceOp::PtzControl,
                    {i32(command), i32(stop), i32(speed), 0});
}

MVNET_API BOOL MVNET_PTZPreset(LONG realHandle, DWORD command, DWORD presetIndex) {
  return ptzByHandle(realHandle, DeviceOp::PtzPreset, {i32(command), i32(presetIndex), 0, 0});
}

MVNET_API BOOL MVNET_PTZPreset_EX(LONG realHandle, DWORD command, DWORD presetIndex) {
  return MVNET_PTZPreset(realHandle, command, presetIndex);
}

MVNET_API BOOL MVNET_PTZPreset_Other(LONG loginId, LONG channel, DWORD command,
                                     DWORD presetIndex) {
  return ptzByLogin(loginId, channel, DeviceOp::PtzPreset, {i32(command), i32(presetIndex), 0, 0});
}

MVNET_API BOOL MVNET_PTZCruise(LONG realHandle, DWORD command, BYTE route, BYTE point, WORD input) {
  // Route, point and input are unsigned and narrower than an argument, so they widen without loss
  // (65535 stays 65535). Only the DWORD command needs i32.
  return ptzByHandle(realHandle, DeviceOp::PtzCruise, {i32(command), route, point, input});
}

MVNET_API BOOL MVNET_PTZCruise_EX(LONG realHandle, DWORD command, BYTE route, BYTE point,
                                  WORD input) {
  return MVNET_PTZCruise(realHandle, command, route, point, input);
}

MVNET_API BOOL MVNET_PTZCruise_Other(LONG loginId, LONG channel, DWORD command, BYTE route,
                                     BYTE point, WORD input) {
  return ptzByLogin(loginId, channel, DeviceOp::PtzCruise, {i32(command), route, point, input});
}

MVNET_API BOOL MVNET_PTZTrack(LONG realHandle, DWORD command) {
  return ptzByHandle(realHandle, DeviceOp::PtzTrack, {i32(command), 0, 0, 0});
}

MVNET_API BOOL MVNET_PTZTrack_EX(LONG realHandle, DWORD command) {
  return MVNET_PTZTrack(realHandle, command);
}

MVNET_API BOOL MVNET_PTZTrack_Other(LONG loginId, LONG channel, DWORD command) {
  return ptzByLogin(loginId, channel, DeviceOp::PtzTrack, {i32(command), 0, 0, 0});
}

MVNET_API BOOL MVNET_GetPTZCruise(LONG loginId, LONG channel, LONG route, MVNET_CRUISE_RET* cruise) {
  // Route is a LONG here but a BYTE in the cruise control calls, so the range check keeps both to
  // the same 0 to 255.
  if (!cruise || route < 0 || route > 255) return fail(MVNET_PARAMETER_ERROR);
  return result(deviceRequest(loginId, DeviceOp::GetCruise, channel, {route, 0, 0, 0}, 0, {},
                              cruise, sizeof(*cruise)));
}

MVNET_API BOOL MVNET_TransPTZ_EX(LONG realHandle, char* buffer, DWORD size) {
  // The bytes are sent as they are with an explicit size, so zeros inside the buffer are kept and
  // no terminator is needed. An empty command or one above 256 bytes is refused.
  if (!buffer || size == 0 || size > 256) return fail(MVNET_PARAMETER_ERROR);
  return ptzByHandle(realHandle, DeviceOp::TransPtz, {},
                     {reinterpret_cast<const uint8_t*>(buffer), size});
}

MVNET_API BOOL MVNET_PTZSelZoomIn(LONG realHandle, SEL_ZOOM_FRAME* frame) {
  if (!frame) return fail(MVNET_PARAMETER_ERROR);
  // The frame travels as input data and all four arguments stay zero; its contents are not checked
  // here, only the pointer.
  return ptzByHandle(realHandle, DeviceOp::SelZoomIn, {}, proto::bytesOf(*frame));
}

MVNET_API BOOL MVNET_PTZSelZoomIn_EX(LONG loginId, LONG channel, SEL_ZOOM_FRAME* frame) {
  if (!frame) return fail(MVNET_PARAMETER_ERROR);
  return ptzByLogin(loginId, channel, DeviceOp::SelZoomIn, {}, proto::bytesOf(*frame));
}
