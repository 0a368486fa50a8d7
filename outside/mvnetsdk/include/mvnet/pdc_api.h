// People-counting calls of the network library: the counter reset, the calibration check and the
// people-flow search (ended by MVNET_FindLogClose_V30). Included by MVNetSDK.h.
#pragma once

#include <mvnet/pdc_records.h>

// Zeroes the counters of one analysis channel.
MVNET_API BOOL MVNET_ResetCounter(LONG loginId, LONG channel);
// Asks the device what its calibration makes of a point. Command 1: in a NORM_POINT (8 bytes),
// out the NORM_RECT (16 bytes) a person standing there would have.
MVNET_API BOOL MVNET_VerifyCalibration(LONG loginId, DWORD command, LONG channel, void* inBuffer,
                                       DWORD inSize, void* outBuffer, DWORD outSize);
// Starts a search of the channel's counting periods in [start, end]: a find handle >= 0, or -1.
MVNET_API LONG MVNET_FindPDCInfo(LONG loginId, LONG channel, DEVICE_TIME* start, DEVICE_TIME* end);
// The next period: MVNET_FILE_SUCCESS (1000, *result filled), MVNET_FILE_NOFIND (1001),
// MVNET_ISFINDING (1002: ask again), MVNET_NOMOREFILE (1003), or -1 with the error.
MVNET_API LONG MVNET_FindNextPDCInfo(LONG findHandle, MVNET_PDC_QUERY* result);
