// Template and control IDs of the device tools: the front panel, JPEG capture on the device, time
// sync and arming of checked devices, configuration files and firmware upgrade. Templates and the
// controls the client has always numbered keep their numbers; the others come from 5800-5999.
#pragma once

constexpr unsigned IDD_DLG_REMOTE_KEY = 259;
constexpr unsigned IDD_DLG_JPEG_SNATCH = 267;
constexpr unsigned IDD_DLG_FORTIFY = 477;
constexpr unsigned IDD_DLG_CHECK_TIME = 478;
constexpr unsigned IDD_DLG_CONFIG_FILE = 481;
constexpr unsigned IDD_DLG_UPGRADE = 254;

// Front panel (259): the key buttons are 5800 + their position in the key table, the PTZ radios
// 1445.. in table order.
constexpr unsigned IDC_RK_FIRST_KEY = 5800;
constexpr unsigned IDC_RK_FIRST_PTZ = 1445;
constexpr unsigned IDC_RK_PTZ_START = 5840;
constexpr unsigned IDC_RK_PTZ_STOP = 5841;
constexpr unsigned IDC_RK_LOCK = 5842;
constexpr unsigned IDC_RK_UNLOCK = 5843;
constexpr unsigned IDC_RK_EXIT = 5844;

// JPEG capture (267).
constexpr unsigned IDC_JS_SIZE = 1173;
constexpr unsigned IDC_JS_QUALITY = 1174;
constexpr unsigned IDC_JS_CAPTURE = 5850;
constexpr unsigned IDC_JS_CANCEL = 5851;

// Time sync (478) and arming (477).
constexpr unsigned IDC_CT_DATE = 1156;
constexpr unsigned IDC_CT_TIME = 1157;
constexpr unsigned IDC_CT_TREE = 5860;
constexpr unsigned IDC_CT_CHECK = 5861;
constexpr unsigned IDC_CT_EXIT = 5862;
constexpr unsigned IDC_FT_TREE = 5865;
constexpr unsigned IDC_FT_ARM = 5866;
constexpr unsigned IDC_FT_EXIT = 5867;

// Configuration files (481).
constexpr unsigned IDC_CF_TREE = 1002;
constexpr unsigned IDC_CF_DEVICE = 1102;
constexpr unsigned IDC_CF_EXPORT_NAME = 1170;
constexpr unsigned IDC_CF_EXPORT = 1168;
constexpr unsigned IDC_CF_IMPORT_FILE = 1171;
constexpr unsigned IDC_CF_BROWSE = 1317;
constexpr unsigned IDC_CF_IMPORT = 1169;
constexpr unsigned IDC_CF_EXIT = 1001;

// Firmware upgrade (254).
constexpr unsigned IDC_UG_NET_ENV = 1163;
constexpr unsigned IDC_UG_SET_ENV = 1075;
constexpr unsigned IDC_UG_FILE = 1316;
constexpr unsigned IDC_UG_BROWSE = 1317;
constexpr unsigned IDC_UG_STATUS = 1320;
constexpr unsigned IDC_UG_PROGRESS = 1153;
constexpr unsigned IDC_UG_UPGRADE = 1318;
constexpr unsigned IDC_UG_EXIT = 1319;
constexpr unsigned kUpgradeTimer = 6;
