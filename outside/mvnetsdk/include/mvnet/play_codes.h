// Control codes of a playback: MVNET_PlayBackControl, and a decoder's remote play control.
#pragma once

#include <cstdint>

// Plain integer codes that select one action or query on a running playback or download, so
// changing a number makes existing callers ask for a different action.
constexpr uint32_t MVNET_PLAYSTART = 1;
constexpr uint32_t MVNET_PLAYSTOP = 2;
constexpr uint32_t MVNET_PLAYPAUSE = 3;
constexpr uint32_t MVNET_PLAYRESTART = 4;
constexpr uint32_t MVNET_PLAYFAST = 5;
constexpr uint32_t MVNET_PLAYSLOW = 6;
constexpr uint32_t MVNET_PLAYNORMAL = 7;
constexpr uint32_t MVNET_PLAYFRAME = 8;
constexpr uint32_t MVNET_PLAYSTARTAUDIO = 9;
constexpr uint32_t MVNET_PLAYSTOPAUDIO = 10;
constexpr uint32_t MVNET_PLAYAUDIOVOLUME = 11;
constexpr uint32_t MVNET_PLAYSETPOS = 12;
// For a by-time handle, this is the percent of the requested span.
constexpr uint32_t MVNET_PLAYGETPOS = 13;
// By time, seconds from the span's start.
constexpr uint32_t MVNET_PLAYGETTIME = 14;
constexpr uint32_t MVNET_PLAYGETFRAME = 15;
constexpr uint32_t MVNET_GETTOTALFRAMES = 16;
constexpr uint32_t MVNET_GETTOTALTIME = 17;
