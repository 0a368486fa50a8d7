// Template and control IDs of the transaction page and the ATM dialog (numbers the client has
// always had; the labels this folder names for itself come from 5250-5299).
#pragma once

constexpr unsigned IDD_DLG_ATM_CONFIG = 321;

// The transaction page (template 189).
constexpr unsigned IDC_AT_INPUT_MODE = 1331;
constexpr unsigned IDC_AT_IP = 1333;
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
constexpr unsigned IDC_AT_PAIR_LABELS = 5250;  // 5250..5255: start/length beside the three pairs
