// Dialog and control IDs of the client shell.
#pragma once

// Dialogs (the panes of the other subsystems: their resource headers).
constexpr unsigned IDD_MIROVAR_DIALOG = 102;
// Dialog templates are found by resource type and number, so these must differ from other dialogs'
// numbers but not from control IDs.
constexpr unsigned IDD_DLG_OUTPUT = 132;
constexpr unsigned IDD_DLG_OUTPUT_CTRL = 133;
constexpr unsigned IDD_DLG_CONFIG_ALL = 165;
constexpr unsigned IDD_DLG_LOCAL_CONFIG = 166;

// Main window controls.
constexpr unsigned IDC_TREE_DEVICE = 1000;
// Control IDs need to be unique only within their own dialog: 1001 is also IDC_DI_OK in the device
// properties, and 1015 below is also IDC_EDIT_DEVICE_NAME.
constexpr unsigned IDC_BTN_EXIT = 1001;
constexpr unsigned IDC_BTN_PLAYBACK = 1002;
constexpr unsigned IDC_STATIC_TIME = 1010;
constexpr unsigned IDC_BTN_RECORD_ALL = 1013;
constexpr unsigned IDC_BTN_RECORD = 1015;
constexpr unsigned IDC_BTN_PLAY = 1017;
constexpr unsigned IDC_BTN_CONFIG = 1018;
constexpr unsigned IDC_BTN_LOCAL_PLAY = 1019;
constexpr unsigned IDC_STATIC_SDK_BUILD = 1022;
constexpr unsigned IDC_STATIC_SDK_VERSION = 1023;
constexpr unsigned IDC_STATIC_PLAYER_VERSION = 1025;
constexpr unsigned IDC_BTN_LIST_SAVE = 1037;
constexpr unsigned IDC_BTN_LIST_CLEAR = 1038;
constexpr unsigned IDC_STATIC_VIDEO_AREA = 1050;
constexpr unsigned IDC_LIST_OPERATION = 1054;
constexpr unsigned IDC_LIST_ALARM = 1055;
constexpr unsigned IDC_BTN_LIST_CONFIG = 1072;
constexpr unsigned IDC_COMBO_WND_NUM = 1074;
// The two radio buttons have adjacent numbers, which lets CheckRadioButton take them as a
// first-to-last range; a new choice should extend the run.
constexpr unsigned IDC_RADIO_LOCAL_LOG = 1189;
constexpr unsigned IDC_RADIO_ALARM_INFO = 1190;
constexpr unsigned IDC_BTN_TALK = 1278;
constexpr unsigned IDC_COMBO_NET_DELAY = 1483;
constexpr unsigned IDC_BTN_KEY_FRAME = 1590;

// Timers of the main window.
constexpr unsigned TIMER_CLOCK = 1;
// Timer IDs are kept per window, and starting one that is already running replaces it, so two jobs
// with the same number would cut each other off.
constexpr unsigned TIMER_CYCLE = 2;
constexpr unsigned TIMER_RECORD_SCHEDULE = 3;
constexpr unsigned TIMER_DRIVE_SPACE = 4;
constexpr unsigned TIMER_RECORD_SPLIT = 5;
constexpr unsigned TIMER_TIME_SYNC = 15;
// A device the arrow keys stopped on logs in after this pause (one shot).
constexpr unsigned TIMER_KEY_LOGIN = 16;
// Setting a running timer again starts its wait over: set at 0, 100 and 200 ms, it fires at 600
// ms. Win32 timers repeat until killed, so a one-shot needs a KillTimer when it fires.
constexpr unsigned kKeyLoginPauseMs = 400;
constexpr unsigned TIMER_STARTUP_PREVIEW = 7758;

// Device dialogs.
constexpr unsigned IDD_DLG_ADD_DEVICE = 161;
constexpr unsigned IDD_DLG_DEVICE_INFO = 194;
constexpr unsigned IDD_DLG_CHANNEL_INFO = 196;
// Add device.
constexpr unsigned IDC_EDIT_NODE_NAME = 1014;
constexpr unsigned IDC_IP_DEVICE = 1118;
constexpr unsigned IDC_EDIT_PORT = 1005;
constexpr unsigned IDC_EDIT_USER = 1008;
constexpr unsigned IDC_EDIT_PASSWORD = 1011;
constexpr unsigned IDC_CHECK_RESOLVE = 1069;
// Shares 1119 with IDC_DI_MULTICAST, which is in another dialog; the two must never end up in the
// same one.
constexpr unsigned IDC_IP_SERVER = 1119;
constexpr unsigned IDC_EDIT_DEVICE_NAME = 1015;
constexpr unsigned IDC_EDIT_SERIAL = 1009;
constexpr unsigned IDC_EDIT_SERVER_PORT = 1006;
constexpr unsigned IDC_BTN_ADD = 1343;
constexpr unsigned IDC_BTN_GET_ADDRESS = 1070;
constexpr unsigned IDC_BTN_ADD_CANCEL = 1048;
// Device properties.
constexpr unsigned IDC_DI_NODE_NAME = 1065;
constexpr unsigned IDC_DI_USER = 1061;
constexpr unsigned IDC_DI_ADDRESS = 1120;
constexpr unsigned IDC_DI_PASSWORD = 1066;
constexpr unsigned IDC_DI_PORT = 1060;
constexpr unsigned IDC_DI_MULTICAST = 1119;
constexpr unsigned IDC_DI_CHANNELS = 1062;
constexpr unsigned IDC_DI_TYPE = 1229;
constexpr unsigned IDC_DI_SERIAL = 1063;
// These are not the standard IDOK (1) and IDCANCEL (2), so handlers for those do not cover these
// two buttons.
constexpr unsigned IDC_DI_OK = 1001;
constexpr unsigned IDC_DI_CANCEL = 1000;
// Channel properties.
constexpr unsigned IDC_CI_NAME = 1230;
constexpr unsigned IDC_CI_NUMBER = 1231;
constexpr unsigned IDC_CI_DEVICE_NAME = 1007;
constexpr unsigned IDC_CI_DEVICE_ADDRESS = 1012;
constexpr unsigned IDC_CI_PROTOCOL = 1233;
constexpr unsigned IDC_CI_STREAM = 1234;
constexpr unsigned IDC_CI_OK = 1344;
constexpr unsigned IDC_CI_CANCEL = 1345;

// Tree menus and their commands.
constexpr unsigned IDR_MENU_TREE_EMPTY = 188;
constexpr unsigned IDR_MENU_DEVICE = 131;
constexpr unsigned IDR_MENU_CHANNEL = 164;
// Commands start above 0x8000 (32768), clear of the control IDs, because both arrive in
// WM_COMMAND. The ID travels there in 16 bits, so a new one must not exceed 65535.
constexpr unsigned ID_MENU_ADD_DEVICE = 32778;
constexpr unsigned ID_MENU_LOGIN = 32821;
constexpr unsigned ID_MENU_LOGOUT = 32794;
constexpr unsigned ID_MENU_DELETE = 32774;
constexpr unsigned ID_MENU_PROPERTIES = 32815;
constexpr unsigned ID_MENU_JPEG = 32825;
constexpr unsigned ID_MENU_CHANNEL_INFO = 32793;
