// Per-port last-error codes and the stamp distance every timing rule of the player uses.
#pragma once

#include <cstdint>

namespace qxplay {

enum PlayError : uint32_t {
  kNoError = 0,
  kBadParameter = 1,
  kOutOfMemory = 6,
  kFileOpenFailed = 7,
  kDirectDrawFailed = 9,
  kSurfaceFailed = 10,
  kNoFile = 14,
  kNoStream = 15,
  kNotAllowed = 16,
  kCodecFailed = 19,
  kNoKeyFrame = 20,
  kNoDisplaySurface = 23,
};

// Distance from stamp b to stamp a (milliseconds): a - b when a >= b, else b - a + 0x7FFFFFFF,
// in wrapping 32-bit arithmetic; a result above 0x7FFFFFFF reads as negative, so a stamp behind
// its reference counts as due at once.
constexpr int32_t StampDiff(int32_t a, int32_t b) {
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  return static_cast<int32_t>(a >= b ? ua - ub : ub - ua + 0x7FFFFFFFu);
}

// a - b and a + b of stamps and clock readings, wrapping at 32 bits like every stamp sum of the
// pacing rules: a hostile file's stamps (or a clock past its wrap) give a wrapped value, never an
// undefined one.
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace qxplay
