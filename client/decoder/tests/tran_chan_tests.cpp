// Transparent channels against the simulated decoder: one row edit changes one entry, and the
// decoder makes the channel to the simulated recorder's serial port.
#include <dlg_mat_tran_chan_cfg.h>

#include "decoder_fixture.h"

#include <cstring>

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

TEST_F(DecoderPageTest, OneRowEditChangesOneEntryAndTheChannelIsMade) {
  // The decoder's table before: entry 5 already names another device.
  MVNET_MATRIX_TRAN_CHAN_INFO_V30 before{};
  before.dwSize = sizeof(before);
  std::strcpy(before.struTranInfo[5].sDesIP, "10.9.9.9");
  std::strcpy(before.struTranInfo[5].sPassword, "abc");
  before.struTranInfo[5].wDesPort = 8000;
  ASSERT_TRUE(MVNET_MatrixSetTranInfo_V30(g_DeviceTable[kDecoderIndex].loginId, &before));
  before = dec_->tranInfo();
  const std::string port = std::to_string(recorderPort());
  prompts_.onModal[IDD_DLG_MAT_TRAN_CHAN_CFG] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatTranChanCfg&>(dlg);
    ASSERT_EQ(d.m_list.GetItemCount(), 64);
    EXPECT_EQ(d.m_list.GetItemText(5, 3), CString("10.9.9.9"));
    EXPECT_EQ(d.m_list.GetItemText(5, 8), CString("***"));  // never the password itself
    EXPECT_EQ(d.m_list.GetItemText(5, 5), CString(""));      // remote port 0 is none of the two
    press(d, IDC_TRAN_SET_DUAL);                              // nothing selected
    ASSERT_TRUE(mfc::simulate::clickListItem(&d.m_list, 5));
    CString shown;
    d.m_editIP.GetWindowText(shown);
    EXPECT_EQ(shown, CString("10.9.9.9"));

    ASSERT_TRUE(mfc::simulate::clickListItem(&d.m_list, 2));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboEnable, 1));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboLocal, 1));
    mfc::simulate::typeText(&d.m_editIP, "127.0.0.1");
    mfc::simulate::typeText(&d.m_editPort, port.c_str());
    mfc::simulate::typeText(&d.m_editUser, testsupport::kSimUser);
    mfc::simulate::typeText(&d.m_editPassword, testsupport::kSimPassword);
    // The empty entry's row put index 0 into every list: the serial settings are chosen again.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboBaud, 10));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDataBits, 3));
    press(d, IDC_TRAN_MODIFY);
    press(d, IDC_TRAN_SET_DUAL);
    CString dual;
    d.m_editDual232.GetWindowText(dual);
    EXPECT_EQ(dual, CString("3"));
    press(d, IDC_TRAN_SET);

    // The decoder makes the channel after its reply.
    EXPECT_TRUE(mfc::pumpUntil([&] { return dec_->tranInfo().struTranInfo[2].byIsEstablished == 1; }));
    const auto after = dec_->tranInfo();
    for (int j = 0; j < 64; ++j) {
      if (j == 2) continue;
      EXPECT_EQ(std::memcmp(&after.struTranInfo[j], &before.struTranInfo[j], 224), 0) << j;
    }
    const auto& e = after.struTranInfo[2];
    EXPECT_EQ(e.byEnable, 1);
    EXPECT_EQ(e.bySurChanType, 1);
    EXPECT_EQ(e.byDesChanType, 1);
    EXPECT_EQ(e.wDesPort, recorderPort());
    EXPECT_EQ(e.byBaudRate, 10);
    EXPECT_EQ(e.byDataBit, 3);
    EXPECT_EQ(e.byIsEstablished, 1);  // set by the decoder
    EXPECT_EQ(after.by232IsDualChan, 3);

    // Full duplex above 64 is refused, nothing sent.
    const int sets = dec_->calls(op(MatrixOp::SetTranInfo));
    mfc::simulate::typeText(&d.m_editDual485, "65");
    press(d, IDC_TRAN_SET);
    EXPECT_EQ(dec_->calls(op(MatrixOp::SetTranInfo)), sets);
    press(d, IDC_TRAN_EXIT);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_TRAN_CHAN); });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"请先选中一项", "设置成功", "非法的全双工通道序号!"}));
  // The decoder's greeting came out of the recorder's serial port.
  ASSERT_TRUE(sim_->waitForSerialReceived(0, 1, 5000));
  const auto got = sim_->serialReceived(0);
  EXPECT_EQ(std::string(got[0].bytes.begin(), got[0].bytes.end()), "MVDEC TRAN 3");
}

TEST_F(DecoderPageTest, AFailedTableReadWritesNothing) {
  dec_->failNext(op(MatrixOp::GetTranInfo), 8);
  prompts_.onModal[IDD_DLG_MAT_TRAN_CHAN_CFG] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatTranChanCfg&>(dlg);
    EXPECT_EQ(d.m_list.GetItemCount(), 0);
    press(d, IDC_TRAN_MODIFY);
    press(d, IDC_TRAN_SET);
    EXPECT_EQ(dec_->calls(op(MatrixOp::SetTranInfo)), 0);
    press(d, IDC_TRAN_EXIT);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_TRAN_CHAN); });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Error: MVNET_MatrixGetTranInfo = 8",
                                      "不能添加，建议先在列表里选一项再改",
                                      "Error: MVNET_MatrixGetTranInfo = 8"}));
}

}  // namespace
