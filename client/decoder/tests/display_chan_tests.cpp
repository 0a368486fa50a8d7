// Display channels against the simulated decoder (one VGA and four BNC outputs).
#include <dlg_mat_display_chan.h>

#include "decoder_fixture.h"

#include <decoder/display_outputs.h>

#include <cstring>
#include <mfc/simulate.h>

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

// Works on a hand-made ability record without a simulator. The device type decides the shape of
// the result: with 1 VGA and 2 BNC outputs, type 4 gives 3 entries and type 28 gives 6, while type
// 102 gives a single one despite those counts.
TEST(DisplayOutputs, ItemsChannelsModesAndResolutions) {
  MVNET_DECODER_ABILITY a{};
  a.byStartChan = 1;
  a.byVGANums = 1;
  a.byBNCNums = 2;
  a.byVGAWindowMode[0][0] = 1;
  // Slot 1 stays 0 between two filled slots. Zero slots are skipped and do not end the list, so
  // the modes come out as "1" and "9", and the largest of them becomes maxMode.
  a.byVGAWindowMode[0][2] = 9;
  a.byBNCWindowMode[0] = 4;
  a.bySupportResolution[3] = 1;
  auto o = decoder::displayOutputs(a, 4, 16, nullptr);
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0].item, "VGA 1");
  EXPECT_EQ(o[0].modes, (std::vector<std::string>{"1", "9"}));
  EXPECT_EQ(o[0].resolutions, std::vector<std::string>{"(VGA)XGA_60HZ"});
  EXPECT_EQ(o[0].maxMode, 9);
  EXPECT_EQ(o[2].item, "BNC 2");
  // The display channel is not the position in the list: BNC 2 is the third entry but has channel
  // 10. The dialog test below relies on the same number.
  EXPECT_EQ(o[2].displayChannel, 10u);
  EXPECT_TRUE(o[2].resolutions.empty());
  o = decoder::displayOutputs(a, 28, 16, nullptr);
  ASSERT_EQ(o.size(), 6u);
  EXPECT_EQ(o[4].item, "DVI");
  EXPECT_EQ(o[4].displayChannel, 1u);
  o = decoder::displayOutputs(a, 102, 16, nullptr);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].item, "HDMI/DVI");
  EXPECT_EQ(o[0].displayChannel, 1u);
  bool clamped = false;
  // Type 28 would give 6 entries here; the limit of 4 cuts the list and sets the flag. The earlier
  // calls pass nullptr, so the flag is optional.
  EXPECT_EQ(decoder::displayOutputs(a, 28, 4, &clamped).size(), 4u);
  EXPECT_TRUE(clamped);
  EXPECT_EQ(decoder::resolutionCode("(DVI)UXGA_60HZ"), 33);
  EXPECT_FALSE(decoder::resolutionCode("HDMI_720P"));
}

// Follows one display record from the decoder into the dialog and back. The comparisons cover the
// whole record as the decoder holds it after a save, so a field changed by accident fails as
// surely as an edit that got lost.
TEST_F(DecoderPageTest, DisplayRecordsShownCollectedAndSaved) {
  prompts_.onModal[IDD_DLG_MAT_DISPLAY_CHAN] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatDisplayChan&>(dlg);
    ASSERT_EQ(d.m_comboOutput.GetCount(), 5);
    press(d, IDC_DISP_SAVE);  // no output chosen: nothing
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboOutput, 0));
    // The record the decoder gave: 4 windows, PAL, its first supported resolution.
    CString t;
    d.m_comboMode.GetLBText(d.m_comboMode.GetCurSel(), t);
    EXPECT_EQ(t, CString("4"));
    d.m_comboResolution.GetLBText(d.m_comboResolution.GetCurSel(), t);
    EXPECT_EQ(t, CString("(VGA)SVGA_60HZ"));
    EXPECT_EQ(d.m_comboStandard.GetCurSel(), 1);
    // There are 16 sub-windows although the record shows 4 windows, so the list is sized by the
    // output and not by its current mode. The BNC output below gets 4.
    EXPECT_EQ(d.m_comboSubWindow.GetCount(), 16);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboSubWindow, 1));
    EXPECT_EQ(d.m_comboJoinChan.GetCurSel(), 1);  // sub-window 2 shows decode channel 2
    // Index 3 is decode channel 4, as the list counts from 0 and the channels from 1. It must end
    // up as byJoinDecChan[1], the slot of sub-window 2.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboJoinChan, 3));
    press(d, IDC_DISP_STORE_JOIN);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboMode, 2));  // "9"
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboStandard, 0));
    press(d, IDC_DISP_STORE);
    press(d, IDC_DISP_SAVE);
    // Channel 99 was never written, so it yields the default record. The expected record is that
    // default plus the three edits made above.
    auto want = dec_->displayCfg(99);  // the decoder's default record
    want.dwWindowMode = 9;
    // The list position is not the stored value: index 0 of the standard list is saved as 1.
    want.byVedioFormat = 1;
    want.byJoinDecChan[1] = 4;
    auto held = dec_->displayCfg(kFirstDec);
    EXPECT_EQ(std::memcmp(&held, &want, sizeof(want)), 0);

    // A BNC output: no resolutions, only the BNC modes; zoom reaches its display channel.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboOutput, 2));
    EXPECT_FALSE(d.m_comboResolution.IsWindowEnabled());
    EXPECT_EQ(d.m_comboMode.GetCount(), 2);
    EXPECT_EQ(d.m_comboSubWindow.GetCount(), 4);
    press(d, IDC_DISP_ZOOM);  // no sub-window chosen: nothing
    EXPECT_TRUE(dec_->lastDisplayControl().empty());
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboSubWindow, 2));
    press(d, IDC_DISP_ZOOM);
    // The first value is the display channel of BNC 2 and the last is sub-window 3, counted from 1
    // for list index 2.
    EXPECT_EQ(dec_->lastDisplayControl(), (std::vector<int32_t>{10, 1, kFirstDec + 2}));
    dec_->failNext(op(MatrixOp::DisplayControl), 3);
    // Restore goes out as the same DisplayControl operation as zoom, so the failure armed above
    // hits it and produces the box with code 3.
    press(d, IDC_DISP_RESTORE);

    // Cleared and saved: 48 zero bytes.
    press(d, IDC_DISP_CLEAR);
    press(d, IDC_DISP_SAVE);
    held = dec_->displayCfg(10);
    const MVNET_MATRIX_DISPLAY_CFG zero{};
    EXPECT_EQ(std::memcmp(&held, &zero, sizeof(zero)), 0);
    press(d, IDC_DISP_EXIT);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_DISPLAY_CHAN); });
  // The two saves and the failed restore account for all three boxes. Saving with no output
  // chosen, both store buttons, the successful zoom and the clear stay silent.
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Set Success",
                                      "ERROR: MVNET_MatrixDiaplayControl = 3 \n", "Set Success"}));
}

TEST_F(DecoderPageTest, DisplayOfASingleOutputDecoderAndAFailedRead) {
  // This sets only the client's table. The decoder's own parameters are changed to match below, so
  // that both describe the same device.
  g_DeviceTable[kDecoderIndex].deviceType = 102;
  // The device parameters tell the type the dialog goes by.
  std::vector<uint8_t> device = sim_->record(kDecoderIndex, 100, 0);
  // The type is overwritten by its position in the raw record, so the size is checked first; with
  // another layout, byte 123 would be some other field.
  ASSERT_EQ(device.size(), 132u);
  device[123] = 102;
  ASSERT_TRUE(sim_->setRecord(kDecoderIndex, 100, 0, device));
  dec_->failNext(op(MatrixOp::GetDisplayCfg), 9);
  prompts_.onModal[IDD_DLG_MAT_DISPLAY_CHAN] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatDisplayChan&>(dlg);
    ASSERT_EQ(d.m_comboOutput.GetCount(), 1);
    CString t;
    d.m_comboOutput.GetLBText(0, t);
    EXPECT_EQ(t, CString("HDMI/DVI"));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboOutput, 0));
    EXPECT_EQ(d.m_comboMode.GetCurSel(), -1);  // the cleared record's 0 windows is no item
    press(d, IDC_DISP_SAVE);
    // After the failed read, save must not write the cleared record: the decoder still has none
    // for channel 1. The box list holds the read's error alone, so save adds no box either.
    EXPECT_FALSE(dec_->hasDisplayCfg(kFirstDec));
    press(d, IDC_DISP_EXIT);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_DISPLAY_CHAN); });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Error: MVNET_MatrixGetDisplayCfg = 9"}));
}

}  // namespace
