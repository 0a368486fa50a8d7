// The picture layer of the layer's windows (dialogs and frames): what libraries present through
// platform/gdi's window sinks, QImage pictures or the DirectDraw stand-in's frames written in
// place, shown on the window's next paint. Two pictures in turn: the one shown and the one being
// written, so a live window costs no copy or allocation per picture and never shows a picture half
// written; a picture replaced before the window could paint it is dropped whole, and counted.
#pragma once

#include <QImage>
#include <QRect>
#include <atomic>
#include <mutex>

#include <gdi/window.h>

class QPainter;
class QWidget;

namespace mfc {

class WidgetSink : public gdi::WindowSink {
 public:
  explicit WidgetSink(HWND h) : hwnd_(h) {}

  bool present(const QImage& picture, const RECT* dest) override;
  bool presentShared(const QImage& picture, const RECT* dest) override;
  bool beginFrame(int width, int height, gdi::FrameTarget* target) override;
  void endFrame(bool overlay) override;
  void cancelFrame() override;
  void clear() override;
  RECT clientRect() const override;
  POINT screenOrigin() const override;
  bool visible() const override;
  gdi::PictureCounts pictureCounts() const override;
  int depth() const override;

  // GUI thread.
  void updateGeometry(const QWidget* w);
  // Whether the picture, drawn by draw(), hides every pixel of the client area.
  bool coversOpaque(const QRect& client) const;
  void draw(QPainter& p, const QRect& client);

 private:
  // Makes `picture` the one shown (under lock_); the one it replaces comes back in `picture`.
  void replaceShown(QImage& picture, const RECT* dest);
  void requestUpdate();
  static void updateBatch();

  HWND hwnd_;
  mutable std::mutex lock_;
  QImage picture_;  // shown
  QRect dest_;
  bool hasDest_ = false;
  bool unpainted_ = false;  // picture_ has not been painted yet
  gdi::PictureCounts counts_;
  QSize size_;
  QPoint origin_;
  bool visible_ = false;
  int depth_ = 0;
  std::atomic<bool> pending_{false};
  // The frame being written between beginFrame and endFrame (by the writer alone).
  std::mutex writing_;
  QImage back_;
};

}  // namespace mfc
