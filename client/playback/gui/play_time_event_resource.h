// Control IDs of the by-time page (202) and the event page (485). The controls keep the
// numbers the client has always had (a page's IDs need only be unique inside it); the labels
// and the message this pair picks for itself come from 4100-4499.
#pragma once

#include "playback_resource.h"

// By-time page 202.
constexpr unsigned IDC_PT_DATE_START = 1202;
constexpr unsigned IDC_PT_TIME_START = 1203;
constexpr unsigned IDC_PT_DATE_STOP = 1204;
constexpr unsigned IDC_PT_TIME_STOP = 1205;
constexpr unsigned IDC_PT_STATIC_VIDEO = 1210;
constexpr unsigned IDC_PT_BTN_PLAY = 1238;
constexpr unsigned IDC_PT_BTN_STOP = 1213;
constexpr unsigned IDC_PT_BTN_SLOW = 1214;
constexpr unsigned IDC_PT_BTN_FAST = 1215;
constexpr unsigned IDC_PT_BTN_CAPTURE = 1216;
constexpr unsigned IDC_PT_BTN_SOUND = 1219;
constexpr unsigned IDC_PT_SLIDER_VOLUME = 1220;
constexpr unsigned IDC_PT_BTN_TO_START = 1496;
constexpr unsigned IDC_PT_BTN_STEP = 1218;
constexpr unsigned IDC_PT_BTN_DOWNLOAD = 1455;
constexpr unsigned IDC_PT_BTN_SAVE = 1456;
constexpr unsigned IDC_PT_LABEL_START = 4100;
constexpr unsigned IDC_PT_LABEL_STOP = 4101;

// Timers of the by-time page and of the event page's playback.
constexpr unsigned kByTimePlayTimer = 12;
constexpr unsigned kByTimeDownloadTimer = 13;

// Event page 485.
constexpr unsigned IDC_PE_COMBO_MAJOR = 2193;
constexpr unsigned IDC_PE_COMBO_MINOR = 2194;
constexpr unsigned IDC_PE_COMBO_RULE = 2201;
constexpr unsigned IDC_PE_LABEL_RULE = 1198;
constexpr unsigned IDC_PE_DATE_START = 2195;
constexpr unsigned IDC_PE_TIME_START = 2196;
constexpr unsigned IDC_PE_DATE_STOP = 2197;
constexpr unsigned IDC_PE_TIME_STOP = 2198;
constexpr unsigned IDC_PE_LIST_CHANNELS = 1151;
constexpr unsigned IDC_PE_LIST_EVENTS = 2199;
constexpr unsigned IDC_PE_STATIC_SEARCHING = 1202;
constexpr unsigned IDC_PE_BTN_SEARCH = 1196;
constexpr unsigned IDC_PE_STATIC_VIDEO = 2200;
constexpr unsigned IDC_PE_BTN_PLAY = 1204;
constexpr unsigned IDC_PE_BTN_STOP = 1205;
constexpr unsigned IDC_PE_BTN_SLOW = 1206;
constexpr unsigned IDC_PE_BTN_FAST = 1211;
constexpr unsigned IDC_PE_BTN_CAPTURE = 1210;
constexpr unsigned IDC_PE_BTN_STEP = 1208;
constexpr unsigned IDC_PE_BTN_SOUND = 1207;
constexpr unsigned IDC_PE_SLIDER_VOLUME = 2212;
constexpr unsigned IDC_PE_BTN_SAVE = 1213;
constexpr unsigned IDC_PE_BTN_STOP_SAVE = 1215;
constexpr unsigned IDC_PE_LABEL_PREPOST = 1010;
constexpr unsigned IDC_PE_EDIT_PREPOST = 1199;
constexpr unsigned IDC_PE_STATIC_DOWNLOADING = 1203;
constexpr unsigned IDC_PE_LABEL_MAJOR = 4110;
constexpr unsigned IDC_PE_LABEL_MINOR = 4111;
constexpr unsigned IDC_PE_LABEL_START = 4112;
constexpr unsigned IDC_PE_LABEL_STOP = 4113;

// The event search worker's "results queued" to its page.
constexpr UINT WM_EVENT_RESULTS = WM_USER + 4100;
