// Voice links inside the library (voice.cpp). Internal.
#pragma once

#include <win/types.h>

namespace mvnet::detail {

// Stops every talk and broadcast member of one login (every one, and the broadcast capture,
// when loginId < 0).
void stopVoiceOf(LONG loginId);

}  // namespace mvnet::detail
