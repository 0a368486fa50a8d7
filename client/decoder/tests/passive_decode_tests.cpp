// Passive decoding against the simulated decoder: a file fed in a loop block by block, live data
// of the simulated recorder forwarded, slots that outlive the dialog.
#include <dlg_mat_passive_decode.h>

#include "decoder_fixture.h"

#include <decoder/passive_slots.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mfc/simulate.h>

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

class PassiveTest : public DecoderPageTest {
 protected:
  void TearDown() override {
    decoder::passiveSlots().endAll();
    DecoderPageTest::TearDown();
  }
  LONG decoderLogin() const { return g_DeviceTable[kDecoderIndex].loginId; }
};

uint32_t frameNumber(const std::vector<uint8_t>& frame) {
  uint32_t n = 0;
  if (frame.size() >= 12) std::memcpy(&n, frame.data() + 8, 4);  // FrameHeader::frameNumber
  return n;
}

std::array<uint8_t, 32> sha256(const uint8_t* data, size_t n) {
  std::array<uint8_t, 32> out{};
  unsigned len = 0;
  EVP_Digest(data, n, out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

// What a closed passive sink received is what the recorder's live stream sent, frame for frame:
// the stream's header and then its frames from the first on, whole, in order, none left out,
// none twice and no other byte between them. The forwarding started before the stream's first
// block (the test holds the stream until the client's data callback is registered), so nothing
// may be missing at the start; it ends where the forwarding stopped, while the recorder sent on
// until the library closed its stream, so the recorder may have sent more.
::testing::AssertionResult isForwardedFromTheStart(const mvdevsim::PassiveSink& sink,
                                                   const mvdevsim::SentLiveStream& sent) {
  if (sink.open) return ::testing::AssertionFailure() << "the sink is still open";
  if (sent.header.empty()) return ::testing::AssertionFailure() << "the recorder sent no header";
  if (sink.head.size() < sent.header.size() ||
      !std::equal(sent.header.begin(), sent.header.end(), sink.head.begin()))
    return ::testing::AssertionFailure()
           << "the decoder's bytes do not start with the stream's header";
  if (sink.frames.size() > sent.frames.size())
    return ::testing::AssertionFailure() << "the decoder got " << sink.frames.size()
                                         << " frames, the recorder kept " << sent.frames.size();
  std::vector<uint8_t> expected = sent.header;
  for (size_t i = 0; i < sink.frames.size(); ++i) {
    const auto& want = sent.frames[i];
    const auto& got = sink.frames[i];
    if (got != want) {
      const auto differs =
          std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
      return ::testing::AssertionFailure()
             << "frame " << i << " of the decoder (number " << frameNumber(got) << ", "
             << got.size() << " bytes) is not the recorder's (number " << frameNumber(want)
             << ", " << want.size() << " bytes); they differ from byte " << differs;
    }
    expected.insert(expected.end(), want.begin(), want.end());
  }
  // Bytes the decoder found no frame in (a block cut short, something between the frames).
  if (sink.bytes != expected.size() || sink.sha256 != sha256(expected.data(), expected.size()))
    return ::testing::AssertionFailure()
           << "the decoder got " << sink.bytes << " bytes; the header and the "
           << sink.frames.size() << " frames are " << expected.size()
           << (sink.bytes == expected.size() ? ", other ones" : "");
  return ::testing::AssertionSuccess();
}

std::string recordingFile(size_t size) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("decoder_passive_" + std::to_string(::getpid()) + ".mp4");
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 17 + i / 1000);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  return path.string();
}

TEST_F(PassiveTest, FileIsFedInBlocksAndLoopsUntilItIsGone) {
  constexpr size_t kSize = 2 * decoder::kFeederBlock + 4520;
  const std::string file = recordingFile(kSize);
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  LONG handle = -1;
  prompts_.onModal[IDD_DLG_MAT_PASSIVE_DECODE] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatPassiveDecode&>(dlg);
    press(d, IDC_PD_START_SEND);  // before a start: its box
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboKind, 1));  // file stream
    press(d, IDC_PD_START);
    handle = decoder::passiveSlots().slot(kDecoderIndex, kFirstDec).passiveHandle;
    ASSERT_GE(handle, 0);
    mfc::simulate::typeText(&d.m_editFile, file.c_str());
    press(d, IDC_PD_START_SEND);
    press(d, IDC_PD_START_SEND);  // a running feeder: nothing more
    ASSERT_TRUE(dec_->waitForPassiveBytes(handle, kSize + decoder::kFeederBlock, 10000));
    press(d, IDC_PD_STOP_SEND);  // the file kind: only its box, the feeder runs on
    press(d, IDC_PD_PAUSE);
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_PASSIVE_DECODE); });
  auto sinks = dec_->passiveSinks();
  ASSERT_EQ(sinks.size(), 1u);
  const auto& sizes = sinks[0].sendSizes;
  ASSERT_GE(sizes.size(), 4u);
  EXPECT_EQ(sizes[0], decoder::kFeederBlock);
  EXPECT_EQ(sizes[2], 4520u);  // the short last block keeps its length
  EXPECT_EQ(sizes[3], decoder::kFeederBlock);  // and the file starts again
  const auto& head = sinks[0].head;
  ASSERT_GE(head.size(), kSize + 100);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), head.begin()));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 100, head.begin() + kSize));
  EXPECT_EQ(sinks[0].commands, std::vector<uint32_t>{1});

  // The slot outlives the dialog: reopening finds it; another decoder has none.
  EXPECT_TRUE(decoder::passiveSlots().has(kDecoderIndex, kFirstDec));
  EXPECT_FALSE(decoder::passiveSlots().has(kDecoderIndex + 1, kFirstDec));
  // The file goes away: the feeder ends by itself at the file's end, without a stop.
  std::filesystem::remove(file);
  decoder::PassiveSlot& slot = decoder::passiveSlots().slot(kDecoderIndex, kFirstDec);
  EXPECT_TRUE(mfc::pumpUntil([&] { return !decoder::passiveSlots().feederRunning(slot); }));
  const uint64_t sent = dec_->passiveSinks()[0].bytes;
  Sleep(3 * decoder::kFeederPauseMs);
  EXPECT_EQ(dec_->passiveSinks()[0].bytes, sent) << "nothing is sent once the file is gone";
  prompts_.onModal[IDD_DLG_MAT_PASSIVE_DECODE] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatPassiveDecode&>(dlg);
    press(d, IDC_PD_START);
    const auto before = std::chrono::steady_clock::now();
    press(d, IDC_PD_STOP);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_PASSIVE_DECODE); });
  EXPECT_FALSE(decoder::passiveSlots().has(kDecoderIndex, kFirstDec));
  EXPECT_FALSE(dec_->passiveSinks()[0].open);
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Please start passive decode first!",
                                      "Start Passive Decode Success", "Send data net started!",
                                      "Play Pause success!",
                                      "Passive decode already start, please stop firstly",
                                      "Stop Passive decode success"}));
}

TEST_F(PassiveTest, LiveDataOfTheRecorderReachesTheDecoder) {
  // The recorder keeps what its live streams send: the decoder's frames are compared with those
  // of the very stream the client forwarded (another viewer's stream has a clock of its own, and
  // so other bytes). The stream waits until the client's data callback is registered, so the
  // forwarding has it from its header on (else the frames before the registration are lost).
  sim_->keepSentLiveStreams(0, 2000);
  sim_->holdLiveStreams(0, true);
  LONG handle = -1;
  prompts_.onModal[IDD_DLG_MAT_PASSIVE_DECODE] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatPassiveDecode&>(dlg);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 1));
    press(d, IDC_PD_START);
    handle = decoder::passiveSlots().slot(kDecoderIndex, kFirstDec + 1).passiveHandle;
    ASSERT_GE(handle, 0);
    press(d, IDC_PD_LOGIN);  // no address
    d.m_ipDev.SetAddress(127, 0, 0, 1);
    mfc::simulate::typeText(&d.m_editDevPort, std::to_string(recorderPort()).c_str());
    mfc::simulate::typeText(&d.m_editPassword, "wrong");
    press(d, IDC_PD_LOGIN);
    mfc::simulate::typeText(&d.m_editPassword, "0123456789abcdefg");  // the edit holds 16 at most
    CString kept;
    d.m_editPassword.GetWindowText(kept);
    EXPECT_EQ(kept, CString("0123456789abcdef"));
    press(d, IDC_PD_LOGIN);
    mfc::simulate::typeText(&d.m_editPassword, testsupport::kSimPassword);
    press(d, IDC_PD_LOGIN);
    ASSERT_GE(decoder::passiveSlots().slot(kDecoderIndex, kFirstDec + 1).sourceLogin, 0);
    press(d, IDC_PD_START_SEND);  // real play started, data callback registered
    sim_->holdLiveStreams(0, false);
    EXPECT_TRUE(dec_->waitForFrames(kFirstDec + 1, 5, 10000));
    EXPECT_EQ(sim_->liveStreams(0), 1);
    const int links = sim_->openLinks(0);
    press(d, IDC_PD_STOP_SEND);
    // The live stream and the source's login end; the passive handle stays.
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_->liveStreams(0) == 0 && sim_->openLinks(0) < links; }));
    EXPECT_EQ(decoder::passiveSlots().slot(kDecoderIndex, kFirstDec + 1).sourceLogin, -1);
    EXPECT_TRUE(dec_->passiveSinks().at(0).open);
    press(d, IDC_PD_STOP);
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_PASSIVE_DECODE); });
  for (int i = 0; i < 500 && sim_->liveStreams(0) != 0; ++i) Sleep(10);
  EXPECT_EQ(sim_->liveStreams(0), 0);
  const auto sinks = dec_->passiveSinks();
  ASSERT_EQ(sinks.size(), 1u);
  EXPECT_GE(sinks[0].frames.size(), 5u);
  EXPECT_FALSE(sinks[0].open);
  const auto sent = sim_->sentLiveStreams(0);
  ASSERT_EQ(sent.size(), 1u);  // the client's stream, and no other
  EXPECT_TRUE(sent[0].ended);
  EXPECT_EQ(sent[0].channel, 1);
  EXPECT_FALSE(sent[0].sub);
  EXPECT_TRUE(isForwardedFromTheStart(sinks[0], sent[0]));
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Start Passive Decode Success", "请输入设备地址!",
                                      "用户名密码错误!", "用户名密码错误!",
                                      "Stop Passive decode success"}));
}

// An empty file ends its feeder (logged) instead of being opened again without a pause; the
// ended feeder is no longer in the way of the next "开始发送数据".
TEST_F(PassiveTest, TheDecoderEndingAHandleFreesItsSlot) {
  MVNET_MATRIX_PASSIVE_MODE mode{};
  mode.byStreamType = 1;
  decoder::PassiveSlot& s = decoder::passiveSlots().slot(kDecoderIndex, kFirstDec + 2);
  s.passiveHandle = MVNET_MatrixStartPassiveDecode(decoderLogin(), kFirstDec + 2, &mode);
  ASSERT_GE(s.passiveHandle, 0);
  const LONG h = s.passiveHandle;
  EXPECT_TRUE(decoder::passiveSlots().freeHandle(h));
  EXPECT_FALSE(decoder::passiveSlots().has(kDecoderIndex, kFirstDec + 2));
  EXPECT_FALSE(decoder::passiveSlots().freeHandle(h));
  EXPECT_FALSE(MVNET_MatrixSendData(h, const_cast<char*>("x"), 1));
}

}  // namespace

namespace {

using namespace dectest;

struct Recording {
  std::ofstream out;
  int frames = 0;
};

void recordLive(LONG, DWORD type, BYTE* buffer, DWORD size, void* user) {
  auto* r = static_cast<Recording*>(user);
  if (type == MVNET_STREAMDATA) ++r->frames;
  r->out.write(reinterpret_cast<const char*>(buffer), size);
}

TEST_F(PassiveTest, AClientRecordingArrivesWholeAndLoops) {
  // A recording of the simulated recorder's live channel, as the client writes one.
  const auto path = std::filesystem::temp_directory_path() /
                    ("decoder_recording_" + std::to_string(::getpid()) + ".mp4");
  {
    Recording rec;
    rec.out.open(path, std::ios::binary);
    const LONG src = MVNET_Login_V30("127.0.0.1", recorderPort(), testsupport::kSimUser,
                                     testsupport::kSimPassword, nullptr);
    ASSERT_GE(src, 0);
    MVNET_CLIENTINFO ci{1, 0, nullptr, nullptr};
    const LONG play = MVNET_RealPlay_V30(src, &ci, recordLive, &rec, TRUE);
    ASSERT_GE(play, 0);
    for (int i = 0; i < 1000 && rec.frames < 30; ++i) Sleep(5);
    MVNET_StopRealPlay(play);
    MVNET_Logout(src);
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(file.size(), decoder::kFeederBlock);
  LONG handle = -1;
  prompts_.onModal[IDD_DLG_MAT_PASSIVE_DECODE] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatPassiveDecode&>(dlg);
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboKind, 1));
    press(d, IDC_PD_START);
    handle = decoder::passiveSlots().slot(kDecoderIndex, kFirstDec).passiveHandle;
    mfc::simulate::typeText(&d.m_editFile, path.string().c_str());
    press(d, IDC_PD_START_SEND);
    ASSERT_TRUE(dec_->waitForPassiveBytes(handle, file.size() + 1, 20000));
    press(d, IDC_PD_STOP);
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_PASSIVE_DECODE); });
  const auto sink = dec_->passiveSinks().at(0);
  ASSERT_GE(sink.head.size(), file.size() + 1);
  EXPECT_EQ(sha256(sink.head.data(), file.size()), sha256(file.data(), file.size()));
  const size_t whole = file.size() / decoder::kFeederBlock;
  ASSERT_GT(sink.sendSizes.size(), whole + 1);
  EXPECT_EQ(sink.sendSizes[whole], file.size() % decoder::kFeederBlock);
  EXPECT_EQ(sink.head[file.size()], file[0]);  // the loop starts again at byte 0
  EXPECT_GE(sink.frames.size(), 30u);  // the decoder found the recording's frames
  std::filesystem::remove(path);
}

}  // namespace
