/*
 * Turns mouse input on the preview into vertices, a line or size boxes, and works out what to
 * paint from the result. The handlers and PlanPolygonPass share one ShapeState and one vertex
 * counter: the counter holds the placed vertices, while pointNum also counts the rubber-band point
 * that follows the mouse. Clicks place vertices, moves refresh the band, and a right click closes
 * or undoes. The plan pass is not read-only: it can drop a vertex, close or reopen the shape and
 * raise prompts, so the next mouse message works on the state it left.
 */
#include <analysis/polygon_editor.h>

#include <cmath>
#include <cstring>

#include <analysis/norm_shapes.h>

namespace client::analysis {

namespace {
void setCount(ShapeState& s, int n) { s.polygon.pointNum = static_cast<uint32_t>(n < 0 ? 0 : n); }
}  // namespace

EditResult PolygonEditor::handle(MouseMessage message, bool ctrl, bool inside, NORM_POINT at,
                                 const DrawModes& modes, const EditTarget& target) const {
  if (target.shape == nullptr || target.vertexCounter == nullptr) return {};
  // A counter out of range (a device's count taken over) would index past the slots.
  if (*target.vertexCounter < 0) *target.vertexCounter = 0;
  // A counter equal to the limit is valid and means full; the handlers test for that before they
  // write a slot.
  if (*target.vertexCounter > limit_) *target.vertexCounter = limit_;
  switch (message) {
    case MouseMessage::LeftDown: return leftDown(ctrl, inside, at, modes, target);
    case MouseMessage::Move: return move(ctrl, inside, at, modes, target);
    case MouseMessage::RightDown: return rightDown(ctrl, inside, modes, target);
  }
  return {};
}

EditResult PolygonEditor::leftDown(bool ctrl, bool inside, NORM_POINT p, const DrawModes& m,
                                   const EditTarget& t) const {
  ShapeState& s = *t.shape;
  int& counter = *t.vertexCounter;
  if (ctrl && (m.drawPolygon || m.drawLine)) {
    if (m.drawPolygon && inside) {
      if (!s.drawingEnabled) return {true, Prompt::None};
      // A click on a closed polygon starts a new one. The reset comes before the limit test, or a
      // full closed polygon could not be replaced.
      if (s.closed) {
        counter = 0;
        setCount(s, 0);
      }
      if (counter > limit_ - 1) return {true, Prompt::TooManyVertices};
      if (counter > 0 && IsSamePoint(p, s.polygon.points[counter - 1])) return {true, Prompt::SamePoint};
      s.closed = false;
      s.rubberBand = false;
      // This overwrites the rubber-band slot. With two vertices and a band, pointNum is 3; the
      // click writes points[2], the counter becomes 3 and pointNum stays 3.
      s.polygon.points[counter] = p;
      ++counter;
      setCount(s, counter);
    }
    if (m.drawLine) {
      if (!inside) return {true, Prompt::None};
      // The first click sets both ends and starts the band; the second fixes the end.
      if (!s.rubberBand) {
        s.line.start = s.line.end = p;
        s.rubberBand = true;
      } else {
        if (IsSamePoint(p, s.line.start)) return {true, Prompt::SamePoint};
        s.line.end = p;
        s.rubberBand = false;
      }
    }
    return {};
  }
  if (ctrl && inside && m.setMinBox && t.minBox != nullptr) {
    t.minBox->x = p.x;
    t.minBox->y = p.y;
  } else if (ctrl && inside && m.setMaxBox && t.maxBox != nullptr) {
    t.maxBox->x = p.x;
    t.maxBox->y = p.y;
  }
  return {};
}

EditResult PolygonEditor::move(bool ctrl, bool inside, NORM_POINT p, const DrawModes& m,
                               const EditTarget& t) const {
  ShapeState& s = *t.shape;
  int& counter = *t.vertexCounter;
  if (ctrl && (m.drawPolygon || m.drawLine)) {
    if (m.drawPolygon && inside) {
      // A full polygon has no free slot for the band.
      if (counter > limit_ - 1) return {true, Prompt::None};
      if (s.drawingEnabled && !s.closed) {
        s.rubberBand = true;
        s.polygon.points[counter] = p;
        setCount(s, counter + 1);
      }
    }
    if (m.drawLine && inside && s.rubberBand) s.line.end = p;
    return {};
  }
  NORM_RECT* box = nullptr;
  if (ctrl && inside && m.setMinBox) box = t.minBox;
  else if (ctrl && inside && m.setMaxBox) box = t.maxBox;
  if (box != nullptr) {
    // Width and height are signed: a pointer left of or above the stored corner gives negative
    // values.
    box->width = p.x - box->x;
    box->height = p.y - box->y;
  }
  return {};
}

EditResult PolygonEditor::rightDown(bool ctrl, bool inside, const DrawModes& m,
                                    const EditTarget& t) const {
  if (!m.drawPolygon || !inside) return {};
  ShapeState& s = *t.shape;
  int& counter = *t.vertexCounter;
  if (ctrl) {
    // Also keeps the i + 1 below inside the slots.
    if (counter > limit_ - 1) return {true, Prompt::None};
    // The slots 0..counter take part: the one after the last vertex holds the rubber band.
    bool allX = true, allY = true;
    for (int i = 0; i < counter; ++i) {
      allX = allX && s.polygon.points[i].x == s.polygon.points[i + 1].x;
      allY = allY && s.polygon.points[i].y == s.polygon.points[i + 1].y;
    }
    // With no vertex placed the loop does not run, both flags stay true, and the close is refused
    // here.
    if (allX || allY) return {true, Prompt::StraightLine};
    if (s.drawingEnabled && !s.closed) {
      if (s.rubberBand) {
        s.rubberBand = false;
        // The band is the last counted point: with three vertices pointNum is 4, so n is 3,
        // points[3] is cleared and three points remain.
        int n = pointCount(s.polygon) - 1;
        if (n >= 0) {
          setCount(s, n);
          s.polygon.points[n] = {};
        }
      }
      s.closed = true;
    }
    return {};
  }
  if (counter == 0) return {true, Prompt::None};
  if (s.drawingEnabled) {
    if (!s.closed) {
      // Undo with a band: counter 3 and pointNum 4 become 2 and 3, so the removed vertex's slot
      // now serves as the band and the next move overwrites it.
      int n = pointCount(s.polygon) - 1;
      --counter;
      if (n >= 0) {
        setCount(s, n);
        s.polygon.points[n] = {};
      }
    } else {
      setCount(s, 0);
      counter = 0;
      s.closed = false;
    }
  }
  return {};
}

// Closes as a Ctrl right click does, but without the straight-line test; CheckPolygonClose judges
// the shape in the next plan pass.
void FinishOpenPolygon(ShapeState& s) {
  if (!s.drawingEnabled || s.closed) return;
  if (s.rubberBand) {
    s.rubberBand = false;
    int n = pointCount(s.polygon) - 1;
    if (n >= 0) {
      setCount(s, n);
      s.polygon.points[n] = {};
    }
  }
  s.closed = true;
}

// Puts the 20-pixel box on the side of the anchor facing the picture's middle. An anchor at x 300
// with at.x 0.85 gives left 280 and right 300.
void LabelBox(POINT anchor, NORM_POINT at, RECT* box, bool* rightAligned) {
  const bool right = at.x >= 0.5f;
  const bool above = at.y >= 0.5f;
  box->left = right ? anchor.x - 20 : anchor.x;
  box->right = box->left + 20;
  box->top = above ? anchor.y - 20 : anchor.y;
  box->bottom = box->top + 20;
  *rightAligned = right;
}

PolygonPlan PlanPolygonPass(ShapeState& s, int& counter, int width, int height, int limit,
                            bool* forceDrawPolygon) {
  PolygonPlan plan;
  int prompts = 0;
  auto prompt = [&](Prompt p) {
    if (prompts < 2) plan.prompts[prompts++] = p;
  };
  int n = pointCount(s.polygon);
  if (static_cast<int>(s.polygon.pointNum) != n) setCount(s, n);
  plan.lineTo = n - 1;
  // Four points are the fewest with two edges that do not touch. A shape with a band is skipped,
  // since its last point is not placed yet.
  if (n >= 4 && !s.rubberBand && IsPolygonSelfIntersect(&s.polygon)) {
    prompt(Prompt::EdgesCross);
    plan.lineTo = 2;
    if (counter > 0) --counter;
    setCount(s, --n);
  }
  if (!s.closed && forceDrawPolygon != nullptr) *forceDrawPolygon = true;

  auto accept = [&]() {
    Prompt p = CheckPolygonClose(&s.polygon);
    if (p != Prompt::None) prompt(p);
    return p == Prompt::None;
  };
  // A full polygon closes without a right click. If refused, it loses its last vertex and reopens,
  // so ten points become nine and drawing can go on.
  if (n == limit && !s.rubberBand) {
    if (accept()) {
      plan.fill = true;
      s.closed = true;
    } else {
      s.closed = false;
      s.drawingEnabled = true;
      setCount(s, --n);
      if (counter > 0) --counter;
    }
  } else if (n > 2 && s.closed) {
    if (accept()) {
      plan.fill = true;
    } else {
      // Reopened with all its vertices, so the user can add or undo points.
      s.drawingEnabled = true;
      s.closed = false;
    }
  }
  // n may have shrunk since lineTo was set: ten points gave 9, and after a refusal the last index
  // is 8.
  if (plan.lineTo > n - 1) plan.lineTo = n - 1;

  // A vertex that cannot be a pixel (not finite, far off) leaves the whole shape unpainted.
  for (int i = 0; i < n; ++i) {
    if (!ToPixel(width, s.polygon.points[i].x, &plan.points[i].x) ||
        !ToPixel(height, s.polygon.points[i].y, &plan.points[i].y)) {
      plan.pointCount = 0;
      plan.lineTo = 0;
      plan.fill = false;
      return plan;
    }
  }
  plan.pointCount = n;
  if (n > 0) LabelBox(plan.points[0], s.polygon.points[0], &plan.labelBox, &plan.labelRight);
  return plan;
}

}  // namespace client::analysis
