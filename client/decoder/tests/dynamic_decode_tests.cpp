// Dynamic decoding end to end: the page opens the dialog, the dialog makes the simulated decoder
// log in to the simulated recorder and pull its live channel.
#include <dlg_mat_dynamic_decode.h>

#include "decoder_fixture.h"

#include <cstring>
#include <mfc/simulate.h>

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

// The record as the decoder must get it, packed by offset.
std::array<uint8_t, 492> packedSource(uint16_t port, const char* password, uint8_t channel,
                                      uint8_t transport, uint8_t stream) {
  // Fields are placed by fixed offset and not through the library's struct, so a change in that
  // struct's layout or packing shows up as a mismatch. Bytes not set here stay zero, which makes
  // unused tails and the stream server fields part of the comparison.
  std::array<uint8_t, 492> b{};
  const uint32_t size = 492;
  std::memcpy(&b[0], &size, 4);
  std::memcpy(&b[224], "127.0.0.1", 9);
  std::memcpy(&b[368], &port, 2);
  b[370] = channel;
  b[371] = transport;
  b[372] = stream;
  std::memcpy(&b[444], "admin", 5);
  std::memcpy(&b[476], password, std::strlen(password));
  return b;
}

// Runs a real stream between the two simulated devices, then goes through a wrong password,
// refused input and refused requests in the same dialog. The steps build on each other: the fields
// keep their text, so a value spoiled for one check has to be put back before the next.
TEST_F(DecoderPageTest, DynamicDecodingStartsAndStopsTheRecordersStream) {
  const std::string port = std::to_string(recorderPort());
  int shown = 0;
  prompts_.onModal[IDD_DLG_MAT_DYNAMIC_DECODE] = [&](CDialog& dlg) {
    ++shown;
    auto& d = dynamic_cast<CDlgMatDynamicDecode&>(dlg);
    // What the form starts with.
    EXPECT_EQ(d.form().port, "8000");
    EXPECT_EQ(d.form().user, "admin");
    // This comes from the default device password the fixture puts into the client settings, not
    // from the login of the decoder.
    EXPECT_EQ(d.form().password, "94617");
    EXPECT_EQ(d.form().serverPort, "8888");
    EXPECT_FALSE(d.m_editServerIP.IsWindowEnabled());
    ASSERT_EQ(d.m_comboDecChan.GetCount(), kDecChans);
    CString item;
    d.m_comboDecChan.GetLBText(1, item);
    EXPECT_EQ(item, CString("通道2"));

    mfc::simulate::typeText(&d.m_editDevIP, "127.0.0.1");
    mfc::simulate::typeText(&d.m_editDevPort, port.c_str());
    mfc::simulate::typeText(&d.m_editDevChan, "2");
    mfc::simulate::typeText(&d.m_editPassword, testsupport::kSimPassword);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboStream, 1));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboTransport, 0));
    // Server fields typed, then switched off again: they stay out of the record.
    press(d, IDC_DYN_USE_SERVER);
    EXPECT_TRUE(d.m_editServerIP.IsWindowEnabled());
    mfc::simulate::typeText(&d.m_editServerIP, "10.0.0.9");
    press(d, IDC_DYN_USE_SERVER);
    EXPECT_FALSE(d.m_editServerIP.IsWindowEnabled());
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 1));
    press(d, IDC_DYN_START);
    // The decoder connects and pulls the stream in its own time after the press. Waiting for five
    // frames first makes the state and stream count below dependable.
    ASSERT_TRUE(dec_->waitForFrames(kFirstDec + 1, 5, 10000));
    EXPECT_EQ(dec_->channel(kFirstDec + 1).state, 3u);
    EXPECT_EQ(sim_->liveStreams(0), 1);
    const auto got = dec_->channel(kFirstDec + 1).source;
    const auto want = packedSource(recorderPort(), testsupport::kSimPassword, 2, 0, 1);
    // Compares all 492 bytes: device channel 2, transport 0 and stream 1 as chosen, and zeros
    // where the server address typed above would have gone.
    EXPECT_EQ(std::memcmp(&got, want.data(), want.size()), 0);

    press(d, IDC_DYN_STOP);
    EXPECT_EQ(dec_->channel(kFirstDec + 1).state, 0u);
    // The recorder may close its stream a little after the decoder stops. This polls for up to 500
    // times 10 ms, about 5 seconds, and the check after it decides.
    for (int i = 0; i < 500 && sim_->liveStreams(0) != 0; ++i) Sleep(10);
    EXPECT_EQ(sim_->liveStreams(0), 0);

    // A wrong password: started as asked, the channel never gets past 0.
    mfc::simulate::typeText(&d.m_editPassword, "wrong");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 0));
    press(d, IDC_DYN_START);
    // The success box only says that the decoder took the request. The refused login shows up
    // later in the channel's reason, so the test polls for that while the state stays 0.
    for (int i = 0; i < 500 && dec_->channel(kFirstDec).reason == 0; ++i) Sleep(10);
    EXPECT_EQ(dec_->channel(kFirstDec).reason, MVNET_PASSWORD_ERROR);
    EXPECT_EQ(dec_->channel(kFirstDec).state, 0u);

    // A port out of range sends nothing.
    const int starts = dec_->calls(op(MatrixOp::StartDynamic));
    // 0 and 65536 lie just outside the valid range of 1 to 65535, "80a" is not wholly a number,
    // and the last entry is empty. All four bring up the port box.
    for (const char* bad : {"0", "65536", "80a", ""}) {
      mfc::simulate::typeText(&d.m_editDevPort, bad);
      press(d, IDC_DYN_START);
    }
    EXPECT_EQ(dec_->calls(op(MatrixOp::StartDynamic)), starts);
    // The valid port goes back in first, otherwise the port check would refuse the press before
    // the channel is looked at. Channel 256 is one more than the record's single channel byte can
    // hold.
    mfc::simulate::typeText(&d.m_editDevPort, port.c_str());
    mfc::simulate::typeText(&d.m_editDevChan, "256");
    press(d, IDC_DYN_START);
    EXPECT_EQ(dec_->calls(op(MatrixOp::StartDynamic)), starts);

    dec_->failNext(op(MatrixOp::StartDynamic), 10);
    // With a valid channel again, the request gets past the input checks and reaches the failure
    // armed for it.
    mfc::simulate::typeText(&d.m_editDevChan, "1");
    press(d, IDC_DYN_START);
    dec_->failNext(op(MatrixOp::StopDynamic), 12);
    press(d, IDC_DYN_STOP);
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_DYNAMIC_DECODE); });
  // The checks in the handler run only if the dialog opens, so this confirms that the button
  // opened it exactly once.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"成功启动!", "成功停止", "成功启动!", "非法的端口号!",
                                      "非法的端口号!", "非法的端口号!", "非法的端口号!",
                                      "非法的通道号!", "Error: MVNET_MatrixStartDynamic = 10\n",
                                      "Error Code : 12"}));
}

TEST_F(DecoderPageTest, ServerFieldsGoInOnlyWithTheCheck) {
  prompts_.onModal[IDD_DLG_MAT_DYNAMIC_DECODE] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatDynamicDecode&>(dlg);
    mfc::simulate::typeText(&d.m_editDevIP, "127.0.0.1");
    press(d, IDC_DYN_USE_SERVER);
    mfc::simulate::typeText(&d.m_editServerIP, "10.1.2.3");
    mfc::simulate::typeText(&d.m_editServerPort, "7000");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboServerTransport, 1));
    press(d, IDC_DYN_START);
    // Reads the record straight after the press, without waiting for frames. The device port was
    // left at the form's default, and the test is about the record sent, not about a stream.
    const auto got = dec_->channel(kFirstDec).source;
    EXPECT_EQ(got.byUseStreamServer, 1);
    EXPECT_STREQ(got.sStreamServerIP, "10.1.2.3");
    EXPECT_EQ(got.wStreamServerPort, 7000);
    EXPECT_EQ(got.byStreamServerTransport, 1);
    EXPECT_STREQ(got.sPassword, "94617");  // the default password, as the form started
    press(d, IDC_DYN_STOP);
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_DYNAMIC_DECODE); });
}

}  // namespace
