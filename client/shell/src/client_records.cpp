/*
 * Defines the state that the client's parts share: the device table, the local settings, the play
 * list and a set of flags. ResetClientRecords puts it back to its start values, except for the
 * g_pMainDlg pointer, which it leaves alone.
 */
#include <shell/client_records.h>

#include <algorithm>
#include <cstring>

DEVICE_RECORD g_DeviceTable[MAX_DEVICES];
struct LOCAL_SETTINGS LOCAL_SETTINGS;
PLAYLIST_ENTRY g_PlayList[MAX_OUTPUT_WINDOWS];
client::MainWindow* g_pMainDlg = nullptr;
std::atomic<int32_t> g_bExiting{0};
int32_t g_bCardActive = 0;
int32_t g_bPlayAll = 0;
int32_t g_bSdkDecode = 0;
int32_t g_bSoundShare = 0;
int32_t g_bStdDataCallback = 0;
int32_t g_NeedReboot = 0;
int32_t g_RecordFileFormat = 0;
// Only element 0 starts at 255, the other 31 at 0; the reset repeats this.
uint8_t g_AudioChanState[32] = {255};

void ResetClientRecords() {
  std::fill(std::begin(g_DeviceTable), std::end(g_DeviceTable), DEVICE_RECORD{});
  LOCAL_SETTINGS = {};
  std::fill(std::begin(g_PlayList), std::end(g_PlayList), PLAYLIST_ENTRY{});
  g_bExiting = 0;
  g_bCardActive = g_bPlayAll = g_bSdkDecode = 0;
  g_bSoundShare = g_bStdDataCallback = g_NeedReboot = g_RecordFileFormat = 0;
  std::memset(g_AudioChanState, 0, sizeof(g_AudioChanState));
  g_AudioChanState[0] = 255;
}
