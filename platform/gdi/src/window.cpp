/*
 * Connects window handles to the sinks that show their pictures. setWindowSink fills a locked map;
 * the other window functions look a sink up there and call it after the lock is released, holding
 * a shared pointer so that it cannot be destroyed during the call. Without a sink the
 * single-window calls return false. The desktop size is kept apart from this, in one atomic value
 * whose changes are passed to an optional listener.
 */
#include <gdi/window.h>
#include <gdi/windows_within.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace gdi {

namespace {

std::mutex gSinksLock;
// Callers hold gSinksLock for as long as they use the returned map.
std::unordered_map<HWND, std::shared_ptr<WindowSink>>& sinks() {
  static auto* m = new std::unordered_map<HWND, std::shared_ptr<WindowSink>>;  // kept past exit
  return *m;
}

std::shared_ptr<WindowSink> sinkOf(HWND window) {
  std::lock_guard lock(gSinksLock);
  auto it = sinks().find(window);
  return it != sinks().end() ? it->second : nullptr;
}

}  // namespace

// A null sink unregisters the window; another sink for the same window replaces the first.
void setWindowSink(HWND window, std::shared_ptr<WindowSink> sink) {
  std::lock_guard lock(gSinksLock);
  if (sink) {
    sinks()[window] = std::move(sink);
  } else {
    sinks().erase(window);
  }
}

std::shared_ptr<WindowSink> windowSink(HWND window) { return sinkOf(window); }

namespace {
std::atomic<uint64_t> gDesktop{0};  // width << 32 | height
std::atomic<void (*)(int, int)> gDesktopListener{nullptr};
}  // namespace

void setDesktopSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // Both numbers share one atomic, so a reader never pairs the width of one call with the height
  // of another. The clamping above keeps negative values out of the packed halves.
  gDesktop = static_cast<uint64_t>(width) << 32 | static_cast<uint32_t>(height);
  // Runs on the calling thread, after the new size has been stored.
  if (auto listener = gDesktopListener.load()) listener(width, height);
}
SIZE desktopSize() {
  const uint64_t d = gDesktop.load();
  return SIZE{static_cast<LONG>(d >> 32), static_cast<LONG>(d & 0xFFFFFFFFu)};
}
void setDesktopListener(void (*listener)(int, int)) { gDesktopListener = listener; }

bool presentToWindow(HWND window, const QImage& picture, const RECT* dest) {
  // The sink is held while it works, so a window destroyed meanwhile only drops this picture.
  auto sink = sinkOf(window);
  return sink != nullptr && !picture.isNull() && sink->present(picture, dest);
}

bool presentSharedToWindow(HWND window, const QImage& picture, const RECT* dest) {
  auto sink = sinkOf(window);
  return sink != nullptr && !picture.isNull() && sink->presentShared(picture, dest);
}

bool clearWindowPicture(HWND window) {
  auto sink = sinkOf(window);
  if (sink == nullptr) return false;
  sink->clear();
  return true;
}

bool windowClientRect(HWND window, RECT* rect) {
  auto sink = sinkOf(window);
  if (sink == nullptr || rect == nullptr) return false;
  *rect = sink->clientRect();
  return true;
}

bool windowScreenOrigin(HWND window, POINT* origin) {
  auto sink = sinkOf(window);
  if (sink == nullptr || origin == nullptr) return false;
  *origin = sink->screenOrigin();
  return true;
}

// The client rectangle's right and bottom serve as width and height, so it is taken to start at
// (0, 0): origin (100, 50) with a 640 by 480 client gives (100, 50, 740, 530).
RECT screenRectOf(const WindowSink& sink) {
  const RECT client = sink.clientRect();
  const POINT origin = sink.screenOrigin();
  return RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

bool windowScreenRect(HWND window, RECT* rect) {
  auto sink = sinkOf(window);
  if (sink == nullptr || rect == nullptr) return false;
  *rect = screenRectOf(*sink);
  return true;
}

bool windowPictureCounts(HWND window, PictureCounts* counts) {
  auto sink = sinkOf(window);
  if (sink == nullptr || counts == nullptr) return false;
  *counts = sink->pictureCounts();
  return true;
}

bool windowVisible(HWND window) {
  auto sink = sinkOf(window);
  return sink != nullptr && sink->visible();
}

std::vector<HWND> windowsWithin(const RECT& screen) {
  std::vector<std::pair<HWND, std::shared_ptr<WindowSink>>> all;
  {
    std::lock_guard lock(gSinksLock);
    // Copied so that the sinks are called without the lock, which is not recursive: a sink may
    // then use this file's functions itself.
    all.assign(sinks().begin(), sinks().end());
  }
  std::vector<std::pair<int, HWND>> within;
  for (const auto& [window, sink] : all) {
    const RECT r = screenRectOf(*sink);
    // Only visible, non-empty windows lying wholly inside count; touching edges are still inside.
    if (sink->visible() && r.left < r.right && r.top < r.bottom && r.left >= screen.left &&
        r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom)
      within.emplace_back(sink->depth(), window);
  }
  // Greatest depth first. Equal depths keep the map's order, which is unspecified.
  std::stable_sort(within.begin(), within.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<HWND> out;
  for (const auto& w : within) out.push_back(w.second);
  return out;
}

}  // namespace gdi
