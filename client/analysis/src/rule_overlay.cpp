/*
 * Plans one paint of the active rule and queues the prompts the polygon pass raised, for
 * TakePendingPrompts to hand out later. Planning changes the draw state: the shape, the vertex
 * counter and the polygon mode can all move.
 */
#include <analysis/rule_overlay.h>

#include <algorithm>
#include <iterator>

#include <analysis/prompt_queue.h>

namespace client::analysis {

RuleOverlayPlan PlanRuleOverlay(RuleDrawState& st) {
  RuleOverlayPlan plan;
  if (!st.ruleActive) return plan;
  plan.paint = true;
  // The clamp keeps a stray index, such as -1 with no selection, inside the shapes array.
  plan.index = std::clamp(st.ruleIndex, 0, kMaxRules - 1);
  ShapeState& s = st.shapes[plan.index];
  if (st.eventType == 0x01) {
    plan.isLine = true;
    plan.line = PlanAlertLine(s.line, st.direction, st.width, st.height);
  } else if (st.eventType != 0) {
    plan.isPolygon = true;
    bool force = false;
    plan.polygon = PlanPolygonPass(s, st.vertexCounter, st.width, st.height, kMaxPolygonPoints, &force);
    if (force) st.modes.drawPolygon = true;
    plan.postPrompt = QueuePrompts(st.pending, st.promptPosted, plan.polygon.prompts);
  }
  if (st.sizeFilter) {
    // A box that cannot be planned leaves boxCount alone, so the next one reuses its slot and the
    // list has no gaps.
    if (PlanSizeBox(st.minBox, st.width, st.height, &plan.boxes[plan.boxCount])) ++plan.boxCount;
    if (PlanSizeBox(st.maxBox, st.width, st.height, &plan.boxes[plan.boxCount])) ++plan.boxCount;
  }
  return plan;
}

void TakePendingPrompts(RuleDrawState& st, Prompt (&out)[2]) { TakePrompts(st.pending, st.promptPosted, out); }

}  // namespace client::analysis
