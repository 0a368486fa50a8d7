// Object modules from arbitrary bytes: reading, symbol lookup, layout and writing the image never
// touch memory outside the module's own buffers and the image.
#include <downloader.h>
#include <tmobj.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto m = tmobj::Module::read(std::make_unique<tmobj::MemoryStream>(data, size));
    for (int l = 0; l < tmobj::kLifetimes; ++l) m->symbols(l);
  } catch (const tmobj::Failure&) {
  }
  DownLoaderHandle h = nullptr;
  if (DownLoaderOpenMemory(data, size, &h) != DL_NoError) return 0;
  static std::vector<uint8_t> image(1 << 20);
  uint32_t imageSize = 0, alignment = 1, word = 0;
  const uint32_t mmio[2] = {0xEFE00000, 0xEFE00000};
  DownLoaderSetParameter(h, "_TMManShared", 0x20000000);
  if (DownLoaderGetImageSize(h, &imageSize, &alignment) == DL_NoError &&
      DownLoaderResolve(h, 5, mmio, 0, 2, 192000000, 0x10000000, static_cast<uint32_t>(image.size()), 2) ==
          DL_NoError) {
    DownLoaderReadWord(h, "__TMMan_Version", &word);
    DownLoaderWriteImage(h, image.data(), image.size());
  }
  DownLoaderClose(h);
  return 0;
}
