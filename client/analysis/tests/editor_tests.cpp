// The drawing interaction and the painter's closing validation as tables of user steps.
#include <analysis/polygon_editor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace client::analysis;

// Editor and painter work on one shared state here. send hands the editor the addresses of s,
// counter and the two boxes, and paint plans the next picture from the same s and counter. Both
// append to one prompts list, so a test can tell whether a message came at the click or only at
// the following paint. The addresses are taken afresh in each send, so a copied Fixture passes its
// own state.
struct Fixture {
  ShapeState s;
  int counter = 0;
  NORM_RECT minBox{}, maxBox{};
  DrawModes modes;
  PolygonEditor editor;
  std::vector<Prompt> prompts;
  Fixture() {
    modes.drawPolygon = true;
    s.drawingEnabled = true;
  }
  EditResult send(MouseMessage m, bool ctrl, NORM_POINT p, bool inside = true) {
    EditResult r = editor.handle(m, ctrl, inside, p, modes, {&s, &counter, &minBox, &maxBox});
    // None is left out, so an empty list means that the user saw no message.
    if (r.prompt != Prompt::None) prompts.push_back(r.prompt);
    return r;
  }
  void click(float x, float y) { send(MouseMessage::LeftDown, true, {x, y}); }
  void ctrlRight() { send(MouseMessage::RightDown, true, {0.5f, 0.5f}); }
  // One paint of a 352 x 288 preview.
  PolygonPlan paint() {
    bool force = false;
    PolygonPlan p = PlanPolygonPass(s, counter, 352, 288, editor.vertexLimit(), &force);
    for (Prompt q : p.prompts)
      if (q != Prompt::None) prompts.push_back(q);
    // The planning pass asks through force for polygon mode to come back, and the next click can
    // then add a vertex again.
    if (force) modes.drawPolygon = true;
    return p;
  }
  int count() const { return static_cast<int>(s.polygon.pointNum); }
};

// Two clicks count as one point only if both distances are within 0.01. In the last case dy is
// just 0.005, but dx at -0.0101 is enough for a second vertex.
TEST(PolygonEditor, SamePointIsInclusiveAtOneHundredth) {
  const struct {
    float dx, dy;
    bool accepted;
  } cases[] = {{0.01f, 0.0f, false}, {0.0f, 0.01f, false}, {0.01f, 0.01f, false},
               {0.0101f, 0.0f, true}, {0.0f, 0.0101f, true}, {-0.0101f, 0.005f, true}};
  for (const auto& c : cases) {
    Fixture f;
    f.click(0.25f, 0.25f);
    f.click(0.25f + c.dx, 0.25f + c.dy);
    EXPECT_EQ(f.count(), c.accepted ? 2 : 1) << c.dx << "," << c.dy;
    EXPECT_EQ(f.prompts.empty(), c.accepted);
    if (!c.accepted) EXPECT_EQ(f.prompts[0], Prompt::SamePoint);
  }
}

// One condition is missing at a time: Ctrl, then the cursor inside, then drawingEnabled. A
// disabled editor adds no vertex but still consumes the click.
TEST(PolygonEditor, DrawingNeedsCtrlInsideAndEnabled) {
  Fixture f;
  f.send(MouseMessage::LeftDown, false, {0.2f, 0.2f});
  f.send(MouseMessage::LeftDown, true, {0.2f, 0.2f}, false);
  EXPECT_EQ(f.count(), 0);
  f.s.drawingEnabled = false;
  EXPECT_TRUE(f.send(MouseMessage::LeftDown, true, {0.2f, 0.2f}).consumed);
  EXPECT_EQ(f.count(), 0);
}

TEST(PolygonEditor, TenthVertexClosesOnNextPaintAndEleventhIsRefusedWithoutPaint) {
  Fixture f;
  // Ten vertices around an ellipse: a valid polygon.
  for (int i = 0; i < 10; ++i)
    f.click(0.5f + 0.4f * std::cos(0.6283f * i), 0.5f + 0.3f * std::sin(0.6283f * i));
  EXPECT_EQ(f.count(), 10);
  // The copy splits the story at ten vertices: one branch clicks again before any paint, the other
  // paints first.
  Fixture unpainted = f;
  unpainted.click(0.9f, 0.9f);
  ASSERT_EQ(unpainted.prompts.size(), 1u);
  EXPECT_EQ(unpainted.prompts[0], Prompt::TooManyVertices);
  EXPECT_EQ(unpainted.count(), 10);

  // Reaching the limit does not close the polygon by itself; the planning pass does, and without a
  // prompt.
  PolygonPlan plan = f.paint();
  EXPECT_TRUE(f.prompts.empty());
  EXPECT_TRUE(plan.fill);
  EXPECT_TRUE(f.s.closed);
  f.click(0.5f, 0.5f);  // a new polygon starts
  EXPECT_EQ(f.count(), 1);
  EXPECT_FALSE(f.s.closed);
}

TEST(PolygonEditor, StraightLinePreCheckKeepsThePolygonOpen) {
  Fixture f;
  f.click(0.3f, 0.1f);
  f.click(0.3f, 0.3f);
  f.click(0.3f, 0.5f);
  f.send(MouseMessage::Move, true, {0.3f, 0.7f});  // the rubber band at the same x
  f.ctrlRight();
  ASSERT_EQ(f.prompts.size(), 1u);
  EXPECT_EQ(f.prompts[0], Prompt::StraightLine);
  EXPECT_FALSE(f.s.closed);
  // Three clicks plus the rubber-band vertex, which stays because the close was refused.
  EXPECT_EQ(f.count(), 4);
}

// The points lie on y = x and share neither x nor y, so the check at the click lets them through
// and closes. The planning pass then finds them collinear and opens the shape again.
TEST(PolygonEditor, SlopedLineIsReopenedByThePainter) {
  Fixture f;
  f.click(0.1f, 0.1f);
  f.click(0.2f, 0.2f);
  f.click(0.4f, 0.4f);
  f.ctrlRight();
  EXPECT_TRUE(f.s.closed);
  EXPECT_TRUE(f.prompts.empty());
  PolygonPlan p = f.paint();
  ASSERT_EQ(f.prompts.size(), 1u);
  EXPECT_EQ(f.prompts[0], Prompt::Collinear);
  EXPECT_FALSE(p.fill);
  EXPECT_FALSE(f.s.closed);
  EXPECT_TRUE(f.s.drawingEnabled);
  EXPECT_EQ(f.count(), 3);  // the user goes on with the same vertices
}

// Edge 0-1 runs up the diagonal and edge 2-3 down the other one, so they cross at (0.5, 0.5). The
// paint takes back the vertex that caused it, with pointNum and counter falling together from 4 to
// 3.
TEST(PolygonEditor, BowTieLosesItsFourthVertex) {
  Fixture f;
  f.click(0.2f, 0.2f);
  f.click(0.8f, 0.8f);
  f.click(0.8f, 0.2f);
  f.click(0.2f, 0.8f);
  PolygonPlan p = f.paint();
  ASSERT_EQ(f.prompts.size(), 1u);
  EXPECT_EQ(f.prompts[0], Prompt::EdgesCross);
  EXPECT_EQ(f.count(), 3);
  EXPECT_EQ(f.counter, 3);
  EXPECT_EQ(p.lineTo, 2);
}

// Without Ctrl, a right click takes one vertex from an open polygon but empties a closed one. On
// an empty polygon it is still consumed.
TEST(PolygonEditor, PlainRightClickRemovesOrClears) {
  Fixture f;
  f.click(0.2f, 0.2f);
  f.click(0.6f, 0.2f);
  f.send(MouseMessage::RightDown, false, {0.5f, 0.5f});
  EXPECT_EQ(f.count(), 1);
  EXPECT_EQ(f.counter, 1);
  f.click(0.6f, 0.6f);
  f.click(0.2f, 0.6f);
  f.ctrlRight();
  EXPECT_TRUE(f.s.closed);
  f.send(MouseMessage::RightDown, false, {0.5f, 0.5f});
  EXPECT_EQ(f.count(), 0);
  EXPECT_EQ(f.counter, 0);
  EXPECT_FALSE(f.s.closed);
  EXPECT_TRUE(f.send(MouseMessage::RightDown, false, {0.5f, 0.5f}).consumed);
}

TEST(PolygonEditor, RubberBandFollowsAndIsDroppedOnClose) {
  Fixture f;
  f.click(0.2f, 0.2f);
  f.click(0.6f, 0.2f);
  f.click(0.6f, 0.6f);
  f.send(MouseMessage::Move, true, {0.3f, 0.7f});
  EXPECT_EQ(f.count(), 4);
  EXPECT_TRUE(f.s.rubberBand);
  f.ctrlRight();
  EXPECT_EQ(f.count(), 3);
  EXPECT_FALSE(f.s.rubberBand);
  // The slot of the dropped vertex is zeroed as well, so no cursor position lingers behind the
  // count.
  EXPECT_EQ(f.s.polygon.points[3].x, 0.0f);
  EXPECT_TRUE(f.s.closed);
  EXPECT_TRUE(f.paint().fill);
}

TEST(PolygonEditor, LineAndBoxes) {
  Fixture f;
  f.modes = {};
  f.modes.drawLine = true;
  f.send(MouseMessage::LeftDown, true, {0.2f, 0.3f});
  f.send(MouseMessage::Move, true, {0.5f, 0.5f});
  EXPECT_FLOAT_EQ(f.s.line.end.x, 0.5f);
  // Only 0.005 from the start, so it is refused and the line stays unfinished until the next
  // click.
  f.send(MouseMessage::LeftDown, true, {0.205f, 0.3f});  // the start again
  EXPECT_EQ(f.prompts.back(), Prompt::SamePoint);
  f.send(MouseMessage::LeftDown, true, {0.7f, 0.8f});
  EXPECT_FLOAT_EQ(f.s.line.start.x, 0.2f);
  EXPECT_FLOAT_EQ(f.s.line.end.y, 0.8f);
  EXPECT_FALSE(f.s.rubberBand);
  EXPECT_TRUE(f.send(MouseMessage::LeftDown, true, {0.7f, 0.8f}, false).consumed);

  f.modes = {};
  f.modes.setMinBox = true;
  f.send(MouseMessage::LeftDown, true, {0.4f, 0.4f});
  f.send(MouseMessage::Move, true, {0.3f, 0.5f});
  EXPECT_FLOAT_EQ(f.minBox.x, 0.4f);
  EXPECT_FLOAT_EQ(f.minBox.width, 0.3f - 0.4f);  // left of the origin: negative
  EXPECT_FLOAT_EQ(f.minBox.height, 0.5f - 0.4f);
  // Only the box whose mode is set follows the mouse.
  EXPECT_EQ(f.maxBox.x, 0.0f);
}

TEST(PolygonEditor, ClosedPolygonFromTheDeviceWithAWildCount) {
  Fixture f;
  // The count lies far beyond the point array, so the click must restart at slot 0 and never use
  // 500 as an index.
  f.s.polygon.pointNum = 500;
  f.counter = 500;
  f.click(0.2f, 0.2f);  // closed: a new polygon starts in slot 0
  EXPECT_EQ(f.count(), 1);
  EXPECT_EQ(f.counter, 1);
}

}  // namespace
