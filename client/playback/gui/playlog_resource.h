// Dialog and control IDs of the device log search and the local record file page. Numbers the
// client has always had keep them (they may repeat on other templates, as control IDs do); the
// ones these two pick for themselves come from 4500-4999.
#pragma once

#include "playback_resource.h"

constexpr unsigned IDD_DLG_LOG_SEARCH = 252;

// Log search 252.
constexpr unsigned IDC_LOG_STATIC_DEVICE_NAME = 1294;
constexpr unsigned IDC_LOG_STATIC_DEVICE_IP = 1296;
constexpr unsigned IDC_LOG_COMBO_MODE = 1431;
constexpr unsigned IDC_LOG_COMBO_MAJOR = 1237;
constexpr unsigned IDC_LOG_COMBO_MINOR = 1238;
constexpr unsigned IDC_LOG_DATE_START = 1202;
constexpr unsigned IDC_LOG_TIME_START = 1203;
constexpr unsigned IDC_LOG_DATE_STOP = 1204;
constexpr unsigned IDC_LOG_TIME_STOP = 1205;
constexpr unsigned IDC_LOG_CHK_SMART = 1327;
constexpr unsigned IDC_LOG_LIST = 1012;
constexpr unsigned IDC_LOG_BTN_SEARCH = 4;
constexpr unsigned IDC_LOG_BTN_EXIT = 1001;
constexpr unsigned IDC_LOG_STATIC_STATUS = 1161;
// Labels of 252 (no handler reads them).
constexpr unsigned IDC_LOG_LABEL_NAME = 4500;
constexpr unsigned IDC_LOG_LABEL_IP = 4501;
constexpr unsigned IDC_LOG_LABEL_MODE = 4502;
constexpr unsigned IDC_LOG_LABEL_MAJOR = 4503;
constexpr unsigned IDC_LOG_LABEL_MINOR = 4504;
constexpr unsigned IDC_LOG_LABEL_START = 4505;
constexpr unsigned IDC_LOG_LABEL_STOP = 4506;

// Local record file page 203 (beside the play controls it shares with page 201).
constexpr unsigned IDC_LF_COMBO_FILE_TYPE = 1236;
constexpr unsigned IDC_LF_CHK_ALL_FILES = 1327;
constexpr unsigned IDC_LF_LIST_FILES = 1237;
constexpr unsigned IDC_LF_BTN_SEARCH = 1225;
constexpr unsigned IDC_LF_BTN_DELETE = 1223;
constexpr unsigned IDC_LF_BTN_DELETE_ALL = 1224;
constexpr unsigned IDC_LF_BTN_STEP_BACK = 1217;
constexpr unsigned IDC_LF_LABEL_TYPE = 4510;
constexpr unsigned IDC_LF_LABEL_START = 4511;
constexpr unsigned IDC_LF_LABEL_STOP = 4512;

// Timer 7 of the local record file page: played time and the end of the file.
constexpr unsigned kLocalPlayTimer = 7;
// The log search worker's "results queued" to its dialog.
constexpr UINT WM_LOG_SEARCH_RESULTS = WM_USER + 4501;
