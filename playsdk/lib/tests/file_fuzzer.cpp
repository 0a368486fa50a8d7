// File bytes through open, index, a few single steps forward and back, a move and close.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <QXPlaySDK.h>

#include "library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps fuzzers running side by side off each other's file. One process reuses
  // its path, and opening with "wb" empties it for each input.
  static const std::string path = "/tmp/qxplay_file_fuzz_" + std::to_string(::getpid()) + ".mp4";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  constexpr LONG kPort = 0;
  if (QXPlay_OpenFile(kPort, const_cast<char*>(path.c_str())) == 1) {
    if (QXPlay_Play(kPort, nullptr) == 1 && QXPlay_Pause(kPort, 1) == 1) {
      // Stops early once a step takes the port out of the paused state.
      for (int i = 0; i < 6 && qxplay::portOf(kPort).playState == qxplay::kPaused; ++i) QXPlay_OneByOne(kPort);
      QXPlay_OneByOneBack(kPort);
      QXPlay_SetCurrentFrameNumEx(kPort, 3);
      QXPlay_SetPlayPosEx(kPort, 0.5f);
      QXPlay_OneByOne(kPort);
    }
    // Sits outside the play check, so port 0 is closed even when play or pause is refused.
    QXPlay_CloseFile(kPort);
  }
  return 0;
}
