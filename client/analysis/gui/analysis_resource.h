// Dialog and control IDs of the intelligent-analysis dialogs.
//
// Templates, controls and commands whose numbers the client has always had keep them (the rule,
// region and PTZ dialogs and their controls). Numbers this folder picks for itself come from
// 3000-3999, so they never meet another subsystem's; platform/mfc refuses a second template with
// an ID already taken.
#pragma once

constexpr unsigned IDD_DLG_PDC_RULE_CFG = 330;

constexpr unsigned IDD_DLG_VCA_BEHAVIOR_CFG = 482;
constexpr unsigned IDD_DLG_VCA_MASK_REGION = 489;
constexpr unsigned IDD_DLG_VCA_ENTER_REGION = 490;
constexpr unsigned IDD_DLG_PTZ_CONTROL = 494;

// Private message: a box the draw callback asks for, shown on the GUI thread.
constexpr unsigned WM_VCA_PROMPT = 0x0400 + 0x2A1;  // WM_USER + 0x2A1

// --- the behaviour rule dialog (482) ---
constexpr int IDC_BTN_SET_VCA_CTRL = 4;
constexpr int IDC_CMB_VCA_CHAN = 1240;
constexpr int IDC_CHK_VCA_ENABLE = 1331;
constexpr int IDC_CMB_VCA_TYPE = 1232;
constexpr int IDC_CMB_STREAM_WITH_VCA = 1234;
constexpr int IDC_STATIC_ATM_MODE = 1203;
constexpr int IDC_CMB_ATM_MODE = 1237;
constexpr int IDC_EDIT_VCA_CHAN_NUM = 1274;
constexpr int IDC_EDIT_BASIC_NUM = 1275;
constexpr int IDC_EDIT_ADVANCE_NUM = 1276;
constexpr int IDC_EDIT_FULL_NUM = 1277;
constexpr int IDC_EDIT_PLATE_NUM = 1278;
constexpr int IDC_EDIT_ATM_NUM = 1224;
constexpr int IDC_BTN_RESTART_LIB = 1450;
constexpr int IDC_CHK_ENC_TARGET = 1327;  // also the enter region's "是否激活"
constexpr int IDC_CHK_ENC_RULE = 1328;
constexpr int IDC_CHK_PIC_TARGET = 1329;
constexpr int IDC_CHK_PIC_RULE = 1330;
constexpr int IDC_BTN_SET_DRAW_MODE = 1075;
constexpr int IDC_CMB_PIC_UPLOAD = 1758;
constexpr int IDC_CMB_PIC_SIZE = 1146;
constexpr int IDC_CMB_PIC_QUALITY = 1204;
constexpr int IDC_BTN_SET_PIC = 1241;
constexpr int IDC_CMB_RULE = 1239;
constexpr int IDC_CHK_RULE_ACTIVE = 2795;
constexpr int IDC_EDIT_RULE_NAME = 1205;
constexpr int IDC_CMB_EVENT_TYPE = 1747;
constexpr int IDC_CHK_DRAW_LINE = 1244;
constexpr int IDC_STATIC_DIRECTION = 1246;
constexpr int IDC_CMB_DIRECTION = 1115;
constexpr int IDC_CHK_DRAW_POLYGON = 1861;
constexpr int IDC_CMB_SENSITIVITY = 1193;
constexpr int IDC_EDIT_INTRUSION = 1194;
constexpr int IDC_STATIC_INTRUSION = 1199;
constexpr int IDC_STATIC_INTRUSION_HINT = 1209;
constexpr int IDC_EDIT_DURATION = 1102;
constexpr int IDC_STATIC_DURATION = 1198;
constexpr int IDC_STATIC_DURATION_HINT = 1208;
constexpr int IDC_STATIC_DURATION_HINT2 = 1206;
constexpr int IDC_EDIT_RUN_DISTANCE = 1195;
constexpr int IDC_STATIC_RUN_DISTANCE = 1200;
constexpr int IDC_STATIC_RUN_DISTANCE_HINT = 1210;
constexpr int IDC_EDIT_DENSITY = 1196;
constexpr int IDC_STATIC_DENSITY = 1201;
constexpr int IDC_STATIC_DENSITY_HINT = 1211;
constexpr int IDC_EDIT_CARD_DURATION = 1197;
constexpr int IDC_STATIC_CARD_DURATION = 1202;
constexpr int IDC_STATIC_CARD_DURATION_HINT = 1217;
constexpr int IDC_CHK_SIZE_FILTER = 1793;
constexpr int IDC_CHK_SET_MIN_BOX = 1859;
constexpr int IDC_CHK_SET_MAX_BOX = 1860;
constexpr int IDC_CMB_WEEKDAY = 1156;
constexpr int IDC_EDIT_HOUR11 = 1162;
constexpr int IDC_EDIT_MIN11 = 1119;
constexpr int IDC_EDIT_HOUR12 = 1120;
constexpr int IDC_EDIT_MIN12 = 1121;
constexpr int IDC_EDIT_HOUR21 = 1164;
constexpr int IDC_EDIT_MIN21 = 1122;
constexpr int IDC_EDIT_HOUR22 = 1123;
constexpr int IDC_EDIT_MIN22 = 1124;
constexpr int IDC_BTN_TIME_OK = 1242;
constexpr int IDC_CMB_COPY_WEEKDAY = 1157;
constexpr int IDC_BTN_DAY_COPY = 1243;
constexpr int IDC_CHK_MONITOR_ALARM = 1182;
constexpr int IDC_CHK_VOICE_ALARM = 1183;
constexpr int IDC_CHK_UPLOAD_CENTER = 1184;
constexpr int IDC_CHK_ALARM_OUT = 1185;
constexpr int IDC_CHK_EMAIL_JPEG = 1186;
constexpr int IDC_LIST_ALARM_OUT = 1432;
constexpr int IDC_LIST_RECORD_CHAN = 1231;
constexpr int IDC_BTN_SET_RULE = 1453;
constexpr int IDC_BTN_MASK_REGION = 1236;
constexpr int IDC_BTN_ENTER_REGION = 1207;
constexpr int IDC_PIC_PREVIEW = 1855;
constexpr int IDC_BTN_BEHAVIOR_KEY = 1235;
constexpr int IDC_BTN_BEHAVIOR_KEY2 = 1245;
constexpr int IDC_BTN_LF_CFG = 1238;

// --- the mask region dialog (489) ---
constexpr int IDC_BTN_MASK_REGION1 = 1219;  // .. 1222
constexpr int IDC_CHK_MASK_ACTIVE1 = 1524;  // .. 1527

// --- the PTZ dialog (494) ---
constexpr int IDC_BTN_PTZ_UP = 1021;
constexpr int IDC_BTN_PTZ_DOWN = 1020;
constexpr int IDC_BTN_PTZ_LEFT = 1019;
constexpr int IDC_BTN_PTZ_RIGHT = 1022;
constexpr int IDC_BTN_ZOOM_IN = 1023;
constexpr int IDC_BTN_ZOOM_OUT = 1026;
constexpr int IDC_BTN_FOCUS_NEAR = 1024;
constexpr int IDC_BTN_FOCUS_FAR = 1027;
constexpr int IDC_BTN_IRIS_OPEN = 1025;
constexpr int IDC_BTN_IRIS_CLOSE = 1028;
