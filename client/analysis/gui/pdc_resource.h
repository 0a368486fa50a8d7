// Dialog and control IDs of the people-counting dialogs: the rule dialog (330), the calibration
// (331) and the people-flow query (491) with the numbers the client has always given their
// controls; private messages and the numbers this folder picks from 3700-3999.
#pragma once

#include "analysis_resource.h"

constexpr unsigned IDD_DLG_PDC_CALIBRATION = 331;
constexpr unsigned IDD_DLG_PDC_SEARCH = 491;

// Private messages: the draw callback's boxes and the flow worker's queue, taken on the GUI thread.
constexpr unsigned WM_PDC_PROMPT = 0x0400 + 0x2B0;  // WM_USER + 0x2B0
constexpr unsigned WM_PDC_SEARCH = 0x0400 + 0x2B1;

// --- the rule dialog (330) ---
constexpr int IDC_PDC_CMB_CHAN = 1240;
constexpr int IDC_PDC_CHK_RULE_ENABLE = 1327;
constexpr int IDC_PDC_BTN_DRAW_POLYGON = 1238;
constexpr int IDC_PDC_BTN_DRAW_DIRECTION = 1239;
constexpr int IDC_PDC_BTN_SET_RULE = 1231;
constexpr int IDC_PDC_BTN_CALIBRATION = 1241;
constexpr int IDC_PDC_CHK_VCA_ENABLE = 1331;
constexpr int IDC_PDC_CMB_VCA_TYPE = 1232;
constexpr int IDC_PDC_CMB_STREAM_WITH_VCA = 1234;
constexpr int IDC_PDC_BTN_SET_VCA_CTRL = 4;
constexpr int IDC_PDC_IP_DVR = 1226;
constexpr int IDC_PDC_EDIT_DVR_PORT = 1233;
constexpr int IDC_PDC_EDIT_DVR_CHAN = 1235;
constexpr int IDC_PDC_EDIT_USER = 1190;
constexpr int IDC_PDC_EDIT_PASSWORD = 1237;
constexpr int IDC_PDC_CMB_PROTOCOL = 1236;
constexpr int IDC_PDC_CMB_STREAM_TYPE = 1098;
constexpr int IDC_PDC_CHK_STREAM_SERVER = 1329;
constexpr int IDC_PDC_IP_SERVER = 1223;
constexpr int IDC_PDC_EDIT_SERVER_PORT = 1102;
constexpr int IDC_PDC_CMB_SERVER_PROTOCOL = 1225;
constexpr int IDC_PDC_BTN_SET_SOURCE = 1243;
constexpr int IDC_PDC_BTN_FLOW_QUERY = 1242;
constexpr int IDC_PDC_BTN_RESET = 1249;
constexpr int IDC_PDC_PREVIEW = 1855;

// --- the calibration (331) ---
constexpr int IDC_PDC_CHK_VERIFY = 1327;
constexpr int IDC_PDC_CHK_DRAW = 1328;
constexpr int IDC_PDC_PICTURE = 1235;
constexpr int IDC_PDC_BTN_SET_CALIBRATION = 1229;
constexpr int IDC_PDC_BTN_RECAPTURE = 1233;

// --- the people-flow query (491) ---
constexpr int IDC_PDC_DATE_START = 1244;
constexpr int IDC_PDC_TIME_START = 1245;
constexpr int IDC_PDC_DATE_END = 1246;
constexpr int IDC_PDC_TIME_END = 1247;
constexpr int IDC_PDC_LIST_FLOW = 1248;
constexpr int IDC_PDC_STATIC_STATE = 1161;
constexpr int IDC_PDC_BTN_SEARCH = 4;
constexpr int IDC_PDC_BTN_EXIT = 1001;
