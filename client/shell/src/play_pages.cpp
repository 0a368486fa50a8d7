/*
 * Page arithmetic for the play list. The position in PageState is the index just after the page on
 * show, so NextPage starts there and PreviousPage has to step back over two pages.
 */
#include <shell/play_pages.h>

#include <algorithm>

#include <shell/client_records.h>

uint16_t g_PlayListCount = 0;
int32_t g_PlayListPos = 0;

namespace client {
namespace {

// Cuts a plan to the 512 play-list entries.
PagePlan shown(int first, int count) {
  PagePlan plan;
  plan.run = true;
  // The count's bound depends on first, so first is clamped before it.
  plan.first = std::clamp(first, 0, MAX_OUTPUT_WINDOWS);
  plan.count = std::clamp(count, 0, MAX_OUTPUT_WINDOWS - plan.first);
  return plan;
}

}  // namespace

PagePlan CycleStep(PageState& s, int v) {
  const int n = s.count, p = s.position;
  if (v <= 0 || v >= n) return {};
  // At the end of the list the cycle wraps to entry 0; otherwise the page may be a short last one.
  int first = p >= n ? 0 : std::max(p, 0);
  PagePlan plan = shown(first, std::min(v, n - first));
  if (p >= n) {
    s.position = v;
    s.pageMoved = 0;
    s.morePages = 1;
  } else if (v < n - p) {
    s.morePages = 1;
    s.pageMoved = 1;
    s.position = p + v;
  } else {
    s.position = n;
    s.morePages = 0;
    s.pageMoved = 1;
  }
  return plan;
}

PagePlan NextPage(PageState& s, int v) {
  const int rest = s.count - s.position;
  if (v <= 0) return {};
  int count;
  if (rest > v) {
    count = v;
    s.morePages = 1;
  } else {
    count = rest;
    s.morePages = 0;
  }
  // Past the last page there is nothing to show: the previews stay instead of a blank grid.
  if (count <= 0) return {};
  PagePlan plan = shown(s.position, count);
  s.pageMoved = 1;
  s.position += count;
  return plan;
}

PagePlan PreviousPage(PageState& s, int v) {
  const int p = s.position;
  if (v <= 0 || v >= p) return {};
  int first;
  // With windows v = 4 and position 10, the page on show is the short one 8-9, so first is 10 - (4
  // + 2) = 4 and the position becomes 8. From 8, first is 0.
  if (p < 2 * v)
    first = 0;
  else if (p % v != 0)
    first = p - (v + p % v);
  else
    first = p - 2 * v;
  PagePlan plan = shown(first, v);
  if (2 * v < p) {
    s.morePages = 1;
    s.pageMoved = 1;
    s.position = p % v != 0 ? p - p % v : p - v;
  } else {
    s.morePages = 1;
    // Back on the first page, so the position is one page and pageMoved is cleared.
    s.position = v;
    s.pageMoved = 0;
  }
  return plan;
}

}  // namespace client
