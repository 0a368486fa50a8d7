/*
 * Builds the play list from the logged-in devices and connects the global paging state with the
 * page arithmetic. FillPlayList has to run first; FirstPage then starts at the top and
 * CycleNextPage moves on, loading a PageState, letting CycleStep or NextPage change it and storing
 * it back.
 */
#include <shell/play_list.h>

#include <algorithm>

namespace client {

int FillPlayList() {
  int n = 0;
  for (int d = 0; d < MAX_DEVICES && n < MAX_OUTPUT_WINDOWS; ++d) {
    const DEVICE_RECORD& r = g_DeviceTable[d];
    if (r.channelCount == -1 || r.loginId == -1) continue;
    for (int c = 0; c < MAX_CHANNELS && n < MAX_OUTPUT_WINDOWS; ++c)
      if (r.channels[c].enabled) g_PlayList[n++] = {d, c};
  }
  // Entries from n on keep old contents, so readers must respect this count.
  g_PlayListCount = static_cast<uint16_t>(n);
  return n;
}

PageState CurrentPageState() {
  PageState s;
  s.count = std::min<int>(g_PlayListCount, MAX_OUTPUT_WINDOWS);
  s.position = std::clamp<int>(g_PlayListPos, 0, s.count);
  s.morePages = LOCAL_SETTINGS.morePages;
  s.pageMoved = LOCAL_SETTINGS.pageMoved;
  return s;
}

void StorePageState(const PageState& s) {
  g_PlayListPos = s.position;
  LOCAL_SETTINGS.morePages = s.morePages;
  LOCAL_SETTINGS.pageMoved = s.pageMoved;
}

PagePlan FirstPage(int visible) {
  const int n = std::min<int>(g_PlayListCount, MAX_OUTPUT_WINDOWS);
  PagePlan page;
  page.run = n > 0;
  // With 10 entries and 4 windows the page has 4 entries, the position becomes 4 and morePages 1.
  page.count = std::clamp(visible, 0, n);
  LOCAL_SETTINGS.morePages = n > visible ? 1 : 0;
  LOCAL_SETTINGS.pageMoved = 0;
  g_PlayListPos = page.count;
  return page;
}

PagePlan CycleNextPage(int visible) {
  PageState s = CurrentPageState();
  // If everything fits in the windows there is nothing to cycle through.
  if (visible <= 0 || visible >= s.count) return {};
  PagePlan page = s.position >= s.count ? CycleStep(s, visible) : NextPage(s, visible);
  StorePageState(s);
  return page;
}

}  // namespace client
