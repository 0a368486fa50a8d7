// The people-counting dialogs against a simulated counter (type 110) with two analysis channels:
// the region and direction drawn over the live preview and saved, the arrow's pixels, the
// switch, the stream source, the counter reset, the calibration on a captured picture and the
// people-flow query with its worker.
#include <dlg_pdc_calibration.h>
#include <dlg_pdc_rule_cfg.h>
#include <dlg_pdc_search.h>

#include <gdi/gdi.h>
#include <mfc/simulate.h>
#include <mvnet/proto_pdc.h>
#include <shell/client_records.h>
#include <win/files.h>

#include "analysis_fixture.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace sim = mfc::simulate;
using namespace analysis_test;

// Four channels but only two analysis channels, so a list built from the device's analysis ability
// shows 2 entries and one built from the plain channel count shows 4. The tests use channels 1 and
// 2 accordingly.
mvdevsim::SimConfig counterConfig() {
  auto d = testsupport::simDevice("pdc110", 4, 110);
  d.vcaChannels = 2;
  return mvdevsim::SimConfig{{d}};
}

class PdcDialogTest : public AnalysisDialogTest {
 protected:
  PdcDialogTest() : AnalysisDialogTest(counterConfig(), 110) {}
  // The folder name joins the process id and the test's name, so test processes running side by
  // side do not share one. Drive C: is mapped before the base set-up runs. The address is written
  // after it and ends up in the calibration picture's file name, which a test compares.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("pdc_dialog_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    win::drives::set('C', root_.string());
    AnalysisDialogTest::SetUp();
    std::snprintf(g_DeviceTable[kDevice].address, sizeof(g_DeviceTable[kDevice].address), "127.0.0.1");
    counter_ = sim_.peopleCounter(0);
    ASSERT_NE(counter_, nullptr);
  }
  // The base class goes first, while drive C: still leads to the folder; only then is the mapping
  // dropped and the folder deleted.
  void TearDown() override {
    AnalysisDialogTest::TearDown();
    win::drives::reload();
    std::filesystem::remove_all(root_);
  }
  // Runs the rule dialog with `body` while it is up; the body may end it.
  void runRule(const std::function<void(CDlgPDCRuleCfg&)>& body) {
    // Without this flag a dialog that never came up would pass, since the checks inside `body`
    // would simply not run.
    bool ran = false;
    prompts_.onModal[IDD_DLG_PDC_RULE_CFG] = [&](CDialog& d) {
      ran = true;
      body(static_cast<CDlgPDCRuleCfg&>(d));
      // A failed ASSERT in `body` returns from `body` alone, so this click still closes the dialog
      // and lets DoModal return. A body that has already ended the dialog leaves no window, and
      // the click is skipped.
      if (d.GetSafeHwnd()) button(d, IDCANCEL);
    };
    CDlgPDCRuleCfg dlg;
    dlg.loginId = login_;
    dlg.startChannel = 1;
    dlg.deviceIndex = kDevice;
    dlg.channelCount = 4;
    dlg.m_VcaCtrlCfg = main_.vcaCtrlCfg;
    dlg.DoModal();
    EXPECT_TRUE(ran);
    EXPECT_EQ(dlg.m_lPlayHandle, -1) << "the preview stops when the dialog goes";
  }
  static void button(CDialog& d, int id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  static void ctrlClick(CWnd* w, int x, int y, sim::Button b = sim::Button::Left) {
    sim::click(w, {x, y}, b, sim::kCtrl);
  }
  bool boxShown(const std::string& text) const {
    auto t = prompts_.boxTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Adds the comparison's 0 or 1 for each logged write, so repeated writes of one command all
  // count.
  size_t writesOf(uint32_t command) {
    size_t n = 0;
    for (const auto& w : sim_.configWrites(0)) n += w.command == command;
    return n;
  }
  // Searches everything logged since the last clearEvents; a test that wants to prove a read did
  // not happen has to clear the log first.
  bool readOf(uint32_t command) {
    for (const auto& e : sim_.events(0))
      if (e.kind == mvdevsim::Event::GetConfig && e.command == command) return true;
    return false;
  }
  // Thresholds instead of an exact colour, so a slightly blended frame pixel still counts as
  // green.
  static bool green(QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }
  // A frame at (x, y), give or take the pixel a fraction's rounding moves it.
  static bool greenNear(const QImage& img, int x, int y) {
    // Looks at the 3 by 3 block around the point. The point must lie at least one pixel inside the
    // image, or pixel() is asked for a position outside it.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (green(img.pixel(x + dx, y + dy))) return true;
    return false;
  }

  std::filesystem::path root_;
  // Fetched again in each SetUp and not deleted here.
  mvdevsim::PeopleCounter* counter_ = nullptr;
};

// The clicks are at quarter points of the 352 by 288 preview: 88/352 and 72/288 are 0.25, 264/352
// and 216/288 are 0.75. These fractions are exact in a float, which is why the saved points can be
// compared with EXPECT_EQ and no tolerance.
TEST_F(PdcDialogTest, RegionOfFourAndDirectionDrawnOverThePreviewAreSaved) {
  runRule([&](CDlgPDCRuleCfg& d) {
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }));
    RECT pr;
    d.m_preview.GetClientRect(&pr);
    // The click positions below are worked out for this width, so the test stops here if the
    // preview has another size.
    ASSERT_EQ(pr.right, 352);
    EXPECT_EQ(d.m_comboChan.GetCount(), 2) << "the analysis channels the device has";
    button(d, IDC_PDC_BTN_DRAW_POLYGON);
    ctrlClick(&d.m_preview, 88, 72);
    ctrlClick(&d.m_preview, 264, 72);
    ctrlClick(&d.m_preview, 264, 216);
    ctrlClick(&d.m_preview, 88, 216);
    // One vertex more than the rule takes: it must bring up the box and leave the four points as
    // they are. The right click that follows closes the polygon.
    ctrlClick(&d.m_preview, 176, 250);
    EXPECT_TRUE(boxShown("人数统计规则为4边形"));
    ctrlClick(&d.m_preview, 176, 144, sim::Button::Right);
    {
      // The shape is read under the dialog's own lock, in a scope that ends before the next
      // clicks, so they are not handled with the lock still held.
      std::lock_guard lk(CDlgPDCRuleCfg::Lock());
      EXPECT_EQ(d.m_draw.shape.polygon.pointNum, 4u) << "the fifth vertex is refused";
      EXPECT_TRUE(d.m_draw.shape.closed);
    }
    // The arrow runs down the middle, 176/352 = 0.5, from 72/288 = 0.25 to 216/288 = 0.75; the
    // order of the two clicks gives its start and end.
    button(d, IDC_PDC_BTN_DRAW_DIRECTION);
    ctrlClick(&d.m_preview, 176, 72);
    ctrlClick(&d.m_preview, 176, 216);
    button(d, IDC_PDC_CHK_RULE_ENABLE);  // off
    button(d, IDC_PDC_BTN_SET_RULE);
  });
  // Read from the simulator after the dialog has gone, so it shows what the device was sent and
  // not what the dialog still holds.
  const auto rule = deviceRecord<MVNET_PDC_RULECFG>(MVNET_GET_PDC_RULECFG, 1);
  EXPECT_EQ(rule.enable, 0);
  ASSERT_EQ(rule.polygon.pointNum, 4u);
  const NORM_POINT want[4] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rule.polygon.points[i].x, want[i].x) << i;
    EXPECT_EQ(rule.polygon.points[i].y, want[i].y) << i;
  }
  // The slot after the last vertex stays zero: the refused fifth click left nothing in the record.
  EXPECT_EQ(rule.polygon.points[4].x, 0.0f);
  EXPECT_EQ(rule.direction.start.y, 0.25f);
  EXPECT_EQ(rule.direction.end.y, 0.75f);
  EXPECT_EQ(rule.direction.end.x, 0.5f);
  EXPECT_FALSE(boxShown("设置PDC配置失败"));
}

TEST_F(PdcDialogTest, ArrowIsPaintedWithItsHeadAndNotForOnePixel) {
  runRule([&](CDlgPDCRuleCfg& d) {
    // Puts a line into the dialog's shape and calls the draw callback directly on a black image of
    // the preview's size, so the pixels do not depend on video. The lock's scope ends before the
    // callback is called.
    auto paint = [&](NORM_LINE line) {
      {
        std::lock_guard lk(CDlgPDCRuleCfg::Lock());
        d.m_draw.shape.line = line;
        d.m_draw.shape.polygon = {};  // the arrow alone
      }
      QImage img(352, 288, QImage::Format_RGB32);
      img.fill(Qt::black);
      HDC dc = gdi::createImageDC(&img);
      CDlgPDCRuleCfg::PDCDrawCallback(d.m_lPlayHandle, dc, 0);
      gdi::releaseDC(dc);
      return img;
    };
    // Low red with moderate green and blue, so softened edge pixels are counted too; the black
    // background is not.
    auto cyan = [](QRgb p) { return qRed(p) < 30 && qGreen(p) > 60 && qBlue(p) > 60; };
    // Down the middle: (176, 72) to (176, 216), drawn 2 right and 1 up.
    const QImage img = paint({{0.5f, 0.25f}, {0.5f, 0.75f}});
    // The line at x = 176 is drawn 2 to the right, hence 178. A shaft 7 wide reaches about 3
    // pixels to each side, so x = 190 must be clear.
    EXPECT_TRUE(cyan(img.pixel(178, 140))) << "the shaft";
    EXPECT_FALSE(cyan(img.pixel(190, 140))) << "7 pixels wide";
    // The end at 216 is drawn at 215. Four widths of 7 are 28, which puts the tip near y = 243;
    // the probe at 239 is just short of it and the one at 260 is well past it.
    EXPECT_TRUE(cyan(img.pixel(178, 215 + 24))) << "the head's tip, 4 widths beyond the end";
    // Ten pixels off the axis is outside the shaft, so only the head can colour this point.
    EXPECT_TRUE(cyan(img.pixel(178 + 10, 215 + 10))) << "the head's side";
    EXPECT_FALSE(cyan(img.pixel(178, 215 + 45))) << "nothing beyond the tip and its mitre";
    // The ends differ as fractions but not as pixels: 0.5014 * 352 = 176.49 and 0.5017 * 288 =
    // 144.49 both land on (176, 144), where the start is. Such a line has no direction to point
    // the head in.
    const QImage none = paint({{0.5f, 0.5f}, {0.5014f, 0.5017f}});
    int coloured = 0;
    for (int y = 0; y < none.height(); ++y)
      for (int x = 0; x < none.width(); ++x) coloured += cyan(none.pixel(x, y));
    EXPECT_EQ(coloured, 0) << "ends on one pixel: no arrow";
  });
}

TEST_F(PdcDialogTest, SwitchSourceResetAndFailedReadsSendNothing) {
  runRule([&](CDlgPDCRuleCfg& d) {
    button(d, IDC_PDC_BTN_SET_VCA_CTRL);
    EXPECT_TRUE(boxShown("设置智能通道1成功"));
    // Kept in a local because `sent` is an iterator into it and is used further down.
    const auto writes = sim_.configWrites(0);
    const auto sent = std::find_if(writes.begin(), writes.end(),
                                   [](const auto& w) { return w.command == MVNET_SET_VCA_CTRLCFG; });
    ASSERT_NE(sent, writes.end());
    EXPECT_EQ(sent->channel, 0) << "the record is device-wide";
    const auto ctrl = deviceRecord<MVNET_VCA_CTRLCFG>(MVNET_GET_VCA_CTRLCFG, 0);
    // The dialog was given the main window's record to start from. The device now holds 6 for this
    // entry while the main window's still holds 3, so the change went through the dialog's own
    // data.
    EXPECT_EQ(ctrl.data[mvnet::layout::vcaCtrlEntryOffset(1) + 1], 6) << "type: people counting";
    EXPECT_EQ(main_.vcaCtrlCfg.data[mvnet::layout::vcaCtrlEntryOffset(1) + 1], 3)
        << "the main window's copy is not written";

    // The stream source of channel 2: texts cut at their widths on whole characters.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboChan, 1));
    EXPECT_EQ(d.m_iCurChannel, 2);
    EXPECT_STREQ(static_cast<const char*>(d.m_csUser), "admin");
    d.m_ipDvr.SetAddress(10, 1, 2, 3);
    // Set as a paste would bring them, past the edits' limits.
    d.SetDlgItemText(IDC_PDC_EDIT_PASSWORD, "abcdefghijklmnopqrst");
    d.SetDlgItemText(IDC_PDC_EDIT_USER, "用户用户用户用户用户用户");  // 36 bytes
    sim::typeText(static_cast<CEdit*>(d.GetDlgItem(IDC_PDC_EDIT_DVR_PORT)), "8010");
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboStreamType, 1));
    button(d, IDC_PDC_BTN_SET_SOURCE);
    const auto src = deviceRecord<MVNET_PU_STREAMCFG>(MVNET_GET_PU_STREAMCFG, 2);
    EXPECT_STREQ(src.sDevIP, "10.1.2.3");
    EXPECT_EQ(src.wDevPort, 8010);
    EXPECT_EQ(src.byTransMode, 1);
    // The field has 16 bytes, so 15 of the 20 characters fit before the terminator. strnlen bounds
    // the read even if the terminator were absent.
    EXPECT_EQ(std::string(src.sPassword, strnlen(src.sPassword, 16)), "abcdefghijklmno");
    // Each of the 12 characters takes 3 bytes in UTF-8. Ten of them make 30 bytes and an eleventh
    // would need 33, more than the 31 available, so the cut falls back to 30.
    const std::string user(src.sUserName, strnlen(src.sUserName, 32));
    EXPECT_EQ(user.size(), 30u) << "31 bytes at most, whole characters";
    EXPECT_EQ(deviceRecord<MVNET_PU_STREAMCFG>(MVNET_GET_PU_STREAMCFG, 1).wDevPort, 8000) << "channel 1 kept";

    // A transport the two-item combo cannot show (RTP) stays as it was.
    auto rtp = src;
    rtp.byTransProtocol = 3;
    ASSERT_TRUE(sim_.setRecord(0, MVNET_GET_PU_STREAMCFG, 2, std::span(reinterpret_cast<const uint8_t*>(&rtp), sizeof(rtp))));
    // The record was changed behind the dialog's back; going to channel 1 and back to 2 makes the
    // dialog read it anew.
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboChan, 0));
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboChan, 1));
    // No item is selected. If this -1, or a default, were saved as the protocol, the device's
    // value of 3 would be lost.
    EXPECT_EQ(d.m_comboProtocol.GetCurSel(), -1);
    button(d, IDC_PDC_BTN_SET_SOURCE);
    EXPECT_EQ(deviceRecord<MVNET_PU_STREAMCFG>(MVNET_GET_PU_STREAMCFG, 2).byTransProtocol, 3);

    // The counters of channel 2.
    const mvdevsim::FlowCount before = counter_->counters(1);
    button(d, IDC_PDC_BTN_RESET);
    EXPECT_EQ(counter_->counters(2).entering, 0u);
    EXPECT_EQ(counter_->counters(2).leaving, 0u);
    EXPECT_EQ(counter_->counters(1).entering, before.entering);
    // The next reset is refused by the device, so the button has to report it.
    counter_->failNext(static_cast<uint32_t>(mvnet::proto::kPdcResetCounter), 15);
    button(d, IDC_PDC_BTN_RESET);
    EXPECT_TRUE(boxShown("人流量统计重置失败"));

    // Reads that fail on a channel change: the buttons repeat the box and send nothing.
    sim_.failNext(0, MVNET_GET_PDC_RULECFG, MVNET_PARAMETER_ERROR);
    sim_.failNext(0, MVNET_GET_PU_STREAMCFG, MVNET_PARAMETER_ERROR);
    // Emptied before the channel change, so the final check covers the change as well as both
    // buttons.
    sim_.clearConfigWrites(0);
    prompts_.boxes.clear();
    ASSERT_TRUE(sim::chooseComboItem(&d.m_comboChan, 0));
    EXPECT_TRUE(boxShown("获取PDC配置失败"));
    EXPECT_TRUE(boxShown("获取前端取流设备信息失败"));
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; })) << "the preview restarts";
    // Drops the two boxes of the channel change; the comparison below then sees only those the
    // buttons raise, in the order they were clicked.
    prompts_.boxes.clear();
    button(d, IDC_PDC_BTN_SET_RULE);
    button(d, IDC_PDC_BTN_SET_SOURCE);
    EXPECT_EQ(prompts_.boxTexts(), (std::vector<std::string>{"获取PDC配置失败", "获取前端取流设备信息失败"}));
    EXPECT_TRUE(sim_.configWrites(0).empty());
  });
}

// The calibration opened from the rule dialog with its preview: the captured picture with the
// stored boxes framed in green, a drawn box, a right-click clearing, the verify answer.
TEST_F(PdcDialogTest, CalibrationOnTheCapturedPicture) {
  runRule([&](CDlgPDCRuleCfg& d) {
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 1; }));
    // The first picture shown, so the capture has one.
    ASSERT_TRUE(mfc::pumpUntil([&] {
      char f[] = "C:\\probe.bmp";
      return MVNET_CapturePicture(d.m_lPlayHandle, f) != FALSE;
    }));
    bool ran = false;
    // Set while the rule dialog is up: its calibration button opens this second modal dialog on
    // top, and the handler has to close it before the click returns.
    prompts_.onModal[IDD_DLG_PDC_CALIBRATION] = [&](CDialog& base) {
      ran = true;
      auto& c = static_cast<CDlgPDCCalibration&>(base);
      ASSERT_TRUE(c.m_picture.IsLoaded());
      EXPECT_EQ(c.m_picture.Width(), 352);
      EXPECT_EQ(c.m_picture.Height(), 288);
      // rfind with position 0 returns 0 only when the path begins with this text. The rest of the
      // name varies with the time and is not compared.
      EXPECT_EQ(c.m_picturePath.rfind("C:\\Picture\\JPEG_127.0.0.1_01_", 0), 0u) << c.m_picturePath;
      EXPECT_TRUE(std::filesystem::is_directory(root_ / "Picture")) << "the picture folder is made";
      EXPECT_EQ(c.m_struWork.rectCount, 2);
      EXPECT_EQ(c.m_bDraw, 1);
      // Stored box 0 {0.4, 0.1, 0.1, 0.2}: framed from (140, 28) to (176, 86).
      QImage shot = grab(c.m_pictureStatic);
      // 0.4 * 352 = 140.8 and 0.1 * 288 = 28.8 give the corner (140, 28); the far sides are at 0.5
      // * 352 = 176 and 0.3 * 288 = 86.4. The probes take the left edge, the top edge and then a
      // point inside, which shows the box is framed and not filled.
      EXPECT_TRUE(greenNear(shot, 140, 50));
      EXPECT_TRUE(greenNear(shot, 158, 28));
      EXPECT_FALSE(green(shot.pixel(158, 50))) << "inside: the picture";
      EXPECT_FALSE(green(shot.pixel(300, 250)));
      // A third box drawn with Ctrl from (200, 100) to (260, 200).
      sim::press(&c.m_pictureStatic, {200, 100}, sim::Button::Left, sim::kCtrl);
      sim::move(&c.m_pictureStatic, {260, 200}, sim::kCtrl, true);
      sim::release(&c.m_pictureStatic, {260, 200}, sim::Button::Left, sim::kCtrl);
      ASSERT_EQ(c.m_struWork.rectCount, 3);
      // A grab is a still picture, so it has to be taken again after each change.
      shot = grab(c.m_pictureStatic);
      EXPECT_TRUE(greenNear(shot, 200, 150));
      EXPECT_TRUE(greenNear(shot, 230, 100));
      // Verify: the device's answer for (0.5, 0.15), {0.45, 0.05, 0.1, 0.2}, framed.
      button(c, IDC_PDC_CHK_VERIFY);
      EXPECT_FALSE(c.GetDlgItem(IDC_PDC_CHK_DRAW)->IsWindowEnabled());
      // 176/352 is 0.5 and 43/288 is about 0.15, the point the simulator's answer is built around.
      ctrlClick(&c.m_pictureStatic, 176, 43);
      ASSERT_TRUE(counter_->lastVerifyPoint().has_value());
      EXPECT_TRUE(c.m_bAnswerShown);
      EXPECT_EQ(c.m_struWork.rectCount, 3) << "verify mode draws no box";
      shot = grab(c.m_pictureStatic);
      // 0.45 * 352 = 158.4, and the frame runs from 14.4 down to 72. Row 30 is on that edge, and
      // the one-pixel tolerance does not reach row 28, where stored box 0 has its top edge.
      EXPECT_TRUE(greenNear(shot, 158, 30)) << "the answer's left edge at 0.45";
      // Right click: no boxes; the write then sends a count of 0.
      sim::click(&c.m_pictureStatic, {50, 50}, sim::Button::Right);
      EXPECT_EQ(c.m_struWork.rectCount, 0);
      button(c, IDC_PDC_BTN_SET_CALIBRATION);
      EXPECT_TRUE(boxShown("设置标定成功"));
      button(c, IDCANCEL);
    };
    button(d, IDC_PDC_BTN_CALIBRATION);
    EXPECT_TRUE(ran);
  });
  // Clearing the boxes must empty the list on the device without switching the calibration off or
  // changing its type.
  const auto cal = deviceRecord<MVNET_CALIBRATION>(MVNET_GET_CALIBRATION, 1);
  EXPECT_EQ(cal.block.rectCount, 0);
  EXPECT_EQ(cal.enable, 1);
  EXPECT_EQ(cal.calibType, 1);
}

TEST_F(PdcDialogTest, CalibrationWithoutAPictureReadsNothing) {
  bool ran = false;
  prompts_.onModal[IDD_DLG_PDC_CALIBRATION] = [&](CDialog& base) {
    ran = true;
    auto& c = static_cast<CDlgPDCCalibration&>(base);
    EXPECT_FALSE(c.m_picture.IsLoaded());
    button(c, IDC_PDC_BTN_SET_CALIBRATION);  // nothing was read: nothing is written
    button(c, IDCANCEL);
  };
  // Clears what the set-up logged, so the check for a calibration read concerns this dialog alone.
  sim_.clearEvents(0);
  CDlgPDCCalibration c;
  c.loginId = login_;
  c.deviceIndex = kDevice;
  c.channel = 1;
  c.realHandle = -1;  // no preview: the capture fails
  c.DoModal();
  EXPECT_TRUE(ran);
  const auto boxes = prompts_.boxTexts();
  // Stops the test before the two indexed checks if fewer boxes were shown.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "bmp抓图失败!");
  EXPECT_EQ(boxes[1], "抓图失败");
  EXPECT_FALSE(readOf(MVNET_GET_CALIBRATION));
  EXPECT_EQ(writesOf(MVNET_SET_CALIBRATION), 0u);
}

TEST(PdcCalibration, PictureNameKeepsTheAddressInsideTheFolder) {
  // The third member of SYSTEMTIME is the day of the week, so 16 is the day of the month. The name
  // pads each part of the date and time to two digits, and the last argument becomes its final
  // number.
  const SYSTEMTIME t{2026, 12, 3, 16, 9, 5, 7, 0};
  EXPECT_EQ(CalibrationPictureName("C:\\Picture", "10.0.0.5", 2, t, 1234),
            "C:\\Picture\\JPEG_10.0.0.5_02_20261216_090507_1234.bmp");
  const std::string bad = CalibrationPictureName("C:\\Picture", "..\\..\\x/y:z", 1, t, 1);
  EXPECT_EQ(bad.find('/'), std::string::npos);
  // The last backslash must be the one right after the folder, so no separator from the address
  // survives and the file cannot land elsewhere.
  EXPECT_EQ(bad.rfind('\\'), std::string("C:\\Picture").size()) << bad;
}

class PdcSearchTest : public PdcDialogTest {
 protected:
  // Opens the query on channel 2 and applies the same two final checks to each use: the dialog
  // holds no search and the device has none open, however `body` left it.
  void runSearch(const std::function<void(CDlgPDCSearch&)>& body) {
    bool ran = false;
    prompts_.onModal[IDD_DLG_PDC_SEARCH] = [&](CDialog& d) {
      ran = true;
      body(static_cast<CDlgPDCSearch&>(d));
      if (d.GetSafeHwnd()) button(d, IDC_PDC_BTN_EXIT);
    };
    CDlgPDCSearch dlg;
    dlg.loginId = login_;
    dlg.channel = 2;
    dlg.deviceIndex = kDevice;
    dlg.DoModal();
    EXPECT_TRUE(ran);
    EXPECT_EQ(dlg.m_search, nullptr) << "no worker outlives the dialog";
    EXPECT_EQ(counter_->openSearches(), 0) << "the search is closed";
  }
  // Pumps messages while it waits, because the dialog runs on this same thread and would stand
  // still if the test just blocked.
  bool searchDone(CDlgPDCSearch& d) {
    return mfc::pumpUntil([&] { return d.m_search == nullptr; });
  }
};

TEST_F(PdcSearchTest, BusyShowsItsTextAndAFailureEndsWithItsText) {
  runSearch([&](CDlgPDCSearch& d) {
    // The search is busy at first, then gives 3 rows, then fails. The rows received before the
    // failure must stay in the list beside the error box.
    counter_->scriptNextSearch({40, 3, 15});
    button(d, IDC_PDC_BTN_SEARCH);
    ASSERT_TRUE(mfc::pumpUntil([&] { return d.GetDlgItem(IDC_PDC_STATIC_STATE)->IsWindowVisible(); }));
    CString state;
    d.GetDlgItemText(IDC_PDC_STATIC_STATE, state);
    EXPECT_STREQ(static_cast<const char*>(state), "搜索中......");
    button(d, IDC_PDC_BTN_SEARCH);  // while one runs: nothing
    ASSERT_TRUE(searchDone(d));
    EXPECT_EQ(counter_->searchesStarted(), 1);
    EXPECT_EQ(d.m_list.GetItemCount(), 3);
    EXPECT_TRUE(boxShown("由于服务器忙,或网络故障,搜索异常终止!"));
    // The device refuses the next start.
    counter_->failNext(static_cast<uint32_t>(mvnet::proto::kPdcFindStart), 15);
    // A refused start must leave no search behind, so that the button can be used again.
    button(d, IDC_PDC_BTN_SEARCH);
    EXPECT_TRUE(boxShown("搜索人数统计信息失败"));
    EXPECT_EQ(d.m_search, nullptr);
  });
}

TEST_F(PdcSearchTest, EveryWayOutMidSearchStopsAndJoinsTheWorker) {
  struct Way {
    const char* name;
    std::function<void(CDlgPDCSearch&)> leave;
  } ways[] = {
      {"退出", [](CDlgPDCSearch& d) { button(d, IDC_PDC_BTN_EXIT); }},
      {"Esc", [](CDlgPDCSearch& d) { sim::key(&d, VK_ESCAPE); }},
      {"title bar", [](CDlgPDCSearch& d) { d.SendMessage(WM_CLOSE); }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    // Each way out starts with no boxes, so one shown is charged to the way named in the trace.
    prompts_.boxes.clear();
    runSearch([&](CDlgPDCSearch& d) {
      counter_->scriptNextSearch({-1, -1, 15});  // busy until closed
      button(d, IDC_PDC_BTN_SEARCH);
      ASSERT_TRUE(mfc::pumpUntil([&] { return counter_->requests(static_cast<uint32_t>(mvnet::proto::kPdcFindNext)) > 3; }));
      w.leave(d);
      // `d` can still be read after its window has gone, as the dialog object is a local of
      // runSearch and lives until that returns.
      EXPECT_EQ(d.m_search, nullptr) << "stopped and joined on the way out";
    });
    EXPECT_TRUE(prompts_.boxTexts().empty()) << "a stopped search shows no box";
  }
}

}  // namespace
