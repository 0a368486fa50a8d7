// Hardware decoders through the network library: a simulated decoder whose decode channels log in
// to a simulated recorder and pull its live channel, cycles, passive sinks, remote playback,
// status, display outputs, transparent channels and logos.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto_matrix.h>
#include <mvnet/stream_header.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <testsupport/sim_device.h>
#include <testsupport/free_port.h>

#include "poll_until.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using mvnet::proto::MatrixOp;
using simtest::pollUntil;

// Decode channels run from 1 to 4, so kFirstDec + kDecChans, 5, is the first number outside the
// decoder.
constexpr int kFirstDec = 1;
constexpr int kDecChans = 4;

// The simulator's failNext and calls take the operation as a plain number.
uint32_t op(MatrixOp o) { return static_cast<uint32_t>(o); }

// The order matters: the recorder is device 0 and the decoder is device 1, and the tests address
// them by these indexes in port(), decoder() and liveStreams().
mvdevsim::SimConfig recorderAndDecoder() {
  auto rec = testsupport::simDevice("recorder", 2);
  auto dec = testsupport::simDevice("decoder", kDecChans, 4);
  dec.startChannel = kFirstDec;
  dec.decoder.vgaOutputs = 2;
  dec.decoder.bncOutputs = 4;
  dec.decoder.vgaModes = {1, 4, 9};
  dec.decoder.bncModes = {1, 4};
  dec.decoder.vgaResolutions = {2, 5};
  // Short times keep the tests quick. playSeconds comes back to the client as the total time of a
  // remote playback.
  dec.decoder.cycleUnitMs = 150;
  dec.decoder.playSeconds = 3;
  dec.decoder.playStepMs = 20;
  return {{rec, dec}};
}

// Describes a recorder channel for the decoder to pull. The record starts zeroed and strncpy stops
// one byte short, so the password stays terminated at any length. The cycle test overwrites
// dwSize, which has another meaning in a cycle list.
MVNET_PU_STREAMCFG source(uint16_t port, const char* password, uint8_t channel = 1) {
  MVNET_PU_STREAMCFG s{};
  s.dwSize = sizeof(s);
  std::strcpy(s.sDevIP, "127.0.0.1");
  s.wDevPort = port;
  s.byChannel = channel;
  std::strcpy(s.sUserName, testsupport::kSimUser);
  std::strncpy(s.sPassword, password, sizeof(s.sPassword) - 1);
  return s;
}

// Used to compare pushed data with the digest the simulator keeps, n receiving the digest length
// that EVP_Digest reports.
std::array<uint8_t, 32> sha256(const std::vector<uint8_t>& d) {
  std::array<uint8_t, 32> out{};
  unsigned n = 0;
  EVP_Digest(d.data(), d.size(), out.data(), &n, EVP_sha256(), nullptr);
  return out;
}

// The client is logged in to the decoder only. Tests set things through the library and compare
// them with dec_, the simulator's own view of the same decoder; what the decoder pulls shows up on
// the recorder, device 0.
class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    dec_ = sim_.decoder(1);
    ASSERT_NE(dec_, nullptr);
    // A device that isn't a decoder has no Decoder object.
    ASSERT_EQ(sim_.decoder(0), nullptr);
    MVNET_DEVICEINFO_V30 info{};
    login_ = MVNET_Login_V30("127.0.0.1", sim_.port(1), testsupport::kSimUser,
                             testsupport::kSimPassword, &info);
    ASSERT_GE(login_, 0);
  }
  // The library goes first, which closes whatever logins and handles a test has left while the
  // devices still answer.
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  uint16_t recorderPort() { return sim_.port(0); }
  mvdevsim::Simulator sim_{recorderAndDecoder()};
  mvdevsim::Decoder* dec_ = nullptr;
  LONG login_ = -1;
  std::string err_;
};

TEST_F(DecoderTest, AbilityTellsChannelsOutputsModesAndResolutions) {
  MVNET_DECODER_ABILITY a{};
  ASSERT_TRUE(MVNET_GetDeviceAbility(login_, mvnet::layout::kAbilityDecoder, nullptr, 0,
                                     reinterpret_cast<char*>(&a), sizeof(a)));
  EXPECT_EQ(a.byDecChanNum, kDecChans);
  EXPECT_EQ(a.byStartChan, kFirstDec);
  EXPECT_EQ(a.byVGANums, 2);
  EXPECT_EQ(a.byBNCNums, 4);
  // The first index is the output and the second the place in its list: the second output has 1,
  // 4, 9 and then zero, since unused places stay 0.
  EXPECT_EQ(a.byVGAWindowMode[1][2], 9);
  EXPECT_EQ(a.byVGAWindowMode[1][3], 0);
  EXPECT_EQ(a.byBNCWindowMode[1], 4);
  // This one is a table of flags indexed by the resolution number, not a list: the configured 2
  // and 5 set places 2 and 5, and place 3 stays 0.
  EXPECT_EQ(a.bySupportResolution[2], 1);
  EXPECT_EQ(a.bySupportResolution[3], 0);
  // A recorder has no decoder calls.
  LONG rec = MVNET_Login_V30("127.0.0.1", recorderPort(), testsupport::kSimUser,
                             testsupport::kSimPassword, nullptr);
  ASSERT_GE(rec, 0);
  DWORD v = 0;
  EXPECT_FALSE(MVNET_MatrixGetDecChanEnable(rec, 1, &v));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
}

TEST_F(DecoderTest, ChannelSettingsRoundTripFailNextAndCounts) {
  // A starting value the decoder wouldn't return, so the 1 below must have come from the reply.
  DWORD enable = 7;
  ASSERT_TRUE(MVNET_MatrixGetDecChanEnable(login_, kFirstDec + 1, &enable));
  EXPECT_EQ(enable, 1u);
  ASSERT_TRUE(MVNET_MatrixSetDecChanEnable(login_, kFirstDec + 1, 0));
  EXPECT_EQ(dec_->decChanEnable(kFirstDec + 1), 0u);

  MVNET_MATRIX_DEC_CHAN_CFG cfg{};
  ASSERT_TRUE(MVNET_MatrixGetDecChanCfg(login_, kFirstDec, &cfg));
  cfg.byScaling = 1;
  // A byte in the reserved area makes the comparison below cover the record as a whole: the
  // decoder has to keep all its bytes, not only the fields it uses.
  cfg.reserved[10] = 0x5A;
  ASSERT_TRUE(MVNET_MatrixSetDecChanCfg(login_, kFirstDec, &cfg));
  const auto heldCfg = dec_->decChanCfg(kFirstDec);
  EXPECT_EQ(std::memcmp(&cfg, &heldCfg, sizeof(cfg)), 0);

  // A failed read leaves the caller's record as it was.
  dec_->failNext(op(MatrixOp::GetDecChanCfg), 17);
  // The marker value shows whether a failed call wrote to the caller's record.
  MVNET_MATRIX_DEC_CHAN_CFG keep{};
  keep.byScaling = 9;
  EXPECT_FALSE(MVNET_MatrixGetDecChanCfg(login_, kFirstDec, &keep));
  EXPECT_EQ(MVNET_GetLastError(), 17u);
  EXPECT_EQ(keep.byScaling, 9);
  // The earlier good read and the one made to fail both count.
  EXPECT_EQ(dec_->calls(op(MatrixOp::GetDecChanCfg)), 2);
  // Channels outside the decoder's and wrong sizes are refused.
  EXPECT_FALSE(MVNET_MatrixGetDecChanEnable(login_, kFirstDec + kDecChans, &enable));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
  // This record was accepted above with the size the read had given it; now only dwSize differs,
  // so the refusal is for the size.
  cfg.dwSize = 71;
  EXPECT_FALSE(MVNET_MatrixSetDecChanCfg(login_, kFirstDec, &cfg));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_SIZE_ERROR);
}

TEST_F(DecoderTest, DynamicDecodingPullsTheRecordersLiveChannel) {
  auto src = source(recorderPort(), testsupport::kSimPassword, 2);
  // Success means only that the decoder took the order. It logs in to the recorder and pulls the
  // stream on its own, so the test waits for frames before looking at any state.
  ASSERT_TRUE(MVNET_MatrixStartDynamic_V30(login_, kFirstDec, &src));
  ASSERT_TRUE(dec_->waitForFrames(kFirstDec, 5, 10000));
  EXPECT_EQ(dec_->channel(kFirstDec).state, 3u);
  EXPECT_EQ(sim_.liveStreams(0), 1);
  // Five frames have arrived by now, and together they must hold more than 80 bytes, so that empty
  // frames wouldn't pass.
  EXPECT_GT(dec_->channel(kFirstDec).bytes, 5u * 16);

  MVNET_MATRIX_DEC_CHAN_STATUS st{};
  st.dwSize = sizeof(st);
  ASSERT_TRUE(MVNET_MatrixGetDecChanStatus(login_, kFirstDec, &st));
  EXPECT_EQ(st.dwIsLinked, 3u);
  MVNET_MATRIX_DEC_CHAN_INFO_V30 info{};
  ASSERT_TRUE(MVNET_MatrixGetDecChanInfo_V30(login_, kFirstDec, &info));
  // The size in the embedded stream record is that of the whole outer record, not of the part it
  // stands in.
  EXPECT_EQ(info.streamInfo.dwSize, sizeof(info));
  EXPECT_EQ(info.streamInfo.wDevPort, recorderPort());
  EXPECT_EQ(info.streamInfo.byChannel, 2);
  // A live pull reports decode state 0 and stream mode 1. The remote playback test sees state 3
  // and the passive one mode 2.
  EXPECT_EQ(info.dwDecState, 0u);
  EXPECT_EQ(info.dwGetStreamMode, 1u);
  MVNET_MATRIX_DEVICE_STATUS all{};
  ASSERT_TRUE(MVNET_MatrixGetDeviceStatus(login_, &all));
  // The status array counts from 0 while channels count from kFirstDec, so channel 1 is at index
  // 0, and index 1 is a channel that has nothing to decode.
  EXPECT_EQ(all.struDecChanStatus[0].byDecodeStatus, 1);
  EXPECT_GE(all.struDecChanStatus[0].dwDecodedV, 5u);
  EXPECT_EQ(all.struDecChanStatus[0].wImgW, 352);
  EXPECT_EQ(all.struDecChanStatus[1].byDecodeStatus, 0);

  // Stopping ends the recorder's stream.
  ASSERT_TRUE(MVNET_MatrixStopDynamic(login_, kFirstDec));
  // The decoder's own state is already 0 when the stop returns, but the recorder may notice the
  // closed connection later, so its stream count is polled.
  EXPECT_EQ(dec_->channel(kFirstDec).state, 0u);
  EXPECT_TRUE(pollUntil([&] { return sim_.liveStreams(0) == 0; }));

  // A wrong password never gets past 0, and says why.
  auto bad = source(recorderPort(), "wrong");
  // The start succeeds even with a wrong password because the login happens afterwards. The
  // failure can be seen only in the channel's reason, which is polled for.
  ASSERT_TRUE(MVNET_MatrixStartDynamic_V30(login_, kFirstDec + 1, &bad));
  EXPECT_TRUE(pollUntil([&] { return dec_->channel(kFirstDec + 1).reason != 0; }));
  EXPECT_EQ(dec_->channel(kFirstDec + 1).state, 0u);
  EXPECT_EQ(dec_->channel(kFirstDec + 1).reason, MVNET_PASSWORD_ERROR);
  EXPECT_EQ(dec_->channel(kFirstDec + 1).frames, 0u);
}

TEST_F(DecoderTest, CycleSwitchesThroughEnabledEntries) {
  // Only entries 1 and 3 are filled, so the cycle has to skip the empty 0 and 2. In a cycle entry
  // dwSize is a mark for "in use" and is set to 1, while the dwSize of the list itself is a real
  // size.
  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 loop{};
  ASSERT_TRUE(MVNET_MatrixGetLoopDecChanInfo_V30(login_, kFirstDec, &loop));
  loop.dwSize = sizeof(loop);
  loop.dwPoolTime = 1;
  loop.struchanConInfo[1] = source(recorderPort(), testsupport::kSimPassword, 1);
  loop.struchanConInfo[1].dwSize = 1;
  loop.struchanConInfo[3] = source(recorderPort(), testsupport::kSimPassword, 2);
  loop.struchanConInfo[3].dwSize = 1;
  ASSERT_TRUE(MVNET_MatrixSetLoopDecChanInfo_V30(login_, kFirstDec, &loop));
  const auto held = dec_->loopInfo(kFirstDec);
  EXPECT_EQ(std::memcmp(&held, &loop, sizeof(loop)), 0);

  // Channel 3 has no sources in its list, and yet its switch can be turned on. It is there to give
  // the mask a second bit.
  ASSERT_TRUE(MVNET_MatrixSetLoopDecChanEnable(login_, kFirstDec + 2, 1));
  ASSERT_TRUE(MVNET_MatrixSetLoopDecChanEnable(login_, kFirstDec, 1));
  DWORD mask = 0, one = 0;
  ASSERT_TRUE(MVNET_MatrixGetLoopDecEnable(login_, &mask));
  // One bit for each decode channel from the lowest up: channel 1 is bit 0 and channel 3 is bit 2,
  // which gives 101 in binary.
  EXPECT_EQ(mask, 0b101u);
  ASSERT_TRUE(MVNET_MatrixGetLoopDecChanEnable(login_, kFirstDec + 2, &one));
  EXPECT_EQ(one, 1u);

  std::vector<int> seen;
  // Notes the entry each time it differs from the last one noted, until three switches are
  // counted. A run may give -1, 1, 3, 1.
  EXPECT_TRUE(pollUntil([&] {
    const auto c = dec_->channel(kFirstDec);
    if (seen.empty() || seen.back() != c.cycleEntry) seen.push_back(c.cycleEntry);
    return c.cycleSwitches >= 3;
  }));
  // -1 stands for no entry yet and can be caught before the first switch. Without it the list must
  // begin 1, 3.
  seen.erase(std::remove(seen.begin(), seen.end(), -1), seen.end());
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 3);
  EXPECT_TRUE(dec_->waitForFrames(kFirstDec, 1, 10000));
  // Switching the cycle off must also end the stream the current entry was pulling.
  ASSERT_TRUE(MVNET_MatrixSetLoopDecChanEnable(login_, kFirstDec, 0));
  EXPECT_TRUE(pollUntil([&] { return sim_.liveStreams(0) == 0; }));
}

// Globals because onException ignores its user pointer, and atomic because the library's callback
// and the polling test may run on different threads.
std::atomic<int> gPassiveExceptions{0};
std::atomic<LONG> gPassiveHandle{-1};

// The handle is stored before the count goes up. The test waits for the count and then reads the
// handle, so the other order could show it the old -1.
void onException(DWORD type, LONG, LONG handle, void*) {
  if (type != MVNET_EXCEPTION_PASSIVEDECODE) return;
  gPassiveHandle = handle;
  ++gPassiveExceptions;
}

TEST_F(DecoderTest, PassiveSinkTakesPushedBytesInOrder) {
  MVNET_MATRIX_PASSIVE_MODE mode{};
  mode.wPassivePort = 9000;
  mode.byStreamType = 2;
  const LONG h = MVNET_MatrixStartPassiveDecode(login_, kFirstDec, &mode);
  ASSERT_GE(h, 0);
  // One decode channel takes one passive handle at a time.
  EXPECT_LT(MVNET_MatrixStartPassiveDecode(login_, kFirstDec, &mode), 0);
  std::vector<uint8_t> data(100000);
  // i * 7 alone repeats every 256 bytes, and 32768 is a multiple of that, so all full blocks would
  // be alike. The i / 300 part makes them differ: they start with 0, 109 and 218, and swapped or
  // doubled blocks change the digest.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 300);
  // Sends three blocks of 32768 bytes and a last one of 1696.
  for (size_t at = 0; at < data.size(); at += 32768) {
    const DWORD n = static_cast<DWORD>(std::min<size_t>(32768, data.size() - at));
    ASSERT_TRUE(MVNET_MatrixSendData(h, reinterpret_cast<char*>(data.data() + at), n));
  }
  EXPECT_EQ(MVNET_MatrixGetPassiveDecodeStatus(h), 2);
  MVNET_MATRIX_PASSIVE_CONTROL ctl{};
  ctl.dwSize = sizeof(ctl);
  // The control call goes by login and channel, not by the handle. The simulator records the
  // command, which is read back from the sink below.
  ctl.dwPlayCmd = 9;
  ASSERT_TRUE(MVNET_MatrixPassiveDecodeControl(login_, kFirstDec, &ctl));
  auto sinks = dec_->passiveSinks();
  ASSERT_EQ(sinks.size(), 1u);
  EXPECT_EQ(sinks[0].bytes, data.size());
  EXPECT_EQ(sinks[0].sha256, sha256(data));
  EXPECT_EQ(sinks[0].mode.wPassivePort, 9000);
  EXPECT_EQ(sinks[0].commands, std::vector<uint32_t>{9});
  ASSERT_TRUE(MVNET_MatrixStopPassiveDecode(h));
  // A stopped handle is refused at once, so late data can't reach a sink that was started
  // afterwards.
  EXPECT_FALSE(MVNET_MatrixSendData(h, reinterpret_cast<char*>(data.data()), 10));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);

  // The decoder ending a handle itself tells the client, with the handle.
  ASSERT_TRUE(MVNET_SetExceptionCallBack_V30(0, nullptr, onException, nullptr));
  // A fresh handle on another channel, for the case where the decoder and not the client ends it.
  const LONG h2 = MVNET_MatrixStartPassiveDecode(login_, kFirstDec + 1, &mode);
  ASSERT_GE(h2, 0);
  // The simulator knows the passive decode by the same number that the client holds as its handle.
  ASSERT_TRUE(dec_->endPassive(h2));
  EXPECT_TRUE(pollUntil([] { return gPassiveExceptions.load() > 0; }));
  EXPECT_EQ(gPassiveHandle.load(), h2);
  EXPECT_TRUE(MVNET_MatrixStopPassiveDecode(h2));  // frees the library's handle all the same
}

// Shared by the live callback and the test. passive is set before the callback is installed and
// then only read, so it needs no lock; frames is guarded by m.
struct Forward {
  LONG passive = -1;
  std::mutex m;
  std::vector<std::vector<uint8_t>> frames;
};

// Passes every block on to the passive handle but notes only those of type MVNET_STREAMDATA, since
// the stream header isn't a frame. The lock covers just the list and is let go before the send, so
// the test never waits on the network.
void forwardLive(LONG, DWORD type, BYTE* buffer, DWORD size, void* user) {
  auto* f = static_cast<Forward*>(user);
  if (type == MVNET_STREAMDATA) {
    std::lock_guard lk(f->m);
    f->frames.emplace_back(buffer, buffer + size);
  }
  MVNET_MatrixSendData(f->passive, reinterpret_cast<char*>(buffer), size);
}

TEST_F(DecoderTest, LiveDataForwardedToAPassiveHandleArrivesFrameForFrame) {
  MVNET_MATRIX_PASSIVE_MODE mode{};
  mode.byStreamType = 1;
  Forward fwd;
  // Must come before the callback is set, because forwardLive sends to this handle from its first
  // call.
  fwd.passive = MVNET_MatrixStartPassiveDecode(login_, kFirstDec, &mode);
  ASSERT_GE(fwd.passive, 0);
  // Asked for before the play starts, so that the simulator's record begins with the stream's
  // first frame.
  sim_.keepSentLiveStreams(0, 1000);
  sim_.holdLiveStreams(0, true);  // until the callback is there
  LONG rec = MVNET_Login_V30("127.0.0.1", recorderPort(), testsupport::kSimUser,
                             testsupport::kSimPassword, nullptr);
  ASSERT_GE(rec, 0);
  MVNET_CLIENTINFO ci{1, 0, nullptr, nullptr};
  // Started without a callback; the next call adds it. Frames sent in between would be lost to the
  // test, which is why the stream is held.
  LONG play = MVNET_RealPlay_V30(rec, &ci, nullptr, nullptr, TRUE);
  ASSERT_GE(play, 0);
  ASSERT_TRUE(MVNET_SetRealDataCallBack(play, forwardLive, &fwd));
  sim_.holdLiveStreams(0, false);
  ASSERT_TRUE(dec_->waitForFrames(kFirstDec, 10, 10000));
  ASSERT_TRUE(MVNET_StopRealPlay(play));
  // Counted right after the stop and compared again further down: a callback arriving late would
  // make the list longer.
  const size_t sent = [&] {
    std::lock_guard lk(fwd.m);
    return fwd.frames.size();
  }();
  auto sinks = dec_->passiveSinks();
  ASSERT_EQ(sinks.size(), 1u);
  std::lock_guard lk(fwd.m);
  EXPECT_EQ(fwd.frames.size(), sent);  // nothing called back after the stop
  // The sink must have cut the pushed bytes back into the same frames, with the same borders and
  // in the same order.
  EXPECT_EQ(sinks[0].frames, fwd.frames);
  EXPECT_EQ(dec_->channel(kFirstDec).state, 3u);
  // They are the recorder's frames: what its stream sent, from its first frame on (the stream
  // was held until the callback was there).
  ASSERT_TRUE(pollUntil([&] { return sim_.liveStreams(0) == 0; }));
  const auto streams = sim_.sentLiveStreams(0);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_TRUE(streams[0].ended);
  EXPECT_EQ(streams[0].channel, 1);
  EXPECT_FALSE(streams[0].sub);
  EXPECT_EQ(streams[0].header.size(), mvnet::kStreamHeaderSize);
  // An empty list would make the comparison at the end succeed without comparing anything.
  ASSERT_FALSE(fwd.frames.empty());
  // The recorder may have sent more frames than reached the callback before the stop, so only the
  // beginning has to match. std::equal is given no end for the second range, which therefore must
  // be at least as long as the first.
  ASSERT_GE(streams[0].frames.size(), fwd.frames.size());
  EXPECT_TRUE(std::equal(fwd.frames.begin(), fwd.frames.end(), streams[0].frames.begin()));
  // A removed callback stays removed; an unknown handle is refused.
  EXPECT_FALSE(MVNET_SetRealDataCallBack(play, nullptr, nullptr));
}

TEST_F(DecoderTest, RemotePlayRunsToItsEnd) {
  MVNET_MATRIX_REMOTE_PLAY rp{};
  rp.dwSize = sizeof(rp);
  std::strcpy(rp.sDVRIP, "127.0.0.1");
  rp.wDVRPort = recorderPort();
  rp.byChannel = 1;
  std::strcpy(rp.sUserName, testsupport::kSimUser);
  std::strcpy(rp.sPassword, testsupport::kSimPassword);
  rp.dwPlayMode = 0;
  std::strcpy(rp.sFileName, "ch01_0001.mp4");
  // Nothing to start before a source is set.
  EXPECT_FALSE(MVNET_MatrixSetRemotePlayControl(login_, kFirstDec, MVNET_PLAYSTART, 0, nullptr));
  // Playback takes two steps: this names the recorder, the account and the file, and the start
  // command then begins it.
  ASSERT_TRUE(MVNET_MatrixSetRemotePlay(login_, kFirstDec, &rp));
  ASSERT_TRUE(MVNET_MatrixSetRemotePlayControl(login_, kFirstDec, MVNET_PLAYSTART, 0, nullptr));
  MVNET_MATRIX_REMOTE_PLAY_STATUS st{};
  // st is filled by each poll and keeps the last answer, so the checks below look at the very
  // status that ended the wait.
  EXPECT_TRUE(pollUntil([&] {
    return MVNET_MatrixGetRemotePlayStatus(login_, kFirstDec, &st) &&
           st.dwPlayState == MVNET_REMOTE_PLAY_FINISHED;
  }));
  EXPECT_EQ(st.dwPlayedTime, st.dwTotalTime);
  // The three seconds are the decoder's playSeconds from recorderAndDecoder, not the length of a
  // real file.
  EXPECT_EQ(st.dwTotalTime, 3u);
  MVNET_MATRIX_DEC_CHAN_INFO_V30 info{};
  ASSERT_TRUE(MVNET_MatrixGetDecChanInfo_V30(login_, kFirstDec, &info));
  // A finished playback still shows on the channel, with its file name.
  EXPECT_EQ(info.dwDecState, 3u);
  EXPECT_STREQ(info.sFileName, "ch01_0001.mp4");

  // A wrong account never plays.
  std::strcpy(rp.sPassword, "nope");
  // As with a live pull, setting the source and starting it both succeed with a wrong password;
  // the login fails later and leaves a reason.
  ASSERT_TRUE(MVNET_MatrixSetRemotePlay(login_, kFirstDec + 1, &rp));
  ASSERT_TRUE(
      MVNET_MatrixSetRemotePlayControl(login_, kFirstDec + 1, MVNET_PLAYSTART, 0, nullptr));
  EXPECT_TRUE(pollUntil([&] { return dec_->remotePlay(kFirstDec + 1).reason != 0; }));
  EXPECT_FALSE(dec_->remotePlay(kFirstDec + 1).playing);
}

TEST_F(DecoderTest, DisplayTransparentChannelsAndLogos) {
  MVNET_MATRIX_DISPLAY_CFG d{};
  ASSERT_TRUE(MVNET_MatrixGetDisplayCfg(login_, kFirstDec, &d));
  EXPECT_EQ(d.dwWindowMode, 4u);
  // The record read from output 1 is changed and written to output 9, which then must hold exactly
  // these bytes.
  d.dwWindowMode = 9;
  d.byJoinDecChan[8] = 3;
  ASSERT_TRUE(MVNET_MatrixSetDisplayCfg(login_, 9, &d));
  EXPECT_TRUE(dec_->hasDisplayCfg(9));
  const auto heldDisplay = dec_->displayCfg(9);
  EXPECT_EQ(std::memcmp(&d, &heldDisplay, sizeof(d)), 0);
  ASSERT_TRUE(MVNET_MatrixDiaplayControl(login_, 9, 1, 3));
  // The three arguments after the login arrive at the decoder unchanged and in order.
  EXPECT_EQ(dec_->lastDisplayControl(), (std::vector<int32_t>{9, 1, 3}));

  // Switched-on transparent channels are made by the decoder; a greeting goes out of the remote
  // device's serial port.
  MVNET_MATRIX_TRAN_CHAN_INFO_V30 t{};
  ASSERT_TRUE(MVNET_MatrixGetTranInfo_V30(login_, &t));
  EXPECT_EQ(t.dwSize, sizeof(t));
  // Two entries that differ only in the password, both leading to the recorder: the first must be
  // established and the second must not.
  for (int j : {0, 1}) {
    auto& e = t.struTranInfo[j];
    e.byEnable = 1;
    e.byDesChanType = 1;
    std::strcpy(e.sDesIP, "127.0.0.1");
    e.wDesPort = recorderPort();
    std::strcpy(e.sUserName, testsupport::kSimUser);
    std::strcpy(e.sPassword, j == 0 ? testsupport::kSimPassword : "bad");
  }
  t.by232IsDualChan = 1;
  ASSERT_TRUE(MVNET_MatrixSetTranInfo_V30(login_, &t));
  // The channels are made after the reply.
  EXPECT_TRUE(simtest::pollUntil([&] {
    // Each poll reads the table into t again, so the fields checked below are the decoder's answer
    // and not what was sent.
    return MVNET_MatrixGetTranInfo_V30(login_, &t) && t.struTranInfo[0].byIsEstablished == 1;
  }));
  EXPECT_EQ(t.struTranInfo[0].byIsEstablished, 1);
  EXPECT_EQ(t.struTranInfo[1].byIsEstablished, 0);
  EXPECT_EQ(t.by232IsDualChan, 1);
  // Waits up to five seconds for the recorder to receive one block on its serial side, which
  // proves that the channel carries data and isn't just marked as made.
  ASSERT_TRUE(sim_.waitForSerialReceived(0, 1, 5000));
  const auto got = sim_.serialReceived(0);
  EXPECT_EQ(std::string(got[0].bytes.begin(), got[0].bytes.end()), "MVDEC TRAN 1");
  // Only this field is changed in the table just read, so the refusal is for the value 65.
  t.by232IsDualChan = 65;
  EXPECT_FALSE(MVNET_MatrixSetTranInfo_V30(login_, &t));

  std::vector<char> picture(5000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 13);
  MVNET_MATRIX_LOGO_CFG logo{};
  logo.dwLogoX = 16;
  logo.byFlash = 1;
  // The library learns the picture's length from this field, as the upload call has no other
  // argument for it.
  logo.dwLogoLen = static_cast<uint32_t>(picture.size());
  EXPECT_FALSE(MVNET_LogoSwitch(login_, kFirstDec, 1));  // nothing uploaded yet
  ASSERT_TRUE(MVNET_UploadLogo(login_, kFirstDec, &logo, picture.data()));
  const auto held = dec_->logo(kFirstDec);
  EXPECT_EQ(held.picture, std::vector<uint8_t>(picture.begin(), picture.end()));
  EXPECT_EQ(held.cfg.dwLogoX, 16u);
  ASSERT_TRUE(MVNET_LogoSwitch(login_, kFirstDec, 2));
  EXPECT_EQ(dec_->logo(kFirstDec).shown, 2u);
  // The buffer still holds just 5000 bytes, so the length has to be refused before the picture is
  // read.
  logo.dwLogoLen = mvnet::layout::kMaxLogoBytes + 1;
  EXPECT_FALSE(MVNET_UploadLogo(login_, kFirstDec, &logo, picture.data()));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
}

// A remote device that never answers holds each login for its whole time-out: the table is taken
// and answered at once all the same, and its channels come out failed afterwards.
TEST_F(DecoderTest, TransparentChannelsAreMadeAfterTheReply) {
  // A listening socket that never accepts. The kernel still completes connections from its
  // backlog, so the decoder connects and then waits for a login answer that doesn't come.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  // The port in the zeroed address is 0, so the system picks a free one, and getsockname below
  // writes it into a.
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(::listen(silent, 8), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);

  MVNET_MATRIX_TRAN_CHAN_INFO_V30 t{};
  ASSERT_TRUE(MVNET_MatrixGetTranInfo_V30(login_, &t));
  for (int j : {0, 1}) {
    auto& e = t.struTranInfo[j];
    e.byEnable = 1;
    std::strcpy(e.sDesIP, "127.0.0.1");
    e.wDesPort = ntohs(a.sin_port);
    std::strcpy(e.sUserName, testsupport::kSimUser);
    std::strcpy(e.sPassword, testsupport::kSimPassword);
  }
  // If the decoder made the channels before it answered, this call would have to sit through both
  // login time-outs.
  ASSERT_TRUE(MVNET_MatrixSetTranInfo_V30(login_, &t)) << MVNET_GetLastError();
  // The new table is already in force when the call returns, although none of its channels can be
  // up yet.
  EXPECT_EQ(dec_->tranInfo().struTranInfo[1].byEnable, 1);
  ASSERT_TRUE(MVNET_MatrixGetTranInfo_V30(login_, &t));
  EXPECT_EQ(t.struTranInfo[0].byIsEstablished, 0);
  EXPECT_EQ(t.struTranInfo[1].byIsEstablished, 0);
  ::close(silent);
}

// A decoder configured with a cycle list and a standing passive decode shows them as the client
// reads them; the cycle runs once switched on, and a client's passive start takes the standing
// one's place.
TEST(DecoderStartingState, CycleListAndStandingPassiveDecode) {
  // The recorder's port must be known before the text is written, because the decoder's cycle
  // sources name it. The decoder itself is given port 0 and its real port is asked for after the
  // start.
  const uint16_t recPort = testsupport::freePort();
  std::string error;
  auto cfg = mvdevsim::parseConfig(
      "[device1]\naddress = 127.0.0.1\nport = " + std::to_string(recPort) +
          "\ntype = 3\nchannels = 2\nuser = admin:94617\n"
          "[device2]\naddress = 127.0.0.1\nport = 0\ntype = 102\nchannels = 4\ncycleUnitMs = 100\n"
          "cycle = 1, 50, 127.0.0.1:" + std::to_string(recPort) + ":2:admin:94617, 127.0.0.1:" +
          std::to_string(recPort) + ":1\n"
          "passive = 4, 1, 9100, 2\npassive = 9, 0, 9000, 1\nuser = admin:94617\n",
      &error);
  // The second passive line names channel 9, which a decoder of four channels doesn't have; the
  // text is accepted and the simulator starts all the same.
  ASSERT_TRUE(cfg) << error;
  mvdevsim::Simulator sim(*cfg);
  ASSERT_TRUE(sim.start(&error)) << error;
  ASSERT_TRUE(MVNET_Init());
  MVNET_DEVICEINFO_V30 info{};
  const LONG login = MVNET_Login_V30("127.0.0.1", sim.port(1), "admin", "94617", &info);
  ASSERT_GE(login, 0);

  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 loop{};
  ASSERT_TRUE(MVNET_MatrixGetLoopDecChanInfo_V30(login, 1, &loop));
  EXPECT_EQ(loop.dwPoolTime, 50u);
  EXPECT_EQ(loop.struchanConInfo[0].dwSize, 1u);
  EXPECT_STREQ(loop.struchanConInfo[0].sDevIP, "127.0.0.1");
  EXPECT_EQ(loop.struchanConInfo[0].wDevPort, recPort);
  EXPECT_EQ(loop.struchanConInfo[0].byChannel, 2);
  EXPECT_STREQ(loop.struchanConInfo[0].sUserName, "admin");
  EXPECT_STREQ(loop.struchanConInfo[0].sPassword, "94617");
  EXPECT_STREQ(loop.struchanConInfo[1].sUserName, "admin");  // the account left out
  EXPECT_STREQ(loop.struchanConInfo[1].sPassword, "");
  // The list ends after the two configured sources: used entries have 1 in dwSize and the rest
  // have 0.
  EXPECT_EQ(loop.struchanConInfo[2].dwSize, 0u);
  DWORD on = 9;
  ASSERT_TRUE(MVNET_MatrixGetLoopDecChanEnable(login, 1, &on));
  EXPECT_EQ(on, 0u);  // the switch starts off
  ASSERT_TRUE(MVNET_MatrixSetLoopDecChanEnable(login, 1, 1));
  EXPECT_TRUE(sim.decoder(1)->waitForFrames(1, 1, 10000));
  // The pool time is 50 units of 100 ms, so the cycle should still be on its first source when the
  // first frame has come.
  EXPECT_EQ(sim.decoder(1)->channel(1).cycleEntry, 0);
  ASSERT_TRUE(MVNET_MatrixSetLoopDecChanEnable(login, 1, 0));

  MVNET_MATRIX_DEC_CHAN_INFO_V30 chan{};
  chan.streamInfo.dwSize = sizeof(chan);
  ASSERT_TRUE(MVNET_MatrixGetDecChanInfo_V30(login, 4, &chan));
  // Channel 4 already reports passive mode, 2, though no client has started it. The configured 1,
  // 9100 and 2 come back as transport, port and stream type.
  EXPECT_EQ(chan.dwGetStreamMode, 2u);
  EXPECT_EQ(chan.wPassiveTrans, 1);
  EXPECT_EQ(chan.wPassivePort, 9100);
  EXPECT_EQ(chan.byPassiveStreamType, 2);
  MVNET_MATRIX_DEC_CHAN_STATUS status{};
  status.dwSize = sizeof(status);
  ASSERT_TRUE(MVNET_MatrixGetDecChanStatus(login, 4, &status));
  EXPECT_EQ(status.dwIsLinked, 2u);
  ASSERT_TRUE(MVNET_MatrixGetDecChanInfo_V30(login, 3, &chan));
  // Channel 3 has no standing passive decode and shows mode 1. The same record is used again, so
  // this also shows that the 2 was overwritten.
  EXPECT_EQ(chan.dwGetStreamMode, 1u);

  MVNET_MATRIX_PASSIVE_MODE mode{};
  mode.wPassivePort = 9200;
  mode.byStreamType = 1;
  // The standing decode doesn't block the channel, unlike a decode started by a client, which
  // makes a second start fail in the passive sink test.
  const LONG h = MVNET_MatrixStartPassiveDecode(login, 4, &mode);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  ASSERT_TRUE(MVNET_MatrixGetDecChanInfo_V30(login, 4, &chan));
  EXPECT_EQ(chan.wPassivePort, 9200);
  EXPECT_EQ(chan.byPassiveStreamType, 1);
  EXPECT_TRUE(MVNET_MatrixStopPassiveDecode(h));
  // This test uses no fixture, so it shuts down the library and then the simulator itself.
  MVNET_Cleanup();
  sim.stop();
}

TEST(DecoderConfigKeys, ParseAndRefuse) {
  std::string error;
  auto cfg = mvdevsim::parseConfig(
      "[device]\ntype = 102\nvgaOutputs = 1\nbncOutputs = 0\nvgaModes = 1, 4,16\n"
      "vgaResolutions = 0,31\ncycleUnitMs = 50\n",
      &error);
  ASSERT_TRUE(cfg) << error;
  const auto& d = cfg->devices[0].decoder;
  // Zero outputs is a valid setting, not a missing one.
  EXPECT_EQ(d.bncOutputs, 0);
  EXPECT_EQ(d.vgaModes, (std::vector<int>{1, 4, 16}));
  EXPECT_EQ(d.vgaResolutions, (std::vector<int>{0, 31}));
  EXPECT_EQ(d.cycleUnitMs, 50);
  // Each line has one fault, among them resolution 32 where 31 passes, a pool time of 0, a source
  // without a channel, a user without a password, channel 256, a password of 17 characters, and a
  // passive line with a field out of range or missing. Only the refusal is checked, not its
  // message.
  for (const char* bad : {"vgaModes = 1,x\n", "vgaResolutions = 32\n", "bncModes = 1,1,1,1,1\n",
                          "cycle = 1, 5\n", "cycle = 1, 0, 127.0.0.2:8000:1\n",
                          "cycle = 1, 5, 127.0.0.2:8000\n", "cycle = 1, 5, 127.0.0.2:8000:1:admin\n",
                          "cycle = 1, 5, :8000:1\n", "cycle = 1, 5, 127.0.0.2:8000:256\n",
                          "cycle = 1, 5, 127.0.0.2:8000:1:admin:12345678901234567\n",
                          "passive = 1, 2, 9000, 1\n", "passive = 1, 0, 9000, 3\n",
                          "passive = 1, 0, 9000\n"})
    EXPECT_FALSE(mvdevsim::parseConfig(std::string("[device]\n") + bad, &error)) << bad;
}

}  // namespace
