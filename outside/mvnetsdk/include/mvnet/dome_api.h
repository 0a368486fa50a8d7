// Dome and behaviour-analysis calls of the network library: the tracking mode of a channel and
// the analysis library's tuning keys. Included by MVNetSDK.h.
#pragma once

#include <mvnet/dome_records.h>

// The channel's tracking mode (24 bytes).
MVNET_API BOOL MVNET_GetTrackMode(LONG loginId, LONG channel, MVNET_TRACK_MODE* mode);
MVNET_API BOOL MVNET_SetTrackMode(LONG loginId, LONG channel, const MVNET_TRACK_MODE* mode);
// One tuning parameter of the channel's behaviour analysis, by key 0..255 (others:
// MVNET_PARAMETER_ERROR, nothing sent).
MVNET_API BOOL MVNET_GetBehaviorParamKey(LONG loginId, LONG channel, DWORD key, DWORD* value);
MVNET_API BOOL MVNET_SetBehaviorParamKey(LONG loginId, LONG channel, DWORD key, DWORD value);
