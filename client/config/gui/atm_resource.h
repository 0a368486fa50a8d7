// Template and control IDs of the transaction page and the ATM dialog (numbers the client has
// always had; the labels this folder names for itself come from 5250-5299).
#pragma once

// Gives the numbers that tie the controls of two dialog templates, 189 for the transaction page
// and 321 for the ATM dialog, to the code that looks them up. The two lists are independent, so a
// number may occur in both, as 1334 and 1517 do, but must not be given twice within one.
constexpr unsigned IDD_DLG_ATM_CONFIG = 321;

// The transaction page (template 189).
constexpr unsigned IDC_AT_INPUT_MODE = 1331;
constexpr unsigned IDC_AT_IP = 1333;
// IDC_AM_PROTOCOL is 1334 too. A control is looked up through the window that owns it, so the two
// do not meet as long as each name is used with its own dialog.
constexpr unsigned IDC_AT_TYPE = 1334;
constexpr unsigned IDC_AT_TYPE2 = 1582;
constexpr unsigned IDC_AT_TYPE_LABEL = 1583;
constexpr unsigned IDC_AT_IP_LABEL = 1584;
constexpr unsigned IDC_AT_FLAG_START = 1337;
constexpr unsigned IDC_AT_FLAG_LENGTH = 1339;
constexpr unsigned IDC_AT_FLAG_CONTENT = 1341;
constexpr unsigned IDC_AT_CARDLEN_START = 1344;
constexpr unsigned IDC_AT_CARDLEN_LENGTH = 1346;
constexpr unsigned IDC_AT_CARD_START = 1349;
constexpr unsigned IDC_AT_CARD_LENGTH = 1351;
constexpr unsigned IDC_AT_TRADE_START = 1354;
constexpr unsigned IDC_AT_TRADE_LENGTH = 1356;
constexpr unsigned IDC_AT_TRADE = 1358;
constexpr unsigned IDC_AT_CODE = 1360;
constexpr unsigned IDC_AT_TRADE2 = 1363;
constexpr unsigned IDC_AT_CODE2 = 1365;
// The numbers do not rise with the order of the names: 1362 falls between IDC_AT_CODE at 1360 and
// IDC_AT_TRADE2 at 1363. Check the whole list before taking a number that looks free.
constexpr unsigned IDC_AT_OK = 1362;
constexpr unsigned IDC_AT_PORT = 1517;
constexpr unsigned IDC_AT_FRAME_LABEL = 1335;
constexpr unsigned IDC_AT_START_LABEL = 1050;
constexpr unsigned IDC_AT_LENGTH_LABEL = 1049;
constexpr unsigned IDC_AT_CONTENT_LABEL = 1048;
constexpr unsigned IDC_AT_CARDLEN_LABEL = 1342;
constexpr unsigned IDC_AT_CARD_LABEL = 1347;
constexpr unsigned IDC_AT_TRADE_LABEL = 1047;
constexpr unsigned IDC_AT_TRADE_TYPE_LABEL = 1357;
constexpr unsigned IDC_AT_CODE_LABEL = 1359;
constexpr unsigned IDC_AT_CAPTURE_PORT = 1094;
constexpr unsigned IDC_AT_PROTOCOL = 1095;
// Only the first of six consecutive numbers has a name: label i is IDC_AT_PAIR_LABELS + i for i
// from 0 to 5. Another label for this template has to start at 5256 or later.
constexpr unsigned IDC_AT_PAIR_LABELS = 5250;  // 5250..5255: start/length beside the three pairs

// The ATM dialog (template 321).
constexpr unsigned IDC_AM_ON = 1327;
constexpr unsigned IDC_AM_INPUT_MODE = 1243;
constexpr unsigned IDC_AM_IP = 1245;
// Equal to IDC_AT_PORT, so it finds the right edit only when asked of the ATM dialog's window.
constexpr unsigned IDC_AM_PORT = 1517;
constexpr unsigned IDC_AM_PROTOCOL = 1334;
constexpr unsigned IDC_AM_START_FORMAT = 1246;
constexpr unsigned IDC_AM_END_FORMAT = 1236;
constexpr unsigned IDC_AM_START = 1234;
constexpr unsigned IDC_AM_END = 1237;
constexpr unsigned IDC_AM_FILTER_ON = 1328;
constexpr unsigned IDC_AM_FILTER_FORMAT = 1098;
constexpr unsigned IDC_AM_MESSAGE_START = 1262;
constexpr unsigned IDC_AM_FILTER = 1238;
constexpr unsigned IDC_AM_MAIN_TYPE = 1248;
constexpr unsigned IDC_AM_SUB_TYPE = 1249;
constexpr unsigned IDC_AM_OFFSET_MODE = 1250;
constexpr unsigned IDC_AM_FIXED_OFFSET = 1232;
constexpr unsigned IDC_AM_FLAG = 1102;
constexpr unsigned IDC_AM_OCCURRENCES = 1103;
constexpr unsigned IDC_AM_RELATIVE = 1104;
constexpr unsigned IDC_AM_FLAG_FORMAT = 1247;
constexpr unsigned IDC_AM_LENGTH_MODE = 1252;
constexpr unsigned IDC_AM_FIXED_LENGTH = 1233;
constexpr unsigned IDC_AM_MAX_LENGTH = 1235;
constexpr unsigned IDC_AM_MIN_LENGTH = 1240;
constexpr unsigned IDC_AM_TERM_FORMAT = 1255;
constexpr unsigned IDC_AM_TERM = 1256;
constexpr unsigned IDC_AM_LEN_POS = 1257;
constexpr unsigned IDC_AM_LEN_LEN = 1258;
constexpr unsigned IDC_AM_OSD_MODE = 1251;
constexpr unsigned IDC_AM_OSD_X = 1253;
constexpr unsigned IDC_AM_OSD_Y = 1254;
constexpr unsigned IDC_AM_BEFORE = 1259;
constexpr unsigned IDC_AM_BEFORE_FORMAT = 1260;
constexpr unsigned IDC_AM_ACTION = 1261;
constexpr unsigned IDC_AM_OVERLAY = 1432;
constexpr unsigned IDC_AM_DELAY = 1239;
constexpr unsigned IDC_AM_DELAY_ON = 1329;
constexpr unsigned IDC_AM_RULE_OK = 1075;
