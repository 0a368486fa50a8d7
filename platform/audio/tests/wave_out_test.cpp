/*
 * Checks the waveOut calls of the audio layer: which formats and devices an open refuses, the way
 * of a buffer from prepare through write to its return, and the volume. Recorder collects the
 * device's notifications under a mutex, so a test can wait for returned buffers and check their
 * order. The fixture opens device 0 with that recorder, and TearDown lets playback run again, then
 * resets and closes a handle that is still open.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <audio/wave_out.h>

namespace {

// 16-bit mono takes 2 bytes a sample, so 8000 samples a second make 16000 bytes a second with a
// block alignment of 2.
WAVEFORMATEX pcm8k() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0}; }

// Records the notifications of one device.
struct Recorder {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<UINT> messages;
  std::vector<WAVEHDR*> done;

  static void CALLBACK proc(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    // instance is the value given to waveOutOpen, here the address of the fixture's rec_.
    auto* r = reinterpret_cast<Recorder*>(instance);
    std::lock_guard g(r->lock);
    r->messages.push_back(msg);
    if (msg == WOM_DONE) r->done.push_back(reinterpret_cast<WAVEHDR*>(p1));
    r->cv.notify_all();
  }
  bool waitDone(size_t n, int ms) {
    std::unique_lock g(lock);
    // The predicate is tested before the wait too, so buffers that came back earlier count; false
    // means the time ran out first.
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return done.size() >= n; });
  }
};

struct Buffers {
  std::vector<std::vector<char>> data;
  std::vector<WAVEHDR> headers;
  // Flags start at 0, so a header is unprepared until waveOutPrepareHeader. 2560 bytes at 16000 a
  // second last 160 ms.
  explicit Buffers(size_t n, size_t bytes = 2560) : data(n, std::vector<char>(bytes, 1)), headers(n) {
    for (size_t i = 0; i < n; ++i) headers[i] = WAVEHDR{data[i].data(), static_cast<DWORD>(bytes), 0, 0, 0, 0, nullptr, 0};
  }
};

class WaveOut : public ::testing::Test {
 protected:
  void open() {
    WAVEFORMATEX f = pcm8k();
    ASSERT_EQ(waveOutOpen(&out_, 0, &f, reinterpret_cast<DWORD_PTR>(&Recorder::proc),
                          reinterpret_cast<DWORD_PTR>(&rec_), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // The hold names no device, so it is lifted here before it can reach the next test.
    audio::holdPlayback(false);
    if (out_) {
      waveOutReset(out_);
      EXPECT_EQ(waveOutClose(out_), MMSYSERR_NOERROR);
    }
  }
  HWAVEOUT out_ = nullptr;
  Recorder rec_;
};

TEST_F(WaveOut, OpenRefusesFormatsAndDevicesItCannotPlay) {
  struct Case {
    const char* what;
    UINT device;
    WAVEFORMATEX format;
    MMRESULT expected;
  };
  // In the alignment row two 16-bit channels need 4 bytes a block, but it says 2.
  const Case cases[] = {
      {"not PCM", 0, {3, 1, 8000, 32000, 4, 32, 0}, WAVERR_BADFORMAT},
      {"24-bit samples", 0, {WAVE_FORMAT_PCM, 1, 8000, 24000, 3, 24, 0}, WAVERR_BADFORMAT},
      {"block alignment does not match", 0, {WAVE_FORMAT_PCM, 2, 8000, 32000, 2, 16, 0}, WAVERR_BADFORMAT},
      {"six channels", 0, {WAVE_FORMAT_PCM, 6, 8000, 96000, 12, 16, 0}, WAVERR_BADFORMAT},
      {"no second device", 1, pcm8k(), MMSYSERR_BADDEVICEID},
  };
  for (const Case& c : cases) {
    // Starting from a non-null value proves that a refused open writes null.
    HWAVEOUT h = reinterpret_cast<HWAVEOUT>(1);
    EXPECT_EQ(waveOutOpen(&h, c.device, &c.format, 0, 0, CALLBACK_NULL), c.expected) << c.what;
    EXPECT_EQ(h, nullptr) << c.what;
  }
  EXPECT_EQ(waveOutClose(reinterpret_cast<HWAVEOUT>(0x1234)), MMSYSERR_INVALHANDLE);
}

// Buffers play in the order written and come back one by one with WHDR_DONE.
TEST_F(WaveOut, BuffersComeBackInOrderOncePlayed) {
  open();
  EXPECT_STRNE(audio::driverName(), "");
  Buffers b(3);
  for (auto& h : b.headers) {
    ASSERT_EQ(waveOutPrepareHeader(out_, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out_, &h, sizeof h), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(rec_.waitDone(3, 10000));
  std::lock_guard g(rec_.lock);
  ASSERT_EQ(rec_.messages.front(), WOM_OPEN);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rec_.done[i], &b.headers[i]);
    EXPECT_TRUE(b.headers[i].dwFlags & WHDR_DONE);
    EXPECT_FALSE(b.headers[i].dwFlags & WHDR_INQUEUE);
  }
  audio::DeviceStats s;
  ASSERT_TRUE(audio::deviceStats(out_, &s));
  EXPECT_EQ(s.bytesPlayed, 3u * 2560u);
  EXPECT_EQ(s.queued, 0u);
  for (auto& h : b.headers) EXPECT_EQ(waveOutUnprepareHeader(out_, &h, sizeof h), MMSYSERR_NOERROR);
}

// Queued buffers hold the device open; a reset hands them all back before it returns.
TEST_F(WaveOut, ResetHandsBackQueuedBuffersBeforeReturning) {
  open();
  // Set before the first write, so both buffers are still queued when the checks below run.
  audio::holdPlayback(true);
  Buffers b(2);
  for (auto& h : b.headers) {
    ASSERT_EQ(waveOutPrepareHeader(out_, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out_, &h, sizeof h), MMSYSERR_NOERROR);
  }
  audio::DeviceStats s;
  ASSERT_TRUE(audio::deviceStats(out_, &s));
  EXPECT_EQ(s.queued, 2u);
  EXPECT_EQ(waveOutUnprepareHeader(out_, &b.headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutWrite(out_, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutClose(out_), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutReset(out_), MMSYSERR_NOERROR);
  {
    // Held in its own block: closing the device below records WOM_CLOSE through proc, which needs
    // this mutex.
    std::lock_guard g(rec_.lock);
    EXPECT_EQ(rec_.done.size(), 2u);
  }
  ASSERT_TRUE(audio::deviceStats(out_, &s));
  EXPECT_EQ(s.queued, 0u);
  EXPECT_EQ(s.bytesPlayed, 0u);
  EXPECT_EQ(waveOutClose(out_), MMSYSERR_NOERROR);
  // Keeps TearDown from closing the handle a second time.
  out_ = nullptr;
  std::lock_guard g(rec_.lock);
  EXPECT_EQ(rec_.messages.back(), WOM_CLOSE);
}

TEST_F(WaveOut, HeadersMustBePreparedAndVolumeRoundTrips) {
  open();
  Buffers b(1);
  EXPECT_EQ(waveOutWrite(out_, &b.headers[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  WAVEHDR noData{};
  EXPECT_EQ(waveOutPrepareHeader(out_, &noData, sizeof noData), MMSYSERR_INVALPARAM);
  DWORD v = 0;
  ASSERT_EQ(waveOutGetVolume(out_, &v), MMSYSERR_NOERROR);
  // The low word is the left channel and the high word the right, 0xFFFF being full volume.
  EXPECT_EQ(v, 0xFFFFFFFFu);
  ASSERT_EQ(waveOutSetVolume(out_, 0x7FFF7FFF), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetVolume(out_, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x7FFF7FFFu);
}

}  // namespace
