// Dialog and control IDs of the client shell.
#pragma once

// Dialogs.
constexpr unsigned IDD_MIROVAR_DIALOG = 102;
constexpr unsigned IDD_DLG_OUTPUT = 132;
constexpr unsigned IDD_DLG_OUTPUT_CTRL = 133;
constexpr unsigned IDD_DLG_CONFIG_ALL = 165;
constexpr unsigned IDD_DLG_LOCAL_CONFIG = 166;
constexpr unsigned IDD_DLG_REMOTE_CFG = 168;
constexpr unsigned IDD_DLG_PLAYBACK = 200;
constexpr unsigned IDD_DLG_HARDDISK_CFG = 286;
constexpr unsigned IDD_DLG_IP_ACCESS = 295;

// Main window controls.
constexpr unsigned IDC_TREE_DEVICE = 1000;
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
constexpr unsigned IDC_RADIO_LOCAL_LOG = 1189;
constexpr unsigned IDC_RADIO_ALARM_INFO = 1190;
constexpr unsigned IDC_BTN_TALK = 1278;
constexpr unsigned IDC_COMBO_NET_DELAY = 1483;

// Timers of the main window.
constexpr unsigned TIMER_CLOCK = 1;
constexpr unsigned TIMER_CYCLE = 2;
constexpr unsigned TIMER_RECORD_SCHEDULE = 3;
constexpr unsigned TIMER_DRIVE_SPACE = 4;
constexpr unsigned TIMER_RECORD_SPLIT = 5;
constexpr unsigned TIMER_TIME_SYNC = 15;
constexpr unsigned TIMER_STARTUP_PREVIEW = 7758;
