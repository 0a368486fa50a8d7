// People counting without windows: the region's four-vertex rule and the direction's two clicks,
// the arrow's pixels, the calibration boxes and picture name, and the flow worker's runs against
// scripted answers.
#include <analysis/pdc_calibration.h>
#include <analysis/pdc_draw.h>
#include <analysis/pdc_flow_search.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace client::analysis;

// Keeps one drawing state for a 352 x 288 picture and starts it from an empty rule, as a device
// without shapes would. Mouse steps go through send, which collects prompts and counts the
// refusals of a fifth vertex separately, because those are reported by a flag and not as a Prompt.
struct Drawing {
  PdcDrawState st;
  std::vector<Prompt> prompts;
  int quads = 0;
  Drawing() {
    st.width = 352;
    st.height = 288;
    PdcLoadShapes(st, MVNET_PDC_RULECFG{});
  }
  PdcEditResult send(PdcMouse m, float x, float y, bool ctrl = true) {
    PdcEditResult r = PdcHandleMouse(st, m, ctrl, true, {x, y});
    if (r.prompt != Prompt::None) prompts.push_back(r.prompt);
    if (r.quadrilateral) ++quads;
    return r;
  }
  void click(float x, float y) { send(PdcMouse::LeftDown, x, y); }
  int count() const { return static_cast<int>(st.shape.polygon.pointNum); }
};

TEST(PdcDraw, RegionTakesFourVerticesAndRestartsWhenClosed) {
  Drawing d;
  d.click(0.1f, 0.1f);
  EXPECT_EQ(d.count(), 0) << "no mode chosen: nothing is drawn";
  PdcSetMode(d.st, PdcDrawMode::Polygon);
  for (auto [x, y] : {std::pair{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}) d.click(x, y);
  ASSERT_EQ(d.count(), 4);
  // The refused click is still consumed and leaves the four vertices as they were.
  const PdcEditResult fifth = d.send(PdcMouse::LeftDown, 0.5f, 0.9f);
  EXPECT_TRUE(fifth.consumed);
  EXPECT_EQ(d.quads, 1);
  EXPECT_EQ(d.count(), 4) << "the fifth vertex is refused";
  d.send(PdcMouse::RightDown, 0.5f, 0.5f);  // Ctrl + right: close
  EXPECT_TRUE(d.st.shape.closed);
  // Planning the overlay runs the closing validation on the state itself, so closed is checked
  // again after it.
  PlanPdcOverlay(d.st);
  EXPECT_TRUE(d.st.shape.closed) << "a square closes";
  d.click(0.3f, 0.3f);
  EXPECT_EQ(d.count(), 1) << "a click on a closed region starts a new one";
  EXPECT_EQ(d.quads, 1);
  // Moving with Ctrl stretches a rubber-band vertex; letting go of the button ends it.
  d.send(PdcMouse::Move, 0.6f, 0.3f);
  EXPECT_EQ(d.count(), 2);
  EXPECT_TRUE(d.st.shape.rubberBand);
  d.send(PdcMouse::LeftUp, 0.6f, 0.3f);
  EXPECT_FALSE(d.st.shape.rubberBand);
}

TEST(PdcDraw, DirectionTakesTwoClicksAndSwitchingModesDropsTheRubberBand) {
  Drawing d;
  PdcSetMode(d.st, PdcDrawMode::Polygon);
  d.click(0.2f, 0.2f);
  d.send(PdcMouse::Move, 0.4f, 0.4f);  // a rubber-band vertex follows the cursor
  ASSERT_EQ(d.count(), 2);
  // The rubber-band vertex was never clicked; left in place, it would be stored as part of the
  // region.
  PdcSetMode(d.st, PdcDrawMode::Direction);
  EXPECT_EQ(d.count(), 1) << "the rubber-band vertex goes with the mode";
  d.click(0.5f, 0.3f);
  EXPECT_TRUE(d.st.shape.rubberBand) << "the first click starts the line";
  d.send(PdcMouse::Move, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(d.st.shape.line.end.y, 0.5f);
  // 0.005 away on both axes counts as the start again, so the line is not finished and waits for a
  // real end point.
  const PdcEditResult same = d.send(PdcMouse::LeftDown, 0.505f, 0.305f);
  EXPECT_TRUE(same.consumed);
  ASSERT_EQ(d.prompts.size(), 1u);
  EXPECT_EQ(d.prompts[0], Prompt::SamePoint);
  d.click(0.5f, 0.7f);
  EXPECT_FALSE(d.st.shape.rubberBand);
  EXPECT_FLOAT_EQ(d.st.shape.line.start.y, 0.3f);
  EXPECT_FLOAT_EQ(d.st.shape.line.end.y, 0.7f);
  d.send(PdcMouse::LeftDown, 0.1f, 0.1f, false);
  EXPECT_FLOAT_EQ(d.st.shape.line.start.y, 0.3f) << "without Ctrl nothing happens";
  MVNET_PDC_RULECFG rule{};
  // Both shapes are stored whichever mode is active, even a region of a single vertex.
  PdcStoreShapes(d.st, &rule);
  EXPECT_EQ(rule.polygon.pointNum, 1u);
  EXPECT_FLOAT_EQ(rule.direction.end.y, 0.7f);
}

// Ends are cut to whole pixels, then moved by 2 + k across and 1 up, where k is the pixel slope
// cut to an integer. For the fourth case x goes from 211 to 176 and y from 72 to 216: 144 / -35 is
// -4.1, so k = -4 and the arrow runs from 211 + 2 - 4 = 209 to 176 + 2 - 4 = 174.
TEST(PdcDraw, ArrowEndsTruncatedAndOffsetByTheSlope) {
  const struct {
    NORM_LINE line;
    bool draw;
    POINT from, to;
  } cases[] = {
      {{{0.5f, 0.25f}, {0.5f, 0.75f}}, true, {178, 71}, {178, 215}},     // vertical: k 0
      {{{0.25f, 0.25f}, {0.75f, 0.75f}}, true, {90, 71}, {266, 215}},    // k 144 / 176 = 0
      {{{0.75f, 0.25f}, {0.25f, 0.75f}}, true, {266, 71}, {90, 215}},    // k -0.8 truncates to 0
      {{{0.6f, 0.25f}, {0.5f, 0.75f}}, true, {209, 71}, {174, 215}},     // k -4: 4 to the left
      {{{0.5f, 0.5f}, {0.5014f, 0.5017f}}, false, {}, {}},               // one pixel: nothing
      {{{0.5f, 0.5f}, {NAN, 0.5f}}, false, {}, {}},
  };
  for (const auto& c : cases) {
    const PdcArrowPlan p = PlanPdcArrow(c.line, 352, 288);
    EXPECT_EQ(p.draw, c.draw) << c.line.start.x << "," << c.line.end.x;
    // No ends are compared for an arrow that is not drawn.
    if (!p.draw) continue;
    EXPECT_EQ(p.from.x, c.from.x);
    EXPECT_EQ(p.from.y, c.from.y);
    EXPECT_EQ(p.to.x, c.to.x);
    EXPECT_EQ(p.to.y, c.to.y);
  }
}

TEST(PdcDraw, DeviceRegionIsBoundedToFourVertices) {
  MVNET_PDC_RULECFG rule{};
  // Taken as a signed 32-bit number this count would be negative and slip under a limit of four,
  // so it has to be bounded as unsigned.
  rule.polygon.pointNum = 4000000000u;
  for (auto& p : rule.polygon.points) p = {0.5f, 0.5f};
  PdcDrawState st;
  PdcLoadShapes(st, rule);
  EXPECT_EQ(st.shape.polygon.pointNum, 4u);
  EXPECT_EQ(st.vertexCounter, 4);
  // Slots past the fourth vertex are zeroed, although the device had filled them.
  EXPECT_EQ(st.shape.polygon.points[4].x, 0.0f);
  EXPECT_TRUE(st.shape.closed);
}

TEST(PdcCalibration, ThirteenBoxesFramesAndClear) {
  MVNET_CALIBRATION_BLOCK b{};
  for (int i = 0; i < kMaxCalibrationRects; ++i) ASSERT_TRUE(StartCalibrationRect(b, {0.1f, 0.1f}));
  EXPECT_FALSE(StartCalibrationRect(b, {0.5f, 0.5f})) << "the fourteenth box is refused";
  EXPECT_EQ(b.rectCount, kMaxCalibrationRects);
  // A drag changes the newest box only, here index 12: 0.35 - 0.1 = 0.25 wide and 0.6 - 0.1 = 0.5
  // high.
  DragCalibrationRect(b, {0.35f, 0.6f});
  EXPECT_FLOAT_EQ(b.rects[12].width, 0.25f);
  EXPECT_FLOAT_EQ(b.rects[12].height, 0.5f);
  RECT f;
  ASSERT_TRUE(CalibrationFrame(b.rects[12], 352, 288, &f));
  // Cut, not rounded: 0.1 * 352 = 35.2 gives 35, and 0.6 * 288 = 172.8 gives 172.
  EXPECT_EQ(f.left, 35);
  EXPECT_EQ(f.top, 28);
  EXPECT_EQ(f.right, 123);
  EXPECT_EQ(f.bottom, 172);
  ASSERT_TRUE(CalibrationFrame({0.5f, 0.5f, -0.25f, -0.25f}, 352, 288, &f));
  EXPECT_EQ(f.left, 88) << "a box dragged up and left is framed all the same";
  EXPECT_EQ(f.right, 176);
  ClearCalibration(b);
  EXPECT_EQ(b.rectCount, 0);
  // Clearing wipes the boxes as well as the count.
  EXPECT_EQ(b.rects[3].width, 0.0f);
  MVNET_CALIBRATION_BLOCK wild{};
  wild.rectCount = 250;
  EXPECT_EQ(BoundedCalibration(wild).rectCount, kMaxCalibrationRects);
}

// Scripted answers of the next-record call.
struct Script {
  // The search calls next from its worker while the test looks on: the mutex guards the list of
  // codes, and the counters are atomic so that the test can read them without it.
  std::mutex m;
  std::deque<LONG> codes;
  // 1002 is the busy answer, so a spent script keeps the search waiting and does not end it.
  LONG after = 1002;  // once the script is spent
  std::atomic<int> calls{0}, closes{0}, wakes{0};
  LONG next(MVNET_PDC_QUERY* q) {
    ++calls;
    std::lock_guard lk(m);
    LONG c = after;
    if (!codes.empty()) {
      c = codes.front();
      codes.pop_front();
    }
    // Only 1000 carries a record; for any other code the query stays untouched.
    if (c == 1000) {
      q->start = {2026, 12, 16, 8, 0, 0};
      q->end = {2026, 12, 16, 8, 59, 59};
      q->leaveNum = 3;
      q->enterNum = 12;
    }
    return c;
  }
};

// The events are taken after the worker has ended, so the list is complete and its last entry is
// final.
std::vector<FlowEvent> runToEnd(PeopleFlowSearch& s) {
  EXPECT_TRUE(s.join(5000, nullptr));
  return s.take();
}

// 1000 is a row, 1002 busy, 1003 the end and 1001 an empty result, which ends just as normally. A
// code of -1 or an unknown one counts as a failure, but rows received before it are kept.
TEST(PeopleFlowSearch, RowsThenTheEndOrTheFailure) {
  const struct {
    const char* name;
    std::deque<LONG> codes;
    int rows;
    bool ended;
    const char* message;
  } cases[] = {
      {"end", {1000, 1002, 1002, 1000, 1003}, 2, true, kFlowEndText},
      {"nothing", {1001}, 0, true, kFlowEndText},
      {"failure", {1000, -1}, 1, false, kFlowFailedText},
      {"unknown code", {1007}, 0, false, kFlowFailedText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the search and thus destroyed after it, so the callbacks never refer to a
    // script that has gone.
    Script sc;
    sc.codes = c.codes;
    PeopleFlowSearch s([&](MVNET_PDC_QUERY* q) { return sc.next(q); }, [&] { ++sc.closes; }, [&] { ++sc.wakes; });
    const std::vector<FlowEvent> ev = runToEnd(s);
    ASSERT_FALSE(ev.empty());
    int rows = 0, busy = 0;
    for (const FlowEvent& e : ev) {
      rows += e.kind == FlowEvent::Row;
      busy += e.kind == FlowEvent::Busy;
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_LE(busy, 1) << "one busy line for a run of busy answers";
    const FlowEvent& last = ev.back();
    ASSERT_EQ(last.kind, FlowEvent::Finished);
    EXPECT_EQ(last.ended, c.ended);
    EXPECT_EQ(last.message, c.message);
    EXPECT_TRUE(last.showBox);
    // Exactly one close, also after a failure.
    EXPECT_EQ(sc.closes, 1) << "the worker closes the search itself";
    EXPECT_GE(sc.wakes, 1);
    if (c.rows > 0) {
      EXPECT_EQ(ev[0].row.number, "1");
      EXPECT_EQ(ev[0].row.start, "2026-12-16 08:00:00");
      EXPECT_EQ(ev[0].row.end, "2026-12-16 08:59:59");
      EXPECT_EQ(ev[0].row.leaving, "离开3人");
      EXPECT_EQ(ev[0].row.entering, "进入12人");
    }
  }
}

// Three calls are awaited first, so the stop hits a search that is really running. The missing
// wake callback must be tolerated.
TEST(PeopleFlowSearch, StopMidSearchEndsWithoutABoxAndCloses) {
  Script sc;  // busy for ever
  PeopleFlowSearch s([&](MVNET_PDC_QUERY* q) { return sc.next(q); }, [&] { ++sc.closes; }, nullptr);
  while (sc.calls < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s.requestStop();
  int pumps = 0;
  EXPECT_TRUE(s.join(5000, [&] { ++pumps; }));
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(sc.closes, 1);
  // The number of calls is noted after join and compared 20 ms later; a worker still running would
  // have asked again by then.
  const int calls = sc.calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sc.calls, calls) << "no call after the stop";
  for (const FlowEvent& e : s.take()) EXPECT_NE(e.kind, FlowEvent::Finished) << "a stop is no end to report";
}

}  // namespace
