// Object modules from arbitrary bytes: reading, symbol lookup and deferred relocation never touch
// memory outside the module's own buffers.
#include <tmobj.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto m = tmobj::Module::read(std::make_unique<tmobj::MemoryStream>(data, size));
    tmobj::Symbol s;
    for (int l = 0; l < tmobj::kLifetimes; ++l) m->symbols(l);
    if (m->findSymbol("__begin_heap_init", 8, 4, &s) && s.type == 0) m->makeAbsolute(s, 0x1234);
    m->applyDeferredRelocations();
  } catch (const tmobj::Failure&) {
  }
  return 0;
}
