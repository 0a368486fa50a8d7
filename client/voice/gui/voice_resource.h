// Dialog and control IDs of the voice dialogs. The templates and controls keep the numbers the
// client has always had; each control number is only ever looked up within its own dialog.
#pragma once

constexpr unsigned IDD_DLG_VOICE_TALK = 304;
constexpr unsigned IDD_DLG_TALK_MR = 314;
constexpr unsigned IDD_DLG_BROADCAST = 472;

// Voice talk.
constexpr unsigned IDC_VT_CHANNEL = 1097;
constexpr unsigned IDC_VT_DATA_TYPE = 1098;
constexpr unsigned IDC_VT_STATUS = 1154;
constexpr unsigned IDC_VT_START = 1446;
constexpr unsigned IDC_VT_STOP = 1447;
constexpr unsigned IDC_VT_EXIT = 1001;
constexpr unsigned IDC_VT_REFRESH = 7;

// Broadcast.
constexpr unsigned IDC_BC_TREE = 1002;
constexpr unsigned IDC_BC_START = 1083;
constexpr unsigned IDC_BC_EXIT = 1075;

// Talk media redirect.
constexpr unsigned IDC_MR_TREE = 1004;
constexpr unsigned IDC_MR_START = 1006;
constexpr unsigned IDC_MR_EXIT = 1001;
constexpr unsigned IDC_MR_REFRESH = 7;
