// One close call for the log and the people-flow searches.
#include "library.h"
#include "searches.h"

using namespace mvnet::detail;

MVNET_API BOOL MVNET_FindLogClose_V30(LONG findHandle) {
  if (findHandle < 0) return fail(MVNET_INVALID_HANDLE);
  if (findHandle >= kFlowSearchBase ? closeFlowSearch(findHandle) : closeLogSearch(findHandle))
    return ok();
  return fail(MVNET_INVALID_HANDLE);
}
