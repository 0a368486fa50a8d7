// The live preview the channel dialogs draw over: the channel played by the network library into
// the dialog's video area (352 x 288 pixels at (10, 10)), and shapes drawn on every picture by the
// library's draw callback. The callback runs on the library's thread and draws a copy of the
// shapes taken under a small mutex, so the dialog may change them at any time. Switching to a
// new drawing first removes the callback (no call runs once that returns), and a shown drawing
// comes back after a 200 ms timer rather than a sleep on the GUI thread. stop() runs on every
// way out of the dialog.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <config/draw_shapes.h>

namespace client::config {

class PreviewDrawArea {
 public:
  static constexpr int kX = 10, kY = 10, kWidth = 352, kHeight = 288;
  static constexpr UINT_PTR kTimerId = 5901;
  static constexpr UINT kPauseMs = 200;

  using Shapes = DrawShapes;

  explicit PreviewDrawArea(CWnd& owner) : owner_(owner) {}
  ~PreviewDrawArea() { stop(); }
  PreviewDrawArea(const PreviewDrawArea&) = delete;
  PreviewDrawArea& operator=(const PreviewDrawArea&) = delete;

  // Places the video area and starts the live view of `channel`; false when it cannot start.
  bool start(UINT videoAreaId, LONG loginId, LONG channel);
  bool running() const { return handle_ >= 0; }
  LONG handle() const { return handle_; }

  // What the callback draws from now on (published for the running preview).
  void setShapes(Shapes shapes);
  // No drawing.
  void drawNone();
  // No drawing now, the shapes again after the pause (OnTimer passes the timer on).
  void drawAfterPause();
  // The shapes from the next picture on.
  void drawNow();
  // True when the timer was the pause's.
  bool onTimer(UINT_PTR id);
  // Removes the drawing and stops the live view.
  void stop();

  // What the draw callback does with a copy of the shapes.
  static void paint(HDC dc, const Shapes& shapes);
  // The draw callback: the handle's published shapes.
  static void onDraw(LONG handle, HDC dc, DWORD user);

 private:
  CWnd& owner_;
  LONG handle_ = -1;
  HWND window_ = nullptr;
  bool registered_ = false;
};

// A point of the dialog's client area in preview pixels, held within the preview.
POINT PreviewPoint(CPoint mouse);

}  // namespace client::config
