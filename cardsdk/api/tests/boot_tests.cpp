// Boot, teardown and reset over the simulated card, with faults injected at every boot step.
#include "card_fixture.h"

#include <ddraw/ddraw.h>

namespace {

using cardtest::CardTest;
using dspcore::card::CommandFault;
using dspcore::card::FaultKind;

// What a DSP holds on the card after the library is done with it.
void expectNothingHeld(int dsp) {
  // These ask the simulated driver rather than the library's own state, so they also hold for a
  // DSP whose boot failed partway.
  EXPECT_EQ(tmsim::channelCount(dsp), 0) << "message channels of DSP " << dsp;
  EXPECT_EQ(tmsim::sharedAreaCount(dsp), 0) << "shared areas of DSP " << dsp;
  EXPECT_FALSE(tmsim::isRunning(dsp)) << "DSP " << dsp;
}

// Adds no set-up of its own: the fixture configures the simulated card but boots nothing, so each
// test calls InitDSPs itself.
class CardBoot : public CardTest {};

TEST_F(CardBoot, InitBootsEveryDspOnceAndDeInitStopsThemThroughTheExitRequest) {
  EXPECT_EQ(DeInitDSPs(), 0u);
  EXPECT_EQ(GetTotalDSPs(), 0u);
  ASSERT_EQ(InitDSPs(), 2u);
  EXPECT_EQ(GetTotalDSPs(), 2u);
  EXPECT_EQ(GetTotalChannels(), 2u);
  // Taken after the first boot, so that an unchanged count proves the second InitDSPs started
  // nothing although it again returns 2.
  const int starts = tmsim::startCount(0);
  EXPECT_EQ(InitDSPs(), 2u);  // already initialised: nothing is rebooted
  EXPECT_EQ(tmsim::startCount(0), starts);
  auto& g = qx::card();
  for (int i = 0; i < kDsps; ++i) {
    // Both DSPs sit on one board, so DSP 1 also names DSP 0 as its board's first. A DSP that
    // failed to boot has -1 here.
    EXPECT_EQ(g.channels[i].boardFirst, 0);
    EXPECT_EQ(g.channels[i].boardCount, 2u);
    EXPECT_EQ(tmsim::sharedAreaCount(i), 5);
    for (const char* channel : {"HostCommMsg", "DataMessage"})
      EXPECT_EQ(tmsim::channelMode(i, channel), 2u) << channel << " of DSP " << i;
  }
  // No desktop size in the settings: the desktop's; the display object and primary surface
  // were made before the DSPs booted.
  EXPECT_EQ(g.settings.DeskWidth, ddraw::hardware().screenWidth);
  EXPECT_EQ(g.settings.DeskHeight, ddraw::hardware().screenHeight);
  EXPECT_GE(ddraw::liveSurfaceCount(), 1);
  // DSPs 0 and 1 have their own picture slots; the second DSP of the board has the first one's ID.
  EXPECT_EQ(static_cast<uint8_t*>(g.channels[1].pictureBuffer) - static_cast<uint8_t*>(g.channels[0].pictureBuffer),
            202752);
  // The ID is stored as a length word at 2840 with its text from 2844; the length leaves out the
  // terminating zero, hence the minus 1.
  const uint32_t idLength = qx::blockWord(g.channels[0], 2840);
  EXPECT_EQ(idLength, sizeof dspcore::card::kBoardId - 1);
  EXPECT_EQ(qx::blockWord(g.channels[1], 2840), idLength);
  EXPECT_EQ(std::memcmp(qx::block(g.channels[1]) + 2844, dspcore::card::kBoardId, idLength), 0);
  auto seen0 = dspcore::card::commandsSeen(0);
  auto seen1 = dspcore::card::commandsSeen(1);
  EXPECT_EQ(seen0, (std::vector<uint32_t>{11, 10, 12, 13, 7, 8, 9, 35}));
  EXPECT_EQ(seen1, (std::vector<uint32_t>{11, 10, 12, 13, 7, 8, 9}));

  const uint32_t h = ChannelOpen(0);
  ASSERT_NE(h, 0xFFFFFFFFu);
  EXPECT_EQ(ChannelOpen(0), 0xFFFFFFFFu);
  EXPECT_EQ(ChannelOpen(2), 0xFFFFFFFFu);
  EXPECT_EQ(ChannelOpen(-1), 0xFFFFFFFFu);
  // Closing twice is accepted, but a closed handle is refused by other calls, as StartVideoCapture
  // shows below.
  EXPECT_EQ(ChannelClose(h), QX_OK);
  EXPECT_EQ(ChannelClose(h), QX_OK);  // already closed
  EXPECT_EQ(ChannelClose(h + 1), QX_ERR_HANDLE);
  EXPECT_EQ(StartVideoCapture(h), QX_ERR_HANDLE);

  EXPECT_EQ(DeInitDSPs(), 2u);
  for (int i = 0; i < kDsps; ++i) {
    expectNothingHeld(i);
    EXPECT_EQ(dspcore::card::commandsSeen(i).back(), 1u);
  }
  EXPECT_EQ(tmsim::openHandles(), 0);
  EXPECT_EQ(DeInitDSPs(), 0u);
  // And up again.
  EXPECT_EQ(InitDSPs(), 2u);
  EXPECT_NE(ChannelOpen(1), 0xFFFFFFFFu);
}

// The fault is kept as a function so that building the table arms nothing; each case arms its own
// just before its boot.
struct BootFault {
  const char* name;
  std::function<void()> inject;
};

TEST_F(CardBoot, EveryFailingBootStepReleasesWhatTheBootAcquired) {
  // Fails one driver call of DSP 1 after letting skip matching calls through: skip 3 on shared
  // memory fails the fourth area, with three already made and needing release. The inner lambda
  // copies its values because it outlives this call.
  auto driver = [](uint32_t code, int skip = 0) {
    return [=] {
      tmsim::Fault f;
      f.code = code;
      f.dsp = 1;
      f.skip = skip;
      tmsim::injectFault(f);
    };
  };
  auto silent = [](uint32_t command) {
    return [=] { dspcore::card::injectCommandFault(1, command, CommandFault{FaultKind::NoReply}); };
  };
  const BootFault cases[] = {
      {"open", driver(tmsim::kIoOpenDsp, 1)},  // the first open is InitDSPs' own reset
      {"info", driver(tmsim::kIoDspInfo)},
      {"second message channel", driver(tmsim::kIoCreateMessage, 1)},
      {"start", driver(tmsim::kIoStartDsp)},
      {"first shared area", driver(tmsim::kIoCreateSharedMemory)},
      {"fourth shared area", driver(tmsim::kIoCreateSharedMemory, 3)},
      {"MsgSyncID unanswered", silent(11)},
      {"MotionDetectMem unanswered", silent(10)},
      {"preview destination unanswered", silent(12)},
      {"logo buffer unanswered", silent(13)},
      {"VideoBitsMem unanswered", silent(7)},
      {"PreviewMem unanswered", silent(8)},
      {"AudioBitsMem unanswered", silent(9)},
      {"another acknowledgement first",
       [] { dspcore::card::injectCommandFault(1, 7, CommandFault{FaultKind::StaleFirst}); }},
      {"parameter block too small", [] { dspcore::card::setAnnouncedBlockSize(1, 2883); }},
  };
  for (const BootFault& c : cases) {
    SCOPED_TRACE(c.name);
    c.inject();
    // The fault hits DSP 1 alone, so DSP 0 must still come up and be counted.
    EXPECT_EQ(InitDSPs(), 1u);
    EXPECT_TRUE(qx::card().channels[0].booted);
    EXPECT_FALSE(qx::card().channels[1].booted);
    EXPECT_EQ(qx::card().channels[1].boardFirst, -1);
    // Checked before DeInitDSPs, so the failing boot itself must have released everything, not the
    // later teardown.
    expectNothingHeld(1);
    EXPECT_EQ(ChannelOpen(1), 0xFFFFFFFFu);
    EXPECT_NE(ChannelOpen(0), 0xFFFFFFFFu);
    // Needed before the next case: InitDSPs reboots nothing while the card is initialised, so the
    // next fault would never be reached.
    EXPECT_EQ(DeInitDSPs(), 1u);
    expectNothingHeld(0);
    EXPECT_EQ(tmsim::openHandles(), 0);
    tmsim::clearFaults();
    dspcore::card::clearHooks();
  }
}

TEST_F(CardBoot, WithoutADisplayObjectOrPrimarySurfaceNoDspBoots) {
  for (bool device : {true, false}) {
    SCOPED_TRACE(device ? "display object" : "primary surface");
    // A fresh Hardware on each pass keeps the two failures apart.
    ddraw::Hardware hw;
    (device ? hw.failDevice : hw.failPrimary) = true;
    ddraw::setHardware(hw);
    EXPECT_EQ(InitDSPs(), 0u);
    for (int i = 0; i < kDsps; ++i) expectNothingHeld(i);
    EXPECT_EQ(tmsim::openHandles(), 0);
    // No DSP is up, but the display object may already exist when the primary surface fails, so
    // surfaces are counted only after this call.
    DeInitDSPs();
    EXPECT_EQ(ddraw::liveSurfaceCount(), 0);
    // The fixture's stop() does not restore the display hardware, so a failure left set would
    // break the boot below and later tests.
    ddraw::setHardware(ddraw::Hardware{});
  }
  EXPECT_EQ(InitDSPs(), 2u);
}

TEST_F(CardBoot, APoolOfTheOtherBoardFamilyBootsNoDsp) {
  // SetUp has already started a default card. start() overwrites dir_, so without this stop the
  // first temporary directory would never be removed.
  stop();
  tmsim::Config config;
  config.poolSize = 307200;  // the size of the 0x3854 boards, on a board that is not one
  start(config);
  EXPECT_EQ(InitDSPs(), 0u);
  for (int i = 0; i < kDsps; ++i) expectNothingHeld(i);
  EXPECT_EQ(tmsim::openHandles(), 0);
}

TEST_F(CardBoot, ResetRebootsTheBoardAndOpensItsChannels) {
  ASSERT_EQ(InitDSPs(), 2u);
  const uint32_t h0 = ChannelOpen(0);
  ASSERT_EQ(StartVideoCapture(h0), QX_OK);
  ASSERT_TRUE(waitFor([] { return qx::card().counters[0].videoSeen > 0; }));
  // DSP 1 is watched although DSP 0 is the one reset, because a reset reboots the whole board.
  const int starts = tmsim::startCount(1);
  EXPECT_EQ(ResetDSP(2), QX_ERR_ARGUMENT);
  ASSERT_EQ(ResetDSP(0), QX_OK);
  EXPECT_GT(tmsim::startCount(1), starts);
  for (int i = 0; i < kDsps; ++i) {
    auto& c = qx::card().channels[i];
    // DSP 1's channel was never opened by this test, yet the reset leaves it open; the running
    // capture is not resumed.
    EXPECT_TRUE(c.booted && c.open) << i;
    EXPECT_FALSE(c.videoCapture) << i;
  }
  EXPECT_EQ(StartVideoCapture(h0), QX_OK);
  // A board whose reboot fails is left shut down as a whole.
  dspcore::card::injectCommandFault(1, 9, CommandFault{FaultKind::NoReply});
  // Command 9 is the last one DSP 1 gets during boot. Unlike InitDSPs, which keeps the healthy
  // DSP, a failed reset takes DSP 0 down too, so DeInitDSPs then finds nothing to stop.
  EXPECT_EQ(ResetDSP(1), QX_ERR_COMMAND);
  for (int i = 0; i < kDsps; ++i) {
    EXPECT_FALSE(qx::card().channels[i].booted) << i;
    expectNothingHeld(i);
  }
  EXPECT_EQ(DeInitDSPs(), 0u);
  EXPECT_EQ(tmsim::openHandles(), 0);
}

}  // namespace
