// Dialog and control IDs of the analyser box dialogs (rules by time slot, stream plan) and the
// cash-machine detection dialog. Controls keep the numbers the client has always had; those
// shared with the behaviour rule dialog come from analysis_resource.h.
#pragma once

#include "analysis_resource.h"

constexpr unsigned IDD_DLG_VCA_ANALYZER_CFG = 484;
constexpr unsigned IDD_DLG_VCA_STREAM_PLAN = 487;
constexpr unsigned IDD_DLG_FACE_RECOGNITION = 337;

// --- the analyser rule dialog (484) ---
constexpr int IDC_CMB_VORN_ATM_MODE = 1235;
constexpr int IDC_EDIT_VORN_PLATE_NUM = 1223;
constexpr int IDC_CHK_VORN_PIC_UPLOAD = 1524;
constexpr int IDC_BTN_VORN_PIC_OK = 1217;
constexpr int IDC_CMB_VORN_DAY = 1156;
constexpr int IDC_CMB_VORN_SEGMENT = 1213;
constexpr int IDC_STATIC_VORN_TIME = 1225;
constexpr int IDC_STATIC_VORN_DEVICE = 1227;
constexpr int IDC_BTN_VORN_STREAM_PLAN = 1215;
constexpr int IDC_CMB_VORN_DIRECTION = 1222;
constexpr int IDC_STATIC_VORN_STICKER_HINT = 1212;
constexpr int IDC_STATIC_VORN_CARD_HINT = 1221;
constexpr int IDC_BTN_VORN_RULE_OK = 1216;
constexpr int IDC_CMB_VORN_COPY_DAY = 1157;
constexpr int IDC_BTN_VORN_COPY = 1226;
constexpr int IDC_BTN_VORN_MASK = 1236;
constexpr int IDC_BTN_VORN_ENTER = 1206;
constexpr int IDC_BTN_VORN_SEND = 1219;

// --- the stream plan dialog (487) ---
constexpr int IDC_CMB_PLAN_DAY = 1156;
constexpr int IDC_CMB_PLAN_SEGMENT = 1213;
constexpr int IDC_EDIT_PLAN_START_HOUR = 1162;
constexpr int IDC_EDIT_PLAN_START_MIN = 1119;
constexpr int IDC_EDIT_PLAN_STOP_HOUR = 1120;
constexpr int IDC_EDIT_PLAN_STOP_MIN = 1121;
constexpr int IDC_CHK_PLAN_SERVER = 1327;
constexpr int IDC_IP_PLAN_SERVER = 1223;
constexpr int IDC_EDIT_PLAN_SERVER_PORT = 1102;
constexpr int IDC_CMB_PLAN_SERVER_TRANSPORT = 1225;
constexpr int IDC_IP_PLAN_DEVICE = 1226;
constexpr int IDC_EDIT_PLAN_DEVICE_PORT = 1231;
constexpr int IDC_EDIT_PLAN_CHANNEL = 1232;
constexpr int IDC_CMB_PLAN_TRANSPORT = 1233;
constexpr int IDC_CMB_PLAN_STREAM = 1098;
constexpr int IDC_EDIT_PLAN_USER = 1190;
constexpr int IDC_EDIT_PLAN_PASSWORD = 1235;
constexpr int IDC_BTN_PLAN_OK = 1075;
constexpr int IDC_BTN_PLAN_EXIT = 1450;

// --- the cash-machine detection dialog (337) ---
constexpr int IDC_CHK_ATM_ROW_ENABLE = 1327;  // + row 0..3
constexpr int IDC_CMB_ATM_ROW_TYPE = 1098;    // + row 0..3
constexpr int kAtmRowModeIds[4] = {1252, 1253, 1256, 1258};
constexpr int kAtmRowStreamIds[4] = {1254, 1255, 1257, 1259};
constexpr int IDC_BTN_ATM_SET_CTRL = 1260;
constexpr int IDC_CMB_ATM_AREA_TYPE = 1264;
constexpr int IDC_BTN_ATM_SET_RULE = 1250;
