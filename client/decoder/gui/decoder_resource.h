// Dialog and control IDs of decoder management.
//
// Templates, controls and commands whose numbers the client has always had keep them (they sit
// among the shell's). Numbers this folder picks for itself come from 6000-6999, so they never
// meet another subsystem's; platform/mfc refuses a second template with an ID already taken.
#pragma once

// The decoder page of the remote-configuration host.
constexpr unsigned IDD_SUB_DLG_MAT_DEC_CFG = 292;
constexpr unsigned IDC_LIST_DEC_CHAN = 1682;    // decode channel of the enable group
constexpr unsigned IDC_LIST_DEC_CHAN2 = 1683;   // decode channel of the scaling group
constexpr unsigned IDC_LIST_DEC_OTHER = 1696;   // enable value
constexpr unsigned IDC_LIST_DEC_OTHER2 = 1697;  // scaling state
constexpr unsigned IDC_BTN_GET_ENABLE = 1693;
constexpr unsigned IDC_BTN_SET_ENABLE = 1694;
constexpr unsigned IDC_BTN_GET_SCALE = 1695;
constexpr unsigned IDC_BTN_SET_SCALE = 1698;
constexpr unsigned IDC_BTN_TRAN_CHAN = 1466;
constexpr unsigned IDC_BTN_DEC_CHAN_STATUS = 1468;
constexpr unsigned IDC_BTN_DYNAMIC_DECODE = 1469;
constexpr unsigned IDC_BTN_LOOP_DECODE = 1470;
constexpr unsigned IDC_BTN_REMOTE_PLAY = 1471;
constexpr unsigned IDC_BTN_PASSIVE_DECODE = 1472;
constexpr unsigned IDC_BTN_DISPLAY_CHAN = 1473;
constexpr unsigned IDC_BTN_UPLOAD_LOGO = 1075;
constexpr unsigned IDC_BTN_DEVICE_STATUS = 1450;
constexpr unsigned IDC_BTN_MATRIX_ROW = 1462;
constexpr unsigned IDC_BTN_MATRIX_COLUMN = 1463;
constexpr unsigned IDC_BTN_MANUAL_VIEW = 1465;
constexpr unsigned IDC_BTN_MATRIX_CENTER = 1467;

// Dynamic decoding.
constexpr unsigned IDD_DLG_MAT_DYNAMIC_DECODE = 276;
constexpr unsigned IDC_DYN_DEC_CHAN = 1681;
constexpr unsigned IDC_DYN_DEV_IP = 1433;
constexpr unsigned IDC_DYN_DEV_PORT = 1673;
constexpr unsigned IDC_DYN_DEV_CHAN = 1674;
constexpr unsigned IDC_DYN_USER = 1680;
constexpr unsigned IDC_DYN_PASSWORD = 1333;
constexpr unsigned IDC_DYN_STREAM = 1672;
constexpr unsigned IDC_DYN_TRANSPORT = 1233;
constexpr unsigned IDC_DYN_USE_SERVER = 1327;
constexpr unsigned IDC_DYN_SERVER_IP = 1191;
constexpr unsigned IDC_DYN_SERVER_PORT = 1192;
constexpr unsigned IDC_DYN_SERVER_TRANSPORT = 1193;
constexpr unsigned IDC_DYN_START = 1677;
constexpr unsigned IDC_DYN_STOP = 1678;

// Decoder device status.
constexpr unsigned IDD_DLG_MAT_DEC_DEVICE_STATUS = 325;
constexpr unsigned IDC_DS_DISPLAY_LIST = 1212;
constexpr unsigned IDC_DS_DEC_CHAN_LIST = 1213;
constexpr unsigned IDC_DS_ALARM_LIST = 1214;
constexpr unsigned IDC_DS_SUB_WINDOW_LIST = 1217;
constexpr unsigned IDC_DS_OUTPUT = 1218;
constexpr unsigned IDC_DS_TALK1 = 1224;
constexpr unsigned IDC_DS_TALK2 = 1225;
constexpr unsigned IDC_DS_REFRESH = 1075;

// Decode channel status.
constexpr unsigned IDD_DLG_MAT_DEC_CHAN_STATUS = 480;
constexpr unsigned IDC_CS_DEC_CHAN = 1666;
constexpr unsigned IDC_CS_DEV_IP = 1718;
constexpr unsigned IDC_CS_DEV_PORT = 1719;
constexpr unsigned IDC_CS_DEV_CHAN = 1720;
constexpr unsigned IDC_CS_USER = 1721;
constexpr unsigned IDC_CS_PASSWORD = 1722;
constexpr unsigned IDC_CS_TRANSPORT = 1732;
constexpr unsigned IDC_CS_STREAM = 1730;
constexpr unsigned IDC_CS_USE_SERVER = 1327;
constexpr unsigned IDC_CS_SERVER_IP = 1191;
constexpr unsigned IDC_CS_SERVER_PORT = 1192;
constexpr unsigned IDC_CS_SERVER_TRANSPORT = 1193;
constexpr unsigned IDC_CS_KIND = 1740;
constexpr unsigned IDC_CS_START_DATE = 1724;
constexpr unsigned IDC_CS_START_TIME = 1725;
constexpr unsigned IDC_CS_STOP_DATE = 1726;
constexpr unsigned IDC_CS_STOP_TIME = 1727;
constexpr unsigned IDC_CS_FILE = 1728;
constexpr unsigned IDC_CS_MODE = 1194;
constexpr unsigned IDC_CS_PASSIVE_TRANSPORT = 1203;
constexpr unsigned IDC_CS_PASSIVE_PORT = 1204;
constexpr unsigned IDC_CS_PASSIVE_KIND = 1198;
constexpr unsigned IDC_CS_LINK_STATE = 1739;
constexpr unsigned IDC_CS_COPY_RATE = 1741;
// Timers.
constexpr unsigned kDeviceStatusTimer = 0;
constexpr unsigned kChanStatusTimer = 1025;

// Cycle decoding.
constexpr unsigned IDD_DLG_MAT_LOOP_DECODE = 277;
constexpr unsigned IDC_LOOP_DEC_CHAN = 1682;
constexpr unsigned IDC_LOOP_TIME = 1684;
constexpr unsigned IDC_LOOP_ENTRY = 1685;
constexpr unsigned IDC_LOOP_ENTRY_ON = 1691;
constexpr unsigned IDC_LOOP_DEV_IP = 1686;
constexpr unsigned IDC_LOOP_DEV_PORT = 1687;
constexpr unsigned IDC_LOOP_USER = 1333;
constexpr unsigned IDC_LOOP_PASSWORD = 1334;
constexpr unsigned IDC_LOOP_DEV_CHAN = 1335;
constexpr unsigned IDC_LOOP_TRANSPORT = 1672;
constexpr unsigned IDC_LOOP_STREAM = 1113;
constexpr unsigned IDC_LOOP_USE_SERVER = 1327;
constexpr unsigned IDC_LOOP_SERVER_IP = 1191;
constexpr unsigned IDC_LOOP_SERVER_PORT = 1192;
constexpr unsigned IDC_LOOP_SERVER_TRANSPORT = 1193;
constexpr unsigned IDC_LOOP_STORE = 3;
constexpr unsigned IDC_LOOP_WRITE = 1688;
constexpr unsigned IDC_LOOP_SWITCH_CHAN = 1689;
constexpr unsigned IDC_LOOP_SWITCH = 1696;
constexpr unsigned IDC_LOOP_GET = 1462;
constexpr unsigned IDC_LOOP_GET_ALL = 1464;
constexpr unsigned IDC_LOOP_SET = 1463;

// Logo upload.
constexpr unsigned IDD_DLG_UPLOAD_LOGO = 322;
constexpr unsigned IDC_LOGO_DEC_CHAN = 1682;
constexpr unsigned IDC_LOGO_PATH = 1205;
constexpr unsigned IDC_LOGO_BROWSE = 1075;
constexpr unsigned IDC_LOGO_UPLOAD = 1450;
constexpr unsigned IDC_LOGO_SHOW = 1225;
constexpr unsigned IDC_LOGO_HIDE = 1226;
constexpr unsigned IDC_LOGO_EXIT = 1048;
constexpr unsigned IDC_LOGO_X = 1102;
constexpr unsigned IDC_LOGO_Y = 1103;
constexpr unsigned IDC_LOGO_FLASH = 1327;
constexpr unsigned IDC_LOGO_TRANSLUCENT = 1328;

// Transparent channels.
constexpr unsigned IDD_DLG_MAT_TRAN_CHAN_CFG = 479;
constexpr unsigned IDC_TRAN_LIST = 1227;
constexpr unsigned IDC_TRAN_ENABLE = 1636;
constexpr unsigned IDC_TRAN_LOCAL = 1637;
constexpr unsigned IDC_TRAN_REMOTE = 1638;
constexpr unsigned IDC_TRAN_IP = 1124;
constexpr unsigned IDC_TRAN_PORT = 1125;
constexpr unsigned IDC_TRAN_BAUD = 1174;
constexpr unsigned IDC_TRAN_DATA_BITS = 1175;
constexpr unsigned IDC_TRAN_STOP_BITS = 1117;
constexpr unsigned IDC_TRAN_PARITY = 1118;
constexpr unsigned IDC_TRAN_FLOW = 1119;
constexpr unsigned IDC_TRAN_USER = 1128;
constexpr unsigned IDC_TRAN_PASSWORD = 1129;
constexpr unsigned IDC_TRAN_DUAL_232 = 1847;
constexpr unsigned IDC_TRAN_DUAL_485 = 1848;
constexpr unsigned IDC_TRAN_MODIFY = 1849;
constexpr unsigned IDC_TRAN_CLEAR = 1850;
constexpr unsigned IDC_TRAN_SET_DUAL = 1851;
constexpr unsigned IDC_TRAN_SET = 1631;
constexpr unsigned IDC_TRAN_EXIT = 1454;

// Display channels.
constexpr unsigned IDD_DLG_MAT_DISPLAY_CHAN = 486;
constexpr unsigned IDC_DISP_OUTPUT = 1199;
constexpr unsigned IDC_DISP_AUDIO = 1098;
constexpr unsigned IDC_DISP_RESOLUTION = 1099;
constexpr unsigned IDC_DISP_MODE = 1100;
constexpr unsigned IDC_DISP_STANDARD = 1102;
constexpr unsigned IDC_DISP_AUDIO_WINDOW = 1101;
constexpr unsigned IDC_DISP_SUB_WINDOW = 1202;
constexpr unsigned IDC_DISP_JOIN_CHAN = 1203;
constexpr unsigned IDC_DISP_STORE = 1450;
constexpr unsigned IDC_DISP_STORE_JOIN = 1208;
constexpr unsigned IDC_DISP_CLEAR = 1210;
constexpr unsigned IDC_DISP_SAVE = 1468;
constexpr unsigned IDC_DISP_ZOOM = 1077;
constexpr unsigned IDC_DISP_RESTORE = 1078;
constexpr unsigned IDC_DISP_EXIT = 1048;

// Remote playback.
constexpr unsigned IDD_DLG_MAT_REMOTE_PLAY = 265;
constexpr unsigned IDC_RP_DEC_CHAN = 1682;
constexpr unsigned IDC_RP_IP = 1124;
constexpr unsigned IDC_RP_PORT = 1125;
constexpr unsigned IDC_RP_CHAN = 1852;
constexpr unsigned IDC_RP_USER = 1577;
constexpr unsigned IDC_RP_PASSWORD = 1853;
constexpr unsigned IDC_RP_BY_NAME = 1854;
constexpr unsigned IDC_RP_BY_TIME = 1855;
constexpr unsigned IDC_RP_FILE = 1856;
constexpr unsigned IDC_RP_START_DATE = 1724;
constexpr unsigned IDC_RP_START_TIME = 1725;
constexpr unsigned IDC_RP_STOP_DATE = 1726;
constexpr unsigned IDC_RP_STOP_TIME = 1727;
constexpr unsigned IDC_RP_SET = 1857;
constexpr unsigned IDC_RP_SLIDER = 1211;
constexpr unsigned IDC_RP_PLAY = 1212;
constexpr unsigned IDC_RP_STOP = 1213;
constexpr unsigned IDC_RP_SLOW = 1214;
constexpr unsigned IDC_RP_FAST = 1215;
constexpr unsigned IDC_RP_NORMAL = 1218;
constexpr unsigned IDC_RP_SOUND_ON = 1219;
constexpr unsigned IDC_RP_SOUND_OFF = 1220;
constexpr unsigned IDC_RP_PROGRESS = 1221;
constexpr unsigned kRemotePlayTimer = 1025;

// Passive decoding.
constexpr unsigned IDD_DLG_MAT_PASSIVE_DECODE = 483;
constexpr unsigned IDC_PD_DEC_CHAN = 1682;
constexpr unsigned IDC_PD_TRANSPORT = 1197;
constexpr unsigned IDC_PD_PORT = 1196;
constexpr unsigned IDC_PD_DEV_IP = 1118;
constexpr unsigned IDC_PD_DEV_PORT = 1005;
constexpr unsigned IDC_PD_USER = 1008;
constexpr unsigned IDC_PD_PASSWORD = 1011;
constexpr unsigned IDC_PD_DEV_CHAN = 1683;
constexpr unsigned IDC_PD_LINK_MODE = 1194;
constexpr unsigned IDC_PD_KIND = 1198;
constexpr unsigned IDC_PD_FILE = 1229;
constexpr unsigned IDC_PD_BROWSE = 1230;
constexpr unsigned IDC_PD_START = 1450;
constexpr unsigned IDC_PD_LOGIN = 1451;
constexpr unsigned IDC_PD_START_SEND = 1077;
constexpr unsigned IDC_PD_STOP_SEND = 1078;
constexpr unsigned IDC_PD_STOP = 1076;
constexpr unsigned IDC_PD_PAUSE = 1232;
constexpr unsigned IDC_PD_RESUME = 1233;
constexpr unsigned IDC_PD_FAST = 1234;
constexpr unsigned IDC_PD_SLOW = 1235;
constexpr unsigned IDC_PD_NORMAL = 1236;
constexpr unsigned IDC_PD_RESET_BUFFER = 1237;
constexpr unsigned IDC_PD_AUDIO_ON = 1238;
constexpr unsigned IDC_PD_AUDIO_OFF = 1239;
