/*
 * Exercises the registry that ties a window handle to a sink and forwards pictures and queries to
 * it. The first test walks one handle through its life: unregistered, registered, removed. The
 * second registers and removes sinks while other threads present to the same handle.
 */
#include <gtest/gtest.h>

#include <gdi/window.h>

#include <QImage>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records what reaches it and answers with fixed geometry, so the tests can tell forwarded values
// from defaults.
class CountingSink : public gdi::WindowSink {
 public:
  bool present(const QImage& picture, const RECT* dest) override {
    lastWidth = picture.width();
    hadDest = dest != nullptr;
    ++presents;
    return true;
  }
  void clear() override { ++clears; }
  RECT clientRect() const override { return RECT{0, 0, 352, 288}; }
  POINT screenOrigin() const override { return POINT{100, 50}; }
  bool visible() const override { return true; }
  std::atomic<int> presents{0};
  int clears = 0;
  int lastWidth = 0;
  bool hadDest = false;
};

// The number serves only as a lookup key; no window stands behind it.
HWND fakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

TEST(WindowSinks, PresentReachesTheRegisteredSinkOnly) {
  auto sink = std::make_shared<CountingSink>();
  HWND h = fakeWindow(0x1234);
  QImage frame(176, 144, QImage::Format_RGB32);
  EXPECT_FALSE(gdi::presentToWindow(h, frame));  // nothing registered
  gdi::setWindowSink(h, sink);
  RECT dest{0, 0, 10, 10};
  EXPECT_TRUE(gdi::presentToWindow(h, frame, &dest));
  EXPECT_FALSE(gdi::presentToWindow(h, QImage()));  // an empty picture is refused
  // Three calls so far but one count: the unregistered and the empty picture never reached the
  // sink.
  EXPECT_EQ(sink->presents, 1);
  // A sink without a shared form takes a shared picture as any other.
  EXPECT_TRUE(gdi::presentSharedToWindow(h, frame, &dest));
  EXPECT_FALSE(gdi::presentSharedToWindow(h, QImage()));
  EXPECT_EQ(sink->presents, 2);
  EXPECT_EQ(sink->lastWidth, 176);
  EXPECT_TRUE(sink->hadDest);
  RECT client{};
  POINT origin{};
  EXPECT_TRUE(gdi::windowClientRect(h, &client));
  EXPECT_TRUE(gdi::windowScreenOrigin(h, &origin));
  EXPECT_EQ(client.right, 352);
  EXPECT_EQ(origin.x, 100);
  EXPECT_TRUE(gdi::clearWindowPicture(h));
  EXPECT_EQ(sink->clears, 1);
  EXPECT_FALSE(gdi::presentToWindow(fakeWindow(0x1235), frame));
  gdi::setWindowSink(h, nullptr);
  EXPECT_FALSE(gdi::presentToWindow(h, frame));
  EXPECT_FALSE(gdi::presentSharedToWindow(h, frame));
  EXPECT_FALSE(gdi::windowClientRect(h, &client));
  EXPECT_FALSE(gdi::windowVisible(h));
}

TEST(WindowSinks, PresentingWhileTheWindowGoesAwayIsSafe) {
  HWND h = fakeWindow(0x4321);
  QImage frame(8, 8, QImage::Format_RGB32);
  std::atomic<bool> stop{false};
  std::vector<std::thread> presenters;
  for (int i = 0; i < 3; ++i) {
    presenters.emplace_back([&] {
      while (!stop) gdi::presentToWindow(h, frame);
    });
  }
  // The test keeps no pointer to these sinks, so a removal may drop one while a presenter is
  // calling it.
  for (int round = 0; round < 200; ++round) {
    gdi::setWindowSink(h, std::make_shared<CountingSink>());
    gdi::setWindowSink(h, nullptr);
  }
  // The presenters loop until this is set, so it must precede the joins; they use h, frame and
  // stop by reference and must end before those do.
  stop = true;
  for (auto& t : presenters) t.join();
  EXPECT_FALSE(gdi::presentToWindow(h, frame));
}

}  // namespace
