// Voice talk, broadcast and the talk frame coder: the network library against the simulator's
// voice peer on loopback. The PC's audio is SDL's dummy driver (silence) in this binary.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>
#include <testsupport/tone.h>

#include "poll_until.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simtest::pollUntil;

// What a talk's callback got, by kind.
struct Heard {
  std::mutex m;
  std::vector<uint8_t> bytes[2];
  std::vector<size_t> sizes[2];
  std::atomic<int> calls{0};
  static void cb(LONG, char* data, DWORD size, BYTE kind, void* user) {
    auto* h = static_cast<Heard*>(user);
    if (kind > 1) return;
    std::lock_guard lk(h->m);
    h->bytes[kind].insert(h->bytes[kind].end(), data, data + size);
    h->sizes[kind].push_back(size);
    ++h->calls;
  }
  size_t size(int kind) {
    std::lock_guard lk(m);
    return bytes[kind].size();
  }
};

struct Exceptions {
  std::mutex m;
  std::vector<std::pair<DWORD, LONG>> seen;  // type, handle
  static void cb(DWORD type, LONG, LONG handle, void* user) {
    auto* e = static_cast<Exceptions*>(user);
    std::lock_guard lk(e->m);
    e->seen.emplace_back(type, handle);
  }
  bool has(DWORD type, LONG handle) {
    std::lock_guard lk(m);
    return std::find(seen.begin(), seen.end(), std::make_pair(type, handle)) != seen.end();
  }
};

mvdevsim::DeviceConfig device(const char* name, int audio, int type = 3) {
  auto c = testsupport::simDevice(name, 4, type);
  c.audioChannels = audio;
  return c;
}

class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    MVNET_SetExceptionCallBack_V30(0, nullptr, Exceptions::cb, &exc_);
    for (size_t i = 0; i < 3; ++i) {
      MVNET_DEVICEINFO_V30 info{};
      ids_[i] = MVNET_Login_V30("127.0.0.1", sim_.port(i), "admin", "12345", &info);
      ASSERT_GE(ids_[i], 0);
    }
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  uint8_t audioState(size_t dev, int index) {
    auto ws = std::make_unique<DEVICE_WORK_STATE>();
    if (!MVNET_GetDVRWorkState_V30(ids_[dev], ws.get())) return 0xEE;
    return reinterpret_cast<const uint8_t*>(ws.get())[57748 + index];
  }
  // Devices: 0 a recorder with two audio channels, 1 one with one, 2 a decoder with two.
  mvdevsim::Simulator sim_{mvdevsim::SimConfig{{device("two", 2), device("one", 1), device("dec", 2, 4)}}};
  std::string err_;
  Exceptions exc_;
  LONG ids_[3] = {-1, -1, -1};
};

// An _MR talk on Audio2: the device hears the frames we code from a 1 kHz tone, we get its 500 Hz
// tone as 80-byte frames that decode back to it, and the work state shows the channel held.
TEST_F(VoiceTest, MediaRedirectTalkCarriesBothTonesAndHoldsTheChannel) {
  Heard heard;
  EXPECT_EQ(audioState(0, 1), 0);
  LONG h = MVNET_StartVoiceCom_MR_V30(ids_[0], 2, Heard::cb, &heard);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  EXPECT_EQ(audioState(0, 1), 1);
  EXPECT_EQ(audioState(0, 0), 0);
  EXPECT_EQ(MVNET_StartVoiceCom_MR_V30(ids_[0], 2, Heard::cb, &heard), -1);  // held
  EXPECT_EQ(MVNET_GetLastError(), MVNET_VOICE_CHANNEL_BUSY);

  void* enc = MVNET_InitG722Encoder();
  ASSERT_NE(enc, nullptr);
  auto tone = testsupport::sineTone(1000, 16000, 640 * 25);
  for (int f = 0; f < 25; ++f) {
    unsigned char frame[80];
    ASSERT_TRUE(MVNET_EncodeG722Frame(enc, reinterpret_cast<unsigned char*>(tone.data() + f * 640), frame));
    ASSERT_TRUE(MVNET_VoiceComSendData(h, reinterpret_cast<char*>(frame), 80));
  }
  MVNET_ReleaseG722Encoder(enc);
  ASSERT_TRUE(sim_.waitForVoiceReceived(0, 2, 640 * 25, 5000));
  auto got = sim_.voiceReceived(0, 2);
  EXPECT_NEAR(testsupport::toneFrequency(got.data() + 640 * 5, 640 * 20, 16000), 1000, 20);
  EXPECT_TRUE(sim_.voiceReceived(0, 1).empty());

  ASSERT_TRUE(pollUntil([&] { return heard.size(1) >= 80 * 15; }));
  void* dec = MVNET_InitG722Decoder(16000);
  ASSERT_NE(dec, nullptr);
  std::vector<uint8_t> frames;
  {
    std::lock_guard lk(heard.m);
    frames = heard.bytes[1];
    for (size_t s : heard.sizes[1]) EXPECT_EQ(s, 80u);
  }
  std::vector<int16_t> pcm(frames.size() / 80 * 640);
  for (size_t f = 0; f < frames.size() / 80; ++f)
    ASSERT_TRUE(MVNET_DecodeG722Frame(dec, frames.data() + f * 80, reinterpret_cast<unsigned char*>(pcm.data() + f * 640)));
  MVNET_ReleaseG722Decoder(dec);
  EXPECT_NEAR(testsupport::toneFrequency(pcm.data() + 640 * 5, pcm.size() - 640 * 5, 16000), 500, 20);

  ASSERT_TRUE(MVNET_StopVoiceCom(h));
  const int after = heard.calls;
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(heard.calls, after);  // no callback once stopped
  ASSERT_TRUE(pollUntil([&] { return sim_.voiceLinks(0) == 0; }));
  EXPECT_EQ(audioState(0, 1), 0);
  EXPECT_FALSE(MVNET_StopVoiceCom(h));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
}

TEST_F(VoiceTest, RefusesWhatItCannotCarryAndSendsNothing) {
  Heard heard;
  struct Start {
    const char* what;
    size_t dev;
    DWORD channel;
    BOOL type;
    DWORD error;
  };
  const Start starts[] = {
      {"channel 0", 0, 0, 0, MVNET_PARAMETER_ERROR},
      {"channel 3", 0, 3, 0, MVNET_PARAMETER_ERROR},
      {"a channel the device lacks", 1, 2, 0, MVNET_CHANNEL_ERROR},
      {"data type 2", 0, 1, 2, MVNET_PARAMETER_ERROR},
  };
  for (const Start& s : starts) {
    EXPECT_EQ(MVNET_StartVoiceCom_V30(ids_[s.dev], s.channel, s.type, Heard::cb, &heard), -1) << s.what;
    EXPECT_EQ(MVNET_GetLastError(), s.error) << s.what;
  }
  EXPECT_EQ(MVNET_StartVoiceCom_MR_V30(99, 1, Heard::cb, &heard), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  sim_.refuseVoiceStart(0, MVNET_DEVICE_REFUSED);
  EXPECT_EQ(MVNET_StartVoiceCom_MR_V30(ids_[0], 1, Heard::cb, &heard), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_REFUSED);

  LONG h = MVNET_StartVoiceCom_MR_V30(ids_[0], 1, Heard::cb, &heard);
  ASSERT_GE(h, 0);
  std::vector<char> data(80 * 52, 0x55);
  for (DWORD size : {0u, 79u, 81u, 80u * 52}) {
    EXPECT_FALSE(MVNET_VoiceComSendData(h, data.data(), size)) << size;
    EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR) << size;
  }
  EXPECT_FALSE(MVNET_VoiceComSendData(h, nullptr, 80));
  EXPECT_TRUE(MVNET_VoiceComSendData(h, data.data(), 80 * 51));
  ASSERT_TRUE(sim_.waitForVoiceReceived(0, 1, 640 * 51, 5000));
  EXPECT_EQ(sim_.voiceReceived(0, 1).size(), 640u * 51);  // only the whole send
  ASSERT_TRUE(MVNET_StopVoiceCom(h));
  EXPECT_FALSE(MVNET_VoiceComSendData(h, data.data(), 80));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);

  EXPECT_EQ(MVNET_InitG722Decoder(8000), nullptr);
  void* enc = MVNET_InitG722Encoder();
  MVNET_ReleaseG722Encoder(enc);
  unsigned char pcm[1280] = {}, frame[80];
  EXPECT_FALSE(MVNET_EncodeG722Frame(enc, pcm, frame));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  EXPECT_FALSE(MVNET_DecodeG722Frame(enc, frame, pcm));
}

// The device breaking a talk's link raises 0x8001 with the talk's handle.
TEST_F(VoiceTest, ABrokenTalkLinkRaisesTheAudioException) {
  Heard heard;
  LONG h = MVNET_StartVoiceCom_MR_V30(ids_[0], 1, Heard::cb, &heard);
  ASSERT_GE(h, 0);
  ASSERT_EQ(sim_.dropVoiceLinks(0), 1);
  ASSERT_TRUE(pollUntil([&] { return exc_.has(MVNET_EXCEPTION_AUDIOEXCHANGE, h); }));
  EXPECT_FALSE(MVNET_VoiceComSendData(h, std::vector<char>(80).data(), 80));
  EXPECT_TRUE(MVNET_StopVoiceCom(h));
  EXPECT_FALSE(exc_.has(MVNET_EXCEPTION_EXCHANGE, ids_[0]));  // the login lives on
}

// A decoder reports no work state (error 23); its status record's talk byte shows held channels.
TEST_F(VoiceTest, DecoderTellsTalkStateInItsStatusRecord) {
  auto ws = std::make_unique<DEVICE_WORK_STATE>();
  EXPECT_FALSE(MVNET_GetDVRWorkState_V30(ids_[2], ws.get()));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  MVNET_MATRIX_DEVICE_STATUS st{};
  ASSERT_TRUE(MVNET_MatrixGetDeviceStatus(ids_[2], &st));
  EXPECT_EQ(st.talkState, 0);
  LONG h = MVNET_StartVoiceCom_MR_V30(ids_[2], 2, nullptr, nullptr);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(MVNET_MatrixGetDeviceStatus(ids_[2], &st));
  EXPECT_EQ(st.talkState, 0x02);
  EXPECT_FALSE(MVNET_MatrixGetDeviceStatus(ids_[0], &st));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  MVNET_StopVoiceCom(h);
}

// A _V30 talk plays and hands over the device's tone as PCM (data type 1) or mu-law (0), and
// sends what it captures; the volume applies to its own output. (SDL's dummy driver has one
// output at a time, so the two talks run one after the other.)
TEST_F(VoiceTest, TalkV30CarriesTheDevicesToneAndTheMicrophone) {
  Heard pcm, law;
  LONG a = MVNET_StartVoiceCom_V30(ids_[0], 1, 1, Heard::cb, &pcm);
  ASSERT_GE(a, 0) << MVNET_GetLastError();
  ASSERT_TRUE(pollUntil([&] { return pcm.size(1) >= 1280 * 15 && pcm.size(0) >= 1280; }));
  ASSERT_TRUE(sim_.waitForVoiceReceived(0, 1, 1280, 5000));
  EXPECT_TRUE(MVNET_SetVoiceComClientVolume(a, 0x8000));
  ASSERT_TRUE(MVNET_StopVoiceCom(a));
  EXPECT_FALSE(MVNET_SetVoiceComClientVolume(a, 0x8000));
  std::vector<int16_t> samples;
  {
    std::lock_guard lk(pcm.m);
    samples.resize(pcm.bytes[1].size() / 2);
    std::memcpy(samples.data(), pcm.bytes[1].data(), samples.size() * 2);
    for (size_t s : pcm.sizes[0]) EXPECT_EQ(s, 1280u);
  }
  EXPECT_NEAR(testsupport::toneFrequency(samples, 16000), 500, 20);

  LONG b = MVNET_StartVoiceCom_V30(ids_[0], 2, 0, Heard::cb, &law);
  ASSERT_GE(b, 0) << MVNET_GetLastError();
  ASSERT_TRUE(pollUntil([&] { return law.size(1) >= 320 * 5 && law.size(0) >= 320; }));
  ASSERT_TRUE(MVNET_StopVoiceCom(b));
  {
    std::lock_guard lk(law.m);
    for (size_t s : law.sizes[1]) EXPECT_EQ(s, 320u);
  }
  ASSERT_TRUE(pollUntil([&] { return sim_.voiceLinks(0) == 0; }));
}

// A broadcast sends the microphone to every channel added; stopping it leaves no member.
TEST_F(VoiceTest, BroadcastReachesEveryMemberUntilStopped) {
  EXPECT_FALSE(MVNET_ClientAudioStop());
  std::atomic<int> blocks{0};
  ASSERT_TRUE(MVNET_ClientAudioStart_V30([](char*, DWORD, void* u) { ++*static_cast<std::atomic<int>*>(u); }, &blocks));
  EXPECT_FALSE(MVNET_ClientAudioStart_V30(nullptr, nullptr));
  LONG m1 = MVNET_AddDVR_V30(ids_[0], 2);
  LONG m2 = MVNET_AddDVR_V30(ids_[1], 1);
  ASSERT_GE(m1, 0);
  ASSERT_GE(m2, 0);
  EXPECT_EQ(MVNET_AddDVR_V30(ids_[1], 2), -1);
  EXPECT_FALSE(MVNET_StopVoiceCom(m1));  // a member leaves by MVNET_DelDVR_V30
  ASSERT_TRUE(sim_.waitForVoiceReceived(0, 2, 1280, 5000));
  ASSERT_TRUE(sim_.waitForVoiceReceived(1, 1, 1280, 5000));
  EXPECT_GT(blocks, 0);
  EXPECT_EQ(audioState(0, 1), 1);
  ASSERT_TRUE(MVNET_DelDVR_V30(m1));
  EXPECT_FALSE(MVNET_DelDVR_V30(m1));
  ASSERT_TRUE(pollUntil([&] { return sim_.voiceLinks(0) == 0; }));
  ASSERT_TRUE(MVNET_ClientAudioStop());
  ASSERT_TRUE(pollUntil([&] { return sim_.voiceLinks(1) == 0; }));
  EXPECT_FALSE(MVNET_DelDVR_V30(m2));
}

}  // namespace
