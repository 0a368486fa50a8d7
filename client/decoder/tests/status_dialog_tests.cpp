// The status dialogs over a decode channel that decodes a simulated recorder.
#include <dlg_mat_dec_chan_status.h>
#include <dlg_mat_dec_device_status.h>

#include "decoder_fixture.h"

#include <cstring>
#include <mfc/simulate.h>

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

// Adds a way to put a decode channel to work on the simulated recorder, so the dialogs have a live
// state to read.
class StatusTest : public DecoderPageTest {
 protected:
  // An ASSERT that fails here ends only this helper, not the test that called it.
  void decodeRecorder(int decChan) {
    MVNET_PU_STREAMCFG s{};
    s.dwSize = sizeof(s);
    std::strcpy(s.sDevIP, "127.0.0.1");
    s.wDevPort = recorderPort();
    s.byChannel = 1;
    std::strcpy(s.sUserName, testsupport::kSimUser);
    std::strcpy(s.sPassword, testsupport::kSimPassword);
    ASSERT_TRUE(MVNET_MatrixStartDynamic_V30(g_DeviceTable[kDecoderIndex].loginId,
                                             static_cast<DWORD>(decChan), &s));
    // Waits for decoded frames, because a channel that has only been started need not show as
    // decoding yet.
    ASSERT_TRUE(dec_->waitForFrames(decChan, 3, 10000));
  }
};

TEST_F(StatusTest, DecodeChannelStatusShowsTheSourceAndDecoding) {
  // The second channel is used on purpose: its state appears only if choosing item 1 in the dialog
  // really reads that channel.
  decodeRecorder(kFirstDec + 1);
  // Stays false if the dialog never opens; without it the checks in the handler would be skipped
  // and the test would still pass.
  bool shown = false;
  prompts_.onModal[IDD_DLG_MAT_DEC_CHAN_STATUS] = [&](CDialog& dlg) {
    shown = true;
    auto& d = dynamic_cast<CDlgMatDecChanStatus&>(dlg);
    ASSERT_EQ(d.m_comboDecChan.GetCount(), kDecChans);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 1));
    CString text;
    d.m_comboLinkState.GetLBText(d.m_comboLinkState.GetCurSel(), text);
    EXPECT_EQ(text, CString("正在解码"));
    d.m_editDevPort.GetWindowText(text);
    EXPECT_EQ(text, CString(std::to_string(recorderPort()).c_str()));
    d.m_comboMode.GetLBText(d.m_comboMode.GetCurSel(), text);
    EXPECT_EQ(text, CString("主动"));
    EXPECT_EQ(d.m_comboKind.GetCurSel(), 0);
    // The timer reads the shown channel again; a failed read shows its box and keeps the rest.
    const int reads = dec_->calls(op(MatrixOp::GetDecChanInfo));
    // SendMessage returns after the handler has run, so the timer's work can be checked at once
    // without waiting for a real tick.
    d.SendMessage(WM_TIMER, kChanStatusTimer, 0);
    EXPECT_EQ(dec_->calls(op(MatrixOp::GetDecChanInfo)), reads + 1);
    dec_->failNext(op(MatrixOp::GetDecChanStatus), 5);
    d.SendMessage(WM_TIMER, kChanStatusTimer, 0);
    d.m_editDevPort.GetWindowText(text);
    EXPECT_EQ(text, CString(std::to_string(recorderPort()).c_str()));
    d.EndDialog(IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_DEC_CHAN_STATUS); });
  EXPECT_TRUE(shown);
  // Exactly one box: the successful reads stay silent and the one forced failure reports itself.
  EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"MVNET_MatrixGetDecChanStatus failed"});
}

TEST_F(StatusTest, DeviceStatusListsChannelsOutputsAlarmsAndTalk) {
  decodeRecorder(kFirstDec);
  // 0x02 has bit 0 clear and bit 1 set, which matches the checks below: the first talk box and
  // slot stand at 0, the second at 1.
  dec_->setTalkState(0x02);
  // A stale value in a slot whose talk is off; the dialog must overwrite it with 0, not just fill
  // the first two slots.
  g_AudioChanState[9] = 255;
  bool shown = false;
  prompts_.onModal[IDD_DLG_MAT_DEC_DEVICE_STATUS] = [&](CDialog& dlg) {
    shown = true;
    auto& d = dynamic_cast<CDlgMatDecDeviceStatus&>(dlg);
    ASSERT_EQ(d.m_listDecChan.GetItemCount(), kDecChans);
    EXPECT_EQ(d.m_listDecChan.GetItemText(0, 0), CString("1"));
    EXPECT_EQ(d.m_listDecChan.GetItemText(0, 1), CString("已启动"));
    EXPECT_EQ(d.m_listDecChan.GetItemText(1, 1), CString("未启动"));
    EXPECT_EQ(d.m_listDecChan.GetItemText(0, 11), CString("PAL"));
    EXPECT_EQ(d.m_comboTalk1.GetCurSel(), 0);
    EXPECT_EQ(d.m_comboTalk2.GetCurSel(), 1);
    EXPECT_EQ(g_AudioChanState[0], 0);
    EXPECT_EQ(g_AudioChanState[1], 1);
    EXPECT_EQ(g_AudioChanState[9], 0);
    // The simulated decoder's one VGA and four BNC outputs.
    EXPECT_EQ(d.m_listDisplay.GetItemCount(), 5);
    EXPECT_EQ(d.m_listDisplay.GetItemText(4, 0), CString("BNC4"));
    EXPECT_EQ(d.m_listAlarm.GetItemCount(), 32);
    // The first output is selected on opening and lists 16 sub-windows; choosing item 1 below cuts
    // the list to 4.
    EXPECT_EQ(d.m_listSubWindow.GetItemCount(), 16);
    ASSERT_EQ(d.m_comboOutput.GetCount(), 5);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboOutput, 1));
    EXPECT_EQ(d.m_listSubWindow.GetItemCount(), 4);
    // A failed refresh leaves the lists empty, with its box.
    dec_->failNext(mvnet::proto::kDecoderStatusOp, 6);
    d.SendMessage(WM_TIMER, kDeviceStatusTimer, 0);
    EXPECT_EQ(d.m_listDecChan.GetItemCount(), 0);
    press(d, IDC_DS_REFRESH);
    EXPECT_EQ(d.m_listDecChan.GetItemCount(), kDecChans);
    // Still 4 and not 16: the chosen output survives both the failed and the good refresh.
    EXPECT_EQ(d.m_listSubWindow.GetItemCount(), 4);
    d.EndDialog(IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_DEVICE_STATUS); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(prompts_.boxTexts(),
            std::vector<std::string>{"Error: MVNET_MatrixGetDeviceStatus = 6"});
}

}  // namespace
