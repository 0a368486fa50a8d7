/*
 * Turns mouse messages into a region polygon and a direction line, and plans how both are painted.
 * The mode in the state picks which of the two a message edits; region messages go on to the
 * shared PolygonEditor after the checks special to this region. A painting pass may change the
 * polygon as well as plan it, and leaves its prompts pending in the state until TakePdcPrompts
 * collects them.
 */
#include <analysis/pdc_draw.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include <analysis/norm_shapes.h>
#include <analysis/prompt_queue.h>

namespace client::analysis {

namespace {

PdcEditResult polygon(PdcDrawState& st, PdcMouse message, bool ctrl, bool inside, NORM_POINT at) {
  ShapeState& s = st.shape;
  // No drawing-enabled check here: the region may always be drawn once its button was pressed.
  s.drawingEnabled = true;
  // The editor holds nothing but its vertex limit, so one instance can serve every state.
  static const PolygonEditor editor;
  const DrawModes modes{true, false, false, false};
  const EditTarget target{&s, &st.vertexCounter, nullptr, nullptr};
  switch (message) {
    case PdcMouse::LeftDown:
      if (!ctrl || !inside) return {};
      // A Ctrl click on a finished region starts a new one. The counter must be reset before the
      // limit check below, or a closed region with all its vertices would refuse the click.
      if (s.closed) {
        st.vertexCounter = 0;
        s.polygon = {};
      }
      if (st.vertexCounter >= kPdcMaxVertices) return {true, Prompt::None, true};
      {
        const EditResult r = editor.handle(MouseMessage::LeftDown, ctrl, inside, at, modes, target);
        return {r.consumed, r.prompt, false};
      }
    case PdcMouse::Move: {
      if (!ctrl) return {};
      const EditResult r = editor.handle(MouseMessage::Move, ctrl, inside, at, modes, target);
      return {r.consumed, r.prompt, false};
    }
    case PdcMouse::LeftUp:
      if (!ctrl) return {};
      // The rubber-band vertex a press-drag left goes with the band: a later close would keep
      // it as a fifth vertex.
      if (s.rubberBand && !s.closed && pointCount(s.polygon) > st.vertexCounter) {
        const int n = pointCount(s.polygon) - 1;
        s.polygon.points[n] = {};
        s.polygon.pointNum = static_cast<uint32_t>(n);
      }
      s.rubberBand = false;
      return {};
    case PdcMouse::RightDown: {
      const EditResult r = editor.handle(MouseMessage::RightDown, ctrl, inside, at, modes, target);
      return {r.consumed, r.prompt, false};
    }
  }
  return {};
}

// Two Ctrl clicks draw the line: the first puts both ends at the cursor, moves then drag the end,
// and the second fixes it. Releasing the button does nothing here.
PdcEditResult direction(PdcDrawState& st, PdcMouse message, bool ctrl, bool inside, NORM_POINT at) {
  ShapeState& s = st.shape;
  if (!ctrl || !inside) return {};
  if (message == PdcMouse::LeftDown) {
    if (!s.rubberBand) {
      s.line.start = s.line.end = at;
      s.rubberBand = true;
    } else {
      // The band stays on after this refusal, so the next click can still place the end.
      if (IsSamePoint(at, s.line.start)) return {true, Prompt::SamePoint, false};
      s.line.end = at;
      s.rubberBand = false;
    }
  } else if (message == PdcMouse::Move && s.rubberBand) {
    s.line.end = at;
  }
  return {};
}

}  // namespace

void PdcSetMode(PdcDrawState& st, PdcDrawMode mode) {
  ShapeState& s = st.shape;
  // Leaving polygon mode in the middle of a drawing drops the vertex that follows the cursor but
  // keeps the placed ones, and the polygon stays open. Setting the current mode again changes
  // nothing.
  if (st.mode == PdcDrawMode::Polygon && mode != PdcDrawMode::Polygon && s.rubberBand && !s.closed) {
    const int n = pointCount(s.polygon);
    if (n > st.vertexCounter && n > 0) {
      s.polygon.points[n - 1] = {};
      s.polygon.pointNum = static_cast<uint32_t>(n - 1);
    }
  }
  if (st.mode != mode) s.rubberBand = false;
  st.mode = mode;
}

PdcEditResult PdcHandleMouse(PdcDrawState& st, PdcMouse message, bool ctrl, bool inside, NORM_POINT at) {
  switch (st.mode) {
    case PdcDrawMode::Polygon: return polygon(st, message, ctrl, inside, at);
    case PdcDrawMode::Direction: return direction(st, message, ctrl, inside, at);
    case PdcDrawMode::None: break;
  }
  return {};
}

void PdcLoadShapes(PdcDrawState& st, const MVNET_PDC_RULECFG& rule) {
  st.shape = {};
  st.shape.polygon = rule.polygon;
  // A device's count beyond the four vertices the rule may have is cut, and the slots after it
  // carry no vertex.
  const int n = std::min(pointCount(rule.polygon), kPdcMaxVertices);
  st.shape.polygon.pointNum = static_cast<uint32_t>(n);
  for (int i = n; i < kMaxPolygonPoints; ++i) st.shape.polygon.points[i] = {};
  st.shape.line = rule.direction;
  st.shape.closed = true;
  st.shape.drawingEnabled = true;
  st.shape.rubberBand = false;
  // The counter must match the loaded count, as the handling above takes a surplus vertex for the
  // rubber band's.
  st.vertexCounter = n;
}

void PdcStoreShapes(const PdcDrawState& st, MVNET_PDC_RULECFG* rule) {
  rule->polygon = st.shape.polygon;
  // The count is cut again because an open polygon may still include a vertex that follows the
  // cursor.
  rule->polygon.pointNum = static_cast<uint32_t>(std::min(pointCount(st.shape.polygon), kPdcMaxVertices));
  rule->direction = st.shape.line;
}

PdcArrowPlan PlanPdcArrow(const NORM_LINE& d, int width, int height) {
  PdcArrowPlan plan;
  int x0, y0, x1, y1;
  if (!ToPixel(width, d.start.x, &x0) || !ToPixel(height, d.start.y, &y0) ||
      !ToPixel(width, d.end.x, &x1) || !ToPixel(height, d.end.y, &y1))
    return plan;
  // Ends on the same pixel give no direction, which is also the case right after the first click.
  if (x0 == x1 && y0 == y1) return plan;
  // The pen's offset: its head is drawn a little aside of the ends, to the left on falling lines.
  const int k = x0 == x1 ? 0 : (y1 - y0) / (x1 - x0);
  // The slope is cut to an integer: -30 over 40 gives 0 and -40 over 40 gives -1. The arrow
  // therefore shifts 2 pixels right, or 2 left once k is negative.
  const int o = k < 0 ? -4 : 0;
  plan.draw = true;
  plan.from = {x0 + o + 2, y0 - 1};
  plan.to = {x1 + o + 2, y1 - 1};
  return plan;
}

PdcOverlayPlan PlanPdcOverlay(PdcDrawState& st) {
  PdcOverlayPlan plan;
  // The limit passed is the size of the polygon array; kPdcMaxVertices is kept by the mouse
  // handling instead.
  plan.polygon = PlanPolygonPass(st.shape, st.vertexCounter, st.width, st.height, kMaxPolygonPoints, nullptr);
  // The region may always be drawn: a refused close only opens it again.
  st.shape.drawingEnabled = true;
  // True only when no message is on its way, so passes made before the prompts are taken do not
  // post again.
  plan.postPrompt = QueuePrompts(st.pending, st.promptPosted, plan.polygon.prompts);
  plan.arrow = PlanPdcArrow(st.shape.line, st.width, st.height);
  return plan;
}

void TakePdcPrompts(PdcDrawState& st, Prompt (&out)[2]) { TakePrompts(st.pending, st.promptPosted, out); }

}  // namespace client::analysis
