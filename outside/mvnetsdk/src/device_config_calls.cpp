// Device-wide records with calls of their own (picture scaling, RTSP): carried as configuration
// records of channel 0 under numbers only these calls use.
#include "library.h"

using mvnet::detail::fail;

namespace {

template <typename Record>
BOOL getRecord(LONG loginId, DWORD command, Record* config) {
  if (!config) return fail(MVNET_PARAMETER_ERROR);
  DWORD got = 0;
  return MVNET_GetDVRConfig(loginId, command, 0, config, sizeof(Record), &got);
}

template <typename Record>
BOOL setRecord(LONG loginId, DWORD command, Record* config) {
  if (!config) return fail(MVNET_PARAMETER_ERROR);
  return MVNET_SetDVRConfig(loginId, command, 0, config, sizeof(Record));
}

}  // namespace

MVNET_API BOOL MVNET_GetScaleCFG_V30(LONG loginId, MVNET_SCALECFG* config) {
  return getRecord(loginId, mvnet::wire::kGetScaleCfg, config);
}

MVNET_API BOOL MVNET_SetScaleCFG_V30(LONG loginId, MVNET_SCALECFG* config) {
  return setRecord(loginId, mvnet::wire::kSetScaleCfg, config);
}

// Command 0 is the only RTSP record there is.
MVNET_API BOOL MVNET_GetRtspConfig(LONG loginId, DWORD command, MVNET_RTSPCFG* config, DWORD size) {
  if (command != 0 || size != sizeof(MVNET_RTSPCFG)) return fail(MVNET_PARAMETER_ERROR);
  return getRecord(loginId, mvnet::wire::kGetRtspCfg, config);
}

MVNET_API BOOL MVNET_SetRtspConfig(LONG loginId, DWORD command, MVNET_RTSPCFG* config, DWORD size) {
  if (command != 0 || size != sizeof(MVNET_RTSPCFG)) return fail(MVNET_PARAMETER_ERROR);
  return setRecord(loginId, mvnet::wire::kSetRtspCfg, config);
}
