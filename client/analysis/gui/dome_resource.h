// Dialog and control IDs of the dome, scene, master-slave ("LF") and keyword dialogs. Templates
// and controls keep the numbers the client has always given them; numbers picked here come from
// 3100-3399.
#pragma once

constexpr unsigned IDD_DLG_VCA_SCENE_CFG = 492;
constexpr unsigned IDD_DLG_DOME_TRACK_CFG = 493;
constexpr unsigned IDD_DLG_LF_CFG = 336;
constexpr unsigned IDD_DLG_BEHAVIOR_KEY = 332;

// --- the scene rule dialog (492) ---
constexpr int IDC_EDIT_SCENE_ID = 1269;
constexpr int IDC_EDIT_SCENE_NAME = 1270;
constexpr int IDC_BTN_GET_SCENE_PTZ = 1271;
constexpr int IDC_BTN_SCENE_PTZ_CTRL = 1272;
constexpr int IDC_BTN_TRACK_SWITCH = 1273;
constexpr int IDC_BTN_DOME_TRACK_CFG = 1266;

// --- the dome tracking dialog (493); its preview is 1855, its PTZ buttons those of 494 ---
constexpr int IDC_BTN_DOME_PREVIEW = 1013;
constexpr int IDC_RADIO_ALARM_TRACK = 1214;
constexpr int IDC_RADIO_TARGET_TRACK = 1215;
constexpr int IDC_CHK_CALIBRATION = 1267;
constexpr int IDC_BTN_SET_CALIBRATION = 1229;

// --- the master-slave calibration dialog (336) ---
constexpr int IDC_EDIT_MASTER_CHAN = 1200;
constexpr int IDC_EDIT_SLAVE_CHAN = 1198;
constexpr int IDC_PIC_MASTER = 1230;
constexpr int IDC_PIC_SLAVE = 1856;
constexpr int IDC_EDIT_POINT_X = 1231;
constexpr int IDC_EDIT_POINT_Y = 1232;
constexpr int IDC_CHK_LF_ENABLE = 1327;
constexpr int IDC_CMB_POINT_COUNT = 1216;
constexpr int IDC_CMB_POINT_INDEX = 1098;
constexpr int IDC_RADIO_MANUAL = 1213;
constexpr int IDC_BTN_ADD_POINT = 1075;
constexpr int IDC_BTN_LF_OK = 1238;
constexpr int IDC_BTN_MASTER_PREVIEW = 1013;
constexpr int IDC_BTN_SLAVE_PREVIEW = 1014;

// --- the keyword dialog (332) ---
constexpr int IDC_EDIT_KEY = 1235;
constexpr int IDC_EDIT_KEY_VALUE = 1231;
constexpr int IDC_CMB_KEY_NAME = 1230;
constexpr int IDC_BTN_GET_KEY = 1075;
