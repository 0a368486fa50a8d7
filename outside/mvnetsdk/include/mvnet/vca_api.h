// Analysis calls of the network library: the overlay options and the analysis library restart
// of one analysis channel (1-based). Included by MVNetSDK.h.
#pragma once

#include <mvnet/vca_records.h>

// Reads the channel's overlay options (12 bytes; the caller clears the record first).
MVNET_API BOOL MVNET_GetVCADrawMode(LONG loginId, LONG channel, MVNET_VCA_DRAW_MODE* mode);
MVNET_API BOOL MVNET_SetVCADrawMode(LONG loginId, LONG channel, const MVNET_VCA_DRAW_MODE* mode);
// Restarts the device's analysis library on the channel.
MVNET_API BOOL MVNET_VCA_RestartLib(LONG loginId, LONG channel);
