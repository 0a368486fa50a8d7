// Template and control IDs of the alarm page and its two alarm-input dialogs (numbers the client
// has always had; a control ID is unique only within its template).
#pragma once

constexpr unsigned IDD_DLG_REMOTE_ALARM_IN_HANDLE = 197;
constexpr unsigned IDD_DLG_REMOTE_ALARM_IN_PTZ = 198;

// The alarm page (template 186).
constexpr unsigned IDC_AC_IN = 1179;
constexpr unsigned IDC_AC_SENSOR = 1180;
constexpr unsigned IDC_AC_IN_NAME = 1342;
constexpr unsigned IDC_AC_HANDLING_ON = 1324;
constexpr unsigned IDC_AC_HANDLING = 1325;
constexpr unsigned IDC_AC_PTZ = 1326;
constexpr unsigned IDC_AC_IN_COPY_TO = 1168;
constexpr unsigned IDC_AC_IN_COPY = 8;
constexpr unsigned IDC_AC_IN_OK = 7;
constexpr unsigned IDC_AC_IN_IP = 1138;
constexpr unsigned IDC_AC_IN_IP_CHAN = 1139;
constexpr unsigned IDC_AC_OUT = 1181;
constexpr unsigned IDC_AC_OUT_DELAY = 1313;
constexpr unsigned IDC_AC_OUT_NAME = 1147;
constexpr unsigned IDC_AC_DAY = 1158;
constexpr unsigned IDC_AC_DAY_OK = 5;
constexpr unsigned IDC_AC_DAY_COPY_TO = 1157;
constexpr unsigned IDC_AC_DAY_COPY = 6;
constexpr unsigned IDC_AC_OUT_OK = 1365;
constexpr unsigned IDC_AC_OUT_COPY_TO = 1169;
constexpr unsigned IDC_AC_OUT_COPY = 10;
constexpr unsigned IDC_AC_OUT_IP = 1140;
constexpr unsigned IDC_AC_OUT_IP_CHAN = 1142;
constexpr unsigned IDC_AC_MANUAL_VALUE = 2141;
constexpr unsigned IDC_AC_MANUAL = 11;

// The handling dialog (template 197).
constexpr unsigned IDC_AH_DAY = 1156;
constexpr unsigned IDC_AH_COPY_TO = 1157;
constexpr unsigned IDC_AH_DAY_OK = 3;
constexpr unsigned IDC_AH_DAY_COPY = 4;
constexpr unsigned IDC_AH_OUT_TREE = 1121;
constexpr unsigned IDC_AH_RECORD_TREE = 1122;
constexpr unsigned IDC_AH_OUTPUTS_ON = 1185;
constexpr unsigned IDC_AH_OK = 7;
constexpr unsigned IDC_AH_EXIT = 9;

// The PTZ linkage dialog (template 198).
constexpr unsigned IDC_AP_CHANNEL = 1326;
constexpr unsigned IDC_AP_PRESET_ON = 1186;
constexpr unsigned IDC_AP_CRUISE_ON = 1187;
constexpr unsigned IDC_AP_TRACK_ON = 1188;
constexpr unsigned IDC_AP_PRESET = 1330;
constexpr unsigned IDC_AP_CRUISE = 1331;
constexpr unsigned IDC_AP_TRACK = 1332;
constexpr unsigned IDC_AP_PRESET_SPIN = 1002;
constexpr unsigned IDC_AP_CRUISE_SPIN = 1178;
constexpr unsigned IDC_AP_TRACK_SPIN = 1179;
constexpr unsigned IDC_AP_OK = 1368;
constexpr unsigned IDC_AP_CANCEL = 1346;
