#include "widget_sink.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

#include "internal.h"

namespace mfc {

bool WidgetSink::present(const QImage& picture, const RECT* dest) {
  QImage copy = picture.copy();  // the caller's memory may change as soon as we return
  replaceShown(copy, dest);
  return true;
}

bool WidgetSink::presentShared(const QImage& picture, const RECT* dest) {
  QImage shared = picture;
  replaceShown(shared, dest);
  return true;
}

bool WidgetSink::beginFrame(int width, int height, gdi::FrameTarget* target) {
  if (width <= 0 || height <= 0 || target == nullptr) return false;
  writing_.lock();
  // The picture shown before the last one comes back here. One still shared (a QImage presented
  // by a caller who keeps it) or of another size is not written into: a fresh one is made.
  if (back_.width() != width || back_.height() != height || back_.format() != QImage::Format_RGB32 ||
      !back_.isDetached())
    back_ = QImage(width, height, QImage::Format_RGB32);
  uchar* bits = back_.bits();
  if (bits == nullptr) {
    writing_.unlock();
    return false;
  }
  *target = gdi::FrameTarget{bits, static_cast<int>(back_.bytesPerLine()), width, height};
  return true;
}

void WidgetSink::endFrame(bool) {
  replaceShown(back_, nullptr);
  writing_.unlock();
}

void WidgetSink::cancelFrame() { writing_.unlock(); }

void WidgetSink::replaceShown(QImage& picture, const RECT* dest) {
  {
    std::lock_guard lock(lock_);
    std::swap(picture_, picture);
    hasDest_ = dest != nullptr;
    if (dest != nullptr) dest_ = QRect(dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top);
    ++counts_.presented;
    if (unpainted_) ++counts_.dropped;
    unpainted_ = true;
  }
  requestUpdate();
}

void WidgetSink::clear() {
  {
    std::lock_guard lock(lock_);
    picture_ = QImage();
    unpainted_ = false;
  }
  requestUpdate();
}

RECT WidgetSink::clientRect() const {
  std::lock_guard lock(lock_);
  return RECT{0, 0, size_.width(), size_.height()};
}

POINT WidgetSink::screenOrigin() const {
  std::lock_guard lock(lock_);
  return POINT{origin_.x(), origin_.y()};
}

bool WidgetSink::visible() const {
  std::lock_guard lock(lock_);
  return visible_;
}

gdi::PictureCounts WidgetSink::pictureCounts() const {
  std::lock_guard lock(lock_);
  return counts_;
}

void WidgetSink::updateGeometry(const QWidget* w) {
  const QSize size = w->size();
  const QPoint origin = w->mapToGlobal(QPoint(0, 0));
  const bool visible = w->isVisible();
  int depth = 0;
  for (const QWidget* p = w; !p->isWindow() && p->parentWidget(); p = p->parentWidget()) ++depth;
  std::lock_guard lock(lock_);
  size_ = size;
  origin_ = origin;
  visible_ = visible;
  depth_ = depth;
}

int WidgetSink::depth() const {
  std::lock_guard lock(lock_);
  return depth_;
}

bool WidgetSink::coversOpaque(const QRect& client) const {
  std::lock_guard lock(lock_);
  return !picture_.isNull() && !picture_.hasAlphaChannel() && (!hasDest_ || dest_.contains(client));
}

void WidgetSink::draw(QPainter& p, const QRect& client) {
  pending_ = false;
  std::lock_guard lock(lock_);
  if (picture_.isNull()) return;
  const QRect target = hasDest_ ? dest_ : client;
  if (target.size() == picture_.size()) {
    p.drawImage(target.topLeft(), picture_);  // a plain copy, no scaling
  } else {
    p.drawImage(target, picture_);
  }
  if (unpainted_) {
    ++counts_.shown;
    unpainted_ = false;
  }
}

namespace {
// Windows with a new picture whose repaint the GUI thread has not been asked for yet. While
// pictures keep coming, the GUI thread takes them in rounds, one every kRoundMs (as a display
// refreshes): a grid of live windows wakes it once per round, not once per picture, and each round
// paints every window that has a new picture at once. The first picture after a quiet spell is
// taken at once.
constexpr int kRoundMs = 10;
struct Batch {
  std::mutex lock;
  std::vector<HWND> windows;
  bool scheduled = false;  // a round is posted or its timer runs
};
Batch& batch() {
  static auto* b = new Batch;  // library threads may present until the process ends
  return *b;
}
}  // namespace

void WidgetSink::requestUpdate() {
  if (pending_.exchange(true)) return;
  Batch& b = batch();
  {
    std::lock_guard lock(b.lock);
    b.windows.push_back(hwnd_);
    if (b.scheduled) return;  // the next round takes it
    b.scheduled = true;
  }
  postToGuiThread([] { updateBatch(); });
}

void WidgetSink::updateBatch() {
  std::vector<HWND> windows;
  {
    std::lock_guard lock(batch().lock);
    windows.swap(batch().windows);
    // Nothing new since the last round: quiet again, the next picture posts.
    if (windows.empty()) {
      batch().scheduled = false;
      return;
    }
  }
  for (HWND h : windows) {
    if (WidgetRecord* rec = recordOf(h); rec != nullptr && rec->sink) {
      rec->sink->pending_ = false;
      // While a picture hides the whole window, what lies behind it need not be painted
      // first (the window paints every pixel itself).
      rec->widget->setAttribute(Qt::WA_OpaquePaintEvent, rec->sink->coversOpaque(rec->widget->rect()));
      rec->widget->update();
    }
  }
  // One timer for the rounds, made with the application it runs in (a test may make another).
  static QPointer<QTimer> round;
  if (round.isNull() && QCoreApplication::instance() != nullptr) {
    round = new QTimer(QCoreApplication::instance());
    round->setSingleShot(true);
    round->setInterval(kRoundMs);
    QObject::connect(round.data(), &QTimer::timeout, [] { updateBatch(); });
  }
  if (!round.isNull()) round->start();
}

}  // namespace mfc
