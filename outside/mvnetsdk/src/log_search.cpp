// The device log search (no searches yet).
#include "searches.h"

namespace mvnet::detail {

bool closeLogSearch(LONG) { return false; }

}  // namespace mvnet::detail
