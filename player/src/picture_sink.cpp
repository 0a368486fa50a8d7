/*
 * Passes the display layer's frames for a window on to that window's picture layer. Once a sink is
 * attached, the display layer asks it for its place on the screen and gives it frames to present.
 */
#include "picture_sink.h"

#include <QImage>

#include <cstring>
#include <memory>

#include <ddraw/ddraw.h>
#include <gdi/window.h>

namespace player {

namespace {

class PictureSink : public ddraw::WindowSink {
 public:
  explicit PictureSink(HWND window) : window_(window) {}
  // Client size moved to the window's screen origin; an empty rectangle if either lookup fails.
  RECT screenRect() const override {
    RECT client{};
    POINT origin{};
    if (!gdi::windowClientRect(window_, &client) || !gdi::windowScreenOrigin(window_, &origin)) return RECT{};
    return RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  }
  // On the blitting thread: one copy into an opaque picture, handed over to the window.
  void present(const ddraw::WindowFrame& frame) override {
    // Frames with no area or too few bytes for four per pixel are dropped.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.bgrx.size() < static_cast<size_t>(frame.width) * frame.height * 4)
      return;
    QImage picture(frame.width, frame.height, QImage::Format_RGB32);
    for (int y = 0; y < frame.height; ++y) {
      const auto* in = reinterpret_cast<const uint32_t*>(frame.bgrx.data() + static_cast<size_t>(y) * frame.width * 4);
      auto* out = reinterpret_cast<uint32_t*>(picture.scanLine(y));
      // Format_RGB32 expects the top byte to be 0xFF, so it is set whatever the frame holds there.
      for (int x = 0; x < frame.width; ++x) out[x] = in[x] | 0xFF000000u;
    }
    gdi::presentSharedToWindow(window_, picture);
  }

 private:
  HWND window_;
};

}  // namespace

void attachPictureSink(HWND window) {
  if (window != nullptr) ddraw::registerWindowSink(window, std::make_shared<PictureSink>(window));
}

void detachPictureSink(HWND window) {
  if (window != nullptr) ddraw::unregisterWindowSink(window);
}

}  // namespace player
