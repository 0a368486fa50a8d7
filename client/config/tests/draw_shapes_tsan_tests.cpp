// The channel dialogs' drawing under ThreadSanitizer: the library's display thread draws the
// published motion cells on every picture of a live stream from the simulator while this thread
// redraws the grid, publishes new cells and switches the draw callback off and on, as the motion
// dialog does.
#include <config/draw_shapes.h>

#include <MVNetSDK.h>
#include <ddraw/ddraw.h>
#include <gdi/gdi.h>
#include <mvdevsim/sim.h>
#include <mvnet/channel_records.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace client::config;

// Not a real window: the value is just the key that ties the sink to the live view.
const HWND kWindow = reinterpret_cast<HWND>(0x6C001);
// Atomic because the display thread counts while the test thread reads.
std::atomic<int> gDraws{0};

// Runs on the display thread. `shapes` keeps the published set for the whole loop, and each
// rectangle is copied because DrawEdge takes a pointer it may write through.
void drawCells(LONG handle, HDC dc, DWORD) {
  if (auto shapes = DrawShapesOf(handle))
    for (RECT r : shapes->edges) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  SetBkMode(dc, TRANSPARENT);
  ++gDraws;
}

TEST(DrawShapesTsan, TheDisplayThreadDrawsWhatTheDialogPublishes) {
  mvdevsim::Simulator sim(mvdevsim::SimConfig{{testsupport::simDevice("tsan", 1)}});
  ASSERT_TRUE(sim.start());
  ASSERT_TRUE(MVNET_Init());
  auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
  ddraw::registerWindowSink(kWindow, sink);
  MVNET_DEVICEINFO_V30 info{};
  const LONG login = MVNET_Login_V30("127.0.0.1", sim.port(0), testsupport::kSimUser,
                                     testsupport::kSimPassword, &info);
  ASSERT_GE(login, 0);
  MVNET_CLIENTINFO ci{1, 0, kWindow, nullptr};
  const LONG h = MVNET_RealPlay(login, &ci);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  // An empty set is published before the callback is registered, so the first call already finds
  // an entry.
  PublishDrawShapes(h, {});
  ASSERT_TRUE(MVNET_RigisterDrawFun(h, drawCells, 0));

  std::vector<uint8_t> motion(6536, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Runs at least 200 passes and until 20 draws have happened, with 20 seconds as the limit.
  for (int i = 0; (i < 200 || gDraws < 20) && std::chrono::steady_clock::now() < until; ++i) {
    // Both rectangles change with i. At i = 7 the first spans x 32 to 80 and the second has no
    // width.
    RECT rects[2] = {{i % 5 * 16, 0, i % 5 * 16 + 48, 64}, {160, 160, 160 + (i % 7) * 16, 240}};
    FillMotionGrid(motion.data(), rects, 2, 16);
    PublishDrawShapes(h, MotionCellShapes(motion.data(), 16, 352, 288));
    if (i % 10 == 0) {
      ASSERT_TRUE(MVNET_RigisterDrawFun(h, nullptr, 0));
      // Read only after the removal has returned; the pause then gives a late call time to show up
      // in the count.
      const int after = gDraws;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(gDraws, after) << "no call once the removal returned";
      ASSERT_TRUE(MVNET_RigisterDrawFun(h, drawCells, 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(gDraws, 20);
  ASSERT_TRUE(MVNET_StopRealPlay(h));
  const int stopped = gDraws;
  // Withdrawn after the stop, when no callback can still look the shapes up.
  WithdrawDrawShapes(h);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gDraws, stopped) << "no call once the stop returned";
  MVNET_Logout_V30(login);
  MVNET_Cleanup();
  ddraw::unregisterWindowSink(kWindow);
  sim.stop();
}

}  // namespace
