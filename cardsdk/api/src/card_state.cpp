// Card library start-up and shut-down, settings, channel table and handle checks.
#include "card_state.h"

#include <win/sync.h>  // files.h needs its types
#include <win/files.h>
#include <win/ini.h>
#include <win/registry.h>

#include <sys/stat.h>

namespace qx {
namespace {

// Handles are spaced by the record size, so a change to ChannelState changes the value of every
// handle but the first.
constexpr uint32_t kRecordStride = static_cast<uint32_t>(sizeof(ChannelState));

// Only a regular file counts; a folder of the same name is passed over.
bool fileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The one instance is built on the first call, which C++ makes thread-safe, so it does not depend
// on the initialisation order of other globals.
CardGlobals& card() {
  static CardGlobals g;
  return g;
}

uint32_t cpuFreqFromRegistry(uint32_t fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return fallback;
  uint32_t result = fallback;
  for (const char* name : {"~MHz", "~Mhz", "~mhz"}) {
    DWORD type = 0, mhz = 0, size = sizeof mhz;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&mhz), &size) == ERROR_SUCCESS &&
        type == REG_DWORD) {
      // 2000 MHz gives 250000, the same as the built-in default. The first spelling that reads as
      // a DWORD ends the search.
      result = static_cast<uint32_t>(mhz * 1000u / 8u);
      break;
    }
  }
  RegCloseKey(key);
  return result;
}

CardSettings readSettings(const std::string& file, const CardSettings& d) {
  CardSettings s = d;
  if (file.empty()) return s;
  const char* f = file.c_str();
  auto get = [&](const char* section, const char* key, int def) {
    return static_cast<int>(GetPrivateProfileInt(section, key, def, f));
  };
  auto ranged = [&](const char* section, const char* key, int def, int lo, int hi) {
    // A value out of range falls back to the default and is not clamped: with a default of 64, a
    // viContrast of 200 gives 64, not 127.
    int v = get(section, key, def);
    return v < lo || v > hi ? def : v;
  };
  s.overlay = get("video", "overlay", d.overlay);
  // Only the key that belongs to the chosen mode is read; the other setting keeps its default.
  if (s.overlay) {
    s.fxdevice = get("video", "fxdevice", d.fxdevice);
  } else {
    s.rgbformat = get("video", "rgbformat", d.rgbformat);
    if (s.rgbformat > 5) s.rgbformat = 1;
  }
  s.FullScreenD1 = get("video", "FullScreenD1", d.FullScreenD1);
  s.viOffsetX = get("video", "viOffsetX", d.viOffsetX);
  s.viOffsetY = get("video", "viOffsetY", d.viOffsetY);
  s.viZoomIn = get("video", "viZoomIn", d.viZoomIn);
  s.viSharpLevel = get("video", "viSharpLevel", d.viSharpLevel);
  s.viFilter = get("video", "viFilter", d.viFilter);
  s.viFilterNight = get("video", "viFilterNight", d.viFilterNight);
  s.viBlackScreen = get("video", "viBlackScreen", d.viBlackScreen);
  s.viBoundWidth = get("video", "viBoundWidth", d.viBoundWidth);
  s.viBoundColor = get("video", "viBoundColor", d.viBoundColor);
  s.viBrightness = ranged("video", "viBrightness", d.viBrightness, 0, 255);
  s.viContrast = ranged("video", "viContrast", d.viContrast, 0, 127);
  s.viSaturation = ranged("video", "viSaturation", d.viSaturation, 0, 127);
  s.viHue = ranged("video", "viHue", d.viHue, 0, 255);
  s.viCaptureMode = ranged("video", "viCaptureMode", d.viCaptureMode, 0, 3);
  s.viEnableAGC = get("video", "viEnableAGC", d.viEnableAGC);
  s.fdsystem = get("encode", "fdsystem", d.fdsystem);
  if (s.fdsystem) s.fixcount = get("encode", "fixcount", d.fixcount);
  s.fixcolor = get("encode", "fixcolor", d.fixcolor);
  if (s.fixcolor) s.fixcolorcount = get("encode", "fixcolorcount", d.fixcolorcount);
  s.snformat = ranged("system", "snformat", d.snformat, 0, 40);
  // Read as unsigned so that large values are range-checked, not wrapped.
  UINT cpu = GetPrivateProfileInt("system", "CpuFreq", static_cast<INT>(d.CpuFreq), f);
  // The limits match 800 and 10000 MHz at 125 counts per MHz. Anything outside them gives way to
  // the default, which moduleAttach has filled from the registry.
  s.CpuFreq = cpu < 100000 || cpu > 1250000 ? d.CpuFreq : cpu;
  s.DeskWidth = get("system", "DeskWidth", d.DeskWidth);
  s.DeskHeight = get("system", "DeskHeight", d.DeskHeight);
  s.AudioInGain = get("audio", "AudioInGain", d.AudioInGain);
  s.AudioInMux = get("audio", "AudioInMux", d.AudioInMux);
  return s;
}

std::string chooseSettingsFile(const std::string& folder) {
  if (auto root = win::toHostPath("c:\\dvrsInit.ini"); root && fileExists(*root)) return *root;
  std::string beside = folder + "/dvrsInit.ini";
  if (fileExists(beside)) return beside;
  return std::string();
}

uint32_t handleOf(int index) { return kHandleBase + static_cast<uint32_t>(index) * kRecordStride; }

ChannelState* recordOf(uint32_t handle) {
  // Without this test a smaller handle would wrap to a large offset in the unsigned subtraction.
  if (handle < kHandleBase) return nullptr;
  uint32_t off = handle - kHandleBase;
  // The remainder refuses values that point inside a record, and the quotient refuses records
  // beyond the table.
  if (off % kRecordStride != 0 || off / kRecordStride >= static_cast<uint32_t>(kMaxChannels)) return nullptr;
  return &card().channels[off / kRecordStride];
}

// Reads the flags without taking a lock. The capture calls that go on to command a DSP use
// recordOf instead and test the flags under the group lock.
ChannelState* checkHandle(uint32_t handle, bool requireOpen) {
  ChannelState* c = recordOf(handle);
  if (!c || !c->booted || (requireOpen && !c->open)) return nullptr;
  return c;
}

void moduleAttach(const void* moduleAddress) {
  CardGlobals& g = card();
  // A second attach must not go further: it would initialise critical sections already in use and
  // overwrite the mutex handles.
  if (g.attached) return;
  TMManDllMain(nullptr, 1, nullptr);
  TMCRTServerAttach();
  TMManGetVersion(1, &g.driverVersion[0], &g.driverVersion[1], &g.driverVersion[2]);
  std::string folder = win::moduleFolder(moduleAddress);
  g.modulePath = folder;
  CardSettings defaults;
  // The registry value is placed in the defaults before the file is read, so a file without a
  // usable CpuFreq keeps the measured clock.
  defaults.CpuFreq = cpuFreqFromRegistry(defaults.CpuFreq);
  g.settingsFile = chooseSettingsFile(folder);
  g.settings = readSettings(g.settingsFile, defaults);
  g.programPath = folder + "/dspcore.img";
  InitializeCriticalSection(&g.initLock);
  InitializeCriticalSection(&g.displayLock);
  InitializeCriticalSection(&g.pictureLock);
  for (auto& cs : g.channelLocks) InitializeCriticalSection(&cs);
  for (auto& m : g.groupLocks) m = CreateMutex(nullptr, FALSE, nullptr);
  // Each record returns to its initial values, index -1 and not booted. Pointers and handles are
  // only overwritten, not released, so they must have been given back before.
  for (int i = 0; i < kMaxChannels; ++i) g.channels[i] = ChannelState{};
  // A freshly loaded module has no registrations.
  g.streamCallback = nullptr;
  g.streamUser = nullptr;
  g.notifyWindow = nullptr;
  g.notifyThread = 0;
  g.notifyMessage = 0;
  g.postToThread = false;
  g.imageCallback = nullptr;
  g.imageUser = nullptr;
  // The start-up adjustment counters are not reset here, so calls counted before a detach still
  // count after the next attach.
  g.attached = true;
}

void moduleDetach() {
  CardGlobals& g = card();
  // Without a matching attach the critical sections were never initialised, and deleting them
  // would be undefined.
  if (!g.attached) return;
  // No thread may still hold or wait for these locks, since deleting a critical section in use is
  // undefined.
  DeleteCriticalSection(&g.initLock);
  DeleteCriticalSection(&g.displayLock);
  DeleteCriticalSection(&g.pictureLock);
  for (auto& cs : g.channelLocks) DeleteCriticalSection(&cs);
  for (auto& m : g.groupLocks) {
    if (m) CloseHandle(m);
    m = nullptr;
  }
  TMManDllMain(nullptr, 0, nullptr);
  TMCRTServerDetach();
  // Cleared last, which lets a later moduleAttach build the locks and settings afresh.
  g.attached = false;
}

}  // namespace qx
