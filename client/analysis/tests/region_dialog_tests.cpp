// The mask and enter region dialogs opened from the behaviour rule dialog: what OK and Cancel
// leave in the device's records 166 and 168, and what the preview paints.
#include <dlg_vca_behavior_cfg.h>
#include <dlg_vca_regions.h>

#include <mfc/simulate.h>

#include "analysis_fixture.h"

#include <algorithm>

namespace {

namespace sim = mfc::simulate;
using namespace analysis_test;

// Drives the mask and enter region dialogs with simulated clicks and checks what reaches the
// device. A case that needs known contents first puts a record on the device; `open` then reaches
// the region dialog through the behaviour dialog, and the callback edits and ends it with OK or
// Cancel. After that the record is read back and, where it matters, the simulator's logged writes
// are counted. Ctrl+left adds a vertex and a plain right click takes one back.
NORM_POLYGON square(float a, float b) {
  NORM_POLYGON p{};
  p.pointNum = 4;
  p.points[0] = {a, a};
  p.points[1] = {b, a};
  p.points[2] = {b, b};
  p.points[3] = {a, b};
  return p;
}

class RegionDialogs : public AnalysisDialogTest {
 protected:
  // Opens the behaviour dialog and, from it, the region dialog `regionId` with `body`.
  void open(int button, UINT regionId, const std::function<void(CDlgVcaRegionBase&)>& body) {
    // Without this flag a button that opened nothing would pass, since the checks inside `body`
    // would not run at all.
    bool ran = false;
    prompts_.onModal[regionId] = [&](CDialog& d) {
      ran = true;
      body(static_cast<CDlgVcaRegionBase&>(d));
    };
    // Both handlers are set before DoModal because the region dialog opens inside the first click
    // here. Once it has closed, the Cancel click ends the behaviour dialog and lets DoModal
    // return.
    prompts_.onModal[IDD_DLG_VCA_BEHAVIOR_CFG] = [&](CDialog& d) {
      static_cast<CButton*>(d.GetDlgItem(button))->Click();
      static_cast<CButton*>(d.GetDlgItem(IDCANCEL))->Click();
    };
    CDlgVcaBehaviorCfg dlg;
    dlg.loginId = login_;
    dlg.startChannel = 1;
    dlg.deviceIndex = kDevice;
    dlg.channelCount = 4;
    dlg.DoModal();
    EXPECT_TRUE(ran);
  }
  static void click(CDialog& d, int id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  static void ctrlClick(CDialog& d, int x, int y, sim::Button b = sim::Button::Left) {
    sim::click(d.GetDlgItem(IDC_PIC_PREVIEW), {x, y}, b, sim::kCtrl);
  }
  // Takes back the single vertex drawn at (50, 50); the click lands far from it, so it need not
  // hit the vertex.
  static void plainRight(CDialog& d) {
    sim::click(d.GetDlgItem(IDC_PIC_PREVIEW), {170, 140}, sim::Button::Right);
  }
  // Counts the logged writes of one command on device 0; the comparison adds 0 or 1 per event.
  size_t sets(uint32_t command) {
    size_t n = 0;
    for (const auto& e : sim_.events(0)) n += e.kind == mvdevsim::Event::SetConfig && e.command == command;
    return n;
  }
};

TEST_F(RegionDialogs, MaskOkKeepsAClearedRegionAndTakesANewOne) {
  MVNET_VCA_MASK_REGION rec = deviceRecord<MVNET_VCA_MASK_REGION>(MVNET_GET_VCA_MASK_REGION, 1);
  rec.regions[0].active = 1;
  rec.regions[0].polygon = square(0.2f, 0.4f);
  rec.reserved[2] = 0x5C;  // goes back as it came
  setDeviceRecord(MVNET_GET_VCA_MASK_REGION, 1, rec);
  open(IDC_BTN_MASK_REGION, IDD_DLG_VCA_MASK_REGION, [&](CDlgVcaRegionBase& d) {
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.liveStreams(0) == 2; })) << "the region's own preview";
    click(d, IDC_BTN_MASK_REGION1);
    ctrlClick(d, 50, 50);  // a new polygon for region 1 ...
    plainRight(d);         // ... whose vertex goes again: nothing left
    {
      // The shapes are read under the class-wide lock, which is released before the next click so
      // that no click handler runs with it held.
      std::lock_guard lk(CDlgVcaRegionBase::Lock());
      EXPECT_EQ(d.m_draw.shapes[0].polygon.pointNum, 0u);
    }
    click(d, IDC_BTN_MASK_REGION1 + 2);  // region 3 starts closed: the first click starts afresh
    // The preview measures 352 by 288 pixels, so x 176 becomes 176/352 = 0.5 and y 144 becomes
    // 144/288 = 0.5, the values checked after OK.
    ctrlClick(d, 35, 29);
    ctrlClick(d, 176, 29);
    ctrlClick(d, 176, 144);
    // Ctrl+right adds no vertex: the stored count stays 3.
    ctrlClick(d, 100, 100, sim::Button::Right);
    click(d, IDC_CHK_MASK_ACTIVE1 + 2);
    click(d, IDOK);
  });
  const auto after = deviceRecord<MVNET_VCA_MASK_REGION>(MVNET_GET_VCA_MASK_REGION, 1);
  // Two regions were touched, but OK sends the whole record in one write.
  EXPECT_EQ(sets(MVNET_SET_VCA_MASK_REGION), 1u);
  EXPECT_EQ(std::memcmp(&after.regions[0].polygon, &rec.regions[0].polygon, sizeof(NORM_POLYGON)), 0)
      << "a region of two vertices or fewer keeps its polygon";
  EXPECT_EQ(after.regions[0].active, 1);
  EXPECT_EQ(after.regions[2].active, 1);
  ASSERT_EQ(after.regions[2].polygon.pointNum, 3u);
  EXPECT_EQ(after.regions[2].polygon.points[1].x, 0.5f);
  EXPECT_EQ(after.regions[2].polygon.points[2].y, 0.5f);
  EXPECT_EQ(after.reserved[2], 0x5C);
}

TEST_F(RegionDialogs, CancelSendsNothing) {
  const auto before = sim_.record(0, MVNET_GET_VCA_ENTER_REGION, 1);
  open(IDC_BTN_ENTER_REGION, IDD_DLG_VCA_ENTER_REGION, [&](CDlgVcaRegionBase& d) {
    // Makes a change first, so that Cancel has something to drop.
    click(d, IDC_CHK_ENC_TARGET);
    click(d, IDCANCEL);
  });
  EXPECT_EQ(sets(MVNET_SET_VCA_ENTER_REGION), 0u);
  EXPECT_EQ(sim_.record(0, MVNET_GET_VCA_ENTER_REGION, 1), before);
}

// Unlike a mask region, an enter region emptied on screen does replace the stored polygon. The
// record is made active beforehand because the draw box is disabled for an inactive region.
TEST_F(RegionDialogs, EnterOkStoresEvenAnEmptyPolygon) {
  MVNET_VCA_ENTER_REGION rec = deviceRecord<MVNET_VCA_ENTER_REGION>(MVNET_GET_VCA_ENTER_REGION, 1);
  rec.active = 1;
  rec.polygon = square(0.25f, 0.75f);
  setDeviceRecord(MVNET_GET_VCA_ENTER_REGION, 1, rec);
  open(IDC_BTN_ENTER_REGION, IDD_DLG_VCA_ENTER_REGION, [&](CDlgVcaRegionBase& d) {
    EXPECT_TRUE(d.GetDlgItem(IDC_CHK_DRAW_POLYGON)->IsWindowEnabled());
    click(d, IDC_CHK_DRAW_POLYGON);
    ctrlClick(d, 50, 50);
    plainRight(d);
    click(d, IDOK);
  });
  const auto after = deviceRecord<MVNET_VCA_ENTER_REGION>(MVNET_GET_VCA_ENTER_REGION, 1);
  EXPECT_EQ(after.polygon.pointNum, 0u);
  EXPECT_EQ(after.active, 1);
}

TEST_F(RegionDialogs, InactiveEnterRegionIsNotPaintedAndNotEditable) {
  MVNET_VCA_ENTER_REGION rec = deviceRecord<MVNET_VCA_ENTER_REGION>(MVNET_GET_VCA_ENTER_REGION, 1);
  rec.polygon = square(0.25f, 0.75f);
  setDeviceRecord(MVNET_GET_VCA_ENTER_REGION, 1, rec);
  open(IDC_BTN_ENTER_REGION, IDD_DLG_VCA_ENTER_REGION, [&](CDlgVcaRegionBase& d) {
    EXPECT_FALSE(d.GetDlgItem(IDC_CHK_DRAW_POLYGON)->IsWindowEnabled());
    CWnd& preview = *d.GetDlgItem(IDC_PIC_PREVIEW);
    // Pictures arrive (the caption's white), and no yellow edge at the square's top row.
    ASSERT_TRUE(mfc::pumpUntil([&] { return colourRun(grab(preview), 5, 2, 60, qRgb(255, 255, 255)) > 5; }));
    // The square's top edge lies on row 0.25 * 288 = 72 and runs from x 88 to 264, so columns 100
    // to 250 are inside it. The white caption was seen first, so missing yellow cannot mean that
    // no picture has come yet.
    EXPECT_LT(colourRun(grab(preview), 72, 100, 250, qRgb(255, 255, 0)), 5);
    click(d, IDC_CHK_ENC_TARGET);  // active: painted from now on
    MVNET_RigisterDrawFun(d.m_lPlayHandle, CDlgVcaEnterRegion::EnterRegionDrawCallback, 0);
    EXPECT_TRUE(mfc::pumpUntil([&] { return colourRun(grab(preview), 72, 100, 250, qRgb(255, 255, 0)) > 120; }));
    click(d, IDCANCEL);
  });
}

}  // namespace
