// Hardware decoder calls: each one device request on the login's session (mvnet/proto_matrix.h).
// Passive-decode handles are the library's; the decoder is told the handle when it opens one, so
// its notices (MVNET_EXCEPTION_PASSIVEDECODE) name the same number.
#include "devlinks.h"

#include <mvnet/proto_matrix.h>

using namespace mvnet;
using namespace mvnet::detail;
using proto::MatrixOp;

namespace {

constexpr size_t kMaxPassiveHandles = 1024;

// A passive handle alone identifies the session in the send, status and stop calls, so the slot
// keeps the login to which their requests go.
struct PassiveSlot {
  LONG loginId = -1;
};

// passiveM guards passiveSlots and is held only for table work, never while a decoder is being
// asked, so one slow decoder does not block handles of other logins.
std::mutex passiveM;
std::map<LONG, PassiveSlot> passiveSlots;


// Matrix operations travel through the same deviceRequest path as other device operations, so
// their numbers are cast to its enum.
proto::DeviceOp opOf(MatrixOp op) { return static_cast<proto::DeviceOp>(op); }

// Common path of the decoder calls in this namespace and below. It hands back the bare error code,
// so a caller can still act on it before result or fail turns it into a return value, as the
// passive stop does.
DWORD request(LONG loginId, MatrixOp op, DWORD channel, std::array<int32_t, 4> args,
              std::span<const uint8_t> in, void* out, uint32_t outSize) {
  return deviceRequest(loginId, opOf(op), i32(channel), args, 0, in, out, outSize);
}

// For operations whose input fits in four integers and whose answer is only success or failure.
// Arguments left out are sent as zeros.
BOOL simple(LONG loginId, MatrixOp op, DWORD channel, std::array<int32_t, 4> args = {}) {
  return result(request(loginId, op, channel, args, {}, nullptr, 0));
}

// The reply is received in a zeroed local record of exactly the caller's type, so the type of the
// out pointer decides how many bytes are asked for.
template <class Record>
BOOL getRecord(LONG loginId, MatrixOp op, DWORD channel, Record* out) {
  if (!out) return fail(MVNET_PARAMETER_ERROR);
  Record r{};
  const DWORD err = request(loginId, op, channel, {}, {}, &r, sizeof(r));
  if (err == MVNET_NOERROR) *out = r;  // a failed read leaves the caller's record as it was
  return result(err);
}

// Sends the record's bytes as the request input. Only a null pointer is refused here; the field
// values go to the decoder unchecked.
template <class Record>
BOOL setRecord(LONG loginId, MatrixOp op, DWORD channel, const Record* in) {
  if (!in) return fail(MVNET_PARAMETER_ERROR);
  return result(request(loginId, op, channel, {}, proto::bytesOf(*in), nullptr, 0));
}

// Like getRecord, for answers that are a single 32-bit value: the caller's word is written only
// after success.
BOOL getWord(LONG loginId, MatrixOp op, DWORD channel, DWORD* out) {
  if (!out) return fail(MVNET_PARAMETER_ERROR);
  uint32_t v = 0;
  const DWORD err = request(loginId, op, channel, {}, {}, &v, sizeof(v));
  if (err == MVNET_NOERROR) *out = v;
  return result(err);
}

// The login of a passive handle, or -1.
LONG passiveLogin(LONG handle) {
  // The login is copied out, so the lock is free again before the caller starts its request. Since
  // -1 stands for no slot, callers test the login, not the handle, for being negative.
  std::lock_guard lk(passiveM);
  auto it = passiveSlots.find(handle);
  return it == passiveSlots.end() ? -1 : it->second.loginId;
}

}  // namespace

MVNET_API BOOL MVNET_MatrixGetDecChanEnable(LONG loginId, DWORD decChan, DWORD* enable) {
  return getWord(loginId, MatrixOp::GetDecChanEnable, decChan, enable);
}

// enable is passed on as given, without being limited to 0 or 1.
MVNET_API BOOL MVNET_MatrixSetDecChanEnable(LONG loginId, DWORD decChan, DWORD enable) {
  return simple(loginId, MatrixOp::SetDecChanEnable, decChan, {i32(enable), 0, 0, 0});
}

MVNET_API BOOL MVNET_MatrixGetDecChanCfg(LONG loginId, DWORD decChan,
                                         MVNET_MATRIX_DEC_CHAN_CFG* cfg) {
  return getRecord(loginId, MatrixOp::GetDecChanCfg, decChan, cfg);
}

MVNET_API BOOL MVNET_MatrixSetDecChanCfg(LONG loginId, DWORD decChan,
                                         MVNET_MATRIX_DEC_CHAN_CFG* cfg) {
  return setRecord(loginId, MatrixOp::SetDecChanCfg, decChan, cfg);
}

// Starting takes a whole source record and returns no data, so it goes out as a record write; the
// matching stop needs only the channel.
MVNET_API BOOL MVNET_MatrixStartDynamic_V30(LONG loginId, DWORD decChan,
                                            MVNET_PU_STREAMCFG* source) {
  return setRecord(loginId, MatrixOp::StartDynamic, decChan, source);
}

MVNET_API BOOL MVNET_MatrixStopDynamic(LONG loginId, DWORD decChan) {
  return simple(loginId, MatrixOp::StopDynamic, decChan);
}

MVNET_API BOOL MVNET_MatrixGetLoopDecChanInfo_V30(LONG loginId, DWORD decChan,
                                                  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30* info) {
  return getRecord(loginId, MatrixOp::GetLoopInfo, decChan, info);
}

MVNET_API BOOL MVNET_MatrixSetLoopDecChanInfo_V30(LONG loginId, DWORD decChan,
                                                  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30* info) {
  return setRecord(loginId, MatrixOp::SetLoopInfo, decChan, info);
}

MVNET_API BOOL MVNET_MatrixGetLoopDecChanEnable(LONG loginId, DWORD decChan, DWORD* enable) {
  return getWord(loginId, MatrixOp::GetLoopChanEnable, decChan, enable);
}

// Takes no decoder channel, so 0 is sent in its place and one word comes back for the whole
// request.
MVNET_API BOOL MVNET_MatrixGetLoopDecEnable(LONG loginId, DWORD* mask) {
  return getWord(loginId, MatrixOp::GetLoopEnable, 0, mask);
}

MVNET_API BOOL MVNET_MatrixSetLoopDecChanEnable(LONG loginId, DWORD decChan, DWORD enable) {
  return simple(loginId, MatrixOp::SetLoopChanEnable, decChan, {i32(enable), 0, 0, 0});
}

// Works in three steps: reserve a handle, tell the decoder that number, and release the handle if
// the decoder refuses. Failure is -1, and 0 or above is a handle, so callers must not test for
// zero.
MVNET_API LONG MVNET_MatrixStartPassiveDecode(LONG loginId, DWORD decChan,
                                              MVNET_MATRIX_PASSIVE_MODE* mode) {
  if (!mode) return fail(MVNET_PARAMETER_ERROR), -1;
  LONG handle;
  {
    std::lock_guard lk(passiveM);
    handle = freeId(passiveSlots, kMaxPassiveHandles);
    if (handle < 0) return fail(MVNET_NO_RESOURCES), -1;
    // Reserving before the request keeps a second start on another thread from getting the same
    // number while the first one still waits for its answer.
    passiveSlots[handle] = {loginId};  // held while the decoder is asked
  }
  const DWORD err = request(loginId, MatrixOp::StartPassive, decChan, {handle, 0, 0, 0},
                            proto::bytesOf(*mode), nullptr, 0);
  // The lock was released for the request, so it is taken again to drop the slot; without this
  // each refused start would use up one of the 1024 handles.
  if (err != MVNET_NOERROR) {
    std::lock_guard lk(passiveM);
    passiveSlots.erase(handle);
    return fail(err), -1;
  }
  ok();
  return handle;
}

// After this call the handle is no longer valid, even when an error is returned, so a failed stop
// cannot be repeated: a second try ends at the lookup with MVNET_INVALID_HANDLE.
MVNET_API BOOL MVNET_MatrixStopPassiveDecode(LONG passiveHandle) {
  const LONG login = passiveLogin(passiveHandle);
  if (login < 0) return fail(MVNET_INVALID_HANDLE);
  const DWORD err =
      request(login, MatrixOp::StopPassive, 0, {passiveHandle, 0, 0, 0}, {}, nullptr, 0);
  // The handle is gone whatever the decoder says: a decoder that ended it itself (after its
  // notice) or is away keeps nothing for it.
  {
    std::lock_guard lk(passiveM);
    passiveSlots.erase(passiveHandle);
  }
  // A decoder that no longer knows the handle has nothing left to stop, so that answer counts as
  // success. Other errors still reach the caller.
  return result(err == MVNET_INVALID_HANDLE ? MVNET_NOERROR : err);
}

// The handle is checked before the buffer, so a call wrong in both reports the handle. Data goes
// out in one request and is not split here: a caller with more than kMaxMatrixInput bytes must
// send it in pieces.
MVNET_API BOOL MVNET_MatrixSendData(LONG passiveHandle, char* buffer, DWORD length) {
  const LONG login = passiveLogin(passiveHandle);
  if (login < 0) return fail(MVNET_INVALID_HANDLE);
  if (!buffer || length == 0 || length > proto::kMaxMatrixInput)
    return fail(MVNET_PARAMETER_ERROR);
  return result(request(login, MatrixOp::PassiveSend, 0, {passiveHandle, 0, 0, 0},
                        {reinterpret_cast<const uint8_t*>(buffer), length}, nullptr, 0));
}

// The decoder's status word is the return value itself, so failures are reported as -1 with the
// error set.
MVNET_API LONG MVNET_MatrixGetPassiveDecodeStatus(LONG passiveHandle) {
  const LONG login = passiveLogin(passiveHandle);
  if (login < 0) return fail(MVNET_INVALID_HANDLE), -1;
  uint32_t v = 0;
  const DWORD err =
      request(login, MatrixOp::PassiveStatus, 0, {passiveHandle, 0, 0, 0}, {}, &v, sizeof(v));
  if (err != MVNET_NOERROR) return fail(err), -1;
  ok();
  return static_cast<LONG>(v);
}

// Addressed by login and channel, not by passive handle, so passiveSlots is neither consulted nor
// changed; a handle stays in the table until it is stopped.
MVNET_API BOOL MVNET_MatrixPassiveDecodeControl(LONG loginId, DWORD decChan,
                                                MVNET_MATRIX_PASSIVE_CONTROL* control) {
  return setRecord(loginId, MatrixOp::PassiveControl, decChan, control);
}

MVNET_API BOOL MVNET_MatrixSetRemotePlay(LONG loginId, DWORD decChan,
                                         MVNET_MATRIX_REMOTE_PLAY* play) {
  return setRecord(loginId, MatrixOp::SetRemotePlay, decChan, play);
}

// The command and its input value travel as the first two arguments. outValue may be null for
// commands whose answer the caller does not need, and it is left alone on failure.
MVNET_API BOOL MVNET_MatrixSetRemotePlayControl(LONG loginId, DWORD decChan, DWORD command,
                                                DWORD inValue, DWORD* outValue) {
  uint32_t v = 0;
  const DWORD err = request(loginId, MatrixOp::RemotePlayControl, decChan,
                            {i32(command), i32(inValue), 0, 0}, {}, &v, sizeof(v));
  if (err == MVNET_NOERROR && outValue) *outValue = v;
  return result(err);
}

MVNET_API BOOL MVNET_MatrixGetRemotePlayStatus(LONG loginId, DWORD decChan,
                                               MVNET_MATRIX_REMOTE_PLAY_STATUS* status) {
  return getRecord(loginId, MatrixOp::GetRemotePlayStatus, decChan, status);
}

MVNET_API BOOL MVNET_MatrixGetDecChanStatus(LONG loginId, DWORD decChan,
                                            MVNET_MATRIX_DEC_CHAN_STATUS* status) {
  return getRecord(loginId, MatrixOp::GetDecChanStatus, decChan, status);
}

MVNET_API BOOL MVNET_MatrixGetDecChanInfo_V30(LONG loginId, DWORD decChan,
                                              MVNET_MATRIX_DEC_CHAN_INFO_V30* info) {
  return getRecord(loginId, MatrixOp::GetDecChanInfo, decChan, info);
}

MVNET_API BOOL MVNET_MatrixGetDisplayCfg(LONG loginId, DWORD dispChan,
                                         MVNET_MATRIX_DISPLAY_CFG* cfg) {
  return getRecord(loginId, MatrixOp::GetDisplayCfg, dispChan, cfg);
}

MVNET_API BOOL MVNET_MatrixSetDisplayCfg(LONG loginId, DWORD dispChan,
                                         MVNET_MATRIX_DISPLAY_CFG* cfg) {
  return setRecord(loginId, MatrixOp::SetDisplayCfg, dispChan, cfg);
}

// The channel here is a display channel, and the command and sub-window fill the first two
// arguments; neither is range-checked before sending.
MVNET_API BOOL MVNET_MatrixDiaplayControl(LONG loginId, DWORD dispChan, DWORD command,
                                          DWORD subWindow) {
  return simple(loginId, MatrixOp::DisplayControl, dispChan, {i32(command), i32(subWindow), 0, 0});
}

// Transparent-channel settings are read for the login as a whole, so the channel sent is 0, as it
// is for the write below.
MVNET_API BOOL MVNET_MatrixGetTranInfo_V30(LONG loginId, MVNET_MATRIX_TRAN_CHAN_INFO_V30* info) {
  return getRecord(loginId, MatrixOp::GetTranInfo, 0, info);
}

MVNET_API BOOL MVNET_MatrixSetTranInfo_V30(LONG loginId, MVNET_MATRIX_TRAN_CHAN_INFO_V30* info) {
  return setRecord(loginId, MatrixOp::SetTranInfo, 0, info);
}

// The configuration and the picture go out as one block, picture right behind the record: with
// dwLogoLen 1000 the input is sizeof(*cfg) + 1000 bytes and the picture starts at sizeof(*cfg).
// The length is bounded before it sizes the buffer, and data must hold at least that many bytes.
MVNET_API BOOL MVNET_UploadLogo(LONG loginId, DWORD decChan, MVNET_MATRIX_LOGO_CFG* cfg,
                                char* data) {
  if (!cfg || !data || cfg->dwLogoLen == 0 || cfg->dwLogoLen > layout::kMaxLogoBytes)
    return fail(MVNET_PARAMETER_ERROR);
  std::vector<uint8_t> in(sizeof(*cfg) + cfg->dwLogoLen);
  std::memcpy(in.data(), cfg, sizeof(*cfg));
  std::memcpy(in.data() + sizeof(*cfg), data, cfg->dwLogoLen);
  return result(request(loginId, MatrixOp::UploadLogo, decChan, {}, in, nullptr, 0));
}

// Only 1 and 2 are accepted, so a caller passing 0 as an ordinary off value gets a parameter error
// and nothing is sent.
MVNET_API BOOL MVNET_LogoSwitch(LONG loginId, DWORD decChan, DWORD onOff) {
  if (onOff != 1 && onOff != 2) return fail(MVNET_PARAMETER_ERROR);
  return simple(loginId, MatrixOp::LogoSwitch, decChan, {i32(onOff), 0, 0, 0});
}

// The shared pointer taken under the library lock keeps the stream object alive even if it leaves
// the map meanwhile. That lock is released before cbm is taken, so waiting for cbm does not hold
// up the rest of the library.
MVNET_API BOOL MVNET_SetRealDataCallBack(LONG realHandle, MVNET_REALDATACALLBACK callback,
                                         void* user) {
  std::shared_ptr<RealPlay> p;
  {
    std::lock_guard lk(lib().m);
    auto it = lib().realPlays.find(realHandle);
    if (it == lib().realPlays.end()) return fail(MVNET_INVALID_HANDLE);
    p = it->second;
  }
  // Callback and user change under one hold of cbm, so code that reads them under it sees a
  // matching pair. A null callback also clears the user pointer.
  std::lock_guard lk(p->cbm);
  p->callback = callback;
  p->user = callback ? user : nullptr;
  return ok();
}

MVNET_API BOOL MVNET_Logout(LONG loginId) { return MVNET_Logout_V30(loginId); }
