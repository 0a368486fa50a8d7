// The polygon checks against the cases users meet and against an exact checker on a grid.
#include <analysis/field_text.h>
#include <analysis/norm_shapes.h>
#include <analysis/rule_schedule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>

namespace {

using namespace client::analysis;

// Checks the polygon tests, the preview's sizing and coordinate mapping, the day schedule rules,
// and the storing and cutting of rule names. Most cases are tables of input and expected result
// run through one loop. The polygon checks are also compared with integer versions of the same
// decisions on random grid polygons, so a change to how touching or collinear edges are decided
// must be made on both sides. `poly` builds the hand-written shapes and leaves the unused slots at
// zero.
NORM_POLYGON poly(std::initializer_list<NORM_POINT> pts) {
  NORM_POLYGON p{};
  for (NORM_POINT v : pts) p.points[p.pointNum++] = v;
  return p;
}

TEST(PolygonChecks, Cases) {
  const struct {
    const char* name;
    NORM_POLYGON p;
    bool collinear, selfIntersect, closingCrosses;
    // The answer expected when the user closes the polygon. Collinear wins over a crossing closing
    // edge, as the three straight lines show, and the bow-tie gets None although two of its drawn
    // edges cross.
    Prompt close;
  } cases[] = {
      {"square", poly({{.2f, .2f}, {.8f, .2f}, {.8f, .8f}, {.2f, .8f}}), false, false, false, Prompt::None},
      {"bow-tie", poly({{.2f, .2f}, {.8f, .8f}, {.8f, .2f}, {.2f, .8f}}), false, true, false,
       Prompt::None},
      {"sloped line", poly({{.1f, .1f}, {.2f, .2f}, {.4f, .4f}}), true, false, true, Prompt::Collinear},
      {"vertical line", poly({{.3f, .1f}, {.3f, .5f}, {.3f, .9f}}), true, false, true, Prompt::Collinear},
      {"horizontal", poly({{.1f, .3f}, {.5f, .3f}, {.9f, .3f}}), true, false, true, Prompt::Collinear},
      {"vertical then off", poly({{.3f, .1f}, {.3f, .5f}, {.4f, .9f}}), false, false, false, Prompt::None},
      {"triangle", poly({{.1f, .1f}, {.9f, .1f}, {.5f, .9f}}), false, false, false, Prompt::None},
      // Closing edge from the last vertex back to the first cuts edge 1-2.
      {"closing crosses", poly({{.1f, .5f}, {.5f, .1f}, {.5f, .9f}, {.9f, .5f}}), false, false, true,
       Prompt::ClosingEdgeCrosses},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPolygonCollinear(&c.p) != 0, c.collinear) << c.name;
    EXPECT_EQ(IsPolygonSelfIntersect(&c.p) != 0, c.selfIntersect) << c.name;
    EXPECT_EQ(IsClosingEdgeCrossing(&c.p) != 0, c.closingCrosses) << c.name;
    EXPECT_EQ(CheckPolygonClose(&c.p), c.close) << c.name;
  }
  // A null polygon answers no to each of these checks.
  EXPECT_FALSE(IsPolygonCollinear(nullptr));
  EXPECT_FALSE(IsPolygonSelfIntersect(nullptr));
  EXPECT_FALSE(IsClosingEdgeCrossing(nullptr));
}

TEST(PolygonChecks, SegmentPairs) {
  // Parallel on different lines never; crossing interiors always.
  for (float d = 0.05f; d < 0.9f; d += 0.1f) {
    // Both segments rise by d over the same width and stay 0.1 apart.
    EXPECT_FALSE(SegmentsIntersect(0.1f, 0.1f, 0.9f, 0.1f + d, 0.1f, 0.2f, 0.9f, 0.2f + d)) << d;
    // At x 0.1 the second segment starts above the diagonal and at x 0.9 it ends below it, even at
    // the largest d of about 0.85 (0.475 against 0.1, then 0.525 against 0.9), so they must cross.
    EXPECT_TRUE(SegmentsIntersect(0.1f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f - d * 0.5f, 0.9f, 0.1f + d * 0.5f)) << d;
  }
}

TEST(PolygonChecks, DeviceCountIsClamped) {
  // A device's count past the ten slots reads as ten: every check answers as for count 10.
  const NORM_POLYGON shapes[] = {
      poly({{.2f, .2f}, {.8f, .2f}, {.8f, .8f}, {.2f, .8f}}),  // four vertices, six empty slots
      poly({{.1f, .1f}, {.2f, .9f}, {.3f, .1f}, {.4f, .9f}, {.5f, .1f}, {.6f, .9f}, {.7f, .1f},
            {.8f, .9f}, {.9f, .1f}, {.95f, .9f}}),
      poly({{.1f, .5f}, {.2f, .5f}, {.3f, .5f}, {.4f, .5f}, {.5f, .5f}, {.6f, .5f}, {.7f, .5f},
            {.8f, .5f}, {.9f, .5f}, {.95f, .5f}}),
  };
  for (size_t i = 0; i < std::size(shapes); ++i) {
    NORM_POLYGON ten = shapes[i], huge = shapes[i];
    ten.pointNum = 10;
    // As a signed number this is -1, so a clamp that compared signed values would let it through;
    // 0x80000000 below is negative in the same way.
    huge.pointNum = 0xFFFFFFFF;
    EXPECT_EQ(pointCount(huge), 10) << i;
    EXPECT_EQ(IsPolygonSelfIntersect(&huge), IsPolygonSelfIntersect(&ten)) << i;
    EXPECT_EQ(IsClosingEdgeCrossing(&huge), IsClosingEdgeCrossing(&ten)) << i;
    EXPECT_EQ(IsPolygonCollinear(&huge), IsPolygonCollinear(&ten)) << i;
    EXPECT_EQ(CheckPolygonClose(&huge), CheckPolygonClose(&ten)) << i;
  }
  NORM_POLYGON zigzag = shapes[1], line = shapes[2];
  zigzag.pointNum = line.pointNum = 0x80000000;
  EXPECT_TRUE(IsClosingEdgeCrossing(&zigzag));
  EXPECT_TRUE(IsPolygonCollinear(&line));
  EXPECT_EQ(CheckPolygonClose(&line), Prompt::Collinear);
}

TEST(PolygonChecks, TenVerticesAreCheckedLikeTheOthers) {
  // A ten-vertex zigzag whose closing edge crosses edge 4-5.
  NORM_POLYGON p = poly({{.1f, .1f}, {.2f, .9f}, {.3f, .1f}, {.4f, .9f}, {.5f, .1f}, {.6f, .9f},
                         {.7f, .1f}, {.8f, .9f}, {.9f, .1f}, {.95f, .9f}});
  ASSERT_EQ(p.pointNum, 10u);
  EXPECT_TRUE(IsClosingEdgeCrossing(&p));
  EXPECT_EQ(CheckPolygonClose(&p), Prompt::ClosingEdgeCrosses);
}

// The exact checker: grid coordinates i/16 are exact in float, and so is every cross product the
// checks form from them; the same decisions in integers must agree.
struct GridPoly {
  int n;
  int64_t x[10], y[10];
};
// Twice the signed area of the triangle spanned by u and v; zero means they lie on one line.
int64_t cross(int64_t ux, int64_t uy, int64_t vx, int64_t vy) { return ux * vy - uy * vx; }
// Each pair of products agrees in sign when one segment's ends lie on opposite sides of the
// other's line. For (0,0)-(4,4) and (0,4)-(4,0), c1 = c2 = 16 and c3 = c4 = -16, so they
// intersect. Zero counts as not negative, so an end touching the other segment's line may count
// too, depending on the side of the other end.
bool exactIntersect(int64_t p1x, int64_t p1y, int64_t p2x, int64_t p2y, int64_t p3x, int64_t p3y,
                    int64_t p4x, int64_t p4y) {
  int64_t c1 = cross(p1x - p3x, p1y - p3y, p4x - p3x, p4y - p3y);
  int64_t c2 = cross(p4x - p3x, p4y - p3y, p2x - p3x, p2y - p3y);
  int64_t c3 = cross(p3x - p1x, p3y - p1y, p2x - p1x, p2y - p1y);
  int64_t c4 = cross(p2x - p1x, p2y - p1y, p4x - p1x, p4y - p1y);
  return ((c1 < 0) == (c2 < 0)) && ((c3 < 0) == (c4 < 0));
}
// Compares drawn edges that share no vertex. The closing edge is left out, so a triangle has no
// pair to compare and four vertices have just one, edges 0-1 and 2-3.
bool exactSelf(const GridPoly& g) {
  for (int k = 0; k + 3 < g.n; ++k)
    for (int j = k + 2; j + 1 < g.n; ++j)
      if (exactIntersect(g.x[k], g.y[k], g.x[k + 1], g.y[k + 1], g.x[j], g.y[j], g.x[j + 1], g.y[j + 1]))
        return true;
  return false;
}
// The edges next to the closing edge are included. They share a vertex with it, which gives zero
// products, and the remaining two have opposite signs, so such a pair counts only if both edges
// lie on one line. That is why a straight line also reports a crossing closing edge.
bool exactClosing(const GridPoly& g) {
  for (int i = 0; i + 1 < g.n; ++i)
    if (exactIntersect(g.x[0], g.y[0], g.x[g.n - 1], g.y[g.n - 1], g.x[i], g.y[i], g.x[i + 1], g.y[i + 1]))
      return true;
  return false;
}
// Measures each later vertex against the first edge. If the first two vertices coincided, every
// product would be zero and any shape would pass as a line.
bool exactCollinear(const GridPoly& g) {
  for (int i = 2; i < g.n; ++i)
    if (cross(g.x[1] - g.x[0], g.y[1] - g.y[0], g.x[i] - g.x[0], g.y[i] - g.y[0]) != 0) return false;
  return true;
}

TEST(PolygonChecks, RandomGridPolygonsAgreeWithExactArithmetic) {
  // The fixed seed brings the same polygons on every run with the same library, so the t printed
  // on a failure can be found again.
  std::mt19937 rng(27);
  std::uniform_int_distribution<int> coord(0, 16), count(3, 10);
  int selfSeen = 0, closingSeen = 0, collinearSeen = 0;
  for (int t = 0; t < 20000; ++t) {
    GridPoly g{count(rng), {}, {}};
    // Some polygons on a narrow band so that straight lines and touching edges come up.
    for (int i = 0; i < g.n; ++i) {
      // Even x values keep y = x / 2 whole: a draw of 13 gives 13 % 9 = 4, then x 8 and y 4.
      if (t % 10 == 0) {  // on the line y = x / 2
        g.x[i] = 2 * (coord(rng) % 9);
        g.y[i] = g.x[i] / 2;
      } else if (t % 5 == 0) {  // a band one step wide
        g.x[i] = coord(rng);
        g.y[i] = g.x[i] / 2 + coord(rng) % 2;
      } else {
        g.x[i] = coord(rng);
        g.y[i] = coord(rng);
      }
    }
    // Also needed by the collinear check, which takes its direction from these two points.
    if (g.x[0] == g.x[1] && g.y[0] == g.y[1]) continue;  // the user cannot place a point twice
    NORM_POLYGON p{};
    p.pointNum = static_cast<uint32_t>(g.n);
    for (int i = 0; i < g.n; ++i) p.points[i] = {g.x[i] / 16.0f, g.y[i] / 16.0f};
    const bool self = exactSelf(g), closing = exactClosing(g), collinear = exactCollinear(g);
    selfSeen += self;
    closingSeen += closing;
    collinearSeen += collinear;
    ASSERT_EQ(IsPolygonSelfIntersect(&p) != 0, self) << t;
    ASSERT_EQ(IsClosingEdgeCrossing(&p) != 0, closing) << t;
    ASSERT_EQ(IsPolygonCollinear(&p) != 0, collinear) << t;
  }
  // Agreement proves little if the answer is no nearly every time, so the run must have met enough
  // polygons of each kind.
  EXPECT_GT(selfSeen, 100);
  EXPECT_GT(closingSeen, 100);
  EXPECT_GT(collinearSeen, 10);
}

// The height stays and the width becomes height * 352 / 288. A box 500 by 144 gets width 176, and
// its left edge moves by (500 - 176) / 2 = 162, from 5 to 167.
TEST(PreviewSizing, FitsTheAspectCentred) {
  const struct {
    RECT in, out;
  } cases[] = {
      {{0, 0, 400, 288}, {24, 0, 376, 288}},
      {{10, 20, 362, 308}, {10, 20, 362, 308}},
      {{0, 0, 300, 288}, {26, 0, 378, 288}},  // narrower: moved by half the difference all the same
      {{5, 5, 505, 149}, {167, 5, 343, 149}},
  };
  for (const auto& c : cases) {
    RECT r = FitPreviewRect(c.in);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.right - r.left, c.out.right - c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

TEST(PreviewSizing, NormaliseAndPixels) {
  RECT rc{100, 50, 452, 338};
  NORM_POINT p{};
  // (276 - 100) / 352 and (194 - 50) / 288 are both 0.5.
  ASSERT_TRUE(Normalise(rc, {276, 194}, &p));
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 0.5f);
  EXPECT_FALSE(Normalise(rc, {99, 60}, &p));
  // The right edge is outside: 452 is refused although it equals rc.right.
  EXPECT_FALSE(Normalise(rc, {452, 60}, &p));
  int px = 0;
  EXPECT_TRUE(ToPixel(352, 0.999f, &px));
  // 0.999 * 352 is 351.648, cut down and not rounded, so the pixel stays below the width.
  EXPECT_EQ(px, 351);
  // NaN, infinity and 1e30 have no int value, and converting them would be undefined, so they must
  // be refused first.
  EXPECT_FALSE(ToPixel(352, std::numeric_limits<float>::quiet_NaN(), &px));
  EXPECT_FALSE(ToPixel(352, std::numeric_limits<float>::infinity(), &px));
  EXPECT_FALSE(ToPixel(352, 1e30f, &px));
}

TEST(Schedule, ChecksAndCopies) {
  const struct {
    // Two segments of start hour, start minute, stop hour and stop minute. Segments that merely
    // touch at 12:00 are accepted, overlap is found in either order, and a segment of four zeros
    // raises no problem. The hour range is reported before the order of start and stop, as 25:00
    // to 12:00 shows.
    DaySegments d;
    const char* problem;  // null: accepted
  } cases[] = {
      {{{8, 0, 12, 0, 11, 0, 13, 0}}, "布防时间段不能重复!"},
      {{{8, 0, 12, 0, 12, 0, 13, 0}}, nullptr},
      {{{11, 0, 13, 0, 8, 0, 12, 0}}, "布防时间段不能重复!"},
      {{{25, 0, 12, 0, 0, 0, 0, 0}}, "Hours range 0 - 24 !"},
      {{{8, 61, 12, 0, 0, 0, 0, 0}}, "Minute range 0 - 60!"},
      {{{24, 30, 24, 40, 0, 0, 0, 0}}, "布防时间不能超过24:00"},
      {{{12, 0, 8, 0, 0, 0, 0, 0}}, "布防起始时间不能大于停止时间"},
      {{{0, 0, 24, 0, 0, 0, 0, 0}}, nullptr},
  };
  for (const auto& c : cases) {
    const ScheduleProblem* p = CheckScheduleTime(c.d);
    if (c.problem == nullptr) {
      EXPECT_EQ(p, nullptr) << c.d.v[0] << ":" << c.d.v[1];
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_STREQ(p->text, c.problem);
    }
  }
  MVNET_SCHEDTIME sc[kScheduleDays][kScheduleSegments] = {};
  StoreDay(sc, 2, {{8, 0, 12, 0, 12, 0, 13, 0}});
  // The target counts days from 1, so 5 lands in sc[4], while 0 stands for the whole week.
  CopyDay(sc, 2, 5);  // to Friday only
  EXPECT_EQ(sc[4][1].stopHour, 13);
  EXPECT_EQ(sc[0][0].startHour, 0);
  CopyDay(sc, 2, 0);  // "整个星期"
  for (int d = 0; d < kScheduleDays; ++d) {
    EXPECT_EQ(sc[d][0].startHour, 8) << d;
    EXPECT_EQ(sc[d][1].stopHour, 13) << d;
  }
}

TEST(Records, RuleNameRoundTripsWithinItsField) {
  // Written as the dialogs store a name and read back as they show one; the bytes beside the
  // field stay as they were.
  const struct {
    std::string typed, kept;
  } cases[] = {
      {"gate", "gate"},
      {std::string(40, 'a'), std::string(31, 'a')},
      {"x" + std::string(30, 'b') + "规", "x" + std::string(30, 'b')},  // no half character
      {"", ""},
  };
  for (const auto& c : cases) {
    VCA_RULE_ENTRY r{};
    // Fills the record with a marker so that a write outside the name shows. The name occupies
    // bytes 8 to 39: 31 bytes of text at most and a zero.
    std::memset(&r, 0x5A, sizeof(r));
    WriteFieldText(r.ruleName, sizeof(r.ruleName), c.typed.c_str());
    EXPECT_EQ(ReadFieldText(r.ruleName, sizeof(r.ruleName)), c.kept) << c.typed;
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(b[8 + c.kept.size()], 0) << c.typed;
    EXPECT_EQ(b[7], 0x5A) << "the byte before the name";
    EXPECT_EQ(b[40], 0x5A) << "the event type after it";
  }
}

}  // namespace

#include <analysis/rule_text.h>

namespace {

TEST(RuleNames, CutAtThirtyOneBytesOnACharacterBoundary) {
  using client::analysis::CutUtf8;
  const std::string ascii(40, 'a');
  EXPECT_EQ(CutUtf8(ascii.c_str(), 31).size(), 31u);
  // Ten three-byte characters (30 bytes) and one more: the eleventh does not fit whole.
  std::string cn;
  for (int i = 0; i < 11; ++i) cn += "规";
  EXPECT_EQ(CutUtf8(cn.c_str(), 31), cn.substr(0, 30));
  // Three bytes would hold x and two of the three bytes of 规, so the whole character goes.
  EXPECT_EQ(CutUtf8("x规则", 3), "x");
  EXPECT_EQ(CutUtf8("short", 31), "short");
  EXPECT_EQ(CutUtf8(nullptr, 31), "");
}

}  // namespace
