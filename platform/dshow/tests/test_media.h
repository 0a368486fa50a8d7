// Standard media files made with FFmpeg's own libraries for tests, and FFmpeg's own decode of
// their pictures as the oracle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testmedia {

struct MediaPlan {
  std::string path;          // the container follows the extension: .mp4, .m4a, .avi
  bool video = true;
  bool audio = true;
  int width = 352;
  int height = 288;
  int fps = 25;
  int frames = 50;           // video length; audio-only files last frames / fps seconds as well
  int gop = 10;
  bool pcmAudio = false;     // 16-bit PCM instead of AAC (the .avi)
  bool faststart = false;    // .mp4: the index before the data
};

// Writes the file (MPEG-4 part 2 video, AAC or PCM sound); empty on success, else the reason.
std::string make(const MediaPlan& plan);

// The test picture of frame n (planar 4:2:0 before encoding), as 32-bit B, G, R, X.
struct Picture {
  int64_t time = 0;  // 100 ns from the first picture
  int width = 0, height = 0;
  std::vector<uint8_t> bgrx;
};
// Every picture of the file's video as FFmpeg decodes it, in display order.
std::vector<Picture> decodeAll(const std::string& path);

// Peak signal-to-noise ratio of two equally sized 32-bit pictures (colour bytes only), dB.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// A 24-bit bottom-up DIB's pixels (after its 40-byte header) as 32-bit top-down B, G, R, X.
std::vector<uint8_t> dibToBgrx(const uint8_t* dib, int width, int height);

}  // namespace testmedia
