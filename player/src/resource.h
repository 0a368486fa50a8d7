// Resource numbers of the player program: dialogs, controls, menus, commands, icons, bitmaps and
// its private messages.
#pragma once

#include <win/types.h>

namespace player {

// Dialog templates.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_PLAYER = 102;
constexpr UINT IDD_STATISTICS = 183;
constexpr UINT IDD_WATERMARK = 184;
constexpr UINT IDD_VIDEOCTRL = 185;
constexpr UINT IDD_REGION = 191;
constexpr UINT IDD_LOCATE = 195;
constexpr UINT IDD_HELP = 201;

// Menus.
constexpr UINT IDR_MAINMENU = 129;
constexpr UINT IDR_CONTEXT = 196;
constexpr UINT IDR_PLAYMODE = 200;

// Icons and bitmaps (our own artwork, painted at start-up).
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDB_NOPICTURE = 141;
constexpr UINT IDB_NAVIGATOR = 192;
constexpr UINT IDB_ZOOM_SMALL = 193;
constexpr UINT IDB_ZOOM_LARGE = 194;

// Main window controls.
constexpr UINT IDC_PICTURE = 1000;
constexpr UINT IDC_PLAY = 1001;
constexpr UINT IDC_PAUSE = 1002;
constexpr UINT IDC_STOP = 1003;
constexpr UINT IDC_FIRST = 1004;
constexpr UINT IDC_SLOWER = 1005;
constexpr UINT IDC_FASTER = 1006;
constexpr UINT IDC_LAST = 1007;
constexpr UINT IDC_STEPBACK = 1008;
constexpr UINT IDC_STEP = 1009;
constexpr UINT IDC_SNAPSHOT = 1010;
constexpr UINT IDC_SOUND = 1011;
constexpr UINT IDC_LISTTOGGLE = 1012;
constexpr UINT IDC_LISTADD = 1013;
constexpr UINT IDC_LISTDELETE = 1014;
constexpr UINT IDC_LISTCLEAR = 1015;
constexpr UINT IDC_PLAYMODE = 1016;
constexpr UINT IDC_PLAYLIST = 1017;
constexpr UINT IDC_VOLUME = 1018;
constexpr UINT IDC_PROGRESS_PLACE = 1019;
constexpr UINT IDC_STATUS = 1020;
constexpr UINT IDC_PROGRESS = 1021;
constexpr UINT IDC_SEP1 = 1022;
constexpr UINT IDC_SEP2 = 1023;
constexpr UINT IDC_SEP3 = 1024;
constexpr UINT IDC_DIVIDER = 1025;
constexpr UINT IDC_LISTCAPTION = 1026;
// Out of sequence: 1027 onwards belongs to the tool dialogs' controls.
constexpr UINT IDC_TIME = 1063;

// Tool dialog controls.
constexpr UINT IDC_STAT_REFRESH = 1027;
constexpr UINT IDC_STAT_LIST = 1028;
constexpr UINT IDC_WM_MAC = 1029;
constexpr UINT IDC_WM_SN = 1030;
constexpr UINT IDC_WM_CHAN = 1031;
constexpr UINT IDC_WM_TIME = 1032;
constexpr UINT IDC_WM_INFO = 1033;
constexpr UINT IDC_WM_TYPE = 1034;
constexpr UINT IDC_WM_CLOSE = 1064;  // ours: the window closes without a window manager too
// The four icon ids have to stay consecutive: the dialog binds control IDC_VC_ICON1 + i to
// icons[i].
constexpr UINT IDC_VC_ICON1 = 1035;
constexpr UINT IDC_VC_ICON2 = 1036;
constexpr UINT IDC_VC_ICON3 = 1037;
constexpr UINT IDC_VC_ICON4 = 1038;
// The four slider ids have to stay consecutive as well, as sliders[i] is bound to
// IDC_VC_BRIGHTNESS + i. Hue comes before saturation here, so hue is slider 2 (1041 - 1039) and
// saturation slider 3, though the window shows saturation first.
constexpr UINT IDC_VC_BRIGHTNESS = 1039;
constexpr UINT IDC_VC_CONTRAST = 1040;
constexpr UINT IDC_VC_HUE = 1041;
constexpr UINT IDC_VC_SATURATION = 1042;
constexpr UINT IDC_VC_RESET = 1043;
constexpr UINT IDC_RG_DEFAULT = 1044;
constexpr UINT IDC_RG_SMALL = 1045;
constexpr UINT IDC_RG_LARGE = 1046;
constexpr UINT IDC_RG_ZOOM = 1047;
constexpr UINT IDC_RG_ZOOMEDIT = 1048;
constexpr UINT IDC_RG_ZOOMLABEL = 1049;
constexpr UINT IDC_RG_PERCENT = 1050;
constexpr UINT IDC_RG_NAVIGATOR = 1051;
// Heads the radio group: the chosen mode counts from this button, so 0 is the frame number and 1
// the time.
constexpr UINT IDC_LOC_FRAME = 1052;
constexpr UINT IDC_LOC_TIME = 1053;
constexpr UINT IDC_LOC_VALUE = 1055;
constexpr UINT IDC_LOC_GO = 1056;
constexpr UINT IDC_LOC_RANGE = 1057;
constexpr UINT IDC_ABOUT_ICON = 1061;
constexpr UINT IDC_ABOUT_TEXT = 1062;

// Commands of menu 129.
constexpr UINT ID_FILE_OPEN = 32771;
constexpr UINT ID_FILE_CLOSE = 32772;
constexpr UINT ID_FILE_EXIT = 32775;
constexpr UINT ID_VIEW_FULLSCREEN = 32776;
constexpr UINT ID_VIEW_STATISTICS = 32777;
constexpr UINT ID_VIEW_REGION = 32778;
constexpr UINT ID_VIEW_WATERMARK = 32779;
constexpr UINT ID_TOP_NEVER = 32780;
constexpr UINT ID_TOP_ALWAYS = 32781;
constexpr UINT ID_CTRL_PLAYPAUSE = 32782;
constexpr UINT ID_CTRL_STOP = 32783;
constexpr UINT ID_CTRL_STEP = 32784;
constexpr UINT ID_CTRL_STEPBACK = 32785;
constexpr UINT ID_CTRL_FIRST = 32786;
constexpr UINT ID_CTRL_LAST = 32787;
constexpr UINT ID_CTRL_LOCATE = 32788;
constexpr UINT ID_CTRL_VIDEO = 32789;
constexpr UINT ID_OPT_SAVEPATH = 32790;
constexpr UINT ID_HELP_USAGE = 32791;
constexpr UINT ID_HELP_ABOUT = 32792;
// The three zoom ids are checked as one exclusive choice by the main window.
constexpr UINT ID_ZOOM_50 = 32793;
constexpr UINT ID_ZOOM_100 = 32794;
constexpr UINT ID_ZOOM_200 = 32795;
constexpr UINT ID_OPT_QUALITY = 32800;
constexpr UINT ID_OPT_RESETBUF = 32801;
constexpr UINT ID_OPT_DEFLASH = 32802;
constexpr UINT ID_BDROP_0 = 32803;
constexpr UINT ID_BDROP_1 = 32804;
constexpr UINT ID_BDROP_2 = 32805;
constexpr UINT ID_DISPLAY_NORMAL = 32806;
constexpr UINT ID_DISPLAY_LOW = 32807;
constexpr UINT ID_TIMER_1 = 32808;
constexpr UINT ID_TIMER_2 = 32809;
constexpr UINT ID_SNAP_BMP = 32810;
constexpr UINT ID_SNAP_JPEG = 32811;
// Subtracted from a device command to get the device number, so it has to stay one below
// ID_DEVICE_FIRST: 32813 - 32812 is device 1.
constexpr UINT ID_DEVICE_PLACEHOLDER = 32812;
// A display index counted from 0 is added to this id, so the device commands have to be
// consecutive; index 2 gives 32815.
constexpr UINT ID_DEVICE_FIRST = 32813;
// Fourth and last device id. The next number, 32817, is already a context menu command, so a fifth
// device has no room here.
constexpr UINT ID_DEVICE_LAST = 32816;
// Context menu 196.
constexpr UINT ID_CM_PLAYPAUSE = 32817;
constexpr UINT ID_CM_FASTER = 32818;
constexpr UINT ID_CM_NORMAL = 32819;
constexpr UINT ID_CM_SLOWER = 32820;
constexpr UINT ID_CM_FULLSCREEN = 32821;
constexpr UINT ID_CM_STOP = 32822;
constexpr UINT ID_CM_PREV = 32823;
constexpr UINT ID_CM_NEXT = 32824;
constexpr UINT ID_CM_VOLUP = 32825;
constexpr UINT ID_CM_VOLDOWN = 32826;
constexpr UINT ID_CM_MUTE = 32827;
// Play-mode menu 200.
constexpr UINT ID_MODE_SEQUENTIAL = 32828;
constexpr UINT ID_MODE_SINGLE = 32829;
constexpr UINT ID_MODE_LOOP = 32830;

// Options submenu positions.
constexpr UINT kOptionsMenu = 3;
constexpr UINT kOptBFramePos = 5;
constexpr UINT kOptDisplayPos = 7;
constexpr UINT kOptTimerPos = 8;

// Private messages.
constexpr UINT WM_GRAPH_NOTIFY = 0x414;
constexpr UINT WM_LOCATE_CLOSED = 0x415;
constexpr UINT WM_FILE_END = 0x422;
// Posted by the region window: wParam is 0 when the frame gets locked and 1 when editing starts
// again.
constexpr UINT WM_REGION_PLAY = 0x423;
constexpr UINT WM_WATERMARK_CLOSED = 0x425;
// Several can be queued at once; OnEncChange empties the queue and handles them as one.
constexpr UINT WM_ENC_CHANGE = 0x464;
constexpr UINT WM_VIDEOCTRL_CLOSED = 0x4C9;

// Timers.
constexpr UINT_PTR PLAY_TIMER = 1;
constexpr UINT kPlayTimerMs = 500;
// Set to 100 ms by the watermark window, whose OnTimer ignores other timer ids.
constexpr UINT_PTR WATERMARK_TIMER = 10;

}  // namespace player
