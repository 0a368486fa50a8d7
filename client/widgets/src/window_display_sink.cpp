#include <widgets/window_display_sink.h>

#include <QImage>

#include <cstdint>
#include <mutex>

#include <gdi/window.h>

namespace client {

namespace {

class WindowDisplaySink : public ddraw::WindowSink {
 public:
  explicit WindowDisplaySink(HWND window) : window_(window) {}
  RECT screenRect() const override {
    RECT client{};
    POINT origin{};
    if (!gdi::windowClientRect(window_, &client) || !gdi::windowScreenOrigin(window_, &origin))
      return RECT{0, 0, 0, 0};
    return RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  }
  void present(const ddraw::WindowFrame& frame) override {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.bgrx.size() < static_cast<size_t>(frame.width) * frame.height * 4)
      return;
    std::lock_guard lock(lock_);
    // Two pictures in turn: the window keeps the one shown last (shared, not copied) while the
    // next is written into the other, so no picture is allocated or copied in the steady state.
    // (Writing into a picture the window still holds copies it first.)
    QImage& picture = pictures_[next_];
    next_ ^= 1;
    if (picture.width() != frame.width || picture.height() != frame.height)
      picture = QImage(frame.width, frame.height, QImage::Format_RGB32);
    uchar* bits = picture.bits();
    if (bits == nullptr) return;
    // The frame's fourth bytes are 0; the picture is opaque.
    for (int y = 0; y < frame.height; ++y) {
      const auto* in = reinterpret_cast<const uint32_t*>(frame.bgrx.data() + static_cast<size_t>(y) * frame.width * 4);
      auto* out = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * picture.bytesPerLine());
      for (int x = 0; x < frame.width; ++x) out[x] = in[x] | 0xFF000000u;
    }
    gdi::presentSharedToWindow(window_, picture);
  }

 private:
  HWND window_;
  std::mutex lock_;
  QImage pictures_[2];
  int next_ = 0;
};

}  // namespace

std::shared_ptr<ddraw::WindowSink> makeWindowDisplaySink(HWND window) {
  return std::make_shared<WindowDisplaySink>(window);
}

}  // namespace client
