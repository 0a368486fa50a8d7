#include <shell/play_list.h>

#include <algorithm>

uint16_t g_PlayListCount = 0;
int32_t g_PlayListPos = 0;

namespace client {

int FillPlayList() {
  int n = 0;
  for (int d = 0; d < MAX_DEVICES && n < MAX_OUTPUT_WINDOWS; ++d) {
    const DEVICE_RECORD& r = g_DeviceTable[d];
    if (r.channelCount == -1 || r.loginId == -1) continue;
    for (int c = 0; c < MAX_CHANNELS && n < MAX_OUTPUT_WINDOWS; ++c)
      if (r.channels[c].enabled) g_PlayList[n++] = {d, c};
  }
  g_PlayListCount = static_cast<uint16_t>(n);
  return n;
}

namespace {

int entries() { return std::min<int>(g_PlayListCount, MAX_OUTPUT_WINDOWS); }
// The position as read: never outside the list.
int position() { return std::clamp<int>(g_PlayListPos, 0, entries()); }

}  // namespace

PageRange FirstPage(int visible) {
  const int n = entries();
  PageRange page{0, std::min(std::max(visible, 0), n)};
  LOCAL_SETTINGS.morePages = n > visible ? 1 : 0;
  LOCAL_SETTINGS.pageMoved = 0;
  g_PlayListPos = page.count;
  return page;
}

bool CycleStep(int visible, PageRange* page) {
  const int n = entries();
  if (visible >= n || visible <= 0) return false;
  const int p = position();
  page->first = p == n ? 0 : p;
  page->count = std::min(visible, n - page->first);
  if (p == n) {
    g_PlayListPos = visible;
    LOCAL_SETTINGS.pageMoved = 0;
    LOCAL_SETTINGS.morePages = 1;
  } else if (visible < n - p) {
    LOCAL_SETTINGS.morePages = 1;
    LOCAL_SETTINGS.pageMoved = 1;
    g_PlayListPos = p + visible;
  } else {
    g_PlayListPos = n;
    LOCAL_SETTINGS.morePages = 0;
    LOCAL_SETTINGS.pageMoved = 1;
  }
  return true;
}

PageRange NextPage(int visible) {
  const int n = entries();
  const int p = position();
  PageRange page{p, 0};
  if (n - p > visible) {
    page.count = std::max(visible, 0);
    LOCAL_SETTINGS.morePages = 1;
  } else {
    page.count = n - p;
    LOCAL_SETTINGS.morePages = 0;
  }
  LOCAL_SETTINGS.pageMoved = 1;
  g_PlayListPos = p + page.count;
  return page;
}

bool CycleNextPage(int visible, PageRange* page) {
  const int n = entries();
  if (visible >= n || visible <= 0) return false;
  if (position() >= n) return CycleStep(visible, page);
  *page = NextPage(visible);
  return true;
}

bool PreviousPage(int visible, PageRange* page) {
  const int p = position();
  if (visible <= 0 || visible >= p) return false;
  const int rest = p % visible;
  int a;
  if (p < 2 * visible) a = 0;
  else if (rest != 0) a = p - (visible + rest);
  else a = p - 2 * visible;
  page->first = a;
  page->count = std::min(visible, MAX_OUTPUT_WINDOWS - a);
  if (2 * visible < p) {
    LOCAL_SETTINGS.morePages = 1;
    LOCAL_SETTINGS.pageMoved = 1;
    g_PlayListPos = rest != 0 ? p - rest : p - visible;
  } else {
    LOCAL_SETTINGS.morePages = 1;
    g_PlayListPos = visible;
    LOCAL_SETTINGS.pageMoved = 0;
  }
  return true;
}

}  // namespace client
