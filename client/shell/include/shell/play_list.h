// Play-all's list: filling g_PlayList and its first page, and the page the cycle moves to. The
// page commands themselves are those of play_pages.h. Window-free; the main window starts and
// stops the previews.
#pragma once

#include <shell/client_records.h>
#include <shell/play_pages.h>

namespace client {

// Fills g_PlayList in device order and, within a device, channel order with every enabled channel
// of every used, logged-in device; stops when the list is full. Returns the count (also in
// g_PlayListCount).
int FillPlayList();

// The first page of a freshly filled list for `visible` windows: entries 0 .. count-1; sets
// morePages, clears pageMoved and moves the position past the page.
PagePlan FirstPage(int visible);

// The page the cycle (its thread and timer 2) moves to: the next page, or the first page again
// once the end of the list is reached, so the cycle never runs dry. run false when every entry
// fits into the visible windows.
PagePlan CycleNextPage(int visible);

// The paging state of the globals (g_PlayListCount, g_PlayListPos, LOCAL_SETTINGS) and back.
PageState CurrentPageState();
void StorePageState(const PageState& state);

}  // namespace client
