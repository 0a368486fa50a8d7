// Pictures into windows by HWND, for libraries that may not know the GUI: the dialog layer
// registers a sink for each of its windows, a library (the DirectDraw stand-in) presents frames
// and asks for the window's geometry through it. Every function here may be called on any thread.
#pragma once

#include <memory>

#include <win/types.h>

class QImage;

namespace gdi {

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
  // Removes the picture.
  virtual void clear() = 0;
  // The client rectangle (0, 0, width, height) and the screen position of its top-left corner, as
  // of the last layout on the GUI thread.
  virtual RECT clientRect() const = 0;
  virtual POINT screenOrigin() const = 0;
  virtual bool visible() const = 0;
};

// Registers (or with null, removes) the sink of a window.
void setWindowSink(HWND window, std::shared_ptr<WindowSink> sink);
// False for a window without a sink (unknown, destroyed, not a window of the dialog layer).
bool presentToWindow(HWND window, const QImage& picture, const RECT* dest = nullptr);
// As presentToWindow, for a picture that owns its pixels (see WindowSink::presentShared).
bool presentSharedToWindow(HWND window, const QImage& picture, const RECT* dest = nullptr);
bool clearWindowPicture(HWND window);
bool windowClientRect(HWND window, RECT* rect);
bool windowScreenOrigin(HWND window, POINT* origin);
bool windowVisible(HWND window);

}  // namespace gdi
