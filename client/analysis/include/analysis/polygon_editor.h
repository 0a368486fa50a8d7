// Drawing rule geometry over the preview with mouse and Ctrl: one shape's state and the
// interaction every analysis dialog shares (polygon vertices, the alert line, the two boxes of a
// size filter), and the painter's closing validation that decides whether a requested close
// stands. Pure state changes; the dialogs show the prompts and paint what the pass plans.
#pragma once

#include <mvnet/records.h>
#include <win/types.h>

#include <analysis/prompts.h>

namespace client::analysis {

// The drawing state of one editable shape (a rule's polygon and line, or a region).
struct ShapeState {
  NORM_POLYGON polygon{};
  NORM_LINE line{};
  bool closed = true;           // finished; shapes read from a device start closed
  bool drawingEnabled = false;  // the draw-polygon check turned on (or a close was refused)
  bool rubberBand = false;      // the slot after the last vertex (or the line's end) follows the cursor
};

// The dialog's check boxes that steer the interaction.
struct DrawModes {
  bool drawPolygon = false;
  bool drawLine = false;
  bool setMinBox = false;
  bool setMaxBox = false;
};

struct EditTarget {
  ShapeState* shape = nullptr;
  int* vertexCounter = nullptr;  // vertices placed; one per dialog
  NORM_RECT* minBox = nullptr;   // null: the dialog has no size filter
  NORM_RECT* maxBox = nullptr;
};

enum class MouseMessage { Move, LeftDown, RightDown };

struct EditResult {
  bool consumed = false;  // the hook returns TRUE, the message goes no further
  Prompt prompt = Prompt::None;
};

class PolygonEditor {
 public:
  explicit PolygonEditor(int vertexLimit = kMaxPolygonPoints) : limit_(vertexLimit) {}
  // One mouse message: ctrl = a Control key is down; inside = the cursor is in the preview, `at`
  // its normalised position (ignored outside).
  EditResult handle(MouseMessage message, bool ctrl, bool inside, NORM_POINT at,
                    const DrawModes& modes, const EditTarget& target) const;
  int vertexLimit() const { return limit_; }

 private:
  EditResult leftDown(bool ctrl, bool inside, NORM_POINT at, const DrawModes& m, const EditTarget& t) const;
  EditResult move(bool ctrl, bool inside, NORM_POINT at, const DrawModes& m, const EditTarget& t) const;
  EditResult rightDown(bool ctrl, bool inside, const DrawModes& m, const EditTarget& t) const;
  int limit_;
};

// Drawing the polygon dropped back in the user's hands (the draw-polygon check turned off while
// an open polygon follows the cursor): the rubber-band vertex goes and the polygon is closed.
void FinishOpenPolygon(ShapeState& s);

// What one painter pass draws, in pixels of the saved preview rectangle.
struct PolygonPlan {
  int pointCount = 0;                     // vertices converted (0: nothing to draw)
  POINT points[kMaxPolygonPoints] = {};
  int lineTo = 0;                         // lines from vertex 0 to vertices 1..lineTo
  bool fill = false;                      // filled, closed back to vertex 0 and labelled
  RECT labelBox = {};                     // 20 x 20 at vertex 0, on the side facing the centre
  bool labelRight = false;                // text right-aligned (box left of the vertex)
  Prompt prompts[2] = {Prompt::None, Prompt::None};
};

// One painter pass over a shape: the crossing-edge removal, the automatic close at the vertex
// limit and the closing validation, applied to the state; then what to paint. forceDrawPolygon
// is set while the polygon is open (the dialog's draw-polygon state follows it).
PolygonPlan PlanPolygonPass(ShapeState& s, int& vertexCounter, int width, int height,
                            int vertexLimit, bool* forceDrawPolygon);

// The label box of a polygon or line anchored at pixel `anchor` of normalised point `at`.
void LabelBox(POINT anchor, NORM_POINT at, RECT* box, bool* rightAligned);

}  // namespace client::analysis
