// The player's rules as tables: how the buttons follow the play state, the volume steps, the
// status texts, the window geometry, the play list's next file and the region arithmetic.
#include <gtest/gtest.h>

#include "controls_look.h"
#include "geometry.h"
#include "play_list_rules.h"
#include "player_app.h"
#include "region_math.h"
#include "resource.h"

using namespace player;

namespace {

// One expected cell of the table below. A checked value of -1 marks the buttons that have no
// pressed state to compare; the first three rows use 0 and 1, and in states 1 to 3 exactly one of
// them is 1. A hover of 0 stands where no separate hover icon is expected, as with 145, while 144
// is paired with 146.
struct Look {
  UINT icon, hover;
  bool enabled;
  int checked;
};

// Rows: buttons 1001..1011; columns: states 0..3 (sound on while playing or paused).
const Look kLooks[11][4] = {
    {{159, 0, false, 0}, {158, 0, true, 1}, {160, 0, true, 0}, {160, 0, true, 0}},
    {{156, 0, false, 0}, {157, 0, true, 0}, {155, 0, true, 1}, {157, 0, true, 0}},
    {{170, 0, false, 0}, {171, 0, true, 0}, {171, 0, true, 0}, {169, 0, true, 1}},
    {{153, 0, false, -1}, {154, 0, true, -1}, {154, 0, true, -1}, {153, 0, false, -1}},
    {{147, 0, false, -1}, {148, 0, true, -1}, {148, 0, true, -1}, {148, 0, true, -1}},
    {{149, 0, false, -1}, {150, 0, true, -1}, {150, 0, true, -1}, {150, 0, true, -1}},
    {{151, 0, false, -1}, {152, 0, true, -1}, {152, 0, true, -1}, {151, 0, true, -1}},
    {{164, 0, false, -1}, {165, 0, true, -1}, {165, 0, true, -1}, {164, 0, false, -1}},
    {{166, 0, false, -1}, {168, 0, true, -1}, {168, 0, true, -1}, {166, 0, false, -1}},
    {{145, 0, false, -1}, {144, 146, true, -1}, {144, 146, true, -1}, {145, 0, false, -1}},
    {{162, 0, false, -1}, {163, 0, true, -1}, {163, 0, true, -1}, {162, 0, true, -1}},
};

// The table is indexed button first, then state, while buttonLooks takes the state and returns one
// entry per button. The id check ties the two together: entry b must be button 1001 + b, so
// reordering the returned looks fails here even if the icons still match.
TEST(ControlLooks, FourStatesByElevenButtons) {
  for (int state = 0; state < 4; ++state) {
    const auto looks = buttonLooks(state, true);
    for (int b = 0; b < 11; ++b) {
      const Look& want = kLooks[b][state];
      SCOPED_TRACE(::testing::Message() << "button " << 1001 + b << " state " << state);
      EXPECT_EQ(looks[b].id, 1001u + b);
      EXPECT_EQ(looks[b].icon, want.icon);
      EXPECT_EQ(looks[b].hoverIcon, want.hover);
      EXPECT_EQ(looks[b].enabled, want.enabled);
      EXPECT_EQ(looks[b].checked, want.checked);
    }
  }
  // Sound off while playing shows the muted icon.
  EXPECT_EQ(buttonLooks(kPlaying, false)[10].icon, 162u);
}

// The key and menu steps both move by 6553 but differ at the bottom. Key down stops at 10 when
// less than 6553 would remain: 13106 gives 6553, but 10000 would leave 3447 and gives 10. Menu
// down goes to 0 when 10 or less would remain: 6563 would leave 10 and gives 0, 6564 gives 11.
// Going up, both are capped at 65534, which 58981 + 6553 reaches exactly.
TEST(Volume, KeyAndMenuStepsAndTheGraphsScale) {
  struct Case {
    int (*step)(int);
    int from, to;
  };
  const Case cases[] = {
      {volumeKeyDown, 10000, 10}, {volumeKeyDown, 13106, 6553}, {volumeKeyDown, 6553, 10},
      {volumeKeyUp, 60000, 65534}, {volumeKeyUp, 10, 6563},
      {volumeMenuDown, 6600, 47}, {volumeMenuDown, 6563, 0}, {volumeMenuDown, 6564, 11},
      {volumeMenuUp, 58981, 65534}, {volumeMenuUp, 58982, 65534}, {volumeMenuUp, 58980, 65533},
  };
  for (const Case& c : cases) EXPECT_EQ(c.step(c.from), c.to) << c.from;
  for (int v : {0, 1, 3000, 6552}) EXPECT_EQ(graphVolume(v, true), -5000) << v;
  // The first value above the silent range: 6553 * 5000 / 65534 is 499.97, cut to 499, and -5000 +
  // 499 is -4501. Rounding instead of cutting would give -4500.
  EXPECT_EQ(graphVolume(6553, true), -4501);
  EXPECT_EQ(graphVolume(65534, true), 0);
  EXPECT_EQ(graphVolume(65534, false), -5000);
}

// The speed is an exponent of two, so 2 reads as X 4 and -1 as / 2, and it shows in the text while
// playing but not while paused.
TEST(StatusTexts, SpeedFactorsTimesAndProgress) {
  EXPECT_EQ(statusText(kPlaying, 0), "正在播放");
  EXPECT_EQ(statusText(kPlaying, 2), "速度 X 4");
  EXPECT_EQ(statusText(kPlaying, -1), "速度 / 2");
  EXPECT_EQ(statusText(kPlaying, 5), "速度 X 0");
  EXPECT_EQ(statusText(kPaused, 3), "暂停");
  EXPECT_EQ(statusText(kStopped, 0), "停止");
  EXPECT_EQ(statusText(kNone, 0), "准备就绪");
  // The first time comes from a count of seconds and the second from separate hours, minutes and
  // seconds: 3725 is 1 * 3600 + 2 * 60 + 5, so both sides must print alike.
  EXPECT_EQ(timeText(12, 100, 3725, 1, 2, 5), "12/100 01:02:05/01:02:05");
  EXPECT_EQ(timeText(0, 0, 90061, 0, 0, 0), "0/0 01:01:01/00:00:00");  // hours wrap at a day
  // The bar has 200 steps: 30 of 60 seconds is 30 * 200 / 60 = 100. A zero length gives 0 instead
  // of dividing.
  EXPECT_EQ(progressPosition(30, 60), 100);
  EXPECT_EQ(progressPosition(5, 0), 0);
  // The way back cuts to whole seconds: 100 * 61 / 200 is 30.5, so 30.
  EXPECT_EQ(progressSeconds(100, 61), 30u);
}

TEST(Geometry, ButtonRowFollowsTheWidth) {
  const Layout at300 = layoutControls(300, 400, false);
  for (UINT id : {IDC_PLAY, IDC_PAUSE, IDC_STOP, IDC_FIRST, IDC_SLOWER, IDC_FASTER, IDC_LAST, IDC_SEP1, IDC_SEP2})
    EXPECT_TRUE(at300.at(id).shown) << id;
  for (UINT id : {IDC_STEPBACK, IDC_STEP, IDC_SNAPSHOT, IDC_SEP3}) EXPECT_FALSE(at300.at(id).shown) << id;
  const Layout at345 = layoutControls(345, 400, false);
  // This loop relies on the ids from IDC_PLAY to IDC_SNAPSHOT being consecutive in resource.h.
  for (UINT id = IDC_PLAY; id <= IDC_SNAPSHOT; ++id) EXPECT_TRUE(at345.at(id).shown) << id;
  EXPECT_TRUE(at345.at(IDC_SEP3).shown);
  // Places of the row and the texts.
  EXPECT_EQ(at345.at(IDC_SNAPSHOT).rect.left, 224);
  EXPECT_EQ(at345.at(IDC_SNAPSHOT).rect.top, 350);
  EXPECT_EQ(at345.at(IDC_VOLUME).rect.left, 265);
  EXPECT_EQ(at345.at(IDC_TIME).rect.right, 345);
  EXPECT_EQ(at345.at(IDC_PROGRESS).rect.top, 330);
}

TEST(Geometry, PictureAreaIsExactlyThePictureAndTheListAddsItsWidth) {
  const FrameMetrics f{4, 42};
  const RECT monitor{0, 0, 1024, 768};
  const RECT w = windowForPicture(352, 288, false, f, monitor, 1024, 768);
  // Goes from the outer window back to its client area: a frame on both sides, but the caption
  // above and a single frame below. Feeding that to layoutControls shows that the two functions
  // agree on the space around the picture.
  const int clientW = (w.right - w.left) - 2 * f.frameWidth;
  const int clientH = (w.bottom - w.top) - f.captionHeight - f.frameWidth;
  const Layout l = layoutControls(clientW, clientH, false);
  EXPECT_EQ(l.at(IDC_PICTURE).rect.right - l.at(IDC_PICTURE).rect.left, 352);
  EXPECT_EQ(l.at(IDC_PICTURE).rect.bottom - l.at(IDC_PICTURE).rect.top, 288);
  EXPECT_EQ(w.left, (1024 - (w.right - w.left)) / 2);
  // With the list shown the picture keeps its size and the list stands beside it.
  const RECT wl = windowForPicture(352, 288, true, f, monitor, 1024, 768);
  // The client height of the window without the list is reused, since showing the list should
  // change the width alone.
  const Layout ll = layoutControls((wl.right - wl.left) - 2 * f.frameWidth, clientH, true);
  EXPECT_EQ(ll.at(IDC_PICTURE).rect.right, 352);
  EXPECT_TRUE(ll.at(IDC_PLAYLIST).shown);
  EXPECT_EQ(ll.at(IDC_PLAYLIST).rect.right - ll.at(IDC_PLAYLIST).rect.left, 180);
  // Show then hide: 16 pixels wider than before.
  const RECT shown = windowAfterListToggle(clientW, clientH, 46, true, f, monitor, 1024, 768);
  // Hiding starts from the client width that showing produced, so the two calls must run in this
  // order for the 16 pixels to be their net effect.
  const RECT hidden = windowAfterListToggle((shown.right - shown.left) - 2 * f.frameWidth, clientH, 46, false, f,
                                            monitor, 1024, 768);
  EXPECT_EQ((hidden.right - hidden.left) - (w.right - w.left), 16);
  // A large picture is limited to the screen.
  const RECT big = windowForPicture(2000, 2000, false, f, monitor, 1024, 768);
  EXPECT_EQ(big.right - big.left, 1024);
  EXPECT_EQ(big.bottom - big.top, 768);
  // A picture 704 wide and 288 high is shown at double height; 704 x 576 and 352 x 288 keep
  // theirs.
  EXPECT_EQ(shownPictureHeight(704, 288), 576);
  EXPECT_EQ(shownPictureHeight(704, 576), 576);
  EXPECT_EQ(shownPictureHeight(352, 288), 288);
}

TEST(Geometry, DisplayDeviceOfAWindowAndFullScreenPlacement) {
  RECT m;
  // The window's centre decides, not its left edge: 900 to 1300 starts on the primary screen, but
  // its centre at 1100 lies past 1024, which gives device 1.
  EXPECT_EQ(displayDeviceOf(RECT{100, 100, 500, 400}, 1024, 768, &m), 0);
  EXPECT_EQ(displayDeviceOf(RECT{900, 100, 1300, 400}, 1024, 768, &m), 1);
  EXPECT_EQ(m.left, 1024);
  EXPECT_EQ(m.right, 2048);
  // Centre right of and below the primary screen: the fourth entry (32813 + 3).
  EXPECT_EQ(ID_DEVICE_FIRST + static_cast<UINT>(displayDeviceOf(RECT{900, 700, 1300, 1000}, 1024, 768, &m)), 32816u);
  EXPECT_EQ(m.top, 768);
  const RECT window{100, 100, 508, 470}, client{104, 142, 504, 466};
  // The window is grown past the monitor by its own borders so that the client area covers the
  // screen exactly: 104 - 100 = 4 on the left, 142 - 100 = 42 on top, and 4 on the right and at
  // the bottom.
  const RECT full = fullScreenPlacement(window, client, RECT{0, 0, 1024, 768});
  EXPECT_EQ(full.left, -4);
  EXPECT_EQ(full.top, -42);
  EXPECT_EQ(full.right, 1028);
  EXPECT_EQ(full.bottom, 772);
}

TEST(PlayList, NamesAndTheNextFile) {
  EXPECT_EQ(FileNameOf("C:\\rec\\a.mp4"), "a.mp4");
  EXPECT_EQ(FileNameOf("/home/u/b.avi"), "b.avi");
  EXPECT_EQ(FileNameOf("c.mp4"), "c.mp4");
  EXPECT_EQ(FileNameOf("D:\\mix/d.mp4"), "d.mp4");
  const std::vector<std::string> list{"/a", "/b", "/c"};
  struct Case {
    std::string current;
    int mode;
    bool loop;
    std::string next;
  };
  // Single mode repeats the current file whether or not loop is set. A file that isn't in the list
  // has no successor, even with loop on.
  const Case cases[] = {
      {"/a", kSequential, false, "/b"}, {"/c", kSequential, false, ""}, {"/c", kSequential, true, "/a"},
      {"/b", kSingle, false, "/b"},     {"/b", kSingle, true, "/b"},    {"/x", kSequential, true, ""},
      {"/A", kSequential, false, ""},  // letter case counts
  };
  for (const Case& c : cases) EXPECT_EQ(NextFile(list, c.current, c.mode, c.loop), c.next) << c.current;
  EXPECT_EQ(NextFile({}, "/a", kSequential, true), "");
}

TEST(Region, FrameAndPictureRectangles) {
  RegionState s;
  // The height comes before the width here; swapping them would turn the expected 352 x 288 frame
  // on its side.
  resetRegion(s, 288, 352);
  RECT f = frameRect(s);
  EXPECT_EQ(f.left, 0);
  EXPECT_EQ(f.right, 352);
  EXPECT_EQ(f.bottom, 288);
  RECT p = pictureRect(s);
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.top, 0);
  EXPECT_EQ(p.right, 352);
  EXPECT_EQ(p.bottom, 288);
  // 200 %, dragged far into the bottom-right corner: the frame stops at the edges and the
  // picture shows that quarter.
  s.zoom = 200;
  // At 200 % the frame is half the picture each way, 176 x 144, so the clamped drag leaves its
  // left edge at 352 - 176 and its top at 288 - 144.
  dragBy(s, 1000, 1000);
  f = frameRect(s);
  EXPECT_EQ(f.right, 352);
  EXPECT_EQ(f.bottom, 288);
  EXPECT_EQ(f.left, 176);
  EXPECT_EQ(f.top, 144);
  p = pictureRect(s);
  EXPECT_EQ(p.left, 176);
  EXPECT_EQ(p.top, 144);
  EXPECT_EQ(p.right, 352);
  EXPECT_EQ(p.bottom, 288);
  // A click in the top-left corner keeps the frame inside.
  moveCentreTo(s, POINT{0, 0});
  f = frameRect(s);
  EXPECT_EQ(f.left, 0);
  EXPECT_EQ(f.top, 0);
  // Resizing the dialog keeps the frame over the same part of the picture.
  RECT nav;
  // The navigator gets the dialog's client size less 4 across and 85 down: 708 - 4 = 704 and 661 -
  // 85 = 576. That is twice the picture, so the frame doubles on screen while pictureRect, in
  // picture pixels, stays at 176 x 144. A width of 3 leaves no room, hence the false below.
  ASSERT_TRUE(layoutNavigator(s, 708, 661, &nav));
  EXPECT_EQ(s.navWidth, 704);
  EXPECT_EQ(s.navHeight, 576);
  p = pictureRect(s);
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.top, 0);
  EXPECT_EQ(p.right, 176);
  EXPECT_EQ(p.bottom, 144);
  EXPECT_FALSE(layoutNavigator(s, 3, 50, &nav));
  // Zero sizes never divide.
  RegionState z;
  resetRegion(z, 0, 0);
  // The results don't matter here; an integer division by zero would typically end the whole test
  // program, so returning at all is the check.
  frameRect(z);
  pictureRect(z);
  EXPECT_TRUE(layoutNavigator(z, 300, 300, &nav));
  moveCentreTo(z, POINT{5, 5});
}

// The parser works on the raw command line, so it handles quotes and runs of spaces itself: quotes
// keep a path with spaces whole and are stripped, and arguments after the first file are ignored.
TEST(CommandLine, FirstArgumentThatIsNotASwitch) {
  EXPECT_EQ(fileFromCommandLine(""), "");
  EXPECT_EQ(fileFromCommandLine("/tmp/a.mp4"), "/tmp/a.mp4");
  EXPECT_EQ(fileFromCommandLine("-x \"/tmp/with space.mp4\" other"), "/tmp/with space.mp4");
  EXPECT_EQ(fileFromCommandLine("  -q  b.avi"), "b.avi");
}

}  // namespace
