// A stand-in for the player library: the 13 functions the stream client binds, by the same
// ordinals, recording every call with the bytes it was given. Tests read and steer it through
// FakePlayer_State.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <win/types.h>

namespace fakeplayer {

struct Call {
  unsigned ordinal;  // which function
  LONG port;
  DWORD a = 0, b = 0;  // its other integer arguments
  HWND window = nullptr;
  std::vector<uint8_t> data;  // InputData's bytes
};

struct State {
  std::mutex lock;
  std::vector<Call> calls;
  bool refuseInput = false;
  bool failPlay = false;
  bool failOpen = false;
  DWORD pictureWidth = 352, pictureHeight = 288;

  void reset() {
    std::lock_guard lk(lock);
    calls.clear();
    refuseInput = failPlay = failOpen = false;
    pictureWidth = 352;
    pictureHeight = 288;
  }
  std::vector<Call> callsOf(unsigned ordinal, LONG port = -1) {
    std::lock_guard lk(lock);
    std::vector<Call> out;
    for (auto& c : calls)
      if (c.ordinal == ordinal && (port < 0 || c.port == port)) out.push_back(c);
    return out;
  }
};

}  // namespace fakeplayer

extern "C" __attribute__((visibility("default"))) fakeplayer::State* FakePlayer_State();
