// Searches that end by MVNET_FindLogClose_V30: the device's log and its people-flow counts.
// Each kind keeps its own handle table; log handles are below kFlowSearchBase, flow handles
// from it, so one close call finds the right one. Internal.
#pragma once

#include <win/types.h>

namespace mvnet::detail {

constexpr LONG kFlowSearchBase = 0x10000;

// Close the search with this handle if it is one of this kind; false when it is not.
bool closeLogSearch(LONG handle);
// Forgets the log searches of a login that ends (all of them when loginId < 0); nothing is sent.
void forgetLogSearchesOf(LONG loginId);
bool closeFlowSearch(LONG handle);

}  // namespace mvnet::detail
