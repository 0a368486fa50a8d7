// Dialog and control IDs of decoder management.
//
// Templates, controls and commands whose numbers the client has always had keep them (they sit
// among the shell's). Numbers this folder picks for itself come from 6000-6999, so they never
// meet another subsystem's; platform/mfc refuses a second template with an ID already taken.
#pragma once

// The decoder page of the remote-configuration host.
constexpr unsigned IDD_SUB_DLG_MAT_DEC_CFG = 292;
constexpr unsigned IDC_LIST_DEC_CHAN = 1682;    // decode channel of the enable group
constexpr unsigned IDC_LIST_DEC_CHAN2 = 1683;   // decode channel of the scaling group
constexpr unsigned IDC_LIST_DEC_OTHER = 1696;   // enable value
constexpr unsigned IDC_LIST_DEC_OTHER2 = 1697;  // scaling state
constexpr unsigned IDC_BTN_GET_ENABLE = 1693;
constexpr unsigned IDC_BTN_SET_ENABLE = 1694;
constexpr unsigned IDC_BTN_GET_SCALE = 1695;
constexpr unsigned IDC_BTN_SET_SCALE = 1698;
constexpr unsigned IDC_BTN_TRAN_CHAN = 1466;
constexpr unsigned IDC_BTN_DEC_CHAN_STATUS = 1468;
constexpr unsigned IDC_BTN_DYNAMIC_DECODE = 1469;
constexpr unsigned IDC_BTN_LOOP_DECODE = 1470;
constexpr unsigned IDC_BTN_REMOTE_PLAY = 1471;
constexpr unsigned IDC_BTN_PASSIVE_DECODE = 1472;
constexpr unsigned IDC_BTN_DISPLAY_CHAN = 1473;
constexpr unsigned IDC_BTN_UPLOAD_LOGO = 1075;
constexpr unsigned IDC_BTN_DEVICE_STATUS = 1450;
constexpr unsigned IDC_BTN_MATRIX_ROW = 1462;
constexpr unsigned IDC_BTN_MATRIX_COLUMN = 1463;
constexpr unsigned IDC_BTN_MANUAL_VIEW = 1465;
constexpr unsigned IDC_BTN_MATRIX_CENTER = 1467;

// Dynamic decoding.
constexpr unsigned IDD_DLG_MAT_DYNAMIC_DECODE = 276;
constexpr unsigned IDC_DYN_DEC_CHAN = 1681;
constexpr unsigned IDC_DYN_DEV_IP = 1433;
constexpr unsigned IDC_DYN_DEV_PORT = 1673;
constexpr unsigned IDC_DYN_DEV_CHAN = 1674;
constexpr unsigned IDC_DYN_USER = 1680;
constexpr unsigned IDC_DYN_PASSWORD = 1333;
constexpr unsigned IDC_DYN_STREAM = 1672;
constexpr unsigned IDC_DYN_TRANSPORT = 1233;
constexpr unsigned IDC_DYN_USE_SERVER = 1327;
constexpr unsigned IDC_DYN_SERVER_IP = 1191;
constexpr unsigned IDC_DYN_SERVER_PORT = 1192;
constexpr unsigned IDC_DYN_SERVER_TRANSPORT = 1193;
constexpr unsigned IDC_DYN_START = 1677;
constexpr unsigned IDC_DYN_STOP = 1678;
