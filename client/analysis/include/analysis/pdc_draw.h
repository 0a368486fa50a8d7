// Drawing a people-counting rule over the preview: the counting region (a quadrilateral at most)
// and the counting direction (an arrow), chosen by two buttons instead of check boxes. The
// polygon follows the shared interaction and closing check; the direction is a line of two
// Ctrl-clicks. Pure state changes and plans; the dialog shows the boxes and paints.
#pragma once

#include <mvnet/pdc_records.h>
#include <win/types.h>

#include <analysis/polygon_editor.h>

namespace client::analysis {

enum class PdcDrawMode { None = 0, Polygon = 1, Direction = 2 };
enum class PdcMouse { Move, LeftDown, LeftUp, RightDown };

// The counting region holds four vertices at most.
constexpr int kPdcMaxVertices = 4;
constexpr COLORREF kPdcRegionColour = 0x0000FFFF;
constexpr unsigned kPdcArrowArgb = 0x6400FFFF;
constexpr float kPdcArrowWidth = 7.0f;

// What the draw callback shares with the GUI thread (under the dialog's lock).
struct PdcDrawState {
  ShapeState shape;  // the region, and the direction as its line; one rubber band for both
  int vertexCounter = 0;
  PdcDrawMode mode = PdcDrawMode::None;
  int width = 0, height = 0;  // the preview rectangle saved when the preview started
  Prompt pending[2] = {};
  bool promptPosted = false;
};

struct PdcEditResult {
  bool consumed = false;
  Prompt prompt = Prompt::None;
  bool quadrilateral = false;  // box "人数统计规则为4边形"
};

// The other drawing button: a region vertex that followed the cursor goes, so the direction's
// first click is not taken for its second (the two share one rubber band).
void PdcSetMode(PdcDrawState& st, PdcDrawMode mode);
PdcEditResult PdcHandleMouse(PdcDrawState& st, PdcMouse message, bool ctrl, bool inside, NORM_POINT at);

// The region and direction as read from a device: closed, drawing allowed, counts bounded.
void PdcLoadShapes(PdcDrawState& st, const MVNET_PDC_RULECFG& rule);
// The drawn shapes into the rule record (nothing else of it changes).
void PdcStoreShapes(const PdcDrawState& st, MVNET_PDC_RULECFG* rule);

struct PdcArrowPlan {
  bool draw = false;  // false when both ends fall on one pixel (or cannot be pixels)
  POINT from{}, to{};
};
// The counting direction's arrow in pixels of a preview width x height.
PdcArrowPlan PlanPdcArrow(const NORM_LINE& direction, int width, int height);

struct PdcOverlayPlan {
  PolygonPlan polygon;
  PdcArrowPlan arrow;
  bool postPrompt = false;  // the caller posts one message to the GUI thread
};
// One painter pass: the polygon's closing check applied to the state, then what to paint.
PdcOverlayPlan PlanPdcOverlay(PdcDrawState& st);
void TakePdcPrompts(PdcDrawState& st, Prompt (&out)[2]);

}  // namespace client::analysis
