// The people-flow search (no searches yet).
#include "searches.h"

namespace mvnet::detail {

bool closeFlowSearch(LONG) { return false; }

}  // namespace mvnet::detail
