/*
 * Draws a synthetic 4:2:0 frame whose content is computed from the frame number and the options,
 * so equal arguments give the same picture again. makeTestPicture places a square and a disc by
 * reflecting their paths at the picture edges, then fills luma and chroma from the same positions
 * so that colour and brightness line up. The clock comes last, because its box must cover whatever
 * luma lies beneath it.
 */
#include "videoenc/test_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mv::videoenc {
namespace {

uint8_t clampByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Position of a point bouncing inside [0, span].
double bounce(double p, double span) {
  // Triangle wave of period 2 * span: with span 100, p = 130 gives 70 and p = -30 gives 30. The
  // early return avoids fmod by zero when a shape is as large as the picture.
  if (span <= 0) return 0;
  double m = std::fmod(p, 2 * span);
  if (m < 0) m += 2 * span;
  return m <= span ? m : 2 * span - m;
}

// Seven-segment digit: segments a..g as bits 0..6.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Clips to the picture, so the clock may run over the edge of a small frame. Touches luma alone.
void drawRect(Picture& p, int x0, int y0, int w, int h, uint8_t value) {
  for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x)
      p.y[static_cast<size_t>(y) * p.width + x] = value;
}

void drawDigit(Picture& p, int x0, int y0, int digit) {
  const uint8_t s = kSegments[digit];
  constexpr int w = 8, h = 14, t = 2;
  if (s & 0x01) drawRect(p, x0, y0, w, t, 235);
  if (s & 0x02) drawRect(p, x0 + w - t, y0, t, h / 2, 235);
  if (s & 0x04) drawRect(p, x0 + w - t, y0 + h / 2, t, h / 2, 235);
  if (s & 0x08) drawRect(p, x0, y0 + h - t, w, t, 235);
  if (s & 0x10) drawRect(p, x0, y0 + h / 2, t, h / 2, 235);
  if (s & 0x20) drawRect(p, x0, y0, t, h / 2, 235);
  if (s & 0x40) drawRect(p, x0, y0 + h / 2 - t / 2, w, t, 235);
}

}  // namespace

Picture makeTestPicture(int width, int height, int frame, TestPictureOptions options) {
  Picture p(width, height);
  const double f = frame;
  // Moving shapes: a bright square and a dark disc.
  const int sq = std::max(8, std::min(width, height) / 6);
  const double sqx = bounce(20 + 3.0 * f, width - sq), sqy = bounce(30 + 1.5 * f, height - sq);
  const double r = sq * 0.6;
  const double cx = r + bounce(width * 0.6 - 2.5 * f, width - 2 * r);
  const double cy = r + bounce(height * 0.3 + 2.0 * f, height - 2 * r);

  // Seeding from the frame number makes the noise differ between frames yet repeat from run to
  // run.
  uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(frame + 1);
  // The background waves are worked out once per column and row, which spares the pixel loop their
  // sines and cosines.
  std::vector<double> waveX(width), waveY(height);
  for (int x = 0; x < width; ++x) waveX[x] = 45 * std::sin((x + 1.5 * f) / 19.0);
  for (int y = 0; y < height; ++y) waveY[y] = std::cos((y + 0.5 * f) / 13.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v = 110 + waveX[x] * waveY[y] +
                 0.15 * ((x * 3 + y * 2) % 64);
      // Bit 3 of the offset gives vertical stripes 8 samples wide, alternating between 200 and
      // 220.
      if (x >= sqx && x < sqx + sq && y >= sqy && y < sqy + sq) v = 200 + ((x - static_cast<int>(sqx)) & 8 ? 20 : 0);
      const double dx = x - cx, dy = y - cy;
      // Tested after the square, so the disc covers it where they meet.
      if (dx * dx + dy * dy < r * r) v = 40 + 0.3 * (dx + dy);
      if (options.noise) {
        seed = seed * 1664525u + 1013904223u;
        // Adds a value from -4 to 4.
        v += static_cast<int>((seed >> 24) % 9) - 4;
      }
      p.y[static_cast<size_t>(y) * width + x] = clampByte(v);
    }
  }
  std::vector<double> chromaU(p.chromaWidth()), chromaV(p.chromaHeight());
  for (int x = 0; x < p.chromaWidth(); ++x) chromaU[x] = 128 + 35 * std::sin(2 * x / 37.0 + f / 10.0);
  for (int y = 0; y < p.chromaHeight(); ++y) chromaV[y] = 128 + 35 * std::cos(2 * y / 29.0 - f / 12.0);
  for (int y = 0; y < p.chromaHeight(); ++y) {
    for (int x = 0; x < p.chromaWidth(); ++x) {
      // Shapes are tested at luma coordinates, twice the chroma ones.
      const int lx = 2 * x, ly = 2 * y;
      double u = chromaU[x];
      double vv = chromaV[y];
      if (lx >= sqx && lx < sqx + sq && ly >= sqy && ly < sqy + sq) {
        u = 90;
        vv = 200;
      }
      const double dx = lx - cx, dy = ly - cy;
      if (dx * dx + dy * dy < r * r) {
        u = 180;
        vv = 110;
      }
      const size_t i = static_cast<size_t>(y) * p.chromaWidth() + x;
      p.u[i] = clampByte(u);
      p.v[i] = clampByte(vv);
    }
  }
  // Clock area: black box with HH:MM:SS in white.
  const uint32_t secs = options.startSeconds + static_cast<uint32_t>(frame / std::max(1, options.framesPerSecond));
  const int hh = static_cast<int>(secs / 3600 % 24), mm = static_cast<int>(secs / 60 % 60),
            ss = static_cast<int>(secs % 60);
  const int digits[6] = {hh / 10, hh % 10, mm / 10, mm % 10, ss / 10, ss % 10};
  const int bx = 4, by = 4;
  drawRect(p, bx, by, 84, 22, 16);
  for (int i = 0; i < 6; ++i) {
    // Digits are 12 apart with 4 more after each pair, giving x = 8, 20, 36, 48, 64 and 76.
    const int x = bx + 4 + i * 12 + (i / 2) * 4;
    drawDigit(p, x, by + 4, digits[i]);
  }
  for (int i = 1; i < 3; ++i) {
    // Puts the colons at x = 29 and 57, in the gaps between pairs.
    const int x = bx + 4 + i * 24 + (i - 1) * 4 - 3;
    drawRect(p, x, by + 8, 2, 2, 235);
    drawRect(p, x, by + 14, 2, 2, 235);
  }
  return p;
}

}  // namespace mv::videoenc
