// Settings reach the DSP's parameter block through the command exchange; refusals, silence and
// stale answers of the DSP, and the old values put back.
#include "card_fixture.h"

namespace {

using cardtest::CardTest;
using dspcore::card::CommandFault;
using dspcore::card::FaultKind;

class CardCommands : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    ASSERT_EQ(InitDSPs(), 2u);
    h_ = ChannelOpen(0);
    ASSERT_EQ(h_, qx::handleOf(0));
    h1_ = ChannelOpen(1);
  }
  qx::ChannelState& c() { return qx::card().channels[0]; }
  uint32_t word(uint32_t offset) { return qx::blockWord(c(), offset); }
  float rate() { return qx::blockFloat(c(), 36); }
  bool dspSaw(uint32_t command, int dsp = 0) {
    auto seen = dspcore::card::commandsSeen(dsp);
    return std::find(seen.begin(), seen.end(), command) != seen.end();
  }
  uint32_t h_ = 0, h1_ = 0;
};

struct Setting {
  const char* name;
  std::function<CardStatus(uint32_t)> call;
  uint32_t command;
  uint32_t offset;  // block word that must hold `value` afterwards
  uint32_t value;
};

TEST_F(CardCommands, SettingsReachTheParameterBlockAndTheDsp) {
  const Setting cases[] = {
      {"bit rate rounded up", [](uint32_t h) { return SetupBitrateControl(h, 20001); }, 25, 32, 21},
      {"highest bit rate", [](uint32_t h) { return SetupBitrateControl(h, 2000000); }, 25, 32, 2000},
      {"key-frame interval", [](uint32_t h) { return SetIBPMode(h, 50, 0, 0, 12); }, 22, 40, 50},
      {"quantiser", [](uint32_t h) { return SetDefaultQuant(h, 9, 31, 0); }, 25, 44, 9},
      {"picture size", [](uint32_t h) { return SetEncoderPictureFormat(h, 1); }, 24, 20, 1},
      {"brightness", [](uint32_t h) { return SetVideoPara(h, 10, 20, 30, 40); }, 18, 52, 10},
  };
  for (const Setting& s : cases) {
    SCOPED_TRACE(s.name);
    qx::setBlockWord(c(), 4, 0);
    EXPECT_EQ(s.call(h_), QX_OK);
    EXPECT_EQ(word(s.offset), s.value);
    EXPECT_EQ(word(4), 1u) << "changed flag";
    EXPECT_TRUE(dspSaw(s.command));
  }
  EXPECT_EQ(rate(), 12.0f);
  EXPECT_TRUE(dspSaw(21));
  EXPECT_EQ(SetBitrateControlMode(h_, 2), QX_OK);
  EXPECT_EQ(qx::block(c())[48], 2);
  uint32_t standard = 0;
  int32_t v[4] = {};
  ASSERT_EQ(GetVideoPara(h_, &standard, &v[0], &v[1], &v[2], &v[3]), QX_OK);
  EXPECT_EQ(standard, 2u);
  EXPECT_EQ(v[3], 40);
  uint32_t stats[5];
  ASSERT_EQ(GetFramesStatistics(h_, stats), QX_OK);
  EXPECT_EQ(stats[4], 2000u);

  // PAL with a frame rate above 25 comes down to 25 before the DSP hears of it; every DSP of the
  // board gets the standard.
  ASSERT_EQ(SetIBPMode(h_, 50, 0, 0, 30), QX_OK);
  ASSERT_EQ(SetVideoStandard(h_, 1), QX_OK);
  EXPECT_EQ(qx::block(qx::card().channels[1])[49], 1);
  ASSERT_EQ(SetVideoStandard(h_, 2), QX_OK);
  EXPECT_EQ(rate(), 25.0f);
  EXPECT_EQ(qx::block(qx::card().channels[1])[49], 2);
  // One DSP already on NTSC does not keep the next one of the board from changing.
  qx::block(c())[49] = 1;
  ASSERT_EQ(SetVideoStandard(h_, 1), QX_OK);
  EXPECT_EQ(qx::block(qx::card().channels[1])[49], 1);

  // NTSC QCIF is code 9 from the next capture start on.
  EXPECT_EQ(c().pictureFormat, 0u);
  ASSERT_EQ(StartVideoCapture(h_), QX_OK);
  EXPECT_EQ(c().pictureFormat, 9u);
  EXPECT_EQ(StopVideoCapture(h_), QX_OK);
}

TEST_F(CardCommands, ArgumentsOutOfRangeAreRefusedBeforeTheDspIsAsked) {
  const std::pair<const char*, std::function<CardStatus()>> cases[] = {
      {"bit rate low", [&] { return SetupBitrateControl(h_, 19999); }},
      {"bit rate high", [&] { return SetupBitrateControl(h_, 2000001); }},
      {"interval", [&] { return SetIBPMode(h_, 24, 0, 0, 25); }},
      {"rate", [&] { return SetIBPMode(h_, 25, 0, 0, 31); }},
      {"quantiser", [&] { return SetDefaultQuant(h_, 0, 5, 0); }},
      {"second quantiser", [&] { return SetDefaultQuant(h_, 5, 32, 0); }},
      {"mode", [&] { return SetBitrateControlMode(h_, 3); }},
      {"contrast", [&] { return SetVideoPara(h_, 0, 128, 0, 0); }},
      {"hue", [&] { return SetVideoPara(h_, 0, 0, 0, 256); }},
      {"size", [&] { return SetEncoderPictureFormat(h_, 2); }},
      {"standard", [&] { return SetVideoStandard(h_, 3); }},
      {"stream type", [&] { return SetStreamType(h_, 2); }},
  };
  for (auto& [name, call] : cases) EXPECT_EQ(call(), QX_ERR_ARGUMENT) << name;
  EXPECT_EQ(SetVideoPara(h_ + 4, 300, 0, 0, 0), QX_ERR_HANDLE);  // the handle is checked first
  ASSERT_EQ(ChannelClose(h1_), QX_OK);
  EXPECT_EQ(SetDefaultQuant(h1_, 5, 5, 0), QX_ERR_HANDLE);
}

TEST_F(CardCommands, FailedExchangesPutTheOldValuesBack) {
  ASSERT_EQ(SetVideoPara(h_, 100, 50, 60, 70), QX_OK);
  struct Case {
    const char* name;
    CommandFault fault;
    CardStatus expected;
  } cases[] = {
      {"status", {FaultKind::Status, 5}, QX_ERR_COMMAND},
      {"silence", {FaultKind::NoReply}, QX_ERR_COMMAND},
      {"reply past the wait", {FaultKind::Delay, 0, 600}, QX_ERR_COMMAND},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    dspcore::card::injectCommandFault(0, 18, k.fault);
    EXPECT_EQ(SetVideoPara(h_, 1, 2, 3, 4), k.expected);
    EXPECT_EQ(word(52), 100u);
    EXPECT_EQ(word(64), 70u);
    // The late answer of the delayed case is dropped by the next exchange.
    EXPECT_EQ(SetVideoPara(h_, 100, 50, 60, 70), QX_OK);
  }
  // A stale acknowledgement ahead of the right one is dropped.
  dspcore::card::injectCommandFault(0, 22, {FaultKind::StaleFirst});
  EXPECT_EQ(SetIBPMode(h_, 100, 0, 0, 20), QX_OK);
  EXPECT_EQ(word(40), 100u);
  // Frame rate refused: the interval (already taken) stays, the rate goes back.
  dspcore::card::injectCommandFault(0, 21, {FaultKind::Status, 1});
  EXPECT_EQ(SetIBPMode(h_, 200, 0, 0, 10), QX_ERR_COMMAND);
  EXPECT_EQ(word(40), 200u);
  EXPECT_EQ(rate(), 20.0f);
  // Status 16 keeps the new size in the block but not in the channel.
  dspcore::card::injectCommandFault(0, 24, {FaultKind::Status, 16});
  EXPECT_EQ(SetEncoderPictureFormat(h_, 1), QX_ERR_REFUSED);
  EXPECT_EQ(word(20), 1u);
  EXPECT_EQ(c().pictureSize, 0);
  dspcore::card::injectCommandFault(0, 26, {FaultKind::Status, 16});
  EXPECT_EQ(SetVideoStandard(h_, 1), QX_ERR_REFUSED);
  EXPECT_EQ(qx::block(c())[49], 1);
  EXPECT_EQ(c().videoStandard, 2);
  dspcore::card::injectCommandFault(0, 26, {FaultKind::Status, 3});
  EXPECT_EQ(SetVideoStandard(h_, 2), QX_ERR_COMMAND);
  EXPECT_EQ(qx::block(c())[49], 1);
}

TEST_F(CardCommands, CaptureStartsAndStopsByStreamType) {
  ASSERT_EQ(SetStreamType(h_, 3), QX_OK);
  // No audio on the board ("S"): accepted, audio stays off.
  dspcore::card::injectCommandFault(0, 31, {FaultKind::Status, 0x153});
  ASSERT_EQ(StartVideoCapture(h_), QX_OK);
  EXPECT_TRUE(c().videoCapture);
  EXPECT_FALSE(c().audioCapture);
  EXPECT_EQ(SetStreamType(h_, 1), QX_ERR_COMMAND);  // not while capturing
  EXPECT_EQ(SetStreamType(h_, 3), QX_OK);
  ASSERT_EQ(StopVideoCapture(h_), QX_OK);
  // Video refused: audio is stopped again.
  dspcore::card::injectCommandFault(0, 16, {FaultKind::Status, 1});
  EXPECT_EQ(StartVideoCapture(h_), QX_ERR_COMMAND);
  EXPECT_FALSE(c().videoCapture);
  EXPECT_FALSE(c().audioCapture);
  EXPECT_TRUE(dspSaw(32));
  uint16_t type = 0;
  ASSERT_EQ(GetStreamType(h_, &type), QX_OK);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(CaptureIFrame(h_), QX_OK);
  EXPECT_TRUE(dspSaw(43));
}

TEST_F(CardCommands, StartUpAdjustmentsLowerValuesWithoutWrapping) {
  auto& s = qx::card().settings;
  s.fdsystem = 1;
  s.fixcount = 1;  // one adjusted call per DSP: two in all
  ASSERT_EQ(SetVideoPara(h_, 10, 50, 60, 70), QX_OK);
  EXPECT_EQ(word(52), 0u);
  EXPECT_EQ(word(56), 30u);
  ASSERT_EQ(SetDefaultQuant(h_, 4, 4, 0), QX_OK);
  EXPECT_EQ(word(44), 15u);
  ASSERT_EQ(SetupBitrateControl(h_, 100000), QX_OK);
  EXPECT_EQ(word(32), 500u);
  ASSERT_EQ(SetVideoPara(h_, 10, 50, 60, 70), QX_OK);
  ASSERT_EQ(SetVideoPara(h_, 10, 50, 60, 70), QX_OK);  // past the two adjusted calls
  EXPECT_EQ(word(52), 10u);
  s.fixcolor = 1;
  s.fixcolorcount = 1;
  ASSERT_EQ(SetVideoPara(h_, 1, 2, 3, 4), QX_OK);
  EXPECT_EQ(word(52), static_cast<uint32_t>(s.viBrightness));
}

TEST_F(CardCommands, AudioPreviewFollowsOneChannelAtATime) {
  ASSERT_EQ(SetAudioPreview(h1_, 1), QX_OK);
  EXPECT_TRUE(qx::card().channels[1].audioPreview);
  ASSERT_EQ(SetAudioPreview(h_, 1), QX_OK);
  EXPECT_TRUE(c().audioPreview);
  EXPECT_FALSE(qx::card().channels[1].audioPreview);
  EXPECT_TRUE(waitFor([&] { return dspSaw(53, 1); }));  // sent without waiting
  ASSERT_EQ(SetAudioPreview(h1_, 0), QX_OK);
  EXPECT_FALSE(c().audioPreview);
  EXPECT_TRUE(waitFor([&] { return dspSaw(30, 0); }));
  EXPECT_EQ(SetAudioPreview(h_ + 1, 1), QX_ERR_HANDLE);
}

TEST_F(CardCommands, ImageStreamStateIsWhatTheDspEchoes) {
  void* buffer = nullptr;
  EXPECT_EQ(SetImageStream(h_, 1, 0, 176, 144, &buffer, 0), QX_ERR_ARGUMENT);
  EXPECT_EQ(SetImageStream(h_, 1, 5, 176, 144, nullptr, 0), QX_ERR_ARGUMENT);
  ASSERT_EQ(SetImageStream(h_, 1, 5, 176, 144, &buffer, 1), QX_OK);
  EXPECT_EQ(buffer, c().pictureBuffer);
  EXPECT_EQ(c().imageStream, 2u);
  ASSERT_EQ(SetImageStream(h_, 0, 0, 0, 0, nullptr, 0), QX_OK);
  EXPECT_EQ(c().imageStream, 0u);
  dspcore::card::injectCommandFault(0, 56, {FaultKind::Status, 7});
  EXPECT_EQ(SetImageStream(h_, 1, 5, 176, 144, &buffer, 0), QX_ERR_COMMAND);
  EXPECT_EQ(c().imageStream, 0u);
}

}  // namespace
