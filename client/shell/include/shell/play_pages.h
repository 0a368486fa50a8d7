// Paging over the play list: which entries the next, previous or cycle page shows and how the
// position and the page flags move. Window-free; the main window stops and starts the previews.
#pragma once

#include <cstdint>

// Entries of g_PlayList in use (filled by play-all) and the index of the first entry after the
// page shown.
extern uint16_t g_PlayListCount;
extern int32_t g_PlayListPos;

namespace client {

// The play-list state one page command works on.
struct PageState {
  int count = 0;     // entries in use (N)
  int position = 0;  // first entry after the page shown (p)
  int32_t morePages = 0;
  int32_t pageMoved = 0;
};

// What a page command shows: entries first .. first + count - 1 in windows 0 .. count - 1.
// run false: the command does nothing (the previews stay as they are).
struct PagePlan {
  bool run = false;
  int first = 0;
  int count = 0;
};

// Each moves `state` as the command does and returns the entries to show; visible is the number
// of windows shown. Entries at 512 or beyond are never shown.
PagePlan CycleStep(PageState& state, int visible);
PagePlan NextPage(PageState& state, int visible);
PagePlan PreviousPage(PageState& state, int visible);

}  // namespace client
