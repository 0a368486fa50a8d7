// Deblocking post-filter of the displayed copy: a mode decision per group of 4 lines (vertical
// edges) or 8 columns (horizontal edges), then the DC offset smoothing or the default edge filter.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "decoder_context.h"

namespace mv::videodec {
namespace {

// Ten samples across an edge, the edge between s[4] and s[5]; `step` walks across the edge.
struct Line {
  uint8_t* p;  // s[0]
  ptrdiff_t step;
  int at(int k) const { return p[k * step]; }
  void set(int k, int v) const { p[k * step] = static_cast<uint8_t>(v); }
};

int steepPairs(const Line& l) {
  int n = 0;
  for (int k = 1; k < 8; ++k) n += std::abs(l.at(k) - l.at(k + 1)) >= 2;
  return n;
}

void dcOffsetMode(const Line& l, int q) {
  int s[10];
  for (int k = 0; k < 10; ++k) s[k] = l.at(k);
  int p[18];  // p[m + 4] for m = -4..13
  const int p0 = std::abs(s[0] - s[1]) < q ? s[0] : s[1];
  const int p9 = std::abs(s[8] - s[9]) < q ? s[9] : s[8];
  for (int m = -4; m < 14; ++m) p[m + 4] = m < 1 ? p0 : m > 8 ? p9 : s[m];
  static constexpr int kTaps[9] = {1, 1, 2, 2, 4, 2, 2, 1, 1};
  for (int n = 1; n <= 8; ++n) {
    int sum = 8;
    for (int k = -4; k <= 4; ++k) sum += kTaps[k + 4] * p[n + k + 4];
    l.set(n, sum >> 4);
  }
}

void defaultMode(const Line& l, int q) {
  const int s1 = l.at(1), s2 = l.at(2), s3 = l.at(3), s4 = l.at(4), s5 = l.at(5), s6 = l.at(6),
            s7 = l.at(7), s8 = l.at(8);
  const int a0 = 2 * (s3 - s6) - 5 * (s4 - s5);
  const int h = std::abs(s4 - s5) >> 1;
  if (h == 0 || a0 == 0 || ((a0 > 0) == (s4 - s5 > 0)) || std::abs(a0) >= 8 * q) return;
  const int a1 = 2 * (s1 - s4) - 5 * (s2 - s3);
  const int a2 = 2 * (s5 - s8) - 5 * (s6 - s7);
  const int dd = std::abs(a0) - std::min(std::abs(a1), std::abs(a2));
  if (dd <= 0) return;
  const int d = std::min((5 * dd + 32) >> 6, h);
  if (s4 > s5) {
    l.set(4, s4 - d);
    l.set(5, s5 + d);
  } else {
    l.set(4, s4 + d);
    l.set(5, s5 - d);
  }
}

// One group of `count` lines across one edge. `along` steps from one line to the next.
void filterGroup(uint8_t* first, ptrdiff_t step, ptrdiff_t along, int count, int maxSteep,
                 int flatFactor, int q) {
  int steep = 0, spread = 0;
  for (int i = 0; i < count; ++i) {
    Line l{first + i * along, step};
    steep += steepPairs(l);
    spread += std::abs(l.at(1) - l.at(8));
  }
  if (steep <= maxSteep) {
    if (spread > flatFactor * q) return;
    for (int i = 0; i < count; ++i) dcOffsetMode(Line{first + i * along, step}, q);
  } else {
    for (int i = 0; i < count; ++i) defaultMode(Line{first + i * along, step}, q);
  }
}

}  // namespace

void postFilterPlane(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, int width, int height,
                     int qp) {
  const int q = std::max(qp & 1 ? qp : qp - 1, 0);
  for (int y = 0; y < height; y += 4) {
    const int lines = std::min(4, height - y);
    for (int i = 0; i < lines; ++i)
      std::memcpy(dst + (y + i) * stride, src + (y + i) * stride, static_cast<size_t>(width));
    for (int x = 8; x < width; x += 8)
      filterGroup(dst + y * stride + x - 5, 1, stride, lines, 16, 8, q);
  }
  for (int y = 8; y < height; y += 8)
    for (int x = 0; x < width; x += 8)
      filterGroup(dst + (y - 5) * stride + x, stride, 1, std::min(8, width - x), 24, 16, q);
}

void postFilterPicture(const VideoDecoder& d, const PlaneSet& src, const PlaneSet& dst, int qp) {
  postFilterPlane(src.luma, dst.luma, d.stride, d.width, d.height, qp);
  postFilterPlane(src.cb, dst.cb, d.chromaStride, d.width / 2, d.height / 2, qp);
  postFilterPlane(src.cr, dst.cr, d.chromaStride, d.width / 2, d.height / 2, qp);
}

}  // namespace mv::videodec
