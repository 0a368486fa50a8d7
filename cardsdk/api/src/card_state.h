// The card library's start-up state: settings, channel table, locks, handle checks.
#pragma once

#include <QX5500SDK.h>
#include <tmcrt.h>
#include <tmman.h>
#include <win/sync.h>

#include <streamfmt/frame_writer.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>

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

// Delivery bookkeeping of one channel (cleared by InitDSPs).
struct ChannelCounters {
  int32_t threshold = 1;
  int32_t motionDivisor = 2;
  std::atomic<int32_t> kind{0};  // 0 none, 1 audio, 2 video, 3 motion: set while the callback runs
  uint32_t videoSeen = 0, audioSeen = 0, motionSeen = 0;
  std::atomic<uint32_t> videoDelivered{0}, audioDelivered{0};
  std::atomic<uint32_t> dropped{0};  // DSP frames too long for a StreamFrame or their area
  streamfmt::FrameWriter writer;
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

  // Delivery registration.
  StreamReadCallback streamCallback = nullptr;
  void* streamUser = nullptr;
  HWND notifyWindow = nullptr;
  DWORD notifyThread = 0;
  UINT notifyMessage = 0;
  bool postToThread = false;
  ImageStreamCallback imageCallback = nullptr;
  void* imageUser = nullptr;
  ChannelCounters counters[kMaxChannels];

  // Service threads.
  std::atomic<bool> stopThreads{false};
  std::thread streamThread, imageThread;
  std::atomic<uint64_t> streamPasses{0}, imagePasses{0};

  // Preview memory window.
  uint32_t previewWindow = 0;
  uint8_t* previewHost = nullptr;
  uint32_t previewPhysical = 0, previewSize = 0;

  // Start-up adjustment counters (process lifetime): video values, quantiser, bit rate, colours.
  uint32_t fixParaCount = 0, fixQuantCount = 0, fixBitrateCount = 0, fixColorCount = 0;

  // The command exchange's waits; tests shorten them.
  DWORD commandWaitMs = 3000, pollMs = 1000, programStopWaitMs = 200;
  DWORD serviceStopWaitMs = 500;  // DeInitDSPs' wait for each service thread
};

CardGlobals& card();
// A channel's number on the card: its place in the card's table.
inline int indexOf(const ChannelState* c) { return static_cast<int>(c - card().channels); }
// Bytes of each channel's stream ring between the card and the host.
inline constexpr uint32_t kRingSize = 524288;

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

// Parameter-block access. Block word 4 tells the DSP that the settings changed.
constexpr uint32_t kChangedFlag = 4;
uint8_t* block(ChannelState& c);
uint32_t blockWord(ChannelState& c, uint32_t offset);
void setBlockWord(ChannelState& c, uint32_t offset, uint32_t value);
float blockFloat(ChannelState& c, uint32_t offset);
void setBlockFloat(ChannelState& c, uint32_t offset, float value);
// Writes the host's local time into block offsets 12-19.
void writeHostTime(ChannelState& c);

// Group lock of a DSP (index / 4), recursive for the owner.
class GroupLock {
 public:
  explicit GroupLock(int dsp);
  ~GroupLock();
  GroupLock(const GroupLock&) = delete;
  GroupLock& operator=(const GroupLock&) = delete;

 private:
  HANDLE mutex_;
};

// The command exchange: busy-wait, send, wait for the event, poll for the acknowledgement.
// 0, 0xC0000001 (send failure, time-out, non-zero status) or 0xC0000003 (index or state).
// `status` receives the acknowledgement's status word and `reply` the whole message when given.
CardStatus hostCommand(int dsp, uint32_t command, std::initializer_list<uint32_t> args = {},
                       uint32_t* status = nullptr, uint32_t (*reply)[6] = nullptr, bool requireOpen = true);
// Commands answered by none: only a send failure is reported.
CardStatus hostCommandNoReply(int dsp, uint32_t command);
// Boot exchanges: exactly one message must follow the event, with the expected code.
bool bootCommand(ChannelState& c, uint32_t command, std::initializer_list<uint32_t> args,
                 uint32_t (*reply)[6] = nullptr);
void busyWait();
// Acknowledgement of a command; 0 for none.
uint32_t acknowledgementOf(uint32_t command);

// Boot and shutdown of one DSP (under its group lock), channel open.
bool bootDsp(int dsp);
CardStatus shutdownDsp(int dsp);
void resetChannelFlags(int dsp);
uint32_t openChannel(int dsp);
void audioPreviewOff(int dsp);

// Service threads (delivery).
void startServiceThreads(uint32_t dspCount);
// Stops the service threads, waiting at most serviceStopWaitMs for each; one still in a
// callback is left to end by itself and touches nothing of the card once its callback returns.
void stopServiceThreads();
// True on a stream or image service thread (inside a callback).
bool onServiceThread();
// Returns once both service threads have finished a whole pass after the call (bounded), so that
// a channel they no longer see as open is not touched by them any more.
void waitServicePasses();
void freeRing(ChannelState& c);

// Preview hooks and the overlay colour key (kept with red and blue exchanged).
struct PreviewHooks {
  PreviewDrawFun fn[kMaxChannels] = {};
  void* user[kMaxChannels] = {};
  uint32_t colourKey = 0xFF00FF;
};
PreviewHooks& previewHooks();
// Service-thread duties of the preview: at the start of a pass whether the overlay is to be
// refreshed after it, a changed rectangle, a picture the DSP drew (flag 0), and the refresh.
void previewPassBegin(uint64_t pass);
void previewRectCheck(int dsp);
void previewPicture(int dsp);
void previewPassEnd();
// Releases the display surfaces (at DeInitDSPs).
void releaseDisplay();
// The display object and the primary surface (with its clipper), made if missing.
CardStatus makeDisplayObjects();
// DeskWidth and DeskHeight from the desktop when either is 0.
void takeDesktopSize();

// Threshold of a motion precision level.
uint32_t motionThreshold(int level);

// Module attach and detach; module is the library's own address (for its folder).
void moduleAttach(const void* moduleAddress);
void moduleDetach();

}  // namespace qx
