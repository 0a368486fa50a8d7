// Cycle decoding against the simulated decoder: what the dialog stores is what the decoder holds.
#include <dlg_mat_loop_decode.h>

#include "decoder_fixture.h"

#include <cstring>
#include <mfc/simulate.h>

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

void fillEntry(CDlgMatLoopDecode& d, int entry, const char* ip, const char* port,
               const char* channel) {
  ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboEntry, entry));
  if (d.m_checkEntryOn.GetCheck() != BST_CHECKED) press(d, IDC_LOOP_ENTRY_ON);
  mfc::simulate::typeText(&d.m_editDevIP, ip);
  mfc::simulate::typeText(&d.m_editDevPort, port);
  mfc::simulate::typeText(&d.m_editUser, "admin");
  mfc::simulate::typeText(&d.m_editPassword, "pw");
  mfc::simulate::typeText(&d.m_editDevChan, channel);
  ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboTransport, 1));
  ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboStream, 1));
}

MVNET_PU_STREAMCFG entry(const char* ip, uint16_t port, uint8_t channel) {
  MVNET_PU_STREAMCFG e{};
  e.dwSize = 1;
  std::strcpy(e.sDevIP, ip);
  e.wDevPort = port;
  e.byChannel = channel;
  e.byTransProtocol = 1;
  e.byTransMode = 1;
  std::strcpy(e.sUserName, "admin");
  std::strcpy(e.sPassword, "pw");
  return e;
}

TEST_F(DecoderPageTest, CycleListStoredAndWrittenIsWhatTheDecoderHolds) {
  prompts_.onModal[IDD_DLG_MAT_LOOP_DECODE] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatLoopDecode&>(dlg);
    EXPECT_FALSE(d.m_editDevIP.IsWindowEnabled());  // entry 0 not in use
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 1));
    mfc::simulate::typeText(&d.m_editTime, "20");
    fillEntry(d, 2, "10.0.0.2", "8002", "3");
    press(d, IDC_LOOP_STORE);
    fillEntry(d, 5, "10.0.0.5", "8005", "7");
    press(d, IDC_LOOP_WRITE);

    MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 want{};
    want.dwSize = sizeof(want);
    want.dwPoolTime = 20;
    want.struchanConInfo[2] = entry("10.0.0.2", 8002, 3);
    want.struchanConInfo[5] = entry("10.0.0.5", 8005, 7);
    auto held = dec_->loopInfo(kFirstDec + 1);
    EXPECT_EQ(std::memcmp(&held, &want, sizeof(want)), 0);

    // An entry stored switched off is all zeros; another decode channel is untouched.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboEntry, 2));
    EXPECT_TRUE(d.m_editDevIP.IsWindowEnabled());
    press(d, IDC_LOOP_ENTRY_ON);
    EXPECT_FALSE(d.m_editDevIP.IsWindowEnabled());
    press(d, IDC_LOOP_WRITE);
    want.struchanConInfo[2] = {};
    held = dec_->loopInfo(kFirstDec + 1);
    EXPECT_EQ(std::memcmp(&held, &want, sizeof(want)), 0);
    EXPECT_EQ(dec_->loopInfo(kFirstDec).dwPoolTime, 0u);

    // Choosing the current channel again neither reads nor resets.
    const int reads = dec_->calls(op(MatrixOp::GetLoopInfo));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 1));
    EXPECT_EQ(dec_->calls(op(MatrixOp::GetLoopInfo)), reads);

    // A bad port stores nothing.
    fillEntry(d, 6, "10.0.0.6", "0", "1");
    press(d, IDC_LOOP_STORE);
    press(d, IDC_LOOP_WRITE);
    held = dec_->loopInfo(kFirstDec + 1);
    EXPECT_EQ(held.struchanConInfo[6].dwSize, 0u);

    // A failed read: writing would put zeros over the device's list, so nothing is sent. (The
    // entry typed is dropped when the channel changes.)
    dec_->failNext(op(MatrixOp::GetLoopInfo), 21);
    prompts_.boxAnswers.push_back(IDNO);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 2));
    const int writes = dec_->calls(op(MatrixOp::SetLoopInfo));
    press(d, IDC_LOOP_WRITE);
    EXPECT_EQ(dec_->calls(op(MatrixOp::SetLoopInfo)), writes);
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_LOOP_DECODE); });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"保存成功", "保存成功", "非法的端口号!", "非法的端口号!",
                                      "解码通道2有未写入的修改(连接通道 7), 是否先设置解码通道参数再换解码通道?",
                                      "Error: MVNET_MatrixGetLoopDecChanInfo = 21"}));
}

TEST_F(DecoderPageTest, CycleSwitchesReadOneReadAllAndSet) {
  // The page knows 2 of the decoder's 4 decode channels; the decoder's own switch of its fourth
  // stays out of the cache.
  g_DeviceTable[kDecoderIndex].channelCount = 2;
  dec_->setLoopEnable(kFirstDec + 1, 1);
  dec_->setLoopEnable(kFirstDec + 3, 1);
  prompts_.onModal[IDD_DLG_MAT_LOOP_DECODE] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatLoopDecode&>(dlg);
    EXPECT_EQ(d.m_comboSwitch.GetCurSel(), 0);
    press(d, IDC_LOOP_GET_ALL);
    EXPECT_EQ(d.m_loopEnable[1], 1);
    EXPECT_EQ(d.m_loopEnable[3], 0);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboSwitchChan, 1));
    EXPECT_EQ(d.m_comboSwitch.GetCurSel(), 1);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboSwitch, 0));
    press(d, IDC_LOOP_SET);
    EXPECT_EQ(dec_->loopEnable(kFirstDec + 1), 0u);
    press(d, IDC_LOOP_GET);
    EXPECT_EQ(d.m_loopEnable[1], 0);
    // A failed read shows nothing and changes nothing.
    dec_->failNext(op(MatrixOp::GetLoopEnable), 3);
    press(d, IDC_LOOP_GET_ALL);
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_LOOP_DECODE); });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"获取成功", "设置成功!", "获取成功"}));
}

}  // namespace
