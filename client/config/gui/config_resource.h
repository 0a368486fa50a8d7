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

// The device page.
constexpr unsigned IDC_DC_NAME = 5100;
constexpr unsigned IDC_DC_REMOTE_ID = 5101;
constexpr unsigned IDC_DC_RECYCLE = 5102;
constexpr unsigned IDC_DC_SERIAL = 5103;
constexpr unsigned IDC_DC_SOFTWARE_VERSION = 5104;
constexpr unsigned IDC_DC_DSP_VERSION = 5105;
constexpr unsigned IDC_DC_PANEL_VERSION = 5106;
constexpr unsigned IDC_DC_HARDWARE_VERSION = 5107;
constexpr unsigned IDC_DC_ALARM_IN = 5108;
constexpr unsigned IDC_DC_ALARM_OUT = 5109;
constexpr unsigned IDC_DC_DISKS = 5110;
constexpr unsigned IDC_DC_TYPE = 5111;
constexpr unsigned IDC_DC_CHANNELS = 5112;
constexpr unsigned IDC_DC_IP = 5113;
constexpr unsigned IDC_DC_MASK = 5114;
constexpr unsigned IDC_DC_INTERFACE = 5115;
constexpr unsigned IDC_DC_PORT = 5116;
constexpr unsigned IDC_DC_MTU = 5117;
constexpr unsigned IDC_DC_MAC = 5118;
constexpr unsigned IDC_DC_ALARM_HOST_IP = 5119;
constexpr unsigned IDC_DC_ALARM_HOST_PORT = 5120;
constexpr unsigned IDC_DC_DHCP = 5121;
constexpr unsigned IDC_DC_DNS1 = 5122;
constexpr unsigned IDC_DC_DNS2 = 5123;
constexpr unsigned IDC_DC_PRIVATE_DOMAIN = 5124;
constexpr unsigned IDC_DC_HTTP_PORT = 5125;
constexpr unsigned IDC_DC_MULTICAST = 5126;
constexpr unsigned IDC_DC_GATEWAY = 5127;
constexpr unsigned IDC_DC_SCALE_LABEL = 5128;
constexpr unsigned IDC_DC_SCALE_MAJOR_LABEL = 5129;
constexpr unsigned IDC_DC_SCALE_MINOR_LABEL = 5130;
constexpr unsigned IDC_DC_SCALE_MAJOR = 5131;
constexpr unsigned IDC_DC_SCALE_MINOR = 5132;
constexpr unsigned IDC_DC_ADVANCED_NET = 5133;
constexpr unsigned IDC_DC_NET_DISK = 5134;
constexpr unsigned IDC_DC_DST = 5135;
constexpr unsigned IDC_DC_RTSP = 5136;
constexpr unsigned IDC_DC_TALK_CODEC = 5137;
constexpr unsigned IDC_DC_WIFI = 5138;
constexpr unsigned IDC_DC_CCD = 5139;
constexpr unsigned IDC_DC_DECODER_DNS = 5140;
constexpr unsigned IDC_DC_APPLY = 5141;

// The exception page.
constexpr unsigned IDC_EX_TYPE = 5200;
constexpr unsigned IDC_EX_MONITOR = 5201;
constexpr unsigned IDC_EX_SOUND = 5202;
constexpr unsigned IDC_EX_UPLOAD = 5203;
constexpr unsigned IDC_EX_ALARM_OUT = 5204;
constexpr unsigned IDC_EX_EMAIL = 5205;
constexpr unsigned IDC_EX_TREE = 5206;
constexpr unsigned IDC_EX_APPLY = 5207;

// The user page.
constexpr unsigned IDC_UC_USER = 5300;
constexpr unsigned IDC_UC_NAME = 5301;
constexpr unsigned IDC_UC_PASSWORD = 5302;
constexpr unsigned IDC_UC_CONFIRM = 5303;
constexpr unsigned IDC_UC_IP = 5304;
constexpr unsigned IDC_UC_MAC0 = 5305;  // .. 5310, one per MAC byte
constexpr unsigned IDC_UC_PRIORITY = 5311;
constexpr unsigned IDC_UC_LOCAL_TYPE = 5312;
constexpr unsigned IDC_UC_REMOTE_TYPE = 5313;
constexpr unsigned IDC_UC_LOCAL_TREE = 5314;
constexpr unsigned IDC_UC_REMOTE_TREE = 5315;
constexpr unsigned IDC_UC_APPLY = 5316;
constexpr unsigned IDC_UC_LOCAL_CHANNELS = 5317;
constexpr unsigned IDC_UC_REMOTE_CHANNELS = 5318;
constexpr unsigned IDC_UC_LOCAL_RIGHT0 = 5320;   // .. 5329, entry bytes 48..57
constexpr unsigned IDC_UC_REMOTE_RIGHT0 = 5330;  // .. 5343, entry bytes 80..93

// The device page's settings dialogs.
constexpr unsigned IDD_DLG_NET_DISK_CFG = 275;
constexpr unsigned IDD_DLG_DST_CONFIG = 307;
constexpr unsigned IDD_DLG_RTSP_CFG = 312;
constexpr unsigned IDD_DLG_TALK_CODEC_TYPE = 318;
constexpr unsigned IDD_DLG_CCD_PARAM = 145;
constexpr unsigned IDD_DLG_MAT_DEC_DNS_CFG = 272;
constexpr unsigned IDD_DLG_ADVANCE_NET_CONFIG = 280;
constexpr unsigned IDD_DLG_EMAIL_ADD_RECEIVER = 271;
constexpr unsigned IDD_DLG_WIFI_CFG = 319;
constexpr unsigned IDC_DS_OK = 5400;  // each dialog's confirm button
constexpr unsigned IDC_DS_EXIT = 5401;
constexpr unsigned IDC_ND_DISK = 5410;
constexpr unsigned IDC_ND_IP = 5411;
constexpr unsigned IDC_ND_PATH = 5412;
constexpr unsigned IDC_DST_ENABLE = 5420;
constexpr unsigned IDC_DST_OFFSET = 5421;
constexpr unsigned IDC_DST_START0 = 5422;  // .. 5426: month, week, weekday, hour, minute
constexpr unsigned IDC_DST_STOP0 = 5427;   // .. 5431
constexpr unsigned IDC_RTSP_PORT = 5440;
constexpr unsigned IDC_TALK_CODEC = 5445;
constexpr unsigned IDC_CCD_VALUE0 = 5450;  // .. 5454: brightness, contrast, sharpness, saturation, gain
constexpr unsigned IDC_CCD_GET = 5455;
constexpr unsigned IDC_MDD_DNS1 = 5460;
constexpr unsigned IDC_MDD_DNS2 = 5461;

// The advanced network dialog and its receiver dialog.
constexpr unsigned IDC_AN_PPPOE_ON = 5500;
constexpr unsigned IDC_AN_PPPOE_USER = 5501;
constexpr unsigned IDC_AN_PPPOE_PASSWORD = 5502;
constexpr unsigned IDC_AN_PPPOE_CONFIRM = 5503;
constexpr unsigned IDC_AN_PPPOE_ADDRESS = 5504;
constexpr unsigned IDC_AN_PPPOE_OK = 5505;
constexpr unsigned IDC_AN_NTP_ON = 5510;
constexpr unsigned IDC_AN_NTP_SERVER = 5511;
constexpr unsigned IDC_AN_NTP_INTERVAL = 5512;
constexpr unsigned IDC_AN_NTP_HOURS = 5513;
constexpr unsigned IDC_AN_NTP_MINUTES = 5514;
constexpr unsigned IDC_AN_NTP_PORT = 5515;
constexpr unsigned IDC_AN_NTP_OK = 5516;
constexpr unsigned IDC_AN_DDNS_ON = 5520;
constexpr unsigned IDC_AN_DDNS_TYPE = 5521;
constexpr unsigned IDC_AN_DDNS_USER = 5522;
constexpr unsigned IDC_AN_DDNS_PASSWORD = 5523;
constexpr unsigned IDC_AN_DDNS_CONFIRM = 5524;
constexpr unsigned IDC_AN_DDNS_DEVICE_DOMAIN = 5525;
constexpr unsigned IDC_AN_DDNS_SERVER_DOMAIN = 5526;
constexpr unsigned IDC_AN_DDNS_PORT = 5527;
constexpr unsigned IDC_AN_DDNS_OK = 5528;
constexpr unsigned IDC_AN_MAIL_ACCOUNT = 5530;
constexpr unsigned IDC_AN_MAIL_PASSWORD = 5531;
constexpr unsigned IDC_AN_MAIL_CONFIRM = 5532;
constexpr unsigned IDC_AN_MAIL_SENDER = 5533;
constexpr unsigned IDC_AN_MAIL_ADDRESS = 5534;
constexpr unsigned IDC_AN_MAIL_SMTP = 5535;
constexpr unsigned IDC_AN_MAIL_POP3 = 5536;
constexpr unsigned IDC_AN_MAIL_RECEIVERS = 5537;
constexpr unsigned IDC_AN_MAIL_ADD = 5538;
constexpr unsigned IDC_AN_MAIL_DELETE = 5539;
constexpr unsigned IDC_AN_MAIL_ATTACH = 5540;
constexpr unsigned IDC_AN_MAIL_AUTH = 5541;
constexpr unsigned IDC_AN_MAIL_INTERVAL = 5542;
constexpr unsigned IDC_AN_MAIL_SSL = 5543;
constexpr unsigned IDC_AN_MAIL_SMTP_PORT = 5544;
constexpr unsigned IDC_AN_MAIL_OK = 5545;
constexpr unsigned IDC_AN_MAIL_TEST = 5546;
constexpr unsigned IDC_AN_SAVE = 5547;
constexpr unsigned IDC_AR_NAME = 5550;
constexpr unsigned IDC_AR_ADDRESS = 5551;

// The wireless dialog.
constexpr unsigned IDC_WF_AP_LIST = 5600;
constexpr unsigned IDC_WF_AP_COUNT = 5601;
constexpr unsigned IDC_WF_REFRESH = 5602;
constexpr unsigned IDC_WF_IP = 5603;
constexpr unsigned IDC_WF_MASK = 5604;
constexpr unsigned IDC_WF_MAC = 5605;
constexpr unsigned IDC_WF_DHCP = 5606;
constexpr unsigned IDC_WF_AUTO = 5607;
constexpr unsigned IDC_WF_DNS1 = 5608;
constexpr unsigned IDC_WF_DNS2 = 5609;
constexpr unsigned IDC_WF_THIRD = 5610;
constexpr unsigned IDC_WF_SSID = 5611;
constexpr unsigned IDC_WF_WORK_MODE = 5612;
constexpr unsigned IDC_WF_PORT_MODE = 5613;
constexpr unsigned IDC_WF_SECURITY = 5614;
constexpr unsigned IDC_WF_WEP_HINT = 5615;
constexpr unsigned IDC_WF_WEP_GROUP = 5616;
constexpr unsigned IDC_WF_AUTH_LABEL = 5617;
constexpr unsigned IDC_WF_AUTH = 5618;
constexpr unsigned IDC_WF_KEY_LENGTH_LABEL = 5619;
constexpr unsigned IDC_WF_KEY_LENGTH = 5620;
constexpr unsigned IDC_WF_KEY_TYPE_LABEL = 5621;
constexpr unsigned IDC_WF_KEY_TYPE = 5622;
constexpr unsigned IDC_WF_ACTIVE_KEY = 5623;
constexpr unsigned IDC_WF_KEY_LABEL0 = 5624;  // .. 5627
constexpr unsigned IDC_WF_KEY0 = 5628;        // .. 5631
constexpr unsigned IDC_WF_WPA_HINT = 5632;
constexpr unsigned IDC_WF_WPA_LENGTH_LABEL = 5633;
constexpr unsigned IDC_WF_WPA_LENGTH = 5634;
constexpr unsigned IDC_WF_WPA_KEY_LABEL = 5635;
constexpr unsigned IDC_WF_WPA_KEY = 5636;
constexpr unsigned IDC_WF_SAVE = 5637;
