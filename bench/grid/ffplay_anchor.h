// The anchor of the grid benchmark: ffplay showing one MPEG-4 stream the size of the whole grid,
// the way a plain video player shows a picture of that area. The stream is made here with
// FFmpeg's libraries from the project's test scene; ffplay shows it looped through SDL's
// offscreen video driver (a window's pictures rendered in memory, as offscreen Qt does for the
// client), so both sides pay for decoding, colour conversion and drawing.
#pragma once

#include <sys/types.h>

#include <string>

namespace grid_bench {

// Writes `frames` pictures of width x height at 25 a second into an AVI file; false on failure.
bool writeAnchorStream(const std::string& path, int width, int height, int frames);

// ffplay showing `path` looped, without sound, until stopped; CPU time read from /proc.
class FfplayAnchor {
 public:
  explicit FfplayAnchor(const std::string& path);
  ~FfplayAnchor();
  FfplayAnchor(const FfplayAnchor&) = delete;
  FfplayAnchor& operator=(const FfplayAnchor&) = delete;
  bool running() const;
  double cpuSeconds() const;  // user + system so far; -1 when not running
 private:
  pid_t pid_ = -1;
};

}  // namespace grid_bench
