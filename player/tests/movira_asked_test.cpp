// What the player asks of Movira, seen from Movira: the frames GotoEnd tries, in their order (the
// call observer), and the display regions the region display sets (the regions read back), for
// input the user gives: keys, buttons, the menu bar, the mouse in the region dialog.
#include "player_fixture.h"

#include <MoviraCalls.h>

#include <QWidget>

#include <mfc/simulate.h>

#include "tool_dialogs.h"

using namespace player;
using namespace playertest;
using mfc::simulate::kCtrl;

namespace {

constexpr int kWideFrames = 100;

// 100 frames of 704 x 288, written at the first use in the tests' folder.
std::string wideRecording(const fs::path& dir) {
  const fs::path path = dir / "wide.mp4";
  if (fs::exists(path)) return path.string();
  return writeRecording(path, 704, 288, kWideFrames);
}

// The position calls Movira is asked, as "name(arguments) result", while it lives.
class CallLog {
 public:
  CallLog() { Movik_SetCallObserver(note, this); }
  ~CallLog() { Movik_SetCallObserver(nullptr, nullptr); }
  std::vector<std::string> take() {
    std::lock_guard g(lock_);
    return std::exchange(calls_, {});
  }

 private:
  static void CALLBACK note(const MOVIK_CALL* call, void* user) {
    auto* self = static_cast<CallLog*>(user);
    std::string s = std::string(call->name) + "(";
    for (int i = 0; i < call->argCount; ++i) s += (i ? ", " : "") + std::to_string(static_cast<long long>(call->args[i]));
    s += ") " + std::to_string(call->result);
    std::lock_guard g(self->lock_);
    self->calls_.push_back(s);
  }
  std::mutex lock_;
  std::vector<std::string> calls_;
};

// A display region of the port as Movira holds it.
struct Region {
  RECT rect{};
  HWND window = nullptr;
  BOOL on = FALSE;
  std::vector<LONG> sides() const { return {rect.left, rect.top, rect.right, rect.bottom}; }
};
Region regionOf(LONG port, DWORD region) {
  Region r;
  EXPECT_TRUE(Movik_GetDisplayRegion(port, region, &r.rect, &r.window, &r.on));
  return r;
}

// The navigator and the frame on it, in the region dialog's client coordinates.
RECT navigatorIn(CDlgRegionDisplay& rd) {
  RECT nav;
  rd.navigator.GetWindowRect(&nav);
  rd.ScreenToClient(&nav);
  return nav;
}
RECT frameIn(CDlgRegionDisplay& rd) {
  const RECT nav = navigatorIn(rd);
  RECT f = frameRect(rd.region);
  OffsetRect(&f, nav.left, nav.top);
  return f;
}
// The user drags the red frame by its middle to `to`.
void dragFrame(CDlgRegionDisplay& rd, POINT to) {
  const RECT f = frameIn(rd);
  POINT at{(f.left + f.right) / 2, (f.top + f.bottom) / 2};
  mfc::simulate::press(&rd, at);
  // In steps, as a hand moves: each move must start inside the frame where it is now.
  for (int i = 1; i <= 8; ++i) {
    const POINT p{at.x + (to.x - at.x) * i / 8, at.y + (to.y - at.y) * i / 8};
    mfc::simulate::move(&rd, p, 0, true);
  }
  mfc::simulate::release(&rd, to);
  mfc::processEvents(0);
}
// Clicks on the zoom slider's channel right of its thumb, a page larger each, until the zoom
// reaches `percent` (at most 50 clicks).
void zoomTo(CDlgRegionDisplay& rd, int percent) {
  RECT s;
  rd.zoomSlider.GetClientRect(&s);
  for (int i = 0; i < 50 && rd.region.zoom < percent; ++i) {
    mfc::simulate::click(&rd.zoomSlider, POINT{s.right - 4, s.bottom / 2});
    mfc::processEvents(0);
  }
}

// A click into the main window's picture area, so the keys go to it again.
void backToTheMainWindow(CPlayerDlg& dlg) {
  RECT pic;
  dlg.picture.GetClientRect(&pic);
  mfc::simulate::click(&dlg.picture, POINT{pic.right / 2, pic.bottom / 2});
  mfc::processEvents(0);
}

}  // namespace

namespace playertest {

class MoviraAsked : public PlayerTest {
 protected:
  // Until Movira shows pictures and the window has taken the picture size from them.
  static bool firstPictures(CPlayerDlg& dlg) {
    const bool ok = runMovira(dlg, [&] { return Movik_GetCurrentFrameNum(dlg.port) > 2; }, 30);
    mfc::processEvents(20);
    return ok;
  }
  static std::string wide() { return wideRecording(dir_); }
  // The region display opened from the menu (which pauses) with the top-left quarter enlarged:
  // zoom 200 % and the frame dragged into the corner. Null, with the failure, when it did not open.
  static CDlgRegionDisplay* enlargeTheCorner(CPlayerDlg& dlg) {
    if (!chooseMenu(dlg, "视图", "区域显示") || !dlg.regionDlg || !dlg.regionDlg->isOpen) {
      ADD_FAILURE() << "the region display did not open";
      return nullptr;
    }
    CDlgRegionDisplay& rd = *dlg.regionDlg;
    EXPECT_EQ(dlg.playState, kPaused) << "opening pauses";
    zoomTo(rd, 200);
    const RECT n = navigatorIn(rd);
    dragFrame(rd, POINT{n.left - 30, n.top - 30});
    EXPECT_TRUE(regionOf(dlg.port, 0).on);
    return &rd;
  }
  // How near the picture area is to the picture Movira decoded (its BMP), in dB of luma.
  static double shownPsnr(CPlayerDlg& dlg) {
    mfc::processEvents(50);
    std::vector<uint8_t> bmp(54 + 352 * 288 * 3 + 16);
    DWORD n = 0;
    EXPECT_TRUE(Movik_GetBMP(dlg.port, bmp.data(), static_cast<DWORD>(bmp.size()), &n));
    const QImage shown = dlg.picture.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.width() < 352 || shown.height() < 288) return 0.0;
    std::vector<uint8_t> luma(352 * 288);
    for (int y = 0; y < 288; ++y)
      for (int x = 0; x < 352; ++x) {
        const QRgb c = shown.pixel(x, y);
        luma[static_cast<size_t>(y) * 352 + x] =
            static_cast<uint8_t>(std::lround(16 + 0.257 * qRed(c) + 0.504 * qGreen(c) + 0.098 * qBlue(c)));
      }
    return bmpLumaPsnr(bmp, luma, 352, 288);
  }
};

// Ctrl+Right and the last-frame button: GotoEnd on a 100-frame file asks for frame 100 first,
// then 99, and stops at the first that Movira takes (frames count from 0, so 99 is the last).
TEST_F(MoviraAsked, GotoEndTriesTheFrameCountFirstThenOneLess) {
  const std::string file = wide();
  ASSERT_FALSE(file.empty());
  run(file, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    ASSERT_EQ(dlg.totalFrames, kWideFrames);
    mfc::simulate::key(&dlg, VK_SPACE);
    ASSERT_EQ(dlg.playState, kPaused);
    const std::vector<std::string> gotoEnd{"Movik_SetCurrentFrameNum(100) 0", "Movik_SetCurrentFrameNum(99) 1"};
    CallLog log;
    mfc::simulate::key(&dlg, VK_RIGHT, kCtrl);
    EXPECT_EQ(log.take(), gotoEnd);
    EXPECT_EQ(Movik_GetCurrentFrameNum(dlg.port), 99u);
    mfc::simulate::key(&dlg, VK_LEFT, kCtrl);
    EXPECT_EQ(log.take(), std::vector<std::string>{"Movik_SetCurrentFrameNum(0) 1"});
    EXPECT_EQ(Movik_GetCurrentFrameNum(dlg.port), 0u);
    pressButton(dlg, IDC_LAST);
    EXPECT_EQ(log.take(), gotoEnd);
    EXPECT_EQ(Movik_GetCurrentFrameNum(dlg.port), 99u);
  });
}

// A 704 x 288 picture: the region dialog is reset to the picture as Movira has it (704 x 288),
// and from then on the main window takes it as 704 x 576, so 100 % is a picture area that high.
TEST_F(MoviraAsked, AWidePictureOf288LinesCountsAs576OnceTheRegionDisplayOpens) {
  const std::string file = wide();
  ASSERT_FALSE(file.empty());
  run(file, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(firstPictures(dlg));
    LONG w = 0, h = 0;
    ASSERT_TRUE(Movik_GetPictureSize(dlg.port, &w, &h));
    ASSERT_EQ(std::vector<LONG>({w, h}), std::vector<LONG>({704, 288}));
    RECT pic;
    mfc::simulate::key(&dlg, '2', kCtrl);
    dlg.picture.GetClientRect(&pic);
    EXPECT_EQ(std::vector<LONG>({pic.right, pic.bottom}), std::vector<LONG>({704, 288})) << "before: as Movira has it";

    ASSERT_TRUE(chooseMenu(dlg, "视图", "区域显示"));
    ASSERT_NE(dlg.regionDlg, nullptr);
    ASSERT_TRUE(dlg.regionDlg->isOpen);
    CDlgRegionDisplay& rd = *dlg.regionDlg;
    const Region nav = regionOf(dlg.port, 1);
    EXPECT_TRUE(nav.on);
    EXPECT_EQ(nav.window, rd.navigator.m_hWnd);
    EXPECT_EQ(nav.sides(), (std::vector<LONG>{0, 0, 704, 288})) << "the navigator shows the whole picture";
    RECT n;
    rd.navigator.GetClientRect(&n);
    ASSERT_GT(n.bottom, 0);
    EXPECT_NEAR(static_cast<double>(n.right) / n.bottom, 704.0 / 288.0, 0.05) << n.right << " x " << n.bottom;

    backToTheMainWindow(dlg);
    mfc::simulate::key(&dlg, '2', kCtrl);
    dlg.picture.GetClientRect(&pic);
    EXPECT_EQ(std::vector<LONG>({pic.right, pic.bottom}), std::vector<LONG>({704, 576})) << "after: twice as high";
  });
}

// The frame chosen in the region dialog reaches Movira's region 0, shown in the picture area:
// by the zoom slider, by dragging the frame, by a click beside it, and by "缺省值". Region 1, the
// navigator, is attached when the dialog opens and detached when the menu closes it or the file
// closes.
TEST_F(MoviraAsked, TheChosenFrameReachesRegionZeroAndTheNavigatorIsRegionOne) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(firstPictures(dlg));
    EXPECT_FALSE(regionOf(dlg.port, 1).on);
    ASSERT_TRUE(chooseMenu(dlg, "视图", "区域显示"));
    ASSERT_NE(dlg.regionDlg, nullptr);
    CDlgRegionDisplay& rd = *dlg.regionDlg;
    ASSERT_TRUE(rd.isOpen);
    ASSERT_EQ(dlg.playState, kPaused);
    const Region nav = regionOf(dlg.port, 1);
    EXPECT_TRUE(nav.on);
    EXPECT_EQ(nav.window, rd.navigator.m_hWnd);
    EXPECT_EQ(nav.sides(), (std::vector<LONG>{0, 0, 352, 288}));
    EXPECT_FALSE(regionOf(dlg.port, 0).on) << "opening chooses no part yet";
    {
      // The whole navigator shows the picture, wherever the window lies on the desktop (it opens at
      // the main window's right, here past x 1024).
      mfc::processEvents(50);
      const QImage img = rd.navigator.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      int lit = 0;
      for (int y = 0; y < img.height(); ++y) lit += (img.pixel(img.width() - 4, y) & 0xFFFFFF) != 0;
      EXPECT_GT(lit, img.height() / 2) << "the navigator's right edge at screen x "
                                       << rd.navigator.widget()->mapToGlobal(QPoint(img.width(), 0)).x();
    }

    // The zoom: a part of 100 / zoom of the picture each way, around the middle.
    zoomTo(rd, 200);
    const int zoom = rd.region.zoom;
    ASSERT_GE(zoom, 200);
    CString shown;
    rd.GetDlgItemText(IDC_RG_ZOOMEDIT, shown);
    EXPECT_EQ(shown, CString(std::to_string(zoom).c_str()));
    Region main = regionOf(dlg.port, 0);
    EXPECT_TRUE(main.on);
    EXPECT_EQ(main.window, dlg.picture.m_hWnd);
    const LONG w = 352 * 100 / zoom, h = 288 * 100 / zoom;
    EXPECT_NEAR(main.rect.right - main.rect.left, w, 2);
    EXPECT_NEAR(main.rect.bottom - main.rect.top, h, 2);
    EXPECT_NEAR(main.rect.left + main.rect.right, 352, 3);
    EXPECT_NEAR(main.rect.top + main.rect.bottom, 288, 3);

    // Dragged against the top-left corner: the part there.
    const RECT n = navigatorIn(rd);
    dragFrame(rd, POINT{n.left - 30, n.top - 30});
    main = regionOf(dlg.port, 0);
    EXPECT_EQ(main.rect.left, 0);
    EXPECT_EQ(main.rect.top, 0);
    EXPECT_NEAR(main.rect.right, w, 2);
    EXPECT_NEAR(main.rect.bottom, h, 2);
    // A click near the bottom-right corner beside the frame: the frame goes there.
    mfc::simulate::click(&rd, POINT{n.right - 2, n.bottom - 2});
    mfc::processEvents(0);
    main = regionOf(dlg.port, 0);
    EXPECT_NEAR(main.rect.right, 352, 2);
    EXPECT_NEAR(main.rect.bottom, 288, 2);
    EXPECT_NEAR(main.rect.right - main.rect.left, w, 2);
    // The frame is drawn where it is: red along its edges on the navigator.
    {
      mfc::processEvents(20);
      const QImage img = rd.navigator.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const RECT f = frameRect(rd.region);
      EXPECT_EQ(img.pixel((f.left + f.right) / 2, f.top) & 0xFFFFFF, 0xFF0000u);
      EXPECT_EQ(img.pixel(f.left, (f.top + f.bottom) / 2) & 0xFFFFFF, 0xFF0000u);
      // Only this frame: the frames it was before are gone.
      std::vector<int> red;
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, (f.top + f.bottom) / 2) & 0xFFFFFF) == 0xFF0000u) red.push_back(x);
      EXPECT_EQ(red, (std::vector<int>{f.left, f.right - 1}));
    }
    // "缺省值": the whole picture again.
    ASSERT_TRUE(mfc::simulate::clickControl(&rd, IDC_RG_DEFAULT));
    mfc::processEvents(0);
    EXPECT_EQ(regionOf(dlg.port, 0).sides(), (std::vector<LONG>{0, 0, 352, 288}));

    // Cancelled through the menu: the navigator's region goes, and the main picture is whole again.
    ASSERT_TRUE(chooseMenu(dlg, "视图", "取消区域显示"));
    EXPECT_FALSE(rd.isOpen);
    EXPECT_FALSE(regionOf(dlg.port, 1).on);
    EXPECT_EQ(regionOf(dlg.port, 1).window, nullptr);
    EXPECT_FALSE(regionOf(dlg.port, 0).on);
    // Open again, then the file closes (Ctrl+C): the navigator's region goes with it.
    ASSERT_TRUE(chooseMenu(dlg, "视图", "区域显示"));
    EXPECT_TRUE(regionOf(dlg.port, 1).on);
    EXPECT_EQ(regionOf(dlg.port, 1).window, dlg.regionDlg->navigator.m_hWnd);
    backToTheMainWindow(dlg);
    mfc::simulate::key(&dlg, 'C', kCtrl);
    ASSERT_EQ(dlg.playState, kNone);
    EXPECT_FALSE(regionOf(dlg.port, 1).on);
  });
}

// Only while paused does the frame reach the main picture. Playing and stopping lock the frame in
// the window, so then only the region dialog's own caller could still ask: the engine is asked
// directly.
TEST_F(MoviraAsked, TheFrameReachesTheMainPictureOnlyWhilePaused) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(firstPictures(dlg));
    ASSERT_TRUE(chooseMenu(dlg, "视图", "区域显示"));
    ASSERT_NE(dlg.regionDlg, nullptr);
    CDlgRegionDisplay& rd = *dlg.regionDlg;
    ASSERT_EQ(dlg.playState, kPaused);
    zoomTo(rd, 200);
    const RECT n = navigatorIn(rd);
    dragFrame(rd, POINT{n.left - 30, n.top - 30});
    const Region chosen = regionOf(dlg.port, 0);
    ASSERT_TRUE(chosen.on);
    ASSERT_EQ(chosen.rect.left, 0);
    ASSERT_GE(rd.region.zoom, 200);

    backToTheMainWindow(dlg);
    pressButton(dlg, IDC_PLAY);
    ASSERT_EQ(dlg.playState, kPlaying);
    EXPECT_FALSE(rd.editing);
    {
      // Locked: the frame is no longer drawn.
      mfc::processEvents(20);
      const QImage img = rd.navigator.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const RECT f = frameRect(rd.region);
      int red = 0;
      for (int x = f.left; x < f.right; ++x) red += (img.pixel(x, f.top) & 0xFFFFFF) == 0xFF0000u;
      EXPECT_EQ(red, 0);
    }
    dlg.holder->SetDisplayRegion(100, 100, 200, 200);
    mfc::processEvents(0);
    ASSERT_EQ(dlg.playState, kPlaying);
    EXPECT_EQ(regionOf(dlg.port, 0).sides(), chosen.sides()) << "playing: no effect";

    backToTheMainWindow(dlg);
    mfc::simulate::key(&dlg, VK_OEM_PERIOD);
    ASSERT_EQ(dlg.playState, kStopped);
    dlg.holder->SetDisplayRegion(100, 100, 200, 200);
    mfc::processEvents(0);
    EXPECT_EQ(regionOf(dlg.port, 0).sides(), chosen.sides()) << "stopped: no effect";

    // Paused again: the same frame moves the main picture's part.
    backToTheMainWindow(dlg);
    pressButton(dlg, IDC_PLAY);
    pressButton(dlg, IDC_PAUSE);
    ASSERT_EQ(dlg.playState, kPaused);
    ASSERT_TRUE(rd.editing);
    mfc::simulate::click(&rd, POINT{n.right - 2, n.bottom - 2});
    mfc::processEvents(0);
    const Region moved = regionOf(dlg.port, 0);
    EXPECT_NE(moved.sides(), chosen.sides());
    EXPECT_NEAR(moved.rect.right, 352, 2);
    EXPECT_NEAR(moved.rect.bottom, 288, 2);
  });
}

// Hiding the region window (Esc) keeps the part chosen in the main picture; cancelling the region
// display through the menu shows the whole picture again, and the window opened once more reads
// 100 % over the whole picture. What the picture area shows is held against the picture Movira
// decoded (its BMP): the same picture when whole, far from it when a corner is enlarged.
TEST_F(MoviraAsked, CancellingTheRegionDisplayShowsTheWholePictureAgain) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(firstPictures(dlg));
    auto wholePsnr = [&] { return shownPsnr(dlg); };
    mfc::simulate::key(&dlg, VK_SPACE);
    ASSERT_EQ(dlg.playState, kPaused);
    const double whole = wholePsnr();
    ASSERT_GT(whole, 30.0) << "the picture area shows the decoded picture";
    mfc::simulate::key(&dlg, VK_SPACE);

    CDlgRegionDisplay* enlarged = enlargeTheCorner(dlg);
    ASSERT_NE(enlarged, nullptr);
    CDlgRegionDisplay& rd = *enlarged;
    const double cropped = wholePsnr();
    EXPECT_LT(cropped, whole - 8) << "a corner enlarged";
    shoot(dlg, "region_cropped");

    // Esc hides the window: the part stays.
    mfc::simulate::key(&rd, VK_ESCAPE);
    mfc::processEvents(20);
    EXPECT_FALSE(rd.IsWindowVisible());
    EXPECT_TRUE(regionOf(dlg.port, 0).on);
    EXPECT_LT(wholePsnr(), whole - 8);
    CString text;
    dlg.mainMenu()->GetMenuString(ID_VIEW_REGION, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString("取消区域显示"));

    // Cancelled: it plays on, whole.
    ASSERT_TRUE(chooseMenu(dlg, "视图", "取消区域显示"));
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_FALSE(regionOf(dlg.port, 0).on);
    backToTheMainWindow(dlg);
    mfc::simulate::key(&dlg, VK_SPACE);
    ASSERT_EQ(dlg.playState, kPaused);
    EXPECT_GT(wholePsnr(), 30.0) << "the whole picture again";
    shoot(dlg, "region_cancelled");

    // Opened again: 100 % over the whole picture.
    ASSERT_TRUE(chooseMenu(dlg, "视图", "区域显示"));
    ASSERT_TRUE(rd.isOpen);
    rd.GetDlgItemText(IDC_RG_ZOOMEDIT, text);
    EXPECT_EQ(text, CString("100"));
    EXPECT_FALSE(regionOf(dlg.port, 0).on);
    EXPECT_GT(wholePsnr(), 30.0);
  });
}

}  // namespace playertest

namespace playertest {

// At the recording's end (Movira holds its last picture): a corner enlarged in the region display,
// then the region display cancelled through the menu shows that last picture whole at once, with
// no new frame to come.
TEST_F(MoviraAsked, CancelledAtTheRecordingsEndTheLastPictureShowsWhole) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    ASSERT_TRUE(runMovira(dlg, [&] { return static_cast<int>(Movik_GetCurrentFrameNum(dlg.port)) >= dlg.totalFrames; }));
    const int last = static_cast<int>(Movik_GetCurrentFrameNum(dlg.port));
    const double whole = shownPsnr(dlg);
    ASSERT_GT(whole, 30.0) << "the last picture, whole";
    ASSERT_NE(enlargeTheCorner(dlg), nullptr);
    EXPECT_LT(shownPsnr(dlg), whole - 8) << "a corner enlarged";
    shoot(dlg, "region_at_the_end_cropped");
    ASSERT_TRUE(chooseMenu(dlg, "视图", "取消区域显示"));
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_FALSE(regionOf(dlg.port, 0).on);
    EXPECT_GT(shownPsnr(dlg), 30.0) << "the last picture whole at once";
    EXPECT_EQ(static_cast<int>(Movik_GetCurrentFrameNum(dlg.port)), last);
    // It plays on at its end: the last picture stays, whole.
    runMovira(dlg, [] { return false; }, 1);
    EXPECT_EQ(static_cast<int>(Movik_GetCurrentFrameNum(dlg.port)), last);
    EXPECT_EQ(std::atoi(dlg.timeText.c_str()), last) << dlg.timeText;
    EXPECT_GT(shownPsnr(dlg), 30.0);
    shoot(dlg, "region_at_the_end_cancelled");
  });
}

}  // namespace playertest
