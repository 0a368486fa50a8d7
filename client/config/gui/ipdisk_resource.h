// Control IDs of the IP-channel access pane, the disk pane, the disk format dialog and the device
// work state dialog. Controls keep the numbers the client has always given them; numbers picked
// here come from 5700-5799.
#pragma once

// The pane templates (295, 286) are in config_resource.h.
constexpr unsigned IDD_DLG_FORMAT_HD = 258;
constexpr unsigned IDD_DLG_DEVICE_STATE = 260;

// IP-channel access (295).
constexpr unsigned IDC_IA_GROUP = 5700;
constexpr unsigned IDC_IA_LIST = 1135;
constexpr unsigned IDC_IA_PROTOCOL = 1201;
constexpr unsigned IDC_IA_ADDRESS = 1118;
constexpr unsigned IDC_IA_PORT = 1005;
constexpr unsigned IDC_IA_PASSWORD = 1011;
constexpr unsigned IDC_IA_USER = 1008;
constexpr unsigned IDC_IA_CHANNEL = 1123;
constexpr unsigned IDC_IA_ENABLE = 1075;
constexpr unsigned IDC_IA_ADD = 1116;
constexpr unsigned IDC_IA_DELETE = 1451;
constexpr unsigned IDC_IA_REFRESH = 7;
constexpr unsigned IDC_IA_SAVE = 1450;

// Disks (286).
constexpr unsigned IDC_HD_LIST = 1150;
constexpr unsigned IDC_HD_NUMBER = 1098;
constexpr unsigned IDC_HD_ATTR_NORMAL = 1154;
constexpr unsigned IDC_HD_ATTR_REDUNDANT = 1153;
constexpr unsigned IDC_HD_ATTR_READONLY = 1152;
constexpr unsigned IDC_HD_GROUP = 1148;
constexpr unsigned IDC_HD_OK = 1075;
constexpr unsigned IDC_HD_SET = 1077;
constexpr unsigned IDC_HD_REFRESH = 1076;
constexpr unsigned IDC_HD_GROUP_NUMBER = 1099;
constexpr unsigned IDC_HD_CHANNELS = 1151;
constexpr unsigned IDC_HD_GROUP_SET = 1450;

// Disk format (258).
constexpr unsigned IDC_FH_DISK = 1059;
constexpr unsigned IDC_FH_FORMAT = 1037;
constexpr unsigned IDC_FH_EXIT = 1038;
constexpr unsigned IDC_FH_STATUS = 1061;
constexpr unsigned IDC_FH_PROGRESS = 1060;
constexpr unsigned kFormatTimer = 10;

// Device work state (260).
constexpr unsigned IDC_WS_NAME = 1294;
constexpr unsigned IDC_WS_ADDRESS = 1296;
constexpr unsigned IDC_WS_STATE = 1295;
constexpr unsigned IDC_WS_LINKS = 1299;
constexpr unsigned IDC_WS_CHANNELS = 1263;
constexpr unsigned IDC_WS_DISKS = 1293;
constexpr unsigned IDC_WS_REFRESH = 3;
constexpr unsigned IDC_WS_EXIT = 1001;
