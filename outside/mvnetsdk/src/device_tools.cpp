// The front panel's keys and lock, and the configuration file: requests on the login's session.
#include "device_tools.h"

#include "local_file.h"

#include <mvnet/proto_tools.h>

using namespace mvnet;
using namespace mvnet::detail;
using proto::DeviceOp;

namespace mvnet::detail {

namespace {
// One setting for the whole process, 0 for LAN and 1 for WAN. It is atomic because a transfer may
// read it on one thread while another changes it.
std::atomic<DWORD> environment{0};
constexpr size_t kMaxConfigFile = 4u << 20;
}  // namespace

size_t pieceSize() { return environment.load() == 1 ? kWanPiece : kLanPiece; }

// Announces the kind and total size, then sends the pieces in order, each with its byte offset.
// With WAN pieces, 2500 bytes go as 1024 at 0, 1024 at 1024 and 452 at 2048. The first error ends
// the transfer and is returned.
DWORD putFile(LONG loginId, int32_t kind, std::span<const uint8_t> bytes, std::stop_token st,
              const std::function<bool()>& stillOn) {
  // Size and offsets travel as int32_t arguments, so a larger file could not be described.
  if (bytes.empty() || bytes.size() > INT32_MAX) return MVNET_PARAMETER_ERROR;
  if (stillOn && !stillOn()) return MVNET_RECEIVE_FAILED;
  DWORD err = deviceRequest(loginId, DeviceOp::PutBegin, 0, {kind, static_cast<int32_t>(bytes.size()), 0, 0},
                            0, {}, nullptr, 0);
  // Read once, because the step and the piece length must agree; a change of environment applies
  // from the next transfer.
  const size_t piece = pieceSize();
  for (size_t at = 0; err == MVNET_NOERROR && at < bytes.size(); at += piece) {
    if (st.stop_requested()) return MVNET_PARAMETER_ERROR;
    if (stillOn && !stillOn()) return MVNET_RECEIVE_FAILED;
    const auto part = bytes.subspan(at, std::min(piece, bytes.size() - at));
    err = deviceRequest(loginId, DeviceOp::PutChunk, 0, {kind, static_cast<int32_t>(at), 0, 0}, 0, part,
                        nullptr, 0);
  }
  return err;
}

}  // namespace mvnet::detail

namespace {
// A front-panel request: the key code, if any, is its first argument.
BOOL panelRequest(LONG loginId, DeviceOp op, int32_t arg0 = 0) {
  return result(deviceRequest(loginId, op, 0, {arg0, 0, 0, 0}, 0, {}, nullptr, 0));
}
}  // namespace

MVNET_API BOOL MVNET_ClickKey(LONG loginId, LONG keyCode) {
  if (keyCode < 1 || keyCode > 255) return fail(MVNET_PARAMETER_ERROR);
  return panelRequest(loginId, DeviceOp::ClickKey, keyCode);
}

MVNET_API BOOL MVNET_LockPanel(LONG loginId) { return panelRequest(loginId, DeviceOp::LockPanel); }

MVNET_API BOOL MVNET_UnLockPanel(LONG loginId) { return panelRequest(loginId, DeviceOp::UnLockPanel); }

MVNET_API BOOL MVNET_GetConfigFile(LONG loginId, char* fileName) {
  std::string host;
  // The target name is checked first, so a bad one costs no device exchange.
  if (DWORD e = targetPath(fileName, &host); e != MVNET_NOERROR) return fail(e);
  std::vector<uint8_t> file;
  DWORD err = deviceRequest(loginId, DeviceOp::GetConfigFile, 0, {}, proto::kReplyUpTo, {}, &file,
                            proto::kMaxPayload - 64);
  if (err != MVNET_NOERROR) return fail(err);
  // kReplyUpTo lets an empty reply through; stopping here keeps it from replacing an existing
  // file.
  if (file.empty()) return fail(MVNET_BAD_DATA);
  // The file holds the device's user table: only its owner may read it.
  if (!replaceFile(host, file, 0600)) return fail(MVNET_FILE_ERROR);
  logLine(2, "login %d: configuration file saved (%zu bytes)", loginId, file.size());
  return ok();
}

MVNET_API BOOL MVNET_SetConfigFile(LONG loginId, char* fileName) {
  std::vector<uint8_t> file;
  if (DWORD e = readLocalFile(fileName, kMaxConfigFile, &file); e != MVNET_NOERROR) return fail(e);
  // Sending the pieces does not apply them: ApplyConfigFile follows only when every piece was
  // accepted.
  DWORD err = putFile(loginId, proto::kPutConfigFile, file);
  if (err == MVNET_NOERROR)
    err = deviceRequest(loginId, DeviceOp::ApplyConfigFile, 0, {}, 0, {}, nullptr, 0);
  return result(err);
}

MVNET_API BOOL MVNET_SetNetworkEnvironment(DWORD value) {
  if (value > 1) return fail(MVNET_PARAMETER_ERROR);
  environment = value;
  return ok();
}
