/*
 * Gives each drawing prompt its Chinese text and an English alternative, whose wording depends on
 * the dialog's message set. The returned pointers are string literals, so callers must not free or
 * change them.
 */
#include <analysis/prompts.h>

namespace client::analysis {

const char* promptText(Prompt p) {
  switch (p) {
    // The 10 is fixed text, as is the "less than 11" in the alternative; neither follows the
    // editor's limit.
    case Prompt::TooManyVertices: return "多边形顶点不能超过10个!";
    case Prompt::SamePoint: return "不能连续在同一点上画区域";
    case Prompt::StraightLine: return "所画点成一线，无法构成区域!";
    case Prompt::EdgesCross: return "多边形不相邻的边有相交情况存在,请重新输入!";
    case Prompt::Collinear: return "所有点在同一直线上，不能组成多边形!";
    case Prompt::ClosingEdgeCrosses: return "终点和起点的连线与已有的直线相交，不能组成有效的多边形!";
    // None gives an empty string, not null. With no default label, a value added to the enum
    // without a case here also ends at that return.
    case Prompt::None: break;
  }
  return "";
}

const char* promptAlternative(Prompt p, MessageSet set) {
  const bool bs = set == MessageSet::BehaviourScene;
  switch (p) {
    case Prompt::TooManyVertices:
      return bs ? "Apexes of polygon should less than 11" : "Polygon vertex can not be over 10!";
    case Prompt::SamePoint:
      return bs ? "Can't draw region on the point used" : "Region can not be painted in the same point";
    case Prompt::StraightLine:
      return bs ? "The points is on a line and can't create a rectangle!" : "Can not constitute a regional";
    case Prompt::EdgesCross:
      return bs ? "Edges of Polygon can be intersectant, please redraw.!"
                : "Polygon edges are not adjacent is intersect";
    case Prompt::Collinear:
      return "All points have been in the same line, not able to form the polygon";
    case Prompt::ClosingEdgeCrosses:
      return bs ? "The edges of polygon can't be intersectant, please draw again"
                : "There are straight-line intersection, can not be composed of an effective polygon";
    case Prompt::None: break;
  }
  return "";
}

}  // namespace client::analysis
