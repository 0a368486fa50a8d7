// The card library's start-up state: settings, channel table, locks, handle checks.
#pragma once

#include <QX5500SDK.h>
#include <tmcrt.h>
#include <tmman.h>
#include <win/sync.h>

#include <cstdint>
#include <string>

namespace qx {

constexpr int kMaxChannels = 32;
constexpr int kGroupLocks = 8;
constexpr int kMotionCells = 396;

struct CardSettings {
  int overlay = 1, fxdevice = 0, rgbformat = 1, FullScreenD1 = 0;
  int viOffsetX = 0, viOffsetY = 0, viZoomIn = 100, viSharpLevel = 0, viFilter = 100, viFilterNight = 100;
  int viBlackScreen = 0, viBoundWidth = 1, viBoundColor = 0;
  int viBrightness = 128, viContrast = 64, viSaturation = 64, viHue = 128, viCaptureMode = 1, viEnableAGC = 1;
  int fdsystem = 0, fixcount = 3, fixcolor = 0, fixcolorcount = 1;
  int snformat = 16;
  uint32_t CpuFreq = 250000;
  int DeskWidth = 0, DeskHeight = 0;
  int AudioInGain = 100, AudioInMux = 0;
};

struct SharedArea {
  uint32_t dspAddress = 0;
  void* host = nullptr;
};

struct MotionCell {
  uint8_t enabled = 1;
  uint32_t region = 0;
};

struct ChannelState {
  int32_t index = -1;
  uint32_t dspHandle = 0;
  TMCRTServerHandle crtServer = nullptr;
  HANDLE programStopEvent = nullptr;
  int32_t boardFirst = -1;
  uint32_t boardCount = 1;
  uint32_t boardLocation[2] = {};
  HANDLE hostCommEvent = nullptr;
  uint32_t hostCommChannel = 0;
  HANDLE dataEvent = nullptr;
  uint32_t dataChannel = 0;
  SharedArea videoBits, preview, audioBits, motionDetect, msgSync;
  void* paramBlock = nullptr;
  uint32_t paramBlockSize = 0;
  void* logoBuffer = nullptr;
  uint32_t logoBufferSize = 0;
  void* pictureBuffer = nullptr;
  uint32_t pictureBufferSize = 0;
  uint8_t booted = 0, open = 0, previewOn = 0, videoCapture = 0, audioPreview = 0, audioCapture = 0, motionOn = 0;
  uint32_t imageStream = 0;
  void* previewWindow = nullptr;
  void* offscreenSurface = nullptr;
  const void* previewRect = nullptr;
  int32_t ownRect[4] = {}, lastRect[4] = {}, screenRect[4] = {}, sourceRect[4] = {};
  uint8_t useFullSurface = 0;
  int32_t pixelFormat = 0;
  int32_t videoStandard = 2, pictureSize = 0, motionPrecision = 2, streamType = 1, motionRegions = 0;
  struct Ring {
    bool allocated = false;
    uint8_t* allocation = nullptr;
    uint8_t *read = nullptr, *write = nullptr, *start = nullptr, *end = nullptr;
  } ring;
  MotionCell motion[kMotionCells];
  uint32_t pictureFormat = 0;
};

struct CardGlobals {
  uint32_t dspCount = 0;
  uint32_t bootedCount = 0;
  bool initialised = false;
  uint32_t driverVersion[3] = {};
  std::string modulePath;
  std::string programPath;
  std::string settingsFile;  // the file read at start-up, empty for none
  CardSettings settings;
  CRITICAL_SECTION initLock{}, displayLock{}, pictureLock{};
  CRITICAL_SECTION channelLocks[kMaxChannels]{};
  HANDLE groupLocks[kGroupLocks] = {};
  ChannelState channels[kMaxChannels];
  bool attached = false;
};

CardGlobals& card();

// Processor clock from the registry as the command busy-wait count (MHz x 125), or fallback.
uint32_t cpuFreqFromRegistry(uint32_t fallback);
// Settings from the INI file over the defaults (with CpuFreq already set from the registry).
CardSettings readSettings(const std::string& file, const CardSettings& defaults);
// "c:\dvrsInit.ini" when it exists, else "dvrsInit.ini" in the folder when it exists, else empty.
std::string chooseSettingsFile(const std::string& moduleFolder);

// Channel handles: 32-bit values naming records of the channel table.
constexpr uint32_t kHandleBase = 0x10000000;
uint32_t handleOf(int index);
// The record a handle names (range and record alignment only), or null.
ChannelState* recordOf(uint32_t handle);
// The full check: record, booted and (unless handleForm) open.
ChannelState* checkHandle(uint32_t handle, bool requireOpen);

// Module attach and detach; module is the library's own address (for its folder).
void moduleAttach(const void* moduleAddress);
void moduleDetach();

}  // namespace qx
