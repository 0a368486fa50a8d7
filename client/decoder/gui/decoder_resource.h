// Dialog and control IDs of decoder management.
//
// Templates, controls and commands whose numbers the client has always had keep them (they sit
// among the shell's). Numbers this folder picks for itself come from 6000-6999, so they never
// meet another subsystem's; platform/mfc refuses a second template with an ID already taken.
#pragma once

// The decoder page of the remote-configuration host.
constexpr unsigned IDD_SUB_DLG_MAT_DEC_CFG = 292;
constexpr unsigned IDC_LIST_DEC_CHAN = 1682;
constexpr unsigned IDC_LIST_DEC_CHAN2 = 1683;
constexpr unsigned IDC_LIST_DEC_OTHER = 1696;
constexpr unsigned IDC_LIST_DEC_OTHER2 = 1697;
