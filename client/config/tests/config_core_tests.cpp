/*
 * Checks the logic under the configuration pages without opening a dialog or a device: where
 * fields sit in the wire records, how codes turn into list positions and texts, when a record may
 * be sent, and how schedules and motion cells are edited. The tests work on local buffers and
 * share no fixture, so none relies on another having run. The motion test also publishes shapes
 * under a key that outlives the call, and withdraws them again at its end.
 */
#include <MVNetSDK.h>

#include <config/channel_codes.h>
#include <config/config_record.h>
#include <config/draw_shapes.h>
#include <config/field_text.h>
#include <config/schedule.h>

#include <mvnet/channel_records.h>
#include <mvnet/commands.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace client::config;
using namespace mvnet::chanrec;

TEST(ChannelRecordLayout, OffsetsAndSizesAreTheWireFormat) {
  // Offsets inside a block are added to the start of the block. Motion starts at 768 and its grid
  // takes 64 x 96 = 6144 bytes, which puts the sensitivity at 6912. In the recording record, 7
  // days x 8 segments x 8 bytes follow offset 36 and end at 484, where the delay begins.
  const struct {
    size_t got, want;
    const char* what;
  } table[] = {
      {kCompressSize, 116, "compression"}, {kStreamRecord, 4, "record stream"},
      {kStreamEvent, 60, "event stream"}, {kStreamNet, 88, "net stream"},
      {kSpMaxBitrate, 4, "max bitrate"}, {kSpFrameRate, 8, "frame rate"}, {kSpIFrame, 12, "I frame"},
      {kSpBP, 14, "BP"}, {kSpVideoEnc, 16, "video enc"}, {kSpAudioEnc, 17, "audio enc"},
      {kRecordSize, 508, "recording"}, {recordDay(0), 8, "day 0"}, {recordSegment(0, 0), 36, "segment"},
      {kRecDelay, 484, "delay"}, {kRecPreRecord, 488, "pre-record"}, {kRecKeepDays, 492, "keep"},
      {kRecRedundant, 496, "redundant"}, {kRecAudio, 497, "audio"},
      {kPictureSize, 7752, "picture"}, {kPicName, 4, "name"}, {kPicShowName, 104, "show name"},
      {kPicNameX, 108, "name x"}, {kPicNameY, 110, "name y"}, {kPicVideoLoss, 112, "video loss"},
      {kPicMotion, 768, "motion"}, {kPicMotion + kMdSensitivity, 6912, "sensitivity"},
      {kPicMotion + kMdOn, 6913, "motion on"}, {kPicMotion + kMdHandling, 6916, "motion handling"},
      {kPicMotion + kMdSchedule, 7016, "motion schedule"}, {kPicTamper, 7304, "tamper"},
      {kPicTamper + kTaSchedule, 7416, "tamper schedule"}, {kPicMaskOn, 7640, "masks on"},
      {kPicMasks, 7644, "masks"}, {kPicShowOsd, 7676, "osd"}, {kPicOsdX, 7680, "osd x"},
      {kPicDateFormat, 7684, "date format"}, {kPicShowWeek, 7685, "week"},
      {kPicOsdAttribute, 7686, "attribute"}, {kPicHourFormat, 7687, "hour format"},
      {kShowStringSize, 420, "show string"}, {showStringArea(2) + kSsText, 4 + 104 + 8, "area 3 text"},
      {kUserCfgSize, 25348, "users"}, {userEntry(1), 796, "user 1"},
  };
  for (const auto& t : table) EXPECT_EQ(t.got, t.want) << t.what;
  for (uint32_t c : {MVNET_GET_COMPRESSCFG_V30, MVNET_GET_PICCFG_V30, MVNET_GET_RECORDCFG_V30,
                     MVNET_GET_SHOWSTRING_V30}) {
    const auto* info = mvnet::findCommand(c);
    // An assertion, because the next line reads through the pointer.
    ASSERT_NE(info, nullptr) << c;
    EXPECT_EQ(info->setCommand, c + 1);
  }
  // The lookup takes the set code as well as the get code.
  EXPECT_EQ(mvnet::findCommand(MVNET_SET_PICCFG_V30)->size, kPictureSize);
  EXPECT_EQ(mvnet::channelKind(*mvnet::findCommand(MVNET_GET_SHOWSTRING_V30)),
            mvnet::ChannelKind::AnalogChannel);
  EXPECT_EQ(mvnet::channelKind(*mvnet::findCommand(MVNET_GET_USERCFG_V30)), mvnet::ChannelKind::Device);
}

TEST(ChannelCodes, BitratesFrameRatesAndNames) {
  // A preset is stored as its position + 2, so 21 gives 23. Position 22 stands for a typed rate:
  // the top bit is set and the rest is kbps x 1024, with kbps held between 32 and 8192. So 500
  // gives 512000 = 0x7D000, 20 and -5 both give 0x8000, and 10000 gives 0x800000.
  const struct {
    int position;
    long long kbps;
    uint32_t field;
  } bitrates[] = {{22, 20, 0x80008000u},   {22, 10000, 0x80800000u}, {22, 500, 0x8007D000u},
                  {22, -5, 0x80008000u},   {0, 0, 2},                {21, 0, 23}};
  for (const auto& b : bitrates) EXPECT_EQ(BitrateField(b.position, b.kbps), b.field) << b.kbps;
  EXPECT_STREQ(BitrateTexts()[0], "32K");
  EXPECT_STREQ(BitrateTexts()[21], "2048K");
  int position = 0, kbps = 0;
  BitratePosition(0x8007D000u, &position, &kbps);
  EXPECT_EQ(position, 22);
  EXPECT_EQ(kbps, 500);
  BitratePosition(23, &position, &kbps);
  EXPECT_EQ(position, 21);
  EXPECT_EQ(kbps, 0);
  BitratePosition(40, &position, &kbps);
  EXPECT_EQ(position, -1) << "an unknown preset selects nothing";

  // Position 13 reads "20" and gets an interval of 80, four times the rate. No selection (-1)
  // still gives an interval, 4.
  const struct {
    int position, iFrame;
  } rates[] = {{0, 100}, {3, 4}, {6, 8}, {13, 80}, {14, 60}, {16, 88}, {17, 4}, {-1, 4}};
  for (const auto& r : rates) EXPECT_EQ(IFrameInterval(r.position), r.iFrame) << r.position;
  EXPECT_STREQ(FrameRateTexts()[13], "20");

  // The second argument decides the kind: from 32 on it is an IP channel, numbered from 1 again.
  // Below 32 the number is the sum of both arguments, so (33, 0) is Camera33 and not an IP
  // channel.
  EXPECT_EQ(ChannelItemName(1, 0), "Camera1");
  EXPECT_EQ(ChannelItemName(1, 31), "Camera32");
  EXPECT_EQ(ChannelItemName(1, 32), "IPCamera1");
  EXPECT_EQ(ChannelItemName(1, 33), "IPCamera2");
  EXPECT_EQ(ChannelItemName(33, 0), "Camera33");
}

TEST(FieldText, CutOnWholeCharactersAndZeroFilled) {
  uint8_t field[8];
  // A non-zero fill, so that the zeros checked below can only come from SetFieldText.
  std::memset(field, 0xAA, sizeof(field));
  // The result counts the text bytes stored, not the zeros after them.
  EXPECT_EQ(SetFieldText(field, 8, "abc"), 3u);
  EXPECT_EQ(FieldText(field, 8), "abc");
  for (int i = 3; i < 8; ++i) EXPECT_EQ(field[i], 0);
  // "通道通道" is 12 bytes: 8 bytes hold two whole characters and two zeros.
  EXPECT_EQ(SetFieldText(field, 8, "通道通道"), 6u);
  EXPECT_EQ(FieldText(field, 8), "通道");
  EXPECT_EQ(field[6], 0);
  EXPECT_EQ(SetFieldText(field, 8, "abcdefghij"), 8u);
  EXPECT_EQ(FieldText(field, 8), "abcdefgh") << "an unterminated field reads to its width";

  uint8_t code = 7;
  ComboToField(-1, code);
  EXPECT_EQ(code, 7) << "no selection keeps the field";
  // The last argument is the code of the first list entry, 0 when left out: position 2 is stored
  // as 3, and code 4 reads back as position 3. Codes outside the list select nothing.
  ComboToField(2, code, 1);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(FieldToCombo(4, 4, 1), 3);
  EXPECT_EQ(FieldToCombo(0, 4, 1), -1);
  EXPECT_EQ(FieldToCombo(255, 4), -1);
}

TEST(ConfigRecord, SentOnlyWhenReadAndChangedForTheSameKey) {
  ConfigRecord<16> r;
  r.bytes.fill(9);
  // Starting a read clears the old bytes, so a failed read cannot leave another device's values
  // behind.
  r.startRead({2, 5});
  EXPECT_EQ(r.bytes[0], 0);
  r.finishRead(false);
  r.changed = true;
  EXPECT_FALSE(r.sendableFor({2, 5})) << "never write what was not read";
  // The changed flag set above is not touched again before the sendable check, so a new read must
  // leave it as it is.
  r.startRead({2, 5});
  r.bytes[3] = 1;
  r.finishRead(true);
  EXPECT_EQ(r.bytes[3], 1);
  EXPECT_TRUE(r.sendableFor({2, 5}));
  EXPECT_FALSE(r.sendableFor({2, 6})) << "another login";
  EXPECT_FALSE(r.sendableFor({3, 5}));
  r.changed = false;
  EXPECT_FALSE(r.sendableFor({2, 5}));
}

// Segments as (start h, start m, stop h, stop m); the rest 00:00-00:00.
std::vector<int> numbers(std::initializer_list<std::array<int, 4>> segs) {
  // Eight segments of four numbers. The list must not hold more than eight, since the loop below
  // does not check.
  std::vector<int> n(32, 0);
  int k = 0;
  for (const auto& s : segs) {
    for (int i = 0; i < 4; ++i) n[4 * k + i] = s[i];
    ++k;
  }
  return n;
}

TEST(CheckScheduleTime, TheRulesInOrder) {
  const char* ok = nullptr;
  const char* repeated = "时间段不能重复";
  const char* over = "布防时间不能超过24:00";
  const char* hour = "小时范围在0 -- 24之间";
  const char* minute = "分钟范围在0 -- 60之间";
  const char* order = "布防起始时间不能大于停止时间";
  // Touching segments pass, and so do two identical ones; the unused 00:00-00:00 segments rely on
  // that. A partial overlap or one segment inside another is a repeat. Minute 60 is accepted, but
  // 24:30 is past the end of the day. With 25:61 both parts are wrong and the hour is reported, so
  // hours are checked before minutes.
  const struct {
    std::vector<int> n;
    const char* fault;
  } cases[] = {
      {numbers({{8, 0, 12, 0}, {12, 0, 18, 0}}), ok},
      {numbers({{8, 0, 12, 0}, {11, 0, 13, 0}}), repeated},
      {numbers({{8, 0, 12, 0}, {9, 0, 10, 0}}), repeated},
      {numbers({{8, 0, 12, 0}, {8, 0, 12, 0}}), ok},
      {numbers({{0, 0, 23, 60}}), ok},
      {numbers({{0, 0, 24, 30}}), over},
      {numbers({{0, 0, 25, 0}}), hour},
      {numbers({{0, 61, 1, 0}}), minute},
      {numbers({{10, 0, 9, 0}}), order},
      {numbers({{0, 0, 25, 61}}), hour},
      {numbers({{-1, 0, 1, 0}}), hour},
      {numbers({}), ok},
  };
  for (const auto& c : cases) {
    ScheduleFault f;
    const bool passed = CheckScheduleTime(c.n.data(), 8, &f);
    EXPECT_EQ(passed, c.fault == nullptr) << (c.fault ? c.fault : "ok");
    if (!passed && c.fault) EXPECT_STREQ(f.chinese, c.fault);
  }
}

TEST(ScheduleDayEditor, StoredCopyAndShownCopy) {
  uint8_t week[224] = {};
  // The 4 is the distance in bytes between segments: 8 x 4 = 32 bytes a day, 224 a week.
  ScheduleDayEditor e(week, 4);
  e.load(0);
  e.numbers[0] = 8;
  e.numbers[2] = 12;
  ASSERT_TRUE(e.confirm(nullptr));
  EXPECT_EQ(week[0], 8);
  EXPECT_EQ(week[2], 12);
  // Unconfirmed edits are not what the stored copy takes.
  e.numbers[2] = 20;
  e.copyStored(3);  // Wednesday
  // Days are counted from 1 when copying and from 0 in the buffer, so day 3 lands at 2 x 32. The
  // value is the confirmed 12, not the 20 typed since.
  EXPECT_EQ(week[2 * 32 + 2], 12);
  e.copyStored(0);  // the whole week
  for (int d = 1; d < 7; ++d) EXPECT_EQ(week[d * 32], 8) << d;
  // Going to another day and back shows what is stored, not the edits.
  e.load(1);
  e.load(0);
  EXPECT_EQ(e.numbers[2], 12);
  e.numbers[0] = 25;
  ScheduleFault f;
  EXPECT_FALSE(e.confirm(&f));
  EXPECT_EQ(week[0], 8) << "a fault stores nothing";

  // The record schedule's copy takes the shown values, after the check, and for the whole week
  // rewrites the shown day too.
  uint8_t rec[508] = {};
  // Here segments are 8 bytes apart and the week starts inside a larger record. The editor still
  // shows four numbers a segment, so numbers[4] is the start hour of segment 1.
  ScheduleDayEditor r(rec + recordSegment(0, 0), kRecSegmentSize);
  r.load(0);
  r.numbers[4] = 9;
  r.numbers[6] = 10;
  ASSERT_TRUE(r.copyShown(3, nullptr));
  EXPECT_EQ(rec[recordSegment(2, 1)], 9);
  EXPECT_EQ(rec[recordSegment(0, 1)], 0) << "the shown day is not stored by a copy to another";
  ASSERT_TRUE(r.copyShown(0, nullptr));
  for (int d = 0; d < 7; ++d) EXPECT_EQ(rec[recordSegment(d, 1) + 2], 10) << d;
  r.numbers[0] = 10;
  r.numbers[2] = 9;
  // The check comes before any copying, so a refused copy leaves all seven days as they were.
  EXPECT_FALSE(r.copyShown(0, &f));
  EXPECT_STREQ(f.chinese, "布防起始时间不能大于停止时间");
  EXPECT_EQ(rec[recordSegment(4, 0)], 0);
}

TEST(MotionGrid, RectanglesFillTheirCellsAndCellsAreWhatIsDrawn) {
  // Filled with 7 so that a cell left uncleared would spoil the sum below, and a write past the
  // grid would show.
  std::vector<uint8_t> motion(6536, 7);
  // Cell (2, 3) to cell (5, 6), one drawn backwards, one reaching past the grid.
  const RECT rects[] = {{48, 32, 96, 80}, {16, 16, 0, 0}, {1500, 1000, 1600, 1100}};
  // Edges are divided by the cell size of 16 and the end cell is left out: 48..96 gives columns
  // 3..5. The last rectangle starts in column 93 (1500 / 16) and would end at 100, but is cut at
  // 96.
  FillMotionGrid(motion.data(), rects, 3, 16);
  int set = 0;
  for (int r = 0; r < kMotionRows; ++r)
    for (int c = 0; c < kMotionColumns; ++c) set += motion[r * kMotionColumns + c];
  EXPECT_EQ(set, 9 + 1 + 6) << "rows 2..4 x columns 3..5, cell (0,0), rows 62..63 x columns 93..95";
  EXPECT_EQ(motion[2 * 96 + 3], 1);
  EXPECT_EQ(motion[5 * 96 + 6], 0) << "the end cell is not included";
  EXPECT_EQ(motion[62 * 96 + 94], 1);
  EXPECT_EQ(motion[kMdSensitivity], 7) << "only the grid";
  // Only the cells inside the preview are drawn.
  const DrawShapes shown = MotionCellShapes(motion.data(), 16, 352, 288);
  // A preview of 352 x 288 shows 22 x 18 cells, so the six cells in rows 62 and 63 fall outside
  // and 9 + 1 remain.
  ASSERT_EQ(shown.edges.size(), 10u);
  EXPECT_EQ(shown.edges[0].right, 16);
  // With a count of 0 the rectangles are not used and the grid is just cleared.
  FillMotionGrid(motion.data(), rects, 0, 16);
  EXPECT_TRUE(MotionCellShapes(motion.data(), 16, 352, 288).edges.empty()) << "no rectangle: empty";

  PublishDrawShapes(7, shown);
  ASSERT_TRUE(DrawShapesOf(7).has_value());
  EXPECT_EQ(DrawShapesOf(7)->edges.size(), 10u);
  WithdrawDrawShapes(7);
  EXPECT_FALSE(DrawShapesOf(7).has_value());
}

}  // namespace
