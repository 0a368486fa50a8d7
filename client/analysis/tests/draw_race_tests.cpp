// The dialogs' draw-callback protocol (KeepOpenDialog, PaintOpenDialog, ForgetOpenDialog) under
// ThreadSanitizer: a display thread paints through the open dialog at full rate (lock, plan, post,
// unlock, paint the copy) while the GUI thread edits the same rule's shape; once the dialog is
// forgotten no pass reaches it. Boxes the passes ask for are taken by the GUI thread.
#include <analysis/open_dialog.h>
#include <analysis/rule_overlay.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace client::analysis;

// What the dialogs' callbacks reach: a dialog with its drawing state and the message its boxes
// are posted with.
struct FakeDialog {
  RuleDrawState draw;
  std::atomic<bool> gone{false};
  std::atomic<int> posts{0};
  std::atomic<int> afterForget{0};
  void PostMessage(unsigned) { posts.fetch_add(1, std::memory_order_relaxed); }
};

// The dialogs' callback on one open dialog: a display thread paints through it at full rate while
// the GUI thread edits the same rule's shape under the lock and takes the boxes the passes posted;
// once the dialog is forgotten no pass reaches it.
TEST(DrawRace, EditingWhilePaintingThenClosing) {
  std::mutex lock;
  FakeDialog dialog;
  FakeDialog* open = nullptr;  // the dialog kind's global pointer
  dialog.draw.ruleActive = true;
  dialog.draw.eventType = 0x02;
  dialog.draw.width = 352;
  dialog.draw.height = 288;
  dialog.draw.sizeFilter = true;
  dialog.draw.shapes[0].closed = true;
  dialog.draw.shapes[0].drawingEnabled = true;
  KeepOpenDialog(lock, open, &dialog);
  std::atomic<int> passes{0};
  std::atomic<bool> stop{false};
  std::thread display([&] {
    while (!stop.load()) {
      PaintOpenDialog(
          lock, open, 0, 1u,
          [&](FakeDialog& d) {
            if (d.gone.load()) d.afterForget.fetch_add(1);
            passes.fetch_add(1, std::memory_order_relaxed);
            return PlanRuleOverlay(d.draw);
          },
          [](int, const RuleOverlayPlan& plan) {
            volatile int sink = plan.polygon.pointCount + plan.boxCount;  // the copy, outside the lock
            (void)sink;
          });
    }
  });

  // The display thread is painting before the user starts (bounded wait).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (passes.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_GT(passes.load(), 0);

  const PolygonEditor editor;
  DrawModes modes;
  modes.drawPolygon = true;
  for (int round = 0; round < 400; ++round) {
    const float o = 0.1f + 0.001f * (round % 100);
    const NORM_POINT pts[] = {{o, o}, {0.8f, o}, {0.8f, 0.8f}, {o, 0.8f}, {0.5f, 0.5f}};
    for (const NORM_POINT& p : pts) {
      std::lock_guard lk(lock);
      editor.handle(MouseMessage::LeftDown, true, true, p, modes,
                    {&dialog.draw.shapes[0], &dialog.draw.vertexCounter, &dialog.draw.minBox, &dialog.draw.maxBox});
      dialog.draw.minBox = {o, o, 0.1f, 0.1f};
    }
    std::lock_guard lk(lock);
    editor.handle(MouseMessage::RightDown, true, true, {0.3f, 0.6f}, modes,
                  {&dialog.draw.shapes[0], &dialog.draw.vertexCounter});
    // A posted message arrives: the GUI thread takes the boxes.
    Prompt taken[2];
    TakePendingPrompts(dialog.draw, taken);
  }
  ForgetOpenDialog(lock, open, &dialog);
  dialog.gone = true;
  const int before = passes.load();
  // The display thread goes on calling; it reaches nothing (bounded wait for a few calls).
  const auto after = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (std::chrono::steady_clock::now() < after) std::this_thread::yield();
  stop = true;
  display.join();
  EXPECT_EQ(open, nullptr);
  EXPECT_EQ(dialog.afterForget.load(), 0);
  EXPECT_EQ(passes.load(), before) << "no pass after the forget";
}

// The dialogs' own publish, forget and paint with a fake dialog: a display thread paints through
// the open dialog at full rate while the GUI thread opens dialogs one after another, edits each
// one's shape, forgets it and destroys it at once. A callback that reached a dialog after its
// forget, or the pointer read outside the lock, is what ThreadSanitizer reports.
TEST(DrawRace, PaintingThroughTheOpenDialogWhileDialogsCloseAndGo) {
  std::mutex lock;
  FakeDialog* open = nullptr;  // the dialog kind's global pointer
  std::atomic<bool> stop{false};
  std::atomic<int> planned{0}, afterForget{0};
  std::thread display([&] {
    while (!stop.load()) {
      PaintOpenDialog(
          lock, open, 0, 1u,
          [&](FakeDialog& d) {
            if (d.gone.load()) afterForget.fetch_add(1);
            planned.fetch_add(1, std::memory_order_relaxed);
            return PlanRuleOverlay(d.draw);
          },
          [](int, const RuleOverlayPlan& plan) {
            volatile int sink = plan.polygon.pointCount + plan.boxCount;  // the copy, outside the lock
            (void)sink;
          });
    }
  });

  const PolygonEditor editor;
  DrawModes modes;
  modes.drawPolygon = true;
  for (int round = 0; round < 200; ++round) {
    auto d = std::make_unique<FakeDialog>();
    d->draw.ruleActive = true;
    d->draw.eventType = 0x02;
    d->draw.width = 352;
    d->draw.height = 288;
    d->draw.shapes[0].closed = true;
    d->draw.shapes[0].drawingEnabled = true;
    KeepOpenDialog(lock, open, d.get());
    // The display thread paints this dialog before it is edited (bounded wait).
    const int seen = planned.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (planned.load() < seen + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    const float o = 0.1f + 0.002f * (round % 100);
    for (const NORM_POINT p : {NORM_POINT{o, o}, NORM_POINT{0.8f, o}, NORM_POINT{0.8f, 0.8f}, NORM_POINT{o, 0.8f}}) {
      std::lock_guard lk(lock);
      editor.handle(MouseMessage::LeftDown, true, true, p, modes, {&d->draw.shapes[0], &d->draw.vertexCounter});
    }
    ForgetOpenDialog(lock, open, d.get());
    d->gone = true;
    d.reset();  // gone at once, as a closed dialog's memory is
  }
  stop = true;
  display.join();
  EXPECT_EQ(afterForget.load(), 0);
  EXPECT_GE(planned.load(), 400);
  EXPECT_EQ(open, nullptr);
}

}  // namespace
