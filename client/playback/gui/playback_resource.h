// Dialog and control IDs of the playback pane, its pages and the device log search.
//
// Templates, controls and commands whose numbers the client has always had keep them (they sit
// among the shell's). Numbers this folder picks for itself come from 4000-4999, so they never
// meet another subsystem's; platform/mfc refuses a second template with an ID already taken.
#pragma once

#include <win/messages.h>

constexpr unsigned IDD_DLG_PLAYBACK = 200;
constexpr unsigned IDD_DLG_PLAY_REMOTE_FILE = 201;
constexpr unsigned IDD_DLG_PLAY_REMOTE_TIME = 202;
constexpr unsigned IDD_DLG_PLAY_LOCAL_FILE = 203;
constexpr unsigned IDD_DLG_PLAY_EVENT = 485;

// Container 200.
constexpr unsigned IDC_PB_TAB_PLAYBACK = 1051;

// Remote-file page 201: search and download.
constexpr unsigned IDC_PB_COMBO_CHANNEL = 1277;
constexpr unsigned IDC_PB_DATE_START = 1202;
constexpr unsigned IDC_PB_TIME_START = 1203;
constexpr unsigned IDC_PB_DATE_STOP = 1204;
constexpr unsigned IDC_PB_TIME_STOP = 1205;
constexpr unsigned IDC_PB_COMBO_FILE_TYPE = 1236;
constexpr unsigned IDC_PB_COMBO_LOCK_STATE = 1134;
constexpr unsigned IDC_PB_CHK_BY_CARD = 1494;
constexpr unsigned IDC_PB_STATIC_CARD = 1338;
constexpr unsigned IDC_PB_EDIT_CARD = 1339;
constexpr unsigned IDC_PB_LIST_FILES = 1206;
constexpr unsigned IDC_PB_STATIC_SEARCHING = 1207;
constexpr unsigned IDC_PB_BTN_SEARCH = 1208;
constexpr unsigned IDC_PB_BTN_DOWNLOAD = 1209;
constexpr unsigned IDC_PB_PROGRESS_DOWNLOAD = 1222;
constexpr unsigned IDC_PB_STATIC_DOWNLOAD = 1223;
constexpr unsigned IDC_PB_BTN_LOCK = 1075;
constexpr unsigned IDC_PB_EDIT_OFFSET = 1172;
constexpr unsigned IDC_PB_EDIT_FILE_SIZE = 1175;
constexpr unsigned IDC_PB_EDIT_FILE_NAME = 1176;
constexpr unsigned IDC_PB_STATIC_FILE_SIZE = 1173;
constexpr unsigned IDC_PB_STATIC_OFFSET = 1174;
// Playback.
constexpr unsigned IDC_PB_STATIC_VIDEO = 1210;
constexpr unsigned IDC_PB_SLIDER_PROGRESS = 1211;
constexpr unsigned IDC_PB_BTN_PLAY = 1212;
constexpr unsigned IDC_PB_BTN_STOP = 1213;
constexpr unsigned IDC_PB_BTN_SLOW = 1214;
constexpr unsigned IDC_PB_BTN_FAST = 1215;
constexpr unsigned IDC_PB_BTN_CAPTURE = 1216;
constexpr unsigned IDC_PB_BTN_STEP = 1218;
constexpr unsigned IDC_PB_BTN_SOUND = 1219;
constexpr unsigned IDC_PB_SLIDER_VOLUME = 1220;
constexpr unsigned IDC_PB_STATIC_PLAY_TIME = 1221;
constexpr unsigned IDC_PB_BTN_SAVE = 2;
constexpr unsigned IDC_PB_BTN_STOP_SAVE = 1454;
constexpr unsigned IDC_PB_BTN_TO_START = 1496;

// Timers of the remote-file page.
constexpr unsigned kPlayTimer = 8;
constexpr unsigned kDownloadTimer = 9;

// The search worker's "results queued" to its page.
constexpr UINT WM_SEARCH_RESULTS = WM_USER + 4001;
