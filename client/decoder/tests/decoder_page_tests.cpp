// The decoder page against a simulated decoder: which devices it serves, the enable and scaling
// groups, the buttons without a function.
#include "decoder_fixture.h"

#include <cstring>
#include <mfc/simulate.h>

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

// The test tab that hosts the page (for every test of this program).
MFC_DIALOG_TEMPLATE({kHost, "host", 800, 600, mfc::Units::Pixels, 0, {}});

// One page stays open while the shared device record changes under it, so a case also shows what
// RefreshPage does with the state the case before left behind. Types 4, 102 and 28 enable the
// page; 3 and 40 do not, and neither does a current device of -1, although the record then
// describes a valid decoder.
TEST_F(DecoderPageTest, RefreshFollowsTheCurrentDevice) {
  DEVICE_RECORD& d = g_DeviceTable[kDecoderIndex];
  withPage([&](CSubDlgMatDecCfg& page) {
    const struct {
      int current;
      int type;
      int channels;
      bool enabled;
      int items;
    } cases[] = {// a disabled page shows nothing of the decoder before it
                 {-1, 4, 3, false, 0}, {kDecoderIndex, 3, 3, false, 0},
                 {kDecoderIndex, 4, 3, true, 3}, {kDecoderIndex, 102, 0, true, 0},
                 {kDecoderIndex, 28, 40, true, 16}, {kDecoderIndex, 40, 2, false, 0}};
    for (const auto& c : cases) {
      main_.curDevice = c.current;
      d.deviceType = c.type;
      d.channelCount = c.channels;
      // Puts the window in the opposite state first, so the check below passes only if RefreshPage
      // sets the state itself. Without this line, a state left by the previous case could satisfy
      // it.
      page.EnableWindow(!c.enabled);
      page.RefreshPage();
      EXPECT_EQ(page.IsWindowEnabled() != 0, c.enabled) << c.current << "/" << c.type;
      // The lists are capped at 16 items: 3 channels give 3 items and 40 give 16. Type 102 with 0
      // channels gives an enabled page with empty lists.
      EXPECT_EQ(page.m_listDecChan.GetCount(), c.items) << c.current << "/" << c.type;
      EXPECT_EQ(page.m_listDecChan2.GetCount(), c.items);
      EXPECT_EQ(page.m_listDecChan.GetCurSel(), -1);
    }
    // More decode channels than the page keeps: said once in the log.
    page.RefreshPage();
    // The last case left type 40, so this refresh goes from a disabled page back to 40 channels
    // and cuts the list a second time. The loop already did so once, and the log must still hold a
    // single line for both.
    main_.curDevice = kDecoderIndex;
    d.deviceType = 28;
    d.channelCount = 40;
    page.RefreshPage();
    int clampLines = 0;
    for (const auto& l : main_.logs)
      if (l.level == 2 && l.text.find("40 decode channels") != std::string::npos) ++clampLines;
    EXPECT_EQ(clampLines, 1);
    CString first;
    page.m_listDecChan.GetLBText(0, first);
    EXPECT_EQ(first, CString("通道 1"));
  });
  // The cut list is reported through the log alone; a refresh must not stop the user with a box.
  EXPECT_TRUE(prompts_.boxTexts().empty());
}

TEST_F(DecoderPageTest, EnableGetsOnSelectionAndSets) {
  // Switches decode channel 3 off at the decoder before the page exists, so the 0 expected after
  // the selection is a value known to be held by the device.
  ASSERT_TRUE(MVNET_MatrixSetDecChanEnable(g_DeviceTable[kDecoderIndex].loginId, kFirstDec + 2, 0));
  withPage([&](CSubDlgMatDecCfg& page) {
    // Nothing selected: the buttons do nothing.
    press(page, IDC_BTN_GET_ENABLE);
    press(page, IDC_BTN_SET_ENABLE);
    // Neither the fixture nor the direct set above reads the enable state, so a count of 0 also
    // shows that creating and refreshing the page sent no such read. The set button's silence
    // shows in the box list at the end, which has no entry for this press.
    EXPECT_EQ(dec_->calls(op(MatrixOp::GetDecChanEnable)), 0);
    // List index 2 is decode channel 3 (kFirstDec + 2). Choosing it fills the state list without a
    // press of the get button.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&page.m_listDecChan, 2));
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), 0);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&page.m_listDecOther, 1));
    press(page, IDC_BTN_SET_ENABLE);
    EXPECT_EQ(dec_->decChanEnable(kFirstDec + 2), 1u);
    dec_->failNext(op(MatrixOp::SetDecChanEnable), 23);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&page.m_listDecOther, 0));
    press(page, IDC_BTN_SET_ENABLE);
    EXPECT_EQ(dec_->decChanEnable(kFirstDec + 2), 1u);
    // After the refused set the list shows 0, but the page's stored state must stay at 1, the
    // value the decoder still holds.
    EXPECT_EQ(page.m_decChanState[2], 1);
  });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"设置成功", "Error: MVNET_MatrixSetDecChanEnable = 23"}));
}

// Setting the scale sends a whole record, not one field. The page therefore has to start from the
// record read on selection and change byScaling in it, or the device's other bytes would be lost.
TEST_F(DecoderPageTest, ScalingWritesBackWhatWasReadAndNothingAfterAFailedRead) {
  // The device's own bytes 5..71 of channel 2.
  MVNET_MATRIX_DEC_CHAN_CFG device{};
  device.dwSize = sizeof(device);
  // Fills the bytes with 1 to 67, all different and none zero, so a zeroed, shifted or shortened
  // copy fails the comparison.
  for (int i = 0; i < 67; ++i) device.reserved[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(
      MVNET_MatrixSetDecChanCfg(g_DeviceTable[kDecoderIndex].loginId, kFirstDec + 1, &device));
  withPage([&](CSubDlgMatDecCfg& page) {
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&page.m_listDecChan2, 1));
    EXPECT_EQ(page.m_listDecOther2.GetCurSel(), 0);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&page.m_listDecOther2, 1));
    press(page, IDC_BTN_SET_SCALE);
    const auto held = dec_->decChanCfg(kFirstDec + 1);
    EXPECT_EQ(held.byScaling, 1);
    EXPECT_EQ(std::memcmp(held.reserved, device.reserved, sizeof(device.reserved)), 0);

    // A failed read, then set: the read's box again, nothing sent.
    dec_->failNext(op(MatrixOp::GetDecChanCfg), 17);
    // Selecting index 3 (channel 4) is itself the read that fails. A set sent after it would
    // replace the channel's own bytes with ones that never came from it.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&page.m_listDecChan2, 3));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&page.m_listDecOther2, 1));
    press(page, IDC_BTN_SET_SCALE);
    EXPECT_EQ(dec_->calls(op(MatrixOp::SetDecChanCfg)), 2);  // the fixture's and the first set
    EXPECT_EQ(dec_->decChanCfg(kFirstDec + 3).byScaling, 0);
  });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"设置成功", "Error: MVNET_MatrixGetDecChanCfg = 17",
                                      "Error: MVNET_MatrixGetDecChanCfg = 17"}));
}

TEST_F(DecoderPageTest, MatrixButtonsDoNothing) {
  // Every decoder request the decoder has had, by operation.
  auto requests = [&] {
    std::vector<int> n;
    // Walks the whole range of operation numbers up to End, so a request of an unexpected kind is
    // caught too, not just the ones a matrix button might plausibly send.
    for (uint32_t o = mvnet::proto::kFirstMatrixOp; o < op(MatrixOp::End); ++o) n.push_back(dec_->calls(o));
    return n;
  };
  std::vector<int> before;
  withPage([&](CSubDlgMatDecCfg& page) {
    // The counts are taken after the page was created and refreshed, so requests made by opening
    // it do not count against the buttons.
    before = requests();
    sim_->clearConfigWrites(1);
    for (UINT id : {IDC_BTN_MATRIX_ROW, IDC_BTN_MATRIX_COLUMN, IDC_BTN_MANUAL_VIEW,
                    IDC_BTN_MATRIX_CENTER})
      press(page, id);
    EXPECT_EQ(requests(), before) << "nothing is sent to the decoder";
    EXPECT_TRUE(sim_->configWrites(1).empty());
  });
  EXPECT_TRUE(prompts_.boxTexts().empty());
  // The host tab is the one modal dialog on record, so no button opened a dialog of its own.
  EXPECT_EQ(prompts_.modalDialogs, std::vector<UINT>{kHost});
}

}  // namespace
