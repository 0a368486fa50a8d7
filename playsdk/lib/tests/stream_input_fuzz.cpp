// Feeds arbitrary bytes to a stream port in arbitrary cuts, in both stream modes. The first
// byte picks the mode; each chunk is led by one byte giving its length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QXPlaySDK.h>

#include "library.h"

namespace {
constexpr LONG kPorts[2] = {3, 4};  // stream mode 0, stream mode 1 (kept paused: only the splitter runs)
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QXPlay_InitDDraw(nullptr);
  for (DWORD mode = 0; mode < 2; ++mode) {
    QXPlay_SetStreamOpenMode(kPorts[mode], mode);
    QXPlay_OpenStream(kPorts[mode], nullptr, 0, 25);
  }
  QXPlay_Play(kPorts[0], nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const LONG kPort = kPorts[data[0] & 1];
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
  if (kPort == kPorts[0])
    QXPlay_ResetSourceBuffer(kPort);
  else
    QXPlay_ResetSourceBufFlag(kPort);  // empty rings and a fresh splitter for the next input
  return 0;
}
