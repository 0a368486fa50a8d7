// A DirectDraw-shaped display layer over memory: one simulated display adapter whose screen is a
// block of memory (the primary surface), off-screen and overlay surfaces in YUY2, UYVY and the RGB
// formats 5-6-5, 5-5-5, 3-3-2, 8-8-8 and 8-8-8-8, clippers bound to windows, and blits that write
// the window's part of the screen into that window's sink (a GUI paints it; tests read it back).
// A shown overlay is kept apart from the screen memory, as a graphics card mixes it in at scan-out:
// whenever a window is presented, the overlay's pixels replace the screen's where the screen holds
// the overlay's destination colour key.
//
// The "hardware" (screen size and depth, capabilities, failures to inject) is a process-wide
// setting read when a device is created. No Qt here: device contexts on surfaces come from
// platform/gdi over the surface memory, and windows are reached through platform/gdi's sinks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gdi/window.h>
#include <win/types.h>

namespace ddraw {

enum Result : int32_t {
  kOk = 0,
  kErrGeneric = -1,
  kErrInvalidParams = -2,
  kErrSurfaceLost = -3,
  kErrWasStillDrawing = -4,
  kErrNoOverlayHardware = -5,
  kErrOutOfVideoMemory = -6,
  kErrInvalidPixelFormat = -7,
  kErrNoClipper = -8,
  kErrCantCreateDc = -9,
  kErrNotLocked = -10,
  kErrLocked = -11,
  kErrNoDevice = -12,
  kErrInvalidRect = -13,
  kErrOutOfMemory = -14,
  kErrNoWindow = -15,
};

constexpr uint32_t makeFourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t kFourccYuy2 = makeFourcc('Y', 'U', 'Y', '2');
constexpr uint32_t kFourccUyvy = makeFourcc('U', 'Y', 'V', 'Y');
// Planar 4:2:0: the Y plane (pitch bytes a row), then V and U planes of half the pitch and half the
// rows; blits from it convert only the pixels they write.
constexpr uint32_t kFourccYv12 = makeFourcc('Y', 'V', '1', '2');
// The same with the U plane before the V plane (a decoder's usual order).
constexpr uint32_t kFourccI420 = makeFourcc('I', '4', '2', '0');

// Pixel format flags.
constexpr uint32_t kPixelFourcc = 0x0004;
constexpr uint32_t kPixelRgb = 0x0040;

struct PixelFormat {
  uint32_t size = sizeof(PixelFormat);
  uint32_t flags = 0;
  uint32_t fourcc = 0;
  uint32_t rgbBitCount = 0;
  uint32_t rMask = 0;
  uint32_t gMask = 0;
  uint32_t bMask = 0;
  uint32_t xMask = 0;
};

// Surface description flags: which fields are valid.
constexpr uint32_t kDescCaps = 0x00000001;
constexpr uint32_t kDescHeight = 0x00000002;
constexpr uint32_t kDescWidth = 0x00000004;
constexpr uint32_t kDescPitch = 0x00000008;
constexpr uint32_t kDescLpSurface = 0x00000800;
constexpr uint32_t kDescPixelFormat = 0x00001000;

// Surface capabilities (kind and memory placement).
constexpr uint32_t kCapsOffscreenPlain = 0x00000040;
constexpr uint32_t kCapsOverlay = 0x00000080;
constexpr uint32_t kCapsPrimarySurface = 0x00000200;
constexpr uint32_t kCapsSystemMemory = 0x00000800;
constexpr uint32_t kCapsVideoMemory = 0x00004000;
constexpr uint32_t kCapsLocalVidMem = 0x10000000;
constexpr uint32_t kCapsNonLocalVidMem = 0x20000000;

struct SurfaceDesc {
  uint32_t size = sizeof(SurfaceDesc);
  uint32_t flags = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  int32_t pitch = 0;
  void* surface = nullptr;  // filled by lock
  uint32_t caps = 0;
  PixelFormat pixelFormat;
};

// Hardware capability words. The general word and the effects word carry the bits a capability
// probe tests (blit 0x40, blit with colour conversion 0x100; shrink/stretch in X and Y).
constexpr uint32_t kCapsBlt = 0x00000040;
constexpr uint32_t kCapsBltFourcc = 0x00000100;
constexpr uint32_t kCapsBltStretch = 0x00000200;
constexpr uint32_t kCapsHwOverlay = 0x00000800;
constexpr uint32_t kCapsOverlayFourcc = 0x00002000;
constexpr uint32_t kCapsOverlayStretch = 0x00800000;
constexpr uint32_t kCaps2NonLocalVidMem = 0x00080000;
constexpr uint32_t kCaps2NonLocalVidMemCaps = 0x00100000;
constexpr uint32_t kFxShrinkX = 0x00000400;
constexpr uint32_t kFxShrinkY = 0x00001000;
constexpr uint32_t kFxStretchX = 0x00004000;
constexpr uint32_t kFxStretchY = 0x00010000;

struct HardwareCaps {
  uint32_t size = sizeof(HardwareCaps);
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t fxCaps = 0;
  uint32_t videoMemoryTotal = 0;
};

// Lock flags.
constexpr uint32_t kLockWait = 0x00000001;
constexpr uint32_t kLockWriteOnly = 0x00000020;
constexpr uint32_t kLockReadOnly = 0x00000010;

// Blit flags.
constexpr uint32_t kBltWait = 0x01000000;
constexpr uint32_t kBltAsync = 0x00000200;

// Overlay update flags and effects.
constexpr uint32_t kOverlayShow = 0x00004000;
constexpr uint32_t kOverlayHide = 0x00000200;
constexpr uint32_t kOverlayDestKeyOverride = 0x00000800;

struct ColorKey {
  uint32_t low = 0;
  uint32_t high = 0;
};
struct OverlayFx {
  uint32_t size = sizeof(OverlayFx);
  ColorKey destColorKey;
};

// Cooperative levels.
constexpr uint32_t kCoopNormal = 0x00000008;

// Vertical-blank waits.
constexpr uint32_t kWaitVbBlockBegin = 0x00000001;

class Surface;
class Clipper;
struct DeviceState;
struct SurfaceState;

// The DirectDraw object of one display adapter.
class Device {
 public:
  Result setCooperativeLevel(HWND window, uint32_t flags);
  // The driver's capabilities (hardware) and the emulation's; either may be null.
  Result getCaps(HardwareCaps* driver, HardwareCaps* emulation);
  // desc: kDescCaps with kCapsPrimarySurface for the screen; otherwise width, height, caps and an
  // optional pixel format (none: the screen's format).
  Result createSurface(const SurfaceDesc* desc, Surface** out);
  Result createClipper(uint32_t flags, Clipper** out);
  // Screen size and pixel format.
  Result getDisplayMode(SurfaceDesc* desc);
  // Blocks until the next vertical blank begins; never longer than two refresh periods.
  Result waitForVerticalBlank(uint32_t flags);
  // Releases the object; surfaces and clippers made from it stay valid until released.
  void release();

 private:
  friend Result createDevice(const char*, Device**);
  explicit Device(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}
  std::shared_ptr<DeviceState> state_;
};

class Surface {
 public:
  // rect must be null (whole surface). Fills desc's pitch, surface, size and format.
  Result lock(const RECT* rect, SurfaceDesc* desc, uint32_t flags);
  Result unlock(const RECT* rect);
  // A GDI context over the surface. 5-6-5, 8-8-8 and 8-8-8-8 surfaces are drawn into directly;
  // other formats (5-5-5, 3-3-2, YUV) through a 32-bit copy whose changed pixels are written back
  // at releaseDC, so pixels the caller leaves alone keep their exact values. The surface counts as
  // locked until releaseDC.
  Result getDC(HDC* dc);
  Result releaseDC(HDC dc);
  // Copies srcRect of src (null: all of it) to dstRect of this surface (null: all of it),
  // stretching and converting the pixel format. On the primary surface with a clipper, the
  // destination is clipped to the clipper's window and the window's sink gets its new picture.
  Result blt(const RECT* dstRect, Surface* src, const RECT* srcRect, uint32_t flags);
  // Shows srcRect of this overlay surface at dstRect of the screen (kOverlayShow), with
  // kOverlayDestKeyOverride only where the screen holds fx's destination colour key (a value in
  // the screen's pixel format); kOverlayHide takes it off. The screen memory is not changed: the
  // overlay is mixed in whenever a window is presented. Every window under dstRect is presented.
  Result updateOverlay(const RECT* srcRect, Surface* primary, const RECT* dstRect, uint32_t flags,
                       const OverlayFx* fx);
  // Points an off-screen system-memory surface at the caller's memory (desc: kDescLpSurface with
  // `surface`, and kDescPitch, kDescWidth, kDescHeight where they change), so that a decoder's
  // picture is shown without a copy. The memory holds the surface's layout (a planar format's
  // chroma planes after the first, at half the pitch) and stays valid until the surface is
  // released or set again. A null `surface` gives the surface its own memory and size back.
  Result setSurfaceDesc(const SurfaceDesc* desc, uint32_t flags);
  Result setClipper(Clipper* clipper);
  // The surface's own colour key (kept for its users; blits here do not apply it).
  Result setColorKey(uint32_t flags, const ColorKey* key);
  Result getColorKey(uint32_t flags, ColorKey* key);
  Result getSurfaceDesc(SurfaceDesc* desc);
  Result isLost();
  Result restore();
  void release();

 private:
  friend class Device;
  friend class Clipper;
  explicit Surface(std::shared_ptr<SurfaceState> state) : state_(std::move(state)) {}
  std::shared_ptr<SurfaceState> state_;
};

class Clipper {
 public:
  Result setHWnd(uint32_t flags, HWND window);
  Result getHWnd(HWND* window);
  void release();

  struct State;

 private:
  friend class Device;
  friend class Surface;
  explicit Clipper(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// deviceName: null or empty for the default (primary) display device.
Result createDevice(const char* deviceName, Device** out);

// ---- Windows: where a blit to a window ends up. ----
// Windows are found through platform/gdi's window sinks (the dialog layer registers one for each
// of its windows). A window shows this display once a clipper names it or it was registered here;
// only such windows are presented when an overlay over them changes.

// Registers (or replaces) a window's sink and makes it a window of this display. A sink is held
// until unregistered.
void registerWindowSink(HWND window, std::shared_ptr<gdi::WindowSink> sink);
void unregisterWindowSink(HWND window);
// The client area of a registered window in screen coordinates; false for an unknown window.
bool windowScreenRect(HWND window, RECT* rect);
// Presents the window as the screen shows it now (the screen memory with every shown overlay mixed
// in), as a window does when it paints; false for an unknown window or an empty client area.
bool paintWindow(HWND window);

// One picture of a window's client area, 32-bit pixels B, G, R, 255, top row first.
struct WindowFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgrx;
  bool overlay = false;  // shown through the overlay rather than blitted
};

// A sink that keeps the last frame and counts them; for tests and headless callers. Its window
// lies at `rect` of the screen.
class MemoryWindowSink : public gdi::WindowSink {
 public:
  explicit MemoryWindowSink(RECT rect) : rect_(rect) {}
  bool present(const QImage&, const RECT*) override { return false; }  // frames only
  bool beginFrame(int width, int height, gdi::FrameTarget* target) override;
  void endFrame(bool overlay) override;
  void cancelFrame() override;
  void clear() override;
  RECT clientRect() const override;
  POINT screenOrigin() const override;
  bool visible() const override { return true; }
  void setRect(RECT rect);
  WindowFrame lastFrame() const;
  int frameCount() const;
  // Waits (real time, bounded) until at least n frames have arrived.
  bool waitFrames(int n, int timeoutMs) const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::mutex writing_;  // held from beginFrame to endFrame
  RECT rect_;
  WindowFrame last_, next_;
  int count_ = 0;
};

// ---- Display devices ----

struct DisplayDeviceInfo {
  std::string name;         // "\\.\DISPLAY1"
  std::string description;  // adapter description
  std::string driver;       // driver name
  RECT monitor{};           // desktop rectangle of the device
  bool primary = false;
};

// The index-th display device; false past the last.
bool enumDisplayDevice(int index, DisplayDeviceInfo* info);
int displayDeviceCount();

// ---- The simulated hardware (process-wide; read at createDevice) ----

struct Hardware {
  // 0: the desktop's, so that every window on it lies on the simulated screen (1024 x 768 while
  // the desktop is not known; a screen not yet drawn on follows the desktop once it is told).
  int screenWidth = 0;
  int screenHeight = 0;
  int bitsPerPixel = 32;  // screen depth: 16 (5-6-5), 24, 32; others are reported but no screen is made
  uint32_t caps = kCapsBlt | kCapsBltFourcc | kCapsBltStretch | kCapsHwOverlay | kCapsOverlayFourcc |
                  kCapsOverlayStretch;
  uint32_t caps2 = 0;
  uint32_t fxCaps = kFxShrinkX | kFxShrinkY | kFxStretchX | kFxStretchY;
  bool capsReadable = true;
  int refreshHz = 60;
  // Failures to inject.
  bool failDevice = false;
  bool failCooperativeLevel = false;
  bool failPrimary = false;
  bool failClipper = false;
  bool failOverlay = false;
  bool failFourcc = false;
  uint32_t failPlacements = 0;  // surfaces asked with any of these caps bits fail
  std::vector<DisplayDeviceInfo> devices;  // empty: one primary device covering the screen
};

void setHardware(const Hardware& hw);
// What is set, with the screen's size filled in.
Hardware hardware();
// A display mode change: every surface of every device reports lost until restored.
void loseAllSurfaces();
// Surfaces alive now (all devices); for leak checks in tests.
int liveSurfaceCount();

}  // namespace ddraw
