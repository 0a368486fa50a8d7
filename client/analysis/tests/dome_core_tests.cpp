// The dome dialogs' arithmetic and forms: calibration points cut to three decimals, the
// select-and-zoom box of a click, key and value texts, and texts in fixed-width fields.
#include <analysis/behavior_key.h>
#include <analysis/dome_geometry.h>
#include <analysis/field_text.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace client::analysis;

// Checks pure conversions with worked values and no device or dialog: clicks to fractions and zoom
// frames, typed text to numbers, and strings to and from fixed fields. The cases sit at the
// limits, where cutting, refusing or terminating goes wrong first.
TEST(DomeGeometry, PointsAreCutNotRounded) {
  EXPECT_EQ(CutToThousandths(0.4567), 0.456f);
  EXPECT_EQ(CutToThousandths(0.9999), 0.999f);
  EXPECT_EQ(CutToThousandths(0.0), 0.0f);
  const RECT r{100, 50, 452, 338};  // 352 x 288
  double x = 0, y = 0;
  // (276 - 100) / 352 and (194 - 50) / 288 are both 0.5; the rectangle's origin is taken off
  // first.
  ASSERT_TRUE(FractionIn(r, {276, 194}, &x, &y));
  EXPECT_DOUBLE_EQ(x, 0.5);
  EXPECT_DOUBLE_EQ(y, 0.5);
  EXPECT_FALSE(FractionIn(r, {452, 100}, &x, &y)) << "the right edge is outside";
  EXPECT_FALSE(FractionIn(r, {99, 100}, &x, &y));
  EXPECT_FALSE(FractionIn(RECT{0, 0, 0, 10}, {0, 0}, &x, &y)) << "an empty preview";
}

TEST(DomeGeometry, ZoomFrameIsOnePointScaledTo255) {
  const RECT r{100, 50, 452, 338};
  SEL_ZOOM_FRAME f = CentreZoomFrame(r, {276, 194});
  // Integer division cuts 127.5 to 127.
  EXPECT_EQ(f.startX, 176 * 255 / 352);
  EXPECT_EQ(f.endX, f.startX);
  EXPECT_EQ(f.startY, 144 * 255 / 288);
  EXPECT_EQ(f.endY, f.startY);
  EXPECT_EQ(f.counter, 0);
  // The last pixel inside gives 351 * 255 / 352 = 254 and 287 * 255 / 288 = 254, so a click inside
  // does not reach 255.
  f = CentreZoomFrame(r, {451, 337});
  EXPECT_EQ(f.startX, 254);
  EXPECT_EQ(f.startY, 254);
}

TEST(BehaviorKeyForm, KeysAndValues) {
  const struct {
    const char* text;
    bool ok;
    uint32_t key;
  } keys[] = {{"0", true, 0},   {"255", true, 255}, {"-1", true, 255}, {" 12 ", true, 12},
              {"256", false, 0}, {"-2", false, 0},  {"", false, 0},    {"1a", false, 0},
              {"-", false, 0},   {"99999999999999", false, 0}};
  for (const auto& k : keys) {
    uint32_t got = 1234;
    EXPECT_EQ(ParseBehaviorKey(k.text, &got), k.ok) << k.text;
    // The key is compared on success alone; a refused text makes no promise about the output.
    if (k.ok) EXPECT_EQ(got, k.key) << k.text;
  }
  uint32_t v = 0;
  EXPECT_TRUE(ParseKeyValue("4294967295", &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  // One above the largest 32-bit value is refused, not wrapped to 0. Unlike a key, a value has no
  // special -1.
  EXPECT_FALSE(ParseKeyValue("4294967296", &v));
  EXPECT_FALSE(ParseKeyValue("-1", &v));
}

TEST(FieldText, CutToTheFieldOnCharacterBoundaries) {
  char field[32];
  // Filled beforehand so that a missing terminator would show.
  std::memset(field, 'x', sizeof(field));
  WriteFieldText(field, sizeof(field), std::string(40, 'a').c_str());
  EXPECT_EQ(std::string(field), std::string(31, 'a'));
  // Ten three-byte characters: 30 bytes fit; eleven would split the eleventh.
  std::string cjk;
  for (int i = 0; i < 11; ++i) cjk += "场";
  WriteFieldText(field, sizeof(field), cjk.c_str());
  EXPECT_EQ(std::strlen(field), 30u);
  EXPECT_EQ(field[31], 0);
  char raw[32];
  std::memset(raw, 'b', sizeof(raw));  // a device's text without its terminator
  // The last byte is given up even when no terminator is found, so 32 bytes yield 31 characters.
  EXPECT_EQ(ReadFieldText(raw, sizeof(raw)), std::string(31, 'b'));
}

}  // namespace
