// Bounded wait for a state only the simulator (or a socket) can tell.
#pragma once

#include <chrono>
#include <thread>

namespace simtest {

template <class Pred>
bool pollUntil(Pred p, std::chrono::milliseconds t = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + t;
  while (!p()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace simtest
