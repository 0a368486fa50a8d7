// The draw callback's protocol under ThreadSanitizer: a display thread paints at full rate (lock,
// pass, copy, unlock) while the GUI thread edits the same rule's shape; closing clears the
// published state under the lock, after which no pass runs. Boxes the passes ask for are taken
// by the GUI thread only.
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

TEST(DrawRace, EditingWhilePaintingThenClosing) {
  std::mutex lock;
  RuleDrawState state;
  RuleDrawState* published = &state;  // the dialog's global pointer
  state.ruleActive = true;
  state.eventType = 0x02;
  state.width = 352;
  state.height = 288;
  state.sizeFilter = true;
  state.shapes[0].closed = true;
  state.shapes[0].drawingEnabled = true;
  std::atomic<int> passes{0}, posted{0};
  std::atomic<bool> passAfterClose{false};
  std::atomic<bool> closed{false};

  std::thread display([&] {
    for (;;) {
      RuleOverlayPlan plan;
      {
        std::lock_guard lk(lock);
        if (published == nullptr) break;
        if (closed) passAfterClose = true;
        plan = PlanRuleOverlay(*published);
      }
      passes.fetch_add(1, std::memory_order_relaxed);
      posted += plan.postPrompt;
      // "Painting" the copy outside the lock.
      volatile int sink = plan.polygon.pointCount + plan.boxCount;
      (void)sink;
    }
  });

  // The display thread is painting before the user starts (bounded wait).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (passes.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_GT(passes.load(), 0);

  const PolygonEditor editor;
  DrawModes modes;
  modes.drawPolygon = true;
  std::vector<Prompt> shown;  // what the GUI thread shows
  const std::thread::id gui = std::this_thread::get_id();
  for (int round = 0; round < 400; ++round) {
    const float o = 0.1f + 0.001f * (round % 100);
    const NORM_POINT pts[] = {{o, o}, {0.8f, o}, {0.8f, 0.8f}, {o, 0.8f}, {0.5f, 0.5f}};
    for (const NORM_POINT& p : pts) {
      std::lock_guard lk(lock);
      EditResult r = editor.handle(MouseMessage::LeftDown, true, true, p, modes,
                                   {&state.shapes[0], &state.vertexCounter, &state.minBox, &state.maxBox});
      if (r.prompt != Prompt::None) shown.push_back(r.prompt);
      state.minBox = {o, o, 0.1f, 0.1f};
    }
    {
      std::lock_guard lk(lock);
      editor.handle(MouseMessage::RightDown, true, true, {0.3f, 0.6f}, modes,
                    {&state.shapes[0], &state.vertexCounter});
      // The posted message arrives: the GUI thread takes the boxes.
      Prompt p[2];
      TakePendingPrompts(state, p);
      for (Prompt q : p)
        if (q != Prompt::None) {
          EXPECT_EQ(std::this_thread::get_id(), gui);
          shown.push_back(q);
        }
    }
  }
  {
    std::lock_guard lk(lock);
    published = nullptr;  // cleared before the stream stops
    closed = true;
  }
  display.join();
  EXPECT_FALSE(passAfterClose);
}

// What the dialogs' callbacks reach: a dialog with its drawing state and the message its boxes
// are posted with.
struct FakeDialog {
  RuleDrawState draw;
  std::atomic<bool> gone{false};
  std::atomic<int> posts{0};
  void PostMessage(unsigned) { posts.fetch_add(1, std::memory_order_relaxed); }
};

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
