// A rule dialog's drawing state as its draw callback shares it with the GUI thread, and the one
// pass the callback makes over it: the painter's changes applied, the plan to paint copied out,
// boxes it asks for left pending for the GUI thread. The caller holds the dialog's lock around
// the pass and paints the plan after unlocking.
#pragma once

#include <analysis/overlay_geometry.h>
#include <analysis/polygon_editor.h>

namespace client::analysis {

struct RuleDrawState {
  ShapeState shapes[kMaxRules];
  int vertexCounter = 0;
  int ruleIndex = 0;
  uint32_t eventType = 0;
  uint32_t direction = 0;
  NORM_RECT minBox{}, maxBox{};
  DrawModes modes;
  bool ruleActive = false;
  bool sizeFilter = false;
  int width = 0, height = 0;  // the preview rectangle saved when the preview started
  Prompt pending[2] = {};     // boxes for the GUI thread
  bool promptPosted = false;  // a message is on its way to take them
};

struct RuleOverlayPlan {
  bool paint = false;  // false while the rule is inactive: nothing at all
  int index = 0;
  bool isLine = false, isPolygon = false;
  AlertLinePlan line;
  PolygonPlan polygon;
  RECT boxes[2] = {};
  int boxCount = 0;
  bool postPrompt = false;  // the caller posts one message to the GUI thread
};

RuleOverlayPlan PlanRuleOverlay(RuleDrawState& st);

// The GUI thread's side: the pending boxes, taken.
void TakePendingPrompts(RuleDrawState& st, Prompt (&out)[2]);

}  // namespace client::analysis
