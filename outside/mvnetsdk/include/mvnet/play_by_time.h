// A channel's recordings between two times, played or downloaded as one stream without a file
// search first. Included by MVNetSDK.h.
#pragma once

#include <MVNetSDK.h>

// The span holds no recording of the channel.
constexpr DWORD MVNET_SPAN_EMPTY = 50;
// The span's recordings are more than the device serves at once.
constexpr DWORD MVNET_SPAN_TOO_LONG = 51;

// Plays the span's recordings back to back in `window`, from the key picture at or before
// `start` to `stop`: a playback handle >= 0, or -1 (a stop before the start is refused). The
// handle takes the control codes of a playback by name; MVNET_PLAYGETPOS gives the percent of
// the span played and MVNET_PLAYGETTIME the seconds from its start.
MVNET_API LONG MVNET_PlayBackByTime(LONG loginId, LONG channel, DEVICE_TIME* start,
                                    DEVICE_TIME* stop, HWND window);
// Downloads the same stream to localName as MVNET_GetFileByName does a file (".part" until
// whole, nothing left behind when stopped or broken off): a handle >= 0, or -1. Started by
// MVNET_PLAYSTART; MVNET_PLAYGETPOS (or MVNET_GetDownloadPos) gives its percent.
MVNET_API LONG MVNET_GetFileByTime(LONG loginId, LONG channel, DEVICE_TIME* start,
                                   DEVICE_TIME* stop, char* localName);
