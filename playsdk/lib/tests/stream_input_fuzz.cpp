// Feeds arbitrary bytes to a stream port in arbitrary cuts, in both stream modes. The first
// byte picks the mode; each chunk is led by one byte giving its length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QXPlaySDK.h>

#include "library.h"

namespace {
constexpr LONG kPort = 3;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QXPlay_InitDDraw(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DWORD mode = data[0] & 1;
  QXPlay_SetStreamOpenMode(kPort, mode);
  if (QXPlay_OpenStream(kPort, nullptr, 0, 25) != 1) return 0;
  if (mode == 0) QXPlay_Play(kPort, nullptr);  // mode 1 stays paused: only the splitter runs
  size_t at = 1;
  std::vector<uint8_t> chunk;
  while (at < size) {
    size_t n = data[at++] * 8u + 1;
    if (n > size - at) n = size - at;
    if (n == 0) break;
    chunk.assign(data + at, data + at + n);  // exact-size copy so overreads are caught
    QXPlay_InputData(kPort, chunk.data(), static_cast<DWORD>(n));
    at += n;
  }
  QXPlay_GetSourceBufferRemain(kPort);
  QXPlay_ResetSourceBuffer(kPort);
  QXPlay_CloseStream(kPort);
  return 0;
}
