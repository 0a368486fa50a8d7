// End to end over the simulated card: boot, open, capture, and the two ways of delivery.
#include "card_fixture.h"

#include <audiocodec/adpcm_codec.h>
#include <win/messages.h>

#include <map>
#include <mutex>

namespace {

using cardtest::CardTest;
using cardtest::Frame;

constexpr uint32_t kUser = 0x1234;

struct Collected {
  std::mutex m;
  std::map<int, std::vector<Frame>> video, audio;
  std::map<int, std::vector<uint32_t>> audioReadSizes;
  std::map<int, std::vector<std::vector<uint8_t>>> motion;
  int badUser = 0;
};
// Static, so a service thread still delivering when a failed test returns never touches a freed
// object.
Collected gCollectedStore;
Collected* const g_collected = &gCollectedStore;

void onStream(uint32_t channel, void* user) {
  static std::vector<uint8_t> buffer(128 * 1024);
  uint32_t length = static_cast<uint32_t>(buffer.size()), type = 0;
  if (ReadStreamData(qx::handleOf(static_cast<int>(channel)), buffer.data(), &length, &type) != QX_OK) return;
  std::lock_guard lock(g_collected->m);
  if (reinterpret_cast<uintptr_t>(user) != kUser) ++g_collected->badUser;
  if (type == 5) {
    g_collected->motion[channel].emplace_back(buffer.begin(), buffer.begin() + length);
    return;
  }
  auto frames = cardtest::splitFrames(buffer.data(), length);
  auto& to = type == 4 ? g_collected->audio[channel] : g_collected->video[channel];
  if (type == 4) g_collected->audioReadSizes[channel].push_back(length);
  for (auto& f : frames) to.push_back(std::move(f));
}

class CardDelivery : public CardTest {
 protected:
  std::vector<uint32_t> bootAndStart(uint16_t streamType) {
    EXPECT_EQ(InitDSPs(), 2u);
    std::vector<uint32_t> handles;
    for (int i = 0; i < kDsps; ++i) {
      uint32_t h = ChannelOpen(i);
      EXPECT_EQ(h, qx::handleOf(i));
      EXPECT_EQ(SetEncoderPictureFormat(h, 1), QX_OK);
      EXPECT_EQ(SetStreamType(h, streamType), QX_OK);
      EXPECT_EQ(StartVideoCapture(h), QX_OK);
      handles.push_back(h);
    }
    return handles;
  }
};

TEST_F(CardDelivery, CallbackDeliversTheScenesAudioGroupsAndMotionOfEveryChannel) {
  Collected& collected = *g_collected;
  {
    std::lock_guard lock(collected.m);
    collected.video.clear();
    collected.audio.clear();
    collected.audioReadSizes.clear();
    collected.motion.clear();
    collected.badUser = 0;
  }
  std::vector<uint32_t> pattern(396);
  for (size_t k = 0; k < pattern.size(); ++k) pattern[k] = static_cast<uint32_t>(k) << 16 | 0xAB;
  dspcore::card::setMotionPattern(1, pattern);
  ASSERT_EQ(RegisterStreamReadCallback(onStream, reinterpret_cast<void*>(uintptr_t{kUser})), QX_OK);
  auto handles = bootAndStart(3);
  qx::card().channels[1].motionOn = 1;  // motion detection's export is not part of this library yet
  ASSERT_EQ(qx::hostCommand(1, 33), QX_OK);
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(collected.m);
    return collected.video[0].size() >= 6 && collected.video[1].size() >= 6 && collected.audio[0].size() >= 4 &&
           collected.audio[1].size() >= 4 && collected.motion[1].size() >= 2;
  }));
  for (uint32_t h : handles) EXPECT_EQ(StopVideoCapture(h), QX_OK);
  std::lock_guard lock(collected.m);
  EXPECT_EQ(collected.badUser, 0);
  for (int ch = 0; ch < kDsps; ++ch) {
    cardtest::expectScene(ch, collected.video[ch]);
    // A whole group per read: two 184-byte frames, numbered on from 1.
    for (uint32_t size : collected.audioReadSizes[ch]) EXPECT_EQ(size, 368u);
    uint32_t n = 1;
    for (const Frame& f : collected.audio[ch]) {
      EXPECT_EQ(f.header.frameNumber, n++);
      EXPECT_EQ(f.header.flags, 0x02);
      EXPECT_EQ(f.header.frameType, 4);
      ASSERT_EQ(f.payload.size(), 168u);
    }
    // The tone decodes back to a loud signal.
    int16_t samples[320];
    ASSERT_EQ(audiocodec::AdpcmCodecDecode(nullptr, collected.audio[ch].back().payload.data(), samples, 168), 320);
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
    EXPECT_GT(peak, 4000);
  }
  EXPECT_TRUE(collected.motion[0].empty());
  for (const auto& record : collected.motion[1]) {
    streamfmt::MotionRecord r;
    ASSERT_TRUE(streamfmt::MotionRecord::parse(record, r));
    EXPECT_EQ(r.blocks, pattern);
  }
  uint32_t stats[5] = {};
  ASSERT_EQ(GetFramesStatistics(handles[0], stats), QX_OK);
  EXPECT_GE(stats[0], collected.video[0].size());
  EXPECT_GE(stats[1], collected.audio[0].size());
}

TEST_F(CardDelivery, PostedMessagesAndTheRingDeliverTheScenesAndAskForRoomOnSmallBuffers) {
  HWND window = win::createQueueTarget();
  constexpr UINT kMessage = 0x0400 + 7;
  ASSERT_EQ(RegisterMessageNotifyHandle(nullptr, kMessage), QX_ERR_ARGUMENT);
  ASSERT_EQ(RegisterMessageNotifyHandle(window, kMessage), QX_OK);
  auto handles = bootAndStart(3);
  ASSERT_EQ(SetupNotifyThreshold(handles[0], 0), QX_ERR_ARGUMENT);
  ASSERT_EQ(SetupNotifyThreshold(handles[0], 11), QX_ERR_ARGUMENT);
  ASSERT_EQ(SetupNotifyThreshold(handles[0], 2), QX_OK);

  std::map<int, std::vector<Frame>> video, audio;
  std::vector<uint8_t> buffer(128 * 1024);
  bool checkedSmall = false;
  auto enough = [&] { return video[0].size() >= 6 && video[1].size() >= 6 && audio[0].size() >= 4; };
  for (int round = 0; round < 5000 && !enough(); ++round) {
    MSG msg{};
    if (!win::takeMessage(window, &msg, 20)) continue;
    ASSERT_EQ(msg.message, kMessage);
    ASSERT_LT(msg.wParam, 2u);
    const int ch = static_cast<int>(msg.wParam);
    for (;;) {
      uint32_t type = 0, length = 4;
      if (!checkedSmall) {
        // Too small: the needed length comes back, and the same frame follows with that room.
        uint8_t tiny[4];
        CardStatus st = ReadStreamData(handles[ch], tiny, &length, &type);
        if (st == QX_ERR_NO_DATA) break;
        ASSERT_EQ(st, QX_ERR_BUFFER_SMALL);
        ASSERT_GT(length, 16u);
        const uint32_t needed = length;
        ASSERT_EQ(ReadStreamData(handles[ch], buffer.data(), &length, &type), QX_OK);
        EXPECT_EQ(length, needed);
        checkedSmall = true;
      } else {
        length = static_cast<uint32_t>(buffer.size());
        CardStatus st = ReadStreamData(handles[ch], buffer.data(), &length, &type);
        if (st == QX_ERR_NO_DATA) break;
        ASSERT_EQ(st, QX_OK);
      }
      auto frames = cardtest::splitFrames(buffer.data(), length);
      ASSERT_EQ(frames.size(), 1u);  // one frame per read in this mode
      EXPECT_EQ(type, frames[0].header.frameType);
      (type == 4 ? audio : video)[ch].push_back(std::move(frames[0]));
    }
  }
  ASSERT_TRUE(enough());
  for (uint32_t h : handles) EXPECT_EQ(StopVideoCapture(h), QX_OK);
  for (int ch = 0; ch < kDsps; ++ch) cardtest::expectScene(ch, video[ch]);
  uint32_t n = 1;
  for (const Frame& f : audio[0]) EXPECT_EQ(f.header.frameNumber, n++);
  // The absolute time of a video frame, and the refusal of anything else.
  std::vector<uint8_t> bytes(16 + video[0][0].payload.size());
  std::memcpy(bytes.data(), &video[0][0].header, 16);
  std::memcpy(bytes.data() + 16, video[0][0].payload.data(), video[0][0].payload.size());
  SYSTEMTIME t{};
  t.wDayOfWeek = 9;
  ASSERT_EQ(GetDataAbsoluteTime(bytes.data(), &t), QX_OK);
  EXPECT_EQ(t.wDayOfWeek, 9);
  EXPECT_GE(t.wYear, 2000);
  bytes[6] = 2;
  EXPECT_EQ(GetDataAbsoluteTime(bytes.data(), &t), QX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(GetDataAbsoluteTime(nullptr, &t), QX_ERR_ARGUMENT);
  win::destroyTarget(window);
}

// The test stands in for the card's program here, raising each video flag once with capture on:
// with the program, its first picture comes as the start command is answered and may be seen on a
// few passes before the host has marked capture on, each pass counting as a flag seen, which moves
// where the messages fall by a number nobody controls.
TEST_F(CardDelivery, AThresholdOfFivePostsOnceForEveryFiveFrames) {
  HWND window = win::createQueueTarget();
  ASSERT_EQ(RegisterMessageNotifyHandle(window, 0x0402), QX_OK);
  ASSERT_EQ(InitDSPs(), 2u);
  const uint32_t h = ChannelOpen(0);
  ASSERT_EQ(SetupNotifyThreshold(h, 5), QX_OK);
  auto& c = qx::card().channels[0];
  c.videoCapture = 1;  // the host side alone: the program makes nothing without the start command
  std::atomic_ref<uint8_t> flag(static_cast<uint8_t*>(c.msgSync.host)[1]);
  auto* video = static_cast<uint8_t*>(c.videoBits.host);
  auto put32 = [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); };
  for (uint32_t n = 1; n <= 12; ++n) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    put32(video + 0, 0);
    put32(video + 4, 64);  // the date word and 60 bytes of picture
    video[8] = n == 1 ? 1 : 3;
    video[11] = n == 1 ? 1 : 0;
    put32(video + 12, 40 * (n - 1));
    std::memset(video + 16, 0, 64);
    flag.store(1, std::memory_order_release);
    ASSERT_TRUE(waitFor([&] { return flag.load() == 0; }));
    // The message follows the clear in the same pass: once that pass has ended it is there.
    const uint64_t pass = qx::card().streamPasses;
    ASSERT_TRUE(waitFor([&] { return qx::card().streamPasses > pass; }));
    EXPECT_EQ(win::pendingCount(window), n / 5);
  }
  // Every frame went into the ring, in order.
  std::vector<uint8_t> buffer(128 * 1024);
  uint32_t frames = 0, length = 0, type = 0;
  for (;;) {
    length = static_cast<uint32_t>(buffer.size());
    if (ReadStreamData(h, buffer.data(), &length, &type) != QX_OK) break;
    ASSERT_EQ(length, 16u + 64u);
    streamfmt::FrameHeader header;
    std::memcpy(&header, buffer.data(), 16);
    EXPECT_EQ(header.frameNumber, ++frames);
    EXPECT_EQ(type, frames == 1 ? 1u : 3u);
  }
  EXPECT_EQ(frames, 12u);
  EXPECT_EQ(win::pendingCount(window), 2u);
  win::destroyTarget(window);
}

// What the DSP leaves in its areas is outside input: lengths and counts are held to the areas.
TEST_F(CardDelivery, AreaContentsAreBoundedByTheirAreas) {
  HWND window = win::createQueueTarget();
  ASSERT_EQ(RegisterMessageNotifyHandle(window, 0x0403), QX_OK);
  ASSERT_EQ(InitDSPs(), 2u);
  const uint32_t h = ChannelOpen(0);
  auto& c = qx::card().channels[0];
  // The program produces nothing (no start command); the host side alone is switched on.
  c.videoCapture = c.audioCapture = c.motionOn = 1;
  auto* sync = static_cast<uint8_t*>(c.msgSync.host);
  auto raise = [&](int i) { std::atomic_ref<uint8_t>(sync[i]).store(1, std::memory_order_release); };
  auto cleared = [&](int i) { return waitFor([&] { return std::atomic_ref<uint8_t>(sync[i]).load() == 0; }); };
  auto* video = static_cast<uint8_t*>(c.videoBits.host);
  auto put32 = [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); };
  for (uint32_t length : {0x20000u, 102416u - 15u, 70000u}) {
    SCOPED_TRACE(length);
    const uint32_t dropped = qx::card().counters[0].dropped;
    put32(video + 4, length);
    video[8] = 1;
    raise(1);
    ASSERT_TRUE(cleared(1));
    EXPECT_EQ(qx::card().counters[0].dropped, dropped + 1);
  }
  // An audio group claiming 200 frames yields the frames that lie wholly inside the area.
  auto* audio = static_cast<uint8_t*>(c.audioBits.host);
  for (uint32_t at = 0; at + 184 <= 2048; at += 184) {
    std::memset(audio + at, 0, 16);
    put32(audio + at + 4, 168);
  }
  audio[9] = 200;
  raise(3);
  ASSERT_TRUE(cleared(3));
  // Motion data claiming 5,000 blocks gives a record of the area's 408.
  auto* motion = static_cast<uint8_t*>(c.motionDetect.host);
  put32(motion, 20000);
  put32(motion + 4, 5000);
  qx::card().counters[0].motionSeen = 1;  // the next motion flag is one that is delivered
  raise(4);
  ASSERT_TRUE(cleared(4));
  std::vector<uint8_t> buffer(128 * 1024);
  int audioFrames = 0, records = 0;
  for (;;) {
    uint32_t length = static_cast<uint32_t>(buffer.size()), type = 0;
    if (ReadStreamData(h, buffer.data(), &length, &type) != QX_OK) break;
    ASSERT_NE(type, 1u);
    ASSERT_NE(type, 3u);
    if (type == 4) {
      EXPECT_EQ(length, 184u);
      ++audioFrames;
    } else {
      ASSERT_EQ(type, 5u);
      EXPECT_EQ(length, 4u + 4u * 408u);
      uint32_t n;
      std::memcpy(&n, buffer.data(), 4);
      EXPECT_EQ(n, 408u);
      ++records;
    }
  }
  EXPECT_EQ(audioFrames, 2048 / 184);
  EXPECT_EQ(records, 1);
  win::destroyTarget(window);
}

TEST_F(CardDelivery, AFullRingRefusesFramesUntilTheApplicationReads) {
  HWND window = win::createQueueTarget();
  ASSERT_EQ(RegisterMessageNotifyHandle(window, 0x0401), QX_OK);
  ASSERT_EQ(InitDSPs(), 2u);
  const uint32_t h = ChannelOpen(0);
  ASSERT_EQ(SetEncoderPictureFormat(h, 1), QX_OK);
  // An application that has not read for a while: the ring holds motion records up to its last
  // few bytes.
  auto& c = qx::card().channels[0];
  int records = 0;
  {
    win::CsLock lock(qx::card().channelLocks[0]);
    auto& r = c.ring;
    auto put = [&](uint32_t n) {
      const uint32_t head[2] = {4 * n, n};
      *r.write++ = 3;
      std::memcpy(r.write, head, 8);
      r.write += 8;
      std::memset(r.write, 0x5A, 4 * n);
      r.write += 4 * n;
      ++records;
    };
    while (r.end - r.write > 1700) put(408);
    while (r.end - r.write > 20) put(0);
  }
  ASSERT_EQ(StartVideoCapture(h), QX_OK);
  std::atomic_ref<uint8_t> flag(static_cast<uint8_t*>(c.msgSync.host)[1]);
  ASSERT_TRUE(waitFor([&] { return qx::card().counters[0].videoSeen > 20; }));
  EXPECT_EQ(flag.load(), 1);  // the same frame, offered on every pass
  std::vector<uint8_t> buffer(128 * 1024);
  uint32_t length = 0, type = 0;
  for (int k = 0; k < records; ++k) {
    length = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(ReadStreamData(h, buffer.data(), &length, &type), QX_OK);
    ASSERT_EQ(type, 5u);
  }
  // Room again: the waiting frame comes first, then the ones after it.
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(waitFor([&] {
      length = static_cast<uint32_t>(buffer.size());
      return ReadStreamData(h, buffer.data(), &length, &type) == QX_OK;
    }));
    streamfmt::FrameHeader header;
    std::memcpy(&header, buffer.data(), 16);
    EXPECT_EQ(header.frameNumber, n);
    EXPECT_EQ(header.frameType, n == 1 ? 1 : 3);
  }
  win::destroyTarget(window);
}

// Teardown against the service threads' callbacks. State the callbacks use is static, so a
// thread that outlives a failed test never touches a freed object.
struct TeardownProbe {
  std::atomic<int> calls{0};
  std::atomic<uint32_t> result{0xFFFFFFFF};
  std::atomic<bool> inside{false}, release{false}, returned{false};
};
TeardownProbe gProbe;

void tearDownFromCallback(uint32_t, void*) {
  if (gProbe.calls++ == 0) gProbe.result = DeInitDSPs();
}

void blockInCallback(uint32_t, void*) {
  if (gProbe.calls++ != 0) return;
  gProbe.inside = true;
  while (!gProbe.release) Sleep(1);
  gProbe.returned = true;
}

class CardTeardown : public CardDelivery {
 protected:
  void SetUp() override {
    CardDelivery::SetUp();
    gProbe.calls = 0;
    gProbe.result = 0xFFFFFFFF;
    gProbe.inside = gProbe.release = gProbe.returned = false;
  }
  void TearDown() override {
    gProbe.release = true;
    CardDelivery::TearDown();
  }
  // The card up with fn as the stream callback (both channels capturing), or as the image
  // callback with channel 0's image flag raised, as the program does for an image-stream picture.
  void startWithCallback(bool image, void (*fn)(uint32_t, void*)) {
    if (!image) {
      ASSERT_EQ(RegisterStreamReadCallback(fn, nullptr), QX_OK);
      bootAndStart(3);
      return;
    }
    ASSERT_EQ(RegisterImageStreamCallback(fn, nullptr), QX_OK);
    ASSERT_EQ(InitDSPs(), 2u);
    ASSERT_NE(ChannelOpen(0), 0xFFFFFFFFu);
    auto& c = qx::card().channels[0];
    c.imageStream = 1;
    std::atomic_ref<uint8_t>(static_cast<uint8_t*>(c.msgSync.host)[16]).store(1);
  }
};

TEST_F(CardTeardown, FromAStreamOrImageCallbackItIsRefusedAndTheCardStaysUp) {
  for (bool image : {false, true}) {
    SCOPED_TRACE(image ? "image callback" : "stream callback");
    gProbe.calls = 0;
    gProbe.result = 0xFFFFFFFF;
    startWithCallback(image, tearDownFromCallback);
    ASSERT_TRUE(waitFor([] { return gProbe.result != 0xFFFFFFFF; }));
    EXPECT_EQ(gProbe.result, 0u);  // nothing shut down, and no thread waited for itself
    EXPECT_TRUE(qx::card().initialised);
    EXPECT_TRUE(qx::card().channels[0].booted && qx::card().channels[1].booted);
    EXPECT_EQ(DeInitDSPs(), 2u);  // from the application's thread it goes through
    EXPECT_FALSE(qx::card().initialised);
    qx::card().streamCallback = nullptr;
    qx::card().imageCallback = nullptr;
  }
}

TEST_F(CardTeardown, ABlockedCallbackDelaysItOnlyByItsWaitAndTheCardComesUpAgain) {
  for (bool image : {false, true}) {
    SCOPED_TRACE(image ? "image callback" : "stream callback");
    gProbe.calls = 0;
    gProbe.inside = gProbe.release = gProbe.returned = false;
    startWithCallback(image, blockInCallback);
    ASSERT_TRUE(waitFor([] { return gProbe.inside.load(); }));
    // The callback still blocks: teardown goes on without its thread.
    EXPECT_EQ(DeInitDSPs(), 2u);
    EXPECT_FALSE(gProbe.returned);
    for (int i = 0; i < kDsps; ++i) EXPECT_EQ(tmsim::sharedAreaCount(i), 0) << i;
    // A new start has threads of its own; the old one, let go, ends without touching the card.
    qx::card().streamCallback = nullptr;
    qx::card().imageCallback = nullptr;
    ASSERT_EQ(InitDSPs(), 2u);
    gProbe.release = true;
    ASSERT_TRUE(waitFor([] { return gProbe.returned.load(); }));
    const uint32_t h = ChannelOpen(1);
    ASSERT_NE(h, 0xFFFFFFFFu);
    ASSERT_EQ(StartVideoCapture(h), QX_OK);
    const uint32_t seen = qx::card().counters[1].videoSeen;
    EXPECT_TRUE(waitFor([&] { return qx::card().counters[1].videoSeen > seen + 2; }));
    EXPECT_EQ(DeInitDSPs(), 2u);
  }
}

}  // namespace
