// Dialog and control IDs of the playback pane, its pages and the device log search.
//
// Templates, controls and commands whose numbers the client has always had keep them (they sit
// among the shell's). Numbers this folder picks for itself come from 4000-4999, so they never
// meet another subsystem's; platform/mfc refuses a second template with an ID already taken.
#pragma once

constexpr unsigned IDD_DLG_PLAYBACK = 200;
