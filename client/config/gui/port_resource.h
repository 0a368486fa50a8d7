// Template and control IDs of the serial page, the dial-up dialog and the transparent serial
// dialog. Their numbers are the ones the client has always had; a control ID is unique only
// within its template.
#pragma once

constexpr unsigned IDD_DLG_PPP_CFG = 281;
constexpr unsigned IDD_DLG_SERIAL_TRANS = 283;

// The serial page (template 173).
constexpr unsigned IDC_SC_BAUD = 1171;
constexpr unsigned IDC_SC_DATA_BITS = 1172;
constexpr unsigned IDC_SC_STOP_BITS = 1113;
constexpr unsigned IDC_SC_PARITY = 1114;
constexpr unsigned IDC_SC_FLOW = 1115;
constexpr unsigned IDC_SC_WORK_MODE = 1116;
constexpr unsigned IDC_SC_SET_232 = 1370;
constexpr unsigned IDC_SC_PPP = 1075;
constexpr unsigned IDC_SC_TRANS = 1462;
constexpr unsigned IDC_SC_SERIAL_PORT = 1180;
constexpr unsigned IDC_SC_CHANNEL = 1173;
constexpr unsigned IDC_SC_485_BAUD = 1174;
constexpr unsigned IDC_SC_485_DATA_BITS = 1175;
constexpr unsigned IDC_SC_485_STOP_BITS = 1117;
constexpr unsigned IDC_SC_485_PARITY = 1118;
constexpr unsigned IDC_SC_485_FLOW = 1119;
constexpr unsigned IDC_SC_PROTOCOL = 1120;
constexpr unsigned IDC_SC_ADDRESS = 1176;
constexpr unsigned IDC_SC_COPY_TO = 1177;
constexpr unsigned IDC_SC_SET_485 = 3;
constexpr unsigned IDC_SC_COPY = 1178;

// The dial-up dialog (template 281).
constexpr unsigned IDC_PPP_MODE = 1179;
constexpr unsigned IDC_PPP_CALLBACK_MODE = 1180;
constexpr unsigned IDC_PPP_REMOTE_IP = 1433;
constexpr unsigned IDC_PPP_LOCAL_IP = 1434;
constexpr unsigned IDC_PPP_USER = 1190;
constexpr unsigned IDC_PPP_PASSWORD = 1333;
constexpr unsigned IDC_PPP_VERIFY = 1334;
constexpr unsigned IDC_PPP_MASK = 1126;
constexpr unsigned IDC_PPP_PHONE = 1436;
constexpr unsigned IDC_PPP_CALLBACK = 1435;
constexpr unsigned IDC_PPP_ENCRYPT = 1437;
constexpr unsigned IDC_PPP_SET = 1075;
constexpr unsigned IDC_PPP_CANCEL = 1001;

// The transparent serial dialog (template 283).
constexpr unsigned IDC_ST_TYPE = 1097;
constexpr unsigned IDC_ST_CHANNEL = 1145;
constexpr unsigned IDC_ST_METHOD = 1166;
constexpr unsigned IDC_ST_LIST = 1727;
constexpr unsigned IDC_ST_TEXT = 1724;
constexpr unsigned IDC_ST_START = 1726;
constexpr unsigned IDC_ST_STOP = 1452;
constexpr unsigned IDC_ST_SEND = 1725;
constexpr unsigned IDC_ST_EXIT = 1001;
