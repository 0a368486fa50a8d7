// Dialog and control IDs of the device configuration and maintenance dialogs.
//
// Templates, controls and commands whose numbers the client has always had keep them (they sit
// among the shell's). Numbers this folder picks for itself come from 5000-5999, so they never
// meet another subsystem's; platform/mfc refuses a second template with an ID already taken.
#pragma once

constexpr unsigned IDD_DLG_REMOTE_CFG = 168;
constexpr unsigned IDD_DLG_HARDDISK_CFG = 286;
constexpr unsigned IDD_DLG_IP_ACCESS = 295;
