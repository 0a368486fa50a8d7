// Dialog and control IDs of the main window's commands, the local configuration, the test
// dialog and the PTZ pane.
#pragma once

// Main window buttons and menus.
constexpr unsigned IDC_BTN_MANAGE = 1004;
constexpr unsigned IDC_BTN_OTHER = 1006;
constexpr unsigned IDC_BTN_VCA = 1007;
constexpr unsigned IDC_BTN_CAPTURE = 1034;
constexpr unsigned IDC_BTN_TEST = 1039;
// The two IDR_ values name menu resources, while the ID_MENU_ values below are commands of menu
// items; the two sets are not interchangeable.
constexpr unsigned IDR_MENU_OTHER = 135;
constexpr unsigned IDR_MENU_MANAGE = 295;
// Menu commands and button clicks reach a window through the same WM_COMMAND numbers. These lie
// above 32768, the usual MFC base for commands, well clear of the button ids from 1004 to 1039; a
// new one must differ from all of them.
constexpr unsigned ID_MENU_CHECK_TIME = 32817;
constexpr unsigned ID_MENU_UPGRADE = 32771;
constexpr unsigned ID_MENU_FORMAT = 32818;
constexpr unsigned ID_MENU_REBOOT = 32772;
constexpr unsigned ID_MENU_SHUTDOWN = 32773;
constexpr unsigned ID_MENU_LOG_SEARCH = 32836;
constexpr unsigned ID_MENU_DEVICE_STATE = 32837;
constexpr unsigned ID_MENU_RESTORE = 32842;
constexpr unsigned ID_MENU_FORTIFY = 32822;
constexpr unsigned ID_MENU_MANUAL_RECORD = 32833;
constexpr unsigned ID_MENU_VOICE_TALK = 32810;
constexpr unsigned ID_MENU_BROADCAST = 32830;
constexpr unsigned ID_MENU_TALK_MR = 32841;
constexpr unsigned ID_MENU_REMOTE_KEY = 32776;
constexpr unsigned ID_MENU_SERIAL_TRANS = 32838;
constexpr unsigned ID_MENU_CONFIG_FILE = 32839;
constexpr unsigned ID_MENU_LF = 32843;
constexpr unsigned ID_MENU_ATM = 32844;
constexpr unsigned ID_MENU_BEHAVIOR_KEY = 32848;

// The configuration button bar (165).
constexpr unsigned IDC_CA_REMOTE = 1038;
constexpr unsigned IDC_CA_LOCAL = 1037;
// Same number as IDC_BTN_TEST. Control ids have to be unique only inside one dialog, so this one
// must be looked up through the button bar.
constexpr unsigned IDC_CA_IP_ACCESS = 1039;
constexpr unsigned IDC_CA_HARDDISK = 1036;
constexpr unsigned IDC_CA_PREVIEW = 1035;

// Local configuration pane (166).
constexpr unsigned IDC_LC_CYCLE = 1105;
constexpr unsigned IDC_LC_CYCLE_TIME = 1234;
constexpr unsigned IDC_LC_STREAM_ONLY = 2106;
constexpr unsigned IDC_LC_PREVIEW_BLOCK = 2107;
constexpr unsigned IDC_LC_THROW_B = 1076;
constexpr unsigned IDC_LC_SDK_LOG = 1077;
constexpr unsigned IDC_LC_DECODE_CARD = 1107;
constexpr unsigned IDC_LC_CARD_STANDARD = 1074;
constexpr unsigned IDC_LC_SOUND_MODE = 1075;
constexpr unsigned IDC_LC_AUTO_RECORD = 1108;
constexpr unsigned IDC_LC_SCHEDULE = 1109;
constexpr unsigned IDC_LC_AUTO_DELETE = 1110;
constexpr unsigned IDC_LC_DRIVE_START = 1111;
constexpr unsigned IDC_LC_DRIVE_END = 1112;
constexpr unsigned IDC_LC_FILE_MINUTES = 1113;
// The three folder fields run from 1114 to 1116 and their browse buttons from 1117 to 1119 in the
// same order, so a button's id is its field's plus 3: 1115 goes with 1118.
constexpr unsigned IDC_LC_DOWNLOAD_DIR = 1114;
constexpr unsigned IDC_LC_PICTURE_DIR = 1115;
constexpr unsigned IDC_LC_CONFIG_DIR = 1116;
constexpr unsigned IDC_LC_BROWSE_DOWNLOAD = 1117;
constexpr unsigned IDC_LC_BROWSE_PICTURE = 1118;
constexpr unsigned IDC_LC_BROWSE_CONFIG = 1119;
constexpr unsigned IDC_LC_TIME_SYNC = 1321;
constexpr unsigned IDC_LC_TIME_SYNC_AT = 1323;
// 4 is neither IDOK (1) nor IDCANCEL (2), so the standard dialog handlers do not answer this
// button; it needs its own message map entry.
constexpr unsigned IDC_LC_OK = 4;

// Local record schedule (167).
constexpr unsigned IDD_DLG_LOCAL_RECORD_SCHEDULE = 167;
constexpr unsigned IDC_LS_DAY = 1156;
constexpr unsigned IDC_LS_COPY_TO = 1167;
constexpr unsigned IDC_LS_COPY = 1168;
constexpr unsigned IDC_LS_OK = 1374;
constexpr unsigned IDC_LS_EXIT = 1346;
// Edit f of segment s has the id 1200 + 4 * s + f, both counted from 0: the stop hour of the third
// segment is 1200 + 8 + 2 = 1210. Ids 1200 to 1215 must stay free of other controls in this
// dialog.
constexpr unsigned IDC_LS_FIRST_EDIT = 1200;  // 16 edits: per segment start h, m, stop h, m

// List settings (266).
constexpr unsigned IDD_DLG_LOCAL_LOG_CONFIG = 266;
constexpr unsigned IDC_LL_LOG_TO_FILE = 1058;
constexpr unsigned IDC_LL_SUCCESS = 1056;
constexpr unsigned IDC_LL_FAILURE = 1057;
constexpr unsigned IDC_LL_ALARM = 1055;
constexpr unsigned IDC_LL_DEBUG = 1327;
constexpr unsigned IDC_LL_OK = 1071;
constexpr unsigned IDC_LL_CANCEL = 1450;

// Test dialog (313) and record format (323).
constexpr unsigned IDD_DLG_TEST = 313;
// 1075 is also IDC_LC_SOUND_MODE and IDC_RF_SAVE; the prefix tells which dialog an id belongs to.
constexpr unsigned IDC_TS_GET_ALARM_OUT = 1075;
constexpr unsigned IDC_TS_GET_PREVIEW_AUX = 1450;
constexpr unsigned IDC_TS_SET_PREVIEW_AUX = 1451;
constexpr unsigned IDC_TS_DECODE_MODE = 1452;
constexpr unsigned IDC_TS_SOUND_SHARE = 1453;
constexpr unsigned IDC_TS_STANDARD_CB = 1454;
constexpr unsigned IDC_TS_SDK_LOG = 1455;
constexpr unsigned IDC_TS_RECORD_FORMAT = 1196;
constexpr unsigned IDC_TS_COMBO1 = 1181;
constexpr unsigned IDC_TS_COMBO2 = 1182;
constexpr unsigned IDC_TS_COMBO3 = 1183;
constexpr unsigned IDC_TS_COMBO4 = 1184;
constexpr unsigned IDC_TS_INT1 = 1102;
constexpr unsigned IDC_TS_INT2 = 1103;
constexpr unsigned IDC_TS_STRING3 = 1104;
constexpr unsigned IDC_TS_STRING4 = 1105;
constexpr unsigned IDD_DLG_RECORD_FORMAT = 323;
constexpr unsigned IDC_RF_FORMAT = 1234;
constexpr unsigned IDC_RF_SAVE = 1075;

// PTZ pane (133), presets (273) and cruises (423).
constexpr unsigned IDC_OC_UP = 1021;
constexpr unsigned IDC_OC_DOWN = 1020;
constexpr unsigned IDC_OC_LEFT = 1019;
constexpr unsigned IDC_OC_RIGHT = 1022;
// For zoom, focus and iris the opposite direction is 3 higher: 1023 and 1026, 1024 and 1027, 1025
// and 1028.
constexpr unsigned IDC_OC_ZOOM_IN = 1023;
constexpr unsigned IDC_OC_ZOOM_OUT = 1026;
constexpr unsigned IDC_OC_FOCUS_NEAR = 1024;
constexpr unsigned IDC_OC_FOCUS_FAR = 1027;
constexpr unsigned IDC_OC_IRIS_OPEN = 1025;
constexpr unsigned IDC_OC_IRIS_CLOSE = 1028;
// These run downward from 1033 to 1030 and brightness stands apart at 1083, so the five cannot be
// walked as one range.
constexpr unsigned IDC_OC_VOLUME = 1033;
constexpr unsigned IDC_OC_HUE = 1032;
constexpr unsigned IDC_OC_SATURATION = 1031;
constexpr unsigned IDC_OC_CONTRAST = 1030;
constexpr unsigned IDC_OC_BRIGHTNESS = 1083;
constexpr unsigned IDC_OC_PRESET = 1086;
constexpr unsigned IDC_OC_CRUISE = 1084;
constexpr unsigned IDC_OC_SPEED = 1087;
constexpr unsigned IDC_OC_DEFAULT = 1088;
constexpr unsigned IDC_OC_PRESET_CALL = 1089;
constexpr unsigned IDC_OC_PRESET_SET = 1090;
constexpr unsigned IDC_OC_CRUISE_CALL = 1091;
constexpr unsigned IDC_OC_CRUISE_SET = 1092;
constexpr unsigned IDC_OC_TRACK_START = 1093;
constexpr unsigned IDC_OC_TRACK_STOP = 1094;
constexpr unsigned IDC_OC_TRACK_RUN = 1095;
constexpr unsigned IDD_DLG_PTZ_PRESET = 273;
// 1087 is also IDC_OC_SPEED on the pane and IDC_PC_POINT in the cruise dialog, so a constant with
// the wrong prefix compiles and can find a different control.
constexpr unsigned IDC_PP_PRESET = 1087;
constexpr unsigned IDC_PP_ADD = 1100;
constexpr unsigned IDC_PP_DELETE = 1101;
constexpr unsigned IDC_PP_AUTO_PAN_TRAN = 1102;
constexpr unsigned IDC_PP_AUTO_PAN = 1103;
constexpr unsigned IDC_PP_LIGHT = 1104;
constexpr unsigned IDC_PP_WIPER = 1105;
constexpr unsigned IDD_DLG_PTZ_CRUISE = 423;
constexpr unsigned IDC_PC_ROUTE = 1085;
constexpr unsigned IDC_PC_POINT = 1087;
constexpr unsigned IDC_PC_PRESET = 1088;
constexpr unsigned IDC_PC_DWELL = 1089;
constexpr unsigned IDC_PC_SPEED = 1090;
// Add and delete have the same numbers here as in the preset dialog, 1100 and 1101.
constexpr unsigned IDC_PC_ADD = 1100;
constexpr unsigned IDC_PC_DELETE = 1101;
