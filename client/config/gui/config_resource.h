// Dialog and control IDs of the device configuration and maintenance dialogs.
//
// Templates, controls and commands whose numbers the client has always had keep them (they sit
// among the shell's). Numbers this folder picks for itself come from 5000-5999, so they never
// meet another subsystem's; platform/mfc refuses a second template with an ID already taken.
#pragma once

constexpr unsigned IDD_DLG_REMOTE_CFG = 168;
constexpr unsigned IDD_DLG_HARDDISK_CFG = 286;
constexpr unsigned IDD_DLG_IP_ACCESS = 295;

// The remote-configuration host.
constexpr unsigned IDC_TAB_REMOTE_CFG = 1102;
constexpr unsigned IDC_BTN_RESTORE_DEFAULT = 6;
constexpr unsigned IDC_BTN_SAVE_PARAM = 1049;
constexpr unsigned IDC_BTN_REBOOT = 5;
constexpr unsigned IDC_BTN_REFRESH = 7;

// Its pages (the decoder page, 292, is client/decoder's).
constexpr unsigned IDD_SUB_DLG_DEVICE_CFG = 169;
constexpr unsigned IDD_SUB_DLG_CHAN_CFG = 171;
constexpr unsigned IDD_SUB_DLG_SERIAL_CFG = 173;
constexpr unsigned IDD_SUB_DLG_ALARM_CFG = 186;
constexpr unsigned IDD_SUB_DLG_EXCEPTION_CFG = 188;
constexpr unsigned IDD_SUB_DLG_ATM_INFO_CFG = 189;
constexpr unsigned IDD_SUB_DLG_USER_CFG = 190;

// The channel page.
constexpr unsigned IDC_CC_CHANNEL = 1145;
constexpr unsigned IDC_CC_NAME = 1106;
constexpr unsigned IDC_CC_VIEW = 1074;
constexpr unsigned IDC_CC_STREAM_TYPE = 1149;
constexpr unsigned IDC_CC_RESOLUTION = 1146;
constexpr unsigned IDC_CC_BITRATE_TYPE = 1150;
constexpr unsigned IDC_CC_QUALITY = 1148;
constexpr unsigned IDC_CC_FRAME_RATE = 1147;
constexpr unsigned IDC_CC_MAX_BITRATE = 1151;
constexpr unsigned IDC_CC_BP = 1514;
constexpr unsigned IDC_CC_VIDEO_ENC = 1165;
constexpr unsigned IDC_CC_AUDIO_ENC = 1166;
constexpr unsigned IDC_CC_CUSTOM_KBPS = 1466;
constexpr unsigned IDC_CC_IFRAME = 1512;
constexpr unsigned IDC_CC_EVENT_COMPRESSION = 1167;
constexpr unsigned IDC_CC_SAVE_COMPRESSION = 1075;
constexpr unsigned IDC_CC_RECORD_ON = 1154;
constexpr unsigned IDC_CC_RECORD_SCHEDULE = 1155;
constexpr unsigned IDC_CC_RECORD_DELAY = 1107;
constexpr unsigned IDC_CC_PRE_RECORD = 1108;
constexpr unsigned IDC_CC_KEEP_DAYS = 1090;
constexpr unsigned IDC_CC_REDUNDANT = 1125;
constexpr unsigned IDC_CC_RECORD_AUDIO = 1126;
constexpr unsigned IDC_CC_MASK_ON = 1158;
constexpr unsigned IDC_CC_MASK_SET = 1159;
constexpr unsigned IDC_CC_MOTION_ON = 1161;
constexpr unsigned IDC_CC_MOTION_SET = 1156;
constexpr unsigned IDC_CC_TAMPER_ON = 1163;
constexpr unsigned IDC_CC_TAMPER_SET = 1162;
constexpr unsigned IDC_CC_VIDEO_LOSS_ON = 1153;
constexpr unsigned IDC_CC_VIDEO_LOSS_SET = 1164;
constexpr unsigned IDC_CC_SHOW_OSD = 1152;
constexpr unsigned IDC_CC_OSD_X = 1312;
constexpr unsigned IDC_CC_OSD_Y = 1313;
constexpr unsigned IDC_CC_SHOW_WEEK = 1160;
constexpr unsigned IDC_CC_OSD_ATTRIBUTE = 1314;
constexpr unsigned IDC_CC_DATE_FORMAT = 1315;
constexpr unsigned IDC_CC_HOUR_FORMAT = 1109;
constexpr unsigned IDC_CC_SHOW_NAME = 1157;
constexpr unsigned IDC_CC_NAME_X = 1307;
constexpr unsigned IDC_CC_NAME_Y = 1308;
constexpr unsigned IDC_CC_SHOW_STRING = 1497;
constexpr unsigned IDC_CC_SET_CHANNEL = 1363;
constexpr unsigned IDC_CC_COPY_TO = 1169;
constexpr unsigned IDC_CC_COPY = 1170;
