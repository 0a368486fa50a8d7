// Transparent channels against the simulated decoder: a failed table read writes nothing (a row
// edit, 设置 and the channel the decoder makes: real_window_decoder_tests.cpp).
#include <dlg_mat_tran_chan_cfg.h>

#include "decoder_fixture.h"

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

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
