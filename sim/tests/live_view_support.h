// What the library-decode, card and saving tests share: a simulator device, a login, and the
// picture checks against the scene the device encoded.
#pragma once

#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>
#include <testsupport/psnr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace livetest {

constexpr uint32_t kSceneStart = 8 * 3600 + 15 * 60 + 40;  // 08:15:40

inline mvdevsim::SimConfig oneDevice() {
  mvdevsim::DeviceConfig d = testsupport::simDevice("view", 4, 0);
  d.sceneStartSeconds = kSceneStart;
  return {{d}};
}

using testsupport::psnr;

// Studio-range luma of 32-bit B, G, R, X (or 24-bit B, G, R) pixels, as the player's colour
// conversion made them from the decoded picture.
inline std::vector<uint8_t> lumaOf(const uint8_t* bgr, int width, int height, int bytesPerPixel,
                                   int stride) {
  std::vector<uint8_t> y(static_cast<size_t>(width) * height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const uint8_t* p = bgr + static_cast<size_t>(r) * stride + static_cast<size_t>(c) * bytesPerPixel;
      const double v = 16 + (65.738 * p[2] + 129.057 * p[1] + 25.064 * p[0]) / 256;
      y[static_cast<size_t>(r) * width + c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  return y;
}

// The best PSNR of a shown luma picture against the channel's source pictures 0..lastFrame (the
// shown one is one of them), with the pixels `skip` says true for left out of both.
inline double bestMatch(const std::vector<uint8_t>& shown, int channel, int width, int height,
                        int lastFrame, const std::function<bool(int, int)>& skip = {}) {
  double best = 0;
  for (int f = 0; f <= lastFrame; ++f) {
    auto src = mvdevsim::livePicture(channel, width, height, f, kSceneStart);
    std::vector<uint8_t> a, b;
    a.reserve(shown.size());
    b.reserve(shown.size());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (skip && skip(x, y)) continue;
        a.push_back(shown[static_cast<size_t>(y) * width + x]);
        b.push_back(src.y[static_cast<size_t>(y) * width + x]);
      }
    best = std::max(best, psnr(a, b));
  }
  return best;
}

// Waits, bounded by real time, until cond holds.
inline bool waitUntil(const std::function<bool()>& cond, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A simulator (by default oneDevice()) and the library logged in to its first device.
class DeviceTest : public ::testing::Test {
 protected:
  explicit DeviceTest(mvdevsim::SimConfig config = oneDevice()) : sim_(std::move(config)) {}
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    MVNET_DEVICEINFO_V30 info{};
    login_ = MVNET_Login_V30("127.0.0.1", sim_.port(0), "admin", "12345", &info);
    ASSERT_GE(login_, 0);
    started_ = std::chrono::steady_clock::now();
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  // The most pictures the device can have sent since the test began.
  int framesSoFar() const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    return static_cast<int>(ms.count() * mvdevsim::kLiveFramesPerSecond / 1000) + 2;
  }

  mvdevsim::Simulator sim_;
  std::string err_;
  LONG login_ = -1;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace livetest
