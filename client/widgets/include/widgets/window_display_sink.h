// Where the display layer's blits to one of our windows go: each picture the library shows is
// handed to the window, which paints it. Registered for a window that a stream is decoded into
// (a preview window, a channel dialog's video area) and unregistered before the window goes.
#pragma once

#include <ddraw/ddraw.h>

#include <QImage>

#include <mutex>

namespace client {

class WindowDisplaySink : public ddraw::WindowSink {
 public:
  explicit WindowDisplaySink(HWND window) : window_(window) {}
  RECT screenRect() const override;
  void present(const ddraw::WindowFrame& frame) override;

 private:
  HWND window_;
  std::mutex lock_;
  QImage pictures_[2];
  int next_ = 0;
};

}  // namespace client
