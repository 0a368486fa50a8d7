// The boxes the shape editing and the closing check can ask for. Every text has a second
// language's alternative, which differs between the behaviour/scene dialogs and the others.
#pragma once

namespace client::analysis {

enum class Prompt {
  None,
  TooManyVertices,    // an eleventh vertex
  SamePoint,          // a click on (or within 0.01 of) the previous point
  StraightLine,       // the straight-line pre-check of a close
  EdgesCross,         // non-adjacent edges cross while drawing
  Collinear,          // every vertex on one line
  ClosingEdgeCrosses  // last vertex back to the first crosses an edge
};

enum class MessageSet { BehaviourScene, Other };

// The text shown.
const char* promptText(Prompt p);
// Its English alternative for the dialog family.
const char* promptAlternative(Prompt p, MessageSet set);

}  // namespace client::analysis
