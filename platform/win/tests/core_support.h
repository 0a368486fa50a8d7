// Small helpers for the core tests: bounded polling, never open-ended sleeps.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace wintest {

// Polls pred until it holds or timeoutMs (real time) passes. Returns pred's last value.
inline bool eventually(const std::function<bool()>& pred, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline long long elapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace wintest
