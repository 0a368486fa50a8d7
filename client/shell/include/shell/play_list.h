// The play list of play-all and its pages: which entries of g_PlayList each page command shows in
// windows 0, 1, ... and how it moves the page state (LOCAL_SETTINGS.morePages and pageMoved, the
// play-list position). Window-free; the main window starts and stops the previews.
#pragma once

#include <cstdint>

#include <shell/client_records.h>

// Entries of g_PlayList in use (at most MAX_OUTPUT_WINDOWS).
extern uint16_t g_PlayListCount;
// The play-list position: index of the first entry after the page shown.
extern int32_t g_PlayListPos;

namespace client {

// Entries first .. first+count-1 of g_PlayList go to windows 0 .. count-1.
struct PageRange {
  int first = 0;
  int count = 0;
};

// Fills g_PlayList in device order and, within a device, channel order with every enabled channel
// of every used, logged-in device; stops when the list is full. Returns the count (also in
// g_PlayListCount).
int FillPlayList();

// The first page of a freshly filled list for `visible` windows; sets morePages, clears
// pageMoved and moves the position past the page.
PageRange FirstPage(int visible);

// Cycle step: false (nothing to do) when every entry fits into the visible windows. From the end
// of the list it starts again at the first entry.
bool CycleStep(int visible, PageRange* page);

// Next page: the entries from the position on, at most `visible` of them (none at the end).
PageRange NextPage(int visible);

// The page commands the cycle runs (thread and timer): false when everything fits; the next page,
// or the first page again once the end of the list is reached, so the cycle never runs dry.
bool CycleNextPage(int visible, PageRange* page);

// Previous page: false (nothing to do) on the first page or without windows.
bool PreviousPage(int visible, PageRange* page);

}  // namespace client
