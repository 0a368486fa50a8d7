// Helpers for the tests of the library's inner parts: pictures with known content and ports set
// up the way the file and stream readers leave them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <QXPlaySDK.h>
#include <ddraw/ddraw.h>

#include "display.h"
#include "library.h"

namespace qxplay::testing {

// A planar 4:2:0 picture: luma rising to the right, Cb rising downwards, Cr constant.
inline std::vector<uint8_t> gradientPicture(int width, int height, uint8_t cr = 150) {
  std::vector<uint8_t> pic(static_cast<size_t>(width) * height * 3 / 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pic[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(16 + x * 219 / width);
  uint8_t* cb = pic.data() + static_cast<size_t>(width) * height;
  uint8_t* crp = cb + static_cast<size_t>(width / 2) * (height / 2);
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      cb[static_cast<size_t>(y) * (width / 2) + x] = static_cast<uint8_t>(64 + y * 128 / (height / 2));
      crp[static_cast<size_t>(y) * (width / 2) + x] = cr;
    }
  return pic;
}

// A flat picture of one colour.
inline std::vector<uint8_t> flatPicture(int width, int height, uint8_t y, uint8_t cb, uint8_t cr) {
  std::vector<uint8_t> pic(static_cast<size_t>(width) * height * 3 / 2, y);
  std::memset(pic.data() + static_cast<size_t>(width) * height, cb, static_cast<size_t>(width / 2) * (height / 2));
  std::memset(pic.data() + static_cast<size_t>(width) * height * 5 / 4, cr, static_cast<size_t>(width / 2) * (height / 2));
  return pic;
}

// Puts a picture into the port as its decoder would have written it.
inline void setPicture(LONG port, const std::vector<uint8_t>& pic, uint32_t width, uint32_t height) {
  PortRecord& p = portOf(port);
  std::lock_guard guard(sideOf(port).portLock);
  p.width = width;
  p.height = height;
  ASSERT_TRUE(ensurePicture(p));
  ASSERT_LE(pic.size(), p.pictureBuffer.capacity);
  std::memcpy(p.picture, pic.data(), pic.size());
  p.pictureInDecoder = false;
}

// A port with a stream open in the given mode, as the stream input leaves it after its open.
inline void openTestStream(LONG port, uint32_t mode) {
  PortRecord& p = portOf(port);
  p.streamMode = mode;
  p.streamOpen = 1;
}
// A port with a file open, as the file reader leaves it after its open.
inline void openTestFile(LONG port) {
  PortRecord& p = portOf(port);
  p.streamMode = kFileMode;
  p.fileOpen = 1;
}

// Undoes the test opens and the library's per-port settings, ending and restarting the library
// so every test starts from a fresh display.
inline void resetLibrary(const ddraw::Hardware& hw = ddraw::Hardware{}) {
  QXPlay_RealeseDDraw();
  for (int i = 0; i < kPortCount; ++i) {
    PortRecord& p = portOf(i);
    p.fileOpen = 0;
    p.streamOpen = 0;
    p.playState = kStopped;
    p.width = p.height = 0;
    p.totalFrames = p.fileTime = p.playedFrames = 0;
    p.videoStamp = 0;
    for (auto& r : p.regions) r = DisplayRegion{};
  }
  lib().openFiles = 0;
  lib().display.waitVerticalBlank = 0;
  ddraw::setHardware(hw);
  ASSERT_EQ(QXPlay_InitDDraw(nullptr), 1);
}

inline HWND testWindow(uintptr_t n) { return reinterpret_cast<HWND>(0x51000 + n); }

}  // namespace qxplay::testing
