// Pictures into windows by HWND, for libraries that may not know the GUI: the dialog layer
// registers a sink for each of its windows (tests and headless callers register their own), and a
// library presents pictures and asks for the window's geometry through it. This one interface
// serves both kinds of producer: QImage pictures (scaled into the window), and the DirectDraw
// stand-in's client-area pictures written in place (beginFrame/endFrame), which cost no copy or
// allocation per picture. Every function here may be called on any thread.
#pragma once

#include <cstdint>
#include <memory>

#include <win/types.h>

class QImage;

namespace gdi {

// Memory for one client-area picture: 32-bit pixels B, G, R, 255, top row first.
struct FrameTarget {
  uint8_t* bits = nullptr;
  int stride = 0;  // bytes from one row to the next
  int width = 0;
  int height = 0;
};

// What became of the pictures a window was given: shown (painted at least once), dropped (replaced
// by a newer one before it could be painted, so never shown at all, and never shown in part).
struct PictureCounts {
  uint64_t presented = 0;
  uint64_t shown = 0;
  uint64_t dropped = 0;
};

class WindowSink {
 public:
  virtual ~WindowSink() = default;
  // Copies the picture and shows it scaled into dest (client coordinates; null: the whole client
  // area) until the next picture or clear. Returns false when the window can take no pictures.
  virtual bool present(const QImage& picture, const RECT* dest) = 0;
  // As present, for a picture that owns its pixels (not one made over the caller's memory): it may
  // be kept by sharing instead of copied, since a later change through the caller's QImage copies
  // it first.
  virtual bool presentShared(const QImage& picture, const RECT* dest) { return present(picture, dest); }
  // A picture of the whole client area written in place: beginFrame hands out memory for a
  // width x height picture that nothing shows until endFrame, which shows it (overlay: it holds
  // pixels of a shown overlay). Only one frame is begun at a time; a thread that began one ends
  // it. False when the window takes no such pictures.
  virtual bool beginFrame(int width, int height, FrameTarget* target) {
    (void)width, (void)height, (void)target;
    return false;
  }
  virtual void endFrame(bool overlay) { (void)overlay; }
  // Lets a begun frame go without showing it.
  virtual void cancelFrame() {}
  // Removes the picture.
  virtual void clear() = 0;
  // The client rectangle (0, 0, width, height) and the screen position of its top-left corner, as
  // of the last layout on the GUI thread.
  virtual RECT clientRect() const = 0;
  virtual POINT screenOrigin() const = 0;
  virtual bool visible() const = 0;
  virtual PictureCounts pictureCounts() const { return {}; }
  // How many windows the window lies within (0 for a top-level window): a child is shown over its
  // parent.
  virtual int depth() const { return 0; }
};

// The desktop's size as the window system reports it, told by the dialog layer when it starts;
// {0, 0} until then (and in a process without windows). The listener, one for the process (the
// simulated display), hears each size told.
void setDesktopSize(int width, int height);
SIZE desktopSize();
void setDesktopListener(void (*listener)(int width, int height));

// Registers (or with null, removes) the sink of a window.
void setWindowSink(HWND window, std::shared_ptr<WindowSink> sink);
// The registered sink of a window; null for a window without one.
std::shared_ptr<WindowSink> windowSink(HWND window);
// False for a window without a sink (unknown, destroyed, not a window of the dialog layer).
bool presentToWindow(HWND window, const QImage& picture, const RECT* dest = nullptr);
// As presentToWindow, for a picture that owns its pixels (see WindowSink::presentShared).
bool presentSharedToWindow(HWND window, const QImage& picture, const RECT* dest = nullptr);
bool clearWindowPicture(HWND window);
bool windowClientRect(HWND window, RECT* rect);
bool windowScreenOrigin(HWND window, POINT* origin);
// The client area in screen coordinates.
bool windowScreenRect(HWND window, RECT* rect);
RECT screenRectOf(const WindowSink& sink);
bool windowVisible(HWND window);
bool windowPictureCounts(HWND window, PictureCounts* counts);

}  // namespace gdi
