// The live scene of a simulated camera: the moving test picture, looped, with a caption box at the
// top left that shows the channel's name and the scene's clock time, so that a shown picture tells
// which channel and which second it is.
#include <mvdevsim/sim.h>

#include "live_encoder.h"

#include <videoenc/test_picture.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace mvdevsim {
namespace {

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost pixel.
struct Glyph {
  char c;
  std::array<uint8_t, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
};

const Glyph* glyphOf(char c) {
  for (const auto& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;  // a blank
}

constexpr uint8_t kBoxLuma = 16;
constexpr uint8_t kTextLuma = 235;

void drawText(mv::videoenc::Picture& p, int width, int height, int x0, int y0, int scale,
              const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = glyphOf(text[i]);
    if (!g) continue;
    const int cx = x0 + static_cast<int>(i) * 6 * scale;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c) {
        if (!(g->rows[r] & (0x10 >> c))) continue;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx) {
            const int x = cx + c * scale + dx, y = y0 + r * scale + dy;
            if (x >= 0 && x < width && y >= 0 && y < height)
              p.y[static_cast<size_t>(y) * width + x] = kTextLuma;
          }
      }
  }
}

}  // namespace

std::string liveChannelName(int channel) {
  char text[32];
  if (channel > kFirstIpChannel - 1)
    std::snprintf(text, sizeof(text), "IPCAMERA %02d", channel - (kFirstIpChannel - 1));
  else
    std::snprintf(text, sizeof(text), "CAMERA %02d", std::max(channel, 0));
  return text;
}

std::string liveClockText(int frame, uint32_t startSeconds) {
  const uint32_t t = (startSeconds + static_cast<uint32_t>(std::max(frame, 0) / kLiveFramesPerSecond)) % 86400;
  char text[16];
  std::snprintf(text, sizeof(text), "%02u:%02u:%02u", t / 3600, t / 60 % 60, t % 60);
  return text;
}

LiveCaptionBlock liveCaptionBlock(int width, int height) {
  // Wide enough for the longest name ("IPCAMERA 01") and tall enough for two lines, and over the
  // test scene's own clock (at 4, 4, 84 x 22) so that no part of the picture shows a looped time.
  const int scale = width >= 352 ? 2 : 1;
  const int textW = 2 * scale + 6 * scale * 11, textH = 2 * scale + 2 * 9 * scale;
  LiveCaptionBlock b;
  b.cols = std::min((std::max(textW, 88) + 15) / 16, (width + 15) / 16);
  b.rows = std::min((std::max(textH, 26) + 15) / 16, (height + 15) / 16);
  return b;
}

mv::videoenc::Picture liveScenePicture(int width, int height, int frame) {
  const int loopFrame = std::max(frame, 0) % kLiveLoopFrames;
  mv::videoenc::TestPictureOptions o;
  o.framesPerSecond = kLiveFramesPerSecond;
  mv::videoenc::Picture p = mv::videoenc::makeTestPicture(width, height, loopFrame, o);
  const LiveCaptionBlock b = liveCaptionBlock(width, height);
  const int boxW = std::min(width, 16 * b.cols), boxH = std::min(height, 16 * b.rows);
  for (int y = 0; y < boxH; ++y)
    for (int x = 0; x < boxW; ++x) p.y[static_cast<size_t>(y) * width + x] = kBoxLuma;
  // Neutral colour, so that the box looks the same whatever the scene does around it.
  for (int y = 0; y < (boxH + 1) / 2; ++y)
    for (int x = 0; x < (boxW + 1) / 2; ++x) {
      const size_t i = static_cast<size_t>(y) * p.chromaWidth() + x;
      p.u[i] = 128;
      p.v[i] = 128;
    }
  return p;
}

void drawLiveCaption(mv::videoenc::Picture& p, int channel, int frame, uint32_t startSeconds) {
  const int scale = p.width >= 352 ? 2 : 1;
  const int line = 9 * scale;
  drawText(p, p.width, p.height, 2 * scale, 2 * scale, scale, liveChannelName(channel));
  drawText(p, p.width, p.height, 2 * scale, 2 * scale + line, scale, liveClockText(frame, startSeconds));
}

mv::videoenc::Picture livePicture(int channel, int width, int height, int frame,
                                  uint32_t startSeconds) {
  mv::videoenc::Picture p = liveScenePicture(width, height, frame);
  drawLiveCaption(p, channel, frame, startSeconds);
  return p;
}

}  // namespace mvdevsim
