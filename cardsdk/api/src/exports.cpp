// Exported queries that need only the start-up state.
#include "card_state.h"

extern "C" {

uint32_t GetSDKVersion(uint32_t* version) {
  if (version) {
    const auto& v = qx::card().driverVersion;
    const uint32_t words[6] = {0x0705, 0x2510, v[0] * 256 + v[1], v[2], 0x0206, 0x4108};
    for (int i = 0; i < 6; ++i) version[i] = words[i];
  }
  return 0x02064108;
}

CardStatus GetCapability(uint32_t handle, uint8_t* capability) {
  if (!qx::recordOf(handle)) return QX_ERR_HANDLE;
  if (!capability) return QX_ERR_ARGUMENT;
  win::CsLock lock(qx::card().initLock);
  capability[0] = 1;
  capability[1] = 0;
  capability[2] = 0;
  return QX_OK;
}

CardStatus GetLastErrorNum(uint32_t handle, uint32_t* error1, uint32_t* error2) {
  if (!qx::recordOf(handle)) return QX_ERR_HANDLE;
  if (error1) *error1 = 0;
  if (error2) *error2 = 0;
  return QX_OK;
}

uint32_t GetSoundLevel(uint32_t handle) { return qx::recordOf(handle) ? 60 : QX_ERR_HANDLE; }

}  // extern "C"
