// Sound output on SDL's dummy driver: volume arithmetic, one sounding port, and the queue of four
// buffers that collects four blocks each.
#include <audio/wave_out.h>

#include <chrono>
#include <thread>

#include "player_fixture.h"
#include "sound.h"

namespace {

using namespace qxplay;
using namespace qxplay::testing;

// Checks how decoded audio travels from a port to the one shared sound device. Blocks enter
// through SoundOut::write or handOffAudio, collect in numbered buffers and are queued as each
// buffer fills, while PlaySound and StopSound decide which port is heard. Tests that look at the
// queue hold the dummy device's playback, so no buffer comes back between two checks.
class Sound : public ::testing::Test {
 protected:
  void SetUp() override { resetLibrary(); }
  void TearDown() override {
    // Runs even after a failed ASSERT has left a test early, so a hold cannot carry over into the
    // next test.
    audio::holdPlayback(false);
    QXPlay_StopSound();
    sideOf(9).decCallBack = nullptr;
    resetLibrary();
  }
  static std::vector<uint8_t> block(uint8_t v) { return std::vector<uint8_t>(kSoundBlockBytes, v); }
  // Bounded wait for the device to hand buffers back.
  static bool waitUntil(const std::function<bool()>& done) {
    // Gives up after 500 sleeps of 10 ms, about five seconds.
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  }
};

TEST_F(Sound, VolumeScalesZeroToTenThousand) {
  struct Case {
    DWORD volume;
    DWORD device;
    WORD readBack;
  };
  // The device value carries the same level in both 16-bit halves. Scaling rounds down each way:
  // volume 1 becomes level 6, which is about 0.9 on the scale of 10000 and reads back as 0.
  const Case cases[] = {{10000, 0xFFFEFFFE, 9999}, {5000, 0x7FFF7FFF, 4999}, {1, 0x00060006, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(QXPlay_SetVolume(0, c.volume), 1);
    EXPECT_EQ(lib().soundOut.volume(), c.device) << c.volume;
    EXPECT_EQ(QXPlay_GetVolume(0), c.readBack) << c.volume;
  }
}

TEST_F(Sound, OnlyTheLastPortNamedSounds) {
  ASSERT_EQ(QXPlay_PlaySound(5), 1);
  EXPECT_TRUE(lib().soundOut.isOpen());
  EXPECT_EQ(lib().soundOpen, 1);
  // Port 5 is not stopped first; naming port 3 is enough to take the sound away from it.
  ASSERT_EQ(QXPlay_PlaySound(3), 1);
  EXPECT_EQ(portOf(5).soundOn, 0);
  EXPECT_EQ(sideOf(5).soundSelected, 0);
  EXPECT_EQ(portOf(3).soundOn, 1);
  EXPECT_EQ(sideOf(3).soundSelected, 1);
  EXPECT_NE(lib().audioCodec, nullptr);
  ASSERT_EQ(QXPlay_StopSound(), 1);
  EXPECT_EQ(portOf(3).soundOn, 0);
  EXPECT_FALSE(lib().soundOut.isOpen());
  EXPECT_EQ(lib().audioCodec, nullptr);
  EXPECT_EQ(QXPlay_PlaySound(128), 0);
}

// Four blocks fill a buffer, which then goes to the device; with all four buffers queued, new
// blocks are dropped until the device hands one back.
TEST_F(Sound, BuffersQueueAfterFourBlocksAndDropWhileFull) {
  ASSERT_EQ(QXPlay_PlaySound(9), 1);
  SoundOut& out = lib().soundOut;
  audio::holdPlayback(true);
  auto b = block(7);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(out.write(b.data()));
  EXPECT_FALSE(out.queued(1)) << "nothing is heard before four blocks";
  EXPECT_EQ(out.fillCount(1), 3);
  ASSERT_TRUE(out.write(b.data()));
  EXPECT_TRUE(out.queued(1));
  EXPECT_EQ(out.currentBuffer(), 2);
  // With the first four these make 16 blocks, four in each of four buffers, and the current buffer
  // wraps round to 1.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(out.write(b.data()));
  for (int k = 1; k <= 4; ++k) EXPECT_TRUE(out.queued(k)) << k;
  EXPECT_EQ(out.currentBuffer(), 1);
  ASSERT_TRUE(out.write(b.data())) << "a block for a queued buffer is dropped, not an error";
  EXPECT_EQ(out.fillCount(1), 4);

  audio::holdPlayback(false);
  ASSERT_TRUE(waitUntil([&] { return !out.queued(1) && !out.queued(4); }));
  EXPECT_EQ(out.fillCount(1), 0);
  ASSERT_TRUE(out.write(b.data()));
  EXPECT_EQ(out.fillCount(1), 1) << "the returned buffer fills again";
}

TEST_F(Sound, StopOfTheSoundingPortTakesTheBuffersBack) {
  ASSERT_EQ(QXPlay_PlaySound(9), 1);
  SoundOut& out = lib().soundOut;
  audio::holdPlayback(true);
  auto b = block(1);
  // Nine blocks fill buffers 1 and 2 and leave one block in buffer 3.
  for (int i = 0; i < 9; ++i) handOffAudio(9, b.data());
  ASSERT_TRUE(out.queued(1));
  ASSERT_TRUE(out.queued(2));
  // Playback is still held, so the buffers can only come back through the stop itself, not by
  // being played out.
  ASSERT_EQ(QXPlay_Stop(9), 1);
  for (int k = 1; k <= 4; ++k) EXPECT_FALSE(out.queued(k)) << k;
  EXPECT_EQ(out.fillCount(3), 0);
  EXPECT_EQ(out.currentBuffer(), 1);
}

struct AudioCall {
  LONG size = 0;
  DEC_FRAME_INFO info{};
};
// The callback type has no parameter for user data, so the last call is kept in a global.
AudioCall gAudio;
void CALLBACK recordAudio(LONG, char*, LONG size, DEC_FRAME_INFO* info, LONG, LONG) {
  gAudio.size = size;
  gAudio.info = *info;
}

TEST_F(Sound, DecodeOnlyPortsGiveAudioToTheCallbackAlone) {
  ASSERT_EQ(QXPlay_PlaySound(9), 1);
  ASSERT_EQ(QXPlay_SetDecCallBack(9, recordAudio), 1);
  portOf(9).audioStamp = 880;
  auto b = block(3);
  // The same port without a callback does fill the device's buffers, as the test before this one
  // shows.
  for (int i = 0; i < 4; ++i) handOffAudio(9, b.data());
  // The reported size is not the length of the block, so a callback should take kSoundBlockBytes
  // from the buffer, as recordDecoded in stream_test.cpp does.
  EXPECT_EQ(gAudio.size, 32000);
  EXPECT_EQ(gAudio.info.type, QXPLAY_T_AUDIO16);
  EXPECT_EQ(gAudio.info.rate.sampleRate, 8000);
  EXPECT_EQ(gAudio.info.stamp, 880);
  EXPECT_EQ(gAudio.info.width, 0);
  EXPECT_EQ(lib().soundOut.fillCount(1), 0) << "no play window: nothing goes to the device";
  EXPECT_FALSE(lib().soundOut.queued(1));
}

TEST_F(Sound, EightBitPayloadsExpandIntoTheHighByte) {
  std::vector<uint8_t> payload(328, 0);
  payload[8] = 0x80;
  payload[9] = 0x7F;
  std::vector<uint8_t> pcm(kPcmBytes, 0xAA);
  // The first 8 bytes of the payload are skipped; the other 320 become 16-bit samples, 640 bytes
  // in all.
  ASSERT_EQ(decodeAudioPayload(payload.data(), 328, pcm.data(), pcm.size()), 640u);
  int16_t s0, s1;
  std::memcpy(&s0, &pcm[0], 2);
  std::memcpy(&s1, &pcm[2], 2);
  EXPECT_EQ(static_cast<uint16_t>(s0), 0x8000);
  EXPECT_EQ(static_cast<uint16_t>(s1), 0x7F00);
  EXPECT_EQ(decodeAudioPayload(payload.data(), 328, pcm.data(), 639), 0u) << "never past the capacity";
  // Eight bytes are only the skipped part, so no sample is left to decode.
  EXPECT_EQ(decodeAudioPayload(payload.data(), 8, pcm.data(), pcm.size()), 0u);
}

}  // namespace
