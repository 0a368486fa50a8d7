// The client's process-wide records: the device table, the local settings, the play list and the
// global flags. Built by static construction with the defaults below; nothing here is saved.
#pragma once

#include <atomic>
#include <cstdint>

#include <MVNetSDK.h>
#include <win/types.h>

constexpr int MAX_DEVICES = 512;
constexpr int MAX_CHANNELS = 64;
constexpr int MAX_ANALOG_CHANNELS = 32;  // channel indices 32..63 are IP channels
constexpr int MAX_OUTPUT_WINDOWS = 512;
constexpr int MAX_ALARM_OUTPUTS = 96;

// Whether a device and channel index name a slot of the device table.
inline bool ValidChannel(int device, int channel) {
  return device >= 0 && device < MAX_DEVICES && channel >= 0 && channel < MAX_CHANNELS;
}

struct CHANNEL_RECORD {
  int32_t deviceIndex = -1;
  int32_t channelIndex = -1;
  char name[100] = {};
  int32_t linkMode = 0;  // bit 31 = sub-stream, low byte = transport
  int32_t jpegSize = 0;
  int32_t jpegQuality = 2;
  int32_t previewHandle = -1;
  int32_t recording = 0;
  int32_t alarm = 0;
  int32_t enabled = 0;
  int32_t treeIcon = 6;
};

struct DEVICE_RECORD {
  int32_t deviceIndex = -1;
  int32_t loginId = -1;
  char name[100] = {};
  char address[33] = {};
  char userName[30] = {};
  char password[30] = {};  // plain text in memory only; never logged
  char multicastAddress[20] = {};
  char serialNumber[51] = {};
  int32_t channelCount = -1;  // -1 marks a free entry
  int32_t startChannel = 0;
  int32_t deviceType = 0;
  int32_t diskCount = 0;
  int32_t port = 8000;
  int32_t alarmInCount = 0;
  int32_t alarmOutCount = 0;
  int32_t audioChannelCount = 0;
  int32_t ipChannelCount = 0;
  int32_t devicePreviewOn = 0;
  int32_t broadcastHandles[2] = {-1, -1};  // -1: not in the broadcast (again at every login)
  int32_t broadcastSelected[2] = {0, 0};
  int32_t alarmHandle = -1;
  int32_t alarmState = 0;
  int32_t treeIcon = 1;
  int32_t ipConfigResult = 0;
  int32_t deviceRecording = 0;
  int32_t voiceTalkHandles[2] = {-1, -1};
  int32_t firstChannel = 0;
  int32_t serialHandle = -1;
  CHANNEL_RECORD channels[MAX_CHANNELS];
  MVNET_IPPARACFG_V31 ipParaCfg = {};
  MVNET_IPALARMINCFG ipAlarmInCfg = {};
  MVNET_IPALARMOUTCFG ipAlarmOutCfg = {};
};

struct VIDEO_PARAMS {
  int32_t brightness = 6;
  int32_t contrast = 6;
  int32_t saturation = 6;
  int32_t hue = 6;
};

// One record period: start h, start m, stop h, stop m, start hhmm, stop hhmm.
struct RECORD_PERIOD {
  uint16_t startHour = 0;
  uint16_t startMinute = 0;
  uint16_t stopHour = 0;
  uint16_t stopMinute = 0;
  uint16_t start = 0;
  uint16_t stop = 0;
};

// The type is `struct LOCAL_SETTINGS`; the one record of it is the variable LOCAL_SETTINGS.
struct LOCAL_SETTINGS {
  int32_t cyclePlay = 0;
  int32_t cycleSeconds = 20;
  int32_t useDecodeCard = 0;
  int32_t cardStandard = 0;
  int32_t autoRecord = 0;
  int32_t autoDelete = 0;
  int32_t recordDriveStart = 0;
  int32_t recordDriveEnd = 0;
  int32_t recordFileMinutes = 60;
  char downloadDir[100] = "C:\\DownLoad";
  char pictureDir[100] = "C:\\Picture";
  char configFileDir[100] = "C:\\SaveRemoteCfgFile";
  char recordDir[100] = "C:\\mpeg4record\\2008-04-30";
  int32_t timeSync = 0;
  int32_t timeSyncAt = 0;
  int32_t alarmListenPort = 7200;
  int32_t logToFile = 1;
  int32_t alarmMessages = 1;
  int32_t showSuccessLog = 1;
  int32_t showFailureLog = 1;
  int32_t recordDrivesFull = 0;
  int32_t cycleRunning = 0;
  int32_t cyclePaused = 0;
  int32_t morePages = 0;
  int32_t pageMoved = 0;
  int32_t singleWindow = 0;
  int32_t windowFullScreen = 0;
  int32_t gridFullScreen = 0;
  int32_t streamOnly = 0;
  int32_t previewBlocking = 1;
  VIDEO_PARAMS videoParams[MAX_OUTPUT_WINDOWS];
  int32_t volume = 50;
  int32_t broadcastOn = 0;
  char lastIpServer[16] = {};
  int32_t debugOutput = 0;
  RECORD_PERIOD recordSchedule[7][4];  // day 0 = Sunday
  int32_t throwBFrames = 0;
  int32_t sdkLogLevel = 2;
};

struct PLAYLIST_ENTRY {
  int32_t deviceIndex = -1;
  int32_t channelIndex = -1;
};

namespace client {
class MainWindow;
}

extern DEVICE_RECORD g_DeviceTable[MAX_DEVICES];
extern struct LOCAL_SETTINGS LOCAL_SETTINGS;
extern PLAYLIST_ENTRY g_PlayList[MAX_OUTPUT_WINDOWS];
extern client::MainWindow* g_pMainDlg;  // shell/main_window.h
// Set from the exit question on; the library threads' callbacks and the log read it.
extern std::atomic<int32_t> g_bExiting;
extern int32_t g_bCardActive;
extern int32_t g_bPlayAll;
extern int32_t g_bSdkDecode;
extern int32_t g_bSoundShare;
extern int32_t g_bStdDataCallback;
extern int32_t g_NeedReboot;
extern int32_t g_RecordFileFormat;
// Audio channel states: 0 free, 1 in use, 255 not present.
extern uint8_t g_AudioChanState[32];

// Puts every record back to its start values (tests; the program starts with them anyway).
void ResetClientRecords();
