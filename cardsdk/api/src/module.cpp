// Module load and unload of the shared library.
#include "card_state.h"

namespace {

__attribute__((constructor)) void onLoad() { qx::moduleAttach(reinterpret_cast<const void*>(&onLoad)); }
__attribute__((destructor)) void onUnload() { qx::moduleDetach(); }

}  // namespace
